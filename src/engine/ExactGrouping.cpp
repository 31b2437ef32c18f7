/*
 * Finds groups of byte-identical files by narrowing candidates in stages before grouping by
 * digest. Only positions whose size is shared stay; of those larger than kHeadBytes, only the ones
 * whose head key is shared with a file of the same size stay. The rest are digested on several
 * threads through runOrdered and grouped by equal digest. exactGroups fills in missing sizes and
 * head keys from the file system, stores each digest in the file's md5, and turns position groups
 * into image groups. groupPositions returns nothing when a pass stops or isSecondStepAbort is set.
 */
#include "engine/ExactGrouping.h"

#include "engine/PositionGroups.h"
#include "engine/ScanProgress.h"
#include "platform/Log.h"
#include "platform/RegularFile.h"
#include "services/MVNAssistance.h"

#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <unistd.h>
#include <unordered_map>

// A null flags pointer is replaced by a fresh ScanFlags, so flags_ is never null; groupPositions
// dereferences it.
ExactGrouping::ExactGrouping(std::shared_ptr<ScanFlags> flags, ScanProgress *progress, unsigned threads)
    : flags_(flags ? std::move(flags) : std::make_shared<ScanFlags>())
    , progress_(progress)
    , threads_(threads)
{
}

std::vector<bool> ExactGrouping::positionsToDigest(const std::vector<std::optional<quint64>> &sizes)
{
    // A file of unknown size may equal any other: then every file is digested.
    if (std::any_of(sizes.begin(), sizes.end(), [](const auto &size) { return !size; }))
        return std::vector<bool>(sizes.size(), true);
    // For example, sizes {10, 20, 10} give counts {10: 2, 20: 1} and the result {true, false,
    // true}.
    std::unordered_map<quint64, size_t> counts;
    counts.reserve(sizes.size());
    for (const auto &size : sizes)
        ++counts[*size];
    std::vector<bool> result(sizes.size(), false);
    for (size_t i = 0; i < sizes.size(); ++i)
        result[i] = !sizes[i] || counts[*sizes[i]] > 1;
    return result;
}

std::vector<bool> ExactGrouping::positionsWithSharedHead(const std::vector<std::optional<quint64>> &sizes,
                                                         const std::vector<bool> &wanted,
                                                         const std::vector<std::optional<quint64>> &heads)
{
    // With an unknown size every wanted position stays wanted, matching positionsToDigest.
    if (std::any_of(sizes.begin(), sizes.end(), [](const auto &size) { return !size; }))
        return wanted;
    struct PairHash {
        size_t operator()(const std::pair<quint64, quint64> &p) const noexcept
        {
            return std::hash<quint64>()(p.first * 0x9E3779B97F4A7C15ull ^ p.second);
        }
    };
    // Keys pair the size with the head key, so equal heads of files of different sizes never count
    // as shared. For example, sizes all 8000 with heads {A, A, B} give {true, true, false}. A
    // wanted position over kHeadBytes that has no head key is dropped.
    std::unordered_map<std::pair<quint64, quint64>, size_t, PairHash> counts;
    for (size_t i = 0; i < sizes.size(); ++i)
        if (wanted[i] && *sizes[i] > kHeadBytes && heads[i])
            ++counts[{*sizes[i], *heads[i]}];
    std::vector<bool> result(sizes.size(), false);
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (!wanted[i])
            continue;
        if (*sizes[i] <= kHeadBytes)
            result[i] = true;
        else
            result[i] = heads[i] && counts[{*sizes[i], *heads[i]}] > 1;
    }
    return result;
}

