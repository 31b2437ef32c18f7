/*
 * Runs the application's shell: the launch sequence, the menu actions and their enabled state, the
 * update checks and their notices, and the end of the program. applicationWillFinishLaunching
 * prepares the settings store and the folder lists before any window is shown.
 * applicationDidFinishLaunching then localizes the menus and times the splash, whose dismissal
 * leads to showHomeWindow. The constructor registers the instance in a file-level pointer that
 * shared() returns. Nearly every command, the quit path and the update notices first ask
 * isQuitRefused, which blocks them while pop-up mode, a marking run or a pop-up holder on the home
 * screen is active.
 */
#include "screens/shell/AppDelegate.h"
#include "screens/shell/ScreenNames.h"
#include "engine/AutoMarkRun.h"
#include "engine/AutoMarkRunSignals.h"
#include "platform/Log.h"
#include "screens/promotion/OtherAppsWindow.h"

#include "screens/shell/AllViewControllers.h"
#include "screens/shell/HubScreens.h"
#include "screens/shell/InitialWindowController.h"
#include "screens/welcome/StartupVC.h"
#include "screens/shell/Theme.h"
#include "screens/shell/ViewController.h"
#include "screens/welcome/AboutVC.h"
#include "screens/welcome/SplashVC.h"
#include "model/AutoMark.h"
#include "model/ModuleState.h"
#include "model/TextLookup.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "platform/Updater.h"
#include "platform/widgets/Alerts.h"
#include "platform/widgets/WindowController.h"
#include "platform/widgets/Workspace.h"
#include "services/LaunchOnStartup.h"
#include "services/MVNAssistance.h"
#include "services/ProtectedFolders.h"
#include "model/SettingsKeys.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSet>

using platform::UserDefaults;

// Index of the preferences tab to open; tappedPreferences sets it to 0 before showing the window,
// so the first tab opens each time.
int selectedPreferencesTab = 0;

namespace {

// Set by the constructor and cleared only by the destructor of that same instance.
AppDelegate *g_shared = nullptr;

UserDefaults &defaults()
{
    return UserDefaults::standard();
}

// Looks up the localized text of a Latin-1 key.
QString text(const char *key)
{
    return localizedText(QString::fromLatin1(key));
}

} // namespace

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
{
    g_shared = this;
    // terminate ends the program through this function and skips the call when it is empty.
    quitApplication = [] { QCoreApplication::quit(); };
    // A write of the settings that fails, at launch or later, is told on the main loop.
    defaults().setWriteFailureHandler([this] {
        // Deferred with a zero delay, so the notice runs from the main loop and not inside the
        // write that failed; the delegate is the context object of the call.
        platform::Dispatch::mainAfter(
            0, [this] { tellIfSettingsCannotBeSaved(); }, this);
    });
    makeMenuItems();
    // A marking on the worker refuses the application actions as pop-up mode does.
    connect(&AutoMarkRunSignals::instance(), &AutoMarkRunSignals::runningChanged, this, [this](bool running) {
        // Refreshed at once so the shortcuts are refused while a marking runs; when it stops, an
        // update notice held back may now be shown.
        refreshMenuStates();
        if (!running)
            showPendingUpdateNotice();
    });
}

AppDelegate::~AppDelegate()
{
    // Only the registered instance clears the shared pointer and the write-failure handler, so
    // destroying another instance leaves the registered one's hooks in place.
    if (g_shared == this) {
        g_shared = nullptr;
        defaults().setWriteFailureHandler({});
    }
    // These static handlers capture this and are cleared so they cannot call into a destroyed
    // delegate.
    StartupVC::setGetStartedHandler({});
    StartupVC::setCheckForUpdateHandler({});
}

AppDelegate *AppDelegate::shared()
{
    return g_shared;
}

QUrl AppDelegate::helpPageURL()
{
    return QUrl(QStringLiteral("https://twinsift.app/help/"));
}

// ---- launch ----

