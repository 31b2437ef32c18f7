/*
 * Groups alike photos in two passes that share one set of progress figures. similarGroups keeps
 * only the non-video records, resets the counters, then runs hashPass, which hashes each photo on
 * several threads and hands the results over in input order, and pairPass, which scores the pairs
 * through SimilarPairPass and claims groups anchor by anchor. paceCounter_ is reset between the
 * passes, while processedCount_ and duplicateCount_ carry on. Either pass ends early when
 * isSecondStepAbort is set, and the whole result is then absent.
 */
#include "engine/SimilarGrouping.h"

#include "engine/MVNTwinsift.h"
#include "engine/PositionGroups.h"
#include "engine/ScanProgress.h"
#include "engine/SimilarPairPass.h"
#include "platform/ImageSource.h"

#include <QElapsedTimer>

// A null flags pointer is replaced by a fresh ScanFlags, so flags_ can always be dereferenced.
SimilarGrouping::SimilarGrouping(std::shared_ptr<ScanFlags> flags, ScanSettings settings, ScanProgress *progress,
                                 unsigned threads)
    : flags_(flags ? std::move(flags) : std::make_shared<ScanFlags>())
    , settings_(std::move(settings))
    , progress_(progress)
    , threads_(threads)
{
}

void SimilarGrouping::countUnhashed(const ImageFile &photo, MVNTwinsift::HashOutcome outcome,
                                    const std::optional<platform::SkipReason> &reason)
{
    // Only a missing hash is counted: a flat picture gets a debug line, a refused format counts as
    // refused, and anything else counts as unhashed.
    if (outcome == MVNTwinsift::HashOutcome::Hash)
        return;
    if (outcome == MVNTwinsift::HashOutcome::Flat) {
        logDebug(lcEngine) << "Nothing to compare in" << photo.path() << "- its picture is of one colour";
        return;
    }
    if (reason == platform::SkipReason::RefusedFormat) {
        ++refusedCount_;
        return;
    }
    ++unhashedCount_;
    // Every file counted as unread has its line: one whose reading told no reason gets one here.
    if (!reason)
        platform::logSkippedFile(lcEngine(), photo.path(), platform::SkipReason::Damaged,
                                 QStringLiteral("its picture could not be read"));
}

bool SimilarGrouping::hashPass(const std::vector<ImageFilePtr> &photos, qint64 total)
{
    const ScanFlags &flags = *flags_;
    const size_t n = photos.size();
    const int s = settings_.hashBitmapSize;
    const MVNTwinsift hasher;
    quint64 bytes = 0;
    for (const ImageFilePtr &photo : photos)
        bytes += photo->scannedSize.value_or(0);
    const unsigned workers = platform::ReadAhead::workers(threads_);
    // The run length is worked out from the photo count, the workers and the total scanned bytes;
    // a run of 0 falls back to 2 in the call below.
    const size_t run = platform::ReadAhead::runLength(n, workers, bytes);
    // Passed both to twk and to the read-ahead, so a long decode can end when the scan is stopped.
    const std::function<bool()> stopped = [&flags] { return flags.isSecondStepAbort.load(); };
    // Why each photo has no hash, written by its work and read at its hand-over.
    std::vector<MVNTwinsift::HashOutcome> outcomes(n, MVNTwinsift::HashOutcome::Hash);
    std::vector<std::optional<platform::SkipReason>> reasons(n);
    return runOrdered(
        n, workers, flags, flags.isSecondStepAbort,
        [&](size_t i) {
            ImageFile &photo = *photos[i];
            // The reason read from heard after twk returns is what countUnhashed later counts the
            // photo by.
            const platform::SkipRecord heard;
            MVNTwinsift::HashResult hash = hasher.twk(photo.path(), s, stopped);
            outcomes[i] = hash.outcome;
            reasons[i] = heard.reason();
            // Absent and unreadable both leave the photo without a hash.
            if (hash.hasHash())
                photo.imageUint64Hash = std::move(hash.words);
            else
                photo.imageUint64Hash.reset();
        },
        [&](size_t i) {
            // The hand-over runs in index order, so the counts and the progress follow input order
            // even though the hashing does not.
            countUnhashed(*photos[i], outcomes[i], reasons[i]);
            // For example, i = 50 of n = 200 gives 25, and the label and ring then show 25 / 4 =
            // 6.
            const int percent = int(qint64(i) * 100 / qint64(n));
            // One step for every fourth photo; the pair pass adds three per fourth, so the figure
            // ends near n.
            if (i % 4 == 0)
                ++processedCount_;
            // paceCounter_ starts at 1, so with a stride of 5 the first report comes on the fifth
            // turn; with a stride of 1 every turn reports.
            if (paceCounter_ % similarStride_ == 0 && progress_) {
                progress_->logHashPercent(percent);
                progress_->showGroupingPercent(percent / 4);
                progress_->showProcessedFiles(processedCount_, total);
            }
            ++paceCounter_;
            return true;
        },
        run != 0 ? run : 2,
        [&](size_t first, size_t last, platform::ReadAhead &ahead) {
            // The pictures twk() starts from, read in one go.
            if (!MVNTwinsift::isValidBitmapSize(s))
                return;
            QStringList paths;
            for (size_t i = first; i < last; ++i)
                paths << photos[i]->path();
            ahead.hashThumbnails(paths, s, true, stopped);
        });
}

