/*
 * Runs a modal sheet that drives either a duplicate scan or a deletion of the marked files on a
 * serial worker queue, and shows their progress. On a non-spontaneous show, viewWillAppear resets
 * the run state and starts setUpScan or setUpDelete, depending on the isScan and isDelete
 * settings. Both hand their work to runOnWorker, and their results come back through mainAsync.
 * Worker progress reaches the widgets only through main-thread posts guarded by QPointer and by
 * isClosed. The worker and the sheet share the ScanFlags switches (two abort flags and a pause).
 * The stop button pauses the work and presents a cancel sheet. Every path ends in removeView,
 * which closes the sheet once, stops the work, and dismisses the sheet after a short delay.
 */
#include "screens/sheet/ScanVC.h"
#include "screens/shell/ScreenNames.h"

#include "model/Palette.h"
#include "screens/shell/AllViewControllers.h"
#include "controls/SYFlatButton.h"
#include "model/ModuleState.h"
#include "model/ResultState.h"
#include "model/TextLookup.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/PhotosApp.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/SheetPresenter.h"
#include "screens/results/AfterDeleteStatusVC.h"
#include "screens/results/ResultRefresh.h"
#include "screens/results/ScanResultVC.h"
#include "screens/shell/Theme.h"
#include "engine/ScanEngine.h"
#include "engine/ScanProgress.h"
#include "engine/ScanPublication.h"
#include "screens/sheet/CancelScanningVC.h"
#include "screens/sheet/CircularProgressView.h"
#include "screens/sheet/ElidedLabel.h"
#include "platform/widgets/Alerts.h"
#include "screens/sheet/ScanIcons.h"
#include "screens/sheet/ScanSheetSupport.h"
#include "screens/sheet/SpinningImageView.h"
#include "services/MVNAssistance.h"
#include "services/MVNMemory.h"
#include "model/SettingsKeys.h"
#include "model/NotificationNames.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

using platform::NotificationCenter;
using platform::UserDefaults;
using platform::Dispatch::mainAfter;
using platform::Dispatch::mainAsync;

namespace {

// Posts the nothing-found notification without needing a sheet, so the destructor and a destroyed
// sheet's timer can still make the announcement.
void postNoSimilarPhotosFound()
{
    NotificationCenter::defaultCenter().post(NotificationName::noSimilarPhotosFound);
}

// Changes the font only when a size or bold is asked for, so pointSize 0 with bold false keeps the
// inherited font. PlainText keeps paths and counts from being read as markup.
QLabel *makeLabel(QWidget *parent, const QString &objectName, int pointSize = 0, bool bold = false)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    if (pointSize > 0 || bold) {
        QFont font = label->font();
        if (pointSize > 0)
            font.setPointSize(pointSize);
        font.setBold(bold);
        label->setFont(font);
    }
    return label;
}

// A fixed square label that centres an icon pixmap, for example 26 by 26 for the count icons.
QLabel *makeIconView(QWidget *parent, const QString &objectName, int side)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setFixedSize(side, side);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void showIcon(QLabel *view, const QImage &image)
{
    view->setPixmap(QPixmap::fromImage(image));
}

// The busy image that turns while the work runs: a ring of dots fading round.
QImage busyImage()
{
    // Draws 12 dots, rotating 30 degrees after each (12 × 30 = 360), with alpha rising from 0.15
    // at i=0 to 1.0 at i=11. The origin is the image centre, and each dot sits 0.36 × 64 ≈ 23 px
    // above it with a radius of about 3.8 px.
    const int side = 64;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(side / 2.0, side / 2.0);
    for (int i = 0; i < 12; ++i) {
        QColor dot = themeColors[8];
        dot.setAlphaF(0.15 + 0.85 * (i / 11.0));
        painter.setBrush(dot);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(0, -side * 0.36), side * 0.06, side * 0.06);
        painter.rotate(30.0);
    }
    return image;
}

} // namespace

// ---- progress of a scan, as the worker reports it

namespace {

// Passes the engine's progress calls on to the sheet's main thread, by value.
class SheetScanProgress : public ScanProgress
{
public:
    // Holds the sheet through a QPointer, so a destroyed sheet reads as null when a post runs.
    explicit SheetScanProgress(ScanVC *sheet)
        : m_sheet(sheet)
    {
    }

    // Called on the worker thread. Only the copied count and percent travel to the main thread,
    // which updates the selected count, the first step's caption and the ring.
    void showCollectProgress(qint64 collected, int percent) override
    {
        post([collected, percent](ScanVC *s) {
            s->lblTotalSelectedFiles->setText(QString::number(collected));
            s->showStepProgress(QStringLiteral("IDS_TWK_35"), percent);
        });
    }
    // Fills the ring for a finished step, with that step's caption.
    void showStepComplete(const QString &captionKey) override
    {
        post([captionKey](ScanVC *s) { s->showStepProgress(captionKey, 100); });
    }
    void setRingAnimated(bool animated) override
    {
        post([animated](ScanVC *s) { s->progressView->setAnimated(animated); });
    }
    // Starts the second step: the count is replaced, the ring goes back to 0, and the file line
    // shows that step's text instead of a path.
    void showGroupingStart(qint64 count) override
    {
        post([count](ScanVC *s) {
            s->lblTotalSelectedFiles->setText(QString::number(count));
            s->showStepProgress(QStringLiteral("IDS_TWK_36"), 0);
            s->lblFileURL->setText(localizedText(QStringLiteral("IDS_TWK_14")));
        });
    }
    // Called repeatedly during grouping; each call moves the ring and refreshes the caption.
    void showGroupingPercent(int percent) override
    {
        post([percent](ScanVC *s) { s->showStepProgress(QStringLiteral("IDS_TWK_36"), percent); });
    }
    void showDuplicateCount(qint64 count) override
    {
        post([count](ScanVC *s) { s->lbltotalDuplicateFiles->setText(QString::number(count)); });
    }
    // Shown as "done / total", for example "120 / 500".
    void showProcessedFiles(qint64 done, qint64 total) override
    {
        post([done, total](ScanVC *s) {
            s->lblProccedFiles->setText(QString::number(done) + QStringLiteral(" / ") + QString::number(total));
        });
    }
    // Only logs the percent; nothing on the sheet changes.
    void logHashPercent(int percent) override { platform::printLine(QString::number(percent)); }

private:
    // Display changes of a closed sheet are dropped.
    void post(std::function<void(ScanVC *)> show)
    {
        // The QPointer is copied here on the worker thread and read only on the main thread, where
        // the sheet lives.
        QPointer<ScanVC> sheet = m_sheet;
        mainAsync([sheet, show = std::move(show)] {
            // isClosed drops posts that arrive between removeView and the delayed dismissal, so a
            // closing sheet's labels are not rewritten.
            if (sheet && !sheet->isClosed())
                show(sheet);
        });
    }