void AppDelegate::applicationWillFinishLaunching()
{
    // Made first so the menu and scheduleUpdateCheck find it; a second call returns at once.
    makeUpdater();

    // The settings are prepared before any window shows: absent values get defaults and the
    // per-run flags are reset before anything reads them.
    writeAbsentSettingDefaults();
    resetPerRunFlags();
    loadLanguageAndDefaultRules();
    syncProtectedFolderDefaults();
    rebuildExcludedFolders();
    registerAlertDefaults();
    menuItemCheckForUpdate->setVisible(true);
    LaunchOnStartup::addLoginItem(defaults().boolForKey(SettingsKey::loginStartStatus));
    showFirstWindow();
    scheduleUpdateCheck();
}

void AppDelegate::makeUpdater()
{
    if (updater)
        return;
    updater = new platform::Updater(this);
    // Checks and downloads stay off until checkForUpdate or autoInstallUpdates turn them on.
    updater->setAutomaticallyChecksForUpdates(false);
    updater->setAutomaticallyDownloadsUpdates(false);
    connect(updater, &platform::Updater::checkFinished, this,
            [this](const platform::Updater::CheckResult &result, bool userInitiated) {
                // A check the user asked for shows every result, including up to date and no
                // information, and is waited for.
                if (userInitiated) {
                    showUpdateCheckResult(result, true);
                    return;
                }
                // A check of its own tells only of a newer version, and of each version once.
                if (result.status != platform::Updater::Status::UpdateAvailable
                    || m_announcedVersions.contains(result.newestVersion))
                    return;
                // Recorded before the notice shows, so a later check that reports the same version
                // is dropped even while this notice is still pending.
                m_announcedVersions.insert(result.newestVersion);
                m_pendingUpdateNotice = result;
                showPendingUpdateNotice();
            });
}

void AppDelegate::showPendingUpdateNotice()
{
    // Nothing pending: nothing to show.
    if (!m_pendingUpdateNotice)
        return;
    // Each deferral connects to popUpModeEnded with Qt::UniqueConnection, so repeated deferrals do
    // not stack; the connection stays, and later calls return at once when nothing is pending.
    if (isQuitRefused()) {
        // A sheet, an overlay or a scan is up: the notice waits for the end of pop-up mode.
        if (auto *home = AllViewControllers::cached<ViewController>(ScreenName::viewController))
            connect(home, &ViewController::popUpModeEnded, this, &AppDelegate::showPendingUpdateNotice,
                    Qt::UniqueConnection);
        return;
    }
    // Copied and cleared before showing, so a call made while the alert is up finds nothing
    // pending and the notice appears once.
    const platform::Updater::CheckResult result = *m_pendingUpdateNotice;
    m_pendingUpdateNotice.reset();
    showUpdateCheckResult(result, false);
}

// wait true blocks in exec; false shows a non-modal, frameless alert and returns at once.
void AppDelegate::showUpdateCheckResult(const platform::Updater::CheckResult &result, bool wait)
{
    QString message, information;
    switch (result.status) {
    case platform::Updater::Status::UpToDate:
        message = text("IDS_TWK_7004");
        information = substitutePlaceholders(text("IDS_TWK_7005"), {updater->currentVersion()});
        break;
    case platform::Updater::Status::UpdateAvailable:
        message = text("IDS_TWK_7006");
        information = substitutePlaceholders(text("IDS_TWK_7007"), {result.newestVersion});
        break;
    case platform::Updater::Status::NoInformation:
        message = text("IDS_TWK_7002");
        information = text("IDS_TWK_7003");
        break;
    }
    // Parented to the cached main window controller, which may be absent.
    auto *box = makeAlert(AllViewControllers::cachedController(ScreenName::initialWindowController),
                          QStringLiteral("updateCheckResult"), QMessageBox::Information, message, message, information);
    // The box frees itself when closed, on both paths.
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (wait) {
        box->exec();
        return;
    }
    // Unasked, the notice does not hold up the program: it stays until the user closes it.
    box->setWindowModality(Qt::NonModal);
    keepAlertFrameless(box);
    box->show();
}

