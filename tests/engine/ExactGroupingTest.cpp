/*
 * Checks exact-content grouping against a plain sequential reference that digests every file and
 * compares each ungrouped file with every later one. The randomized test requires
 * ExactGrouping::groupPositions to return the same groups and the same sequence of progress calls
 * with 1 or 4 threads, with or without head keys. Further tests cover which sizes get digested and
 * grouping of real temporary files, including MD5 values and match percentages. They also cover
 * empty, single and vanished inputs, and stopping via the abort flag.
 */
#include "engine/ExactGrouping.h"

#include "support/ScanFixtures.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using scanfixtures::RecordingProgress;

namespace {

// The file-by-file, pair-by-pair reading of exact grouping: every file digested, every later file
// compared with every file not yet grouped, with the same progress calls.
std::vector<std::vector<size_t>> referenceExactGroups(const std::vector<std::optional<QString>> &digests,
                                                      ScanProgress &progress)
{
    const size_t n = digests.size();
    if (n < 2)
        return {};
    // Progress strides depend on input size: with 30 files, a digest percent is shown on every
    // 18th file (first at i = 17, 17*75/30 = 42) and a grouping percent on every 9th; below 20
    // files both fire on every 2nd.
    const qint64 digestStride = n >= 20 ? 18 : 2;
    const qint64 groupingStride = n >= 20 ? 9 : 2;
    qint64 k1 = 1;
    for (size_t i = 0; i < n; ++i) {
        // k1 starts at 1, so the first call falls at i = stride - 1 rather than i = 0.
        if (k1 % digestStride == 0)
            progress.showGroupingPercent(int(qint64(i) * 75 / qint64(n)));
        ++k1;
    }
    std::vector<size_t> groupedIndices;
    std::vector<std::vector<size_t>> result;
    qint64 duplicateCount = 0;
    qint64 k2 = 1;
    for (size_t i = 0; i < n; ++i) {
        if (k2 % groupingStride == 0)
            progress.showGroupingPercent(75 + int(qint64(i) * 25 / qint64(n)));
        ++k2;
        if (std::find(groupedIndices.begin(), groupedIndices.end(), i) != groupedIndices.end())
            continue;
        std::vector<size_t> group;
        qint64 m = 0;
        for (size_t j = i + 1; j < n; ++j) {
            // An unreadable (nullopt) digest never matches anything, not even another unreadable
            // file.
            if (!(digests[i] && digests[j] && *digests[i] == *digests[j]))
                continue;
            // The first match also adds i itself, so a group of three raises duplicateCount by
            // three.
            if (group.empty()) {
                group.push_back(i);
                groupedIndices.push_back(i);
                ++duplicateCount;
                progress.showDuplicateCount(duplicateCount);
            }
            group.push_back(j);
            groupedIndices.push_back(j);
            ++duplicateCount;
            // m is 0 at the first match, so the count is always shown once a group starts; later
            // matches report only every stride-th time.
            if (m % groupingStride == 0)
                progress.showDuplicateCount(duplicateCount);
            ++m;
        }
        if (group.size() >= 2)
            result.push_back(group);
    }
    return result;
}

TEST(ExactGroupingEquivalence, RandomSizesAndContentsGiveThePlainResult)
{
    std::mt19937 random(20261208);
    for (int round = 0; round < 60; ++round) {
        const size_t n = size_t(random() % 300);
        // Few distinct sizes and contents, so that equal sizes with different contents, equal
        // contents and unreadable files all occur.
        const int sizeKinds = 1 + int(random() % 40);
        const int contentKinds = 1 + int(random() % 60);
        std::vector<std::optional<quint64>> sizes(n);
        std::vector<std::optional<QString>> contents(n);
        std::vector<int> kinds(n);
        // Sizes on both sides of the head's length (whose head is read first) in some rounds.
        const quint64 base = round % 2 == 0 ? 1000 : ExactGrouping::kHeadBytes - quint64(sizeKinds) / 2;
        for (size_t i = 0; i < n; ++i) {
            const int content = int(random() % unsigned(contentKinds));
            kinds[i] = content;
            // Equal contents always have equal sizes; unrelated contents may share a size.
            sizes[i] = quint64(random() % 4 == 0 ? random() % unsigned(sizeKinds) : base + content % sizeKinds);
            if (random() % 25 == 0) {
                contents[i] = std::nullopt; // unreadable
            } else {
                // The size is hashed with the content kind, so equal digests imply equal sizes, as
                // they would for real files.
                const QByteArray bytes = QByteArray::number(content) + "/" + QByteArray::number(*sizes[i]);
                contents[i] = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
            }
            if (round % 5 == 0 && random() % 50 == 0)
                sizes[i] = std::nullopt; // size unknown: everything is digested
        }

        RecordingProgress plainProgress;
        const auto expected = referenceExactGroups(contents, plainProgress);

        // Heads: equal contents have equal heads, and unrelated contents often share one.
        const auto headKey = [&](size_t i) -> std::optional<quint64> {
            // Head keys may only be requested for files larger than the head; any other request
            // fails the test.
            EXPECT_GT(*sizes[i], ExactGrouping::kHeadBytes);
            // kind % 5 makes unrelated contents share heads, so full digests are still needed to
            // separate them.
            return contents[i] ? std::optional<quint64>(quint64(kinds[i] % 5)) : std::nullopt;
        };
        for (unsigned threads : {1u, 4u}) {
            for (const bool heads : {false, true}) {
                RecordingProgress progress;
                ExactGrouping grouping(std::make_shared<ScanFlags>(), &progress, threads);
                const auto digest = [&](size_t i) { return contents[i]; };
                const auto groups =
                    heads ? grouping.groupPositions(sizes, digest, headKey) : grouping.groupPositions(sizes, digest);
                ASSERT_TRUE(groups.has_value());
                EXPECT_EQ(*groups, expected) << "round " << round << " threads " << threads << " heads " << heads;
                // Progress calls must match the reference exactly, whatever the thread count or
                // head use.
                EXPECT_EQ(progress.calls, plainProgress.calls) << "round " << round;
            }
        }
    }
}

TEST(ExactGroupingEquivalence, OnlySharedSizesAreDigested)
{
    // 5 and 7 each occur twice and are digested; 9 occurs once and is skipped.
    EXPECT_EQ(ExactGrouping::positionsToDigest({5, 7, 5, 9, 7}), (std::vector<bool>{true, true, true, false, true}));
    // A size that could not be read may match anything.
    EXPECT_EQ(ExactGrouping::positionsToDigest({5, std::nullopt, 9}), (std::vector<bool>{true, true, true}));
}

class ExactGroupingFiles : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    // Writes the bytes into the temporary directory and returns a record carrying only url and
    // fileName; a failed write fails the test.
    ImageFilePtr file(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(scanfixtures::writeFile(path, bytes));
        auto record = std::make_shared<ImageFile>();
        record->url = QUrl::fromLocalFile(path);
        record->fileName = name;
        return record;
    }
};

