/*
 * Builds the screen that edits the scan list: three add areas open file dialogs, drops arrive
 * through a notification, and a table shows the entries with tick and remove controls. Two lists
 * are kept: scanList is the committed list and initialDirectories is the working copy that the
 * table model reads. Edits change the working copy, commitList copies it into scanList and writes
 * it to user defaults, and reloadTable copies scanList back and rebuilds row widgets only for rows
 * near the view. Dialogs mark pop-up state in user defaults between beginPanel and endPanel.
 * AddFilesRules decides which paths are accepted and which alerts follow, and the scan's readiness
 * is posted as a notification.
 */
#include "screens/home/AddFilesVC.h"
#include "screens/shell/ScreenNames.h"

#include "screens/home/AddFilesRowDelegate.h"
#include "screens/home/AddFilesTableModel.h"
#include "screens/preferences/FolderPanel.h"
#include "screens/shell/AllViewControllers.h"
#include "screens/shell/ViewController.h"
#include "controls/AddFilesTableCell.h"
#include "controls/DropView.h"
#include "controls/FocusRing.h"
#include "controls/MyNSTableRowView.h"
#include "controls/PaddedTextField.h"
#include "controls/PopUpMode.h"
#include "controls/TableScrollView.h"
#include "model/ModuleState.h"
#include "model/TextLookup.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/Alerts.h"
#include "model/SettingsKeys.h"
#include "model/NotificationNames.h"
#include "model/Palette.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

using AddFilesRules::Alert;

namespace {

// Hover background of an add area's button; the pressed shade is written straight into the style
// sheet.
const QColor kAreaHoverColor(60, 60, 60);

// A 20-point picture drawn at twice its size by `draw` on a clear, antialiased canvas.
QImage drawIcon(const std::function<void(QPainter &)> &draw)
{
    // A 40-by-40 pixel canvas at device pixel ratio 2 is a 20-by-20 logical picture, which fits
    // the 20-by-20 image labels of the add areas.
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    draw(p);
    p.end();
    image.setDevicePixelRatio(2.0);
    return image;
}

// The pictures of the three add areas (also used for listed entries without an icon).
QImage addPhotosIcon()
{
    return drawIcon([](QPainter &p) {
        p.setPen(QPen(Palette::gold, 3));
        p.drawRoundedRect(QRectF(3, 7, 34, 26), 4, 4);
        // The pen is dropped after the outlined frame, so the hills and the circle are filled
        // without an outline.
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::gold);
        QPainterPath hills;
        hills.moveTo(6, 31);
        hills.lineTo(16, 18);
        hills.lineTo(23, 26);
        hills.lineTo(27, 21);
        hills.lineTo(34, 31);
        hills.closeSubpath();
        p.drawPath(hills);
        p.drawEllipse(QPointF(28, 14), 3, 3);
    });
}

// The folder picture; with `withPlus` (the add-folder area) it carries a plus sign, without it
// (a listed folder) it is plain.
QImage folderIcon(bool withPlus)
{
    return drawIcon([withPlus](QPainter &p) {
        p.setBrush(Palette::gold);
        QPainterPath folder;
        folder.moveTo(3, 10);
        folder.lineTo(15, 10);
        folder.lineTo(19, 14);
        folder.lineTo(37, 14);
        folder.lineTo(37, 33);
        folder.lineTo(3, 33);
        folder.closeSubpath();
        p.drawPath(folder);
        if (withPlus) {
            // The plus is painted in the window background colour over the gold folder rather than
            // cut out, so it reads as a hole only on that background.
            p.setBrush(Palette::windowBackground);
            p.drawRect(QRectF(18, 20, 4, 10));
            p.drawRect(QRectF(15, 23, 10, 4));
        }
    });
}

QImage photosLibraryIcon()
{
    return drawIcon([](QPainter &p) {
        const QColor petals[] = {QColor(243, 178, 52),  QColor(233, 95, 75),  QColor(204, 84, 167),
                                 QColor(120, 110, 222), QColor(62, 155, 232), QColor(76, 190, 140),
                                 QColor(150, 200, 70),  QColor(250, 215, 70)};
        // Moving the origin to the centre makes each 45-degree rotation turn the next petal about
        // the middle; eight petals make one full turn.
        p.translate(20, 20);
        for (const QColor &petal : petals) {
            p.setBrush(petal);
            p.drawRoundedRect(QRectF(-4, -17, 8, 14), 4, 4);
            p.rotate(45);
        }
    });
}

