/*
 * Finds the photo application's running processes and manages an album store in SQLite. Processes
 * are found by scanning /proc for those of the same user whose short name or first argument's file
 * name equals a configured name. They are asked to quit with SIGTERM, then waited for either by
 * blocking or by a chain of polls scheduled through Dispatch. Each album call opens its own
 * AlbumStore, which creates its three tables when missing, at a path that is either set explicitly
 * or under the application's data location. Most calls check a consent row in the settings table
 * first. The process name and store path are shared between threads under one mutex.
 */
#include "platform/PhotosApp.h"

#include "platform/ProcessStat.h"
#include "platform/Log.h"

#include "platform/Dispatch.h"
#include "platform/SqliteConnection.h"
#include "platform/SqliteStatement.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Reads at most the first 64 KiB. A file that cannot be opened gives an empty array, which callers
// treat as no name or an unknown state.
QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(64 * 1024);
}

// The state letter of /proc/<pid>/stat.
char processState(const QString &procDir)
{
    const QByteArray text = readSmallFile(procDir + QStringLiteral("/stat"));
    ProcessStat stat;
    // Gives '?' when the stat text cannot be parsed, and runningProcessIds skips such a process.
    return parseProcessStat(text.constData(), long(text.size()), &stat) ? stat.state : '?';
}

bool processHasName(const QString &procDir, const QString &name)
{
    const QString comm = QString::fromUtf8(readSmallFile(procDir + QStringLiteral("/comm"))).trimmed();
    if (!comm.isEmpty() && comm == name)
        return true;
    // The kernel keeps only the first 15 bytes of the name; the first argument has it whole.
    const QByteArray cmdline = readSmallFile(procDir + QStringLiteral("/cmdline"));
    // The arguments in cmdline are NUL-separated, so the text up to the first NUL is the first
    // argument, or the whole text when there is no NUL.
    const qsizetype end = cmdline.indexOf('\0');
    const QString argv0 = QString::fromUtf8(end < 0 ? cmdline : cmdline.left(end));
    if (argv0.isEmpty())
        return false;
    // Compares only the file name, so a first argument of "/usr/bin/photos" matches the name
    // "photos".
    return QFileInfo(argv0).fileName() == name;
}

// One SQLite connection per object, made afresh by every PhotosApp call. Any failure in the
// constructor leaves it closed, and callers check isOpen.
class AlbumStore
{
public:
    explicit AlbumStore(const QString &path)
    {
        if (path.isEmpty()) {
            logWarning(lcPlatform) << "Photos album store has no location";
            return;
        }
        // Makes the parent directory first, since SQLite creates the file but not the directories
        // leading to it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!m_db.open(path, SqliteConnection::Mode::ReadWriteCreate)) {
            logWarning(lcPlatform) << "Photos album store" << path << "could not be opened:" << m_db.errorMessage();
            return;
        }
        m_db.setBusyTimeout(5000);
        // An album's name is unique, and an item is in an album at most once because (album, item)
        // is the key. `added` is an ordering counter, not a time.
        if (!m_db.execute("CREATE TABLE IF NOT EXISTS albums ("
                          " id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
                          "CREATE TABLE IF NOT EXISTS album_items ("
                          " album INTEGER NOT NULL REFERENCES albums(id), item TEXT NOT NULL,"
                          " added INTEGER NOT NULL, PRIMARY KEY (album, item));"
                          "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value);")) {
            logWarning(lcPlatform) << "Photos album store" << path << "is not usable";
            // Closing makes isOpen false, so every later call on this store treats it as
            // unavailable.
            m_db.close();
        }
    }

    bool isOpen() const { return m_db.isOpen(); }
    SqliteConnection &db() { return m_db; }

    // Gives nullopt both when there is no such album and when the query fails; only a failure
    // writes a line.
    std::optional<qint64> albumId(const QString &name)
    {
        SqliteStatement select(m_db, "SELECT id FROM albums WHERE name = ?");
        select.bindText(1, name);
        if (select.next())
            return select.columnInt64(0);
        if (select.failed())
            logWarning(lcPlatform) << "Photos album store:" << select.errorMessage();
        return std::nullopt;
    }

    // A missing row counts as consent. Any nonzero value allows; setAutomationAllowed stores 1 or
    // 0.
    bool consent()
    {
        SqliteStatement select(m_db, "SELECT value FROM settings WHERE key = 'automationAllowed'");
        if (select.next())
            return select.columnInt64(0) != 0;
        return true;
    }

    // Whether an automation request may go ahead: the store is open and consent is given. A refusal
    // leaves one line, and its error number in *errorNumber when given.
    bool admitsRequest(int *errorNumber = nullptr)
    {
        // Refuses without a line of its own, because the constructor has already written why the
        // store is closed.
        if (!isOpen())
            return false;
        if (consent())
            return true;
        logWarning(lcPlatform)
            << QStringLiteral("Photos refused the automation request (%1)").arg(PhotosApp::automationRefusedError);
        if (errorNumber)
            *errorNumber = PhotosApp::automationRefusedError;
        return false;
    }

