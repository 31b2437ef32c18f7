#include "platform/imaging/Libraries.h"

#include "platform/imaging/DecodeBudget.h"
#include "platform/imaging/ExivCompat.h"
#include "platform/imaging/HeifAv1Decoder.h"
#include "platform/imaging/TiffDecoder.h"

#include <QImageReader>
#include <QLoggingCategory>

#include <libheif/heif.h>

#include <mutex>

namespace platform::imaging {

namespace {

void exivLogToNowhere(int, const char *)
{
    // The metadata library reports every oddity of a damaged file; those are expected while a scan
    // reads thousands of files and are not shown on the terminal.
}

// Qt's image readers report the decoders' complaints about damaged files (through logging
// categories under "qt.gui.imageio" and the plug-ins' "qt.imageformats"); a scan meets thousands of
// such files and the unreadable ones are skipped by design, so those messages are kept off the
// terminal. Other categories keep the filter installed before.
QLoggingCategory::CategoryFilter previousCategoryFilter = nullptr;

void quietImageReaders(QLoggingCategory *category)
{
    if (previousCategoryFilter)
        previousCategoryFilter(category);
    const char *name = category->categoryName();
    if (qstrncmp(name, "qt.gui.imageio", 14) == 0 || qstrncmp(name, "qt.imageformats", 15) == 0) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
        category->setEnabled(QtWarningMsg, false);
    }
}

} // namespace

void initializeImageLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::LogMsg::setHandler(exivLogToNowhere);
        // The XMP toolkit behind exiv2 keeps global state; metadata is read on several threads at
        // once, so every use of it goes through one lock.
        static std::recursive_mutex xmpLock;
        Exiv2::XmpParser::initialize(
            [](void *, bool lock) {
                if (lock)
                    xmpLock.lock();
                else
                    xmpLock.unlock();
            },
            nullptr);
        // libheif sets itself up lazily on first use, which is not safe when several threads
        // decode at once; setting it up here, once, removes that race.
        heif_init(nullptr);
        registerHeifAv1Decoder();
        routeTiffMessagesToLog();
        previousCategoryFilter = QLoggingCategory::installFilter(quietImageReaders);
        // Qt's readers refuse a picture whose decoded image would pass this many megabytes; the
        // default differs between Qt releases (128 in 6.4, 256 in 6.8), so the same files would be
        // read on one release and left out on the other. Set here, it covers the largest picture
        // decoded in full (kMaxFullDecodePixels at 4 bytes a pixel) on every release; the decode
        // budget bounds the memory.
        static_assert(kMaxFullDecodePixels * 4 <= qint64(256) * 1024 * 1024);
        QImageReader::setAllocationLimit(256);
        exiv::enableBmff();
    });
}

} // namespace platform::imaging
