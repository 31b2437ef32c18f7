/*
 * Tests the program's TIFF decoding against Qt's TIFF reader. writeTiff builds files through
 * libtiff in many layouts, with sample values computed from pixel position, and decoded runs a
 * file through ImageSource's thumbnail road with a 100-pixel limit. The first test does several
 * checks. It compares each decode with Qt's picture and checks the reported width and depth. It
 * compares layouts Qt refuses with strip-stored twins, and large pictures averaged while decoded
 * with the whole picture averaged down. Standard error must stay empty throughout. The second test
 * checks that oversized tiles and colour with too few samples are reported damaged on every road,
 * within a memory bound.
 */
#include "platform/ImageSource.h"

#include "platform/imaging/AreaReduction.h"
#include "platform/imaging/TiffDecoder.h"
#include "support/HostileFiles.h"
#include "support/MemoryBounds.h"
#include "support/OutputCapture.h"
#include "support/ServicesFixtures.h"

#include <QFile>
#include <QFloat16>
#include <QImageReader>
#include <QTemporaryDir>

#include <tiffio.h>

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using platform::ImageSource;
namespace key = platform::ImageProperty;

namespace {

// One file layout for writeTiff; the fields after samples default to unsigned samples, no extra
// sample, no compression, strips and interleaved samples, so the tests' initializers name only
// what differs.
struct TiffLayout {
    const char *name;
    uint16_t photometric;
    uint16_t bits;
    uint16_t samples;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t extra = 0; // the ExtraSamples value of the last sample, 0 for none
    uint16_t compression = COMPRESSION_NONE;
    uint32_t tile = 0; // tiles of tile x tile pixels, 0 for strips of 5 rows
    // True writes each sample in a plane of its own (PLANARCONFIG_SEPARATE), one sample per pixel
    // in each plane.
    bool planes = false;
};

// A picture of `width` x `height` whose samples run over their whole range, through libtiff.
bool writeTiff(const QString &path, const TiffLayout &layout, uint32_t width, uint32_t height)
{
    // False here makes the caller's ASSERT fail before anything is read.
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, layout.sampleFormat);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, layout.photometric);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, layout.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    // Only one extra sample is declared, so in grey-alpha or RGBA layouts the last sample is the
    // extra one; with 0 the tag is not written at all.
    if (layout.extra) {
        const uint16_t extra = layout.extra;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // Colormap entries are 16-bit: multiplying by 257 spreads 0..255 over 0..65535 (255 * 257 =
    // 65535); green runs backwards and blue is scattered so the three channels differ.
    if (layout.photometric == PHOTOMETRIC_PALETTE) {
        std::vector<uint16_t> red(256), green(256), blue(256);
        for (int i = 0; i < 256; ++i) {
            red[i] = uint16_t(i * 257);
            green[i] = uint16_t((255 - i) * 257);
            blue[i] = uint16_t((i * 7 % 256) * 257 + 3);
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    // With separate planes the outer loop runs once per sample and p stands for the sample number;
    // otherwise one pass writes all samples of each pixel side by side.
    const int planes = layout.planes ? layout.samples : 1;
    const int perPixel = layout.planes ? 1 : layout.samples;
    const auto sample = [&](uint32_t x, uint32_t y, int s, uchar *out) {
        // A value in 0..1 from position and sample index: for x = 1, y = 0, s = 0 it is 7 / 96;
        // taking mod 97 gives 0..96, so t reaches both 0 and 1 exactly.
        const double t = double((x * 7 + y * 13 + uint32_t(s) * 29) % 97) / 96.0;
        // The sample format is tested first and the bit count second: 32-bit float, 16-bit half,
        // 16-bit unsigned scaled to 65535, and anything else as one byte scaled to 255.
        if (layout.sampleFormat == SAMPLEFORMAT_IEEEFP && layout.bits == 32) {
            const float v = float(t);
            std::memcpy(out, &v, 4);
        } else if (layout.sampleFormat == SAMPLEFORMAT_IEEEFP) {
            const qfloat16 v = qfloat16(float(t));
            std::memcpy(out, &v, 2);
        } else if (layout.bits == 16) {
            const uint16_t v = uint16_t(t * 65535);
            std::memcpy(out, &v, 2);
        } else {
            *out = uchar(t * 255);
        }
    };
    // For 1-bit layouts this is 0, which does no harm because that path sets bits directly and
    // never calls sample.
    const int sampleBytes = layout.bits / 8;
    bool ok = true;
    // The tile size must be set before TIFFTileSize, so that the buffer holds exactly one tile.
    if (layout.tile) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, layout.tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, layout.tile);
        std::vector<uchar> buffer(size_t(TIFFTileSize(tiff)));
        for (int p = 0; p < planes; ++p) {
            for (uint32_t ty = 0; ty < height; ty += layout.tile) {
                for (uint32_t tx = 0; tx < width; tx += layout.tile) {
                    // Zeroing each tile keeps the padding of edge tiles defined: 37 columns in
                    // 16-pixel tiles leave 11 padding columns in the last tile.
                    std::fill(buffer.begin(), buffer.end(), 0);
                    for (uint32_t y = 0; y < layout.tile && ty + y < height; ++y)
                        for (uint32_t x = 0; x < layout.tile && tx + x < width; ++x)
                            for (int s = 0; s < perPixel; ++s)
                                sample(tx + x, ty + y, p + s,
                                       buffer.data() + ((y * layout.tile + x) * perPixel + s) * sampleBytes);
                    // Once ok is false, the && short-circuits and no further tiles are written.
                    ok = ok && TIFFWriteTile(tiff, buffer.data(), tx, ty, 0, uint16_t(p)) >= 0;
                }
            }
        }
    } else {
        // Rows per strip are set before TIFFScanlineSize is used; 23 rows at 5 per strip make 5
        // strips, the last of 3 rows.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 5);
        std::vector<uchar> line(size_t(TIFFScanlineSize(tiff)));
        for (int p = 0; p < planes; ++p) {
            for (uint32_t y = 0; y < height; ++y) {
                std::fill(line.begin(), line.end(), 0);
                for (uint32_t x = 0; x < width; ++x) {
                    for (int s = 0; s < perPixel; ++s) {
                        // A bit is set, most significant first, for each pixel where x + y is a
                        // multiple of 3; MINISWHITE reads the same bits as the opposite shade.
                        if (layout.bits == 1) {
                            if ((x + y) % 3 == 0)
                                line[x / 8] |= uchar(0x80 >> (x % 8));
                        } else {
                            sample(x, y, p + s, line.data() + (x * perPixel + s) * sampleBytes);
                        }
                    }
                }
                // Rows go in increasing order within each plane, which libtiff needs for
                // compressed strips; p is passed as the sample argument.
                ok = ok && TIFFWriteScanline(tiff, line.data(), y, uint16_t(p)) >= 0;
            }
        }
    }
    // The file is complete only after TIFFClose flushes the last strip or tile and writes the
    // directory.
    TIFFClose(tiff);
    return ok;
}

