/*
 * Checks, with gtest, how the auto-mark engine chooses which files of a duplicate group to mark,
 * how its value cache reads file values, and how a background run hands out marks. Each engine is
 * built from an ordered rule list plus accessors for file size, modification date and metadata
 * presence, mostly taken from FakeValues fixtures. markGroupByRules returns sorted item indexes to
 * mark. applySelectionRule runs one rule position and leaves the still-tied items in
 * sortedIndexes. The ResultState forms write one entry per group into selectedIndexArray, while
 * the cache tests count accessor calls and the run test changes records while a worker marks.
 */
#include "engine/AutoMarkEngine.h"
#include "engine/AutoMarkRun.h"
#include "engine/AutoMarkValueCache.h"
#include "model/ResultState.h"

#include "platform/ImageSource.h"
#include "support/AutoMarkFixtures.h"
#include "support/ServicesFixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <atomic>
#include <random>
#include <set>
#include <thread>

using namespace automarkfixtures;
using Items = std::vector<int>;

namespace {

// The engine's accessors read the values they were made from, so these outlive every engine.
const FakeValues &noValues()
{
    // Function-local static: built on the first call and kept until program exit, so an engine
    // made with the default argument never reads a destroyed object.
    static const FakeValues none;
    return none;
}

// The default noValues holds no sizes and no metadata paths, so the size and metadata rules have
// nothing to compare unless a test passes its own values.
AutoMarkEngine engineFor(std::vector<SelectionPriority> order, const FakeValues &values = noValues())
{
    return AutoMarkEngine(rulesOf(std::move(order)), values.accessors());
}

} // namespace

TEST(AutoMarkEngine, SingleUnprotectedFileIsMarkedWhateverTheRules)
{
    // Items 0 and 2 are protected, so item 1 is the only file that may be marked, and it is marked
    // under an empty order and the default order alike.
    const ImageGroup group = {protectedFile(sized("/a/0.jpg", 10, 10)), sized("/a/1.jpg", 99, 99),
                              protectedFile(sized("/a/2.jpg", 10, 10))};
    EXPECT_EQ(engineFor({}).markGroupByRules(group), (Items{1}));
    EXPECT_EQ(engineFor(defaultSelectionPriorityOrder()).markGroupByRules(group), (Items{1}));
    // Position 5 lies past the empty order, yet the result is still item 1: a group with a single
    // unprotected file gets it marked whatever position is asked for.
    EXPECT_EQ(engineFor({}).applySelectionRule(5, group), (Items{1}));
}

TEST(AutoMarkEngine, AllProtectedGroupGetsNoMarks)
{
    const ImageGroup group = {protectedFile(sized("/a/0.jpg", 10, 10)), protectedFile(sized("/a/1.jpg", 20, 20))};
    // With nothing unprotected there is nothing to mark, with rules or without.
    EXPECT_TRUE(engineFor(defaultSelectionPriorityOrder()).markGroupByRules(group).empty());
    EXPECT_TRUE(engineFor({}).markGroupByRules(group).empty());
}

TEST(AutoMarkEngine, PrimaryRuleDecidesAndTheRulesAfterItOnlyBreakTies)
{
    FakeValues values;
    values.sizes = {{"/a/0.jpg", 500}, {"/a/1.png", 500}, {"/a/2.jpg", 100}};
    const ImageGroup group = {file("/a/0.jpg"), file("/a/1.png"), file("/a/2.jpg")};
    AutoMarkRules rules = rulesOf(
        {SelectionPriority(K::ImageSize), SelectionPriority(K::ImageResolution), SelectionPriority(K::FileFormat)});
    // A lower priority number wins: png at 1 is kept over the jpg files at 2.
    rules.fileFormatPriorities = {{1, "png"}, {2, "jpg"}};
    // Size ties 0 and 1; resolution has no values for them; the format rule keeps 1.
    AutoMarkEngine engine(rules, values.accessors());
    EXPECT_EQ(engine.markGroupByRules(group), (Items{0, 2}));
    // After the cascade sortedIndexes holds only the kept item.
    EXPECT_EQ(engine.sortedIndexes(), (Items{1}));

    // A rule that decides nothing hands the group to the next position.
    rules.order = {SelectionPriority(K::ImageMetadata), SelectionPriority(K::ImageSize)};
    engine.setRules(rules);
    // No path is in values.withMetadata, so the metadata rule ties every file and gives no marks;
    // position 1, size, then ties 0 and 1 at 500 and, with no rule left, item 0 is kept, marking 1
    // and 2.
    EXPECT_TRUE(engine.applySelectionRule(0, group).empty());
    EXPECT_EQ(engine.markGroupByRules(group), (Items{1, 2}));
}