std::optional<std::vector<std::vector<size_t>>> SimilarGrouping::pairPass(const std::vector<ImageFilePtr> &photos,
                                                                          qint64 total)
{
    const ScanFlags &flags = *flags_;
    const size_t n = photos.size();
    const float shownLevel = float(settings_.matchingLevel);
    SimilarPairPass pass(photos, settings_.hashBitmapSize, settings_.timeThreshold, settings_.distanceThreshold);

    std::vector<std::vector<size_t>> result;
    // Starting at -1 makes sure the first value is always shown.
    qint64 lastShownProcessed = -1;
    int lastShownPercent = -1;
    const bool completed = pass.run(flags, threads_, [&](size_t i, const std::vector<SimilarPairPass::Match> &matches) {
        if (i % 4 == 0) {
            // With n = 8, the hash pass leaves 2 (i = 0 and 4), and here i = 0 gives 5 and i = 4
            // gives 11, capped at 8.
            processedCount_ += 3;
            if (processedCount_ > qint64(n))
                processedCount_ = qint64(n);
        }
        const int percent = int(qint64(i) * 100 / qint64(n));
        ++paceCounter_;
        if (progress_) {
            if (processedCount_ != lastShownProcessed) {
                progress_->showProcessedFiles(processedCount_, total);
                lastShownProcessed = processedCount_;
            }
            // Maps 0 to 99 onto 25 to 99; for example, 50 becomes 25 + 37 = 62.
            const int shown = 25 + percent * 75 / 100;
            if (paceCounter_ % similarStride_ == 0 && shown != lastShownPercent) {
                progress_->showGroupingPercent(shown);
                lastShownPercent = shown;
            }
        }
        // The progress above runs first, so a claimed anchor still advances the display; it just
        // forms no group.
        if (pass.isClaimed(i))
            return true;

        std::vector<size_t> group;
        bool partnerShown = false; // some partner reaches the level, so the group is shown
        qint64 m = 0;
        for (const SimilarPairPass::Match &match : matches) {
            const size_t j = match.partner;
            if (pass.isClaimed(j))
                continue; // a photo belongs to the first group that claims it
            // The anchor is claimed only once an unclaimed partner exists, and its score is taken
            // from that first partner.
            if (group.empty()) {
                photos[i]->matchingPercentage = match.score;
                group.push_back(i);
                pass.claim(i);
            }
            photos[j]->matchingPercentage = match.score;
            group.push_back(j);
            pass.claim(j);
            // The count is of the files the results show at the level they open with: a partner
            // below it is hidden there, and the anchor shows once a partner does.
            if (!(match.score >= shownLevel))
                continue;
            // The first shown partner adds the anchor as well. For example, scores 90, 60 and 80
            // at level 70 add 2, then nothing, then 1.
            duplicateCount_ += partnerShown ? 1 : 2;
            partnerShown = true;
            if (m % similarStride_ == 0 && progress_)
                progress_->showDuplicateCount(duplicateCount_);
            ++m;
        }
        // An anchor whose partners were all claimed earlier leaves the group empty.
        if (group.size() >= 2)
            result.push_back(std::move(group));
        return true;
    });
    // A stopped pass discards the groups found so far.
    if (!completed)
        return std::nullopt;
    return result;
}

std::optional<ImageGroups> SimilarGrouping::similarGroups(const std::vector<ImageFilePtr> &files)
{
    // The timings and the unread counts are reset before the early return, so a call with fewer
    // than two photos reports zeros.
    hashSeconds_ = 0;
    pairSeconds_ = 0;
    unhashedCount_ = 0;
    refusedCount_ = 0;
    std::vector<ImageFilePtr> photos;
    photos.reserve(files.size());
    for (const auto &file : files)
        if (file && !file->isVideo)
            photos.push_back(file);
    // The denominator counts every input file, videos included.
    const qint64 total = qint64(files.size());
    const size_t n = photos.size();
    // Fewer than two photos give the empty list, not an absent result.
    if (n < 2)
        return ImageGroups{};

    duplicateCount_ = 0;
    processedCount_ = 0;
    paceCounter_ = 1;
    // For example, n = 30 gives a stride of 2 and n = 150 gives a stride of 5.
    similarStride_ = n < 20 ? 1 : n < 50 ? 2 : n < 100 ? 3 : 5;

    QElapsedTimer timer;
    timer.start();
    const bool hashed = hashPass(photos, total);
    hashSeconds_ = double(timer.nsecsElapsed()) / 1e9;
    if (!hashed || flags_->isSecondStepAbort.load())
        return std::nullopt;
    // The pair pass paces from the same starting point as the hash pass.
    paceCounter_ = 1;

    timer.restart();
    auto positions = pairPass(photos, total);
    pairSeconds_ = double(timer.nsecsElapsed()) / 1e9;
    if (!positions || flags_->isSecondStepAbort.load())
        return std::nullopt;
    if (progress_) {
        // The count is shown at a pace while grouping; the last one shown is the final count.
        progress_->showDuplicateCount(duplicateCount_);
        progress_->showProcessedFiles(total, total);
        progress_->showStepComplete(QStringLiteral("IDS_TWK_36"));
    }

    // The groups hold positions in photos, not in files, so photos is the list they index.
    return imageGroupsAt(*positions, photos);
}
