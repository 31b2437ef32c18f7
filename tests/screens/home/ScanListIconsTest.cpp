// The scan list's icons are stored as PNG data and read back in a reader process (the data handed
// over as a file in memory, with no path of its own). A reader that stops on one icon costs that
// icon alone: every later icon still reads.
#include "model/Metadata.h"
#include "platform/ImageSource.h"
#include "support/ReaderProcesses.h"

#include <QBuffer>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <csignal>

namespace {

QByteArray pngOf(const QImage &image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

TEST(ScanListIcons, AReaderStoppedOnOneIconLeavesTheNextWhole)
{
    // Noise of the largest side an icon may have: it takes its reader a while.
    QImage noise(1024, 1024, QImage::Format_RGB32);
    quint32 seed = 11;
    for (int y = 0; y < noise.height(); ++y) {
        auto *row = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            row[x] = (seed = seed * 1664525u + 1013904223u) >> 8;
    }
    const QByteArray slow = pngOf(noise);
    ASSERT_TRUE(fixtures::readWithItsReaderSignalled(
        QStringLiteral("/memfd:twinsift-stored-picture (deleted)"), SIGSEGV,
        [&](int) { (void)platform::ImageSource::storedPngPicture(slow, 1024); }, 20));

    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(QColor(10, 200, 30));
    Metadata stored;
    stored.icon = icon;
    for (int i = 0; i < 2; ++i) {
        const Metadata read = nlohmann::json(stored).get<Metadata>();
        ASSERT_FALSE(read.icon.isNull()) << i;
        EXPECT_EQ(read.icon.pixelColor(3, 3), QColor(10, 200, 30));
    }
    EXPECT_FALSE(platform::ImageSource::storedPngPicture(slow, 1024).isNull());
}

} // namespace
