/*
 * Exercises the scan and deletion sheet end to end. Each test builds photo folders under the
 * fixture's data folder, or fills the shared ResultState with groups and marks, then presents the
 * sheet. It waits on the navigation notifications that NotificationRecorder captures and on the
 * sheet's own state. The tests share process-wide state: ResultState::shared(), the IsScan and
 * IsDelete keys in UserDefaults, the global isScanPaused, and the AllViewControllers cache, which
 * hands back the same sheet until it is cleared. Results and marks must be in place before
 * startDeletion, and a scan's settings must be set before the sheet is presented.
 */
#include "support/ScanSheetFixtures.h"
#include "support/TaskQuota.h"
#include "screens/shell/ScreenNames.h"

#include "screens/results/AfterDeleteStatusVC.h"
#include "screens/results/NoSimilarDuplicatePhotosFoundVC.h"
#include "screens/results/ScanResultVC.h"
#include "screens/sheet/CancelScanningVC.h"
#include "screens/sheet/CircularProgressView.h"
#include "screens/sheet/ScanVC.h"
#include "screens/sheet/SpinningImageView.h"
#include "platform/widgets/SheetPresenter.h"
#include "model/TextLookup.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QThread>

#include <utility>

using namespace scansheet_test;

namespace {

// Collects the group's paths as a set, so comparisons ignore the order in which the scan put files
// into a group.
QSet<QString> pathsOf(const ImageGroup &group)
{
    QSet<QString> paths;
    for (const ImageFilePtr &file : group)
        paths.insert(file->path());
    return paths;
}

// Keeps the group's order, for checks on which files remain after a deletion; a group {keep, copy}
// yields the keep path, then the copy path.
QStringList pathsInOrder(const ImageGroup &group)
{
    QStringList paths;
    for (const ImageFilePtr &file : group)
        paths.append(file->path());
    return paths;
}

// Searches every file of every group and returns false for empty groups. Used to tell whether a
// file that left the disk also left the results.
bool inAnyGroup(const ImageGroups &groups, const QString &path)
{
    for (const ImageGroup &group : groups)
        for (const ImageFilePtr &file : group)
            if (file->path() == path)
                return true;
    return false;
}

// A file that cannot be opened yields an empty array instead of failing the test.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Adds helpers that start the cached sheet in scan or deletion mode, build groups of marked
// copies, and observe the deletion worker and the trash.
class ScanSheetTest : public SheetTestBase
{
protected:
    // Settings must be written before presentAsSheet, because the tests observe work starting from
    // the appearance itself. Both mode keys are set true, and the first test shows that a scan
    // then runs and writes both back to false. Returns null after a recorded failure when the
    // cached controller is not a ScanVC, so callers must ASSERT on the result.
    ScanVC *startScan(const QString &folder, bool similar)
    {
        auto *sheet = qobject_cast<ScanVC *>(scanVC());
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros only work in functions
        // returning void; the null return lets the caller stop instead.
        EXPECT_NE(sheet, nullptr);
        if (!sheet)
            return nullptr;
        sheet->isSimilarScan = similar;
        sheet->initialDirectories = {InitialDirectory(QUrl::fromLocalFile(folder))};
        platform::UserDefaults::standard().setBool(QStringLiteral("IsScan"), true);
        platform::UserDefaults::standard().setBool(QStringLiteral("IsDelete"), true);
        sheet->presentAsSheet(window.get());
        return sheet;
    }

    // `count` groups of a kept file and two marked copies; returns the marked files.
    QStringList markGroupsOfCopies(int count, const QString &folder)
    {
        // One seed photo is written once, and every keep and copy is a byte copy of it, so every
        // group holds identical files.
        const QString seed = writePhoto(folder + QStringLiteral("/seed.jpg"), 40);
        ImageGroups groups;
        QStringList marked;
        for (int g = 0; g < count; ++g) {
            // Each group gets its own subfolder named by its index: with count 2 the files are
            // 0/keep.jpg, 0/copy0.jpg, 0/copy1.jpg, then 1/keep.jpg and so on. The kept file is
            // always row 0.
            ImageGroup group{record(copyFile(seed, folder + QStringLiteral("/%1/keep.jpg").arg(g)))};
            for (int r = 0; r < 2; ++r) {
                const QString file = copyFile(seed, folder + QStringLiteral("/%1/copy%2.jpg").arg(g).arg(r));
                group.push_back(record(file));
                marked << file;
            }
            groups.push_back(group);
        }
        ResultState &state = ResultState::shared();
        // Results must be set before marking, since mark addresses (group, row) positions within
        // them. Rows 1 and 2 are the two copies and row 0 stays unmarked, so count 30 marks 60
        // files.
        state.setResults(groups);
        for (int g = 0; g < count; ++g) {
            state.mark(g, 1);
            state.mark(g, 2);
        }
        return marked;
    }

    // Waits until the deletion worker sleeps in its pause, so the count of moved files holds still.
    bool waitForPausedWorker(ScanVC *sheet)
    {
        // A pause alone is not enough, because a move under way when the pause came may still
        // finish. Once a deletion job exists and heldThreads is positive, the trash count read
        // afterwards is a baseline that a later stop must not raise.
        return waitFor([sheet] { return sheet->deletionJob() && sheet->flags()->heldThreads.load() > 0; });
    }

    // Counts only regular files in the trash's files folder, which is the number of moved photos.
    int trashedCount() const { return int(QDir(trashFiles()).entryList(QDir::Files).size()); }

