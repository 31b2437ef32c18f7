/*
 * Caps the memory that decodes may hold at once, and logs pictures refused for their size. Each
 * DecodeBudget takes a share of kDecodeBudgetBytes when built and returns it when destroyed,
 * waiting under one lock while the shares already held leave no room. When a broker is set through
 * holdBudgetsThrough, the plain constructor, growTo and the destructor call it instead of the
 * shared counters. readWithinBudget holds a share across one read, and logReadFailed tells a
 * picture Qt refuses for size from a damaged one.
 */
#include "platform/imaging/DecodeBudget.h"

#include "platform/Log.h"

#include <QImageReader>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace platform::imaging {

namespace {

std::mutex budgetLock;
std::condition_variable budgetFreed;
qint64 budgetUsed = 0;
int sharesHeld = 0;
// growTo lets a share grow past the budget once every held share is waiting to grow, so they
// cannot all wait on one another forever.
int sharesGrowing = 0; // of those held, waiting to grow
BudgetBroker budgetBroker;

} // namespace

qint64 maxAloneDecodeBytes()
{
    // Worked out on the first call only: a quarter of physical memory, clamped between
    // kMaxDecodeBytes and one gibibyte. With 16 GiB of memory that is 4 GiB, clamped to 1 GiB. If
    // sysconf fails, the gibibyte is used.
    static const qint64 cap = [] {
        constexpr qint64 ceiling = qint64(1024) * 1024 * 1024;
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        if (pages <= 0 || pageSize <= 0)
            return ceiling;
        return std::clamp<qint64>(qint64(pages) * pageSize / 4, kMaxDecodeBytes, ceiling);
    }();
    return cap;
}

qint64 budgetShare(qint64 bytes)
{
    // An estimate past kMaxDecodeBytes takes the whole budget, so that decode waits for every
    // other share and runs alone.
    return bytes > kMaxDecodeBytes ? kDecodeBudgetBytes : bytes;
}

void logDecodeTooLarge(const QString &path, int width, int height, qint64 bytes)
{
    constexpr qint64 megabyte = 1024 * 1024;
    // The sizes are rounded up to whole megabytes, so one byte over 100 MB shows as 101.
    logSkippedFile(lcPlatform(), path, SkipReason::TooLarge,
                   QStringLiteral("%1 x %2 pixels: decoding it would take %3 MB, more than the %4 MB allowed")
                       .arg(width)
                       .arg(height)
                       .arg((bytes + megabyte - 1) / megabyte)
                       .arg(maxAloneDecodeBytes() / megabyte));
    SkipRecord::noteSkippedPixels(width, height);
}

void logTooManyPixels(const QString &path, int width, int height)
{
    logSkippedFile(lcPlatform(), path, SkipReason::TooLarge,
                   QStringLiteral("%1 x %2 pixels, more than are ever decoded in full").arg(width).arg(height));
    SkipRecord::noteSkippedPixels(width, height);
}

QSize statedSize(const QImageReader &reader)
{
    QSize size = reader.size();
    // A BMP stored top-down states a negative height, which is turned positive here. int's minimum
    // is left as it is, since negating it overflows.
    if (size.width() > 0 && size.height() < 0 && size.height() > std::numeric_limits<int>::min()
        && reader.format() == "bmp")
        size.setHeight(-size.height());
    return size;
}

void logReadFailed(const QString &path, const QImageReader &reader)
{
    // Qt refuses a picture past its allocation limit (which counts the picture as decoded, after any
    // reduction) with no reason of its own.
    const QSize size = statedSize(reader);
    const QSize decoded = reader.scaledSize().isValid() ? reader.scaledSize() : size;
    // Qt states the limit in megabytes, and 0 means no limit. With a 256 MB limit, a 10000 x 10000
    // picture needs 400,000,000 bytes, which is past 268,435,456, so it is logged as too large
    // rather than damaged.
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (decoded.isValid() && limit > 0 && qint64(decoded.width()) * decoded.height() * 4 > limit) {
        logSkippedFile(
            lcPlatform(), path, SkipReason::TooLarge,
            QStringLiteral("%1 x %2 pixels, more than Qt's reader takes").arg(size.width()).arg(size.height()));
        SkipRecord::noteSkippedPixels(size.width(), size.height());
        return;
    }
    logSkippedFile(lcPlatform(), path, SkipReason::Damaged, reader.errorString());
}

