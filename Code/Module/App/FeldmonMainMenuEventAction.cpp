/*
 * Builds the main menu bar and carries out its items: web pages and the log go through Workspace,
 * Select All is broadcast as a notification, and Quit is left to a handler set from outside.
 * makeMenuBar connects each item to a method of this object, so the object has to live as long as
 * the menu is in use; once it is destroyed, Qt drops the connections and the items do nothing. The
 * update manager is made on first use and then reused.
 */
#include "FeldmonMainMenuEventAction.h"

#include "Feedback.h"
#include "UpdateManager.h"

#include "AppUI/AboutWindowController.h"
#include "AppUI/QKMenu.h"
#include "AppShared/URLManager.h"

#include "QKBaseLib/VXLog.h"
#include "AppKit/Workspace.h"
#include "Foundation/Dispatch.h"
#include "Foundation/MainBundle.h"
#include "Foundation/NotificationCenter.h"

#include <QAction>
#include <QMenuBar>
#include <QShortcut>
#include <QUrl>

namespace {

// Marks the items whose action is the window's full-screen switch.
const char *const kFullScreenAction = "kvToggleFullScreen";

// Returns the new action so that the caller can connect it or mark it. The object name gives code
// a fixed handle that does not change with the title's language. With no shortcut given, the
// action's own is left untouched.
QAction *addItem(QMenu *menu, const char *name, const QString &titleKey, const QKeySequence &shortcut = {})
{
    QAction *action = menu->addAction(titleKey);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

} // namespace

FeldmonMainMenuEventAction::FeldmonMainMenuEventAction(QObject *parent)
    : QObject(parent)
{ }

FeldmonMainMenuEventAction::~FeldmonMainMenuEventAction() = default;

QMenuBar *FeldmonMainMenuEventAction::makeMenuBar(QWidget *parent)
{
    // The menus and the F10 shortcut are children of the bar and are deleted with it. With a null
    // parent the bar belongs to the caller.
    auto *bar = new QMenuBar(parent);
    bar->setObjectName(QStringLiteral("mainMenu"));

    auto *app = new QKMenu(QStringLiteral("%@"), bar);
    app->setObjectName(QStringLiteral("appMenu"));
    connect(addItem(app, "aboutItem", QStringLiteral("About %@")), &QAction::triggered, this,
        &FeldmonMainMenuEventAction::onMenuActionAbout);
    connect(addItem(app, "checkUpdateItem", QStringLiteral("Check for Update...")), &QAction::triggered, this,
        &FeldmonMainMenuEventAction::onMenuActionCheckUpdate);
    app->addSeparator();
    connect(addItem(app, "quitItem", QStringLiteral("Quit %@"), QKeySequence::Quit), &QAction::triggered,
        this, &FeldmonMainMenuEventAction::onMenuActionQuit);

    auto *edit = new QKMenu(QStringLiteral("Edit"), bar);
    edit->setObjectName(QStringLiteral("editMenu"));
    connect(addItem(edit, "selectAllItem", QStringLiteral("Select All"), QKeySequence::SelectAll),
        &QAction::triggered, this, &FeldmonMainMenuEventAction::onMenuSelectAll);

    auto *view = new QKMenu(QStringLiteral("View"), bar);
    view->setObjectName(QStringLiteral("viewMenu"));
    QAction *fullScreen = addItem(view, "fullScreenItem", QStringLiteral("Enter Full Screen"));
    // menuWillOpen finds the item by this property, not by its title or its place in the menu.
    fullScreen->setProperty(kFullScreenAction, true);

    auto *help = new QKMenu(QStringLiteral("Help"), bar);
    help->setObjectName(QStringLiteral("helpMenu"));
    connect(addItem(help, "guideItem", QStringLiteral("%@ Guide")), &QAction::triggered, this,
        &FeldmonMainMenuEventAction::onMenuActionGuide);
    connect(addItem(help, "feedbackItem", QStringLiteral("Feedback")), &QAction::triggered, this,
        &FeldmonMainMenuEventAction::onMenuActionFeedback);
    connect(addItem(help, "openLogItem", QStringLiteral("Open Log")), &QAction::triggered, this,
        &FeldmonMainMenuEventAction::openLogAction);
    connect(addItem(help, "supportItem", QStringLiteral("Support")), &QAction::triggered, this,
        &FeldmonMainMenuEventAction::onMenuActionSupport);

    // The list's order is the order in the bar. initMultilingual runs after the items were added,
    // since it works on the finished menu.
    for (QKMenu *menu : {app, edit, view, help}) {
        menu->initMultilingual();
        bar->addMenu(menu);
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { menuWillOpen(menu); });
        // Called once by hand as well, so the full-screen item is already disabled before its menu
        // is first opened.
        menuWillOpen(menu);
    }
    // F10 opens the first menu for the keyboard (the arrow keys then move
    // through the menus), as on the desktops of this platform; a menu the
    // desktop shows in its global menu bar is the desktop's to open.
    auto *openMenu = new QShortcut(QKeySequence(Qt::Key_F10), bar);
    openMenu->setObjectName(QStringLiteral("openMenuShortcut"));
    connect(openMenu, &QShortcut::activated, bar, [bar] {
        if (!bar->isNativeMenuBar() && !bar->actions().isEmpty())
            bar->setActiveAction(bar->actions().first());
    });
    return bar;
}

