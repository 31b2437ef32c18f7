#include "platform/imaging/JpegHeader.h"

#include "support/HostileFiles.h"
#include "support/JpegWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ctime>

using namespace platform;

namespace {

// ThreadSanitizer holds a signal back until the thread next calls into the C library, which the
// JPEG library's decoding loops seldom do: there the slowness is not asserted.
#if defined(__SANITIZE_THREAD__)
constexpr bool kSignalsHeldBack = true;
#elif defined(__has_feature)
constexpr bool kSignalsHeldBack = __has_feature(thread_sanitizer);
#else
constexpr bool kSignalsHeldBack = false;
#endif

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// This thread as a machine `factor` times slower sees it: a timer on the thread's processor clock
// rings every millisecond, and its handler spends processor time until the thread has spent
// `factor` times what its own work took.
class SlowThread
{
public:
    explicit SlowThread(int factor)
    {
        factor_ = factor;
        start_ = threadSeconds();
        spun_ = 0;
        struct sigaction action {
        };
        action.sa_handler = spin;
        sigemptyset(&action.sa_mask);
        sigaction(SIGPROF, &action, &previous_);
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = SIGPROF;
#ifdef sigev_notify_thread_id
        event.sigev_notify_thread_id = gettid();
#else
        event._sigev_un._tid = gettid();
#endif
        timer_create(CLOCK_THREAD_CPUTIME_ID, &event, &timer_);
        const itimerspec every{{0, 1'000'000}, {0, 1'000'000}};
        timer_settime(timer_, 0, &every, nullptr);
    }
    ~SlowThread()
    {
        timer_delete(timer_);
        sigaction(SIGPROF, &previous_, nullptr);
    }
    // How many times its own work the thread has spent so far.
    double slowness() const
    {
        const double spent = threadSeconds() - start_;
        return spent / std::max(1e-9, spent - spun_);
    }

private:
    static void spin(int)
    {
        const double now = threadSeconds();
        const double work = now - start_ - spun_;
        const double until = start_ + factor_ * work;
        while (threadSeconds() < until) { }
        spun_ = spun_ + std::max(0.0, threadSeconds() - now);
    }

    static inline volatile int factor_ = 1;
    static inline volatile double start_ = 0;
    static inline volatile double spun_ = 0;
    timer_t timer_{};
    struct sigaction previous_ {
    };
};

} // namespace

// The trial of an arithmetic-coded picture counts work, not time: a near-white page, whose data is
// next to nothing for the blocks its scans walk, counts the same work on trial on a machine ten
// times slower as on this one, is decoded within the work its data allows, and is given up at one
// unit less. A frame of noise stating 8000 x 8000 pixels is given up as soon as it passes what its
// data allows.
TEST(JpegTrial, CountsTheSameWorkOnEveryMachine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("page.jpg");
    JpegWriteOptions options{2400, 1800, 90, true};
    options.arithmetic = true;
    ASSERT_TRUE(writeJpegByRows(path, options, pageOfText(2400)));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray page = file.readAll();
    const auto trial = [](const QByteArray &jpeg, qint64 work, qint64 *counted = nullptr) {
        const auto *data = reinterpret_cast<const unsigned char *>(jpeg.constData());
        return decodeJpegWithin(data, size_t(jpeg.size()), jpeg.size(), {}, work, counted);
    };
    const auto countOf = [](const QByteArray &jpeg) {
        const JpegMoreBytes bytesAt = [&jpeg](qint64 offset, qint64 length) { return jpeg.mid(offset, length); };
        return countJpegMarkers(bytesAt, jpeg.size(), JpegExtent::ThroughEnd);
    };
    const JpegMarkerCount count = countOf(page);
    ASSERT_TRUE(count.needsTrial());

    qint64 work = 0;
    ASSERT_EQ(trial(page, count.trialWork(), &work), JpegTrial::Decoded);
    EXPECT_GT(work, 0);
    EXPECT_LT(work, count.trialWork() / 4);
    qint64 slowWork = 0;
    {
        SlowThread slow(10);
        EXPECT_EQ(trial(page, count.trialWork(), &slowWork), JpegTrial::Decoded);
        if (!kSignalsHeldBack) {
            EXPECT_GT(slow.slowness(), 5.0);
        }
    }
    EXPECT_EQ(slowWork, work);
    EXPECT_EQ(trial(page, work), JpegTrial::Decoded);
    EXPECT_EQ(trial(page, work - 1), JpegTrial::TooCostly);

    const QByteArray noise = hostile::jpegStating(hostile::arithmeticJpeg(40, 40, false, true), 8000, 8000);
    const JpegMarkerCount noiseCount = countOf(noise);
    ASSERT_TRUE(noiseCount.needsTrial());
    qint64 noiseWork = 0;
    EXPECT_EQ(trial(noise, noiseCount.trialWork(), &noiseWork), JpegTrial::TooCostly);
    // Past its allowance by one row of blocks at most (1000 blocks of three components, 63
    // coefficients of at most 16 bits each).
    EXPECT_LT(noiseWork, noiseCount.trialWork() + 3000 * 64 * 17);
}