void AppDelegate::writeAbsentSettingDefaults()
{
    // A missing size counts as -1, so it and any negative stored size become 1024; a stored 0 is
    // kept.
    if (defaults().storedIntegerForKey(SettingsKey::minimumFileSize).value_or(-1) < 0)
        defaults().setUnsigned(SettingsKey::minimumFileSize, 1024);
    // Any value that is not a string, such as a number, is replaced with the unit text.
    if (defaults().typeOf(SettingsKey::minimumFileSizeType) != UserDefaults::Type::String)
        defaults().setString(SettingsKey::minimumFileSizeType, QStringLiteral("KB"));
    // Written only when the key is absent; a stored 0 or any other integer is kept.
    if (!defaults().storedIntegerForKey(SettingsKey::scanVideoFilesInExactMatch))
        defaults().setInteger(SettingsKey::scanVideoFilesInExactMatch, 0);
    // Presence, not value, decides: a stored false is left as it is.
    if (!defaults().holdsBool(SettingsKey::loginStartStatus))
        defaults().setBool(SettingsKey::loginStartStatus, false);
}

void AppDelegate::resetPerRunFlags()
{
    // These flags describe one run and are written at every launch, so values stored by an earlier
    // run do not carry over into pop-up, scan or delete mode.
    defaults().setBool(SettingsKey::isVisibleSettingTooltips, true);
    defaults().setBool(SettingsKey::isPopUp, false);
    defaults().setBool(SettingsKey::isDelete, false);
    defaults().setBool(SettingsKey::isScan, false);
    defaults().setBool(SettingsKey::isThumbnailSelected, true);
    defaults().setBool(SettingsKey::isSliderAvailable, false);
    defaults().setBool(SettingsKey::isResultVC, false);
}

void AppDelegate::loadLanguageAndDefaultRules()
{
    localizationTable = sharedAssistance().loadPropertyList(QStringLiteral("English"));
    // The default rules are written over the stored marking rules at every launch; an empty
    // encoding leaves the stored value as it is.
    const QByteArray encoded = encodeAutoMarkRules(defaultAutoMarkRules());
    if (!encoded.isEmpty())
        defaults().setData(SettingsKey::autoMark, encoded);
}

void AppDelegate::syncProtectedFolderDefaults()
{
    // A stored list is loaded as the Protected folders pane loads it: a damaged element is skipped
    // (logged) with its flag, and the stored keys are left as they are. Only a missing list, or a
    // value that is no list at all, is seeded.
    if (defaults().arrayForKey(SettingsKey::protectedFolders)) {
        // The stored lists are left untouched; loadProtectedFolders reads them into memory.
        loadProtectedFolders();
        return;
    }
    // Seeds from the in-memory folders; a folder without a URL gets no path.
    QStringList paths;
    for (const auto &folder : protectedFolders)
        if (folder.url)
            paths << folder.url->toLocalFile();
    defaults().setStringArray(SettingsKey::protectedFolders, paths);
    // The sub-folder flags are stored under their own key as a compact JSON array of booleans.
    QJsonArray flags;
    for (bool flag : protectedSubFolderFlags)
        flags.append(flag);
    defaults().setData(SettingsKey::protectedSubFolders, QJsonDocument(flags).toJson(QJsonDocument::Compact));
}

void AppDelegate::rebuildExcludedFolders()
{
    const QString key = SettingsKey::excludedFolders;
    QStringList paths;
    if (const std::optional<QVariantList> stored = defaults().arrayForKey(key)) {
        // A damaged element is skipped; the user's other exclusions are kept and the stored list
        // is left as it is, never replaced by the system folders.
        // Every stored folder stays excluded: one left out would be scanned, and its files offered
        // for the Trash.
        for (const QVariant &value : *stored) {
            // An empty refusal means the entry is usable; otherwise it holds the reason that is
            // logged.
            const QString refusal = storedPathRefusal(value);
            if (!refusal.isEmpty()) {
                logWarning(lcScreens) << "Skipped a damaged excluded folder entry (" + refusal + "):"
                                      << value.toString();
                continue;
            }
            paths.append(value.toString());
        }
    } else {
        // Nothing stored yet: the system folders are seeded and written, so later launches take
        // the branch above.
        paths = excludedSystemFolderList();
        defaults().setStringArray(key, paths);
    }
    // The list holds the stored folders from the first launch on (the system folders when nothing
    // was stored yet).
    excludedFolders.clear();
    // The in-memory list is rebuilt from scratch as file URLs, so no entry survives from an
    // earlier call.
    for (const QString &path : paths)
        excludedFolders.emplace_back(QUrl::fromLocalFile(path));
}