// Lets the list and detail views of a widget-based file dialog select several items at once.
void allowMultipleSelection(QFileDialog *dialog)
{
    // Finds views only when the dialog uses Qt's own widgets, as the folder and library panels do
    // once openPanel has been called with desktopChooser false.
    for (QListView *view : dialog->findChildren<QListView *>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (QTreeView *view : dialog->findChildren<QTreeView *>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

// The Photos-library panel: a library folder is chosen as one item (double-clicking it chooses it
// instead of opening it); ordinary folders can only be walked into.
class PhotosLibraryPanel : public QFileDialog
{
public:
    explicit PhotosLibraryPanel(QWidget *parent)
        : QFileDialog(parent)
    {
        // Entering a library folder counts as choosing it, which is how a double-click picks a
        // library instead of opening it.
        connect(this, &QFileDialog::directoryEntered, this, [this](const QString &dir) {
            if (!AddFilesRules::isPhotosLibrary(dir))
                return;
            // The zero timer lets the dialog finish its own handling of the directory change
            // before it is pointed back at the parent and closed.
            QTimer::singleShot(0, this, [this, dir]() {
                setDirectory(QFileInfo(dir).absolutePath());
                selectFile(dir);
                m_chosen = QStringList{dir};
                // Calling QDialog::accept directly bypasses this class's accept override, so its
                // checks do not run a second time.
                QDialog::accept();
            });
        });
    }

    QStringList chosenPaths() const { return m_chosen; }

    void accept() override
    {
        // Closes only when every selected item is a library; selecting nothing returns at once
        // without closing.
        const QStringList files = selectedFiles();
        if (files.isEmpty())
            return;
        QStringList libraries;
        for (const QString &file : files) {
            if (AddFilesRules::isPhotosLibrary(file))
                libraries.append(file);
        }
        // Example: two selected libraries are both chosen. One library together with one folder
        // leaves the dialog open, and nothing is walked into because two items are selected.
        if (!libraries.isEmpty() && libraries.size() == files.size()) {
            m_chosen = libraries;
            QDialog::accept();
            return;
        }
        // An ordinary folder cannot be chosen; walk into it instead.
        if (files.size() == 1 && AddFilesRules::shouldEnablePanelPath(files.first()))
            setDirectory(files.first());
    }

private:
    QStringList m_chosen;
};

QList<QUrl> urlsOfPaths(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    return urls;
}

// Non-local URLs are dropped silently, so the result can be shorter than the input.
QStringList pathsOfUrls(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

QStringList excludedFolderPaths()
{
    QStringList paths;
    // Entries of excludedFolders with no URL, or a non-local one, are skipped.
    for (const InitialDirectory &entry : excludedFolders) {
        if (entry.url && entry.url->isLocalFile())
            paths.append(entry.url->toLocalFile());
    }
    return paths;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and view

AddFilesVC::AddFilesVC(QWidget *parent)
    : QWidget(parent)
{
    // The default presenter; runAlert calls alertPresenter only when it is set. An empty
    // informative key gives an empty informative text rather than a lookup of the empty key.
    alertPresenter = [](const QString &messageKey, const QString &informativeKey) {
        ::showAlert(localizedText(messageKey), informativeKey.isEmpty() ? QString() : localizedText(informativeKey));
    };
    // buildView must come first, since viewDidLoad sets texts on the labels and actions it
    // creates.
    buildView();
    viewDidLoad();
}

AddFilesVC::~AddFilesVC() = default;

// Returns the button and hands the frame, image and label back through the reference parameters,
// so one call fills three members of the screen.
QPushButton *AddFilesVC::makeAddArea(QFrame *&box, QLabel *&image, QLabel *&label, const QImage &icon)
{
    box = new QFrame(this);
    box->setObjectName(QStringLiteral("addArea"));
    box->setStyleSheet(QStringLiteral("QFrame#addArea { background: rgb(%1,%2,%3); border-radius: 6px; }")
                           .arg(Palette::dropArea.red())
                           .arg(Palette::dropArea.green())
                           .arg(Palette::dropArea.blue()));
    auto *boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);

    auto *button = new QPushButton(box);
    button->setFlat(true);
    // Flat buttons still take Tab focus, and the focus rule in the style sheet below draws the
    // gold ring.
    button->setFocusPolicy(Qt::StrongFocus);
    button->setMinimumHeight(40);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 6px; }"
                                         "QPushButton:hover { background: rgb(%1,%2,%3); }"
                                         "QPushButton:pressed { background: rgb(70,70,70); }"
                                         "QPushButton:focus { border: 2px solid " TWINSIFT_GOLD_CSS "; }")
                              .arg(kAreaHoverColor.red())
                              .arg(kAreaHoverColor.green())
                              .arg(kAreaHoverColor.blue()));
    auto *inner = new QHBoxLayout(button);
    inner->setContentsMargins(8, 6, 8, 6);
    inner->setSpacing(6);
    inner->addStretch(1);
    image = new QLabel(button);
    image->setFixedSize(20, 20);
    // Both labels let mouse events through, so hovering or clicking them acts on the button
    // beneath.
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    image->setPixmap(QPixmap::fromImage(icon));
    inner->addWidget(image);
    label = new QLabel(button);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("QLabel { color: rgb(%1,%2,%3); background: transparent; }")
                             .arg(Palette::primaryText.red())
                             .arg(Palette::primaryText.green())
                             .arg(Palette::primaryText.blue()));
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() + 0.5);
    label->setFont(font);
    inner->addWidget(label);
    inner->addStretch(1);
    boxLayout->addWidget(button);
    return button;
}