TEST_F(ExactGroupingFiles, GroupsIdenticalFilesInOrder)
{
    const QByteArray a(5000, 'a'), b(5000, 'b'), c(7000, 'c');
    const auto A = file("A.jpg", a), B = file("B.jpg", b), A2 = file("A2.jpg", a), B2 = file("B2.jpg", b),
               C = file("C.jpg", c), A3 = file("A3.jpg", a);
    RecordingProgress progress;
    ExactGrouping grouping(std::make_shared<ScanFlags>(), &progress);
    // Groups come out ordered by their first member, with members in input order; C's size of 7000
    // is unique, so it joins no group.
    const auto groups = grouping.exactGroups({A, B, A2, B2, C, A3});
    ASSERT_TRUE(groups.has_value());
    ASSERT_EQ(groups->size(), 2u);
    EXPECT_EQ((*groups)[0], (ImageGroup{A, A2, A3}));
    EXPECT_EQ((*groups)[1], (ImageGroup{B, B2}));
    // Every record, including the ungrouped C, is expected to carry 100.
    for (const auto &record : {A, B, A2, B2, C, A3})
        EXPECT_EQ(record->matchingPercentage, 100.0f);
    EXPECT_EQ(A->md5, QString::fromLatin1(QCryptographicHash::hash(a, QCryptographicHash::Md5).toHex()));
    EXPECT_EQ(A->md5, A3->md5);

    // Head keys the collection read already (some files' only) are the keys read from the files.
    EXPECT_EQ(ExactGrouping::headKeyOf(a, 5000), ExactGrouping::fileHeadKey(A->path()));
    // 100 bytes do not cover the head of a 5000-byte file, so no key is derived.
    EXPECT_FALSE(ExactGrouping::headKeyOf(a.left(100), 5000));
    const std::vector<std::optional<quint64>> heads{ExactGrouping::headKeyOf(a, 5000), std::nullopt,
                                                    ExactGrouping::headKeyOf(a, 5000),
                                                    ExactGrouping::headKeyOf(b, 5000)};
    // The head list is shorter than the file list and has a nullopt entry; the result must still
    // equal the one from reading the files.
    EXPECT_EQ(ExactGrouping(std::make_shared<ScanFlags>()).exactGroups({A, B, A2, B2, C, A3}, {}, heads), groups);
    // The last duplicate count shown is the number of grouped files.
    std::string lastCount;
    for (const auto &call : progress.calls)
        if (call.rfind("dup ", 0) == 0)
            lastCount = call;
    // Five files are grouped: A, A2 and A3, plus B and B2.
    EXPECT_EQ(lastCount, "dup 5");
}