void AppDelegate::registerAlertDefaults()
{
    // A stored confirmation flag means the alert settings exist and are loaded; otherwise the
    // in-memory values are saved to seed them.
    if (defaults().holdsBool(SettingsKey::confirmBeforeDeletingPhotos))
        loadAlertSettings();
    else
        saveAlertSettings();
}

void AppDelegate::showFirstWindow()
{
    // Set here and cleared in the destructor.
    StartupVC::setGetStartedHandler([this] { showHomeWindow(); });
    StartupVC::setCheckForUpdateHandler([this] { checkForUpdate(); });

    // Whether the startup key is stored at all chooses the path: splash and hidden main window, or
    // the welcome window on a first start.
    if (defaults().holdsBool(SettingsKey::startup)) {
        platform::WindowController *splash = splashWindowController();
        splash->centerOnScreen();
        splash->showWindow(splashVC());
        InitialWindowController *main = initialWindowController();
        main->setIsVisible(false);
        // With no content, mainWindowContent is null and validateMenuItem refuses every item until
        // showHomeWindow installs the home screen.
        main->setContentViewController(nullptr);
    } else {
        platform::WindowController *welcome = startupWindowController();
        welcome->centerOnScreen();
        welcome->showWindow(startupVC());
    }
}

AppDelegate::ScheduledCheck AppDelegate::scheduleUpdateCheck()
{
    // Returns which check, if any, was scheduled.
    m_scheduledCheck = ScheduledCheck::None;
    // A missing firstRun key marks the very first launch: only the key is written and no check
    // runs, so checks begin with the second launch; only its presence is tested.
    if (!defaults().holdsBool(SettingsKey::firstRun)) {
        defaults().setBool(SettingsKey::firstRun, false);
        return m_scheduledCheck;
    }
    const QString key = SettingsKey::autoCheckForUpdate;
    // A missing mode is written as 1 (install automatically).
    if (!defaults().storedIntegerForKey(key))
        defaults().setInteger(key, 1);
    const qint64 mode = defaults().storedIntegerForKey(key).value_or(1);
    // Mode 1 installs and mode 0 only checks, each after five seconds; any other stored value,
    // such as 2, schedules nothing and returns None.
    if (mode == 1) {
        m_scheduledCheck = ScheduledCheck::AutoInstall;
        platform::Dispatch::mainAfter(
            5.0, [this] { autoInstallUpdates(); }, this);
    } else if (mode == 0) {
        m_scheduledCheck = ScheduledCheck::CheckOnly;
        platform::Dispatch::mainAfter(
            5.0, [this] { checkForUpdate(); }, this);
    }
    return m_scheduledCheck;
}

void AppDelegate::applicationDidFinishLaunching()
{
    localizeMenuTitles();
    // Preferences stay refused until showHomeWindow sets this.
    isAllowToPreference = false;
    // Tested like showFirstWindow, so the timer only runs when the splash was shown.
    if (defaults().holdsBool(SettingsKey::startup))
        SplashVC::scheduleDismissal([this] { dismissSplash(); }, this, SplashVC::kDisplaySeconds);
}

void AppDelegate::dismissSplash()
{
    splashWindowController()->closeWindow();
    showHomeWindow();
}

void AppDelegate::showHomeWindow()
{
    InitialWindowController *main = initialWindowController();
    main->setContentViewController(homeViewController());
    main->setIsVisible(true);
    main->showWindow(this);
    // The items were disabled while no home screen was shown.
    menuItemPreferences->setEnabled(true);
    menuItemCheckForUpdate->setEnabled(true);
    isAllowToPreference = true;
    // Connects once per home instance, so the menus follow its pop-up mode from now on.
    followPopUpMode(homeViewController());
    refreshMenuStates();
    // Set before the call below, which returns early without it; a write failure noted earlier
    // waits in the store until this point.
    m_homeWindowShown = true;
    tellIfSettingsWereReset();
    tellIfSettingsCannotBeSaved();
}