    QPointer<ScanVC> m_sheet;
};

} // namespace

// ---- construction (viewDidLoad)

ScanVC::ScanVC(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Scan"));
    // Sheet window flag plus modality, so the dialog blocks its parent while presented.
    setWindowFlags(windowFlags() | Qt::Sheet);
    setModal(true);
    buildInterface();

    // Both count icons use the same image.
    showIcon(imgViewDuplicatePhotosFound, iconFound());
    showIcon(imgViewTotalPhotosFound, iconFound());
    // Lets eventFilter change the cursor when the pointer enters or leaves the stop button.
    btnFinish->installEventFilter(this);
}

// The switches are set in the same order as stopWork: both aborts up, then the pause ended, so a
// paused worker wakes into a stop. A pending Photos permission question is answered false before
// the queue is reset, so a job waiting on it can return.
ScanVC::~ScanVC()
{
    // Release: stop whatever still runs, then empty the fields.
    m_flags->isFirstStepAbort = true;
    m_flags->isSecondStepAbort = true;
    m_flags->isPaused = false;
    if (m_deletion)
        m_deletion->answerPhotosPermission(false);
    m_workQueue.reset(); // waits for the worker to return
    // When closeVC chose nothing-found but dismissSelfVC never ran, the announcement still goes
    // out half a second later without the sheet.
    if (m_announceNothingFound)
        mainAfter(0.5, [] { postNoSimilarPhotosFound(); });
    initialDirectories.clear();
    deletedItems.clear();
    if (sendData)
        sendData = ImageGroups{};
    sendKeys.reset();
    photoLibraryItemsIds.clear();
}

void ScanVC::buildInterface()
{
    setStyleSheet(scanSheetStyleSheet());
    // The layout below is sized for this fixed 560 by 400 dialog.
    setFixedSize(560, 400);

    lblTitle = makeLabel(this, QStringLiteral("lblTitle"), 15, true);
    lblTitle->setAlignment(Qt::AlignCenter);

    progressView = new CircularProgressView(this);
    progressView->setObjectName(QStringLiteral("progressView"));
    progressView->setFixedSize(150, 150);
    progressView->setBackground(Qt::transparent);
    progressView->setForeground(themeColors[8]);
    progressView->setShowPercent(false);

    // The busy image is a child of the ring. (150 − 64) / 2 = 43 centres the 64 px image in the
    // 150 px ring.
    imgView = new SpinningImageView(progressView);
    imgView->setObjectName(QStringLiteral("imgView"));
    imgView->setImage(busyImage());
    imgView->setGeometry(43, 43, 64, 64);

    lblProgressPercent = new QLabel(this);
    lblProgressPercent->setObjectName(QStringLiteral("lblProgressPercent"));
    lblProgressPercent->setAlignment(Qt::AlignCenter);
    lblProgressPercent->setWordWrap(true);
    lblProgressPercent->setMinimumWidth(220);
    QFont percentFont = lblProgressPercent->font();
    percentFont.setPointSize(13);
    lblProgressPercent->setFont(percentFont);

    imgViewDuplicatePhotosFound = makeIconView(this, QStringLiteral("imgViewDuplicatePhotosFound"), 26);
    imgViewTotalPhotosFound = makeIconView(this, QStringLiteral("imgViewTotalPhotosFound"), 26);
    lblTotalSelectedFiles = makeLabel(this, QStringLiteral("lblTotalSelectedFiles"), 16, true);
    lblDuplicatePhotosSelected = makeLabel(this, QStringLiteral("lblDuplicatePhotosSelected"));
    lbltotalDuplicateFiles = makeLabel(this, QStringLiteral("lbltotalDuplicateFiles"), 16, true);
    lblDuplicatePhotosCleaned = makeLabel(this, QStringLiteral("lblDuplicatePhotosCleaned"));
    for (QLabel *caption : {lblDuplicatePhotosSelected, lblDuplicatePhotosCleaned})
        caption->setProperty("role", QStringLiteral("caption"));

    imgViewAlertLeft = makeIconView(this, QStringLiteral("imgViewAlertLeft"), 16);
    imgViewAlertRight = makeIconView(this, QStringLiteral("imgViewAlertRight"), 16);
    lblFileURL = new ElidedLabel(this);
    lblFileURL->setObjectName(QStringLiteral("lblFileURL"));
    lblFileURL->setProperty("role", QStringLiteral("caption"));
    lblProccedFiles = makeLabel(this, QStringLiteral("lblProccedFiles"));
    lblProccedFiles->setAlignment(Qt::AlignCenter);
    lblProccedFiles->setProperty("role", QStringLiteral("caption"));

    btnFinish = new SYFlatButton(this);
    btnFinish->setObjectName(QStringLiteral("btnFinish"));
    btnFinish->setFixedSize(140, 36);
    btnFinish->setCornerRadius(18);
    btnFinish->setBackgroundNormalColor(themeColors[8]);
    btnFinish->setBackgroundHighlightColor(themeColors[8].darker(120));
    btnFinish->setBorderNormalColor(Qt::transparent);
    btnFinish->setBorderHighlightColor(Qt::transparent);
    btnFinish->setMomentary(true);
    // The caption is a child of the button and ignores the mouse, so clicks on the text reach the
    // button.
    lblFinish = makeLabel(btnFinish, QStringLiteral("lblFinish"), 0, true);
    lblFinish->setAlignment(Qt::AlignCenter);
    lblFinish->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblFinish->setGeometry(0, 0, 140, 36);
    // Every click goes through tappedFinish, which acts only while m_isFinished is set.
    connect(btnFinish, &QAbstractButton::clicked, this, [this] { tappedFinish(); });

    // Layout: title; ring beside the caption; the two counts; the file line; the stop button.
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(28, 22, 28, 22);
    root->setSpacing(14);
    root->addWidget(lblTitle);

    auto *middle = new QHBoxLayout;
    middle->setSpacing(24);
    middle->addWidget(progressView, 0, Qt::AlignVCenter);
    middle->addWidget(lblProgressPercent, 1);
    root->addLayout(middle);

    auto *counts = new QGridLayout;
    counts->setHorizontalSpacing(8);
    counts->setVerticalSpacing(2);
    // Each icon spans both rows beside its count and caption. The stretch columns 2 and 5 push the
    // second pair rightwards and take the remaining width.
    counts->addWidget(imgViewTotalPhotosFound, 0, 0, 2, 1, Qt::AlignVCenter);
    counts->addWidget(lblTotalSelectedFiles, 0, 1);
    counts->addWidget(lblDuplicatePhotosSelected, 1, 1);
    counts->setColumnStretch(2, 1);
    counts->addWidget(imgViewDuplicatePhotosFound, 0, 3, 2, 1, Qt::AlignVCenter);
    counts->addWidget(lbltotalDuplicateFiles, 0, 4);
    counts->addWidget(lblDuplicatePhotosCleaned, 1, 4);
    counts->setColumnStretch(5, 1);
    root->addLayout(counts);

    auto *fileLine = new QHBoxLayout;
    fileLine->setSpacing(8);
    fileLine->addWidget(imgViewAlertLeft);
    fileLine->addWidget(lblFileURL, 1);
    fileLine->addWidget(imgViewAlertRight);
    root->addLayout(fileLine);
    root->addWidget(lblProccedFiles);
    root->addStretch(1);
    root->addWidget(btnFinish, 0, Qt::AlignHCenter);
}

