#include "platform/imaging/Sniff.h"

#include "platform/imaging/HeifContext.h"
#include "platform/imaging/TiffDecoder.h"
#include "platform/RegularFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <cstring>
#include <QtEndian>

namespace platform::imaging {

namespace {

// Qt's names of the formats its readers are handed: those of the extensions the scan collects as
// photos (model/ModuleState's imageExtensions) that a Qt reader exists for, and the formats the
// previews show, TGA apart (qtFormat asks it about a file of its kind only). A cursor is read by
// the icon reader, which takes it as "ico".
constexpr const char *kQtFormats[] = {"jpeg", "png",  "gif",  "bmp", "webp", "tiff", "ico",
                                      "cur",  "icns", "heif", "jp2", "exr",  "hdr",  "sgi"};

// TGA has no signature, and Qt's TGA reader complains on standard error of every file it does not
// take: it is asked only about a file of the one kind it takes (an uncompressed true-colour
// picture of 16, 24 or 32 bits and at most 8192 x 8192 pixels, ending in the TGA 2.0 footer).
bool mayBeTga(QIODevice *device)
{
    const QByteArray header = device->peek(18);
    if (header.size() < 18 || header[2] != 2 || (header[16] != 16 && header[16] != 24 && header[16] != 32))
        return false;
    const quint64 pixels = quint64(qFromLittleEndian<quint16>(header.constData() + 12))
        * qFromLittleEndian<quint16>(header.constData() + 14);
    const qint64 size = device->size();
    if (pixels > 8192 * 8192 || size < 18 + 26 || !device->seek(size - 18))
        return false;
    return device->read(16) == "TRUEVISION-XFILE";
}

} // namespace

PictureKind kindOfHead(const QByteArray &head)
{
    if (headIsHeif(head.left(kSniffLength)))
        return PictureKind::Heif;
    if (headIsPng(head))
        return PictureKind::Png;
    if (headIsTiff(head))
        return PictureKind::Tiff;
    if (head.size() >= 2 && quint8(head[0]) == 0xFF && quint8(head[1]) == 0xD8)
        return PictureKind::Jpeg;
    return PictureKind::Other;
}

Sniffed sniff(const RegularFile &file, const QByteArray &head)
{
    Sniffed sniffed;
    sniffed.kind = kindOfHead(head);
    if (sniffed.kind != PictureKind::Other)
        return sniffed;
    // An icon whose entry shown is PNG data: read through our PNG reader, not Qt's icon reader's.
    if ((sniffed.iconEntry = iconPngEntry(file, &sniffed.icns)))
        sniffed.kind = PictureKind::PngIcon;
    return sniffed;
}

Sniffed sniff(const RegularFile &file)
{
    return sniff(file, file.readAt(0, kSniffLength));
}

std::optional<QByteArray> qtFormat(QIODevice *device)
{
    if (!device)
        return std::nullopt;
    const qint64 start = device->pos();
    const auto reads = [&](const QByteArray &format) {
        QImageReader reader;
        pointReaderAt(reader, device, format);
        const bool readable = reader.canRead();
        reader.setDevice(nullptr);
        device->seek(start);
        return readable;
    };
    // A TGA's header without an ID or a colour map (00 00 02 00) passes for a cursor's directory
    // too: a file of the kind the TGA reader takes is asked of it first.
    const bool tga = mayBeTga(device);
    device->seek(start);
    if (tga && reads("tga"))
        return QByteArrayLiteral("tga");
    // Qt's GIF reader, asked about a file without the GIF signature, decodes it to see whether a
    // frame comes, painting on the screen its header states (42 bytes stating 8000 x 8000 take
    // 256 MB before any gate of ours could look): it is asked only about a file that has the signature.
    const QByteArray signature = device->peek(6);
    device->seek(start);
    const bool gif = signature == "GIF87a" || signature == "GIF89a";
    for (const char *name : kQtFormats) {
        if ((gif || std::strcmp(name, "gif") != 0) && reads(name))
            return QByteArray(name);
    }
    return std::nullopt;
}

void loadQtReaders()
{
    QByteArray nothing;
    QBuffer empty(&nothing);
    empty.open(QIODevice::ReadOnly);
    // Asking what the reader supports makes its handler without reading (TGA's reader would
    // complain of the empty data).
    const auto load = [&](const char *format) {
        QImageReader reader;
        pointReaderAt(reader, &empty, format);
        (void)reader.supportsOption(QImageIOHandler::Size);
        reader.setDevice(nullptr);
    };
    for (const char *name : kQtFormats)
        load(name);
    load("tga");
}

std::optional<QByteArray> qtFormat(const RegularFile &file)
{
    const std::unique_ptr<QFile> device = file.device();
    return qtFormat(device.get());
}

void pointReaderAt(QImageReader &reader, QIODevice *device, const QByteArray &format)
{
    reader.setDevice(device);
    reader.setFormat(format);
    reader.setAutoDetectImageFormat(false);
}

} // namespace platform::imaging
