/*
 * Tests for the platform layer: a typed settings store kept in a JSON file, a notification center,
 * main-thread dispatch, an XML property-list reader and a parser for a process's stat line. The
 * settings tests check reads, persistence, and how a damaged file is renamed aside with a numbered
 * suffix. They also check writes, which wait for a main-loop turn, a synchronize call, the store's
 * end or application quit. These tests drive the application's event loop through
 * QCoreApplication::processEvents and Dispatch::runMainLoopUntil, so they rely on an application
 * object existing on the test thread.
 */
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessStat.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/OutputCapture.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <limits>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

// A stored number is range checked before it becomes an integer: a damaged or hand-edited file
// may hold any real number or a text where an integer belongs.
TEST(UserDefaultsTest, IntegersAreReadWithTheRangeCheckedFirst)
{
    QTemporaryDir dir;
    UserDefaults d(dir.filePath("defaults.json"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    d.setDouble("huge", 1e300);
    d.setDouble("tiny", -1e300);
    d.setDouble("nan", nan);
    d.setString("text", "1e300");
    d.setDouble("whole", 3.0);
    d.setDouble("fraction", 2.5);
    d.setDouble("edge", 9223372036854775808.0); // 2^63, one past the largest integer
    // -2^63 is exactly representable and equals the smallest qint64, so unlike "edge" it is
    // accepted.
    d.setDouble("lowest", -9223372036854775808.0);
    // The largest unsigned value lies above the qint64 range and must be refused, while 7 fits and
    // is read back.
    d.setUnsigned("unsignedMax", 18446744073709551615ull);
    d.setUnsigned("unsignedSmall", 7);
    d.setBool("flag", true);

    // Each key here is refused by the strict reader: out of range either way, NaN, a text, a
    // fraction, 2^63, an unsigned beyond qint64, a bool and a key never set.
    for (const char *key : {"huge", "tiny", "nan", "text", "fraction", "edge", "unsignedMax", "flag", "absent"})
        EXPECT_FALSE(d.storedIntegerForKey(key)) << key;
    EXPECT_EQ(d.storedIntegerForKey("whole"), 3);
    EXPECT_EQ(d.storedIntegerForKey("lowest"), std::numeric_limits<qint64>::min());
    EXPECT_EQ(d.storedIntegerForKey("unsignedSmall"), 7);

    // The lenient reader cuts to the nearest end of the range instead of wrapping around.
    EXPECT_EQ(d.integerForKey("huge"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(d.integerForKey("tiny"), std::numeric_limits<qint64>::min());
    // The text "1e300" is read as a number, then clamped like "huge".
    EXPECT_EQ(d.integerForKey("text"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(d.integerForKey("nan"), 0);
    // The fraction 2.5 becomes 2, where the strict reader refused it.
    EXPECT_EQ(d.integerForKey("fraction"), 2);
}

TEST(UserDefaultsTest, EveryTypeSurvivesAReopen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.json");
    // The millisecond part 123 makes the round trip prove that dates keep millisecond precision.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123).toUTC();
    {
        UserDefaults d(path);
        d.setBool("flag", true);
        d.setInteger("negative", -42);
        d.setUnsigned("big", 18446744073709551615ull);
        d.setDouble("ratio", 0.25);
        // Non-ASCII letters and quote marks check that text is escaped and decoded intact.
        d.setString("text", "Grüße \"quoted\"");
        // A zero byte and 0xff are not valid text, so the blob must be stored in a form that keeps
        // raw bytes.
        d.setData("blob", QByteArray("\x00\x01\xff", 3));
        d.set("when", when);
        d.setArray("list", {QVariant(true), QVariant(qint64(3)), QVariant(QString("a"))});
        d.setDictionary("map", {{"inner", QVariant(false)}});
    }
    UserDefaults d(path);
    EXPECT_EQ(d.typeOf("flag"), UserDefaults::Type::Bool);
    EXPECT_TRUE(d.boolForKey("flag"));
    EXPECT_EQ(d.typeOf("negative"), UserDefaults::Type::Integer);
    EXPECT_EQ(d.integerForKey("negative"), -42);
    EXPECT_EQ(d.typeOf("big"), UserDefaults::Type::Unsigned);
    // A value above the qint64 range keeps the Unsigned type rather than becoming an integer or a
    // real.
    EXPECT_EQ(d.object("big")->toULongLong(), 18446744073709551615ull);
    EXPECT_DOUBLE_EQ(d.doubleForKey("ratio"), 0.25);
    EXPECT_EQ(*d.stringForKey("text"), QString("Grüße \"quoted\""));
    EXPECT_EQ(*d.dataForKey("blob"), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(d.object("when")->toDateTime(), when);
    auto list = d.arrayForKey("list");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3);
    EXPECT_EQ(UserDefaults::typeOfValue(list->at(0)), UserDefaults::Type::Bool);
    EXPECT_EQ(UserDefaults::typeOfValue(list->at(1)), UserDefaults::Type::Integer);
    EXPECT_FALSE(d.stringArrayForKey("list")); // mixed elements are not a text array
    EXPECT_EQ(d.dictionaryForKey("map")->value("inner").metaType().id(), QMetaType::Bool);
}

TEST(UserDefaultsTest, AbsentDiffersFromPresentWithAnotherType)
{
    QTemporaryDir dir;
    UserDefaults d(dir.filePath("d.json"));
    EXPECT_FALSE(d.contains("k"));
    EXPECT_FALSE(d.holdsBool("k"));
    EXPECT_FALSE(d.boolForKey("k"));
    d.setInteger("k", 0);
    EXPECT_TRUE(d.contains("k"));
    // An integer 0 is present but not a bool, so holdsBool stays false even though the value is
    // falsy.
    EXPECT_FALSE(d.holdsBool("k"));
    EXPECT_FALSE(d.dataForKey("k"));
    d.removeObject("k");
    EXPECT_FALSE(d.object("k"));
    d.setStringArray("paths", {"/a", "/b"});
    EXPECT_EQ(*d.stringArrayForKey("paths"), QStringList({"/a", "/b"}));
}

TEST(UserDefaultsTest, DamagedFileIsKeptAsideUnderANumberedNameAndToldOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("d.json");
    // An ASSERT inside this lambda returns only from the lambda, not from the test.
    auto writeSettings = [&path](const QByteArray &text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    writeSettings("{ not json");
    UserDefaults d(path);
    EXPECT_FALSE(d.contains("anything"));
    // The damaged file is renamed to the first free numbered name, and the notice reports that
    // name.
    EXPECT_EQ(d.takeResetNotice(), path + ".damaged-1");
    EXPECT_FALSE(d.takeResetNotice()) << "told once";
    d.setBool("x", true);
    ASSERT_TRUE(d.synchronize());
    EXPECT_TRUE(UserDefaults(path).boolForKey("x"));
    // A fresh store over the now valid file finds nothing damaged and has no notice.
    EXPECT_FALSE(UserDefaults(path).takeResetNotice());

    // A second damaged file never replaces the first one kept.
    writeSettings("[1, 2");
    UserDefaults again(path);
    // Because ".damaged-1" is taken, the next free number, 2, is used.
    EXPECT_EQ(again.takeResetNotice(), path + ".damaged-2");
    QFile first(path + ".damaged-1");
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), "{ not json");

    // A file above the size cap is not read at all.
    QByteArray huge = "{\"k\": {\"string\": \"";
    // The JSON wrapper around maxFileBytes characters puts the whole file above the cap.
    huge.append(QByteArray(UserDefaults::maxFileBytes, 'x'));
    huge.append("\"}}");
    writeSettings(huge);
    UserDefaults capped(path);
    EXPECT_FALSE(capped.contains("k"));
    EXPECT_EQ(capped.takeResetNotice(), path + ".damaged-3");
    // The kept copy has the full size, showing the file was moved whole and not cut at the cap.
    EXPECT_EQ(QFileInfo(path + ".damaged-3").size(), huge.size());
}

TEST(UserDefaultsTest, TheFileIsWrittenOncePerTurnOfTheMainLoopAndWhenTheStoreEnds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("d.json");
    // Reads through a fresh store on the same path, so only what reached the file is seen, never
    // d's memory.
    auto stored = [&path](const QString &key) { return UserDefaults(path).object(key); };
    {
        UserDefaults d(path);
        // Many changes in one turn: nothing written until the loop comes round, then one write
        // that holds them all.
        for (int i = 0; i < 9; ++i)
            d.setInteger(QString("k%1").arg(i), i);
        d.removeObject("k8");
        EXPECT_EQ(d.fileWriteCount(), 0);
        EXPECT_FALSE(QFileInfo::exists(path));
        // The pending write runs in this turn of the loop and holds all nine sets and the removal.
        QCoreApplication::processEvents();
        EXPECT_EQ(d.fileWriteCount(), 1);
        EXPECT_EQ(stored("k7"), QVariant(qint64(7)));
        EXPECT_FALSE(stored("k8"));
        QCoreApplication::processEvents();
        EXPECT_EQ(d.fileWriteCount(), 1) << "nothing changed, nothing written";

        // synchronize() writes at once, and the turn's write then has nothing left to do.
        d.setBool("now", true);
        // synchronize writes at once and reports success.
        EXPECT_TRUE(d.synchronize());
        EXPECT_EQ(d.fileWriteCount(), 2);
        EXPECT_EQ(stored("now"), QVariant(true));
        QCoreApplication::processEvents();
        EXPECT_EQ(d.fileWriteCount(), 2);

        // A change still pending when the store ends is written then.
        d.setString("last", "kept");
    }
    EXPECT_EQ(stored("last"), QVariant(QString("kept")));

    // So is one pending when the application quits.
    UserDefaults d(path);
    d.setString("atQuit", "kept");
    // Emits the application's quit signal directly, so the store's handler runs before the checks
    // below; the count is 1 because d is a new store.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(d.fileWriteCount(), 1);
    EXPECT_EQ(stored("atQuit"), QVariant(QString("kept")));
}

// A write that fails is tried again on its own: once the folder can be made, the values reach the
// file with no change and no quit (a kill then loses nothing).
TEST(UserDefaultsTest, AFailedWriteIsTriedAgainWithoutAChange)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath("settings");
    // A plain file named "settings" makes the folder for the settings file impossible to create.
    ASSERT_TRUE(QFile(blocker).open(QIODevice::WriteOnly)); // a file where the folder must be
    const QString path = blocker + "/d.json";
    UserDefaults d(path);
    // Collects log output from here until stop() returns it.
    testsupport::CapturedMessages messages;
    d.setString("kept", "yes");
    QCoreApplication::processEvents();
    EXPECT_EQ(d.fileWriteCount(), 0);
    // The failure is logged once.
    EXPECT_EQ(messages.stop().filter("could not be written").size(), 1);
    ASSERT_TRUE(QFile::remove(blocker));
    // No new value is set: the store must retry by itself once the blocking file is gone.
    EXPECT_TRUE(Dispatch::runMainLoopUntil([&] { return d.fileWriteCount() == 1; }, 30000));
    EXPECT_EQ(UserDefaults(path).object("kept"), QVariant(QString("yes")));
}

TEST(UserDefaultsTest, APipeInPlaceOfTheSettingsFileIsNotWaitedOn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("d.json");
    const QByteArray native = QFile::encodeName(path);
    ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
    // Opening runs on another thread, so a store that blocked on the pipe would not hang the test
    // thread.
    auto load = std::async(std::launch::async, [&path] {
        UserDefaults d(path);
        return d.takeResetNotice();
    });
    if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let the blocked reader go before failing.
        const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        load.wait();
        FAIL() << "the settings store waited on a pipe";
    }
    // The pipe is treated like a damaged file: renamed aside, so the settings path no longer
    // exists.
    EXPECT_EQ(load.get(), path + ".damaged-1");
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(NotificationCenterTest, DeliversInOrderAndDropsDeadOwners)
{
    NotificationCenter center;
    QStringList seen;
    // Allocated on the heap so it can be deleted mid-test, which must drop its observer.
    auto *first = new QObject;
    QObject second;
    center.addObserver(first, "n", [&](const Notification &n) { seen << "first:" + n.userInfo.value("v").toString(); });
    center.addObserver(&second, "n", [&](const Notification &) { seen << "second"; });
    // Registered under another name, so posting "n" does not run it.
    center.addObserver(&second, "other", [&](const Notification &) { seen << "other"; });
    center.post("n", {{"v", "1"}});
    EXPECT_EQ(seen, QStringList({"first:1", "second"}));
    delete first;
    seen.clear();
    center.post("n");
    EXPECT_EQ(seen, QStringList({"second"}));
    // Removes only second's "n" observer; its "other" observer keeps receiving.
    center.removeObserver(&second, "n");
    seen.clear();
    center.post("n");
    center.post("other");
    EXPECT_EQ(seen, QStringList({"other"}));
}

TEST(NotificationCenterTest, PostFromWorkerArrivesOnMainThread)
{
    NotificationCenter center;
    QObject owner;
    std::atomic<bool> onMain{false};
    std::atomic<int> count{0};
    center.addObserver(&owner, "bg", [&](const Notification &) {
        onMain = Dispatch::isMainThread();
        ++count;
    });
    // Posting from a plain thread must queue delivery to the main thread instead of calling the
    // observer there.
    std::thread worker([&] { center.post("bg"); });
    worker.join();
    EXPECT_EQ(count.load(), 0); // queued, not run on the worker
    EXPECT_TRUE(Dispatch::runMainLoopUntil([&] { return count.load() == 1; }, 2000));
    EXPECT_TRUE(onMain.load());
}

TEST(DispatchTest, MainQueueRunsInOrderOnTheMainThread)
{
    std::vector<int> order;
    Dispatch::SerialQueue queue;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(queue.async([&order, i] {
            Dispatch::mainAsync([&order, i] {
                EXPECT_TRUE(Dispatch::isMainThread());
                order.push_back(i);
            });
        }));
    // Waits until every task has queued its main-thread call before the loop is run.
    queue.waitUntilIdle();
    EXPECT_TRUE(Dispatch::runMainLoopUntil([&] { return order.size() == 5; }, 2000));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));

    bool late = false;
    auto *context = new QObject;
    Dispatch::mainAfter(
        0.01, [&] { late = true; }, context);
    delete context; // the call dies with its context
    bool ran = false;
    // Scheduled later than the cancelled call, so once this one has run the earlier one would have
    // run too if it had survived its context.
    Dispatch::mainAfter(0.02, [&] { ran = true; });
    EXPECT_TRUE(Dispatch::runMainLoopUntil([&] { return ran; }, 2000));
    EXPECT_FALSE(late);
}

TEST(PropertyListTest, ParsesNestedValuesAndRejectsBrokenInput)
{
    // The sample covers every value type, an entity in a string and a base64 data element holding
    // the three bytes checked below.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>IDS_TWK_1</key><string>Scan &amp; find</string>
  <key>n</key><integer>-7</integer>
  <key>r</key><real>1.5</real>
  <key>yes</key><true/>
  <key>d</key><data>AAH/</data>
  <key>a</key><array><string>x</string><false/></array>
</dict></plist>)";
    auto value = PropertyList::parse(xml);
    ASSERT_TRUE(value);
    const QVariantMap map = value->toMap();
    EXPECT_EQ(map.value("IDS_TWK_1").toString(), "Scan & find");
    EXPECT_EQ(map.value("n").toLongLong(), -7);
    EXPECT_DOUBLE_EQ(map.value("r").toDouble(), 1.5);
    EXPECT_EQ(map.value("yes").metaType().id(), QMetaType::Bool);
    EXPECT_EQ(map.value("d").toByteArray(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(map.value("a").toList().size(), 2);

    // A key with no value and an unclosed dictionary make the input invalid.
    EXPECT_FALSE(PropertyList::parse("<plist><dict><key>a</key></plist>"));
    EXPECT_FALSE(PropertyList::parse("not xml"));
    // A missing file yields no value.
    EXPECT_FALSE(PropertyList::loadFile("/nonexistent/English.plist"));
}

// A process's name may hold blanks and brackets: the fields are counted from the last ')', and the
// layout fields are taken only when all four are there and in order.
TEST(ProcessStat, CountsFieldsFromTheLastBracketOfTheName)
{
    // The name "a) b) (c" holds brackets and blanks; counting from the last ')' gives state S as
    // field 3 and 7 as field 20, the thread count.
    std::string text = "42 (a) b) (c) S 1 42 42 0 -1 4194560 100 0 0 0 5 6 0 0 20 0 7 0";
    // Appends fields 22 to 51; fields 48 to 51 get 1048 to 1051, an ascending layout, so
    // argumentsStart is 1048 and environmentEnd 1051.
    for (int field = 22; field <= 51; ++field)
        text += " " + std::to_string(field >= 48 ? 1000 + field : field);
    platform::ProcessStat stat;
    ASSERT_TRUE(platform::parseProcessStat(text.data(), long(text.size()), &stat));
    EXPECT_EQ(stat.state, 'S');
    EXPECT_EQ(stat.threads, 7);
    ASSERT_TRUE(stat.hasLayout);
    EXPECT_EQ(stat.argumentsStart, 1048u);
    EXPECT_EQ(stat.environmentEnd, 1051u);
    // The line stops at field 5, so the state is read but no layout fields exist.
    const std::string shortened = "42 (x) R 1 2";
    ASSERT_TRUE(platform::parseProcessStat(shortened.data(), long(shortened.size()), &stat));
    EXPECT_EQ(stat.state, 'R');
    EXPECT_FALSE(stat.hasLayout);
    // No closing bracket means the name's end cannot be found and parsing fails.
    EXPECT_FALSE(platform::parseProcessStat("42 (x", 5, &stat));
    // With 0 as the id, the entry read must be of a running process with at least one thread and a
    // full layout.
    ASSERT_TRUE(platform::readProcessStat(0, &stat));
    EXPECT_EQ(stat.state, 'R');
    EXPECT_GE(stat.threads, 1);
    EXPECT_TRUE(stat.hasLayout);
}
