/*
 * Tells a refused picture format from a file's first bytes: Netpbm by "P", a digit from 1 to 7 and
 * white space, the others by a fixed start, and an SVG also by "<svg" within its first kibibyte
 * after an XML declaration. leftOutAsRefusedFormat reads that head, asks refusedFormatName and
 * writes the one log line naming the format.
 */
#include "platform/imaging/RefusedFormats.h"

#include "platform/Log.h"
#include "platform/RegularFile.h"
#include "platform/imaging/ImageMetadata.h"

namespace platform::imaging {

namespace {

// The six white-space characters of the C locale, tested one by one.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

std::optional<QString> refusedFormatName(const QByteArray &head)
{
    // Netpbm: "P" and a digit, then white space.
    if (head.size() >= 3 && head[0] == 'P' && isSpace(head[2])) {
        switch (head[1]) {
        case '1':
        case '4':
            return QStringLiteral("PBM");
        case '2':
        case '5':
            return QStringLiteral("PGM");
        case '3':
        case '6':
            return QStringLiteral("PPM");
        case '7':
            return QStringLiteral("PAM");
        // A "P" with any other digit falls through to the signatures below, none of which starts
        // with "P", so it is not refused.
        default:
            break;
        }
    }
    struct Signature {
        QByteArrayView start;
        const char *name;
    };
    static const Signature kSignatures[] = {
        {"/* XPM */", "XPM"},   {"#define ", "XBM"}, {"\x8AMNG\r\n\x1A\n", "MNG"}, {"\x8BJNG\r\n\x1A\n", "JNG"},
        {"8BPS", "PSD"},        {"DDS ", "DDS"},     {"gimp xcf", "XCF"},          {"%PDF-", "PDF"},
        {"%!PS", "PostScript"}, {"<svg", "SVG"},
    };
    for (const Signature &signature : kSignatures)
        if (head.startsWith(signature.start))
            return QString::fromLatin1(signature.name);
    // An SVG document that opens with its XML declaration.
    if (head.startsWith("<?xml") && head.left(1024).contains("<svg"))
        return QStringLiteral("SVG");
    return std::nullopt;
}

bool leftOutAsRefusedFormat(const QString &path, const RegularFile &file)
{
    const std::optional<QString> name = refusedFormatName(readHead(file, 1024));
    if (!name)
        return false;
    logSkippedFile(lcPlatform(), path, SkipReason::RefusedFormat, *name);
    return true;
}

} // namespace platform::imaging