private:
    SqliteConnection m_db;
};

} // namespace

PhotosApp &PhotosApp::shared()
{
    static PhotosApp instance;
    return instance;
}

// Left empty when the variable is unset, and then runningProcessIds finds nothing.
PhotosApp::PhotosApp()
    : m_processName(qEnvironmentVariable("TWINSIFT_PHOTOS_PROCESS"))
{
}

void PhotosApp::setProcessName(const QString &name)
{
    std::lock_guard lock(m_mutex);
    m_processName = name;
}

QString PhotosApp::processName() const
{
    std::lock_guard lock(m_mutex);
    return m_processName;
}

std::vector<qint64> PhotosApp::runningProcessIds() const
{
    std::vector<qint64> ids;
    const QString name = processName();
    if (name.isEmpty())
        return ids;
    DIR *proc = opendir("/proc");
    if (!proc) {
        logWarning(lcPlatform) << "Process list could not be read:" << std::strerror(errno);
        return ids;
    }
    const uid_t me = getuid();
    const pid_t self = getpid();
    while (dirent *entry = readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // strtol with the end check drops entries that are not all digits. For example, "1234"
        // gives 1234 and ends at '\0', while "self" gives 0 and is skipped.
        if (pid <= 0 || *end != '\0' || pid == self)
            continue;
        const QString dir = QStringLiteral("/proc/") + QString::number(pid);
        struct stat info = {};
        // A process that ended between readdir and stat fails the stat and is skipped, as is one
        // owned by another user.
        if (::stat(QFile::encodeName(dir).constData(), &info) != 0 || info.st_uid != me)
            continue;
        if (!processHasName(dir, name))
            continue;
        const char state = processState(dir);
        // Zombie and dead processes are left out, since they cannot quit any further; so is one
        // whose state could not be read.
        if (state == 'Z' || state == 'X' || state == '?')
            continue;
        ids.push_back(pid);
    }
    closedir(proc);
    return ids;
}

// Gives true when at least one SIGTERM was delivered, so it gives false when no process is found.
// It does not wait; waitUntilQuit or whenQuit does.
bool PhotosApp::terminate()
{
    bool delivered = false;
    for (const qint64 pid : runningProcessIds()) {
        if (::kill(pid_t(pid), SIGTERM) == 0)
            delivered = true;
        else
            logWarning(lcPlatform) << QStringLiteral("Photos (process %1) could not be asked to quit:").arg(qint64(pid))
                                   << std::strerror(errno);
    }
    return delivered;
}

