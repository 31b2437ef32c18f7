/*
 * Shows one result file in a box beside the results: a photo decoded on a worker thread and fitted
 * to the box, a video the player can take playing muted and looping, a first frame or picture for
 * one it cannot, or the file's name and the reason when nothing can be shown. Each show bumps
 * m_request and hands that number to its worker. The worker's answer is queued back to the GUI
 * thread and dropped unless the number still matches, so only the last file asked for is shown.
 * The player's open file is kept in m_playing until the player has let go of it, and the still
 * note floats above the stacked views.
 */
#include "screens/results/ResultPreview.h"
#include "screens/shell/ScreenNames.h"

#include "platform/Dispatch.h"
#include "platform/ImageSource.h"
#include "platform/RegularFile.h"
#include "model/Palette.h"
#include "model/TextLookup.h"
#include "platform/VideoContainer.h"
#include "platform/VideoFrames.h"
#include "platform/widgets/MediaBackend.h"
#include "model/ResultState.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "screens/results/FilePropertiesVC.h"
#include "screens/results/QuickLook.h"
#include "screens/results/grid/ThumbnailVC.h"
#include "screens/results/list/ListViewVC.h"
#include "screens/shell/AllViewControllers.h"
#include "services/ImageHelpers.h"
#include "model/SettingsKeys.h"
#include "model/NotificationNames.h"

#include <QApplication>
#include <QAudioOutput>
#include <QFileInfo>
#include <QLabel>
#include <QMediaPlayer>
#include <QPointer>
#include <QStackedLayout>
#include <QVideoWidget>

#include <algorithm>

ResultPreview::ResultPreview(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("previewArea"));
    // The image label also carries the reason text for files that cannot be shown, so it must
    // accept any size down to one pixel.
    imgPreview = new QLabel(this);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setAlignment(Qt::AlignCenter);
    imgPreview->setMinimumSize(1, 1);
    // The reason text keeps the margins of the details panel below it; a picture is centred as
    // before (the margins are the same on both sides).
    imgPreview->setContentsMargins(10, 10, 10, 10);
    // Picks the media backend before the first player is made.
    platform::chooseMediaBackend();
    avKitPlayer = new QVideoWidget(this);
    avKitPlayer->setObjectName(QStringLiteral("avKitPlayer"));
    avKitPlayer->setAspectRatioMode(Qt::KeepAspectRatio);
    // The preview player is muted and loops forever, so a video keeps playing silently while it is
    // selected.
    videoPlayer = new QMediaPlayer(this);
    videoPlayer->setObjectName(QStringLiteral("videoPlayer"));
    auto *audio = new QAudioOutput(this);
    audio->setMuted(true);
    videoPlayer->setAudioOutput(audio);
    videoPlayer->setVideoOutput(avKitPlayer);
    videoPlayer->setLoops(QMediaPlayer::Infinite);

    // The stack holds just the image label and the video widget; stop() and photoDecoded() switch
    // back to the label, and a playable video switches to the video widget.
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(imgPreview);
    m_stack->addWidget(avKitPlayer);
    m_stack->setCurrentWidget(imgPreview);

    // A small badge at the foot of the still, above the stacked views.
    lblStillNote = new QLabel(this);
    lblStillNote->setObjectName(QStringLiteral("lblStillNote"));
    lblStillNote->setTextFormat(Qt::PlainText);
    lblStillNote->setStyleSheet(QStringLiteral("QLabel#lblStillNote { color: " TWINSIFT_HOVER_LIGHT_CSS
                                               "; background: " TWINSIFT_DIMMING_CSS
                                               "; border-radius: 3px; padding: 2px 6px; }"));
    lblStillNote->hide();

    // A dialog or sheet over the results stopped the preview; once it is gone the preview shows
    // the current card again.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, NotificationName::closeToExitVC, [this](const platform::Notification &) { showCurrentCardWhenFree(); });
}