void AppDelegate::tellIfSettingsWereReset()
{
    // The settings file could not be read and the store started from the defaults: told once,
    // over the home window.
    const std::optional<QString> keptAs = defaults().takeResetNotice();
    // The reset notice is taken from the store, so it is told at most once.
    if (!keptAs)
        return;
    // An empty kept-as name gets the generic text; otherwise the text names where the unreadable
    // file was kept.
    const QString informative =
        keptAs->isEmpty() ? text("IDS_TWK_8503") : substitutePlaceholders(text("IDS_TWK_8502"), {*keptAs});
    platform::Dispatch::mainAfter(
        0.3, [informative] { showAlert(text("IDS_TWK_8501"), informative); }, this);
}

void AppDelegate::tellIfSettingsCannotBeSaved()
{
    // Not over the welcome window or the splash: the notice stays until the home window shows.
    auto *main = AllViewControllers::cached<InitialWindowController>(ScreenName::initialWindowController);
    // Leaving the notice in the store here lets it show later, when the home window is up.
    if (!m_homeWindowShown || !main || !main->isVisible())
        return;
    // Taken only after the checks above, so a notice is not consumed while it cannot be shown.
    const std::optional<UserDefaults::WriteFailure> failure = defaults().takeWriteFailureNotice();
    if (!failure)
        return;
    // Window-modal and not waited for: a write fails at whatever the user is doing.
    QMessageBox *box = makeAlert(
        main, QStringLiteral("settingsNotSavedAlert"), QMessageBox::Warning, text("IDS_TWK_8504"), text("IDS_TWK_8504"),
        substitutePlaceholders(text("IDS_TWK_8505"), {failure->folder, failure->reason}), {{text("IDS_TWK_194")}});
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Escape closes the alert as its single button does.
    box->setEscapeButton(box->defaultButton());
    // open() makes it window-modal without blocking the caller.
    box->open();
}

// ---- updates ----

void AppDelegate::checkForUpdate()
{
    if (!updater)
        return;
    // Turns on automatic checks but not downloads; autoInstallUpdates turns on both.
    updater->setAutomaticallyChecksForUpdates(true);
    updater->checkForUpdatesInBackground();
}

void AppDelegate::autoInstallUpdates()
{
    if (!updater)
        return;
    updater->setAutomaticallyChecksForUpdates(true);
    updater->setAutomaticallyDownloadsUpdates(true);
    updater->checkForUpdatesInBackground();
}

void AppDelegate::userCheckForUpdates()
{
    // A check the user asks for is refused during pop-up mode, just as the menu item is.
    if (!updater || isQuitRefused())
        return;
    updater->checkForUpdates();
}

void AppDelegate::updaterWillDownloadUpdate()
{
    platform::printLine(QStringLiteral("update will download"));
}

void AppDelegate::updaterDidDownloadUpdate()
{
    // Five seconds after the download the program tries to quit so the update can apply.
    platform::Dispatch::mainAfter(
        5.0, [this] { callTerminate(); }, this);
    platform::printLine(QStringLiteral("update downloaded"));
}

void AppDelegate::callTerminate()
{
    // No retry is scheduled: the update is left for the next start.
    if (isQuitRefused()) {
        // A sheet, scan or deletion is up: nothing is cut short. The update applies at the next start.
        logInfo(lcScreens) << "update downloaded; it takes effect when Twinsift is next started";
        return;
    }
    // Marks that this quit follows a downloaded update.
    m_relaunchRequested = true;
    terminate();
}

bool AppDelegate::relaunch()
{
    // Starts the same executable detached, with the current arguments minus the program name; a
    // failed start is logged and reported by the return value.
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool started = QProcess::startDetached(program, arguments);
    if (!started)
        logWarning(lcScreens) << "could not restart" << program;
    return started;
}

// ---- menus ----