TEST(AutoMarkEngine, FilesEqualUnderEveryRuleKeepTheLowestItem)
{
    FakeValues values;
    values.sizes = {{"/a/0.jpg", 7}, {"/a/1.jpg", 7}, {"/a/2.jpg", 7}};
    // Equal size, pixels and dpi for all three leave every default rule tied, so the fallback
    // keeps item 0.
    const ImageGroup group = {withDpi(sized("/a/0.jpg", 5, 5), 72, 72), withDpi(sized("/a/1.jpg", 5, 5), 72, 72),
                              withDpi(sized("/a/2.jpg", 5, 5), 72, 72)};
    AutoMarkEngine engine = engineFor(defaultSelectionPriorityOrder(), values);
    EXPECT_EQ(engine.markGroupByRules(group), (Items{1, 2}));
}

TEST(AutoMarkEngine, TieAtTheLastRuleFallsBackToTheFirstTiedFile)
{
    // Items 1 and 2 tie at 50x50 over item 0 at 10x10, so the single rule cannot pick one file: it
    // returns empty and leaves the pair in sortedIndexes, and the fallback keeps item 1, marking 0
    // and 2.
    const ImageGroup group = {sized("/a/0.jpg", 10, 10), sized("/a/1.jpg", 50, 50), sized("/a/2.jpg", 50, 50)};
    AutoMarkEngine engine = engineFor({SelectionPriority(K::ImageDimension)});
    EXPECT_TRUE(engine.applySelectionRule(0, group).empty());
    EXPECT_EQ(engine.sortedIndexes(), (Items{1, 2}));
    EXPECT_EQ(engine.markGroupByRules(group), (Items{0, 2}));
}

TEST(AutoMarkEngine, BestValueOfAProtectedFileLeavesTheGroupToTheNextRule)
{
    FakeValues values;
    values.sizes = {{"/a/0.jpg", 5000000}, {"/a/1.jpg", 3000000}, {"/a/2.jpg", 3000000}};
    // Item 0 has the largest size but is protected, so the size rule decides nothing; dimension
    // then prefers item 2 at 20x20, and item 1 is the only mark because protected item 0 is never
    // marked.
    const ImageGroup group = {protectedFile(sized("/a/0.jpg", 10, 10)), sized("/a/1.jpg", 10, 10),
                              sized("/a/2.jpg", 20, 20)};
    AutoMarkEngine engine = engineFor({SelectionPriority(K::ImageSize), SelectionPriority(K::ImageDimension)}, values);
    EXPECT_TRUE(engine.applySelectionRule(0, group).empty());
    EXPECT_EQ(engine.markGroupByRules(group), (Items{1}));
}