TEST_F(ExactGroupingFiles, SmallInputsAndVanishedFiles)
{
    ExactGrouping grouping(std::make_shared<ScanFlags>());
    EXPECT_EQ(grouping.exactGroups({}), ImageGroups{});
    EXPECT_EQ(grouping.exactGroups({file("one.jpg", "x")}), ImageGroups{});

    // A file removed after it was collected has no digest and joins no group.
    const auto p = file("p.jpg", QByteArray(3000, 'p'));
    const auto q = file("q.jpg", QByteArray(3000, 'p'));
    const auto gone = file("gone.jpg", QByteArray(3000, 'p'));
    ASSERT_TRUE(QFile::remove(gone->path()));
    // All three sizes are given as equal, so the removed file is still chosen for digesting; its
    // read fails and it is left out.
    const auto groups = grouping.exactGroups({p, gone, q}, {3000, 3000, 3000});
    ASSERT_TRUE(groups.has_value());
    ASSERT_EQ(groups->size(), 1u);
    EXPECT_EQ((*groups)[0], (ImageGroup{p, q}));
    EXPECT_FALSE(gone->md5.has_value());
}

TEST_F(ExactGroupingFiles, StopGivesNoResult)
{
    auto flags = std::make_shared<ScanFlags>();
    std::vector<ImageFilePtr> files;
    // 30 files is at least 20, so the digest stride is 18 and the first percent call comes on the
    // 18th file.
    for (int i = 0; i < 30; ++i)
        files.push_back(file(QString("f%1.jpg").arg(i), QByteArray(2048, char('a' + i % 3))));

    // Stop while digesting: the progress call of the 18th file sets the flag.
    struct StopAtFirstPercent : RecordingProgress {
        std::shared_ptr<ScanFlags> flags;
        void showGroupingPercent(int percent) override
        {
            RecordingProgress::showGroupingPercent(percent);
            // Setting the abort flag on the first percent call must end grouping right there.
            flags->isSecondStepAbort = true;
        }
    } progress;
    progress.flags = flags;
    ExactGrouping grouping(flags, &progress);
    EXPECT_FALSE(grouping.exactGroups(files).has_value());
    // Exactly one recorded call shows nothing more was reported after the stop.
    EXPECT_EQ(progress.calls.size(), 1u);

    flags->isSecondStepAbort = false;
    // With the flag cleared, a new grouping with no progress object finishes with a result.
    EXPECT_TRUE(ExactGrouping(flags).exactGroups(files).has_value());
}

} // namespace