void AddFilesVC::buildView()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Palette::windowBackground);
    pal.setColor(QPalette::WindowText, Palette::primaryText);
    pal.setColor(QPalette::Base, Palette::frame);
    pal.setColor(QPalette::Text, Palette::primaryText);
    pal.setColor(QPalette::Button, Palette::dropArea);
    pal.setColor(QPalette::ButtonText, Palette::primaryText);
    pal.setColor(QPalette::Highlight, Palette::gold);
    setPalette(pal);
    setAutoFillBackground(true);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    dropView = new DropView(this);
    root->addWidget(dropView);

    auto *layout = new QVBoxLayout(dropView);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);

    auto *areas = new QHBoxLayout;
    areas->setSpacing(10);
    addPhotos = makeAddArea(boxAddPhotos, imgViewAddPhotos, lblAddPhotos, addPhotosIcon());
    btnAddFolder = makeAddArea(boxAddFolder, imgVIewAddFolder, lblAddFolder, folderIcon(true));
    addPhotosLibrary = makeAddArea(boxPhotoLibrary, imgViewPhotoLibrary, lblPhotoLibrary, photosLibraryIcon());
    areas->addWidget(boxAddPhotos, 1);
    areas->addWidget(boxAddFolder, 1);
    areas->addWidget(boxPhotoLibrary, 1);
    layout->addLayout(areas);

    tableView = new TableScrollView(dropView);
    tableView->horizontalHeader()->hide();
    tableView->verticalHeader()->hide();
    tableView->horizontalHeader()->setStretchLastSection(true);
    tableView->verticalHeader()->setDefaultSectionSize(36);
    tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView->setShowGrid(false);
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list is one Tab stop however long it is: Up and Down move the current row, Space ticks it
    // and Delete removes it. The rows' ticks and remove buttons are for the mouse.
    tableView->setFocusPolicy(Qt::StrongFocus);
    tableView->setStyleSheet(FocusRing::tableRules(QStringLiteral("QTableView")));
    tableView->setTabKeyNavigation(false);
    // The table is filtered for focus-in and key presses; its viewport, filtered further down, is
    // watched for resizes and context menus.
    tableView->installEventFilter(this);
    tableView->setMinimumHeight(120);
    // The model holds a pointer to the working list, so it sees each change to initialDirectories,
    // but the view updates only after m_model->reload().
    m_model = new AddFilesTableModel(&initialDirectories, this);
    tableView->setModel(m_model);
    tableView->setItemDelegate(new AddFilesRowDelegate(tableView));
    // Row widgets draw their own selected state, so they must be updated whenever the selection
    // changes.
    connect(tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this]() { updateRowSelection(); });
    tableView->viewport()->installEventFilter(this);
    // Only the rows in view (and a margin around them) have row widgets; scrolling or resizing
    // makes the newly reached ones.
    connect(tableView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this]() { materializeRows(); });
    layout->addWidget(tableView, 1);

    tableMenu = new QMenu(this);
    // The actions start without text; viewDidLoad sets it.
    menuSelectAll = tableMenu->addAction(QString());
    menuUnselectAll = tableMenu->addAction(QString());
    menuRemoveFromScanList = tableMenu->addAction(QString());
    menuRemoveAllFromScanList = tableMenu->addAction(QString());
    connect(menuSelectAll, &QAction::triggered, this, [this]() { selectAllItems(); });
    connect(menuUnselectAll, &QAction::triggered, this, [this]() { unSelectAllItems(); });
    connect(menuRemoveFromScanList, &QAction::triggered, this, [this]() { removeFromScanList(); });
    connect(menuRemoveAllFromScanList, &QAction::triggered, this, [this]() { removeAllFromScanList(); });

    connect(addPhotos, &QPushButton::clicked, this, [this]() { tappedAddPhotos(); });
    connect(btnAddFolder, &QPushButton::clicked, this, [this]() { tappedAddFolder(); });
    connect(addPhotosLibrary, &QPushButton::clicked, this, [this]() { tappedPhotosLibrary(); });
}

void AddFilesVC::viewDidLoad()
{
    // Texts (no mnemonics: the menu titles have their ampersands doubled).
    lblAddPhotos->setText(localizedText(QStringLiteral("IDS_TWK_44")));
    lblAddFolder->setText(localizedText(QStringLiteral("IDS_TWK_46")));
    lblPhotoLibrary->setText(localizedText(QStringLiteral("IDS_TWK_47")));
    // Doubling each ampersand makes the menu show it literally instead of taking it as a shortcut
    // marker: "A & B" becomes "A && B" and is shown as "A & B".
    auto menuTitle = [](const char *key) {
        QString text = localizedText(QString::fromLatin1(key));
        return text.replace(QLatin1Char('&'), QLatin1String("&&"));
    };
    menuSelectAll->setText(menuTitle("IDS_TWK_252"));
    menuUnselectAll->setText(menuTitle("IDS_TWK_251"));
    menuRemoveFromScanList->setText(menuTitle("IDS_TWK_275"));
    menuRemoveAllFromScanList->setText(menuTitle("IDS_TWK_276"));

    // Fills both lists from user defaults before the first reloadTable, which copies scanList into
    // the working list again anyway.
    restoreScanList();

    // Drops reach the screen only through this notification; getFilesFromDropView ignores them
    // while a panel is open or while the results screen is showing.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, NotificationName::dropView,
        [this](const platform::Notification &notification) { getFilesFromDropView(notification.userInfo); });

    // Hand cursor over the three add areas.
    for (QPushButton *button : {addPhotos, btnAddFolder, addPhotosLibrary}) {
        button->setProperty("handCursor", true);
        button->installEventFilter(this);
    }

    reloadTable();
    // The context menu's actions are hidden while the list is empty.
    setScanListMenuHidden(initialDirectories.empty());
}

void AddFilesVC::showEvent(QShowEvent *event)
{
    // The menu's visibility is worked out again on every show, in the same way as in viewDidLoad.
    QWidget::showEvent(event);
    setScanListMenuHidden(initialDirectories.empty());
}

