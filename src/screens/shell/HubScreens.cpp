/*
 * Lets the home screen read and change state on the other screens it switches between: the scan
 * list, the similarity panel, the results screen with its grid and list, the two overlays with a
 * dark layer, and the scan sheet. Functions that look a screen up through
 * AllViewControllers::cached do nothing, or report false, when that screen has not been made. The
 * other functions use what addFilesVC(), similarMatchesVC(), scanVC() and the like return
 * directly. Enabling and disabling work by toggling scroll bars, buttons found by object name,
 * sliders and a collection viewport, so other widgets keep their state.
 */
#include "screens/shell/HubScreens.h"
#include "screens/shell/ScreenNames.h"

#include "model/Palette.h"
#include "screens/home/AddFilesVC.h"
#include "screens/shell/AllViewControllers.h"
#include "controls/SYFlatButton.h"
#include "controls/TableScrollView.h"
#include "model/ModuleState.h"
#include "platform/widgets/SheetPresenter.h"
#include "screens/results/AfterDeleteStatusVC.h"
#include "screens/results/NoSimilarDuplicatePhotosFoundVC.h"
#include "screens/results/ResultPreview.h"
#include "screens/results/ScanResultVC.h"
#include "screens/results/grid/ThumbnailVC.h"
#include "screens/results/list/ListViewVC.h"
#include "screens/sheet/ScanVC.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTreeWidget>
#include <QWidget>

namespace HubScreens {

namespace {

// Turns both scroll bars of an area on or off. A null area is ignored, and a missing bar is
// skipped.
void setScrollersEnabled(QAbstractScrollArea *area, bool enabled)
{
    if (!area)
        return;
    if (QScrollBar *bar = area->horizontalScrollBar())
        bar->setEnabled(enabled);
    if (QScrollBar *bar = area->verticalScrollBar())
        bar->setEnabled(enabled);
}

// The check boxes of cells and rows and the lock and select buttons of group headers.
bool isGroupOrCellControl(const QObject *object)
{
    // Matched by object name only, so a control given another name is no longer toggled by the
    // pop-up mode switches.
    const QString name = object->objectName();
    return name == QLatin1String("btnCheckBox") || name == QLatin1String("btnLockGroup")
        || name == QLatin1String("btnSelectUnselectGroup");
}

// findChildren searches at any depth, so every scroll area and every named group or cell button
// under the screen is reached, not only direct children. Other buttons keep their state. A null
// screen does nothing, and a null collection skips only the viewport step.
void setCollectionInteractionEnabled(QWidget *screen, QAbstractScrollArea *collection, bool enabled)
{
    if (!screen)
        return;
    for (auto *area : screen->findChildren<QAbstractScrollArea *>())
        setScrollersEnabled(area, enabled);
    for (auto *button : screen->findChildren<QAbstractButton *>())
        if (isGroupOrCellControl(button))
            button->setEnabled(enabled);
    // The cells' own check marks live in the collection view: its pane takes no clicks meanwhile.
    if (collection)
        collection->viewport()->setEnabled(enabled);
}

} // namespace

// Returns a reference into the scan list screen, so callers edit the live list.
// initialDirectories() below returns a copy instead.
std::vector<InitialDirectory> &workingList()
{
    return addFilesVC()->initialDirectories;
}

std::vector<InitialDirectory> initialDirectories()
{
    return addFilesVC()->initialDirectories;
}

void setInitialDirectories(const std::vector<InitialDirectory> &entries)
{
    addFilesVC()->initialDirectories = entries;
}

std::vector<InitialDirectory> scanList()
{
    return addFilesVC()->scanList;
}

// Replaces the committed list in memory only; storeScanList() must follow for it to reach the
// settings.
void setScanList(const std::vector<InitialDirectory> &entries)
{
    addFilesVC()->scanList = entries;
}

// Writes scanList, not initialDirectories, so edits to the working list are not saved until they
// are copied in with setScanList().
void storeScanList()
{
    AddFilesVC::storeScanList(addFilesVC()->scanList);
}

void setScanListMenuHidden(bool hidden)
{
    addFilesVC()->setScanListMenuHidden(hidden);
}

void setScanListControlsEnabled(bool enabled)
{
    AddFilesVC *list = addFilesVC();
    // The three buttons are cast to a common type so they fit one initializer list. A button that
    // is null is skipped.
    for (QAbstractButton *button :
         {static_cast<QAbstractButton *>(list->btnAddFolder), static_cast<QAbstractButton *>(list->addPhotos),
          static_cast<QAbstractButton *>(list->addPhotosLibrary)})
        if (button)
            button->setEnabled(enabled);
    if (list->tableView)
        setScrollersEnabled(list->tableView, enabled);
    // The table is reloaded both when enabling and when disabling.
    list->reloadTable();
}

void setSimilarSlidersEnabled(bool enabled)
{
    QWidget *panel = similarMatchesVC();
    // Every slider under the panel at any depth, whatever its name.
    for (auto *slider : panel->findChildren<QAbstractSlider *>())
        slider->setEnabled(enabled);
}

void setSimilarResetEnabled(bool enabled)
{
    QWidget *panel = similarMatchesVC();
    // Only the button named btnReset is toggled. If no such child exists, nothing changes.
    if (auto *reset = panel->findChild<QAbstractButton *>(QStringLiteral("btnReset")))
        reset->setEnabled(enabled);
}

void setAfterDeleteTopBlackLayerVisible(bool visible)
{
    auto *summary = AllViewControllers::cached<AfterDeleteStatusVC>(ScreenName::afterDeleteStatus);
    if (summary && summary->boxTopBlackLayer) {
        summary->boxTopBlackLayer->setVisible(visible);
        // Raising the layer when showing it puts it above its sibling widgets so it covers them.
        // Hiding it leaves the stacking order alone.
        if (visible)
            summary->boxTopBlackLayer->raise();
    }
}

void setNoSimilarTopBlackLayerVisible(bool visible)
{
    auto *screen =
        AllViewControllers::cached<NoSimilarDuplicatePhotosFoundVC>(ScreenName::noSimilarDuplicatePhotosFound);
    if (screen && screen->boxTopBlackLayer) {
        screen->boxTopBlackLayer->setVisible(visible);
        if (visible)
            screen->boxTopBlackLayer->raise();
    }
}

bool isResultScreenLoaded()
{
    auto *results = AllViewControllers::cached<ScanResultVC>(ScreenName::scanResult);
    // The Auto Select button stands in as the sign that the screen's controls have been made.
    return results && results->btnAutoSelect;
}

void setResultControlsEnabled(bool enabled)
{
    auto *results = AllViewControllers::cached<ScanResultVC>(ScreenName::scanResult);
    // Same test as isResultScreenLoaded(): no screen or no controls yet means nothing to toggle.
    if (!results || !results->btnAutoSelect)
        return;
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(results->btnAutoSelect),
                                    static_cast<QAbstractButton *>(results->btnBackToHome),
                                    static_cast<QAbstractButton *>(results->btnUnSelectAll)})
        if (button)
            button->setEnabled(enabled);
    // The other controls of the screen that pop-up mode takes away, found by name.
    for (const char *name : {"btnSelectionWizard", "thumbnailView", "listView", "btnShowOnlyVideos"})
        if (auto *control = results->findChild<QWidget *>(QString::fromLatin1(name)))
            control->setEnabled(enabled);
    // Every slider with this name at any depth is toggled, not just the first one found.
    for (auto *slider : results->findChildren<QAbstractSlider *>(QStringLiteral("sliderMatchingLevel")))
        slider->setEnabled(enabled);
    if (results->boxTopBlackLayer) {
        // The dark layer shows exactly while the controls are taken away, and cover() is called on
        // it only then.
        results->boxTopBlackLayer->setVisible(!enabled);
        if (!enabled)
            results->boxTopBlackLayer->cover();
    }
    // Delete Marked takes its look from its state (the marks and pop-up mode) both ways; Auto
    // Select and Unselect All follow the marks again once the controls are given back.
    if (!enabled && results->btnDeleteMarked)
        results->btnDeleteMarked->setEnabled(false);
    // Called in both directions, after the forced disable, so the button ends up matching the
    // marks and the mode.
    results->updateDeleteMarkedButton();
    if (enabled)
        results->refreshAutoSelectState();
}