void AppDelegate::makeMenuItems()
{
    // Each action is parented to the delegate, which owns it.
    auto make = [this](QAction *&item) { item = new QAction(this); };
    make(menuItemPreferences);
    make(menuItemCheckForUpdate);
    make(menuItemShowTWK);
    make(menuItemAppName);
    make(menuItemAbout);
    make(menuItemQuit);
    make(menuItemHelp);
    make(menuItemTwinsiftHelp);
    make(menuItemOtherApps);
    make(menuItemHideTwinsift);
    make(menuItemHideOthers);
    make(menuItemShowAll);
    make(menuItemWindow);
    make(menuItemMinimize);
    make(menuItemZoom);
    make(menuItemBringAllToFront);

    menuItemPreferences->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    // Ctrl+Q on every Linux desktop (the platform's standard key may be none).
    menuItemQuit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    menuItemMinimize->setShortcut(QKeySequence(QStringLiteral("Ctrl+M")));
    menuItemHideTwinsift->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    menuItemTwinsiftHelp->setShortcut(QKeySequence::HelpContents);
    // The menu bar lives in the main window, but its keys serve every window of the program
    // (Preferences, the wizard, Other Applications) through these same actions, so an item that is
    // disabled refuses its key everywhere.
    for (QAction *item : {menuItemPreferences, menuItemQuit, menuItemTwinsiftHelp})
        item->setShortcutContext(Qt::ApplicationShortcut);
    // The roles let a platform that moves these items place them in its own application menu.
    menuItemPreferences->setMenuRole(QAction::PreferencesRole);
    menuItemQuit->setMenuRole(QAction::QuitRole);
    menuItemAbout->setMenuRole(QAction::AboutRole);

    connect(menuItemPreferences, &QAction::triggered, this, [this] { tappedPreferences(); });
    connect(menuItemAbout, &QAction::triggered, this, [this] { tappedAbout(); });
    connect(menuItemTwinsiftHelp, &QAction::triggered, this, [this] { twkHelp(); });
    connect(menuItemOtherApps, &QAction::triggered, this, [] {
        // The window controller may be unavailable, and then nothing opens.
        if (OtherAppsWindow *window = otherAppsWindowController())
            window->showWindow();
    });
    connect(menuItemShowTWK, &QAction::triggered, this, [this] { showTWK(); });
    connect(menuItemQuit, &QAction::triggered, this, [this] { tappedExit(); });
    connect(menuItemCheckForUpdate, &QAction::triggered, this, [this] { userCheckForUpdates(); });

    // The window items act on the main window.
    connect(menuItemMinimize, &QAction::triggered, this, [] {
        if (auto *main = AllViewControllers::cached<InitialWindowController>(ScreenName::initialWindowController))
            main->showMinimized();
    });
    // Hiding minimizes the main window, as the Minimize item does.
    connect(menuItemHideTwinsift, &QAction::triggered, this, [] {
        if (auto *main = AllViewControllers::cached<InitialWindowController>(ScreenName::initialWindowController))
            main->showMinimized();
    });
    connect(menuItemZoom, &QAction::triggered, this, [] {
        auto *main = AllViewControllers::cached<InitialWindowController>(ScreenName::initialWindowController);
        // A locked window is neither maximized nor restored.
        if (!main || main->isWindowLocked())
            return;
        main->isMaximized() ? main->showNormal() : main->showMaximized();
    });
    connect(menuItemBringAllToFront, &QAction::triggered, this, [] {
        // Raises each visible top-level window; minimized ones stay down.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && !top->isMinimized())
                top->raise();
    });
}

QMenuBar *AppDelegate::buildMenuBar(QWidget *parent)
{
    // Built once; later calls return the same bar whatever parent they pass.
    if (m_menuBar)
        return m_menuBar;
    auto *bar = new QMenuBar(parent);
    auto *appMenu = bar->addMenu(QString());
    appMenu->addAction(menuItemAbout);
    appMenu->addAction(menuItemCheckForUpdate);
    appMenu->addSeparator();
    appMenu->addAction(menuItemPreferences);
    appMenu->addSeparator();
    appMenu->addAction(menuItemHideTwinsift);
    appMenu->addSeparator();
    appMenu->addAction(menuItemQuit);
    // From here the app, window and help items name the menus' own actions, so localizeMenuTitles
    // sets the menu titles through them; the standalone actions made for these items are no longer
    // used.
    menuItemAppName = appMenu->menuAction();

    auto *windowMenu = bar->addMenu(QString());
    windowMenu->addAction(menuItemMinimize);
    windowMenu->addAction(menuItemZoom);
    windowMenu->addSeparator();
    windowMenu->addAction(menuItemShowTWK);
    windowMenu->addAction(menuItemBringAllToFront);
    menuItemWindow = windowMenu->menuAction();

    auto *helpMenu = bar->addMenu(QString());
    helpMenu->addAction(menuItemTwinsiftHelp);
    helpMenu->addAction(menuItemOtherApps);
    menuItemHelp = helpMenu->menuAction();

    for (QMenu *menu : {appMenu, windowMenu, helpMenu})
        connect(menu, &QMenu::aboutToShow, this, [this] { refreshMenuStates(); });
    m_menuBar = bar;
    // Titles and mnemonics are applied now that the bar exists; earlier calls only titled the
    // actions.
    localizeMenuTitles();
    return bar;
}