bool AddFilesVC::eventFilter(QObject *watched, QEvent *event)
{
    // Called only after the event type has been checked as FocusIn, so the cast is valid.
    const auto focusReason = [event] { return static_cast<QFocusEvent *>(event)->reason(); };
    if (watched == tableView && event->type() == QEvent::FocusIn
        && (focusReason() == Qt::TabFocusReason || focusReason() == Qt::BacktabFocusReason
            || focusReason() == Qt::OtherFocusReason)) {
        // Coming in by the keyboard shows the current row: the view makes the first row current in
        // its own handling of the event, after this, and does not select it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Runs queued, after the view's own focus handling, so focus and the row count are
                // checked again since either may have changed by then; with no current row, row 0
                // is used.
                const int row = currentRow() >= 0 ? currentRow() : 0;
                if (tableView->hasFocus() && row < m_model->rowCount()
                    && !tableView->selectionModel()->isRowSelected(row, QModelIndex()))
                    tableView->selectRow(row);
            },
            Qt::QueuedConnection);
    }
    // Key handling is skipped in pop-up mode, so the list cannot be edited from the keyboard while
    // a panel is up.
    if (watched == tableView && event->type() == QEvent::KeyPress && !isPopUpMode()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const int row = currentRow();
        // Backspace removes the current row just as Delete does.
        if (row >= 0 && (key == Qt::Key_Delete || key == Qt::Key_Backspace)) {
            deleteFileRow(row);
            return true;
        }
        if (row >= 0 && key == Qt::Key_Space) {
            // Space flips the current row's tick. tappedCheckBox changes only the data and does
            // not reload, so the row's checkbox, if that row has a widget, is set here by hand.
            const bool ticked = !initialDirectories[static_cast<size_t>(row)].isChecked;
            tappedCheckBox(row, ticked);
            if (auto *rowView = qobject_cast<MyNSTableRowView *>(tableView->indexWidget(m_model->index(row, 0))))
                if (auto *cell = rowView->findChild<AddFilesTableCell *>())
                    cell->checkButton->setChecked(ticked);
            return true;
        }
    }
    // A taller viewport shows more rows, which need widgets; the resize is not consumed.
    if (watched == tableView->viewport() && event->type() == QEvent::Resize)
        materializeRows();
    if (watched == tableView->viewport() && event->type() == QEvent::ContextMenu) {
        auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        // The position is in viewport coordinates, as showTableMenu expects, and returning true
        // stops any default context menu.
        showTableMenu(menuEvent->pos());
        return true;
    }
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->property("handCursor").toBool()) {
            // A widget keeps its cursor for every later visit, so the hand is taken away on
            // every leave, also in pop-up mode; otherwise a button left while a sheet came up
            // would still show the hand under that sheet.
            if (event->type() == QEvent::Leave)
                widget->unsetCursor();
            else if (!isPopUpMode())
                widget->setCursor(Qt::PointingHandCursor);
        }
        // Enter and Leave are never consumed, so the widgets still get their own hover handling.
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        // A click on a row widget selects its row as a click on the table would.
        const QVariant row = watched->property("scanListRow");
        // Only row views and cells carry scanListRow (set in makeRowView); other watched objects
        // return an invalid variant and are passed over.
        if (row.isValid() && !isPopUpMode())
            tableView->selectRow(row.toInt());
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Persistence

void AddFilesVC::restoreScanList()
{
    scanList.clear();
    auto &defaults = platform::UserDefaults::standard();
    // restoreEntries pairs each stored path with its stored tick; every pair becomes a local-file
    // entry.
    const auto entries = AddFilesRules::restoreEntries(defaults.arrayForKey(SettingsKey::selectedURLs),
                                                       defaults.arrayForKey(SettingsKey::selectedURLsChecked));
    for (const auto &[path, tick] : entries) {
        InitialDirectory entry(QUrl::fromLocalFile(path));
        entry.isChecked = tick;
        scanList.push_back(entry);
    }
    // The working list starts out equal to the committed one.
    initialDirectories = scanList;
}

void AddFilesVC::storeScanList(const std::vector<InitialDirectory> &list)
{
    QStringList paths;
    QVariantList ticks;
    for (const auto &entry : list) {
        // Entries without a URL are left out of both lists, so paths and ticks stay the same
        // length and in step.
        if (!entry.url)
            continue;
        paths << entry.url->toLocalFile();
        ticks << QVariant(entry.isChecked);
    }
    auto &defaults = platform::UserDefaults::standard();
    // Unchanged lists are not written again (a tick's reload commits the same list).
    if (defaults.stringArrayForKey(SettingsKey::selectedURLs) != paths
        || defaults.arrayForKey(SettingsKey::selectedURLsChecked) != ticks) {
        defaults.setStringArray(SettingsKey::selectedURLs, paths);
        defaults.setArray(SettingsKey::selectedURLsChecked, ticks);
    }
}

QStringList AddFilesVC::listedPaths() const
{
    // Every AddFilesRules check compares new paths against these display paths.
    QStringList paths;
    for (const InitialDirectory &entry : initialDirectories)
        paths.append(AddFilesTableModel::displayPath(entry));
    return paths;
}

// ---------------------------------------------------------------------------------------------
// Table

