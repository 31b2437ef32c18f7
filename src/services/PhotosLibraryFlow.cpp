/*
 * Runs the steps between a scan request and the scan itself when ticked scan-list entries are
 * Photos library packages. scanOrReadPhotosLibrary starts the flow. If the Photos app is running,
 * the home screen is asked whether to quit it. Then each ticked library's database is copied and
 * read on a serial worker queue, one library at a time, and each result comes back on the main
 * thread. The entries read from the libraries replace the package entries in the shared scan list
 * before startScan, while cancel ends the flow with no scan. m_busy refuses a second start until
 * the flow ends.
 */
#include "services/PhotosLibraryFlow.h"

#include "model/ModuleState.h"
#include "model/TextLookup.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/PhotosApp.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace {

// The library's local path with "." and ".." parts and extra or trailing slashes removed; it is
// used both to find the database and to name the library in alerts.
QString libraryPathOf(const InitialDirectory &entry)
{
    return QDir::cleanPath(entry.url->toLocalFile());
}

QString libraryDisplayName(const QString &libraryPath)
{
    const QString name = QFileInfo(libraryPath).fileName();
    // A path with no last component, such as "/", has an empty file name, so the whole path is
    // shown instead.
    return name.isEmpty() ? libraryPath : name;
}

// The continuation handed to the home screen with a question: only its first call counts, and
// nothing runs once the flow is gone.
template <class Step>
auto firstAnswerOnly(PhotosLibraryFlow *flow, Step step)
{
    // The flag is shared by every copy of the returned lambda, so even a copied continuation runs
    // its step at most once.
    auto answered = std::make_shared<bool>(false);
    return [self = QPointer<PhotosLibraryFlow>(flow), answered, step](auto... answer) {
        // The QPointer becomes null once the flow is destroyed, so a late answer from the home
        // screen does nothing.
        if (*answered || !self)
            return;
        *answered = true;
        step(*self, answer...);
    };
}

} // namespace

PhotosLibraryFlow::PhotosLibraryFlow(Callbacks callbacks, QObject *parent)
    : QObject(parent)
    , m_callbacks(std::move(callbacks))
{
    // The reader asks the flow's switch between rows, within its queries and while it copies.
    reader.shouldStop = [stop = m_stopRead] { return stop->load(); };
}

PhotosLibraryFlow::~PhotosLibraryFlow()
{
    // The stop is raised before the worker is released, so a read in progress ends early rather
    // than running to completion while the destructor waits.
    m_stopRead->store(true);
    m_worker.reset(); // waits for a read in progress, which the stop ends at once
}

void PhotosLibraryFlow::stopReading()
{
    // A stop asked while no read runs is ignored, and readNextLibrary clears the switch before
    // each read, so an earlier request never ends a later read.
    if (m_reading)
        m_stopRead->store(true);
}

bool PhotosLibraryFlow::isPhotosLibraryEntry(const InitialDirectory &entry)
{
    if (!entry.url)
        return false;
    // Only the entry's own extension counts, compared in lower case: "Photos.PhotosLibrary" is a
    // library, while a folder inside a package is not; isAtOrInsidePhotosLibrary covers that case.
    return QFileInfo(QDir::cleanPath(entry.url->path())).suffix().toLower() == QLatin1String("photoslibrary");
}

PhotosLibraryAlert PhotosLibraryFlow::quitPhotosAlert()
{
    return {localizedText(QStringLiteral("IDS_TWK_215")),
            localizedText(QStringLiteral("IDS_TWK_216")),
            {localizedText(QStringLiteral("IDS_TWK_217")), localizedText(QStringLiteral("IDS_TWK_218"))}};
}

