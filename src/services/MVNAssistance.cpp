/*
 * File-system and media helpers for a scan. It lists the regular files below a folder, digests
 * files with MD5, reports sizes, dates and formatted byte counts, loads property lists bundled as
 * Qt resources, reads image metadata tags and grabs a video's first frame. One shared instance
 * comes from sharedAssistance(). Listing stops early on the scan flags' isFirstStepAbort, and
 * digesting on isSecondStepAbort. A URL that is not a local file gives nullopt throughout.
 */
#include "services/MVNAssistance.h"

#include "platform/AppInstalled.h"
#include "platform/FileManager.h"
#include "platform/ImageSource.h"
#include "platform/Log.h"
#include "platform/Md5.h"
#include "platform/PropertyList.h"
#include "platform/VideoFrames.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Anything inside a Photos library package or a Photo Booth library folder is left out.
bool isInsideLibraryFolder(const QString &path)
{
    // Case-insensitive substring tests on the full path, so a match anywhere in the path, the scan
    // root included, leaves the file out.
    return path.contains(QLatin1String(".photoslibrary/"), Qt::CaseInsensitive)
        || path.contains(QLatin1String("/photo booth library/"), Qt::CaseInsensitive);
}

} // namespace

MVNAssistance &sharedAssistance()
{
    // A function-local static, made on the first call and shared by every caller.
    static MVNAssistance instance;
    return instance;
}

std::optional<std::vector<QUrl>> MVNAssistance::listFiles(const QUrl &folder,
                                                          const std::shared_ptr<ScanFlags> &flags) const
{
    if (!folder.isLocalFile())
        return std::nullopt;
    QString root = folder.toLocalFile();
    // A scan root that is itself a link to a folder is listed at its target; links below it are not
    // followed.
    if (const auto attributes = platform::FileManager::attributes(root); attributes && attributes->isSymbolicLink) {
        const QString target = QFileInfo(root).canonicalFilePath();
        if (!target.isEmpty())
            root = target;
    }
    std::vector<QUrl> result;
    // The callback returns false to end the walk and true to go on. Hidden entries and the
    // contents of packages are skipped by the enumeration itself.
    const bool listed = platform::FileManager::enumerate(
        root, /*skipHidden=*/true, /*skipPackageContents=*/true, [&](const platform::DirectoryEntry &entry) {
            if (flags && flags->isFirstStepAbort.load())
                return false;
            // Folders pass silently. Any other entry that is not a regular file is logged as
            // skipped and left out.
            if (!entry.isRegularFile) {
                if (!entry.isDirectory)
                    platform::logSkippedFile(lcServices(), entry.path, platform::SkipReason::NotRegularFile);
                return true;
            }
            if (isInsideLibraryFolder(entry.path))
                return true;
            result.push_back(QUrl::fromLocalFile(entry.path));
            return true;
        });
    // A failed enumeration gives nullopt, which callers can tell apart from an empty vector for a
    // folder with no files.
    if (!listed)
        return std::nullopt;
    return result;
}

std::optional<QString> MVNAssistance::fileMD5(const QUrl &file, const std::shared_ptr<ScanFlags> &flags) const
{
    if (!file.isLocalFile())
        return std::nullopt;
    // Md5::ofFile opens only a regular file, checked on its descriptor.
    const QString path = file.toLocalFile();
    // Left empty when there are no flags, so that digest cannot be stopped early.
    std::function<bool()> shouldStop;
    if (flags)
        shouldStop = [&flags] { return flags->isSecondStepAbort.load(); };
    const platform::Md5::FileResult result = platform::Md5::ofFile(path, shouldStop);
    switch (result.status) {
    case platform::Md5::FileStatus::Done:
        return result.hex;
    // A stopped digest gives an empty string rather than nullopt, so a stop can be told apart from
    // a failure.
    case platform::Md5::FileStatus::Stopped:
        return QString(QLatin1String(""));
    case platform::Md5::FileStatus::ReadFailed:
        // A file that cannot be read to its end must never look identical to another.
        platform::logSkippedFile(lcServices(), path, platform::SkipReason::Unreadable,
                                 QStringLiteral("read error while digesting"));
        return std::nullopt;
    // A file that cannot be opened also gives nullopt, but without a log entry here.
    case platform::Md5::FileStatus::OpenFailed:
        break;
    }
    return std::nullopt;
}