    // Opens deletion from the results screen and returns the scan sheet the cache then holds; the
    // groups and marks to delete must already be in ResultState.
    ScanVC *startDeletion()
    {
        auto *results = qobject_cast<ScanResultVC *>(scanResultVC());
        EXPECT_NE(results, nullptr);
        results->presentDeletionSheet();
        return AllViewControllers::cached<ScanVC>(ScreenName::scan);
    }
};

// Exact scan of three photos where only a and its copy in a subfolder match. One group of two is
// published while b stays out, yet the total label still counts all three files.
TEST_F(ScanSheetTest, ExactScanShowsItsStepsAndPublishesTheGroupsOnce)
{
    const QString a = writePhoto(QStringLiteral("photos/a.jpg"), 1);
    const QString copy = copyFile(a, QStringLiteral("photos/sub/a copy.jpg"));
    writePhoto(QStringLiteral("photos/b.jpg"), 2);
    // Created before the scan so that every navigation notification is captured, in order.
    NotificationRecorder recorder(navigationNames());

    ScanVC *sheet = startScan(path(QStringLiteral("photos")), false);
    ASSERT_NE(sheet, nullptr);
    // Both keys set: a scan runs, and both keys are written false.
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(QStringLiteral("IsScan")));
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(QStringLiteral("IsDelete")));
    // While the scan runs, sendData is engaged but empty; it is disengaged once the sheet has
    // closed, as checked at the end.
    ASSERT_TRUE(sheet->sendData.has_value());
    EXPECT_TRUE(sheet->sendData->empty());
    EXPECT_EQ(sheet->lblTitle->text(), QStringLiteral("Twinsift"));
    EXPECT_EQ(sheet->lblDuplicatePhotosSelected->text(), localizedText(QStringLiteral("IDS_TWK_41")));
    EXPECT_TRUE(sheet->lblProgressPercent->text().contains(QStringLiteral(">Step 1</span>")));
    EXPECT_TRUE(waitFor([&] { return sheet->imgView->animationCount() == 1; }));
    waitFor([&] { return sheet->progressView->displayedStrokeEnd() > 0.6; }, 3000); // for the picture only
    shoot(sheet, QStringLiteral("scan-sheet-scanning"));

    // SelectedFiles must arrive exactly once; the following lines check that callVCFromScanVC
    // comes directly before it and closeToExitVC somewhere after it.
    ASSERT_TRUE(waitFor([&] { return recorder.count(QStringLiteral("SelectedFiles")) == 1; }));
    const int selected = int(recorder.posted.indexOf(QStringLiteral("SelectedFiles")));
    EXPECT_EQ(recorder.posted.indexOf(QStringLiteral("callVCFromScanVC")), selected - 1);
    // indexOf with a start position searches only from SelectedFiles onward, so an earlier
    // closeToExitVC does not count; a missing one gives -1 and fails the comparison.
    EXPECT_GT(recorder.posted.indexOf(QStringLiteral("closeToExitVC"), selected), selected);
    EXPECT_FALSE(recorder.last[QStringLiteral("SelectedFiles")].value(QStringLiteral("isSimilarScan")).toBool());

    const ImageGroups published =
        recorder.last[QStringLiteral("SelectedFiles")].value(QStringLiteral("data")).value<ImageGroups>();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(pathsOf(published[0]), (QSet<QString>{a, copy}));

    // The grid took the groups; the marks start empty, one list per group.
    const ResultState &state = ResultState::shared();
    ASSERT_EQ(state.allImages.size(), 1u);
    // One empty mark list for the single group.
    EXPECT_EQ(state.selectedIndexArray, (std::vector<std::vector<int>>{{}}));
    EXPECT_EQ(sheet->lblTotalSelectedFiles->text(), QStringLiteral("3"));
    // With the file keys the scan's worker worked out: the result took them over.
    const auto keys = recorder.last[QStringLiteral("SelectedFiles")]
                          .value(QStringLiteral("fileKeys"))
                          .value<std::shared_ptr<ResultFileKeys>>();
    // The posted holder ends with 0 entries while the shared state holds 2, one for each grouped
    // file, a and its copy.
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->entryCount(), 0);
    EXPECT_EQ(state.fileKeys().entryCount(), 2);

    // The sheet hides itself after publishing, and no not-found announcement is posted because a
    // group existed.
    EXPECT_TRUE(waitFor([&] { return !sheet->isVisible(); }));
    EXPECT_FALSE(sheet->sendData.has_value());
    EXPECT_EQ(recorder.count(QStringLiteral("NoSimilarPhotosFound")), 0);
}

// Two appearances, neither of which may start a scan.
TEST_F(ScanSheetTest, AppearanceDuringAPauseOrWithoutAModeStartsNoWork)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    auto *sheet = qobject_cast<ScanVC *>(scanVC());
    ASSERT_NE(sheet, nullptr);

    // While a pause is on, an appearance leaves texts, work and mode keys alone.
    isScanPaused = true;
    defaults.setBool(QStringLiteral("IsScan"), true);
    sheet->presentAsSheet(window.get());
    QApplication::processEvents();
    // The title stays empty, showing that the paused appearance skipped even the text setup.
    // IsScan stays true, so the mode is not consumed.
    EXPECT_TRUE(sheet->lblTitle->text().isEmpty());
    EXPECT_FALSE(sheet->isWorking());
    EXPECT_EQ(sheet->imgView->animationCount(), 0);
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("IsScan")));
    // Hidden so that the next presentAsSheet is a fresh appearance.
    sheet->hide();

    // Neither mode: the common texts, no work, both keys written false.
    isScanPaused = false;
    defaults.setBool(QStringLiteral("IsScan"), false);
    defaults.setBool(QStringLiteral("IsDelete"), false);
    sheet->presentAsSheet(window.get());
    EXPECT_EQ(sheet->lblTitle->text(), QStringLiteral("Twinsift"));
    EXPECT_EQ(sheet->lblFinish->text(), localizedText(QStringLiteral("IDS_TWK_195")));
    EXPECT_FALSE(sheet->isWorking());
    EXPECT_FALSE(sheet->sendData.has_value());
    // contains proves the key was actually written false, rather than being absent and reading as
    // false by default.
    EXPECT_TRUE(defaults.contains(QStringLiteral("IsScan")));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("IsScan")));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("IsDelete")));
    // With no mode set, the sheet stays up instead of closing itself.
    EXPECT_TRUE(sheet->isVisible());
}