void holdBudgetsThrough(BudgetBroker broker)
{
    budgetBroker = broker;
}

DecodeBudget::DecodeBudget(qint64 bytes)
    : bytes_(std::clamp<qint64>(bytes, 0, kDecodeBudgetBytes))
{
    if (budgetBroker.take) {
        budgetBroker.take(bytes_);
        return;
    }
    std::unique_lock<std::mutex> lock(budgetLock);
    // Waits until this share fits beside the shares already held.
    budgetFreed.wait(lock, [&] { return budgetUsed == 0 || budgetUsed + bytes_ <= kDecodeBudgetBytes; });
    budgetUsed += bytes_;
    ++sharesHeld;
}

DecodeBudget::DecodeBudget(qint64 bytes, const std::function<bool()> &giveUp)
    : bytes_(std::clamp<qint64>(bytes, 0, kDecodeBudgetBytes))
{
    std::unique_lock<std::mutex> lock(budgetLock);
    // Asks giveUp every 10 ms rather than waiting only for a release, since giveUp's answer can
    // change while nothing is freed.
    while (budgetUsed != 0 && budgetUsed + bytes_ > kDecodeBudgetBytes) {
        if (giveUp()) {
            // A share given up holds nothing, so the destructor returns nothing for it.
            held_ = false;
            return;
        }
        budgetFreed.wait_for(lock, std::chrono::milliseconds(10));
    }
    budgetUsed += bytes_;
    ++sharesHeld;
}

DecodeBudget::~DecodeBudget()
{
    if (!held_)
        return;
    if (budgetBroker.give) {
        budgetBroker.give(bytes_);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(budgetLock);
        budgetUsed -= bytes_;
        --sharesHeld;
    }
    // Notifies after the lock is dropped, and wakes every waiter, since each may want a different
    // amount.
    budgetFreed.notify_all();
}

bool DecodeBudget::growTo(qint64 bytes, const std::function<bool()> &giveUp)
{
    const qint64 wanted = std::clamp<qint64>(bytes, 0, kDecodeBudgetBytes);
    // A share never shrinks: asking for less than it holds keeps it as it is.
    if (wanted <= bytes_)
        return true;
    if (budgetBroker.grow) {
        budgetBroker.grow(wanted);
        bytes_ = wanted;
        return true;
    }
    std::unique_lock<std::mutex> lock(budgetLock);
    ++sharesGrowing;
    const auto fits = [&] {
        // The growth fits when only this share is held, when the growth fits the budget, or when
        // every held share is growing.
        return budgetUsed == bytes_ || budgetUsed - bytes_ + wanted <= kDecodeBudgetBytes
            || sharesGrowing == sharesHeld;
    };
    while (!fits()) {
        if (giveUp && giveUp()) {
            --sharesGrowing;
            return false;
        }
        budgetFreed.wait_for(lock, std::chrono::milliseconds(10));
    }
    --sharesGrowing;
    budgetUsed += wanted - bytes_;
    bytes_ = wanted;
    return true;
}

std::optional<QImage> readWithinBudget(const QString &path, QImageReader &reader, qint64 estimate,
                                       const std::function<QImage(QImage)> &finish)
{
    // The share is held through both the read and finish, and is released when budget goes out of
    // scope on any return.
    DecodeBudget budget(budgetShare(estimate));
    QImage image = reader.read();
    if (image.isNull()) {
        logReadFailed(path, reader);
        return std::nullopt;
    }
    QImage result = finish(std::move(image));
    if (result.isNull())
        return std::nullopt;
    return result;
}

} // namespace platform::imaging