// Queued so that the dialog's own closing code runs first; the QPointer guards against the preview
// being destroyed meanwhile.
void ResultPreview::showCurrentCardWhenFree()
{
    // After the closing code has run, and only if nothing is up by then.
    QPointer<ResultPreview> self = this;
    QMetaObject::invokeMethod(
        this,
        [self] {
            // Skipped when the preview is hidden or the isPopUp setting is on.
            if (self && self->isVisible() && !platform::UserDefaults::standard().boolForKey(SettingsKey::isPopUp))
                self->showCurrentCard();
        },
        Qt::QueuedConnection);
}

// Picks the file to show from the visible grid's current item, else the list's bordered row, else
// the first file of the first directory. It then fills the details panel and shows the file.
void ResultPreview::showCurrentCard()
{
    const ResultState &state = ResultState::shared();
    ImageFilePtr file;
    bool fitted = true; // the list and the totals fit a photo into the box; the grid shows it as its hover does
    auto *grid = AllViewControllers::cached<ThumbnailVC>(ScreenName::thumbnail);
    auto *list = AllViewControllers::cached<ListViewVC>(ScreenName::listView);
    if (grid && grid->isVisible()) {
        if (const auto current = grid->collectionView->currentItem()) {
            file = state.shownFile(current->first, current->second);
            fitted = false;
        }
    } else if (list && list->isVisible()) {
        // A reload (behind an alert, say) takes the row's selection and border but leaves the current
        // row and its ring: that row is selected again, which shows it in the details and the preview.
        if (!list->borderedRow() && list->collectionView->currentItem()) {
            // Reselecting the current row shows it in the details and here by itself, so returning
            // avoids showing it twice.
            list->collectionView->reshowCurrentItem();
            if (list->borderedRow())
                return;
        }
        if (const auto row = list->borderedRow())
            file = state.shownFile(row->first, row->second);
    }
    // With no grid or list selection, the first file of the first directory stands in.
    if (!file && !state.imageDirectories.empty() && !state.imageDirectories.front().empty())
        file = state.imageDirectories.front().front();
    if (!file || !file->url)
        return;
    if (auto *details = AllViewControllers::cached<FilePropertiesVC>(ScreenName::fileProperties)) {
        details->image = file;
        details->showFileProperties();
    }
    // Videos never take the fitted path; showFileFitted would hand them to showFile anyway.
    if (fitted && !file->isVideo)
        showFileFitted(file, kPictureBox, kSmallSide);
    else
        showFile(file);
}

ResultPreview::~ResultPreview()
{
    // Makes any queued decode result miss its request check.
    ++m_request; // a decode still running finds nothing to show
    releasePlayer();
}

void ResultPreview::releasePlayer()
{
    videoPlayer->stop();
    videoPlayer->setSource(QUrl());
    // Reset after setSource(QUrl()) so the file is not closed while the player may still read it.
    m_playing.reset(); // only once the player let go of it
}