TEST(AutoMarkEngine, UndecidedGroupGetsTheFallbackAndOthersKeepTheirOwnMarks)
{
    ResultState state;
    // Traced: group 0 keeps the 20x20 item 1, marking 0; group 1 has no values, so the fallback
    // keeps 0 and marks 1 and 2; group 2 ties 0 and 1 at 30x30, metadata ties again, the fallback
    // keeps 0 and protected item 2 stays unmarked, marking 1.
    state.setResults({{sized("/a/0.jpg", 10, 10), sized("/a/1.jpg", 20, 20)},
                      {file("/b/0.jpg"), file("/b/1.jpg"), file("/b/2.jpg")}, // no values at all
                      {sized("/c/0.jpg", 30, 30), sized("/c/1.jpg", 30, 30), protectedFile(sized("/c/2.jpg", 5, 5))}});
    state.selectedIndexArray[1] = {0}; // replaced, never appended to
    AutoMarkEngine engine = engineFor({SelectionPriority(K::ImageDimension), SelectionPriority(K::ImageMetadata)});
    engine.applyAutoMarkToAllGroups(state);
    EXPECT_EQ(state.selectedIndexArray, (std::vector<Items>{{0}, {1, 2}, {1}}));
    EXPECT_TRUE(state.isConsistent());

    // One group alone: only its entry is written.
    state.selectedIndexArray = {{}, {}, {}};
    engine.applyAutoMarkToGroup(state, 2);
    // Group 7 does not exist; the call leaves every entry as it was.
    engine.applyAutoMarkToGroup(state, 7);
    EXPECT_EQ(state.selectedIndexArray, (std::vector<Items>{{}, {}, {1}}));

    // After a regrouping every entry is empty; marking fills one entry per shown group.
    state.setShownGroups({state.allImages[0], state.allImages[2]});
    EXPECT_EQ(state.selectedIndexArray, (std::vector<Items>{{}, {}}));
    engine.applyAutoMarkToAllGroups(state);
    EXPECT_EQ(state.selectedIndexArray, (std::vector<Items>{{0}, {1}}));
}

TEST(AutoMarkEngine, FallbackNeverUsesPositionsLeftByAnotherGroup)
{
    AutoMarkEngine engine = engineFor({SelectionPriority(K::ImageDimension)});
    // The first group ends tied on items 1 and 2, which stay in sortedIndexes.
    const ImageGroup tied = {sized("/a/0.jpg", 1, 1), sized("/a/1.jpg", 9, 9), sized("/a/2.jpg", 9, 9)};
    EXPECT_EQ(engine.markGroupByRules(tied), (Items{0, 2}));
    // With no rules left, the next group's fallback keeps its own item 0.
    engine.setRules(rulesOf({}));
    const ImageGroup next = {file("/b/0.jpg"), file("/b/1.jpg"), file("/b/2.jpg")};
    // Marks 1 and 2 show item 0 was kept; falling back on the stale 1 and 2 of the tied group
    // would have kept item 1 instead.
    EXPECT_EQ(engine.markGroupByRules(next), (Items{1, 2}));
    const ImageGroup pair = {file("/c/0.jpg"), file("/c/1.jpg")};
    EXPECT_EQ(engine.markGroupByRules(pair), (Items{1}));
}

TEST(AutoMarkEngine, RandomGroupsKeepOneFileAndNeverMarkAProtectedOne)
{
    // A fixed seed makes every round repeat exactly, so the round number printed by a failing
    // assert can be replayed.
    std::mt19937 random(7);
    const std::vector<SelectionPriority> kinds = {
        SelectionPriority(K::iPhotoLibrary),   SelectionPriority(K::ImageDimension),
        SelectionPriority(K::ImageResolution), SelectionPriority(K::ImageSize),
        SelectionPriority(K::CaptureDate, 0),  SelectionPriority(K::FileFormat),
        SelectionPriority(K::ImageMetadata),   SelectionPriority(K::ModificationDate, 1),
        SelectionPriority(K::FolderPriority),  SelectionPriority(K::none)};
    FakeValues values;
    // values lives across rounds: a path's size is overwritten each round, while withMetadata only
    // grows, so a path once given metadata keeps it.
    for (int round = 0; round < 400; ++round) {
        std::vector<SelectionPriority> order;
        // Orders of 0 to 9 rules drawn with repeats from the ten kinds, none included, so empty
        // orders, duplicate rules and rules without data all occur.
        for (int k = int(random() % 10); k > 0; --k)
            order.push_back(kinds[random() % kinds.size()]);
        AutoMarkRules rules = rulesOf(order);
        rules.fileFormatPriorities = {{1, "jpg"}, {2, "png"}};
        rules.folderPriorities = {{1, "/r/1"}};
        AutoMarkEngine engine(rules, values.accessors());
        ImageGroup group;
        const int n = 2 + int(random() % 4);
        for (int i = 0; i < n; ++i) {
            // Folder /r/0 or /r/1 and jpg or png, so the folder rule (only /r/1 has a priority)
            // and the format rule both meet differing files.
            const QString path =
                QStringLiteral("/r/%1/%2.%3").arg(random() % 2).arg(i).arg(random() % 2 ? "jpg" : "png");
            // One file in four gets no pixel size; the rest get width and height from 0 to 2, so
            // ties and zero sizes are frequent.
            ImageFilePtr f = random() % 4 ? sized(path, double(random() % 3), double(random() % 3)) : file(path);
            if (random() % 2)
                withDpi(f, double(random() % 2), double(random() % 2));
            if (random() % 2)
                f->captureDate = QDateTime::fromSecsSinceEpoch(qint64(random() % 3));
            // One file in four is protected, so a whole group may be protected, where no mark is
            // allowed.
            f->isProtected = random() % 4 == 0;
            values.sizes[path] = random() % 3;
            if (random() % 2)
                values.withMetadata.insert(path);
            group.push_back(f);
        }
        const Items marks = engine.markGroupByRules(group);
        int unprotected = 0;
        for (const ImageFilePtr &f : group)
            unprotected += f->isProtected ? 0 : 1;
        ASSERT_TRUE(std::is_sorted(marks.begin(), marks.end()));
        ASSERT_EQ(std::adjacent_find(marks.begin(), marks.end()), marks.end());
        for (int item : marks)
            ASSERT_FALSE(group[std::size_t(item)]->isProtected) << round;
        // Protected files are kept anyway: with one of them every unprotected copy may go; without,
        // exactly one file is kept.
        if (unprotected == n)
            ASSERT_EQ(int(marks.size()), n - 1) << round;
        else
            ASSERT_GE(int(marks.size()), unprotected - 1) << round;
    }
}