int AddFilesVC::numberOfRows()
{
    // Overwrites the working list with the committed one as a side effect, so an uncommitted
    // change to initialDirectories is lost here; that is why every edit calls commitList before
    // reloadTable.
    initialDirectories = scanList;
    return static_cast<int>(initialDirectories.size());
}

void AddFilesVC::reloadTable()
{
    numberOfRows();
    // The reset takes every row widget away (the view deletes them once control returns to the
    // event loop); the rows in view get new ones.
    m_model->reload();
    // With the map empty, materializeRows builds every row in view anew.
    m_rowViews.clear();
    materializeRows();
}

void AddFilesVC::materializeRows()
{
    // rowAt returns -1 when no row is at that point, so an empty space above means row 0 and an
    // empty space below means the last row. Example: with 100 rows and rows 20 to 31 in view,
    // widgets are kept for rows 20 - kRowMargin to 31 + kRowMargin, clamped to 0 and 99.
    const int rows = m_model->rowCount();
    int first = 0;
    // With no rows, first 0 and last -1 make the build loop empty and release every held widget.
    int last = -1;
    if (rows > 0) {
        const int top = tableView->rowAt(0);
        const int bottom = tableView->rowAt(std::max(0, tableView->viewport()->height() - 1));
        first = std::max(0, (top < 0 ? 0 : top) - kRowMargin);
        last = std::min(rows - 1, (bottom < 0 ? rows - 1 : bottom) + kRowMargin);
    }
    // Rows scrolled well away give their widgets back through the view, which holds them until
    // then and lays them out on a timer of its own: one freed behind its back would be shown again
    // by its next layout.
    for (auto it = m_rowViews.begin(); it != m_rowViews.end();) {
        if (it->first >= first && it->first <= last) {
            ++it;
            continue;
        }
        tableView->setIndexWidget(m_model->index(it->first, 0), nullptr);
        it = m_rowViews.erase(it);
    }
    bool added = false;
    for (int r = first; r <= last; ++r) {
        if (m_rowViews.count(r) == 0) {
            makeRowView(r);
            added = true;
        }
    }
    // New widgets start unselected, so the selection is applied again only when some were made.
    if (added)
        updateRowSelection();
}

