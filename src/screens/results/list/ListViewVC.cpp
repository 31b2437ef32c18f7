/*
 * Shows the scan results as a list of painted rows. A scrolling document holds a caption bar above
 * a collection view, and an outer vertical scroll bar mirrors the view's own hidden one. One
 * static function, columnRect, gives the column geometry to both caption placement and row
 * painting, so the captions line up over the cells. Row texts are built on first paint and cached
 * per file until the next reload. Icons come from a thumbnail loader that is fed the visible rows
 * plus one screen above and one below. Selecting a row moves the highlight border and sends the
 * file to the details panel and the preview.
 */
#include "screens/results/list/ListViewVC.h"
#include "screens/shell/ScreenNames.h"

#include "model/Palette.h"
#include "model/TextLookup.h"
#include "screens/results/FilePropertiesVC.h"
#include "screens/results/HeaderViewList.h"
#include "screens/results/QuickLook.h"
#include "screens/results/ResultPreview.h"
#include "screens/results/ScanResultVC.h"
#include "screens/results/grid/ResultIcons.h"
#include "screens/results/grid/ThumbnailLoader.h"
#include "screens/results/grid/ThumbnailVC.h"
#include "screens/results/list/CollectionViewItemList.h"
#include "screens/shell/AllViewControllers.h"
#include "services/MVNAssistance.h"

#include <QEvent>
#include <QHelpEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kRowHeight = 36;
constexpr int kHeaderHeight = 36;
constexpr int kInsetSide = 20;
constexpr int kCaptionHeight = 28;
constexpr int kIconSide = 30;
// Width of the fixed columns after the name; the path takes what is left.
constexpr int kTextStart = 76;
// Fixed column widths after the name column, each drawn 10 points narrower to leave a gap; they
// sum to 220 + 90 + 2·150 + 3·70 = 820. The name column starts kTextStart (76) points into the
// row, past the check box and icon.
constexpr int kNameWidth = 220;
constexpr int kSizeWidth = 90;
constexpr int kDateWidth = 150;
constexpr int kNumberWidth = 70;
// The path column takes what a row has left over but never less than this. So rows narrower than
// 76 + 820 + 8 + 160 = 1064 let the later columns run past the row's right edge.
constexpr int kMinPathWidth = 160;

// Formats as abbreviated month, day and four-digit year, then a comma and the locale's short time
// form.
QString dateTimeText(const QDateTime &date)
{
    const QLocale locale;
    return locale.toString(date.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ")
        + locale.toString(date.time(), QLocale::ShortFormat);
}

// The decimal text of a property that holds a whole number; empty for anything else.
QString integerText(const QVariantMap &properties, const char *key)
{
    // A missing or non-whole-number property gives no value, so the cell stays empty.
    const auto value = FilePropertiesVC::integerValue(properties.value(QLatin1String(key)));
    return value ? QString::number(*value) : QString();
}

// Bold caption in the detail text colour, parented to the caption bar and named so it can be found
// by object name.
QLabel *captionLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setStyleSheet(QStringLiteral("color: " TWINSIFT_DETAIL_TEXT_CSS "; font-weight: bold;"));
    return label;
}

} // namespace