// The picture of the file at `path` through the program's decode road, whole.
QImage decoded(const QString &path)
{
    // An empty optional becomes a null QImage, so a failed decode shows up as a failed comparison.
    const std::optional<QImage> picture = ImageSource(path).thumbnail(100, false);
    return picture ? *picture : QImage();
}

} // namespace

// Every layout Qt's TIFF reader reads gives its pixels; the ones it refuses (tiles of more bytes
// than the picture, planes of their own) give the pixels of the same picture in strips; and
// nothing reaches standard error, a private tag's warning included.
TEST(TiffDecoder, GivesQtsPixelsForEveryLayoutAndThePicturesItRefuses)
{
    QTemporaryDir dir;
    // Each layout is written at 37 x 23, a size that leaves partial strips and partial tiles.
    const TiffLayout layouts[] = {
        {"mono", PHOTOMETRIC_MINISBLACK, 1, 1},
        {"mono-white", PHOTOMETRIC_MINISWHITE, 1, 1},
        {"grey8", PHOTOMETRIC_MINISBLACK, 8, 1, SAMPLEFORMAT_UINT, 0, COMPRESSION_LZW},
        {"grey8-white", PHOTOMETRIC_MINISWHITE, 8, 1},
        {"palette8", PHOTOMETRIC_PALETTE, 8, 1, SAMPLEFORMAT_UINT, 0, COMPRESSION_ADOBE_DEFLATE},
        {"grey16", PHOTOMETRIC_MINISBLACK, 16, 1},
        {"grey-alpha8", PHOTOMETRIC_MINISBLACK, 8, 2, SAMPLEFORMAT_UINT, EXTRASAMPLE_ASSOCALPHA},
        {"rgb8", PHOTOMETRIC_RGB, 8, 3, SAMPLEFORMAT_UINT, 0, COMPRESSION_LZW},
        {"rgba8-associated", PHOTOMETRIC_RGB, 8, 4, SAMPLEFORMAT_UINT, EXTRASAMPLE_ASSOCALPHA},
        {"rgba8-unassociated", PHOTOMETRIC_RGB, 8, 4, SAMPLEFORMAT_UINT, EXTRASAMPLE_UNASSALPHA},
        {"rgb16", PHOTOMETRIC_RGB, 16, 3, SAMPLEFORMAT_UINT, 0, COMPRESSION_PACKBITS},
        {"rgba16-unassociated", PHOTOMETRIC_RGB, 16, 4, SAMPLEFORMAT_UINT, EXTRASAMPLE_UNASSALPHA},
        {"rgba16-associated", PHOTOMETRIC_RGB, 16, 4, SAMPLEFORMAT_UINT, EXTRASAMPLE_ASSOCALPHA},
        {"rgb-half", PHOTOMETRIC_RGB, 16, 3, SAMPLEFORMAT_IEEEFP},
        {"rgb-float", PHOTOMETRIC_RGB, 32, 3, SAMPLEFORMAT_IEEEFP},
        {"rgba-float", PHOTOMETRIC_RGB, 32, 4, SAMPLEFORMAT_IEEEFP, EXTRASAMPLE_UNASSALPHA},
        {"grey16-tiled", PHOTOMETRIC_MINISBLACK, 16, 1, SAMPLEFORMAT_UINT, 0, COMPRESSION_LZW, 16},
        {"rgb8-planes", PHOTOMETRIC_RGB, 8, 3, SAMPLEFORMAT_UINT, 0, COMPRESSION_NONE, 0, true},
    };
    // Qt's reader refuses these; each is the picture of the layout named beside it.
    const TiffLayout refused[][2] = {
        {{"grey8-big-tiles", PHOTOMETRIC_MINISBLACK, 8, 1, SAMPLEFORMAT_UINT, 0, COMPRESSION_NONE, 64},
         {"grey8-strips", PHOTOMETRIC_MINISBLACK, 8, 1}},
        {{"rgb8-big-tiles", PHOTOMETRIC_RGB, 8, 3, SAMPLEFORMAT_UINT, 0, COMPRESSION_LZW, 256},
         {"rgb8-strips", PHOTOMETRIC_RGB, 8, 3}},
        {{"rgb8-tiled", PHOTOMETRIC_RGB, 8, 3, SAMPLEFORMAT_UINT, 0, COMPRESSION_NONE, 16},
         {"rgb8-stored", PHOTOMETRIC_RGB, 8, 3}},
        {{"rgb16-big-tiles", PHOTOMETRIC_RGB, 16, 3, SAMPLEFORMAT_UINT, 0, COMPRESSION_NONE, 48},
         {"rgb16-strips", PHOTOMETRIC_RGB, 16, 3}},
    };
    // Everything written to standard error from here on is captured; asserting the redirection
    // gives the final empty check its meaning.
    testsupport::CapturedStandardError standardError;
    ASSERT_TRUE(standardError.isRedirected());
    for (const TiffLayout &layout : layouts) {
        SCOPED_TRACE(layout.name);
        const QString path = dir.filePath(QStringLiteral("%1.tif").arg(QLatin1String(layout.name)));
        ASSERT_TRUE(writeTiff(path, layout, 37, 23));
        // The reference is Qt's own read of the file, passed through AreaReduction::reducible.
        const QImage qt = platform::imaging::AreaReduction::reducible(QImageReader(path).read());
        ASSERT_FALSE(qt.isNull());
        EXPECT_EQ(decoded(path), qt);
        const auto props = ImageSource(path).propertiesByImageReaders();
        ASSERT_TRUE(props);
        EXPECT_EQ(props->value(key::PixelWidth).toLongLong(), 37);
        // Depth 16 is expected only for 16-bit unsigned layouts; 1-bit, 8-bit, half and float
        // layouts all report 8.
        EXPECT_EQ(props->value(key::Depth).toLongLong(),
                  layout.bits == 16 && layout.sampleFormat == SAMPLEFORMAT_UINT ? 16 : 8);
    }
    // Each refused layout and its twin share size and samples and differ only in storage, so equal
    // decodes show the refused one gave the same pixels.
    for (const auto &pair : refused) {
        SCOPED_TRACE(pair[0].name);
        const QString path = dir.filePath(QStringLiteral("%1.tif").arg(QLatin1String(pair[0].name)));
        const QString reference = dir.filePath(QStringLiteral("%1.tif").arg(QLatin1String(pair[1].name)));
        ASSERT_TRUE(writeTiff(path, pair[0], 37, 23));
        ASSERT_TRUE(writeTiff(reference, pair[1], 37, 23));
        const QImage picture = decoded(path);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture, decoded(reference));
    }
    // Pictures of several bands, averaged down as they are decoded, give what the whole picture
    // averaged down gives.
    const TiffLayout large[] = {
        {"rgb8-large", PHOTOMETRIC_RGB, 8, 3, SAMPLEFORMAT_UINT, 0, COMPRESSION_LZW},
        {"grey8-large", PHOTOMETRIC_MINISBLACK, 8, 1, SAMPLEFORMAT_UINT, 0, COMPRESSION_LZW},
        {"grey16-large", PHOTOMETRIC_MINISBLACK, 16, 1},
        {"rgb16-large-tiled", PHOTOMETRIC_RGB, 16, 3, SAMPLEFORMAT_UINT, 0, COMPRESSION_NONE, 64},
        {"palette-large", PHOTOMETRIC_PALETTE, 8, 1},
    };
    // These pictures are large enough to be decoded in several bands. 1500 x 1100 within 100
    // pixels gives 100 x 73, since 1100 * 100 / 1500 = 73.3.
    for (const TiffLayout &layout : large) {
        SCOPED_TRACE(layout.name);
        const QString path = dir.filePath(QStringLiteral("%1.tif").arg(QLatin1String(layout.name)));
        ASSERT_TRUE(writeTiff(path, layout, 1500, 1100));
        const QImage qt = QImageReader(path).read();
        ASSERT_FALSE(qt.isNull());
        const auto thumbnail = ImageSource(path).thumbnail(100, false);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(*thumbnail, platform::imaging::AreaReduction::reduced(qt, QSize(100, 73)));
    }
    // Grey in 32-bit floating point, which Qt's reader refuses too.
    const QString greyFloat = dir.filePath("grey-float.tif");
    // Only the size is checked here, since Qt offers no reference picture for this layout.
    ASSERT_TRUE(writeTiff(greyFloat, {"grey-float", PHOTOMETRIC_MINISBLACK, 32, 1, SAMPLEFORMAT_IEEEFP}, 37, 23));
    EXPECT_EQ(decoded(greyFloat).size(), QSize(37, 23));
    // A private tag libtiff does not know, which it warns of.
    const QString tagged = dir.filePath("private-tag.tif");
    // Tag 65000 is one libtiff does not know; the empty standard error checked below must include
    // its warning being kept out.
    ASSERT_TRUE(fixtures::writeFile(tagged, hostile::tiffOfOneStrip(8, 8, 1, false, 65000)));
    EXPECT_TRUE(ImageSource(tagged).thumbnail(100, false));
    EXPECT_EQ(standardError.text(), QByteArray());
}