TEST(AutoMarkValueCache, ReadsEachNeededValueOnceAcrossThreadsAndGroups)
{
    std::atomic<int> sizeCalls{0};
    std::atomic<int> tagCalls{0};
    AutoMarkAccessors source;
    source.fileSize = [&](const ImageFile &f) -> std::optional<quint64> {
        ++sizeCalls;
        // Size equals path length: "/a/0.jpg" is 8 and "/a/0-copy.jpg" is 13, so every copy is
        // larger than its original.
        return quint64(f.path().size());
    };
    source.modificationDate = [](const ImageFile &) -> std::optional<QDateTime> { return std::nullopt; };
    source.hasMetadataTags = [&](const ImageFile &) {
        ++tagCalls;
        return true;
    };
    ImageGroups groups;
    for (int g = 0; g < 50; ++g)
        groups.push_back({file(QStringLiteral("/a/%1.jpg").arg(g)), file(QStringLiteral("/a/%1-copy.jpg").arg(g))});
    // The last group reuses two files of groups 0 and 1, so 102 entries point at 100 distinct
    // files.
    groups.push_back({groups[0][0], groups[1][0]}); // files met in two groups

    AutoMarkValueCache cache(source);
    cache.prefetch(groups, {SelectionPriority(K::ImageDimension)}, 4);
    EXPECT_EQ(sizeCalls.load(), 0); // nothing the rules do not need
    cache.prefetch(groups, {SelectionPriority(K::ImageSize), SelectionPriority(K::ImageMetadata)}, 4);
    // Each counter reaches 100, one read per distinct file, though the prefetch is spread over
    // threads and two files sit in two groups.
    EXPECT_EQ(sizeCalls.load(), 100);
    EXPECT_EQ(tagCalls.load(), 100);

    ResultState state;
    state.setResults(groups);
    AutoMarkEngine engine(rulesOf({SelectionPriority(K::ImageSize), SelectionPriority(K::ImageMetadata)}),
                          cache.accessors());
    engine.applyAutoMarkToAllGroups(state);
    // Marking through cache.accessors and prefetching a kind already read leave both counters
    // unchanged, so every value comes from the cache.
    cache.prefetch(groups, {SelectionPriority(K::ImageSize)}, 4);
    EXPECT_EQ(sizeCalls.load(), 100);
    EXPECT_EQ(tagCalls.load(), 100);
    EXPECT_EQ(state.selectedIndexArray[0], (Items{0})); // the longer path "/a/0-copy.jpg" is kept
}