ListViewVC::ListViewVC(QWidget *parent)
    : ResultViewController(parent)
{
    setObjectName(QStringLiteral("ListView"));
    // The loader's first argument is 64 × 1024 × 1024, computed in 64-bit arithmetic.
    loader_ = new ThumbnailLoader(64LL * 1024 * 1024, this);

    // The rows and their captions form a document that scrolls sideways when the list is narrower;
    // the vertical scroll bar sits outside it so that it is always in sight.
    documentArea_ = new QScrollArea(this);
    documentArea_->setObjectName(QStringLiteral("documentArea"));
    documentArea_->setFrameShape(QFrame::NoFrame);
    // Resizable, so the document fills the area when the area is wider; setDocumentWidth's minimum
    // width is what forces sideways scrolling when it is narrower.
    documentArea_->setWidgetResizable(true);
    // Vertical scrolling happens inside the collection view and is shown by vbar_ beside the area,
    // so this area never scrolls vertically.
    documentArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    documentArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    documentArea_->setFocusPolicy(Qt::NoFocus);
    document_ = new QWidget;
    document_->setObjectName(QStringLiteral("listDocument"));
    captionBar_ = new QWidget(document_);
    captionBar_->setObjectName(QStringLiteral("captionBar"));
    captionBar_->setFixedHeight(kCaptionHeight);
    // The caption bar fills its background with the header colour instead of showing the document
    // behind it.
    captionBar_->setAutoFillBackground(true);
    QPalette captionPalette = captionBar_->palette();
    captionPalette.setColor(QPalette::Window, Palette::headerBackground);
    captionBar_->setPalette(captionPalette);
    lblGroupCap = captionLabel(captionBar_, "lblGroupCap");
    lblFileNameCap = captionLabel(captionBar_, "lblFileNameCap");
    lblPathCap = captionLabel(captionBar_, "lblPathCap");
    lblSizeCap = captionLabel(captionBar_, "lblSizeCap");
    lblCreatedCap = captionLabel(captionBar_, "lblCreatedCap");
    lblModifiedCap = captionLabel(captionBar_, "lblModifiedCap");
    lblFileTypeCap = captionLabel(captionBar_, "lblFileTypeCap");
    lblImageWidthCap = captionLabel(captionBar_, "lblImageWidthCap");
    lblImageHeightCap = captionLabel(captionBar_, "lblImageHeightCap");
    // Resize events on the bar reach eventFilter, which lays the captions out again for the new
    // width.
    captionBar_->installEventFilter(this);

    // Parented to the document so the rows scroll sideways together with the captions.
    collectionView = new ResultCollectionView(this, document_);
    collectionView->setObjectName(QStringLiteral("collectionView"));
    collectionView->setSelectsItems(true);
    // The view's own bar stays active but hidden; its range, steps, value and enabled state are
    // copied to vbar_.
    collectionView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = collectionView->palette();
    palette.setColor(QPalette::Base, Palette::windowBackground);
    collectionView->setPalette(palette);
    auto *documentLayout = new QVBoxLayout(document_);
    documentLayout->setContentsMargins(0, 0, 0, 0);
    documentLayout->setSpacing(0);
    documentLayout->addWidget(captionBar_);
    documentLayout->addWidget(collectionView, 1);
    documentArea_->setWidget(document_);

    vbar_ = new QScrollBar(Qt::Vertical, this);
    vbar_->setObjectName(QStringLiteral("rowScrollBar"));
    vbar_->setFocusPolicy(Qt::NoFocus);
    QScrollBar *inner = collectionView->verticalScrollBar();
    // Value changes flow both ways between the two bars; QScrollBar emits valueChanged only on a
    // real change, so the pair does not loop.
    connect(inner, &QScrollBar::rangeChanged, this, [this] { syncScrollBar(); });
    connect(inner, &QScrollBar::valueChanged, vbar_, &QScrollBar::setValue);
    connect(vbar_, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    // Enable and disable changes on the inner bar are mirrored to vbar_ in eventFilter.
    inner->installEventFilter(this);
    // The viewport is watched for mouse moves (check box cursor) and tool tip requests.
    collectionView->viewport()->installEventFilter(this);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(documentArea_, 0, 0);
    layout->addWidget(vbar_, 0, 1);
    // Keyboard focus given to this controller goes to the rows, so arrow keys move the selection.
    setFocusProxy(collectionView);

    // Any finished thumbnail repaints the whole viewport, because the row it belongs to is not
    // looked up.
    connect(loader_, &ThumbnailLoader::thumbnailReady, this, [this] { collectionView->viewport()->update(); });
    connect(collectionView, &ResultCollectionView::checkBoxClicked, this, &ListViewVC::tappedCheckBox);
    connect(collectionView, &ResultCollectionView::itemSelected, this, &ListViewVC::showSelectedListFile);
    connect(collectionView, &ResultCollectionView::itemDeselected, this, &ListViewVC::clearListSelectionBorder);
    connect(collectionView, &ResultCollectionView::itemDoubleClicked, this, &ListViewVC::quickLookItem);
    connect(collectionView, &ResultCollectionView::itemContextMenuRequested, this, &ListViewVC::showItemMenu);

    // Called last, after all caption labels exist, since it sets their texts.
    viewDidLoad();
}

ListViewVC::~ListViewVC() = default;

void ListViewVC::viewDidLoad()
{
    // Each caption label paired with its key in the language table.
    const std::pair<QLabel *, const char *> captions[] = {
        {lblGroupCap, "IDS_TWK_57"},    {lblFileNameCap, "IDS_TWK_59"},   {lblPathCap, "IDS_TWK_81"},
        {lblSizeCap, "IDS_TWK_82"},     {lblCreatedCap, "IDS_TWK_83"},    {lblModifiedCap, "IDS_TWK_84"},
        {lblFileTypeCap, "IDS_TWK_68"}, {lblImageWidthCap, "IDS_TWK_69"}, {lblImageHeightCap, "IDS_TWK_70"},
    };
    for (const auto &[label, key] : captions)
        label->setText(localizedText(QLatin1String(key)));
    // Layout metrics are applied after the captions are filled in.
    configureListLayout();
}

void ListViewVC::configureListLayout()
{
    SectionLayout::Metrics metrics;
    metrics.fullWidthItems = true;
    metrics.itemHeight = kRowHeight;
    metrics.headerHeight = kHeaderHeight;
    metrics.insetTop = 5;
    metrics.insetBottom = 5;
    metrics.insetLeft = kInsetSide;
    metrics.insetRight = kInsetSide;
    metrics.interItemSpacing = 10;
    metrics.lineSpacing = 10;
    collectionView->setMetrics(metrics);
}

void ListViewVC::setDocumentWidth(int width)
{
    // Negative widths are clamped to 0.
    documentWidth_ = std::max(0, width);
    document_->setMinimumWidth(documentWidth_);
}

void ListViewVC::syncScrollBar()
{
    const QScrollBar *inner = collectionView->verticalScrollBar();
    // Copies the inner bar's full state, not just the value, whenever its range changes.
    vbar_->setRange(inner->minimum(), inner->maximum());
    vbar_->setPageStep(inner->pageStep());
    vbar_->setSingleStep(inner->singleStep());
    vbar_->setValue(inner->value());
}

bool ListViewVC::eventFilter(QObject *watched, QEvent *event)
{
    // Only the tool tip branch consumes its event (returns true); every other event is passed on
    // to the base class after its side effect.
    if (watched == collectionView->verticalScrollBar() && event->type() == QEvent::EnabledChange)
        vbar_->setEnabled(collectionView->verticalScrollBar()->isEnabled());
    else if (watched == captionBar_ && event->type() == QEvent::Resize)
        placeCaptions();
    else if (watched == collectionView->viewport() && event->type() == QEvent::MouseMove)
        updateCheckBoxCursor(static_cast<QMouseEvent *>(event)->position().toPoint());
    else if (watched == collectionView->viewport() && event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString tip = toolTipAt(help->pos());
        // An empty tip hides any tip still showing from an earlier point.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, collectionView->viewport());
        return true;
    }
    return ResultViewController::eventFilter(watched, event);
}

QString ListViewVC::toolTipAt(const QPoint &point) const
{
    // Gives a (section, item) pair, or nothing over empty space or headers.
    const auto item = collectionView->itemAtViewportPoint(point);
    if (!item)
        return QString();
    const ImageFilePtr file = resultState().shownFile(item->first, item->second);
    // A tip is given only when the point lies inside the icon square of a row that shows a file.
    if (!file || !columnRect(IconColumn, collectionView->visualItemRect(item->first, item->second)).contains(point))
        return QString();
    // A file with no recorded outcome from the loader gets no tip.
    if (const auto unshown = loader_->unshownOutcome(*file))
        return QuickLook::unshownReason(*unshown);
    return QString();
}

QRect ListViewVC::cellCheckBoxRect(const QRect &cell) const
{
    return columnRect(CheckBoxColumn, cell);
}

// Worked example: a row at x 20, width 1200 gives pathWidth = max(160, 1200 − 76 − 820 − 8) = 296.
// Name is at 96 (width 210), path at 316 (286), size at 612 (80) and created at 702 (140).
QRect ListViewVC::columnRect(Column column, const QRect &row)
{
    const int fixed = kNameWidth + kSizeWidth + 2 * kDateWidth + 3 * kNumberWidth;
    const int pathWidth = std::max(kMinPathWidth, row.width() - kTextStart - fixed - 8);
    int x = row.left();
    auto band = [&](int left, int width) { return QRect(x + left, row.top(), width, row.height()); };
    switch (column) {
    case CheckBoxColumn:
        // An 18 × 18 box 10 points in, centred vertically; in a 36-high row its top is 9 below the
        // row's top.
        return QRect(x + 10, row.top() + (row.height() - 18) / 2, 18, 18);
    case IconColumn:
        // A 30 × 30 square 36 points in; in a 36-high row it sits 3 below the top.
        return QRect(x + 36, row.top() + (row.height() - kIconSide) / 2, kIconSide, kIconSide);
    case NameColumn:
        return band(kTextStart, kNameWidth - 10);
    case PathColumn:
        return band(kTextStart + kNameWidth, pathWidth - 10);
    default:
        break;
    }
    // The columns from size to height follow the path one after another; the loop adds up their
    // widths until it reaches the requested one.
    int left = kTextStart + kNameWidth + pathWidth;
    const int widths[] = {kSizeWidth, kDateWidth, kDateWidth, kNumberWidth, kNumberWidth, kNumberWidth};
    for (int c = SizeColumn; c < ColumnCount; ++c) {
        const int w = widths[c - SizeColumn];
        if (c == column)
            return band(left, w - 10);
        left += w;
    }
    // ColumnCount or any value outside the enum gives an empty rectangle.
    return {};
}

void ListViewVC::placeCaptions()
{
    // The captions stand over the columns of the rows (which start after the left inset).
    const QRect row(kInsetSide, 0, std::max(1, captionBar_->width() - 2 * kInsetSide), kCaptionHeight);
    // The group caption spans the check box and icon area, from 26 to 94.
    lblGroupCap->setGeometry(QRect(row.left() + 6, 0, kTextStart - 8, kCaptionHeight));
    const std::pair<QLabel *, Column> columns[] = {
        {lblFileNameCap, NameColumn},    {lblPathCap, PathColumn},          {lblSizeCap, SizeColumn},
        {lblCreatedCap, CreatedColumn},  {lblModifiedCap, ModifiedColumn},  {lblFileTypeCap, TypeColumn},
        {lblImageWidthCap, WidthColumn}, {lblImageHeightCap, HeightColumn},
    };
    for (const auto &[label, column] : columns)
        label->setGeometry(columnRect(column, row));
}

ListViewVC::RowTexts ListViewVC::rowTexts(const ImageFile &file)
{
    RowTexts texts;
    // Name, path and the path-derived values (size, dates, type) each stay empty when unknown;
    // size and dates are read only for a local file URL.
    texts.name = file.fileName.value_or(QString());
    const QString path = file.url && file.url->isLocalFile() ? file.url->toLocalFile() : QString();
    if (!path.isEmpty()) {
        texts.path = path;
        const MVNAssistance &assistance = sharedAssistance();
        texts.size = assistance.fileSizeText(path).value_or(QString());
        if (const auto created = assistance.creationDate(path))
            texts.created = dateTimeText(*created);
        if (const auto modified = assistance.modificationDate(path))
            texts.modified = dateTimeText(*modified);
        // The text after the last dot, without the dot; empty when the name has none.
        texts.type = QFileInfo(path).suffix();
    }
    if (file.properties) {
        // Pixel width and height come from the file's properties map, not from the path, so they
        // can appear even without a local path.
        texts.width = integerText(*file.properties, "PixelWidth");
        texts.height = integerText(*file.properties, "PixelHeight");
    }
    return texts;
}

const ListViewVC::RowTexts &ListViewVC::textsFor(const ImageFile &file)
{
    // Cached by the file object's address and reused on every repaint until reloadData clears it.
    auto it = texts_.find(&file);
    if (it != texts_.end())
        return it.value();
    // Above 20000 entries the whole cache is dropped and refilled from the rows painted next.
    if (texts_.size() > 20000)
        texts_.clear();
    return texts_.insert(&file, rowTexts(file)).value();
}

void ListViewVC::recordHandMark(int group, int row, bool add)
{
    // Nothing is recorded unless the grid screen is cached. A mark is added only if absent, and
    // only the first matching entry is removed.
    if (auto *grid = AllViewControllers::cached<ThumbnailVC>(ScreenName::thumbnail)) {
        auto &paths = grid->selectedIndexPaths;
        const auto path = std::make_pair(group, row);
        const auto it = std::find(paths.begin(), paths.end(), path);
        if (add && it == paths.end())
            paths.push_back(path);
        else if (!add && it != paths.end())
            paths.erase(it);
    }
}

void ListViewVC::reloadData()
{
    // Cached texts are keyed by file address and the reload can change which files are shown, so
    // the cache is emptied first.
    texts_.clear();
    // A reload may move other files to the selected position: the selection and its border go.
    collectionView->clearSelection();
    bordered_.reset();
    ResultViewController::reloadData();
}

std::unique_ptr<ResultItem> ListViewVC::makeItem(int section, int row)
{
    return makeListRow(section, row);
}

std::unique_ptr<ResultItem> ListViewVC::makeListRow(int section, int row)
{
    // Positions without a shown file get no row object.
    if (!resultState().shownFile(section, row))
        return nullptr;
    return std::make_unique<CollectionViewItemList>(this, section, row);
}

QWidget *ListViewVC::makeHeader(QWidget *parent)
{
    auto *header = new HeaderViewList(parent);
    connectHeader(header);
    return header;
}

QRect ListViewVC::checkBoxRect(const QRect &itemRect, int, int) const
{
    // Every row puts its check box at the same place, so section and item are not needed.
    return columnRect(CheckBoxColumn, itemRect);
}

void ListViewVC::paintItem(QPainter &painter, const QRect &rect, int section, int item, bool, bool)
{
    const ImageFilePtr file = resultState().shownFile(section, item);
    if (!file)
        return;
    const QRect box = columnRect(CheckBoxColumn, rect);
    // Protected files show a lock badge in place of the check box. The check box's last argument
    // is false while a pop-up is up.
    if (file->isProtected)
        ResultIcons::paintLockBadge(painter, QRectF(box).adjusted(-1, -2, 2, 1));
    else
        ResultIcons::paintCheckBox(painter, box, resultState().isMarked(section, item), !isPopUp());

    const QRect icon = columnRect(IconColumn, rect);
    painter.fillRect(icon, ResultIcons::thumbnailBackground());
    const qreal dpr = painter.device()->devicePixelRatioF();
    // Asks for the icon side in device pixels, e.g. 30 × 2 = 60 on a 2× screen; the image stays
    // null until the loader has it.
    const QImage image = loader_->imageFor(*file, int(kIconSide * dpr));
    if (!image.isNull()) {
        QSizeF size = QSizeF(image.size());
        // Scaled to fit the 30 × 30 square with its aspect kept, e.g. 60 × 40 becomes 30 × 20,
        // then centred one point right and down of the square's centre.
        size.scale(QSizeF(icon.size()), Qt::KeepAspectRatio);
        const QRectF target(
            QPointF(icon.center().x() + 1 - size.width() / 2.0, icon.center().y() + 1 - size.height() / 2.0), size);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    } else if (const auto unshown = loader_->unshownOutcome(*file)) {
        ResultIcons::paintUnshownMark(painter, QRectF(icon).adjusted(2, 2, -2, -2),
                                      unshown->reason() == platform::DecodeOutcome::Reason::TooLarge);
    }
    if (file->isVideo)
        ResultIcons::paintVideoBadge(painter, QRectF(icon.center().x() - 8, icon.center().y() - 8, 16, 16));

    const RowTexts &texts = textsFor(*file);
    auto draw = [&painter](const QRect &r, const QString &text, Qt::TextElideMode elide, int align = Qt::AlignLeft) {
        // Each text is elided to its column's width and centred vertically.
        painter.drawText(r, Qt::AlignVCenter | align, painter.fontMetrics().elidedText(text, elide, r.width()));
    };
    painter.setPen(Palette::labelText);
    draw(columnRect(NameColumn, rect), texts.name, Qt::ElideMiddle);
    painter.setPen(Palette::detailText);
    // Paths are elided at the start, so the file end of the path stays in sight.
    draw(columnRect(PathColumn, rect), texts.path, Qt::ElideLeft);
    draw(columnRect(SizeColumn, rect), texts.size, Qt::ElideRight);
    draw(columnRect(CreatedColumn, rect), texts.created, Qt::ElideRight);
    draw(columnRect(ModifiedColumn, rect), texts.modified, Qt::ElideRight);
    draw(columnRect(TypeColumn, rect), texts.type, Qt::ElideRight);
    draw(columnRect(WidthColumn, rect), texts.width, Qt::ElideRight);
    draw(columnRect(HeightColumn, rect), texts.height, Qt::ElideRight);

    // Only the row in bordered_ gets the highlight colour. The rectangle shrinks by one so the
    // 1-pixel pen stays inside the row.
    const bool highlighted = bordered_ == ResultCollectionView::IndexPath(section, item);
    painter.setPen(QPen(highlighted ? ResultIcons::cellHighlightColor() : ResultIcons::cellBorderColor(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
}

void ListViewVC::visibleItemsChanged(const std::vector<ResultCollectionView::IndexPath> &items)
{
    // Icons for what is visible and a screen above and below; the rest is dropped from the queue.
    QSet<QString> wanted;
    const ResultState &state = resultState();
    const SectionLayout &layout = collectionView->sectionLayout();
    // Example: scroll value 1000 and viewport height 600 request rows in 400–1000 and 1600–2200;
    // the visible 1000–1600 come from items.
    const int top = collectionView->verticalScrollBar()->value();
    const int height = collectionView->viewport()->height();
    const int maxPixel = int(kIconSide * devicePixelRatioF());
    auto request = [&](int s, int i) {
        if (const ImageFilePtr file = state.shownFile(s, i)) {
            wanted.insert(file->path());
            loader_->imageFor(*file, maxPixel);
        }
    };
    auto requestRange = [&](int from, int to) {
        // Sections and items are given as half-open ranges [first, last).
        const auto [first, last] = layout.sectionsIn(from, to);
        for (int s = first; s < last; ++s) {
            const auto [a, b] = layout.itemsIn(s, from, to);
            for (int i = a; i < b; ++i)
                request(s, i);
        }
    };
    requestRange(std::max(0, top - height), top);
    requestRange(top + height, top + 2 * height);
    for (const auto &[s, i] : items)
        request(s, i);
    // Requests for any path not gathered here are dropped from the loader.
    loader_->keepOnly(wanted);
}

void ListViewVC::showSelectedListFile(int section, int row)
{
    // While a pop-up is up, selection changes leave the border, details and preview as they are.
    if (isPopUp())
        return;
    const ImageFilePtr file = resultState().shownFile(section, row);
    // A row that is not laid out (null rectangle) is ignored.
    if (!file || collectionView->visualItemRect(section, row).isNull())
        return;
    // The old bordered row is repainted so its border turns grey again.
    if (bordered_)
        collectionView->viewport()->update(collectionView->visualItemRect(bordered_->first, bordered_->second));
    bordered_ = ResultCollectionView::IndexPath(section, row);
    collectionView->viewport()->update(collectionView->visualItemRect(section, row));
    // The details panel is filled only when it really is a FilePropertiesVC.
    if (auto *details = qobject_cast<FilePropertiesVC *>(filePropertiesVC())) {
        details->image = file;
        details->showFileProperties();
    }
    // The preview is updated only when the scan result screen is cached and has a preview.
    ScanResultVC *results = AllViewControllers::cached<ScanResultVC>(ScreenName::scanResult);
    if (results && results->preview)
        results->preview->showFileFitted(file, ResultPreview::kPictureBox, ResultPreview::kSmallSide);
}

void ListViewVC::clearListSelectionBorder(int section, int row)
{
    if (isPopUp())
        return;
    // The border is cleared only when it was on this row, but the row is repainted either way.
    if (bordered_ == ResultCollectionView::IndexPath(section, row))
        bordered_.reset();
    collectionView->viewport()->update(collectionView->visualItemRect(section, row));
}