void ScanVC::presentAsSheet(QWidget *window)
{
    platform::SheetPresenter::presentAsSheet(this, window);
}

// ---- switches

void ScanVC::setFirstStepAbort(bool on)
{
    // Both abort setters share setAbort, so either one also cancels a running Trash move.
    setAbort(m_flags->isFirstStepAbort, on);
}

void ScanVC::setSecondStepAbort(bool on)
{
    setAbort(m_flags->isSecondStepAbort, on);
}

void ScanVC::setAbort(ScanFlags::Switch &flag, bool on)
{
    // Each change is followed by workSwitchesChanged, whether or not the value changed.
    flag = on;
    // A stop also cancels the move to the Trash in progress.
    if (m_deletion && on)
        m_deletion->cancel();
    emit workSwitchesChanged();
}

void ScanVC::setPaused(bool on)
{
    // Clearing the pause also emits workSwitchesChanged, which stopWork relies on as its last
    // step.
    m_flags->isPaused = on;
    emit workSwitchesChanged();
}

void ScanVC::stopWork()
{
    // The abort flags go up before the pause ends: a worker woken by the end of the pause must
    // already see the stop, or it could move one more file.
    setFirstStepAbort(true);
    setSecondStepAbort(true);
    setPaused(false);
}

// ---- appearance

void ScanVC::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events, raised by the window system rather than by a call to show, do not
    // start a new run.
    if (event->spontaneous())
        return;
    viewWillAppear();
    QPointer<ScanVC> self = this;
    // viewDidAppear runs one main-loop turn later, after the widget is on screen, and is skipped
    // if the sheet is gone by then.
    mainAsync([self] {
        if (self)
            self->viewDidAppear();
    });
}