PhotosLibraryAlert PhotosLibraryFlow::photosDidNotQuitAlert(const QStringList &libraryPaths)
{
    QStringList names;
    for (const QString &path : libraryPaths)
        names << libraryDisplayName(path);
    // All display names share one placeholder: "/a/One.photoslibrary" and "/b/Two.photoslibrary"
    // give "One.photoslibrary, Two.photoslibrary".
    return {localizedText(QStringLiteral("IDS_TWK_4101")),
            substitutePlaceholders(localizedText(QStringLiteral("IDS_TWK_4102")), {names.join(QStringLiteral(", "))}),
            {localizedText(QStringLiteral("IDS_TWK_4103"))}};
}

PhotosLibraryAlert PhotosLibraryFlow::libraryUnreadableAlert(const QString &libraryPath,
                                                             PhotosLibraryReader::Failure failure)
{
    QString cause;
    switch (failure) {
    case PhotosLibraryReader::Failure::DatabaseMissing:
        cause = localizedText(QStringLiteral("IDS_TWK_4105"));
        break;
    case PhotosLibraryReader::Failure::CopyFailed:
        cause = localizedText(QStringLiteral("IDS_TWK_4106"));
        break;
    case PhotosLibraryReader::Failure::OpenFailed:
        cause = localizedText(QStringLiteral("IDS_TWK_4107"));
        break;
    case PhotosLibraryReader::Failure::ReadFailed:
    case PhotosLibraryReader::Failure::None:
        cause = localizedText(QStringLiteral("IDS_TWK_4108"));
        break;
    }
    const QString advice = localizedText(QStringLiteral("IDS_TWK_4109"));
    QString informative = cause;
    // The two texts are joined by a space only when both are present: cause "A" with advice "B"
    // gives "A B", and an empty cause gives "B".
    if (!advice.isEmpty())
        informative += (informative.isEmpty() ? QString() : QStringLiteral(" ")) + advice;
    return {substitutePlaceholders(localizedText(QStringLiteral("IDS_TWK_4104")), {libraryDisplayName(libraryPath)}),
            informative,
            {localizedText(QStringLiteral("IDS_TWK_4110")), localizedText(QStringLiteral("IDS_TWK_4111"))}};
}

std::vector<InitialDirectory> &PhotosLibraryFlow::workingList()
{
    return m_callbacks.initialDirectories();
}

void PhotosLibraryFlow::setBusy(bool busy)
{
    // Observers hear only real changes, so the repeated setBusy(true) calls of the later steps
    // send nothing.
    if (m_busy == busy)
        return;
    m_busy = busy;
    if (m_callbacks.busyChanged)
        m_callbacks.busyChanged(busy);
}

// Returns false only while a flow is running. Otherwise the call has either started the scan or
// begun the library steps, which end in startScan or cancel.
bool PhotosLibraryFlow::scanOrReadPhotosLibrary()
{
    if (m_busy)
        return false;
    const std::vector<InitialDirectory> &list = workingList();
    const bool hasTickedLibrary = std::any_of(list.begin(), list.end(), [](const InitialDirectory &entry) {
        return entry.isChecked && isPhotosLibraryEntry(entry);
    });
    if (!hasTickedLibrary) {
        m_callbacks.startScan();
        return true;
    }
    setBusy(true);
    if (platform::PhotosApp::shared().isRunning())
        askToQuitPhotos();
    else
        locatePhotosDatabaseFiles();
    return true;
}

void PhotosLibraryFlow::askToQuitPhotos()
{
    setBusy(true);
    // With no way to ask, the libraries are dropped and the scan goes on without them instead of
    // stopping.
    if (!m_callbacks.askToQuitPhotos) {
        logWarning(lcServices) << "Photos is running; the Photos library is left out of this scan";
        skipPhotosLibrary();
        return;
    }
    m_callbacks.askToQuitPhotos(quitPhotosAlert(), firstAnswerOnly(this, [](PhotosLibraryFlow &flow, bool quitPhotos) {
                                    if (quitPhotos)
                                        flow.removePhotoApp();
                                    else
                                        flow.skipPhotosLibrary();
                                }));
}