// Two different photos form no group, so NoSimilarPhotosFound is posted instead of SelectedFiles,
// and the files the scan left out are summarised.
TEST_F(ScanSheetTest, ScanWithoutGroupsAnnouncesThatNothingWasFound)
{
    writePhoto(QStringLiteral("single/a.jpg"), 5);
    writePhoto(QStringLiteral("single/b.jpg"), 6);
    // A file the scan cannot read is counted where the user sees that nothing was found.
    QFile junk(path(QStringLiteral("single/c.png")));
    // 2000 arbitrary bytes under an image extension, which no image reader accepts.
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly) && junk.write(QByteArray(2000, 'c')) == 2000);
    junk.close();
    // A file of a format Twinsift does not read is counted apart.
    QFile netpbm(path(QStringLiteral("single/d.jpg")));
    // The write must return more than 1200 bytes, which proves the header was written along with
    // the 1200-byte body.
    ASSERT_TRUE(netpbm.open(QIODevice::WriteOnly) && netpbm.write("P6\n20 20\n255\n" + QByteArray(1200, 'p')) > 1200);
    netpbm.close();
    NotificationRecorder recorder(navigationNames());
    // A window busy for longer than the announcement's delay while the sheet closes (a slow
    // machine): the sheet is still gone before the announcement.
    QObject busy;
    // std::exchange returns the old value, so only the first closeToExitVC sleeps 700 ms and any
    // later post passes straight through.
    bool slept = false;
    platform::NotificationCenter::defaultCenter().addObserver(&busy, QStringLiteral("closeToExitVC"),
                                                              [&](const platform::Notification &) {
                                                                  if (!std::exchange(slept, true))
                                                                      QThread::msleep(700);
                                                              });
    ScanVC *sheet = startScan(path(QStringLiteral("single")), false);
    ASSERT_NE(sheet, nullptr);
    // The sheet stays up for a few seconds to show the files left out.
    ASSERT_TRUE(waitFor([&] { return recorder.count(QStringLiteral("NoSimilarPhotosFound")) == 1; }, 60000));
    EXPECT_TRUE(slept);
    EXPECT_EQ(recorder.count(QStringLiteral("SelectedFiles")), 0);
    EXPECT_FALSE(sheet->isVisible());
    // The expected summary is the localized template filled with three counts taken from this
    // folder of four files.
    const QString unread = substitutePlaceholders(localizedText(QStringLiteral("IDS_TWK_8909")),
                                                  {QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("1")});
    EXPECT_EQ(sheet->unreadSummary(), unread);
    // The summary says where the log is, and the sheet stays up long enough to read it.
    EXPECT_TRUE(unread.contains(QStringLiteral("standard error"))) << unread.toStdString();
    // closingDelay is in seconds; at least four keeps the summary on screen long enough to read.
    EXPECT_GE(sheet->closingDelay(), 4.0);
    // A fresh not-found screen starts its message with the same summary, so the summary outlives
    // the scan sheet.
    NoSimilarDuplicatePhotosFoundVC nothingFound;
    nothingFound.viewWillAppear();
    EXPECT_TRUE(nothingFound.lblPleaseGoBackToTheHome->text().startsWith(unread))
        << nothingFound.lblPleaseGoBackToTheHome->text().toStdString();
}

// A scan whose thread the system refuses (the user's task quota is full) stops with an alert that
// names the reason, and the sheet goes; the program goes on, and the next scan runs once the quota
// has room. Run as an unprivileged user (the quota does not bind the super-user).
TEST_F(ScanSheetTest, AScanWhoseThreadIsRefusedStopsWithAnAlert)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the task quota does not bind the super-user";
    writePhoto(QStringLiteral("refused/a.jpg"), 5);
    writePhoto(QStringLiteral("refused/b.jpg"), 5);
    NotificationRecorder recorder(navigationNames());
    QPointer<ScanVC> sheet;
    {
        // The quota holds only inside this block, and its destructor lifts it so the second scan
        // below has room. Checking applied() and refused() makes the test fail, instead of passing
        // vacuously, when the limit could not be set.
        const testsupport::TaskQuota quota(-1);
        ASSERT_TRUE(quota.applied() && quota.refused());
        sheet = startScan(path(QStringLiteral("refused")), false);
        ASSERT_TRUE(sheet);
        // The thread was refused, so no work is running.
        EXPECT_FALSE(sheet->isWorking());
    }
    // The alert outlives the quota scope and stays visible after the sheet hides; it is closed
    // before the next scan so that it does not stand over it.
    ASSERT_TRUE(sheet->refusedAlert());
    EXPECT_TRUE(sheet->refusedAlert()->isVisible());
    EXPECT_EQ(sheet->refusedAlert()->text(), localizedText(QStringLiteral("IDS_TWK_8910")));
    EXPECT_FALSE(sheet->refusedAlert()->informativeText().isEmpty());
    EXPECT_TRUE(waitFor([&] { return !sheet->isVisible(); }));
    EXPECT_EQ(recorder.count(QStringLiteral("SelectedFiles")), 0);
    sheet->refusedAlert()->close();

    // Both photos were written with the same argument and form a group here, so a working scan
    // shows up as one SelectedFiles.
    ScanVC *next = startScan(path(QStringLiteral("refused")), false);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(waitFor([&] { return recorder.count(QStringLiteral("SelectedFiles")) == 1; }, 60000));
}