std::optional<quint64> ExactGrouping::fileHeadKey(const QString &path)
{
    const std::optional<platform::RegularFile> file = platform::RegularFile::openScanned(path);
    if (!file)
        return std::nullopt;
    // At most kHeadBytes are read; a 1000-byte file is read whole.
    const qint64 wanted = std::min<qint64>(qint64(kHeadBytes), file->size());
    char head[kHeadBytes];
    qint64 got = 0;
    while (got < wanted) {
        // pread at offset got resumes after partial reads and retries on EINTR; it stops at end of
        // file (0) or on another error.
        const ssize_t read = ::pread(file->descriptor(), head + got, size_t(wanted - got), got);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        got += read;
    }
    if (got < wanted) { // a read error (or a file cut short while read)
        platform::logSkippedFile(lcEngine(), path, platform::SkipReason::Unreadable, QStringLiteral("cut short"));
        return std::nullopt;
    }
    return headKeyOf(QByteArrayView(head, got), quint64(file->size()));
}

std::optional<quint64> ExactGrouping::headKeyOf(QByteArrayView head, quint64 size)
{
    // Only the first min(kHeadBytes, size) bytes are hashed, and a longer head is cut to that.
    // std::hash is only required to be consistent within one run of the program, so keys are
    // comparable only within it.
    const qsizetype wanted = qsizetype(std::min(kHeadBytes, size));
    if (head.size() < wanted)
        return std::nullopt;
    return quint64(std::hash<std::string_view>()(std::string_view(head.data(), size_t(wanted))));
}

std::vector<std::vector<size_t>> ExactGrouping::groupByDigest(const std::vector<std::optional<QString>> &digests)
{
    std::vector<std::vector<size_t>> groups;
    // groupOf maps a digest to its index in groups. Groups are therefore created in order of first
    // position and filled in increasing position.
    QHash<QString, size_t> groupOf;
    groupOf.reserve(qsizetype(digests.size()));
    for (size_t i = 0; i < digests.size(); ++i) {
        if (!digests[i])
            continue;
        auto it = groupOf.constFind(*digests[i]);
        if (it == groupOf.constEnd()) {
            groupOf.insert(*digests[i], groups.size());
            groups.push_back({i});
        } else {
            groups[*it].push_back(i);
        }
    }
    std::vector<std::vector<size_t>> result;
    // Single members are dropped and the order is kept. For example, digests {X, absent, X, Y}
    // give {{0, 2}}.
    for (auto &group : groups)
        if (group.size() >= 2)
            result.push_back(std::move(group));
    return result;
}