void PhotosLibraryFlow::removePhotoApp()
{
    setBusy(true);
    platform::PhotosApp &photos = platform::PhotosApp::shared();
    photos.terminate();
    // The answer from whenQuit decides between reading the libraries and leaving them out; the
    // flow is passed as the callback's context.
    photos.whenQuit(quitWaitMs, this, [this](bool ended) {
        if (ended) {
            locatePhotosDatabaseFiles();
            return;
        }
        logWarning(lcServices) << "Photos did not quit; the Photos library is left out of this scan";
        if (!m_callbacks.photosDidNotQuit) {
            skipPhotosLibrary();
            return;
        }
        // The alert names the same ticked libraries that would have been read.
        QStringList libraries;
        for (const InitialDirectory &entry : workingList()) {
            if (entry.isChecked && isPhotosLibraryEntry(entry))
                libraries << libraryPathOf(entry);
        }
        m_callbacks.photosDidNotQuit(photosDidNotQuitAlert(libraries),
                                     firstAnswerOnly(this, [](PhotosLibraryFlow &flow) { flow.skipPhotosLibrary(); }));
    });
}

void PhotosLibraryFlow::skipPhotosLibrary()
{
    // The libraries leave the working list here already, so that no scan ever walks a package.
    removeLibraryEntries();
    finishWithScan();
}

void PhotosLibraryFlow::locatePhotosDatabaseFiles()
{
    setBusy(true);
    // Both lists are rebuilt from the working list on each pass, so nothing from an earlier flow
    // carries over.
    m_entries.clear();
    m_libraries.clear();
    for (const InitialDirectory &entry : workingList()) {
        if (!entry.isChecked || !isPhotosLibraryEntry(entry))
            continue;
        const QString path = libraryPathOf(entry);
        m_libraries << path;
        // The located files go into the module's shared paths. With several libraries, each one
        // found overwrites the previous values, and the lock path changes only when a library has
        // a lock file.
        if (const auto files = PhotosLibraryReader::locatePhotosDatabaseFiles(path)) {
            PhotosDatabasePaths &paths = photosDatabasePaths();
            paths.libraryDatabase = files->database;
            paths.libraryDatabaseWal = files->wal;
            paths.libraryDatabaseShm = files->shm;
            if (!files->lock.isEmpty())
                paths.libraryLockFile = files->lock;
        }
    }
    readNextLibrary();
}

void PhotosLibraryFlow::readNextLibrary()
{
    // An empty queue means every library has been read or skipped, so the gathered entries go into
    // the scan.
    if (m_libraries.isEmpty()) {
        scanPhotosLibraryItems();
        return;
    }
    const QString library = m_libraries.takeFirst();
    // Files are located again at read time, so a library that lost its database since the first
    // pass is reported as DatabaseMissing, through the same path as a read failure.
    const std::optional<PhotosLibraryFiles> files = PhotosLibraryReader::locatePhotosDatabaseFiles(library);
    if (!files) {
        logWarning(lcServices) << "No Photos database found in" << library;
        libraryRead(library, PhotosLibraryReader::Failure::DatabaseMissing, {});
        return;
    }
    // The copy and the queries run on the worker; the reader is not touched here until the
    // result is back. The flow outlives its worker (its destructor waits for it).
    if (!m_worker)
        m_worker = std::make_unique<platform::Dispatch::SerialQueue>();
    // The switch is cleared before the read so that it reflects only stops asked during this read;
    // m_reading lets stopReading accept them.
    m_stopRead->store(false);
    m_reading = true;
    QPointer<PhotosLibraryFlow> self = this;
    PhotosLibraryReader *reading = &reader;
    auto read = [self, reading, library, files = *files] {
        PhotosLibraryReader::ReadResult read = reading->openPhotosDatabaseCopy(files);
        std::vector<InitialDirectory> entries;
        if (read.failure == PhotosLibraryReader::Failure::None)
            entries = PhotosLibraryReader::photosLibraryEntries(files, read.photosLibrary);
        platform::Dispatch::mainAsync([self, library, failure = read.failure, entries = std::move(entries)]() mutable {
            if (self)
                self->libraryRead(library, failure, std::move(entries));
        });
    };
    // With no thread to be had (the system refused it; the queue logged why), the read runs here:
    // the window waits for it, and the scan goes on.
    if (!m_worker->async(read))
        read();
}