// The announcement follows half a second after the sheet closed, even when the registry let go of
// the sheet meanwhile (a new scan started at once).
TEST_F(ScanSheetTest, NothingFoundIsAnnouncedAfterTheSheetWasReleased)
{
    // A single photo cannot form a group, so the scan ends with the not-found announcement.
    writePhoto(QStringLiteral("single/a.jpg"), 5);
    NotificationRecorder recorder(navigationNames());
    QPointer<ScanVC> sheet = startScan(path(QStringLiteral("single")), false);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitFor([&] { return !sheet->isVisible(); }));
    // At the moment the sheet hides, the announcement has not been posted yet; it comes later.
    ASSERT_EQ(recorder.count(QStringLiteral("NoSimilarPhotosFound")), 0);
    // Clearing the registry and flushing deferred deletes destroys the sheet. The QPointer turning
    // null proves the sheet is gone before the wait for the announcement.
    AllViewControllers::clearScanControllers();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(sheet.isNull());
    EXPECT_TRUE(waitFor([&] { return recorder.count(QStringLiteral("NoSimilarPhotosFound")) == 1; }));
}

// tappedFinish during a scan pauses it and presents CancelScanningVC. "No" resumes the scan; "Yes"
// aborts it without publishing anything.
TEST_F(ScanSheetTest, PauseShowsTheStopSheetNoResumesAndYesStopsWithoutPublishing)
{
    const QString a = writePhoto(QStringLiteral("photos/a.jpg"), 1);
    copyFile(a, QStringLiteral("photos/a2.jpg"));
    NotificationRecorder recorder(navigationNames());
    ScanVC *sheet = startScan(path(QStringLiteral("photos")), false);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitFor([&] { return sheet->imgView->animationCount() == 1; }));

    // Here tappedFinish pauses rather than finishing. The sheet's pause and the global
    // isScanPaused agree, and the spinner's animation count drops to 0.
    sheet->tappedFinish();
    auto *cancel = AllViewControllers::cached<CancelScanningVC>(ScreenName::cancelScanning);
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(sheet->isPaused());
    EXPECT_TRUE(isScanPaused);
    EXPECT_EQ(sheet->imgView->animationCount(), 0);
    EXPECT_TRUE(platform::SheetPresenter::isPresented(cancel));
    EXPECT_EQ(cancel->lblYes->text(), QStringLiteral("Yes"));
    EXPECT_EQ(cancel->lblNo->text(), QStringLiteral("No"));
    shoot(cancel, QStringLiteral("cancel-scanning"));

    // "No" reverses each effect: the pause clears, the animation count returns to 1, and the stop
    // sheet is dismissed.
    cancel->clickedNo();
    EXPECT_FALSE(sheet->isPaused());
    EXPECT_FALSE(isScanPaused);
    EXPECT_EQ(sheet->imgView->animationCount(), 1);
    EXPECT_FALSE(platform::SheetPresenter::isPresented(cancel));

    sheet->tappedFinish();
    EXPECT_TRUE(sheet->isPaused());
    // "Yes" raises both abort flags and clears the pause before returning, without waiting for the
    // worker.
    cancel->clickedYes();
    EXPECT_TRUE(sheet->isFirstStepAbort());
    EXPECT_TRUE(sheet->isSecondStepAbort());
    EXPECT_FALSE(sheet->isPaused());
    // Hiding and the worker's end may come in either order, so both are awaited. processEvents
    // then delivers queued notifications, so a late SelectedFiles would still be counted.
    ASSERT_TRUE(waitFor([&] { return !sheet->isVisible() && !sheet->isWorking(); }));
    QApplication::processEvents();
    EXPECT_EQ(recorder.count(QStringLiteral("SelectedFiles")), 0);
    EXPECT_EQ(recorder.count(QStringLiteral("NoSimilarPhotosFound")), 0);
    EXPECT_GE(recorder.count(QStringLiteral("closeToExitVC")), 1);
    EXPECT_FALSE(sheet->sendData.has_value());
    // An aborted scan leaves the shared results empty.
    EXPECT_TRUE(ResultState::shared().allImages.empty());
}