// Each call takes a new request number; a null file or one without a URL clears the preview
// instead.
void ResultPreview::showFile(const ImageFilePtr &file)
{
    const quint64 request = ++m_request;
    if (!file || !file->url) {
        clear();
        return;
    }
    if (file->isVideo) {
        checkVideo(request, file);
        return;
    }
    stop();
    m_request = request;
    const QString path = file->path();
    const qreal ratio = devicePixelRatioF();
    // The decode is bounded by the preview's longer side in device pixels, at least 64. For
    // example, a 400x300 preview at ratio 2 gives maxPixel 800 and target 800x600.
    const int maxPixel = int(std::max(width(), height()) * ratio);
    const QSize target = size() * ratio;
    QPointer<ResultPreview> self = this;
    platform::Dispatch::WorkerPool::shared().start([self, request, path, maxPixel, target, ratio] {
        const platform::ShownFileScope shown;
        const platform::DecodeOutcome outcome =
            platform::ImageSource(path).thumbnailOutcome(std::max(maxPixel, 64), true);
        QImage fitted;
        QString unshown;
        if (outcome.hasPicture()) {
            // Scaled in device pixels and tagged with the ratio, so the pixmap paints at no more
            // than the preview's logical size.
            fitted =
                outcome.picture().scaled(target.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            fitted.setDevicePixelRatio(ratio);
        } else {
            // Built on the worker so that the GUI thread only has to set the text.
            unshown = QuickLook::unshownText(path, outcome); // why, as the log has it
        }
        // Posted to qApp so the slot runs on the GUI thread; the QPointer check skips it if the
        // preview has gone.
        QMetaObject::invokeMethod(
            qApp,
            [self, request, fitted, unshown] {
                if (self)
                    self->photoDecoded(request, fitted, unshown);
            },
            Qt::QueuedConnection);
    });
}

void ResultPreview::checkVideo(quint64 request, const ImageFilePtr &file)
{
    // The video that played is not this file's: it stops while this one is looked at.
    releasePlayer();
    const QUrl url = *file->url;
    const QString path = file->path();
    const qreal ratio = devicePixelRatioF();
    const int maxPixel = std::max(int(std::max(width(), height()) * ratio), 64);
    const QSize target = (size() * ratio).expandedTo(QSize(1, 1));
    QPointer<ResultPreview> self = this;
    // On the worker, one of three outcomes: the open file for the player, a first frame, or a
    // picture decode. Anything else keeps the Damaged outcome, which shows the name and reason.
    platform::Dispatch::WorkerPool::shared().start([self, request, url, path, maxPixel, target, ratio] {
        const platform::ShownFileScope shown;
        std::shared_ptr<const platform::RegularFile> checked;
        // A refused video shows nothing of itself.
        platform::DecodeOutcome picture(platform::DecodeOutcome::Reason::Damaged);
        bool firstFrame = false;
        {
            const platform::VideoContainer video(path);
            // A video the player plays is passed on as its open file, not its path.
            if (platform::playerPlays(video))
                checked = video.file();
            else if ((firstFrame = video.isVideo())) // a video the player cannot take
                picture = platform::DecodeOutcome(platform::VideoFrames::frameAtZero(video).value_or(QImage()));
            else if (video.isOtherFormat())
                picture = platform::ImageSource(path).thumbnailOutcome(maxPixel, true); // a picture, in its bounds
        }
        // Frame or picture alike is scaled to the preview in device pixels.
        QImage still;
        if (picture.hasPicture()) {
            still = picture.takePicture().scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            still.setDevicePixelRatio(ratio);
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, request, url, checked, still, firstFrame, picture] {
                if (self)
                    self->videoChecked(request, url, checked, still, firstFrame, picture);
            },
            Qt::QueuedConnection);
    });
}

void ResultPreview::videoChecked(quint64 request, const QUrl &url, std::shared_ptr<const platform::RegularFile> checked,
                                 const QImage &still, bool firstFrame, const platform::DecodeOutcome &outcome)
{
    // A stale answer is dropped here. Its checked file closes once this last shared holder goes.
    if (request != m_request)
        return; // a newer request took over (the checked file closes with the last holder)
    m_shown = request;
    // Playable: switch to the video widget, hide the note and clear the old picture before
    // playing.
    if (checked) {
        m_stack->setCurrentWidget(avKitPlayer);
        showStillNote(false);
        imgPreview->clear();
        videoPlayer->setSource(platform::playerSource(*checked));
        // Held for as long as the player's source refers to it; releasePlayer() drops it.
        m_playing = std::move(checked);
        videoPlayer->play();
        return;
    }
    // Not playable: back to the image label with the player stopped.
    stop();
    if (!still.isNull()) {
        imgPreview->setPixmap(QPixmap::fromImage(still));
        // The note shows only for a real video's first frame, not for a picture with a video's
        // name.
        showStillNote(firstFrame);
        return;
    }
    showUnshown(QuickLook::unshownText(url.toLocalFile(), outcome));
}

void ResultPreview::showUnshown(const QString &text)
{
    // As plain text: the file's name is part of it.
    imgPreview->setTextFormat(Qt::PlainText);
    imgPreview->setWordWrap(true);
    imgPreview->setText(text);
}

// A non-video goes the fitted path. For anything else the request is bumped so a pending decode
// cannot land, and the picture and note are cleared.
void ResultPreview::showPicture(const ImageFilePtr &file)
{
    if (file && file->url && !file->isVideo) {
        showFileFitted(file, kPictureBox, kSmallSide);
        return;
    }
    ++m_request;
    showStillNote(false);
    imgPreview->setPixmap(QPixmap());
}

