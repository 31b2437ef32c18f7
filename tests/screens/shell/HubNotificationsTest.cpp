// The home screen as the hub: the Scan button rules, the mode choice and the screen switches that
// other screens ask for by notification.
#include "screens/shell/AllViewControllers.h"
#include "screens/shell/CustomAnimator.h"
#include "screens/shell/InitialWindowController.h"
#include "screens/shell/ViewController.h"
#include "controls/DropView.h"
#include "controls/SYFlatButton.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/ShellFixtures.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QLabel>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRadioButton>

using platform::NotificationCenter;
using platform::UserDefaults;

// Fixture on top of the home screen fixture that puts a real folder and a real file in the
// temporary folder, so scan entries can point at either kind of path.
class HubTest : public HomeScreenTest
{
protected:
    void SetUp() override
    {
        HomeScreenTest::SetUp();
        // The folder must exist on disk for the single ticked folder case to enable scanning.
        QDir(tempPath("")).mkpath("folder");
        QFile file(tempPath("photo.jpg"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The text is arbitrary; only the file's presence matters.
        file.write("not really a photo");
        file.close();
    }

    // Entry for the temporary folder, ticked unless `checked` is false; each call builds a fresh
    // value, so cases share nothing.
    InitialDirectory folder(bool checked = true) const
    {
        InitialDirectory entry(QUrl::fromLocalFile(tempPath("folder")));
        entry.isChecked = checked;
        return entry;
    }

    InitialDirectory photo(bool checked = true) const
    {
        InitialDirectory entry(QUrl::fromLocalFile(tempPath("photo.jpg")));
        entry.isChecked = checked;
        return entry;
    }

    // Reads the real enabled state, which can differ from the green look checked by
    // scanButtonHasEnabledLook (see the hideTopBlackLayer test).
    bool scanEnabled() const { return home->btnScanForDuplicates->isEnabled(); }
};

TEST_F(HubTest, ScanButtonFollowsTheTickedEntries)
{
    // Each scan list is paired with the expected button state. One ticked folder enables it, but
    // one ticked photo does not, while two ticked photos do. Unticked entries alone never enable
    // it.
    const std::pair<std::vector<InitialDirectory>, bool> cases[] = {
        {{}, false},
        {{folder()}, true},
        {{photo()}, false},
        {{photo(), folder(false)}, false},
        {{photo(), photo()}, true},
        {{folder(false), folder(false)}, false},
        {{InitialDirectory()}, false}, // one ticked entry without metadata
    };
    for (const auto &[entries, enabled] : cases) {
        setScanList(entries);
        // The button only follows the list after this recompute, so it runs after every
        // setScanList.
        home->isFilesNotSelected();
        EXPECT_EQ(scanEnabled(), enabled) << entries.size() << " entries";
        // The look and the enabled state must agree in every case here.
        EXPECT_EQ(home->scanButtonHasEnabledLook(), enabled);
    }
}

TEST_F(HubTest, IsFilesNotSelectedLooksAtIsEmptyAndTheSingleTick)
{
    // Posts through the shared notification center, the way other screens reach the home screen.
    auto post = [](const QVariantMap &info) { NotificationCenter::defaultCenter().post("IsFilesNotSelected", info); };
    // With two unticked folders, the posted isEmpty flag alone decides the button.
    setScanList({folder(false), folder(false)});
    post({{"isEmpty", false}});
    EXPECT_TRUE(scanEnabled());
    post({{"isEmpty", true}});
    EXPECT_FALSE(scanEnabled());
    // Without a Bool under "isEmpty" nothing changes.
    post({});
    post({{"isEmpty", QString("false")}});
    EXPECT_FALSE(scanEnabled());

    // With a single entry its tick decides: isEmpty false does not enable an unticked lone entry.
    setScanList({folder(false)});
    post({{"isEmpty", false}});
    EXPECT_FALSE(scanEnabled());
    setScanList({folder(true)});
    post({{"isEmpty", false}});
    EXPECT_TRUE(scanEnabled());
}

TEST_F(HubTest, ModeChoiceSwapsThePanelsWithoutDuplicates)
{
    QWidget *similar = similarMatchesVC();
    QWidget *exact = exactMatchVC();
    // Counts the container's widget children that are visible to it, to show that no mode switch
    // ever leaves two panels shown.
    auto panelsShown = [this] {
        int count = 0;
        for (QObject *child : home->customViewMatches->children())
            if (child->isWidgetType() && static_cast<QWidget *>(child)->isVisibleTo(home->customViewMatches))
                ++count;
        return count;
    };
    EXPECT_TRUE(home->isSimilarScan);
    home->tappedSimilarMatches();
    // Choosing similar again while already in similar mode must not add its panel a second time.
    home->tappedSimilarCheckbox();
    EXPECT_EQ(similar->parentWidget(), home->customViewMatches);
    EXPECT_EQ(panelsShown(), 1);

    home->btnExactMatch->click();
    EXPECT_FALSE(home->isSimilarScan);
    EXPECT_TRUE(home->checkExactMatch->isChecked());
    EXPECT_FALSE(home->checkSimilarMatch->isChecked());
    EXPECT_EQ(exact->parentWidget(), home->customViewMatches);
    // The similar panel is taken out of the container, not just hidden behind the exact one.
    EXPECT_NE(similar->parentWidget(), home->customViewMatches);
    EXPECT_EQ(panelsShown(), 1);
    EXPECT_TRUE(home->imgExactMatch->isVisibleTo(home));
    EXPECT_FALSE(home->imgSimilarMatch->isVisibleTo(home));

    home->tappedSimilarMatches();
    EXPECT_TRUE(home->isSimilarScan);
    EXPECT_EQ(similar->parentWidget(), home->customViewMatches);
    EXPECT_EQ(panelsShown(), 1);
}

TEST_F(HubTest, ResultsAreEmbeddedHalfASecondAfterTheScanEnds)
{
    // End of scan: the defaults mark the result screen, and scanning and the mode controls are
    // disabled at once, while the results view is not embedded yet.
    NotificationCenter::defaultCenter().post("callVCFromScanVC");
    EXPECT_TRUE(UserDefaults::standard().boolForKey("IsResultVC"));
    EXPECT_FALSE(scanEnabled());
    EXPECT_FALSE(home->btnExactMatch->isEnabled());
    EXPECT_FALSE(home->checkSimilarMatch->isEnabled());
    EXPECT_EQ(home->embeddedResultView(), nullptr);

    QWidget *results = scanResultVC();
    // Polls until the delayed embed happens.
    ASSERT_TRUE(waitFor([&] { return results->parentWidget() == home; }));
    EXPECT_EQ(results->geometry(), home->rect());
    // After a resize the results must still fill the home screen.
    window->resize(1100, 720);
    QCoreApplication::processEvents();
    EXPECT_EQ(results->geometry(), home->rect());
}

TEST_F(HubTest, OverlayNotificationsSlideTheirScreensIn)
{
    // Pairs each notification with a getter for the screen it should bring in. The getter is
    // called only after posting.
    const std::pair<const char *, QWidget *(*)()> overlays[] = {
        {"NoSimilarPhotosFound", []() -> QWidget * { return noSimilarDuplicatePhotosFoundVC(); }},
        {"AfterMoveInPhotoLibrary", []() -> QWidget * { return afterMoveInPhotoLibraryVC(); }},
        {"CancelScanning", []() -> QWidget * { return cancelScanningVC(); }},
        {"kAboutWindow", []() -> QWidget * { return aboutVC(); }},
    };
    for (const auto &[name, getter] : overlays) {
        NotificationCenter::defaultCenter().post(name);
        QWidget *overlay = getter();
        EXPECT_EQ(overlay->parentWidget(), home) << name;
        // The popup flag and the window lock are already set before the slide ends.
        EXPECT_TRUE(UserDefaults::standard().boolForKey("IsPopUpTWK")) << name;
        EXPECT_TRUE(window->isWindowLocked()) << name;
        ASSERT_TRUE(waitFor([&] { return overlay->geometry() == CustomAnimator::finalGeometry(overlay, home); }))
            << name;
        EXPECT_TRUE(home->rect().contains(overlay->geometry())) << name;
        // The close notification and the animator's dismissal together clear the popup flag, so
        // the next overlay starts clean.
        NotificationCenter::defaultCenter().post("closeToExitVC");
        sharedAnimator->animateDismissal(overlay, home);
        ASSERT_TRUE(waitFor([] { return !UserDefaults::standard().boolForKey("IsPopUpTWK"); })) << name;
    }
}

TEST_F(HubTest, ScanButtonNotificationsChangeItsLook)
{
    setScanList({folder()});
    // Starts from an enabled button, so the disable notification has something to change.
    home->isFilesNotSelected();
    NotificationCenter::defaultCenter().post("kDisableScanButtonControlNotification");
    EXPECT_FALSE(scanEnabled());
    EXPECT_FALSE(home->scanButtonHasEnabledLook());
    // "hideTopBlackLayer" gives the green look back even though the button stays disabled.
    home->boxTopBlackLayer->show();
    NotificationCenter::defaultCenter().post("hideTopBlackLayer");
    EXPECT_FALSE(home->boxTopBlackLayer->isVisible());
    EXPECT_TRUE(home->scanButtonHasEnabledLook());
    EXPECT_FALSE(scanEnabled());
    NotificationCenter::defaultCenter().post("reinitializationItems");
    EXPECT_TRUE(scanEnabled());
    // Unlike the scan button notification, this one sets the popup flag and locks the whole
    // window.
    NotificationCenter::defaultCenter().post("kDisableControlNotification");
    EXPECT_TRUE(UserDefaults::standard().boolForKey("IsPopUpTWK"));
    EXPECT_TRUE(window->isWindowLocked());
}

TEST_F(HubTest, TheDropHintStripTakesFoldersLikeTheList)
{
    ASSERT_NE(home->dropArea, nullptr);
    EXPECT_TRUE(home->dropArea->isAncestorOf(home->lblDraganddropphotoshere));
    EXPECT_TRUE(home->dropArea->isAncestorOf(home->imgViewDragnDrop));
    EXPECT_TRUE(home->dropArea->acceptDrops());

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(tempPath("folder"))});
    const QPointF middle = QRectF(home->dropArea->rect()).center();
    // The enter event must be accepted, or a real drag would never deliver the drop.
    QDragEnterEvent enter(middle.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(home->dropArea, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(home->dropArea, &drop);

    // The drop feeds the same list as the table, so both the scan list and the initial directories
    // gain exactly one entry.
    const auto list = HubScreens::scanList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().url->toLocalFile(), tempPath("folder"));
    EXPECT_EQ(HubScreens::initialDirectories().size(), 1u);
    EXPECT_TRUE(scanEnabled());
}

// What a kill of the window leaves: a dropped folder reaches the settings file as the list changes,
// with no quit and no explicit write, and a launch from that file alone shows it (in the scan kind
// every launch starts in).
TEST_F(HubTest, TheListReachesTheSettingsFileWithoutAQuit)
{
    const QString file = UserDefaults::standard().filePath();
    const auto onDisk = [&file] {
        QFile stored(file);
        // A missing or unparsable file reads as an empty object, so the wait simply polls again.
        return stored.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(stored.readAll()).object() : QJsonObject();
    };
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(tempPath("folder"))});
    const QPointF middle = QRectF(home->dropArea->rect()).center();
    QDragEnterEvent enter(middle.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(home->dropArea, &enter);
    QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(home->dropArea, &drop);
    ASSERT_EQ(HubScreens::scanList().size(), 1u);
    // Switching the mode is one more change that must reach the file without any quit.
    home->btnExactMatch->click();
    ASSERT_TRUE(waitFor(
        [&] {
            const QJsonObject settings = onDisk();
            // The defaults store lists as objects holding an "array" of typed entries. Paths go
            // under "string" and ticks under "bool".
            return settings.value("SelectedURLs").toObject().value("array").toArray()
                == QJsonArray{QJsonObject{{"string", tempPath("folder")}}}
            && settings.value("SelectedURLsChecked").toObject().value("array").toArray()
                == QJsonArray{QJsonObject{{"bool", true}}};
        },
        30000))
        << QJsonDocument(onDisk()).toJson().constData();

    // The next launch reads a copy of the file as it is on disk.
    const QString copy = tempPath("after-kill.json");
    ASSERT_TRUE(QFile::copy(file, copy));
    // Releasing every screen and flushing the pending events stands in for the killed process
    // before relaunching from the copy.
    AllViewControllers::releaseAll();
    flushEvents();
    // The new launch reads only the copied file, so anything not yet on disk is lost.
    UserDefaults::standard().setFilePath(copy);
    window = initialWindowController();
    home = homeViewController();
    window->setContentViewController(home);
    window->show();
    EXPECT_TRUE(home->isSimilarScan);
    const auto list = HubScreens::scanList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().url->toLocalFile(), tempPath("folder"));
}