// Five marked files in four groups, each meeting a different fate on disk.
TEST_F(ScanSheetTest, DeletionTrashesOnlyWhatCanSafelyMoveAndKeepsTheRestInItsGroup)
{
    // Group 0 holds keep0, moved0, locked (in its own folder) and replaced. Group 1 holds keep1
    // and vanished, group 2 holds keep2 and moved2, and group 3 holds keep3 and the unmarked
    // unmarked3.
    const QString keep0 = writePhoto(QStringLiteral("d/g0/keep.jpg"), 10);
    const QString moved0 = copyFile(keep0, QStringLiteral("d/g0/a.jpg"));
    const QString locked = copyFile(keep0, QStringLiteral("d/locked/b.jpg"));
    const QString replaced = copyFile(keep0, QStringLiteral("d/g0/c.jpg"));
    const QString keep1 = writePhoto(QStringLiteral("d/g1/keep.jpg"), 11);
    const QString vanished = copyFile(keep1, QStringLiteral("d/g1/gone.jpg"));
    const QString keep2 = writePhoto(QStringLiteral("d/g2/keep.jpg"), 12);
    const QString moved2 = copyFile(keep2, QStringLiteral("d/g2/x.jpg"));
    const QString keep3 = writePhoto(QStringLiteral("d/g3/keep.jpg"), 13);
    const QString unmarked3 = copyFile(keep3, QStringLiteral("d/g3/other.jpg"));

    ResultState &state = ResultState::shared();
    state.setResults({{record(keep0), record(moved0), record(locked), record(replaced)},
                      {record(keep1), record(vanished)},
                      {record(keep2), record(moved2)},
                      {record(keep3), record(unmarked3)}});
    // Marks rows 1 to 3 of group 0 and row 1 of groups 1 and 2, five files in all; group 3 gets
    // none.
    for (auto [g, r] : {std::pair{0, 1}, {0, 2}, {0, 3}, {1, 1}, {2, 1}})
        ASSERT_TRUE(state.mark(g, r));

    // After the scan: one file is removed, one is replaced by another file, one cannot be moved.
    ASSERT_TRUE(QFile::remove(vanished));
    ASSERT_TRUE(QFile::remove(replaced));
    writePhoto(QStringLiteral("d/g0/c.jpg"), 99);
    {
        QFile grow(replaced); // a different size whatever the encoder made of the new picture
        ASSERT_TRUE(grow.open(QIODevice::Append));
        grow.write(QByteArray(4096, 'x'));
    }
    // Captured after the change, so the check below proves the deletion left the replacement byte
    // for byte.
    const QByteArray replacedBytes = contents(replaced);
    // A read-only folder stops an ordinary user from removing b.jpg, but not the super-user. As
    // root the file is made immutable instead; if that also fails, lockedStays is false and the
    // file is expected to move, giving 3 moves instead of 2.
    QFile::setPermissions(path(QStringLiteral("d/locked")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    bool lockedStays = ::geteuid() != 0;
    if (!lockedStays && setImmutable(locked, true)) {
        immutableFiles << locked;
        lockedStays = true;
    }
    // Bytes of every unmarked file, taken before the deletion so they can be compared after it.
    const QByteArray keepBytes[] = {contents(keep0), contents(keep1), contents(keep2), contents(keep3),
                                    contents(unmarked3)};

    NotificationRecorder recorder(navigationNames());
    ScanVC *sheet = startDeletion();
    ASSERT_NE(sheet, nullptr);
    // All five marks are counted before any move.
    EXPECT_EQ(sheet->totalSelectedFiles, 5);
    EXPECT_EQ(sheet->lblTotalSelectedFiles->text(), QStringLiteral("5"));
    QApplication::processEvents();
    shoot(sheet, QStringLiteral("scan-sheet-deleting"));
    // The disk is checked only once both the summary notification and the hide have happened.
    ASSERT_TRUE(
        waitFor([&] { return recorder.count(QStringLiteral("presentAfterDeleteView")) == 1 && !sheet->isVisible(); }));

    // The Trash is the one of the test's data folder, with a restorable entry per moved file.
    ASSERT_TRUE(trashFiles().startsWith(dir.path()));
    // moved0 and moved2 always move, and locked moves unless the lock held; vanished and replaced
    // never move.
    const int expectedMoved = lockedStays ? 2 : 3;
    EXPECT_FALSE(QFile::exists(moved0));
    EXPECT_FALSE(QFile::exists(moved2));
    EXPECT_TRUE(QFile::exists(trashFiles() + QStringLiteral("/a.jpg")));
    EXPECT_TRUE(QFile::exists(trashFiles() + QStringLiteral("/x.jpg")));
    // The .trashinfo entry carries the header and the original path, which is what makes the moved
    // file restorable.
    const QString info = QString::fromUtf8(contents(trashInfo() + QStringLiteral("/a.jpg.trashinfo")));
    EXPECT_TRUE(info.contains(QStringLiteral("[Trash Info]")));
    EXPECT_TRUE(info.contains(QStringLiteral("/d/g0/a.jpg")));
    // The files and info folders hold equal counts, one info entry per moved file.
    EXPECT_EQ(QDir(trashFiles()).entryList(QDir::Files).size(), expectedMoved);
    EXPECT_EQ(QDir(trashInfo()).entryList(QDir::Files).size(), expectedMoved);

    // Nothing unmarked was touched; the changed file stays as it is now.
    int k = 0;
    for (const QString &kept : {keep0, keep1, keep2, keep3, unmarked3})
        EXPECT_EQ(contents(kept), keepBytes[k++]) << kept.toStdString();
    EXPECT_EQ(contents(replaced), replacedBytes);
    if (lockedStays) {
        EXPECT_TRUE(QFile::exists(locked));
    }

    // Only what moved left the groups; the group down to one file is gone; every file left in place
    // keeps its mark, which follows it in the remaining groups.
    QStringList expectedGroup0 = {keep0};
    if (lockedStays)
        expectedGroup0 << locked;
    // With the lock holding, group 0 goes from keep0, moved0, locked, replaced to keep0, locked,
    // replaced, and the marks shift from rows 2 and 3 to rows 1 and 2. Group 2, left with only
    // keep2, is dropped, so old group 3 becomes index 2 with no marks.
    expectedGroup0 << replaced;
    ASSERT_EQ(state.allImages.size(), 3u);
    EXPECT_EQ(pathsInOrder(state.allImages[0]), expectedGroup0);
    EXPECT_EQ(pathsInOrder(state.allImages[1]), (QStringList{keep1, vanished}));
    EXPECT_EQ(pathsInOrder(state.allImages[2]), (QStringList{keep3, unmarked3}));
    // imageDirectories stays in step with the group count.
    EXPECT_EQ(state.imageDirectories.size(), 3u);
    const std::vector<int> group0Marks = lockedStays ? std::vector<int>{1, 2} : std::vector<int>{1};
    EXPECT_EQ(state.selectedIndexArray, (std::vector<std::vector<int>>{group0Marks, {1}, {}}));
    EXPECT_TRUE(state.isConsistent());

    // The progress shows the share of the marked files that really left (not of those visited).
    EXPECT_EQ(sheet->lbltotalDuplicateFiles->text(), QString::number(expectedMoved));
    // Integer arithmetic: 2 moves give 2*100/5 = 40, shown as "40%", and 3 moves give 60%.
    EXPECT_EQ(sheet->lblProgressPercent->text(), QString::number(expectedMoved * 100 / 5) + QStringLiteral("%"));

    // The summary reports what really moved; the user hears about the rest.
    EXPECT_EQ(sheet->totalRemoveTrash, expectedMoved);
    EXPECT_EQ(trashedCountText, QString::number(expectedMoved));
    // One problem per marked file left behind: 3 when the lock holds (locked, vanished, replaced),
    // otherwise 2.
    EXPECT_EQ(int(sheet->deletionProblems().size()), 5 - expectedMoved);
    auto *status = AllViewControllers::cached<AfterDeleteStatusVC>(ScreenName::afterDeleteStatus);
    ASSERT_NE(status, nullptr);
    // The status screen is set up for files sent to the trash from the results, not for Photos
    // items.
    EXPECT_TRUE(status->isTrashed);
    EXPECT_FALSE(status->isPhotoLibrary);
    EXPECT_TRUE(status->isResult);
    // The alert appears asynchronously, and its details give a reason per path.
    ASSERT_TRUE(waitFor([&] { return sheet->problemsAlert() && sheet->problemsAlert()->isVisible(); }));
    EXPECT_EQ(sheet->problemsAlert()->text(),
              QString::number(5 - expectedMoved) + QStringLiteral(" marked files were left where they are."));
    EXPECT_TRUE(
        sheet->problemsAlert()->informativeText().contains(vanished + QStringLiteral(": the file no longer exists")));
    EXPECT_TRUE(sheet->problemsAlert()->informativeText().contains(
        replaced + QStringLiteral(": the file changed after the scan")));
    EXPECT_EQ(recorder.count(QStringLiteral("AfterMoveInPhotoLibrary")), 0);
}

// A deletion with nothing marked must close the sheet without a summary and leave the disk and the
// groups untouched.
TEST_F(ScanSheetTest, NothingMarkedClosesTheSheetAtOnce)
{
    const QString keep = writePhoto(QStringLiteral("n/keep.jpg"), 20);
    const QString other = copyFile(keep, QStringLiteral("n/other.jpg"));
    ResultState::shared().setResults({{record(keep), record(other)}});
    // The sheet of an earlier deletion that moved files: its counters do not carry over.
    auto *earlier = qobject_cast<ScanVC *>(scanVC());
    ASSERT_NE(earlier, nullptr);
    earlier->isItemDeleted = true;
    earlier->totalRemoveTrash = 3;
    earlier->deletedItems = {QUrl::fromLocalFile(keep).toString()};
    NotificationRecorder recorder(navigationNames());
    ScanVC *sheet = startDeletion();
    // startDeletion reuses the cached controller, so its counters must be reset when it appears.
    ASSERT_EQ(sheet, earlier);
    EXPECT_FALSE(sheet->isItemDeleted);
    EXPECT_EQ(sheet->totalRemoveTrash, 0);
    EXPECT_TRUE(sheet->deletedItems.isEmpty());
    EXPECT_EQ(sheet->lblTotalSelectedFiles->text(), QStringLiteral("0"));
    EXPECT_EQ(sheet->lblFileURL->text(), QString());
    ASSERT_TRUE(waitFor([&] { return !sheet->isVisible(); }));
    // Exactly one close, no summary, both files still on disk, and the group still present.
    EXPECT_EQ(recorder.count(QStringLiteral("closeToExitVC")), 1);
    EXPECT_EQ(recorder.count(QStringLiteral("presentAfterDeleteView")), 0);
    EXPECT_TRUE(QFile::exists(keep));
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_EQ(ResultState::shared().allImages.size(), 1u);
}

TEST_F(ScanSheetTest, PhotosItemsGoToTheAlbumOnlyWhenPhotosMayBeDriven)
{
    // Builds a record flagged as a Photos library item that carries the given RKVuuid; that uuid
    // is what is expected to reach the album.
    auto photosRecord = [&](const QString &file, const QString &uuid) {
        ImageFilePtr r = record(file);
        r->isPhotoLibrary = true;
        PhotoLibraryProperties properties;
        properties.RKVuuid = uuid;
        r->photoLibraryProperties = properties;
        return r;
    };
    const QString keep0 = writePhoto(QStringLiteral("p/keep0.jpg"), 30);
    const QString item0 = copyFile(keep0, QStringLiteral("p/lib/item0.jpg"));
    const QString keep1 = writePhoto(QStringLiteral("p/keep1.jpg"), 31);
    const QString item1 = copyFile(keep1, QStringLiteral("p/lib/item1.jpg"));
    ResultState &state = ResultState::shared();

    // Refused: the alert with the steps; nothing changes and no screen follows.
    platform::PhotosApp::shared().setAutomationAllowed(false);
    state.setResults({{record(keep0), photosRecord(item0, QStringLiteral("uuid-0"))},
                      {record(keep1), photosRecord(item1, QStringLiteral("uuid-1"))}});
    // Only group 0's item is marked; group 1's item stays unmarked throughout.
    ASSERT_TRUE(state.mark(0, 1));
    NotificationRecorder recorder(navigationNames());
    ScanVC *sheet = startDeletion();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitFor([&] { return sheet->automationAlert() && sheet->automationAlert()->isVisible(); }));
    EXPECT_TRUE(sheet->errorAutomation());
    QMessageBox *alert = sheet->automationAlert();
    EXPECT_EQ(alert->text(), QStringLiteral("Twinsift needs your permission and to fix duplicate Photos"));
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("select 'Automation'")));
    shoot(alert, QStringLiteral("photos-permission-alert"));
    // The OK button is found by its text among the alert's buttons; clicking it ends the work and
    // closes the sheet.
    QAbstractButton *ok = nullptr;
    for (QAbstractButton *button : alert->buttons())
        if (button->text() == QStringLiteral("OK"))
            ok = button;
    ASSERT_NE(ok, nullptr);
    ok->click();
    ASSERT_TRUE(waitFor([&] { return !sheet->isVisible() && !sheet->isWorking(); }));
    // The error flag clears once the alert is acknowledged, while both groups and the mark are
    // kept.
    EXPECT_FALSE(sheet->errorAutomation());
    EXPECT_EQ(state.allImages.size(), 2u);
    EXPECT_TRUE(state.isMarked(0, 1));
    EXPECT_EQ(recorder.count(QStringLiteral("presentAfterDeleteView")), 0);
    EXPECT_EQ(recorder.count(QStringLiteral("AfterMoveInPhotoLibrary")), 0);
    // The album was never created: albumItems returns no value at all, not an empty list.
    EXPECT_FALSE(platform::PhotosApp::shared().albumItems(QStringLiteral("Twinsift")).has_value());

    // Allowed: the item reaches the album, stays on disk, and leaves its group.
    AllViewControllers::clearScanControllers();
    QApplication::processEvents();
    platform::PhotosApp::shared().setAutomationAllowed(true);
    sheet = startDeletion();
    ASSERT_NE(sheet, nullptr);
    // Only uuid-0 reaches the album, and its file stays on disk, so the photos count is 1 and the
    // trash count 0. Group 0, left with keep0 alone, is dropped. The Photos path posts
    // AfterMoveInPhotoLibrary instead of the after-delete view.
    ASSERT_TRUE(waitFor([&] { return recorder.count(QStringLiteral("AfterMoveInPhotoLibrary")) == 1; }));
    EXPECT_TRUE(movedToPhotosAlbum);
    EXPECT_EQ(platform::PhotosApp::shared().albumItems(QStringLiteral("Twinsift")),
              QStringList{QStringLiteral("uuid-0")});
    EXPECT_TRUE(QFile::exists(item0));
    EXPECT_EQ(photosMovedCountText, QStringLiteral("1"));
    EXPECT_EQ(trashedCountText, QStringLiteral("0"));
    ASSERT_EQ(state.allImages.size(), 1u);
    EXPECT_EQ(pathsInOrder(state.allImages[0]), (QStringList{keep1, item1}));
    EXPECT_EQ(recorder.count(QStringLiteral("presentAfterDeleteView")), 0);
}