std::optional<std::vector<std::vector<size_t>>>
ExactGrouping::groupPositions(const std::vector<std::optional<quint64>> &sizes,
                              const std::function<std::optional<QString>(size_t)> &digest,
                              const std::function<std::optional<quint64>(size_t)> &headKey)
{
    const size_t n = sizes.size();
    // Timings are reset first, so an early return leaves them at 0.
    digestSeconds_ = 0;
    pairSeconds_ = 0;
    // Fewer than two items give an empty list rather than an absent result, even when stopped.
    if (n < 2)
        return std::vector<std::vector<size_t>>{};

    const ScanFlags &flags = *flags_;
    // With 20 or more items, percentages are shown every 18th digest and every 9th position; with
    // fewer, every 2nd.
    const qint64 digestStride = n >= 20 ? 18 : 2;
    const qint64 groupingStride = n >= 20 ? 9 : 2;

    // Pass 1: digests.
    QElapsedTimer timer;
    timer.start();
    std::vector<bool> wanted = positionsToDigest(sizes);
    const bool sizesKnown = std::all_of(sizes.begin(), sizes.end(), [](const auto &size) { return size.has_value(); });
    // Head keys are read only when every size is known, since otherwise positionsWithSharedHead
    // keeps all wanted positions anyway.
    if (headKey && sizesKnown) {
        // The first kHeadBytes of every file larger than that which shares its size: a cheap read
        // that rules out most files of equal size but different contents before their full digest.
        // A file no larger is digested at once: its head would be all of it, read twice.
        std::vector<std::optional<quint64>> heads(n);
        const bool read = runOrdered(
            n, threads_, flags, flags.isSecondStepAbort,
            [&](size_t i) {
                if (wanted[i] && *sizes[i] > kHeadBytes)
                    heads[i] = headKey(i);
            },
            [](size_t) { return true; });
        if (!read)
            return std::nullopt;
        wanted = positionsWithSharedHead(sizes, wanted, heads);
    }
    std::vector<std::optional<QString>> digests(n);
    qint64 k1 = 1;
    const bool digested = runOrdered(
        n, threads_, flags, flags.isSecondStepAbort,
        [&](size_t i) {
            if (wanted[i])
                digests[i] = digest(i);
        },
        [&](size_t i) {
            // The percent is i * 75 / n; for example, n = 100 and i = 50 give 37.
            if (k1 % digestStride == 0 && progress_)
                progress_->showGroupingPercent(int(qint64(i) * 75 / qint64(n)));
            ++k1;
            return true;
        });
    digestSeconds_ = double(timer.nsecsElapsed()) / 1e9;
    // The abort flag is checked again, since a run can complete just as it is set.
    if (!digested || flags.isSecondStepAbort.load())
        return std::nullopt;

    // Pass 2: grouping.
    timer.restart();
    std::vector<std::vector<size_t>> groups = groupByDigest(digests);
    // groupStartingAt holds the group index at a group's first position and -1 elsewhere.
    std::vector<qint64> groupStartingAt(n, -1);
    for (size_t g = 0; g < groups.size(); ++g)
        groupStartingAt[groups[g].front()] = qint64(g);

    qint64 duplicateCount = 0;
    qint64 k2 = 1;
    for (size_t i = 0; i < n; ++i) {
        if (!waitWhilePaused(flags, flags.isSecondStepAbort))
            return std::nullopt;
        if (k2 % groupingStride == 0 && progress_)
            progress_->showGroupingPercent(75 + int(qint64(i) * 25 / qint64(n)));
        ++k2;
        const qint64 g = groupStartingAt[i];
        if (g < 0)
            continue;
        // The first file of the group is always shown; its partners every groupingStride-th.
        ++duplicateCount;
        if (progress_)
            progress_->showDuplicateCount(duplicateCount);
        // For a group {0, 4, 7} with stride 9, the count rises by three. It is shown after the
        // first and second steps, but not after the third.
        for (size_t m = 0; m + 1 < groups[size_t(g)].size(); ++m) {
            ++duplicateCount;
            if (qint64(m) % groupingStride == 0 && progress_)
                progress_->showDuplicateCount(duplicateCount);
        }
    }
    pairSeconds_ = double(timer.nsecsElapsed()) / 1e9;
    return groups;
}

std::optional<ImageGroups> ExactGrouping::exactGroups(const std::vector<ImageFilePtr> &files,
                                                      std::vector<std::optional<quint64>> sizes,
                                                      const std::vector<std::optional<quint64>> &heads)
{
    const size_t n = files.size();
    if (n < 2)
        return ImageGroups{};
    // resize pads missing sizes with absent values and drops extra ones.
    sizes.resize(n);
    MVNAssistance &assistance = sharedAssistance();
    // Files without a URL keep an absent size, which makes positionsToDigest digest every file.
    for (size_t i = 0; i < n; ++i)
        if (!sizes[i] && files[i] && files[i]->url)
            sizes[i] = assistance.fileSize(files[i]->path());

    const std::shared_ptr<ScanFlags> flags = flags_;
    auto positions = groupPositions(
        sizes,
        [&](size_t i) -> std::optional<QString> {
            const ImageFilePtr &file = files[i];
            if (!file || !file->url)
                return std::nullopt;
            // Each worker writes only its own record; the records are read again after the pass.
            file->md5 = assistance.fileMD5(*file->url, flags);
            return file->md5;
        },
        [&](size_t i) -> std::optional<quint64> {
            // A head key supplied by the caller takes precedence; otherwise the file's head is
            // read from its path.
            if (i < heads.size() && heads[i])
                return heads[i];
            const ImageFilePtr &file = files[i];
            if (!file || !file->url)
                return std::nullopt;
            return fileHeadKey(file->path());
        });
    if (!positions)
        return std::nullopt;

    return imageGroupsAt(*positions, files);
}