std::optional<quint64> MVNAssistance::fileSize(const QString &path) const
{
    return platform::FileManager::fileSize(path);
}

std::optional<QString> MVNAssistance::fileSizeText(const QString &path) const
{
    const auto size = fileSize(path);
    if (!size)
        return std::nullopt;
    return sizeText(*size);
}

QString MVNAssistance::sizeText(quint64 bytes)
{
    // Below 1023 bytes the exact count is shown. The integer division below drops the remainder
    // before the conversion to float, so 1536 bytes gives 1 and prints "1.0 KB".
    if (bytes < 1023)
        return QString::asprintf("%llu bytes", static_cast<unsigned long long>(bytes));
    const float kibibytes = float(bytes / 1024);
    if (bytes < 1023ull * 1024ull)
        return QString::asprintf("%.1f KB", double(kibibytes));
    // For example, 5242880 bytes gives 5120 KiB, which is 5.0 MB.
    const float mebibytes = kibibytes / 1024.0f;
    if (mebibytes < 1023.0f)
        return QString::asprintf("%.1f MB", double(mebibytes));
    // At 1023 MB or more the value is shown in GB.
    return QString::asprintf("%.1f GB", double(mebibytes / 1024.0f));
}

qint64 MVNAssistance::totalItemCount(const ImageGroups &groups)
{
    qint64 count = 0;
    // Counts every entry of every group, null entries included.
    for (const ImageGroup &group : groups)
        count += qint64(group.size());
    return count;
}

std::pair<std::optional<qint64>, std::optional<QString>> MVNAssistance::totalSizeText(const ImageGroups &groups) const
{
    quint64 total = 0;
    qint64 count = 0;
    for (const ImageGroup &group : groups) {
        for (const ImageFilePtr &file : group) {
            // All or nothing: a null file, a missing URL or an unreadable size makes both halves
            // nullopt, even after other files were summed.
            if (!file || !file->url)
                return {std::nullopt, std::nullopt};
            const auto size = fileSize(file->url->toLocalFile());
            if (!size)
                return {std::nullopt, std::nullopt};
            total += *size;
            ++count;
        }
    }
    return {count, sizeText(total)};
}

std::optional<QDateTime> MVNAssistance::modificationDate(const QString &path) const
{
    return platform::FileManager::modificationDate(path);
}

std::optional<QDateTime> MVNAssistance::creationDate(const QString &path) const
{
    return platform::FileManager::creationDate(path);
}

std::optional<QVariantMap> MVNAssistance::loadPropertyList(const QString &name) const
{
    if (name.isEmpty())
        return std::nullopt;
    // The name is looked up as a Qt resource, ":/name.plist". An empty name or a missing resource
    // gives nullopt.
    const QString path = QStringLiteral(":/") + name + QStringLiteral(".plist");
    if (!QFile::exists(path))
        return std::nullopt;
    const auto value = platform::PropertyList::loadFile(path);
    // Only a dictionary at the root is accepted; any other root type gives nullopt.
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value->toMap();
}

std::optional<QVariantList> MVNAssistance::imageMetadataTags(const QUrl &file) const
{
    if (!file.isLocalFile())
        return std::nullopt;
    return platform::ImageSource(file.toLocalFile()).metadataTags();
}

std::optional<QImage> MVNAssistance::videoThumbnail(const QUrl &file, int width, int height) const
{
    if (!file.isLocalFile())
        return std::nullopt;
    auto frame = platform::VideoFrames::frameAtZero(file.toLocalFile());
    if (!frame)
        return std::nullopt;
    // Scaled to fit inside the box with its aspect ratio kept, only when both sides are positive.
    // Otherwise the frame comes back at full size.
    if (width > 0 && height > 0)
        return frame->scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return frame;
}

bool MVNAssistance::isAppInstalled(const QString &bundleIdentifier) const
{
    return platform::isAppInstalled(bundleIdentifier);
}