void setResultInteractionEnabled(bool enabled)
{
    auto *results = AllViewControllers::cached<ScanResultVC>(ScreenName::scanResult);
    ThumbnailVC *grid = thumbnailVC();
    ListViewVC *list = listViewVC();
    if (results) {
        // Direct children only: the grid's and list's own scroll areas are handled by the two
        // calls below together with their cell controls.
        for (auto *area : results->findChildren<QAbstractScrollArea *>(QString(), Qt::FindDirectChildrenOnly))
            setScrollersEnabled(area, enabled);
    }
    setCollectionInteractionEnabled(grid, grid->collectionView, enabled);
    setCollectionInteractionEnabled(list, list->collectionView, enabled);
    // The pointer and the focus move the preview again: it shows the current card at once.
    if (enabled && results && results->preview)
        results->preview->showCurrentCardWhenFree();
}

QWidget *prepareResultView()
{
    // Returns the results screen as is; nothing further is set up here.
    return scanResultVC();
}

void configureScan(bool isSimilarScan, const std::vector<InitialDirectory> &entries)
{
    ScanVC *sheet = scanVC();
    sheet->isSimilarScan = isSimilarScan;
    // Only stores the mode and the entries on the sheet. presentScanSheet() does not set them.
    sheet->initialDirectories = entries;
}

void presentScanSheet(QWidget *presenter)
{
    // The sheet is shown over the presenter's top-level window. A null presenter passes null.
    scanVC()->presentAsSheet(presenter ? presenter->window() : nullptr);
}

bool isScanOrDeletionRunning()
{
    // A sheet never made gives null here, so the answer is false.
    auto *sheet = AllViewControllers::cached<ScanVC>(ScreenName::scan);
    // The sheet stays up for as long as its scan or deletion runs.
    return sheet && sheet->isVisible();
}

} // namespace HubScreens