TEST(AutoMarkValueCache, MetadataIsReadOnlyForFilesStillTiedAndMarksMatchPlainReading)
{
    std::mt19937 random(11);
    FakeValues values;
    ImageGroups groups;
    for (int g = 0; g < 300; ++g) {
        ImageGroup group;
        const int n = 2 + int(random() % 4);
        for (int i = 0; i < n; ++i) {
            const QString path = QStringLiteral("/m/%1/%2.jpg").arg(g).arg(i);
            // Pixel sizes often tie, so some groups reach the metadata rule and some do not.
            ImageFilePtr f = sized(path, double(random() % 2), double(random() % 2));
            f->isProtected = random() % 6 == 0;
            values.sizes[path] = random() % 2;
            if (random() % 2)
                values.withMetadata.insert(path);
            group.push_back(f);
        }
        groups.push_back(group);
    }
    // Dimension and size come before metadata, so metadata is reached only in groups still tied
    // after both; format last may settle what metadata leaves tied.
    const std::vector<SelectionPriority> order = {SelectionPriority(K::ImageDimension), SelectionPriority(K::ImageSize),
                                                  SelectionPriority(K::ImageMetadata),
                                                  SelectionPriority(K::FileFormat)};

    ResultState plain;
    plain.setResults(groups);
    AutoMarkEngine(rulesOf(order), values.accessors()).applyAutoMarkToAllGroups(plain);

    // The files whose metadata the plain cascade asks about.
    std::set<QString> asked;
    // Keeps every fake value but records each path whose metadata is asked for; a set, so repeated
    // asks count once.
    AutoMarkAccessors counting = values.accessors();
    counting.hasMetadataTags = [&](const ImageFile &f) {
        asked.insert(f.path());
        return values.withMetadata.count(f.path()) > 0;
    };
    ResultState reference;
    reference.setResults(groups);
    AutoMarkEngine(rulesOf(order), counting).applyAutoMarkToAllGroups(reference);

    std::atomic<int> reads{0};
    AutoMarkAccessors source = values.accessors();
    source.hasMetadataTags = [&](const ImageFile &f) {
        ++reads;
        return values.withMetadata.count(f.path()) > 0;
    };
    ResultState cached;
    cached.setResults(groups);
    AutoMarkValueCache cache(source);
    // autoMarkAllGroups prefetches through the cache and marks; its marks must equal those of the
    // plain run.
    autoMarkAllGroups(cached, cache, rulesOf(order));
    EXPECT_EQ(cached.selectedIndexArray, plain.selectedIndexArray);
    EXPECT_GT(asked.size(), 0u);
    // As many reads as distinct files the plain cascade asked about, so metadata is read only
    // where the cascade needs it and never twice.
    EXPECT_EQ(std::size_t(reads.load()), asked.size());
    // values.sizes has one entry per file of all 300 groups, so this shows some files were never
    // read for metadata.
    EXPECT_LT(asked.size(), std::size_t(values.sizes.size()));
}

// Through readers the metadata of a run of files is read ahead in one exchange: each file's answer
// is the one it gives read on its own.
TEST(AutoMarkValueCache, MetadataReadAheadIsEachFilesOwn)
{
    QTemporaryDir dir;
    ImageGroups groups;
    for (int g = 0; g < 20; ++g) {
        ImageGroup group;
        for (int i = 0; i < 2; ++i) {
            const QString path = dir.filePath(QStringLiteral("%1-%2.jpg").arg(g).arg(i));
            ASSERT_TRUE(fixtures::writeImage(path, 16, 16, "JPEG"));
            // Tagged where (g + i) % 3 == 0: for i 0, g is 0, 3 … 18, seven files; for i 1, g is
            // 2, 5 … 17, six files; thirteen in all.
            if ((g + i) % 3 == 0) {
                ASSERT_TRUE(fixtures::writeTags(path, {{"Xmp.dc.title", "tagged"}}));
            }
            group.push_back(file(path));
        }
        groups.push_back(group);
    }
    // Default-constructed cache; each answer is checked against a direct platform::ImageSource
    // read of the same file.
    AutoMarkValueCache cache;
    cache.prefetch(groups, {SelectionPriority(K::ImageMetadata)}, 4);
    const AutoMarkAccessors cached = cache.accessors();
    int tagged = 0;
    for (const ImageGroup &group : groups) {
        for (const ImageFilePtr &f : group) {
            const std::optional<QVariantList> tags = platform::ImageSource(f->path()).metadataTags();
            const bool has = cached.hasMetadataTags(*f);
            EXPECT_EQ(has, tags && !tags->isEmpty()) << f->path().toStdString();
            tagged += has;
        }
    }
    EXPECT_EQ(tagged, 13);
    // Forty files, one metadata read each.
    EXPECT_EQ(cache.metadataReads(), 40);
}