void AddFilesVC::makeRowView(int r)
{
    // r comes from the model's range over this same list, so it indexes initialDirectories.
    const InitialDirectory &entry = initialDirectories[static_cast<size_t>(r)];
    const bool popUp = isPopUpMode();
    auto *rowView = new MyNSTableRowView;
    rowView->setBackgroundColor(AddFilesRowDelegate::rowColor(r));
    // Read back by eventFilter, which turns a click on this widget into a selection of its row.
    rowView->setProperty("scanListRow", r);
    rowView->installEventFilter(this);

    auto *cell = new AddFilesTableCell;
    const QString path = AddFilesTableModel::displayPath(entry);
    cell->url->setText(path);
    // Shown literally: a file name is never read as markup.
    cell->url->setToolTip(QStringLiteral("<qt>") + path.toHtmlEscaped() + QStringLiteral("</qt>"));
    // Theme icons are scaled to 22 logical pixels at the screen's ratio, for example 44 device
    // pixels at ratio 2, keeping their aspect ratio.
    if (entry.file && !entry.file->icon.isNull()) {
        QPixmap icon = QPixmap::fromImage(entry.file->icon);
        const qreal ratio = devicePixelRatioF();
        icon = icon.scaled(QSize(22, 22) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        icon.setDevicePixelRatio(ratio);
        cell->imgView->setPixmap(icon);
    } else if (entry.file) {
        // No icon from the desktop's theme: the scan list's own picture of the kind.
        const QImage fallback = AddFilesRules::isPhotosLibrary(path) ? photosLibraryIcon()
            : entry.file->isFolder                                   ? folderIcon(false)
                                                                     : addPhotosIcon();
        cell->imgView->setPixmap(QPixmap::fromImage(fallback));
    } else {
        cell->imgView->clear();
    }
    cell->btnDelete->setProperty("tag", r);
    cell->btnDelete->setProperty("handCursor", true);
    cell->btnDelete->installEventFilter(this);
    // r is captured by value. Every removal reloads the table and rebuilds these widgets, so a
    // stale row index is never kept.
    connect(cell->btnDelete, &QToolButton::clicked, this, [this, r]() { deleteFileRow(r); });
    cell->checkButton->setProperty("tag", r);
    cell->checkButton->setChecked(entry.isChecked);
    cell->checkButton->setProperty("handCursor", true);
    cell->checkButton->installEventFilter(this);
    connect(cell->checkButton, &QCheckBox::clicked, this, [this, r](bool checked) { tappedCheckBox(r, checked); });
    // Pop-up mode is read once, when the widget is made, and sets whether the tick and remove
    // controls can be used.
    cell->checkButton->setEnabled(!popUp);
    cell->btnDelete->setEnabled(!popUp);

    cell->setProperty("scanListRow", r);
    cell->installEventFilter(this);

    rowView->setCellWidget(cell);
    // setIndexWidget gives the view ownership of rowView; m_rowViews only finds it again by row.
    tableView->setIndexWidget(m_model->index(r, 0), rowView);
    m_rowViews[r] = rowView;
}

void AddFilesVC::updateRowSelection()
{
    const auto *selection = tableView->selectionModel();
    for (const auto &[row, rowView] : m_rowViews) {
        // A row widget entry may be null, and such entries are skipped.
        if (rowView)
            rowView->setSelected(selection && selection->isRowSelected(row, QModelIndex()));
    }
}

void AddFilesVC::setScanListMenuHidden(bool hidden)
{
    // Does nothing until buildView has made the menu.
    if (!tableMenu)
        return;
    for (QAction *action : {menuSelectAll, menuUnselectAll, menuRemoveFromScanList, menuRemoveAllFromScanList})
        action->setVisible(!hidden);
}

bool AddFilesVC::isScanListMenuHidden() const
{
    // True only when all four actions are hidden.
    return !menuSelectAll->isVisible() && !menuUnselectAll->isVisible() && !menuRemoveFromScanList->isVisible()
        && !menuRemoveAllFromScanList->isVisible();
}

void AddFilesVC::showTableMenu(const QPoint &viewportPos)
{
    const QModelIndex index = tableView->indexAt(viewportPos);
    // clickedRow is recorded even when no menu appears; a click below the last row stores -1,
    // which removeRow then rejects.
    clickedRow = index.isValid() ? index.row() : -1;
    if (isScanListMenuHidden())
        return;
    tableMenu->popup(tableView->viewport()->mapToGlobal(viewportPos));
}

// ---------------------------------------------------------------------------------------------
// Edits

void AddFilesVC::appendPaths(const QStringList &paths)
{
    // Appended paths are ticked and not filtered, and the list is not committed here; callers pass
    // only what AddFilesRules accepted and then finish the edit.
    for (const QString &path : paths) {
        InitialDirectory entry(QUrl::fromLocalFile(path));
        entry.isChecked = true;
        entry.isPhotoLibrary = false;
        initialDirectories.push_back(entry);
    }
}

void AddFilesVC::commitList()
{
    scanList = initialDirectories;
    storeScanList(scanList);
}

void AddFilesVC::finishListEdit()
{
    // Order matters: readiness is judged from the working list, the list is committed, and only
    // then does reloadTable copy scanList back. Reloading before commitList would bring back the
    // old list.
    checkEmptySelectedItemsForScan();
    commitList();
    setScanListMenuHidden(initialDirectories.empty());
    reloadTable();
}

void AddFilesVC::postTickReadiness()
{
    std::vector<bool> ticks;
    ticks.reserve(initialDirectories.size());
    for (const InitialDirectory &entry : initialDirectories)
        ticks.push_back(entry.isChecked);
    // The ticks are reduced to a ticked count and an index, which are handed to the readiness
    // check.
    const auto [count, index] = AddFilesRules::tickedCountAndIndex(ticks);
    checkTickedItemsForScan(count, index);
}

void AddFilesVC::tappedCheckBox(int row, bool checked)
{
    // Row indices outside the list are ignored.
    if (row < 0 || row >= static_cast<int>(initialDirectories.size()))
        return;
    initialDirectories[static_cast<size_t>(row)].isChecked = checked;
    // The tick is committed without a reload, so the row widgets and the current row stay as they
    // are.
    commitList();
    setScanListMenuHidden(initialDirectories.empty());
    postTickReadiness();
}

void AddFilesVC::setAllTicks(bool on)
{
    // An empty list changes nothing and posts no readiness.
    if (initialDirectories.empty())
        return;
    for (InitialDirectory &entry : initialDirectories)
        entry.isChecked = on;
    commitList();
    // The list is not empty here, so the menu is shown.
    setScanListMenuHidden(false);
    reloadTable();
    postTickReadiness();
}

void AddFilesVC::selectAllItems()
{
    setAllTicks(true);
}

void AddFilesVC::unSelectAllItems()
{
    setAllTicks(false);
}

void AddFilesVC::removeRow(int row)
{
    if (row < 0 || row >= static_cast<int>(initialDirectories.size()))
        return;
    initialDirectories.erase(initialDirectories.begin() + row);
    finishListEdit();
    // The keyboard goes on in the list, at the row now in that place (the last one when the removed
    // row was the last); with the list empty, at the add areas.
    const int left = static_cast<int>(initialDirectories.size());
    if (left > 0) {
        tableView->setCurrentIndex(m_model->index(std::min(row, left - 1), 0));
        tableView->setFocus(Qt::OtherFocusReason);
    } else {
        btnAddFolder->setFocus(Qt::OtherFocusReason);
    }
}

int AddFilesVC::currentRow() const
{
    // When no index is current, the first selected row is used; with neither, the result is -1.
    const QModelIndex current = tableView->currentIndex();
    if (current.isValid())
        return current.row();
    const QModelIndexList rows = tableView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void AddFilesVC::deleteFileRow(int row)
{
    removeRow(row);
}

void AddFilesVC::removeFromScanList()
{
    const int row = clickedRow;
    // clickedRow is cleared before removal, so triggering the action again without a new
    // right-click removes nothing.
    clickedRow = -1;
    removeRow(row);
}

void AddFilesVC::removeAllFromScanList()
{
    // An empty list returns early, without a commit, reload or readiness notice.
    if (initialDirectories.empty())
        return;
    initialDirectories.clear();
    finishListEdit();
}

// ---------------------------------------------------------------------------------------------
// Readiness

static void postFilesNotSelected(bool isEmpty)
{
    // Posts isFilesNotSelected with the flag stored under the key isEmpty.
    platform::NotificationCenter::defaultCenter().post(NotificationName::isFilesNotSelected,
                                                       {{QStringLiteral("isEmpty"), isEmpty}});
}

void AddFilesVC::checkEmptySelectedItemsForScan()
{
    // Judged from the listed paths together with scanExtensions after an add or a removal.
    postFilesNotSelected(AddFilesRules::isEmptyAfterListEdit(listedPaths(), scanExtensions));
}

void AddFilesVC::checkTickedItemsForScan(int tickedCount, int tickedIndex)
{
    postFilesNotSelected(AddFilesRules::isEmptyAfterTickEdit(listedPaths(), tickedCount, tickedIndex, scanExtensions));
}

// ---------------------------------------------------------------------------------------------
// Adding

void AddFilesVC::setCoverLayerVisible(bool visible)
{
    // Does nothing when the home screen is not cached or has no cover layer.
    if (auto *home = AllViewControllers::cached<ViewController>(ScreenName::viewController)) {
        if (home->boxTopBlackLayer) {
            home->boxTopBlackLayer->setVisible(visible);
            // Raised so it lies above sibling widgets added after it.
            if (visible)
                home->boxTopBlackLayer->raise();
        }
    }
}

void AddFilesVC::beginPanel()
{
    setCoverLayerVisible(true);
    auto &defaults = platform::UserDefaults::standard();
    // Pop-up state goes into user defaults, where getFilesFromDropView reads isPopUp to ignore
    // drops while a panel is open.
    defaults.setBool(SettingsKey::isVisibleSettingTooltips, false);
    defaults.setBool(SettingsKey::isPopUp, true);
}

void AddFilesVC::endPanel()
{
    // Every panel ends here, whether accepted or not: each complete method calls it either
    // directly or through finishPanelAdd.
    setCoverLayerVisible(false);
    auto &defaults = platform::UserDefaults::standard();
    defaults.setBool(SettingsKey::isVisibleSettingTooltips, true);
    defaults.setBool(SettingsKey::isPopUp, false);
}

void AddFilesVC::finishPanelAdd(const AddFilesRules::AddOutcome &outcome)
{
    appendPaths(outcome.accepted);
    // Alerts are scheduled rather than shown, so they appear after the panel closes and the list
    // is rebuilt.
    for (Alert alert : outcome.alerts)
        scheduleAlert(alert);
    // Pop-up state is cleared before the list edit below rebuilds the table.
    endPanel();
    finishListEdit();
}

QFileDialog *AddFilesVC::openPanel(QFileDialog *panel, const QString &promptKey, bool desktopChooser,
                                   std::function<void(bool, QFileDialog *)> completion)
{
    beginPanel();
    // The dialog deletes itself when closed; the finished signal is emitted before that deletion,
    // so the completion can still read its selection.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    // desktopChooser true allows the platform's native dialog, while false forces Qt's widget
    // dialog, which allowMultipleSelection and PhotosLibraryPanel need.
    panel->setOption(QFileDialog::DontUseNativeDialog, !desktopChooser);
    const QString prompt = localizedText(promptKey);
    // An empty localized prompt leaves Qt's default title and accept button text.
    if (!prompt.isEmpty()) {
        panel->setWindowTitle(prompt);
        panel->setLabelText(QFileDialog::Accept, prompt);
    }
    // Only QDialog::Accepted counts as accepted; a rejected or closed dialog reports false.
    connect(panel, &QFileDialog::finished, this, [panel, completion = std::move(completion)](int result) {
        completion(result == QDialog::Accepted, panel);
    });
    startInUsualFolder(panel);
    // Returned before open(), so the caller can set the file mode and filters first.
    return panel;
}

void AddFilesVC::tappedAddPhotos()
{
    // Files only, several at once: the desktop's chooser can do that.
    auto *panel =
        openPanel(new QFileDialog(window()), QStringLiteral("IDS_TWK_44"), true,
                  [this](bool accepted, QFileDialog *dialog) { completeAddPhotos(accepted, dialog->selectedUrls()); });
    panel->setFileMode(QFileDialog::ExistingFiles);
    // Example: with scanExtensions holding "jpg", photoPatterns gives "*.jpg" and "*.JPG", and the
    // filter becomes "(*.jpg *.JPG)".
    panel->setNameFilter(QStringLiteral("(%1)").arg(photoPatterns(scanExtensions).join(QLatin1Char(' '))));
    panel->open();
}

QStringList AddFilesVC::photoPatterns(const QStringList &extensions)
{
    QStringList patterns;
    for (const QString &ext : extensions) {
        for (const QString &spelling : {ext.toLower(), ext.toUpper()}) {
            const QString pattern = QStringLiteral("*.") + spelling;
            // Each spelling is added once, so an extension listed in both cases, or one whose two
            // spellings match, gives no repeated pattern.
            if (!patterns.contains(pattern))
                patterns.append(pattern);
        }
    }
    return patterns;
}

void AddFilesVC::tappedAddFolder()
{
    // Several folders at once: Qt's chooser, since the desktop's takes one folder only.
    auto *panel = openPanel(new QFileDialog(window()), QStringLiteral("IDS_TWK_46"), false,
                            [this](bool accepted, QFileDialog *dialog) {
                                // The selected folder paths are turned into URLs here and back
                                // into paths by completeAddFolder with pathsOfUrls.
                                completeAddFolder(accepted, urlsOfPaths(dialog->selectedFiles()));
                            });
    panel->setOption(QFileDialog::ShowDirsOnly, true);
    panel->setFileMode(QFileDialog::Directory);
    allowMultipleSelection(panel);
    panel->open();
}

void AddFilesVC::tappedPhotosLibrary()
{
    // Only one library may be listed: when one is already there, the alert is shown at once and no
    // panel opens.
    if (AddFilesRules::hasPhotosLibrary(listedPaths())) {
        photoLibraryAlreadyExist();
        return;
    }
    auto *library = new PhotosLibraryPanel(window());
    // Qt's chooser, which takes a library folder as one item.
    openPanel(library, QStringLiteral("IDS_TWK_47"), false, [this, library](bool accepted, QFileDialog *) {
        completePhotosLibrary(accepted, urlsOfPaths(library->chosenPaths()));
    });
    library->setOption(QFileDialog::ShowDirsOnly, true);
    library->setFileMode(QFileDialog::Directory);
    allowMultipleSelection(library);
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Starts in the pictures folder, creating it if needed; if there is none or it cannot be made,
    // the folder chosen by startInUsualFolder stays.
    if (!pictures.isEmpty() && QDir().mkpath(pictures))
        library->setDirectory(pictures);
    library->open();
}

void AddFilesVC::completeAddPhotos(bool accepted, const QList<QUrl> &urls)
{
    // A cancelled dialog only undoes what beginPanel set; the list is not touched.
    if (!accepted) {
        endPanel();
        return;
    }
    finishPanelAdd(
        AddFilesRules::evaluateAddPhotos(pathsOfUrls(urls), listedPaths(), excludedFolderPaths(), scanExtensions));
}

void AddFilesVC::completeAddFolder(bool accepted, const QList<QUrl> &urls)
{
    if (!accepted) {
        endPanel();
        return;
    }
    finishPanelAdd(AddFilesRules::evaluateAddFolder(pathsOfUrls(urls), listedPaths(), excludedFolderPaths()));
}

void AddFilesVC::completePhotosLibrary(bool accepted, const QList<QUrl> &urls)
{
    if (!accepted) {
        endPanel();
        return;
    }
    finishPanelAdd(AddFilesRules::evaluateAddPhotosLibrary(pathsOfUrls(urls), listedPaths(), excludedFolderPaths()));
}

void AddFilesVC::getFilesFromDropView(const QVariantMap &userInfo)
{
    auto &defaults = platform::UserDefaults::standard();
    // Drops are ignored while a panel is open or while the results screen is showing.
    if (defaults.boolForKey(SettingsKey::isPopUp))
        return;
    if (defaults.boolForKey(SettingsKey::isResultVC))
        return;
    const auto found = userInfo.constFind(QStringLiteral("urls"));
    // A notification without a usable urls entry only refreshes the table.
    if (found == userInfo.constEnd() || !found->canConvert<QStringList>()) {
        reloadTable();
        return;
    }
    const QStringList dropped = found->toStringList();
    const AddFilesRules::AddOutcome outcome =
        AddFilesRules::evaluateDrop(dropped, listedPaths(), excludedFolderPaths(), scanExtensions);
    // As with the panels, only the accepted paths are listed, and the alerts are shown afterwards.
    appendPaths(outcome.accepted);
    for (Alert alert : outcome.alerts)
        scheduleAlert(alert); // shown after the list below is committed and reloaded
    finishListEdit();
}

// ---------------------------------------------------------------------------------------------
// Alerts

void AddFilesVC::scheduleAlert(Alert alert)
{
    // Deferred by alertDelaySeconds on the main thread, so the alert comes after the list edit
    // that follows the call.
    platform::Dispatch::mainAfter(
        alertDelaySeconds, [this, alert]() { presentAlert(alert); }, this);
}

void AddFilesVC::presentAlert(Alert alert)
{
    // Each Alert value goes to its own method, and all of them end in runAlert.
    switch (alert) {
    case Alert::PhotoLibraryAlreadyExist:
        photoLibraryAlreadyExist();
        break;
    case Alert::AlreadyListed:
        showAlert();
        break;
    case Alert::Excluded:
        showAlertExcluded();
        break;
    case Alert::ParentExcluded:
        showAlertParentExcluded();
        break;
    case Alert::AvailabilityNotAvailable:
        showAlertAvailabilityNotAvailable();
        break;
    }
}

static void runAlert(const AddFilesVC *vc, Alert alert)
{
    // alertKeys gives the message and informative keys; without a presenter nothing is shown.
    const auto [message, informative] = AddFilesRules::alertKeys(alert);
    if (vc->alertPresenter)
        vc->alertPresenter(message, informative);
}

void AddFilesVC::photoLibraryAlreadyExist()
{
    runAlert(this, Alert::PhotoLibraryAlreadyExist);
}

void AddFilesVC::showAlert()
{
    runAlert(this, Alert::AlreadyListed);
}

void AddFilesVC::showAlertExcluded()
{
    runAlert(this, Alert::Excluded);
}

void AddFilesVC::showAlertParentExcluded()
{
    runAlert(this, Alert::ParentExcluded);
}

void AddFilesVC::showAlertAvailabilityNotAvailable()
{
    runAlert(this, Alert::AvailabilityNotAvailable);
}