TEST_F(ScanSheetTest, DeletionThatEndsWhilePausedTakesTheStopSheetAlong)
{
    const QString keep = writePhoto(QStringLiteral("e/keep.jpg"), 50);
    const QString copy = copyFile(keep, QStringLiteral("e/copy.jpg"));
    ResultState::shared().setResults({{record(keep), record(copy)}});
    ResultState::shared().mark(0, 1);
    NotificationRecorder recorder(navigationNames());
    ScanVC *sheet = startDeletion();
    ASSERT_NE(sheet, nullptr);
    // Paused at once: the worker either handled the file already (its result then arrives while
    // the stop sheet is up) or waits before it (then "No" lets it go on).
    sheet->tappedFinish();
    auto *stopSheet = AllViewControllers::cached<CancelScanningVC>(ScreenName::cancelScanning);
    ASSERT_NE(stopSheet, nullptr);
    // The 1500 ms wait tells the two cases apart; "No" is clicked only if no summary arrived in
    // that time.
    if (!waitFor([&] { return recorder.count(QStringLiteral("presentAfterDeleteView")) == 1; }, 1500))
        stopSheet->clickedNo();
    ASSERT_TRUE(waitFor([&] { return recorder.count(QStringLiteral("presentAfterDeleteView")) == 1; }));
    ASSERT_TRUE(waitFor([&] { return !sheet->isVisible(); }));
    // The stop sheet is either not cached or no longer presented, and the global pause is cleared.
    auto *cancel = AllViewControllers::cached<CancelScanningVC>(ScreenName::cancelScanning);
    EXPECT_TRUE(cancel == nullptr || !platform::SheetPresenter::isPresented(cancel));
    EXPECT_FALSE(isScanPaused);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(QFile::exists(copy));
}

