/*
 * Keeps a memory-capped cache of thumbnails for result files and decodes the missing ones on a
 * worker pool. The GUI thread calls imageFor, which returns what is cached and pushes a Request
 * onto the deque in Shared when the picture is too small. Workers take requests from the back of
 * that deque, decode them, and queue deliver back onto the application thread, which fills the
 * cache and emits thumbnailReady. Shared is held by shared_ptr so that the workers' lambdas keep
 * the mutex and the stopped flag alive. requestedSize_, failedSize_ and unshown_ are touched only
 * on the GUI thread and keep a size from being queued or failed twice.
 */
#include "screens/results/grid/ThumbnailLoader.h"

#include "platform/ImageSource.h"
#include "platform/readers/ReaderPool.h"
#include "services/MVNAssistance.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QUrl>

#include <algorithm>

// The pool runs one thread fewer than the ideal count, held between 2 and 6: 8 cores give 7,
// capped to 6, and 2 cores give 1, raised to 2.
ThumbnailLoader::ThumbnailLoader(qint64 memoryCapBytes, QObject *parent)
    : QObject(parent)
    , shared_(std::make_shared<Shared>())
    , pool_(std::clamp(QThread::idealThreadCount() - 1, 2, 6))
{
    // The cache cost is counted in KiB, so the default 256 MiB becomes 262144. The max keeps a cap
    // below 1 KiB from becoming zero, which would hold nothing.
    cache_.setMaxCost(qint64(std::max<qint64>(1, memoryCapBytes / 1024)));
}

// Emptying the queue and setting stopped under the lock makes every worker leave its loop at the
// next request, and makes ReaderStopScope end a read already under way. waitForDone then blocks
// until each task has returned. Deliveries still queued find the QPointer null and are dropped.
ThumbnailLoader::~ThumbnailLoader()
{
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->pending.clear();
        shared_->stopped = true;
    }
    pool_.waitForDone();
}

// The NUL separators keep the fields apart, so a path ending in digits cannot run into the size. A
// missing size or time leaves its field empty, and the separators stay.
QString ThumbnailLoader::keyOf(const ImageFile &file)
{
    QString key = file.path();
    key += QLatin1Char('\0');
    if (file.scannedSize)
        key += QString::number(*file.scannedSize);
    key += QLatin1Char('\0');
    if (file.scannedModificationTime)
        key += QString::number(file.scannedModificationTime->seconds) + QLatin1Char('.')
            + QString::number(file.scannedModificationTime->nanoseconds);
    return key;
}

// A zero or negative size, or a file without a path, asks for nothing and gets a null image.
QImage ThumbnailLoader::imageFor(const ImageFile &file, int maxPixel)
{
    const QString path = file.path();
    if (path.isEmpty() || maxPixel <= 0)
        return {};
    const QString key = keyOf(file);
    QImage held;
    if (const QImage *cached = cache_.object(key))
        held = *cached;
    // heldSize is the longer side of the cached picture, or 0 when nothing is cached.
    const int heldSize = held.isNull() ? 0 : std::max(held.width(), held.height());
    // A picture smaller than asked only because the file itself is small is good enough.
    const bool enough = !held.isNull() && (heldSize >= maxPixel * 9 / 10 || held.text(QStringLiteral("full")) == "1");
    // There are three reasons not to queue. The held picture is within 90% of the size (300 asked,
    // 270 is enough) or is marked full. A decode already failed at this size or a smaller one: a
    // failure at 200 blocks a request for 300 but not one for 100. Or a request at least this
    // large is already pending.
    if (enough || failedSize_.value(key, INT_MAX) <= maxPixel || requestedSize_.value(key, 0) >= maxPixel)
        return held;
    requestedSize_.insert(key, maxPixel);
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->pending.push_back({path, key, file.isVideo, maxPixel});
    }
    // The request is pushed before startWorkers, so an idle worker started here finds it.
    startWorkers();
    return held;
}

// Requests for unwanted paths are dropped along with their requestedSize_ entry, so a later
// imageFor can queue them again.
void ThumbnailLoader::keepOnly(const QSet<QString> &paths)
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    auto &pending = shared_->pending;
    const auto end = std::remove_if(pending.begin(), pending.end(), [&](const Request &request) {
        if (paths.contains(request.path))
            return false;
        requestedSize_.remove(request.key);
        return true;
    });
    pending.erase(end, pending.end());
}

// failedSize_ and unshown_ are cleared too, so files that failed before are tried again.
void ThumbnailLoader::clear()
{
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->pending.clear();
    }
    requestedSize_.clear();
    failedSize_.clear();
    unshown_.clear();
    cache_.clear();
}