void AppDelegate::localizeMenuTitles()
{
    const QString name = text("IDS_TWK_1");
    std::map<QAction *, QString> titles;
    titles[menuItemAbout] = text("IDS_TWK_340") + QLatin1Char(' ') + name;
    titles[menuItemCheckForUpdate] = text("IDS_TWK_353");
    titles[menuItemQuit] = text("IDS_TWK_346") + QLatin1Char(' ') + name;
    titles[menuItemPreferences] = text("IDS_TWK_341");
    titles[menuItemHelp] = text("IDS_TWK_351");
    titles[menuItemTwinsiftHelp] = name + QLatin1Char(' ') + text("IDS_TWK_351");
    titles[menuItemOtherApps] = text("IDS_TWK_8101");
    titles[menuItemShowTWK] = text("IDS_TWK_347") + QLatin1Char(' ') + name;
    titles[menuItemHideTwinsift] = text("IDS_TWK_342") + QLatin1Char(' ') + name;
    titles[menuItemHideOthers] = text("IDS_TWK_343");
    titles[menuItemShowAll] = text("IDS_TWK_344");
    titles[menuItemWindow] = text("IDS_TWK_352");
    titles[menuItemMinimize] = text("IDS_TWK_348");
    titles[menuItemZoom] = text("IDS_TWK_349");
    titles[menuItemBringAllToFront] = text("IDS_TWK_350");
    // The application menu keeps the application's name as its title.
    if (m_appMenuTitle.isEmpty())
        m_appMenuTitle = name.isEmpty() ? QStringLiteral("Twinsift") : name;
    titles[menuItemAppName] = m_appMenuTitle;

    // Escaped so an ampersand in a title shows as itself; assignMnemonics below then sets the
    // final text.
    for (const auto &[item, title] : titles)
        item->setText(escapedMenuTitle(title));
    // Alt mnemonics: the menu titles of the bar among themselves, the items within each menu.
    if (m_menuBar) {
        const QList<QAction *> menus = m_menuBar->actions();
        assignMnemonics(menus, titles);
        for (QAction *menu : menus)
            if (menu->menu())
                assignMnemonics(menu->menu()->actions(), titles);
    }
}

QString AppDelegate::escapedMenuTitle(const QString &title)
{
    // For example, "A & B" becomes "A && B", which a menu shows as "A & B".
    QString escaped = title;
    return escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
}

void AppDelegate::assignMnemonics(const QList<QAction *> &items, const std::map<QAction *, QString> &titles)
{
    // The taken keys are local to one call, so mnemonics are unique within one list only: the
    // bar's titles, or one menu's items.
    QSet<QChar> taken;
    for (QAction *item : items) {
        const auto found = titles.find(item);
        if (item->isSeparator() || found == titles.end())
            continue;
        const QString &title = found->second;
        // The first letter or digit of the title that no earlier item of the menu took.
        for (int i = 0; i < title.size(); ++i) {
            const QChar key = title[i].toLower();
            if (!title[i].isLetterOrNumber() || taken.contains(key))
                continue;
            taken.insert(key);
            item->setText(escapedMenuTitle(title.left(i)) + QLatin1Char('&') + escapedMenuTitle(title.mid(i)));
            break;
        }
    }
}

void AppDelegate::followPopUpMode(ViewController *home)
{
    // A null home is ignored; the same home is connected only once, while a different one adds its
    // own connections.
    if (!home || m_followedHome == home)
        return;
    m_followedHome = home;
    // The menu items (and so their shortcuts) follow pop-up mode at once, not only when a menu
    // is next opened.
    connect(home, &ViewController::popUpModeStarted, this, [this] { refreshMenuStates(); });
    connect(home, &ViewController::popUpModeEnded, this, [this] { refreshMenuStates(); });
}

