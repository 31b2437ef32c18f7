// A thread the system refuses (the user's task quota is full) never ends the program and changes no
// result: the ordered pool and the concurrent loop run on the threads they got, at least the calling
// one; a scan through the real road gives the groups and scores it gives with every thread; the
// serial queue says it has no thread; the worker pool's work waits, never runs on the submitting
// thread, and runs once the quota has room again. The quota does not bind the super-user: the check
// runs as one who is not (tests/CMakeLists.txt "unprivileged_checks") and skips as root.
#include "engine/OrderedParallel.h"
#include "engine/ScanEngine.h"
#include "platform/Async.h"
#include "platform/Dispatch.h"
#include "support/UnevenWork.h"
#include "support/OutputCapture.h"
#include "support/ScanFixtures.h"
#include "support/TaskQuota.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

// What a scan gave: its counts, then each group's names and scores.
QString describe(const ScanOutcome &outcome)
{
    QString text = QStringLiteral("completed %1, %2 files, %3 unread\n")
                       .arg(outcome.completed)
                       .arg(outcome.collectedCount)
                       .arg(outcome.unreadCount);
    for (const ImageGroup &group : outcome.sendData.value_or(ImageGroups{})) {
        for (const ImageFilePtr &file : group)
            text += QStringLiteral("%1 %2; ").arg(QFileInfo(file->path()).fileName()).arg(file->matchingPercentage);
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

TEST(ThreadQuota, ARefusedThreadCostsNoResultAndEndsNothing)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "the task quota does not bind the super-user";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Photos with copies, smaller copies and unrelated ones, for both kinds of scan.
    for (quint32 seed = 1; seed <= 6; ++seed) {
        const QImage photo = scanfixtures::makePhoto(seed, 640, 480);
        ASSERT_TRUE(scanfixtures::writeJpeg(dir.filePath(QStringLiteral("%1.jpg").arg(seed)), photo, 92));
        if (seed % 2 == 0) {
            ASSERT_TRUE(QFile::copy(dir.filePath(QStringLiteral("%1.jpg").arg(seed)),
                                    dir.filePath(QStringLiteral("%1-copy.jpg").arg(seed))));
        }
        if (seed % 3 == 0) {
            ASSERT_TRUE(scanfixtures::writeJpeg(dir.filePath(QStringLiteral("%1-small.jpg").arg(seed)),
                                                photo.scaled(320, 240), 80));
        }
    }
    const auto scan = [&](bool similar) {
        ScanEngine engine(std::make_shared<ScanFlags>(), ScanSettings::defaults());
        engine.setCollectionPause(std::chrono::milliseconds(0));
        engine.setThreadCount(4);
        return describe(engine.sendDataToScanVC({scanfixtures::entryFor(dir.path())}, similar));
    };
    const auto ordered = [](std::vector<size_t> &handed) {
        ScanFlags flags;
        OrderedParallel::Limits limits;
        limits.ahead = 8;
        std::vector<size_t> results(300);
        return OrderedParallel(flags, flags.isSecondStepAbort, 4, limits)
            .run(
                results.size(),
                [&](size_t i) {
                    results[i] = fixtures::unevenWork(i);
                    return OrderedParallel::Report{};
                },
                [&](size_t i) {
                    handed.push_back(results[i]);
                    return true;
                });
    };
    // Every thread granted: what the scans and the pool give.
    const QString similarWithThreads = scan(true);
    const QString exactWithThreads = scan(false);
    ASSERT_NE(similarWithThreads.count(QLatin1Char('\n')), 1) << "the similar scan found no group";
    ASSERT_NE(exactWithThreads.count(QLatin1Char('\n')), 1) << "the exact scan found no group";
    std::vector<size_t> orderedWithThreads;
    ASSERT_TRUE(ordered(orderedWithThreads));

    // A quota with room for a couple of threads (some workers start, the rest are refused), then one
    // with none: the same items, groups and scores.
    for (const long room : {2L, -1L}) {
        SCOPED_TRACE(testing::Message() << "room for " << room << " more tasks");
        const testsupport::TaskQuota quota(room);
        ASSERT_TRUE(quota.applied());
        std::vector<size_t> orderedRefused;
        EXPECT_TRUE(ordered(orderedRefused));
        EXPECT_EQ(orderedRefused, orderedWithThreads);
        EXPECT_EQ(scan(true), similarWithThreads);
        EXPECT_EQ(scan(false), exactWithThreads);
    }

    testsupport::TaskQuota quota(-1);
    ASSERT_TRUE(quota.applied() && quota.refused());
    testsupport::CapturedMessages messages;
    std::vector<size_t> orderedRefused;
    EXPECT_TRUE(ordered(orderedRefused));
    EXPECT_EQ(orderedRefused, orderedWithThreads);

    std::vector<std::atomic<int>> runs(64);
    platform::async_detail::concurrentPerform(runs.size(), [&](size_t i) { ++runs[i]; });
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].load(), 1) << "index " << i;

    platform::Dispatch::SerialQueue serial;
    EXPECT_FALSE(serial.async([] { ADD_FAILURE() << "work the serial queue refused ran"; }));
    EXPECT_FALSE(serial.lastStartFailure().isEmpty());

    platform::Dispatch::WorkerPool pool(2);
    std::atomic<bool> pooledRan{false};
    std::atomic<bool> pooledOnSubmitter{false};
    const std::thread::id submitter = std::this_thread::get_id();
    pool.start([&] {
        pooledOnSubmitter = std::this_thread::get_id() == submitter;
        pooledRan = true;
    });
    EXPECT_EQ(pool.threadCount(), 0);
    const QStringList logged = messages.stop();
    EXPECT_FALSE(logged.filter(QStringLiteral("refused a thread of a parallel stage")).isEmpty())
        << logged.join('\n').toStdString();
    EXPECT_FALSE(logged.filter(QStringLiteral("refused a thread for background work")).isEmpty());

    // With room again, the pool's waiting work gets its thread (tried again from the main loop).
    quota.release();
    EXPECT_TRUE(platform::Dispatch::runMainLoopUntil([&] { return pooledRan.load(); }, 30000));
    EXPECT_FALSE(pooledOnSubmitter.load());
    EXPECT_TRUE(serial.async([] {}));
}