// Checks every 20 ms. On the main thread it also runs events for up to 20 ms each round so the
// interface keeps working. On expiry it checks once more, so a process that ended during the last
// sleep still counts as quit.
bool PhotosApp::waitUntilQuit(int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    const bool onMain = Dispatch::isMainThread();
    while (isRunning()) {
        if (deadline.hasExpired())
            return !isRunning();
        if (onMain)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

namespace {

// Shared by every scheduled step of one wait. `guard` becomes null when `context` is destroyed,
// which ends the chain.
struct QuitPoll {
    const PhotosApp *app = nullptr;
    QDeadlineTimer deadline;
    int pollMs = 100;
    QObject *context = nullptr;
    QPointer<QObject> guard;
    std::function<void(bool)> done;
};

void schedulePoll(const std::shared_ptr<QuitPoll> &poll, double delaySeconds)
{
    Dispatch::mainAfter(
        delaySeconds,
        [poll] {
            // If a context was given and is gone, the chain stops without calling `done`.
            if (poll->context && !poll->guard)
                return;
            const bool ended = !poll->app->isRunning();
            // `done` is called exactly once: with true when the processes ended, or false when the
            // deadline passed first.
            if (ended || poll->deadline.hasExpired()) {
                poll->done(ended);
                return;
            }
            // Converts to seconds for Dispatch, for example 100 ms to 0.1.
            schedulePoll(poll, poll->pollMs / 1000.0);
        },
        poll->context);
}

} // namespace

// The first check is scheduled at once. A pollMs of zero or less becomes 100. Every step calls
// back into this object through `app`.
void PhotosApp::whenQuit(int timeoutMs, QObject *context, std::function<void(bool ended)> done, int pollMs) const
{
    auto poll = std::make_shared<QuitPoll>();
    poll->app = this;
    poll->deadline = QDeadlineTimer(timeoutMs);
    poll->pollMs = pollMs > 0 ? pollMs : 100;
    poll->context = context;
    poll->guard = context;
    poll->done = std::move(done);
    schedulePoll(poll, 0.0);
}

bool PhotosApp::automationAllowed() const
{
    AlbumStore store(albumStorePath());
    if (!store.isOpen())
        return true; // nothing refuses it; the album calls report the store's failure themselves
    return store.consent();
}

bool PhotosApp::setAutomationAllowed(bool allowed)
{
    AlbumStore store(albumStorePath());
    if (!store.isOpen())
        return false;
    // INSERT OR REPLACE keeps one row for the key, overwriting any earlier value.
    SqliteStatement write(store.db(), "INSERT OR REPLACE INTO settings (key, value) VALUES ('automationAllowed', ?)");
    write.bindInt64(1, allowed ? 1 : 0);
    if (!write.run()) {
        logWarning(lcPlatform) << "Photos automation switch could not be stored:" << write.errorMessage();
        return false;
    }
    return true;
}

std::optional<qint64> PhotosApp::countMediaItems(int *errorNumber) const
{
    AlbumStore store(albumStorePath());
    if (!store.admitsRequest(errorNumber))
        return std::nullopt;
    // DISTINCT counts an item that is in two albums once.
    SqliteStatement count(store.db(), "SELECT COUNT(DISTINCT item) FROM album_items");
    if (!count.next()) {
        logWarning(lcPlatform) << "Photos media items could not be counted:" << count.errorMessage();
        return std::nullopt;
    }
    return count.columnInt64(0);
}

void PhotosApp::setAlbumStorePath(const QString &path)
{
    std::lock_guard lock(m_mutex);
    m_storePath = path;
}

// An explicit path wins. Otherwise the path is worked out on each call and not stored.
QString PhotosApp::albumStorePath() const
{
    std::lock_guard lock(m_mutex);
    if (!m_storePath.isEmpty())
        return m_storePath;
    // Taken when first needed, once the application has its name.
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // An empty data location gives an empty path, which AlbumStore reports as "no location" and
    // leaves closed.
    return dataDir.isEmpty() ? QString() : dataDir + QStringLiteral("/PhotosAlbums.sqlite");
}

std::optional<QString> PhotosApp::albumName(const QString &name) const
{
    AlbumStore store(albumStorePath());
    // Checks consent without admitsRequest, so a refusal here writes no line.
    if (!store.isOpen() || !store.consent())
        return std::nullopt;
    SqliteStatement select(store.db(), "SELECT name FROM albums WHERE name = ?");
    select.bindText(1, name);
    if (select.next())
        return select.columnText(0);
    return std::nullopt;
}

bool PhotosApp::createAlbum(const QString &name)
{
    AlbumStore store(albumStorePath());
    if (!store.admitsRequest())
        return false;
    if (name.isEmpty())
        return false;
    // OR IGNORE makes a second create of the same name succeed. The result then rests on albumId
    // finding the album, so creating "Trips" twice gives true both times.
    SqliteStatement insert(store.db(), "INSERT OR IGNORE INTO albums (name) VALUES (?)");
    insert.bindText(1, name);
    if (!insert.run()) {
        logWarning(lcPlatform)
            << QStringLiteral("Photos album \"%1\" could not be made: %2").arg(name, insert.errorMessage());
        return false;
    }
    return store.albumId(name).has_value();
}

bool PhotosApp::addItems(const QStringList &itemIds, const QString &albumName)
{
    AlbumStore store(albumStorePath());
    if (!store.admitsRequest())
        return false;
    const std::optional<qint64> album = store.albumId(albumName);
    if (!album) {
        logWarning(lcPlatform) << QStringLiteral("Photos has no album \"%1\"").arg(albumName);
        return false;
    }
    // Every identifier is checked before the transaction, so one empty identifier means nothing is
    // added.
    for (const QString &id : itemIds) {
        if (id.isEmpty()) {
            logWarning(lcPlatform) << "Photos items not added: an item has no identifier";
            return false;
        }
    }
    SqliteConnection &db = store.db();
    // IMMEDIATE takes the write lock at once; the items are then added all together or not at all.
    if (!db.execute("BEGIN IMMEDIATE"))
        return false;
    bool ok = true;
    {
        SqliteStatement insert(db,
                               "INSERT OR IGNORE INTO album_items (album, item, added)"
                               " VALUES (?, ?, (SELECT COALESCE(MAX(added), 0) + 1 FROM album_items))");
        ok = insert.isValid();
        for (const QString &id : itemIds) {
            if (!ok)
                break;
            insert.reset();
            insert.bindInt64(1, *album);
            insert.bindText(2, id);
            ok = insert.run();
        }
        if (!ok)
            logWarning(lcPlatform) << QStringLiteral("Photos items could not be added to \"%1\": %2")
                                          .arg(albumName, insert.errorMessage());
    }
    if (ok && db.execute("COMMIT"))
        return true;
    // Reached on any failure, including a failed COMMIT.
    db.execute("ROLLBACK");
    return false;
}

// Does not check consent. Gives nullopt for a closed store, a missing album or a failed step, and
// an empty list for an album with no items.
std::optional<QStringList> PhotosApp::albumItems(const QString &name) const
{
    AlbumStore store(albumStorePath());
    if (!store.isOpen())
        return std::nullopt;
    const std::optional<qint64> album = store.albumId(name);
    if (!album)
        return std::nullopt;
    SqliteStatement select(store.db(), "SELECT item FROM album_items WHERE album = ? ORDER BY added");
    select.bindInt64(1, *album);
    QStringList items;
    while (select.next())
        items << select.columnText(0);
    if (select.failed())
        return std::nullopt;
    return items;
}

} // namespace platform