// A marking on the worker takes its copy of the records on the worker, never in start() on the
// calling thread. Once it holds its copy the GUI thread may write the records (the race a thread
// sanitizer run would report otherwise) and the marks are those of the records as they were. They
// are handed out only for the same groups, protection and rules, and only once.
TEST(AutoMarkRun, WorkerMarksItsOwnCopyWhileTheRecordsChange)
{
    ResultState state;
    // Three files a group, and groups are added until the file count reaches at least
    // workerFileCount + 300, enough for wantsWorker to choose the worker, as the next assert
    // checks.
    for (int g = 0; g * 3 < AutoMarkRun::workerFileCount + 300; ++g)
        state.imageDirectories.push_back({sized(QStringLiteral("/none/%1/a.jpg").arg(g), 100, 100),
                                          sized(QStringLiteral("/none/%1/b.jpg").arg(g), 100 + g % 3 * 50, 100),
                                          sized(QStringLiteral("/none/%1/c.jpg").arg(g), 150, 100)});
    state.normalize();
    ASSERT_TRUE(AutoMarkRun::wantsWorker(state));
    const AutoMarkRules rules = rulesOf({SelectionPriority(K::ImageDimension)});
    ResultState plain = state;
    // Reference marks from a synchronous engine on a copy made before any record changes.
    AutoMarkEngine(rules, AutoMarkAccessors::fromServices()).applyAutoMarkToAllGroups(plain);

    QObject context;
    bool done = false;
    ASSERT_TRUE(AutoMarkRun::start(state, rules, &context, [&] { done = true; }));
    EXPECT_FALSE(AutoMarkRun::start(state, rules, &context, [] {})); // one run at a time
    std::optional<std::thread::id> copier;
    const QDeadlineTimer copying(60000);
    // Processes events until the run reports which thread took its copy, for at most a minute.
    while (!(copier = AutoMarkRun::copyTakenBy()) && !copying.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(copier.has_value());
    EXPECT_NE(*copier, std::this_thread::get_id());
    // Every record is now protected and 10 pixels wide, so marks made from the live records would
    // differ from plain.
    for (const ImageGroup &group : state.imageDirectories)
        for (const ImageFilePtr &f : group) {
            f->isProtected = true;
            (*f->properties)[platform::ImageProperty::PixelWidth] = 10;
        }
    const QDeadlineTimer deadline(60000);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    ASSERT_TRUE(done);
    EXPECT_FALSE(AutoMarkRun::isRunning());

    std::vector<std::vector<int>> marks;
    EXPECT_FALSE(AutoMarkRun::hasMarksFor(state, rules)); // the protection is not the run's any more
    for (const ImageGroup &group : state.imageDirectories)
        for (const ImageFilePtr &f : group)
            f->isProtected = false;
    // Protection restored but rules different: still no marks.
    EXPECT_FALSE(AutoMarkRun::hasMarksFor(state, rulesOf({SelectionPriority(K::ImageSize)})));
    ASSERT_TRUE(AutoMarkRun::hasMarksFor(state, rules));
    ASSERT_TRUE(AutoMarkRun::takeMarks(state, rules, marks));
    // The marks match the untouched copy although the records now say 10 pixels wide.
    EXPECT_TRUE(marks == plain.selectedIndexArray);
    EXPECT_FALSE(AutoMarkRun::takeMarks(state, rules, marks));
}
