#include "platform/ImageSource.h"

// The one door to a picture file. The work is done by job: ImageMetadata (format, properties,
// tags) with MetadataBound (how much metadata exiv2 is given), JpegDecoding (the quick JPEG road), DecodeBudget (the
// cost bounds), ImageThumbnails (whole pictures reduced, embedded previews) and ImagePreviews (parts of a picture),
// with HeifContext for HEIF files. Here: setting up the libraries once and handing each call to its job.

#include "platform/RegularFile.h"
#include "platform/imaging/JpegDecoding.h"
#include "platform/imaging/JpegHeader.h"
#include "platform/imaging/Libraries.h"
#include "platform/imaging/Sniff.h"
#include "platform/readers/ReadingDoor.h"

#include <algorithm>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

using namespace imaging;
using imaging::Answer;
using imaging::Request;
using imaging::Road;

ImageSource::ImageSource(const QString &path, std::function<bool()> shouldStop)
    : path_(path)
    , shouldStop_(std::move(shouldStop))
{
    initializeLibraries();
}

void ImageSource::initializeLibraries()
{
    initializeImageLibraries();
}

// What asking a road for the file at `path` gave.
struct Asked {
    std::optional<Answer> answer; // absent when the file was refused here or no answer came
    bool opened = false;          // the file passed its open (else its refusal is on record)
    readers::RoadResult result;   // why there is no answer
};

// A file's road read ahead, waiting for its call.
struct ReadAhead::Entry {
    Request request; // with its path
    Asked asked;
    bool taken = false;
};

static thread_local ReadAhead *innermostReadAhead = nullptr;

struct ReadAheadAccess {
    // What a scope of this thread read ahead for `request`, taken once.
    static std::optional<Asked> take(const Request &request)
    {
        for (ReadAhead *scope = innermostReadAhead; scope; scope = scope->outer_) {
            for (ReadAhead::Entry &entry : scope->entries_) {
                const Request &read = entry.request;
                if (!entry.taken && read.path == request.path && read.road == request.road
                    && read.maxPixel == request.maxPixel && read.applyOrientation == request.applyOrientation
                    && read.rect == request.rect && read.size == request.size) {
                    entry.taken = true;
                    return std::move(entry.asked);
                }
            }
        }
        return std::nullopt;
    }

    // Reads `request` of each path ahead, in as few exchanges as the runner allows.
    static void read(ReadAhead &scope, const QStringList &paths, const Request &request,
                     const std::function<bool()> &shouldStop)
    {
        readers::RoadRunner &runner = readers::roadRunner();
        if (!runner.gainsFromBatches() || paths.size() < 2)
            return;
        std::vector<RegularFile> files;
        std::vector<Request> requests;
        std::vector<int> fds;
        for (const QString &path : paths) {
            std::optional<RegularFile> file = RegularFile::openScanned(path);
            if (!file)
                continue;
            Request asked = request;
            asked.path = path;
            requests.push_back(asked);
            fds.push_back(file->descriptor());
            files.push_back(std::move(*file));
        }
        if (requests.empty())
            return;
        std::vector<readers::RoadResult> results = runner.run(requests, fds, shouldStop);
        for (size_t i = 0; i < results.size(); ++i) {
            // One stopped is asked again by its call, which finds the stop as it would have.
            if (results[i].stopped)
                continue;
            ReadAhead::Entry entry;
            entry.request = requests[i];
            entry.asked.opened = true;
            entry.asked.answer = std::move(results[i].answer);
            entry.asked.result = std::move(results[i]);
            scope.entries_.push_back(std::move(entry));
        }
    }
};

ReadAhead::ReadAhead()
    : outer_(innermostReadAhead)
{
    innermostReadAhead = this;
}

ReadAhead::~ReadAhead()
{
    innermostReadAhead = outer_;
}

namespace {

Request requestFor(Road road, int maxPixel = 0, bool applyOrientation = false, const QRect &rect = {}, QSize size = {});

// The longest run each of `threads` workers may hold open at once: together at most a quarter of
// the descriptors the program may open, the rest left to everything else.
size_t mostOpenPerWorker(unsigned threads)
{
    return size_t(std::max<qint64>(1, RegularFile::descriptorLimit() / 4 / std::max(1u, threads)));
}

} // namespace

size_t ReadAhead::runLength(size_t count, unsigned threads)
{
    if (!readers::roadRunner().gainsFromBatches())
        return 0;
    const size_t byCount =
        std::clamp<size_t>(count / (size_t(std::max(1u, threads)) * 8), 8, size_t(readers::kMaxRequestsPerFrame));
    return std::min(byCount, mostOpenPerWorker(threads));
}