TEST_F(ScanSheetTest, StopDuringDeletionFiltersOnlyWhatMovedAndSummarisesOnce)
{
    // 20 groups of two copies give 40 marked files, enough that the stop usually lands while moves
    // remain.
    const QString seed = writePhoto(QStringLiteral("s/seed.jpg"), 40);
    ImageGroups groups;
    QStringList marked, kept;
    for (int g = 0; g < 20; ++g) {
        const QString keep = copyFile(seed, QStringLiteral("s/%1/keep.jpg").arg(g));
        ImageGroup group{record(keep)};
        kept << keep;
        for (int r = 0; r < 2; ++r) {
            const QString file = copyFile(seed, QStringLiteral("s/%1/copy%2.jpg").arg(g).arg(r));
            group.push_back(record(file));
            marked << file;
        }
        groups.push_back(group);
    }
    ResultState &state = ResultState::shared();
    state.setResults(groups);
    for (int g = 0; g < 20; ++g) {
        state.mark(g, 1);
        state.mark(g, 2);
    }

    NotificationRecorder recorder(navigationNames());
    ScanVC *sheet = startDeletion();
    ASSERT_NE(sheet, nullptr);
    sheet->tappedFinish();
    auto *cancel = AllViewControllers::cached<CancelScanningVC>(ScreenName::cancelScanning);
    ASSERT_NE(cancel, nullptr);
    cancel->clickedYes();
    ASSERT_TRUE(waitFor([&] { return !sheet->isVisible() && !sheet->isWorking(); }));
    // Either nothing moved, so no summary is needed, or exactly one summary arrives.
    ASSERT_TRUE(waitFor(
        [&] { return sheet->totalRemoveTrash == 0 || recorder.count(QStringLiteral("presentAfterDeleteView")) == 1; }));
    // Give any second summary the chance to appear.
    platform::Dispatch::runMainLoopUntil([] { return false; }, 600);

    EXPECT_LE(recorder.count(QStringLiteral("presentAfterDeleteView")), 1);
    // What moved left the groups; what stayed is still in its group and still marked.
    auto isMarkedFile = [&](const QString &file) {
        for (int g = 0; g < state.shownGroupCount(); ++g)
            for (int r : state.selectedIndexArray[size_t(g)])
                if (state.shownFile(g, r)->path() == file)
                    return true;
        return false;
    };
    int gone = 0;
    // Each marked file either still exists, in which case it is still grouped and marked, or is
    // gone and absent from every group.
    for (const QString &file : marked) {
        if (QFile::exists(file)) {
            EXPECT_TRUE(inAnyGroup(state.allImages, file)) << file.toStdString();
            EXPECT_TRUE(isMarkedFile(file)) << file.toStdString();
        } else {
            ++gone;
            EXPECT_FALSE(inAnyGroup(state.allImages, file)) << file.toStdString();
        }
    }
    // For example, a stop after 7 moves leaves 7 trash files, totalRemoveTrash of 7 and 33 marks.
    EXPECT_EQ(gone, sheet->totalRemoveTrash);
    EXPECT_EQ(QDir(trashFiles()).entryList(QDir::Files).size(), gone);
    for (const QString &file : kept)
        EXPECT_TRUE(QFile::exists(file));
    // One mark list per remaining directory.
    EXPECT_EQ(state.selectedIndexArray.size(), state.imageDirectories.size());
    EXPECT_EQ(state.markedFileCount(), int(marked.size()) - gone);
    EXPECT_TRUE(state.isConsistent());
}