// A picture in one tile far larger than itself (16 x 16 in 16384 x 16384: a few hundred bytes of
// file) is damaged before a buffer of the tile is made, read directly as through libtiff's
// conversion, on every road; colour stating fewer than its three samples is damaged, never read
// with samples that are not in the file.
TEST(TiffDecoder, LeavesOutTilesFarLargerThanThePictureAndColourWithoutItsSamples)
{
    QTemporaryDir dir;
    QStringList damaged;
    // Grey and RGB versions of a 16 x 16 picture stored in a single 16384 x 16384 tile.
    for (const bool rgb : {false, true}) {
        damaged << dir.filePath(rgb ? "tile-rgb.tif" : "tile-grey.tif");
        ASSERT_TRUE(fixtures::writeFile(damaged.last(), hostile::tiffInOneTile(16, 16384, rgb)));
    }
    // RGB layouts stating one sample instead of three, in unsigned 16-bit and in half float.
    for (const TiffLayout &layout : {TiffLayout{"rgb16-one-sample", PHOTOMETRIC_RGB, 16, 1},
                                     TiffLayout{"rgb-half-one-sample", PHOTOMETRIC_RGB, 16, 1, SAMPLEFORMAT_IEEEFP}}) {
        damaged << dir.filePath(QStringLiteral("%1.tif").arg(QLatin1String(layout.name)));
        ASSERT_TRUE(writeTiff(damaged.last(), layout, 37, 23));
    }
    testsupport::CapturedMessages messages;
    // The peak memory rise over all roads must stay under 20 MiB, far below a buffer of the whole
    // tile, which is at least 256 MiB at one byte a pixel.
    const double rise = hostile::peakRiseMiB([&] {
        for (const QString &path : damaged) {
            const ImageSource source(path);
            // Every road must refuse each file: thumbnail, comparable thumbnail and region; the
            // properties call is only required to stay within the memory bound.
            EXPECT_FALSE(source.thumbnail(540, true)) << path.toStdString();
            EXPECT_FALSE(source.comparableThumbnail(72, true)) << path.toStdString();
            EXPECT_FALSE(source.region(QRect(0, 0, 8, 8), QSize(8, 8), true)) << path.toStdString();
            (void)source.propertiesByImageReaders();
        }
    });
    const QStringList logged = messages.stop();
    EXPECT_MEMORY_BELOW(rise, 20.0);
    for (const QString &path : damaged) {
        // The first line logged for each path must call it damaged.
        const QStringList lines = logged.filter(path);
        ASSERT_FALSE(lines.isEmpty()) << path.toStdString();
        EXPECT_TRUE(lines[0].contains(QStringLiteral("damaged"))) << lines[0].toStdString();
    }
}