unsigned ReadAhead::workers(unsigned threads)
{
    // One thread asked for is one: the work runs in order on the calling thread. Two more than the
    // threads keep the cores busy while workers wait on their readers; more only add wake-ups and
    // workers waiting for a reader (as many may run as the machine has threads, plus two).
    return readers::roadRunner().gainsFromBatches() && threads > 1 ? threads + 2 : threads;
}

size_t ReadAhead::runLength(size_t count, unsigned threads, quint64 bytes)
{
    if (!readers::roadRunner().gainsFromBatches())
        return 0;
    const size_t byCount = std::min(
        std::clamp<size_t>(count / (size_t(std::max(1u, threads)) * 8), 2, size_t(readers::kMaxRequestsPerFrame)),
        mostOpenPerWorker(threads));
    if (bytes == 0)
        return byCount;
    const quint64 bySize = kDecodeRunBytes * count / bytes;
    return size_t(std::clamp<quint64>(bySize, 1, byCount));
}

void ReadAhead::properties(const QStringList &paths, const std::function<bool()> &shouldStop)
{
    ImageSource::initializeLibraries();
    ReadAheadAccess::read(*this, paths, requestFor(Road::Properties), shouldStop);
}

void ReadAhead::metadataTags(const QStringList &paths, const std::function<bool()> &shouldStop)
{
    ImageSource::initializeLibraries();
    ReadAheadAccess::read(*this, paths, requestFor(Road::MetadataTags), shouldStop);
}

void ReadAhead::hashThumbnails(const QStringList &paths, int maxPixel, bool applyOrientation,
                               const std::function<bool()> &shouldStop)
{
    ImageSource::initializeLibraries();
    ReadAheadAccess::read(*this, paths, requestFor(Road::HashThumbnail, maxPixel, applyOrientation), shouldStop);
}

namespace {

// Asks `request` of the file at `path`, opened and checked here, through the one door; or takes
// what a ReadAhead of this thread read of it.
Asked ask(const QString &path, Request request, const std::function<bool()> &shouldStop)
{
    request.path = path;
    if (innermostReadAhead) {
        if (std::optional<Asked> ahead = ReadAheadAccess::take(request)) {
            SkipRecord::hear(ahead->result.heard, ahead->result.heardPixels);
            return std::move(*ahead);
        }
    }
    Asked asked;
    const std::optional<RegularFile> file = RegularFile::openScanned(path);
    if (!file)
        return asked;
    asked.opened = true;
    asked.result = readers::runThroughDoor(request, file->descriptor(), shouldStop);
    asked.answer = std::move(asked.result.answer);
    return asked;
}

Request requestFor(Road road, int maxPixel, bool applyOrientation, const QRect &rect, QSize size)
{
    Request request;
    request.road = road;
    request.maxPixel = maxPixel;
    request.applyOrientation = applyOrientation;
    request.rect = rect;
    request.size = size;
    return request;
}

std::optional<QImage> pictureOf(const Asked &asked)
{
    if (!asked.answer || !asked.answer->has || asked.answer->image.isNull())
        return std::nullopt;
    return asked.answer->image;
}

template <typename Value>
std::optional<Value> valueOf(const Asked &asked, QMetaType::Type type)
{
    if (!asked.answer || !asked.answer->has || asked.answer->value.typeId() != type)
        return std::nullopt;
    return qvariant_cast<Value>(asked.answer->value);
}

} // namespace

std::optional<QString> ImageSource::typeIdentifier() const
{
    const Asked asked = ask(path_, requestFor(Road::TypeIdentifier), shouldStop_);
    if (!asked.answer || !asked.answer->has)
        return std::nullopt;
    return asked.answer->text;
}

bool ImageSource::hasJpegFrameHeader(const QString &path)
{
    return imaging::hasJpegFrameHeader(path);
}

std::optional<QVariantMap> ImageSource::properties() const
{
    return valueOf<QVariantMap>(ask(path_, requestFor(Road::Properties), shouldStop_), QMetaType::QVariantMap);
}

std::optional<QVariantMap> ImageSource::propertiesByImageReaders() const
{
    return valueOf<QVariantMap>(ask(path_, requestFor(Road::PropertiesByImageReaders), shouldStop_),
                                QMetaType::QVariantMap);
}

std::optional<QVariantList> ImageSource::metadataTags() const
{
    return valueOf<QVariantList>(ask(path_, requestFor(Road::MetadataTags), shouldStop_), QMetaType::QVariantList);
}

std::optional<QImage> ImageSource::thumbnail(int maxPixel, bool applyOrientation) const
{
    return thumbnailOutcome(maxPixel, applyOrientation).toOptional();
}