// "Yes" on the stop sheet raises the abort flags before it ends the pause, so the deletion worker
// that the end of the pause wakes sees the stop and moves no further file; the move it might be
// in is cancelled, and the worker ends.
TEST_F(ScanSheetTest, YesStopsADeletionBeforeItEndsThePause)
{
    // 60 marked files keep the worker busy long enough to be paused mid-run.
    markGroupsOfCopies(30, QStringLiteral("y"));
    NotificationRecorder recorder(navigationNames());
    ScanVC *sheet = startDeletion();
    ASSERT_NE(sheet, nullptr);
    sheet->tappedFinish();
    ASSERT_TRUE(sheet->isPaused());
    // The worker settles in its pause (a move under way when the pause came may still finish).
    ASSERT_TRUE(waitForPausedWorker(sheet));
    // The baseline taken after the worker settles; the stop must not raise it.
    const int settled = trashedCount();
    struct Switches {
        bool paused, firstAbort, secondAbort;
    };
    std::vector<Switches> seen;
    // Records a snapshot of the three switches at every workSwitchesChanged emission during the
    // answer.
    QObject::connect(sheet, &ScanVC::workSwitchesChanged, sheet, [&] {
        seen.push_back({sheet->isPaused(), sheet->isFirstStepAbort(), sheet->isSecondStepAbort()});
    });
    auto *cancel = AllViewControllers::cached<CancelScanningVC>(ScreenName::cancelScanning);
    ASSERT_NE(cancel, nullptr);
    cancel->clickedYes();
    // Each snapshot must show the sheet either still paused or with both aborts raised; pause off
    // with the aborts down would free the worker before it saw the stop.
    ASSERT_FALSE(seen.empty());
    for (const Switches &s : seen)
        EXPECT_TRUE(s.paused || (s.firstAbort && s.secondAbort)) << "the pause ended before the stop";
    ASSERT_TRUE(waitFor([&] { return !sheet->isWorking() && !sheet->isVisible(); }));
    // The job object survives the end of the work and reports that it was cancelled; the trash
    // count equals the baseline, so no file moved after the pause settled.
    ASSERT_TRUE(sheet->deletionJob());
    EXPECT_TRUE(sheet->deletionJob()->isCancelled());
    EXPECT_EQ(trashedCount(), settled);
    // The stop sheet closes a moment after the answer.
    EXPECT_TRUE(waitFor([&] { return recorder.count(QStringLiteral("closeToExitVC")) >= 1; }));
}

// The same order when the sheet closes itself while paused (removeView).
TEST_F(ScanSheetTest, ClosingAPausedDeletionStopsItBeforeItEndsThePause)
{
    // Same setup under a separate folder: 30 groups, 60 marked copies.
    markGroupsOfCopies(30, QStringLiteral("r"));
    ScanVC *sheet = startDeletion();
    ASSERT_NE(sheet, nullptr);
    sheet->tappedFinish();
    ASSERT_TRUE(waitForPausedWorker(sheet));
    const int settled = trashedCount();
    std::vector<std::pair<bool, bool>> seen;
    QObject::connect(sheet, &ScanVC::workSwitchesChanged, sheet, [&] {
        // The two abort flags are combined, since only both together count as a stop.
        seen.emplace_back(sheet->isPaused(), sheet->isFirstStepAbort() && sheet->isSecondStepAbort());
    });
    // Closing the sheet while paused must keep the same order as "Yes": stop first, then release
    // the pause.
    sheet->removeView();
    ASSERT_FALSE(seen.empty());
    for (const auto &[paused, stopped] : seen)
        EXPECT_TRUE(paused || stopped) << "the pause ended before the stop";
    ASSERT_TRUE(waitFor([&] { return !sheet->isWorking(); }));
    // No file moved after the pause settled.
    EXPECT_EQ(trashedCount(), settled);
}

} // namespace
