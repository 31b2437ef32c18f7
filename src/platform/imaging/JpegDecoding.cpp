#include "platform/imaging/JpegDecoding.h"

#include "platform/imaging/CachedFileIo.h"
#include "platform/imaging/ContainerChecks.h"
#include "platform/imaging/DecodeBudget.h"
#include "platform/imaging/ExivCompat.h"
#include "platform/imaging/ImageMetadata.h"
#include "platform/imaging/ImageProperties.h"
#include "platform/imaging/Libraries.h"
#include "platform/Log.h"
#include "platform/imaging/PngDecoder.h"
#include "platform/RegularFile.h"
#include "platform/imaging/Sniff.h"
#include "platform/imaging/RefusedFormats.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>

namespace platform::imaging {

namespace {

const unsigned char *bytesOf(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// The bytes of an opened JPEG: from its head while they lie in it, else read anew from the file.
JpegMoreBytes bytesOf(const OpenedJpeg &opened, const RegularFile &file)
{
    return [&opened, &file](qint64 offset, qint64 length) {
        const QByteArray &head = opened.head;
        if (offset < head.size())
            return QByteArray::fromRawData(head.constData() + offset,
                                           qsizetype(std::min(length, head.size() - offset)));
        return file.readAt(offset, length);
    };
}

// The frame header of an opened JPEG as the system JPEG library reads it: the strict reading when
// it answers (the plain layout of nearly every file), else the library's own reading. Both read
// through windows that are not kept, no further than the walk that opened the file let its head
// reach. Absent when the library refuses the header.
std::optional<JpegHeaderFacts> jpegFacts(const OpenedJpeg &opened, const RegularFile &file)
{
    if (opened.refused)
        return std::nullopt;
    const auto facts = readJpegHeader(bytesOf(opened, file), opened.size);
    if (facts && (facts->components == 1 || facts->components == 3 || facts->components == 4))
        return facts;
    const JpegMoreBytes more = [&file](qint64 offset, qint64 length) { return file.readAt(offset, length); };
    return decodeJpegHeader(bytesOf(opened.head), size_t(opened.head.size()), std::min(opened.size, kMaxJpegHeadBytes),
                            more);
}

// Why a trial decode was given up, for a log line.
constexpr char kTrialExcess[] = "arithmetic-coded data decodes into far more coefficients than its bytes hold";

// Whether the arithmetic-coded JPEG `file` decodes within the work its data allows
// (facts.trialWork), decoded on trial under the budget its least decode takes. Its blocks cost what
// they decode to, which no walk can tell: 211 bytes of a black 100 MP picture decode in 0.1 s, 1 KB
// of data that ran out into coefficients in 2 to 4 s. A picture whose least decode passes the cap
// is left to the roads, which leave it out as too large.
bool decodesOnTrial(const QString &path, const RegularFile &file, const JpegHeaderFacts &facts)
{
    const qint64 bytes = jpegDecodeBytes(facts, QSize(1, 1));
    if (bytes > maxAloneDecodeBytes())
        return true;
    const DecodeBudget budget(budgetShare(bytes));
    const QByteArray head = file.readAt(0, std::min<qint64>(file.size(), kJpegHeadLength));
    const JpegMoreBytes more = [&file](qint64 offset, qint64 length) { return file.readAt(offset, length); };
    if (decodeJpegWithin(bytesOf(head), size_t(head.size()), file.size(), more, facts.trialWork)
        != JpegTrial::TooCostly)
        return true;
    logSkippedFile(lcPlatform(), path, SkipReason::TooLarge, QStringLiteral("its ") + QLatin1String(kTrialExcess));
    return false;
}

} // namespace

std::optional<OpenedJpeg> openJpeg(const QString &path, const RegularFile &file, qint64 headLength, JpegExtent extent)
{
    OpenedJpeg opened;
    opened.fd = file.descriptor();
    opened.size = file.size();
    opened.head = file.readAt(0, std::min<qint64>(opened.size, headLength));
    const QByteArray &head = opened.head;
    if (head.size() < 2 || quint8(head[0]) != 0xFF || quint8(head[1]) != 0xD8)
        return std::nullopt;
    const JpegMarkerCount count = countJpegMarkers(bytesOf(opened, file), opened.size, extent);
    opened.metadataBytes = count.metadataBytes;
    opened.shortData = count.shortfall();
    opened.excess = count.excess();
    opened.trialWork = count.needsTrial() ? count.trialWork() : 0;
    const QString refusal = count.refusal();
    if (!refusal.isEmpty()) {
        opened.refused = true;
        logSkippedFile(lcPlatform(), path, SkipReason::Damaged, refusal);
    }
    return opened;
}

bool embeddedJpegMayBeDecoded(const QString &path, const unsigned char *data, qint64 size, qint64 *metadataBytes)
{
    if (!data || size < 2 || data[0] != 0xFF || data[1] != 0xD8)
        return true;
    const JpegMoreBytes bytesAt = [data](qint64 offset, qint64 length) {
        return QByteArray::fromRawData(reinterpret_cast<const char *>(data) + offset, qsizetype(length));
    };
    const JpegMarkerCount count = countJpegMarkers(bytesAt, size, JpegExtent::ThroughEnd);
    if (metadataBytes)
        *metadataBytes = count.metadataBytes;
    const QString refusal = count.refusal();
    if (!refusal.isEmpty()) {
        logSkippedFile(lcPlatform(), path, SkipReason::Damaged,
                       QStringLiteral("its embedded picture holds ") + refusal);
        return false;
    }
    // One stating more pixels than are ever decoded whole is refused by its size.
    if (count.frameBlocks * 64 > kMaxFullDecodePixels)
        return true;
    if (const QString shortData = count.shortfall(); !shortData.isEmpty()) {
        logSkippedFile(lcPlatform(), path, SkipReason::Damaged,
                       QStringLiteral("its embedded picture holds ") + shortData);
        return false;
    }
    if (const QString excess = count.excess(); !excess.isEmpty()) {
        logSkippedFile(lcPlatform(), path, SkipReason::TooLarge,
                       QStringLiteral("its embedded picture holds ") + excess);
        return false;
    }
    if (!count.needsTrial())
        return true;
    // An arithmetic-coded one of next to no data is decoded on trial as a file's own picture
    // (decodesOnTrial), under a budget for the coefficients it keeps when it has several scans.
    std::optional<DecodeBudget> budget;
    if (count.scans > 1)
        budget.emplace(budgetShare(count.componentBlocks * 128));
    if (decodeJpegWithin(data, size_t(size), size, {}, count.trialWork()) != JpegTrial::TooCostly)
        return true;
    logSkippedFile(lcPlatform(), path, SkipReason::TooLarge,
                   QStringLiteral("its embedded picture's ") + QLatin1String(kTrialExcess));
    return false;
}

JpegReading jpegProperties(const QString &path, const RegularFile &file)
{
    JpegReading reading;
    const QByteArray native = QFile::encodeName(path);
    std::optional<OpenedJpeg> opened = openJpeg(path, file, kJpegHeadLength);
    if (!opened)
        return reading;
    reading.isJpeg = true;

    const auto facts = jpegFacts(*opened, file);
    if (!facts)
        return reading;
    QVariantMap props;
    props.insert(ImageProperty::PixelWidth, qint64(facts->width));
    props.insert(ImageProperty::PixelHeight, qint64(facts->height));
    if (facts->components == 1 || facts->components == 3 || facts->components == 4) {
        // Qt's JPEG handler: one component is Grayscale8, three or four are RGB32.
        props.insert(ImageProperty::Depth, qint64(8));
        props.insert(ImageProperty::ColorModel,
                     facts->components == 1 ? QStringLiteral("Gray") : QStringLiteral("RGB"));
    }

    initializeImageLibraries();
    std::unique_ptr<Exiv2::Image> image;
    try {
        // Past the bounds of metadata (its Exif block's directories counted) the library is not asked.
        exiv::ImagePtr exiv;
        if (metadataMayBeRead(path, file))
            exiv = exiv::openImage(
                exiv::IoPtr(new CachedFileIo(native.toStdString(), opened->fd, opened->size, opened->head)));
        if (exiv.get()) {
            exiv->readMetadata();
            image.reset(exiv.release());
        }
    } catch (...) {
        // The picture's own facts stand; only its metadata is left out.
        logWarning(lcPlatform)
            << QStringLiteral("Metadata of %1 could not be read: %2").arg(path, currentExceptionText());
        image.reset();
    }
    addMetadataProperties(path, props, image.get(), opened->head);
    reading.props = std::move(props);
    return reading;
}

std::optional<JpegHeaderFacts> jpegFactsOf(const QString &path, const RegularFile &file, bool *isJpeg,
                                           JpegExtent extent)
{
    std::optional<OpenedJpeg> opened = openJpeg(path, file, kJpegHeadLength, extent);
    if (isJpeg)
        *isJpeg = opened.has_value();
    if (!opened)
        return std::nullopt;
    auto facts = jpegFacts(*opened, file);
    if (facts) {
        facts->metadataBytes = opened->metadataBytes;
        facts->shortData = opened->shortData;
        facts->excess = opened->excess;
        facts->trialWork = opened->trialWork;
    }
    return facts;
}

qint64 keptMetadataBytes(qint64 metadataBytes)
{
    // The segments in the library's pool, Qt's copies of the Exif and profile data, and the comments
    // as text (two bytes a character, once as read and once in the description it builds).
    return metadataBytes * 5;
}

qint64 jpegDecodeBytes(const JpegHeaderFacts &facts, QSize target)
{
    int denominator = 1;
    for (int d : {8, 4, 2}) {
        if (facts.width / d >= target.width() && facts.height / d >= target.height()) {
            denominator = d;
            break;
        }
    }
    const qint64 scaledWidth = (qint64(facts.width) + denominator - 1) / denominator;
    const qint64 scaledHeight = (qint64(facts.height) + denominator - 1) / denominator;
    return scaledWidth * scaledHeight * 4 + qint64(target.width()) * target.height() * 4 + facts.bufferedBytes
        + keptMetadataBytes(facts.metadataBytes);
}

bool hasJpegFrameHeader(const QString &path)
{
    if (path.isEmpty())
        return false;
    const std::optional<RegularFile> file = RegularFile::openScanned(path);
    if (!file)
        return false;
    std::optional<OpenedJpeg> opened = openJpeg(path, *file, kJpegHeadLength);
    if (!opened || opened->refused)
        return false;
    return readJpegHeader(bytesOf(*opened, *file), std::min(opened->size, kJpegHeaderSearch)).has_value();
}

bool openReader(const QString &path, const RegularFile &file, std::unique_ptr<QFile> &device, QImageReader &reader,
                std::optional<JpegHeaderFacts> &facts, bool &isJpeg, const IcnsLayout *icns)
{
    facts = jpegFactsOf(path, file, &isJpeg, JpegExtent::ThroughEnd);
    if (isJpeg && !facts) {
        logSkippedFile(lcPlatform(), path, SkipReason::Damaged, QStringLiteral("no readable frame header"));
        return false;
    }
    device = file.device();
    // Compressed data far too short for the blocks its frame states: the decoder would allocate
    // for every one of them, and fill nearly all with nothing. A picture whose least decode passes
    // the cap anyway is left to the roads, which leave it out as too large.
    if (isJpeg && !facts->shortData.isEmpty() && jpegDecodeBytes(*facts, QSize(1, 1)) <= maxAloneDecodeBytes()) {
        logSkippedFile(lcPlatform(), path, SkipReason::Damaged, facts->shortData);
        return false;
    }
    if (isJpeg && !facts->excess.isEmpty()) {
        logSkippedFile(lcPlatform(), path, SkipReason::TooLarge, facts->excess);
        return false;
    }
    if (isJpeg && facts->trialWork > 0 && !decodesOnTrial(path, file, *facts))
        return false;
    const std::optional<QByteArray> format = isJpeg ? QByteArrayLiteral("jpeg") : qtFormat(device.get());
    if (!format) {
        // A format no road reads (a PPM named .jpg) is named, not called damaged.
        if (!leftOutAsRefusedFormat(path, file))
            logSkippedFile(lcPlatform(), path, SkipReason::Damaged,
                           QStringLiteral("not a picture format that can be read"));
        return false;
    }
    pointReaderAt(reader, device.get(), *format);
    if (isJpeg)
        return true;
    if (reader.format() == "gif" && !gifMayBeDecoded(path, file, reader.size()))
        return false;
    if (reader.format() == "icns" && !(icns && icns->isIcns ? *icns : icnsLayout(file)).wellFormed) {
        logSkippedFile(lcPlatform(), path, SkipReason::Damaged,
                       QStringLiteral("its entries do not lie where its header and table of contents say"));
        return false;
    }
    if (reader.format() == "webp" && !webpMayBeRead(path, file))
        return false;
    return true;
}

} // namespace platform::imaging