// Emits photoShown with the request number and whether a picture arrived.
void ResultPreview::photoDecoded(quint64 request, const QImage &image, const QString &unshown)
{
    if (request != m_request)
        return; // a newer request took over
    m_shown = request;
    m_stack->setCurrentWidget(imgPreview);
    showStillNote(false);
    if (image.isNull())
        showUnshown(unshown);
    else
        imgPreview->setPixmap(QPixmap::fromImage(image));
    emit photoShown(request, !image.isNull());
}

// Decodes the file's thumbnail and fits it into box. A null file, one without a URL, or a video
// falls back to showFile().
void ResultPreview::showFileFitted(const ImageFilePtr &file, QSize box, int smallSide)
{
    if (!file || !file->url || file->isVideo) {
        showFile(file);
        return;
    }
    const quint64 request = ++m_request;
    const QUrl url = *file->url;
    const qreal ratio = devicePixelRatioF();
    QPointer<ResultPreview> self = this;
    platform::Dispatch::WorkerPool::shared().start([self, request, url, box, smallSide, ratio] {
        const platform::DecodeOutcome outcome = makeThumbnailOutcome(url);
        const std::optional<QImage> thumbnail = outcome.hasPicture() ? std::optional(outcome.picture()) : std::nullopt;
        QImage shown;
        QString unshown;
        if (thumbnail) {
            // Only a thumbnail whose sides are both over smallSide is fitted into the box. One
            // with a side at or below smallSide keeps its own pixels at ratio 1.
            if (thumbnail->width() > smallSide && thumbnail->height() > smallSide) {
                // Fitted at the screen's pixel density so that it stays sharp when scaled.
                shown = resizedToFit(*thumbnail, box.width() * ratio, box.height() * ratio);
                shown.setDevicePixelRatio(ratio);
            } else {
                shown = *thumbnail;
            }
        } else {
            unshown = QuickLook::unshownText(url.toLocalFile(), outcome);
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, request, shown, unshown] {
                if (self)
                    self->fittedPhotoDecoded(request, shown, unshown);
            },
            Qt::QueuedConnection);
    });
}

void ResultPreview::fittedPhotoDecoded(quint64 request, const QImage &image, const QString &unshown)
{
    // A stale answer is dropped.
    if (request != m_request)
        return;
    m_shown = request;
    // On failure only the note is hidden and the reason text set; on success the player is stopped
    // and the label brought to front before the pixmap is set.
    if (image.isNull()) {
        showStillNote(false);
        showUnshown(unshown);
    } else {
        stop();
        imgPreview->setPixmap(QPixmap::fromImage(image));
    }
    emit photoShown(request, !image.isNull());
}

// Returns the preview to the image label with no player and no note.
void ResultPreview::stop()
{
    releasePlayer();
    showStillNote(false);
    m_stack->setCurrentWidget(imgPreview);
}

// Sets the localized text and position before raising the label above the stack; hiding needs
// neither.
void ResultPreview::showStillNote(bool shown)
{
    if (shown) {
        lblStillNote->setText(localizedText(QStringLiteral("IDS_TWK_8901")));
        placeStillNote();
        lblStillNote->raise();
    }
    lblStillNote->setVisible(shown);
}

void ResultPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the note at the foot after the preview changes size.
    placeStillNote();
}

void ResultPreview::placeStillNote()
{
    // Centred at the foot, never wider than the preview.
    const int margin = 6;
    // Bounded by the preview less a 6-pixel margin on each side, and never negative. For example,
    // a 250x20 hint in a 200x150 preview gives 188x20 at x 6 and y 124.
    const QSize note =
        lblStillNote->sizeHint().boundedTo(size() - QSize(2 * margin, 2 * margin)).expandedTo(QSize(0, 0));
    lblStillNote->setGeometry((width() - note.width()) / 2, height() - margin - note.height(), note.width(),
                              note.height());
}

void ResultPreview::clear()
{
    // Bumped first so no pending decode or video check can show after the clear.
    ++m_request;
    stop();
    imgPreview->clear();
}