void ScanVC::keyPressEvent(QKeyEvent *event)
{
    // The sheet closes only through its own steps.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ScanVC::eventFilter(QObject *watched, QEvent *event)
{
    // The pointing-hand cursor is used only while the isPopUp setting is false; the filter never
    // consumes the event.
    if (watched == btnFinish && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        if (!UserDefaults::standard().boolForKey(SettingsKey::isPopUp))
            btnFinish->setCursor(event->type() == QEvent::Enter ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    return QDialog::eventFilter(watched, event);
}

QString ScanVC::makeProgressText(const QString &text, int location, int length)
{
    // Clamps the range to the text. For a 10-character text with location 8 and length 6: start =
    // 8, end = clamp(14, 8, 10) = 10, so only the last two characters are coloured. A negative
    // length gives an empty span.
    const int start = std::clamp(location, 0, int(text.size()));
    const int end = std::clamp(start + std::max(0, length), start, int(text.size()));
    // Each part is HTML-escaped and its newlines become <br>, because the caption label is
    // switched to RichText.
    auto html = [](const QString &part) {
        return part.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    };
    return QStringLiteral("<div align=\"center\">") + html(text.left(start))
        + QStringLiteral("<span style=\"color:%1\">").arg(Palette::white.name()) + html(text.mid(start, end - start))
        + QStringLiteral("</span>") + html(text.mid(end)) + QStringLiteral("</div>");
}

void ScanVC::showStepProgress(const QString &captionKey, int percent)
{
    // An empty caption from progressCaption keeps the previous text, but the ring always moves; 40
    // becomes 0.4.
    const QString caption = progressCaption(captionKey, percent);
    if (!caption.isEmpty())
        applyCaption(caption);
    progressView->setProgress(percent / 100.0);
}

void ScanVC::applyCaption(const QString &caption)
{
    lblProgressPercent->setTextFormat(Qt::RichText);
    // The first six characters are coloured with Palette::white and the rest keep the style-sheet
    // colour.
    lblProgressPercent->setText(makeProgressText(caption, 0, 6));
}

void ScanVC::viewWillAppear()
{
    // A sheet shown again after the cancel sheet, while paused, keeps its whole state and its
    // worker; nothing is reset.
    if (isScanPaused)
        return;
    // A sheet shown again starts a new run.
    m_closed = false;
    m_finalized = false;
    m_summaryShown = false;
    m_problems.clear();
    m_deletion.reset();
    lblFinish->setText(localizedText(QStringLiteral("IDS_TWK_195")));
    lblProccedFiles->setText(QString());
    lblTitle->setText(localizedText(QStringLiteral("IDS_TWK_1")));
    progressView->notifyViewRedesigned();
    progressView->setProgress(0.0);
    lblProgressPercent->setAlignment(Qt::AlignCenter);
    // While this is true, the stop button pauses the work. It is cleared once the work completes,
    // so later taps do nothing.
    m_isFinished = true;
    btnFinish->setEnabled(true);
    // Switches left over from a stopped run are cleared, so they do not stop the new run at once.
    setPaused(false);
    setFirstStepAbort(false);
    setSecondStepAbort(false);

    UserDefaults &defaults = UserDefaults::standard();
    // A scan request takes precedence over a delete request; with neither set, the sheet shows but
    // starts no work.
    if (defaults.boolForKey(SettingsKey::isScan))
        setUpScan();
    else if (defaults.boolForKey(SettingsKey::isDelete))
        setUpDelete();
    // Both requests are consumed, so the next show does nothing unless a request is set again.
    defaults.setBool(SettingsKey::isScan, false);
    defaults.setBool(SettingsKey::isDelete, false);
}

void ScanVC::viewDidAppear()
{
    if (isScanPaused)
        return;
    rotateContinuously(2.0);
}

void ScanVC::rotateContinuously(double seconds)
{
    // Only one named rotation runs at a time; a second call while it is running does nothing.
    if (imgView->hasAnimation(QStringLiteral("rotation")))
        return;
    imgView->setAnchorPoint(0.5, 0.5);
    // Turns the image through −2π every `seconds`, which is two seconds per turn when called from
    // viewDidAppear.
    imgView->addRotation(QStringLiteral("rotation"), -2.0 * M_PI, seconds);
}

void ScanVC::startRotating(double angle, double seconds)
{
    // The rotation is unnamed, so hasAnimation in rotateContinuously does not see it.
    imgView->addRotation(QString(), angle, seconds);
    platform::printLine(QStringLiteral("Start rotating"));
}

// ---- scan

QString ScanVC::unreadSummary() const
{
    const QString given = QString::number(givenFileCount);
    // Picks the message by which counts are non-zero. Both non-zero gives three values (unread,
    // given, refused), one non-zero gives that count and the given count, and none gives an empty
    // string.
    if (unreadFileCount > 0 && refusedFileCount > 0)
        return substitutePlaceholders(localizedText(QStringLiteral("IDS_TWK_8909")),
                                      {QString::number(unreadFileCount), given, QString::number(refusedFileCount)});
    if (unreadFileCount > 0)
        return substitutePlaceholders(localizedText(QStringLiteral("IDS_TWK_8907")),
                                      {QString::number(unreadFileCount), given});
    if (refusedFileCount > 0)
        return substitutePlaceholders(localizedText(QStringLiteral("IDS_TWK_8908")),
                                      {QString::number(refusedFileCount), given});
    return QString();
}

double ScanVC::closingDelay() const
{
    // A fifth of a second a word after the usual second, up to six seconds: the nothing-found
    // screen shows the summary again for as long as the user likes.
    const QString summary = unreadSummary();
    if (summary.isEmpty())
        return 1.0;
    const qsizetype words = summary.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
    // A 12-word summary gives 1 + 0.2 × 12 = 3.4 s; 30 words would give 7 s, capped at 6.
    return std::min(6.0, 1.0 + 0.2 * double(words));
}

void ScanVC::setUpScan()
{
    // The previous run's groups, keys and counters are cleared before the worker starts, so a
    // dropped result leaves nothing stale behind.
    sendData = ImageGroups{};
    sendKeys.reset();
    givenFileCount = 0;
    unreadFileCount = 0;
    refusedFileCount = 0;
    lbltotalDuplicateFiles->setText(QStringLiteral("0"));
    lblTotalSelectedFiles->setText(QStringLiteral("0"));
    showIcon(imgViewAlertLeft, iconAlert());
    showIcon(imgViewAlertRight, iconInfo());
    showStepProgress(QStringLiteral("IDS_TWK_35"), 0);
    lblFileURL->setText(localizedText(QStringLiteral("IDS_TWK_43")));
    lblDuplicatePhotosSelected->setText(localizedText(QStringLiteral("IDS_TWK_41")));
    lblDuplicatePhotosCleaned->setText(localizedText(QStringLiteral("IDS_TWK_42")));
    // Only a stored non-negative value replaces minimumFileSize; with none stored, the current
    // value is kept.
    if (const auto stored = UserDefaults::standard().storedIntegerForKey(SettingsKey::minimumFileSize);
        stored && *stored >= 0)
        minimumFileSize = quint64(*stored);
    // Runs before startScanWork, which copies initialDirectories for the worker.
    removePhotosLibraryRoots();
    startScanWork();
}

void ScanVC::removePhotosLibraryRoots()
{
    ScanEngine::removePhotosLibraryRoots(initialDirectories);
}

bool ScanVC::runOnWorker(std::function<void()> fn)
{
    // The queue is created on first use and reused for every later job of this sheet.
    if (!m_workQueue)
        m_workQueue = std::make_unique<platform::Dispatch::SerialQueue>();
    // m_working is set before queueing, so it is already true while the job waits. A refused start
    // clears it again and returns false, and the caller then shows workRefused.
    m_working = true;
    if (m_workQueue->async(std::move(fn)))
        return true;
    m_working = false;
    return false;
}

void ScanVC::workRefused(const QString &messageKey)
{
    // The queue logged the refusal; the user is told, and the sheet goes as after a stop.
    const QString reason = m_workQueue ? m_workQueue->lastStartFailure() : QString();
    const QString message = localizedText(messageKey);
    const QString informative = substitutePlaceholders(localizedText(QStringLiteral("IDS_TWK_8912")), {reason});
    lblFileURL->setText(message);
    // The alert belongs to the parent's window, so it outlives this sheet's removeView. Without a
    // parent it is application-modal.
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    auto *alert = makeAlert(owner, QStringLiteral("workRefusedAlert"), QMessageBox::Warning, message, message,
                            informative, {{localizedText(QStringLiteral("IDS_TWK_194"))}});
    // Escape triggers the single button, so the alert cannot be left without an answer.
    alert->setEscapeButton(alert->defaultButton());
    alert->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    keepAlertFrameless(alert);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    m_refusedAlert = alert;
    alert->open();
    emit workEnded();
    // The sheet closes through the same once-only path as after a stop.
    removeView();
}

void ScanVC::startScanWork()
{
    // The worker gets the roots, the kind of scan and the settings by value, and the switches.
    auto roots = initialDirectories;
    const bool similar = isSimilarScan;
    ScanSettings settings = ScanSettings::snapshot();
    settings.minimumFileSize = minimumFileSize;
    auto flags = m_flags;
    auto progress = std::make_shared<SheetScanProgress>(this);
    // The worker clears this as it finishes; the sheet outlives its worker (its destructor waits).
    std::atomic<bool> *finished = &m_isFinished;
    QPointer<ScanVC> self = this;
    const bool started = runOnWorker([self, roots, similar, settings, flags, progress, finished] {
        ScanEngine engine(flags, settings, progress.get());
        ScanOutcome outcome = engine.sendDataToScanVC(roots, similar);
        // Cleared on the worker only for a completed, unstopped scan, so a tap arriving before the
        // main-thread handler runs no longer opens the pause sheet.
        if (outcome.completed && !flags->isFirstStepAbort && !flags->isSecondStepAbort) {
            // From here on the stop button no longer pauses.
            *finished = false;
            platform::printLine(QStringLiteral("Dismiss vc 3"));
        }
        mainAsync([self, outcome = std::move(outcome)]() mutable {
            if (!self)
                return;
            // m_working is cleared and workEnded emitted before the drop check, so listeners hear
            // of the end even when the result is dropped.
            self->m_working = false;
            emit self->workEnded();
            // A result that arrives after a stop is dropped.
            if (!outcome.completed || self->isClosed() || self->isFirstStepAbort() || self->isSecondStepAbort())
                return;
            self->sendData = std::move(outcome.sendData);
            self->sendKeys = std::move(outcome.fileKeys);
            self->givenFileCount = outcome.givenCount;
            self->unreadFileCount = outcome.unreadCount;
            self->refusedFileCount = outcome.refusedCount;
            // Files the scan could not read are counted where the user sees the scan end, for as
            // long as it takes to read that.
            if (const QString unread = self->unreadSummary(); !unread.isEmpty())
                self->lblFileURL->setText(unread);
            self->m_isFinished = false;
            // The stop button is disabled while the summary is read. The timer's context object
            // drops the close if the sheet is destroyed first.
            self->btnFinish->setEnabled(false);
            QPointer<ScanVC> sheet = self.data();
            mainAfter(
                self->closingDelay(),
                [sheet] {
                    if (sheet)
                        sheet->closeVC();
                },
                sheet.data());
        });
    });
    // A refused start tells the user the scan could not begin and closes the sheet.
    if (!started)
        workRefused(QStringLiteral("IDS_TWK_8910"));
}

void ScanVC::tappedFinish()
{
    // Taps count only while the work runs. After completion or a deletion, m_isFinished is false
    // and the tap is ignored.
    if (m_isFinished)
        pauseScan();
}

void ScanVC::pauseScan()
{
    // The worker waits on the pause, and isScanPaused makes both appearance handlers skip while
    // the cancel sheet is up.
    setPaused(true);
    isScanPaused = true;
    imgView->removeAllAnimations();
    platform::printLine(QStringLiteral("Stop rotating"));
    QWidget *cancel = cancelScanningVC();
    // Tells the cancel sheet which scan sheet to act on; removeView later checks this link before
    // dismissing it.
    if (auto *typed = qobject_cast<CancelScanningVC *>(cancel))
        typed->setScanSheet(this);
    platform::SheetPresenter::presentAsSheet(cancel, this);
}

void ScanVC::closeVC()
{
    platform::printLine(QStringLiteral("Dismiss vc: 2 1"));
    // The full ring for the last step is drawn on the next main-loop turn, and only for an
    // unstopped run.
    if (!isFirstStepAbort() && !isSecondStepAbort()) {
        QPointer<ScanVC> self = this;
        mainAsync([self] {
            if (self)
                self->showStepProgress(QStringLiteral("IDS_TWK_36"), 100);
        });
    }
    platform::printLine(QStringLiteral("Dismiss vc: 2 2"));
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // The groups travel by value in the notification; the records are shared with the results.
    const ScanPublication publication = ScanPublication::decide(sendData, isSimilarScan, std::move(sendKeys));
    if (publication.kind == ScanPublication::Kind::NoSimilarPhotosFound) {
        // Announced half a second after the sheet is gone (dismissSelfVC), or after the registry let
        // go of it before that.
        m_announceNothingFound = true;
    } else if (publication.kind == ScanPublication::Kind::SelectedFiles) {
        // Takes effect only for the SelectedFiles outcome; the other outcomes post no groups.
        thumbnailVC(); // the grid that takes the groups exists before they are published
        center.post(NotificationName::callVCFromScanVC);
        center.post(NotificationName::selectedFiles, publication.userInfo);
    }
    // Posted for every outcome, after the publication.
    center.post(NotificationName::hideTopBlackLayer);
    center.post(NotificationName::closeToExitVC);
    // removeView then stops the switches and dismisses the sheet after its delay.
    removeView();
}

void ScanVC::showAlertFromScan()
{
    postNoSimilarPhotosFound();
}

void ScanVC::removeView()
{
    if (m_closed)
        return; // the sheet closes once, whichever step asks first
    m_closed = true;
    // The stop, then the end of the pause; a stop sheet still up over a job that ended meanwhile
    // goes with this sheet.
    stopWork();
    // Only a presented cancel sheet linked to this sheet is dismissed. isScanPaused is cleared so
    // this sheet is not treated as paused the next time it shows.
    if (auto *cancel = AllViewControllers::cached<CancelScanningVC>(ScreenName::cancelScanning);
        cancel && cancel->scanSheet() == this && platform::SheetPresenter::isPresented(cancel)) {
        platform::SheetPresenter::dismissSheet(cancel);
        isScanPaused = false;
    }
    // A deletion still waiting for the Photos answer is released with a refusal.
    if (m_deletion)
        m_deletion->answerPhotosPermission(false);
    sendData.reset();
    sendKeys.reset();
    resetScanListWorkingCopy();
    // When files were moved, the exit notification is left out so the after-delete screens can
    // follow.
    if (!isItemDeleted && !isPresentedPhotosLibrary)
        NotificationCenter::defaultCenter().post(NotificationName::closeToExitVC);
    QPointer<ScanVC> self = this;
    mainAsync([self] {
        // Read on the next turn: a scan requested meanwhile gets the overlay hidden and the exit
        // posted again.
        if (UserDefaults::standard().boolForKey(SettingsKey::isScan)) {
            NotificationCenter::defaultCenter().post(NotificationName::hideTopBlackLayer);
            NotificationCenter::defaultCenter().post(NotificationName::closeToExitVC);
        }
        if (self) {
            // The sheet is dismissed 0.1 s later; the context object drops the timer if the sheet
            // is destroyed first.
            mainAfter(
                0.1,
                [self] {
                    if (self)
                        self->dismissSelfVC();
                },
                self.data());
        }
    });
}

void ScanVC::dismissSelfVC()
{
    dismissSheetOrHide(this);
    // The exchange clears the flag, so the announcement is made once and the destructor does not
    // repeat it.
    if (std::exchange(m_announceNothingFound, false)) {
        QPointer<ScanVC> self = this;
        // If the sheet is destroyed within the half second, the notification is posted directly.
        mainAfter(0.5, [self] {
            if (self)
                self->showAlertFromScan();
            else
                postNoSimilarPhotosFound();
        });
    }
}

// ---- deletion

void ScanVC::setUpDelete()
{
    // The two alert-line icons swap places compared with setUpScan.
    showIcon(imgViewAlertLeft, iconInfo());
    showIcon(imgViewAlertRight, iconAlert());
    lblDuplicatePhotosSelected->setText(localizedText(QStringLiteral("IDS_TWK_298")));
    lblDuplicatePhotosCleaned->setText(localizedText(QStringLiteral("IDS_TWK_299")));
    // PlainText keeps the "%" text literal; showDeletionProgress writes plain percentages into
    // this label later.
    lblProgressPercent->setTextFormat(Qt::PlainText);
    lblProgressPercent->setText(QStringLiteral("0%"));
    lbltotalDuplicateFiles->setText(QStringLiteral("0"));

    // The marks and the files they point at are copied here, on the main thread; the worker sees
    // only this copy.
    const ResultState &state = ResultState::shared();
    totalSelectedFiles = state.markedFileCount();
    lblTotalSelectedFiles->setText(QString::number(totalSelectedFiles));
    lblFileURL->setText(QString());
    // Each group with marks overwrites the label, so it ends on the first marked file of the last
    // such group.
    for (size_t g = 0; g < state.selectedIndexArray.size(); ++g) {
        const auto &marks = state.selectedIndexArray[g];
        if (marks.empty())
            continue;
        if (const ImageFilePtr file = state.shownFile(int(g), marks.front()))
            lblFileURL->setText(file->path());
    }

    // A sheet that already deleted once starts from clean counters, whether or not it finds work.
    resetDeletionState();
    std::vector<DeletionItem> items = makeDeletionSnapshot(state);
    if (items.empty()) {
        // Nothing to delete: the sheet goes at once instead of staying up.
        QPointer<ScanVC> self = this;
        mainAsync([self] {
            if (self) {
                // The stop button stops pausing, and the sheet closes on the next turn without
                // starting a worker.
                self->m_isFinished = false;
                self->removeSelfViewAfterDelete();
            }
        });
        return;
    }
    deleteSelectedFiles(std::move(items));
}

void ScanVC::resetDeletionState()
{
    deletedItems.clear();
    isItemDeleted = false;
    photoLibraryItemsIds.clear();
    isPresentedView = false;
    isPresentedPhotosLibrary = false;
    totalRemovePhotoLibrary = 0;
    totalSizeRemovePhotoLibrary = 0;
    totalRemoveTrash = 0;
    totalSizeRemoveTrash = 0;
    m_permissionCache.reset();
    m_problems.clear();
    m_finalized = false;
    m_summaryShown = false;
}

void ScanVC::deleteSelectedFiles(std::vector<DeletionItem> items)
{
    QPointer<ScanVC> self = this;
    DeletionJob::Callbacks callbacks;
    // Runs on the worker thread; only the copied path crosses to the main thread.
    callbacks.visiting = [self](const DeletionProgress &progress) {
        const QString path = progress.currentPath;
        mainAsync([self, path] {
            if (self && !self->isClosed())
                self->lblFileURL->setText(path);
        });
    };
    callbacks.progressed = [self](const DeletionProgress &progress) {
        mainAsync([self, progress] {
            if (self && !self->isClosed())
                self->showDeletionProgress(progress);
        });
    };
    // The job's request reaches requestPhotosPermission on the main thread, and the job gets its
    // reply through answerPhotosPermission.
    callbacks.requestPhotosPermission = [self] {
        mainAsync([self] {
            if (self)
                self->requestPhotosPermission();
        });
    };
    // The job is shared by the sheet, which cancels it and answers permission requests, and by the
    // worker lambda, which runs it.
    m_deletion = std::make_shared<DeletionJob>(std::move(items), m_flags, std::move(callbacks));
    auto job = m_deletion;
    const bool started = runOnWorker([self, job] {
        DeletionOutcome outcome = job->deleteSelectedFiles();
        mainAsync([self, outcome = std::move(outcome)]() mutable {
            if (!self)
                return;
            self->m_working = false;
            // finalizeDelete runs before workEnded, so listeners see the counts and results
            // already updated.
            self->m_isFinished = false;
            self->finalizeDelete(std::move(outcome));
            emit self->workEnded();
        });
    });
    if (!started)
        workRefused(QStringLiteral("IDS_TWK_8911"));
}

void ScanVC::showDeletionProgress(const DeletionProgress &progress)
{
    // The shown count adds Photos items only when Photos may be driven. The check is cached after
    // its first use, and resetDeletionState clears the cache.
    qint64 shown = progress.trashed;
    if (progress.photosFound > 0) {
        if (!m_permissionCache)
            m_permissionCache = photosAutomationAllowed();
        if (*m_permissionCache)
            shown += progress.photosFound;
    }
    // The share of the marked files that left their place (Photos items counted as found, whatever
    // the permission).
    const qint64 removed = progress.trashed + progress.photosFound;
    // With total 10, trashed 3 and photosFound 2, the result is 50%. A zero total shows 0% instead
    // of dividing by zero.
    const int percent = progress.total > 0 ? int(removed * 100 / progress.total) : 0;
    lbltotalDuplicateFiles->setText(QString::number(shown));
    lblProgressPercent->setText(QString::number(percent) + QLatin1Char('%'));
    progressView->setProgress(percent / 100.0);
}

bool ScanVC::photosAutomationAllowed() const
{
    int error = 0;
    const auto count = platform::PhotosApp::shared().countMediaItems(&error);
    if (!count && error != 0) {
        platform::printLine(QStringLiteral("error: %1").arg(error));
    }
    // Returns false only when counting failed with the automation-refused error; any other failure
    // counts as allowed.
    return !(!count && error == platform::PhotosApp::automationRefusedError);
}

void ScanVC::requestPhotosPermission()
{
    if (!m_deletion)
        return;
    // Permission already given: the job is answered at once and no alert is shown.
    if (photosAutomationAllowed()) {
        m_deletion->answerPhotosPermission(true);
        return;
    }
    m_errorAutomation = true;
    alertAutomationPermission();
}

void ScanVC::alertAutomationPermission()
{
    const QString message = QStringLiteral("Twinsift needs your permission and to fix duplicate Photos");
    QList<QAbstractButton *> buttons;
    auto *alert =
        makeAlert(this, QStringLiteral("automationAlert"), QMessageBox::Warning, message, message,
                  QStringLiteral("Twinsift does not have access permission to 'Photos' App.\n"
                                 "Kindly authorize Twinsift  to access 'Photos' App by following the below steps:\n"
                                 "1. Open System Preferences from Application Folder or Launchpad.\n"
                                 "2. Click on 'Security & Privacy' tab.\n"
                                 "3. Select 'Privacy' tab from the top menu.\n"
                                 "4. In the left menu, scroll down and select 'Automation'.\n"
                                 "5. In the right panel list, find and select Twinsift.\n"
                                 "6. Check the 'Photos' checkbox below Twinsift."),
                  {{QStringLiteral("Open System Preferences"), QMessageBox::AcceptRole},
                   {QStringLiteral("OK"), QMessageBox::RejectRole}},
                  &buttons);
    // makeAlert fills the list in the order the buttons were given, so the first one is the open
    // button.
    QAbstractButton *open = buttons.constFirst();
    alert->setWindowModality(Qt::WindowModal);
    keepAlertFrameless(alert);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    m_automationAlert = alert;
    QPointer<ScanVC> self = this;
    // Every way of closing the alert answers the job. Only the open button, with the consent
    // stored, answers true, so the deletion never waits forever.
    connect(alert, &QMessageBox::finished, this, [self, alert, open](int) {
        if (!self)
            return;
        // There is no system settings page for this on Linux: the first button itself gives the
        // consent, which is stored, and the Photos items of this deletion go ahead.
        const bool allowed = alert->clickedButton() == open && platform::PhotosApp::shared().setAutomationAllowed(true);
        self->m_errorAutomation = false;
        if (self->m_deletion)
            self->m_deletion->answerPhotosPermission(allowed);
    });
    alert->open();
}

void ScanVC::finalizeDelete(DeletionOutcome outcome)
{
    // Runs once per run; viewWillAppear and resetDeletionState clear m_finalized.
    if (m_finalized)
        return;
    m_finalized = true;

    m_problems = outcome.problems;
    totalRemoveTrash = outcome.totalRemoveTrash;
    totalSizeRemoveTrash = outcome.totalSizeRemoveTrash;
    // At this point, only files moved to the Trash count as deleted.
    isItemDeleted = totalRemoveTrash > 0;
    deletedItems.clear();
    for (const QString &url : outcome.trashedUrls)
        deletedItems.append(url);

    // Photos items: handed to the album only when the walk was not stopped and Photos may be
    // driven; they count as moved only when the album took them.
    const bool stopped = outcome.stopped || isClosed();
    if (!outcome.photoItems.empty() && !stopped) {
        if (!outcome.photosPermissionRefused && photosAutomationAllowed()) {
            QStringList ids;
            std::vector<const DeletionItem *> handed;
            for (const DeletionItem &item : outcome.photoItems) {
                // Items without a photo id are never handed to the album and become MoveFailed
                // problems instead.
                if (item.photoId && !item.photoId->isEmpty()) {
                    ids.append(*item.photoId);
                    handed.push_back(&item);
                } else {
                    m_problems.push_back(
                        {DeletionProblem::Kind::MoveFailed, item.path, localizedText(QStringLiteral("IDS_TWK_6004"))});
                }
            }
            // Counts and deletedItems grow only when the album move succeeds; if it fails, every
            // handed item becomes a problem.
            if (!ids.isEmpty() && MVNMemory().movePhotosInPhotoLibrary(ids)) {
                photoLibraryItemsIds = ids;
                isPresentedPhotosLibrary = true;
                for (const DeletionItem *item : handed) {
                    ++totalRemovePhotoLibrary;
                    if (item->scanned)
                        totalSizeRemovePhotoLibrary += item->scanned->size;
                    deletedItems.append(item->absoluteUrl);
                }
            } else {
                for (const DeletionItem *item : handed)
                    m_problems.push_back(
                        {DeletionProblem::Kind::MoveFailed, item->path, localizedText(QStringLiteral("IDS_TWK_6004"))});
            }
        } else if (totalRemoveTrash == 0) {
            // Photos refused and nothing went to the Trash: nothing changed, the sheet just goes.
            QPointer<ScanVC> self = this;
            mainAfter(0.2, [self] {
                if (self)
                    self->removeSelfViewAfterDelete();
            });
            return;
        }
    }

    // The after-delete view is shown only when something went to the Trash.
    isPresentedView = isItemDeleted;
    photosMovedCountText = QString::number(totalRemovePhotoLibrary);
    photosMovedSizeText = MVNAssistance::sizeText(totalSizeRemovePhotoLibrary);
    trashedCountText = QString::number(totalRemoveTrash);
    trashedSizeText = MVNAssistance::sizeText(totalSizeRemoveTrash);

    // What really left its place leaves the groups. Every file left in place keeps its mark (the
    // mark lists follow the remaining groups, so no mark points at a shifted file): the user can
    // look at it, scan again or try once more.
    removeDeletedFromResults(ResultState::shared(), deletedItems);
    // The results screen redraws its marks only if it has already been created.
    if (auto *results = qobject_cast<ScanResultVC *>(AllViewControllers::cachedController(ScreenName::scanResult)))
        results->showMarksAfterDeletion();

    QPointer<ScanVC> self = this;
    // The summary is requested 0.3 s later, after the sheet's removal starts at 0.2 s.
    mainAfter(0.3, [self] {
        if (self)
            self->displayDeletedItems();
    });
    mainAfter(0.2, [self] {
        if (self)
            self->removeSelfViewAfterDelete();
    });
}

void ScanVC::displayDeletedItems()
{
    // m_summaryShown keeps a second scheduled call from posting again.
    if (m_summaryShown)
        return;
    m_summaryShown = true;

    refreshResultTotals();
    movedToPhotosAlbum = false;
    // Checked after removeDeletedFromResults and refreshResultTotals, so it reflects the groups
    // that remain.
    const bool resultsLeft = !ResultState::shared().allImages.empty();
    auto *status = qobject_cast<AfterDeleteStatusVC *>(afterDeleteStatusVC());
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Trash moves take precedence. A Photos-only run with results left goes to
    // afterMoveInPhotoLibrary, and with none left to the after-delete view. If nothing moved, no
    // screen is posted.
    if (isPresentedView) {
        if (status) {
            status->isTrashed = true;
            status->isPhotoLibrary = isPresentedPhotosLibrary;
            status->isResult = resultsLeft;
        }
        center.post(NotificationName::presentAfterDeleteView);
    } else if (isPresentedPhotosLibrary) {
        if (status) {
            status->isTrashed = false;
            status->isPhotoLibrary = true;
            status->isResult = resultsLeft;
        }
        if (resultsLeft) {
            movedToPhotosAlbum = true;
            center.post(NotificationName::afterMoveInPhotoLibrary);
        } else {
            center.post(NotificationName::presentAfterDeleteView);
        }
    }
    // Problems are reported after the screens are requested, whichever screen, if any, follows.
    if (!m_problems.empty())
        showProblemsAlert();
}

void ScanVC::showProblemsAlert()
{
    // Shown as the program's other questions are: the message as the title, the texts given room,
    // one button with the program's own title.
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    // The title and details both come from the problem list that finalizeDelete built.
    const QString message = problemsMessage(m_problems);
    auto *alert = makeAlert(owner, QStringLiteral("deletionProblemsAlert"), QMessageBox::Warning, message, message,
                            problemsDetails(m_problems), {{localizedText(QStringLiteral("IDS_TWK_194"))}});
    alert->setEscapeButton(alert->defaultButton());
    alert->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    keepAlertFrameless(alert);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    m_problemsAlert = alert;
    alert->open();
}

void ScanVC::removeSelfViewAfterDelete()
{
    platform::printLine(QStringLiteral("Dismiss vc: 1"));
    // Shares removeView's once-only guard with the scan path and with workRefused.
    removeView();
}
