/*
 * Caches each file's size, modification date and whether it has metadata tags, keyed by the
 * ImageFile's address, reading each value through the wrapped accessors only on a miss and
 * counting every read. prefetch fills the entries that the selection priorities will ask for on
 * several threads. accessors() returns accessors of the same shape that answer from the cache.
 * While metadataDeferred_ is set, a tag miss is recorded and answered false instead of read;
 * fetchDeferredMetadata later reads those files on several threads and hands back the set it took.
 * The returned accessors capture this, so the cache must outlive them.
 */
#include "engine/AutoMarkValueCache.h"

#include "engine/OrderedParallel.h"
#include "model/ScanFlags.h"
#include "platform/ImageSource.h"

#include <atomic>
#include <unordered_set>

namespace {

// The metadata tags the files of [first, last) still need (`needed`), read in one go: the
// program's accessor reads them by the files' paths (MVNAssistance::imageMetadataTags).
template <typename Needed>
void readTagsAhead(const std::vector<const ImageFile *> &files, size_t first, size_t last, Needed needed,
                   platform::ReadAhead &ahead)
{
    QStringList paths;
    // Files without a URL or with a non-local one are left out, so the list passed on may be
    // empty.
    for (size_t i = first; i < last; ++i)
        if (needed(i) && files[i]->url && files[i]->url->isLocalFile())
            paths << files[i]->path();
    ahead.metadataTags(paths);
}

} // namespace

AutoMarkValueCache::AutoMarkValueCache(AutoMarkAccessors source)
    : source_(std::move(source))
{
}

void AutoMarkValueCache::prefetch(const ImageGroups &groups, const std::vector<SelectionPriority> &order,
                                  unsigned threads)
{
    bool needSize = false;
    bool needDate = false;
    bool needTags = false;
    for (const SelectionPriority &criterion : order) {
        needSize |= criterion.kind == SelectionPriority::Kind::ImageSize;
        needDate |= criterion.kind == SelectionPriority::Kind::ModificationDate;
        needTags |= criterion.kind == SelectionPriority::Kind::ImageMetadata;
    }
    // A kind asked for whose source accessor is empty is dropped and never read; with nothing left
    // there is no work.
    needSize &= bool(source_.fileSize);
    needDate &= bool(source_.modificationDate);
    needTags &= bool(source_.hasMetadataTags);
    if (!needSize && !needDate && !needTags)
        return;

    // Each file once, even when it stands in several groups; the entries are made here, before
    // the workers start, so that every worker writes only its own entry.
    std::vector<const ImageFile *> files;
    std::vector<Entry *> targets;
    std::unordered_set<const ImageFile *> queued;
    for (const ImageGroup &group : groups) {
        for (const ImageFilePtr &file : group) {
            if (!file)
                continue;
            Entry &entry = entries_[file.get()];
            // A file is queued when any needed value is still absent, even if the others are
            // cached.
            const bool missing = (needSize && !entry.size) || (needDate && !entry.modificationDate)
                || (needTags && !entry.hasMetadataTags);
            if (!missing)
                continue;
            if (queued.insert(file.get()).second) {
                files.push_back(file.get());
                // targets[i] is the entry of files[i]; the worker given index i touches only that
                // pair.
                targets.push_back(&entry);
            }
        }
    }
    if (files.empty())
        return;

    // The workers increment these concurrently; they are added to the members only after
    // runOrdered has joined its threads.
    std::atomic<int> sizeReads{0};
    std::atomic<int> dateReads{0};
    std::atomic<int> metadataReads{0};
    const ScanFlags flags; // never paused nor stopped
    // A thread count of 0 means defaultThreadCount().
    const unsigned workers = platform::ReadAhead::workers(threads == 0 ? defaultThreadCount() : threads);
    runOrdered(
        files.size(), workers, flags, flags.isSecondStepAbort,
        [&](size_t i) {
            const ImageFile &file = *files[i];
            Entry &entry = *targets[i];
            // Each value is tested again because a file queued for one missing value may already
            // hold the others.
            if (needSize && !entry.size) {
                entry.size = source_.fileSize(file);
                ++sizeReads;
            }
            if (needDate && !entry.modificationDate) {
                entry.modificationDate = source_.modificationDate(file);
                ++dateReads;
            }
            if (needTags && !entry.hasMetadataTags) {
                entry.hasMetadataTags = source_.hasMetadataTags(file);
                ++metadataReads;
            }
        },
        [](size_t) { return true; }, platform::ReadAhead::runLength(files.size(), workers),
        [&](size_t first, size_t last, platform::ReadAhead &ahead) {
            if (needTags)
                readTagsAhead(
                    files, first, last, [&](size_t i) { return !targets[i]->hasMetadataTags; }, ahead);
        });
    sizeReads_ += sizeReads.load();
    dateReads_ += dateReads.load();
    metadataReads_ += metadataReads.load();
}

AutoMarkAccessors AutoMarkValueCache::accessors()
{
    AutoMarkAccessors accessors;
    if (source_.fileSize)
        accessors.fileSize = [this](const ImageFile &file) {
            Entry &entry = entries_[&file];
            if (!entry.size) {
                entry.size = source_.fileSize(file);
                ++sizeReads_;
            }
            return *entry.size;
        };
    if (source_.modificationDate)
        accessors.modificationDate = [this](const ImageFile &file) {
            Entry &entry = entries_[&file];
            if (!entry.modificationDate) {
                entry.modificationDate = source_.modificationDate(file);
                ++dateReads_;
            }
            return *entry.modificationDate;
        };
    if (source_.hasMetadataTags)
        accessors.hasMetadataTags = [this](const ImageFile &file) {
            Entry &entry = entries_[&file];
            if (!entry.hasMetadataTags) {
                // A deferred miss is recorded but not cached, so a later call after the deferral
                // ends reads the source.
                if (metadataDeferred_) {
                    deferredMetadata_.insert(&file);
                    return false;
                }
                entry.hasMetadataTags = source_.hasMetadataTags(file);
                ++metadataReads_;
            }
            return *entry.hasMetadataTags;
        };
    return accessors;
}

std::unordered_set<const ImageFile *> AutoMarkValueCache::fetchDeferredMetadata(unsigned threads)
{
    // A moved-from set is valid but unspecified, so it is cleared before new misses are recorded.
    std::unordered_set<const ImageFile *> fetched = std::move(deferredMetadata_);
    deferredMetadata_.clear();
    // Without a tag source the files are still returned, and their entries stay empty.
    if (fetched.empty() || !source_.hasMetadataTags)
        return fetched;
    std::vector<const ImageFile *> files(fetched.begin(), fetched.end());
    std::vector<Entry *> targets;
    for (const ImageFile *file : files)
        targets.push_back(&entries_[file]);
    const ScanFlags flags; // never paused nor stopped
    const unsigned workers = platform::ReadAhead::workers(threads == 0 ? defaultThreadCount() : threads);
    runOrdered(
        files.size(), workers, flags, flags.isSecondStepAbort,
        [&](size_t i) {
            // An entry filled since it was deferred is not read again.
            if (!targets[i]->hasMetadataTags)
                targets[i]->hasMetadataTags = source_.hasMetadataTags(*files[i]);
        },
        [](size_t) { return true; }, platform::ReadAhead::runLength(files.size(), workers),
        [&](size_t first, size_t last, platform::ReadAhead &ahead) {
            readTagsAhead(
                files, first, last, [&](size_t i) { return !targets[i]->hasMetadataTags; }, ahead);
        });
    metadataReads_ += int(files.size());
    return fetched;
}