int ThumbnailLoader::pendingCount() const
{
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return int(shared_->pending.size());
}

// The cache cost is stored in KiB, so this is approximate: each picture's cost was rounded down,
// and at least 1.
qint64 ThumbnailLoader::cachedBytes() const
{
    return qint64(cache_.totalCost()) * 1024;
}

// running_ is counted only on the GUI thread. It goes up here and down in the queued lambda at the
// end of each task, so at most maxThreadCount tasks drain the queue at once.
void ThumbnailLoader::startWorkers()
{
    while (running_ < pool_.maxThreadCount()) {
        ++running_;
        QPointer<ThumbnailLoader> self(this);
        std::shared_ptr<Shared> shared = shared_;
        pool_.start([self, shared] {
            // Closing the results ends a read in hand at once: its reader is killed.
            const platform::readers::ReaderStopScope readersStop([shared] {
                std::lock_guard<std::mutex> lock(shared->mutex);
                return shared->stopped;
            });
            for (;;) {
                Request request;
                {
                    std::lock_guard<std::mutex> lock(shared->mutex);
                    if (shared->stopped || shared->pending.empty())
                        break;
                    // Newest first: what the user looks at now.
                    request = std::move(shared->pending.back());
                    shared->pending.pop_back();
                }
                // A thumbnail that cannot be made leaves nothing out of the results.
                const platform::ShownFileScope shown;
                platform::DecodeOutcome outcome{QImage()};
                if (request.isVideo)
                    outcome = platform::DecodeOutcome(
                        sharedAssistance()
                            .videoThumbnail(QUrl::fromLocalFile(request.path), request.maxPixel, request.maxPixel)
                            .value_or(QImage()));
                else
                    outcome = platform::ImageSource(request.path).thumbnailOutcome(request.maxPixel, true);
                // The picture is taken out of the outcome, so the copy of outcome sent to deliver
                // carries the reason and not a second image.
                QImage image = outcome.takePicture();
                if (!image.isNull()) {
                    // A picture under 90% of the asked size means the decoder could give no more,
                    // usually because the file itself is small. The "full" mark stops imageFor
                    // from asking again.
                    if (std::max(image.width(), image.height()) < request.maxPixel * 9 / 10)
                        image.setText(QStringLiteral("full"), QStringLiteral("1"));
                    // The conversion is done here on the worker, once, rather than each time the
                    // picture is painted.
                    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
                        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                              : QImage::Format_RGB32);
                }
                QMetaObject::invokeMethod(
                    qApp,
                    [self, request, image, outcome] {
                        if (self)
                            self->deliver(request, image, outcome);
                    },
                    Qt::QueuedConnection);
            }
            QMetaObject::invokeMethod(
                qApp,
                [self] {
                    if (!self)
                        return;
                    --self->running_;
                    // A request queued while this worker was leaving still gets a worker.
                    if (self->pendingCount() > 0)
                        self->startWorkers();
                },
                Qt::QueuedConnection);
        });
    }
}

std::optional<platform::DecodeOutcome> ThumbnailLoader::unshownOutcome(const ImageFile &file) const
{
    const QString key = keyOf(file);
    if (cache_.contains(key))
        return std::nullopt;
    const auto it = unshown_.constFind(key);
    if (it == unshown_.constEnd())
        return std::nullopt;
    return *it;
}

void ThumbnailLoader::deliver(const Request &request, const QImage &image, const platform::DecodeOutcome &outcome)
{
    const QString &key = request.key;
    const int maxPixel = request.maxPixel;
    // The pending mark is cleared only when no larger request is waiting. If 400 was asked after
    // 200, delivering 200 leaves 400 recorded.
    if (requestedSize_.value(key, 0) <= maxPixel)
        requestedSize_.remove(key);
    if (image.isNull()) {
        failedSize_.insert(key, maxPixel);
        // A failed video records only its failed size. Nothing is emitted for it, and
        // unshownOutcome never reports it.
        if (!request.isVideo) {
            unshown_.insert(key, outcome);
            emit thumbnailReady(request.path); // its card shows why
        }
        return;
    }
    unshown_.remove(key);
    // Requests run newest first, so a smaller decode can arrive after a larger one. It is dropped
    // instead of replacing the better picture.
    if (const QImage *held = cache_.object(key);
        held && std::max(held->width(), held->height()) > std::max(image.width(), image.height()))
        return;
    ++decoded_;
    cache_.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    emit thumbnailReady(request.path);
}