void AppDelegate::refreshMenuStates()
{
    // Each listed item is enabled or disabled at once so its shortcut is refused too.
    for (QAction *item : {menuItemPreferences, menuItemAbout, menuItemTwinsiftHelp, menuItemShowTWK, menuItemQuit})
        item->setEnabled(validateMenuItem(item));
    menuItemCheckForUpdate->setEnabled(!isQuitRefused() && validateMenuItem(menuItemCheckForUpdate));
    // Preferences stay off until the home window sets the flag, even when validation passes.
    if (!isAllowToPreference)
        menuItemPreferences->setEnabled(false);
}

QWidget *AppDelegate::mainWindowContent() const
{
    auto *main = AllViewControllers::cached<InitialWindowController>(ScreenName::initialWindowController);
    // Null when the main window controller is not cached or holds no content.
    return main ? main->contentViewController() : nullptr;
}

bool AppDelegate::isQuitRefused() const
{
    // Refused while the stored pop-up flag is on or a marking runs on the worker.
    if (defaults().boolForKey(SettingsKey::isPopUp) || AutoMarkRun::isRunning())
        return true;
    auto *home = AllViewControllers::cached<ViewController>(ScreenName::viewController);
    // A home screen whose view is not loaded counts no holders.
    return home && home->isViewLoaded() && home->popUpHolderCount() > 0;
}

bool AppDelegate::passesCommonGuard() const
{
    if (isQuitRefused())
        return false;
    // The startup key must be stored, so before the welcome screen is done every guarded command
    // is refused.
    return defaults().holdsBool(SettingsKey::startup);
}

bool AppDelegate::validateMenuItem(QAction *) const
{
    if (!passesCommonGuard())
        return false;
    return mainWindowContent() != nullptr;
}

void AppDelegate::tappedPreferences()
{
    if (!passesCommonGuard() || !isAllowToPreference)
        return;
    // The Preferences window always opens on the first tab.
    selectedPreferencesTab = 0;
    preferencesWindowController()->showWindow(preferencesTabViewController());
}

void AppDelegate::tappedAbout()
{
    if (!passesCommonGuard())
        return;
    // Pop-up mode with the window locked, then the About screen slides in over the home screen.
    homeViewController()->presentOverlay(true, aboutVC());
}

void AppDelegate::twkHelp()
{
    if (!passesCommonGuard())
        return;
    platform::Workspace::sharedWorkspace().openURLOrTell(helpPageURL());
}

void AppDelegate::showTWK()
{
    if (!passesCommonGuard())
        return;
    auto *main = AllViewControllers::cached<InitialWindowController>(ScreenName::initialWindowController);
    // Only acts once the home content is installed; otherwise nothing happens.
    if (main && main->contentViewController()) {
        main->setIsVisible(true);
        if (main->isMinimized())
            main->showNormal();
        main->raise();
        main->activateWindow();
    }
}

void AppDelegate::tappedExit()
{
    // During pop-up mode Quit does nothing and gives no message.
    if (isQuitRefused())
        return;
    terminate();
}

bool AppDelegate::applicationShouldHandleReopen()
{
    auto *main = AllViewControllers::cached<InitialWindowController>(ScreenName::initialWindowController);
    // Always returns true; the window is only made visible when the home content exists.
    if (defaults().holdsBool(SettingsKey::startup) && main && main->contentViewController())
        main->setIsVisible(true);
    return true;
}

void AppDelegate::terminate()
{
    // applicationShouldTerminate can refuse, and then nothing else happens.
    if (!applicationShouldTerminate())
        return;
    // applicationWillTerminate, and so the scan list save, runs at most once, even if
    // quitApplication does not end the program and terminate is called again.
    if (!m_terminated) {
        m_terminated = true;
        applicationWillTerminate();
    }
    if (quitApplication)
        quitApplication();
}

void AppDelegate::applicationWillTerminate()
{
    // The scan list is stored by HubScreens as the program ends.
    saveScanList();
}

void AppDelegate::saveScanList()
{
    HubScreens::storeScanList();
}