// Runs each time a menu is about to show. Marked items lose their connections and are greyed out;
// unmarked items, and so whole menus without a marked one, are left alone.
void FeldmonMainMenuEventAction::menuWillOpen(QMenu *menu)
{
    for (QAction *item : menu->actions()) {
        if (!item->property(kFullScreenAction).toBool())
            continue;
        item->disconnect();
        item->setEnabled(false);
    }
}

void FeldmonMainMenuEventAction::onMenuActionAbout()
{
    AboutWindowController::showAboutFeldmonWindow();
}

// Passes false where the launch check in AppDelegate passes true for silent, because here the user
// asked for the check. The manager is separate from the delegate's and is a child of this object.
void FeldmonMainMenuEventAction::onMenuActionCheckUpdate()
{
    if (!m_updateManager)
        m_updateManager = new UpdateManager(this);
    m_updateManager->startCheckUpdate(false);
}

void FeldmonMainMenuEventAction::onMenuActionGuide()
{
    Workspace::openURL(QUrl(URLManager::guideURL()));
}

// Two bundle identifiers open the contact page in the browser instead of the built-in feedback
// window. The match is exact, so any other identifier gets the window.
void FeldmonMainMenuEventAction::onMenuActionFeedback()
{
    const QString identifier = MainBundle::bundleIdentifier();
    if (identifier == QLatin1String("com.pellowarden.Kovamir")
        || identifier == QLatin1String("com.tarnvalesoft.Kovamir")) {
        Workspace::openURL(QUrl(URLManager::contactUSURL()));
        return;
    }
    Feedback::show();
}

void FeldmonMainMenuEventAction::openLogAction()
{
    // Read before the hand-over, so the block carries its own copy of the path and needs neither
    // this object nor the log.
    const QString path = VXLog::shared()->logPath();
    Dispatch::async([path] { Workspace::openFile(path); });
}

void FeldmonMainMenuEventAction::onMenuActionSupport()
{
    Workspace::openURL(QUrl(URLManager::supportURL()));
}

// The menu does not know which view is showing; whatever observes this notification name does the
// selecting, so the name must match on both sides.
void FeldmonMainMenuEventAction::onMenuSelectAll()
{
    NotificationCenter::defaultCenter()->postNotification(QStringLiteral("SelectAllNotification"));
}

// main() sets the handler to AppDelegate::terminate, which may still refuse. Without a handler the
// item does nothing.
void FeldmonMainMenuEventAction::onMenuActionQuit()
{
    if (m_quit)
        m_quit();
}