DecodeOutcome ImageSource::thumbnailOutcome(int maxPixel, bool applyOrientation) const
{
    const Asked asked = ask(path_, requestFor(Road::Thumbnail, maxPixel, applyOrientation), shouldStop_);
    if (std::optional<QImage> picture = pictureOf(asked))
        return DecodeOutcome(std::move(*picture));
    if (asked.result.stopped)
        return DecodeOutcome(DecodeOutcome::Reason::Stopped);
    // The reader died, stalled or passed a limit on it: this read failed, not necessarily the file.
    if (asked.result.readerStopped)
        return DecodeOutcome(DecodeOutcome::Reason::ReaderStopped);
    // The road's own outcome: the reason its log gave, with the pixels.
    if (asked.answer && asked.answer->reason >= int(DecodeOutcome::Reason::Unreadable)
        && asked.answer->reason <= int(DecodeOutcome::Reason::Stopped))
        return DecodeOutcome(DecodeOutcome::Reason(asked.answer->reason), asked.answer->pixels);
    if (!asked.opened) {
        // Refused at its open (a missing file quietly).
        const auto refusal = RegularFile::lastScannedRefusal();
        return DecodeOutcome(refusal && refusal->path == path_ ? DecodeOutcome::reasonOf(refusal->reason)
                                                               : DecodeOutcome::Reason::Unreadable);
    }
    return DecodeOutcome(DecodeOutcome::reasonOf(asked.result.reason));
}

std::optional<QImage> ImageSource::comparableThumbnail(int maxPixel, bool applyOrientation) const
{
    return pictureOf(ask(path_, requestFor(Road::ComparableThumbnail, maxPixel, applyOrientation), shouldStop_));
}

std::optional<QImage> ImageSource::hashThumbnail(int maxPixel, bool applyOrientation) const
{
    return pictureOf(ask(path_, requestFor(Road::HashThumbnail, maxPixel, applyOrientation), shouldStop_));
}

std::optional<QImage> ImageSource::embeddedThumbnail(bool applyOrientation) const
{
    return pictureOf(ask(path_, requestFor(Road::EmbeddedThumbnail, 0, applyOrientation), shouldStop_));
}

std::optional<QImage> ImageSource::region(const QRect &rect, QSize size, bool applyOrientation) const
{
    return pictureOf(ask(path_, requestFor(Road::Region, 0, applyOrientation, rect, size), shouldStop_));
}

bool ImageSource::hasPictureHead(const QString &path, QByteArray *head)
{
    if (path.isEmpty())
        return false;
    const std::optional<RegularFile> file = RegularFile::openScanned(path);
    if (!file)
        return false;
    // A JPEG: its frame header read as hasJpegFrameHeader reads it, on this open.
    if (const std::optional<OpenedJpeg> opened = openJpeg(path, *file, kJpegHeadLength)) {
        if (opened->refused)
            return false;
        const JpegMoreBytes bytes = [&](qint64 offset, qint64 length) {
            if (offset < opened->head.size())
                return QByteArray::fromRawData(opened->head.constData() + offset,
                                               qsizetype(std::min(length, opened->head.size() - offset)));
            return file->readAt(offset, length);
        };
        if (!readJpegHeader(bytes, std::min(opened->size, kJpegHeaderSearch)))
            return false;
        if (head)
            *head = opened->head;
        return true;
    }
    const QByteArray start = file->readAt(0, 4096);
    bool picture = false;
    switch (kindOfHead(start)) {
    case PictureKind::Heif:
    case PictureKind::Png:
    case PictureKind::Tiff:
        picture = true;
        break;
    case PictureKind::Jpeg: // one whose signature openJpeg did not see (a read error)
        break;
    default:
        // The signatures Qt's readers take a GIF or a BMP by, whatever follows, and a WebP's.
        picture = start.startsWith("GIF87a") || start.startsWith("GIF89a") || start.startsWith("BM")
            || (start.size() >= 12 && start.startsWith("RIFF") && start.mid(8, 4) == "WEBP");
        break;
    }
    if (picture && head)
        *head = start;
    return picture;
}

QImage ImageSource::storedPngPicture(const QByteArray &png, int maxSide)
{
    // The data reaches the road as a file of its own in memory.
    const int fd = ::memfd_create("twinsift-stored-picture", MFD_CLOEXEC);
    if (fd < 0)
        return {};
    QImage picture;
    if (::write(fd, png.constData(), size_t(png.size())) == png.size()) {
        const readers::RoadResult result = readers::runThroughDoor(requestFor(Road::StoredPng, maxSide), fd, {});
        if (result.answer && result.answer->has)
            picture = result.answer->image;
    }
    ::close(fd);
    return picture;
}

} // namespace platform