void PhotosLibraryFlow::libraryRead(const QString &library, PhotosLibraryReader::Failure failure,
                                    std::vector<InitialDirectory> entries)
{
    m_reading = false;
    // exchange reads and clears the switch in one step, so a stop cancels the flow even when the
    // read succeeded, and the next flow starts with the switch off.
    if (m_stopRead->exchange(false)) {
        // Stopped by the user: the scan does not start.
        cancel();
        return;
    }
    if (failure == PhotosLibraryReader::Failure::None) {
        std::move(entries.begin(), entries.end(), std::back_inserter(m_entries));
        readNextLibrary();
        return;
    }
    // An unreadable library is logged and skipped when nobody can be asked, and the remaining
    // libraries are still read.
    if (!m_callbacks.libraryUnreadable) {
        logWarning(lcServices) << "Photos library" << library << "cannot be read; scanning without it";
        readNextLibrary();
        return;
    }
    m_callbacks.libraryUnreadable(libraryUnreadableAlert(library, failure), library,
                                  firstAnswerOnly(this, [](PhotosLibraryFlow &flow, bool scanWithoutIt) {
                                      if (scanWithoutIt)
                                          flow.readNextLibrary();
                                      else
                                          flow.cancel();
                                  }));
}

bool PhotosLibraryFlow::isAtOrInsidePhotosLibrary(const InitialDirectory &entry)
{
    if (!entry.url)
        return false;
    // A library package is a folder whose own extension is "photoslibrary": the entry itself or
    // one of the folders above it. A name that merely contains the text (such as
    // "Trip.photoslibrary-export") is an ordinary folder.
    const QStringList parts = QDir::cleanPath(entry.url->path()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Every path component is tested: "/Pictures/Photos Library.photoslibrary/originals" matches
    // on its second component, but the suffix of "Trip.photoslibrary-export" is
    // "photoslibrary-export".
    return std::any_of(parts.begin(), parts.end(), [](const QString &part) {
        return QFileInfo(part).suffix().compare(QLatin1String("photoslibrary"), Qt::CaseInsensitive) == 0;
    });
}

void PhotosLibraryFlow::removeLibraryEntries()
{
    std::vector<InitialDirectory> &list = workingList();
    // Every entry at or inside a package goes, ticked or not, so the scan never descends into a
    // library.
    list.erase(std::remove_if(list.begin(), list.end(), &PhotosLibraryFlow::isAtOrInsidePhotosLibrary), list.end());
}

void PhotosLibraryFlow::scanPhotosLibraryItems()
{
    // Removal comes before the read entries are appended, so those entries stay even when they lie
    // inside a package.
    removeLibraryEntries();
    std::vector<InitialDirectory> &list = workingList();
    list.insert(list.end(), m_entries.begin(), m_entries.end());
    finishWithScan();
}

void PhotosLibraryFlow::finishWithScan()
{
    m_libraries.clear();
    // Busy is cleared before startScan is called, so a call to scanOrReadPhotosLibrary made during
    // startScan is not refused.
    setBusy(false);
    m_callbacks.startScan();
}

// Ends the flow without startScan. The working list keeps its package entries, since only the
// paths that lead to a scan remove them.
void PhotosLibraryFlow::cancel()
{
    logWarning(lcServices) << "Scan cancelled: a Photos library was not read";
    m_libraries.clear();
    m_entries.clear();
    setBusy(false);
}
