/*
 * Brings the application into a requested state, saves one picture of it and ends the process with
 * an exit code that tells whether that worked. startFromEnvironment parses the setting and queues
 * a timer; when it fires, the branch for the requested view opens what is to be seen, and
 * saveAndQuit receives the pixmap. Where something has to open or react first, a further timer
 * gives it time to paint. All of this needs the application's event loop to run after
 * startFromEnvironment has returned.
 */
#include "ScreenshotRunner.h"

#include "Feedback.h"
#include "MainViewCtr.h"
#include "MainWindowCtr.h"
#include "ModuleItem.h"
#include "UpdateManager.h"

#include "AppUI/AboutWindowController.h"
#include "AppUI/MessageWindowController.h"

#include "QKFeedback/VXFFeedback.h"
#include "QKFeedback/VXFFeedbackWindow.h"
#include "Renewpane/VXTUpdateFeed.h"
#include "Renewpane/VXTUpdateWindow.h"
#include "Foundation/Localizable.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

// Exit code 0 needs both a non-null pixmap and a written file; otherwise it is 1. A caller that
// could not take its picture can therefore pass a null pixmap. The image format follows from the
// file name's suffix.
void saveAndQuit(const QPixmap &shot, const QString &file)
{
    QCoreApplication::exit(!shot.isNull() && shot.save(file) ? 0 : 1);
}

// What the screen shows around a window, menus and title bars included.
QPixmap screenAround(QWidget *window, int margin)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !window)
        return {};
    // Cut to the primary screen: with a margin of 30, a window at x = 10 would start at -20 and is
    // taken from 0 instead.
    const QRect area
        = window->frameGeometry().adjusted(-margin, -margin, margin, margin) & screen->geometry();
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
}

void shootAbout(const QString &file)
{
    // Queued before the window is shown, so the picture is taken even if the call below does not
    // return until the window closes.
    QTimer::singleShot(500, qApp, [file] {
        AboutWindowController *about = AboutWindowController::current();
        const QPixmap shot = about ? about->window()->grab() : QPixmap();
        // Closed after the grab, which also lets a waiting show call go on.
        if (about)
            about->window()->close();
        saveAndQuit(shot, file);
    });
    AboutWindowController::showAboutFeldmonWindow();
}

void shootUpdate(const QString &file)
{
    UpdateManager::configure();
    // Filled by hand, so the dialog shows the same version and notes on each run.
    VXTUpdateFeed feed;
    feed.version = QStringLiteral("1.1.0");
    feed.notes = QStringLiteral(
        "• WhatsApp chats from encrypted backups\n• Faster scans of large photo libraries\n"
        "• Calendar events without a calendar are found again\n• Fixes for exported contact cards");
    feed.url = QUrl(QStringLiteral("https://updates.example/Kovamir-1.1.0.tar.xz"));
    auto *window = new VXTUpdateWindow(feed);
    window->show();
    QTimer::singleShot(500, qApp, [window, file] { saveAndQuit(window->grab(), file); });
}

void shootFeedback(const QString &file)
{
    Feedback::show();
    VXFFeedbackWindow *window = VXFFeedback::window();
    // Without a window there is nothing to fill in or grab, so the run ends as failed.
    if (!window) {
        QCoreApplication::exit(1);
        return;
    }
    window->emailField()->setText(QStringLiteral("anna.berg@example.com"));
    window->subjectField()->setText(QStringLiteral("Scan stops at 40 %"));
    window->messageField()->setPlainText(
        QStringLiteral("The scan of my iPhone 13 stops at 40 % every time.\nThe backup is encrypted."));
    QTimer::singleShot(500, qApp, [window, file] { saveAndQuit(window->grab(), file); });
}

void shootMenu(MainWindowCtr *ctr, const QString &file)
{
    QMenuBar *bar = ctr->mainMenu();
    QMenu *menu = bar ? bar->findChild<QMenu *>(QStringLiteral("appMenu")) : nullptr;
    if (!menu) {
        QCoreApplication::exit(1);
        return;
    }
    // Opens the menu as a click on its title would. The popup is a window of its own, so grabbing
    // the main widget would miss it; the screen is grabbed instead.
    bar->setActiveAction(menu->menuAction());
    QPointer<QWidget> window = ctr->window();
    QTimer::singleShot(500, qApp, [window, file] { saveAndQuit(screenAround(window, 0), file); });
}

// A key pressed and released as the user types it, on the focused widget.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The focused widget comes first, then the active window; with neither, the key is dropped.
    // sendEvent delivers at once, so the effect of one press is in place before the next press
    // looks up its target.
    QWidget *target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    if (!target)
        return;
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(target, &up);
}

// The home view with the "Recover Data from Backup" tile focused: Tab onto
// the tiles, then Right and Down.
void shootKeyboardHome(MainWindowCtr *ctr, const QString &file)
{
    QPointer<QWidget> window = ctr->window();
    // A widget has the application's focus only in an active window; the 300 ms below give the
    // activation time to arrive.
    window->activateWindow();
    // The pointer away from the tiles, so only the keyboard's mark shows.
    QCursor::setPos(window->mapToGlobal(QPoint(window->width() / 2, window->height() - 4)));
    QPointer<MainViewCtr> home = ctr->mainViewCtr();
    QTimer::singleShot(300, qApp, [window, home, file] {
        if (!window || !home)
            return QCoreApplication::exit(1);
        // A negative index means that no tile has the focus yet. With a tile already focused,
        // another Tab could move the focus off it and the arrows would start elsewhere.
        if (home->focusedTile() < 0)
            press(Qt::Key_Tab);
        press(Qt::Key_Right);
        press(Qt::Key_Down);
        QTimer::singleShot(
            400, qApp, [window, file] { saveAndQuit(window ? window->grab() : QPixmap(), file); });
    });
}

// The quit question over the window, Shift+Tab having moved the focus from
// the default button to the left one.
void shootKeyboardMessage(MainWindowCtr *ctr, const QString &file)
{
    QPointer<QWidget> window = ctr->window();
    auto *box = MessageWindowController::messageBoxWithMessage(
        NSLocalizedString(
            QStringLiteral("Are you sure you want to quit? The scan results will not be saved after "
                           "quit and it is recommended to recover the data as soon as possible.")),
        QString(), MessageIconQuestion, NSLocalizedString(QStringLiteral("No")),
        NSLocalizedString(QStringLiteral("Yes")));
    box->window()->show();
    box->window()->activateWindow();
    // Two waits: the first lets the box become active, so Shift+Tab reaches its buttons, and the
    // second lets the moved focus mark be painted.
    QTimer::singleShot(400, qApp, [window, box, file] {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QTimer::singleShot(400, qApp, [window, box, file] {
            // The box is a separate window, so the screen is grabbed, and this has to happen
            // before the box is deleted.
            const QPixmap shot = screenAround(window, 0);
            delete box;
            saveAndQuit(shot, file);
        });
    });
}

} // namespace

// True means that the picture is queued, not that it is taken. A null controller gives false, just
// as a missing setting does.
bool ScreenshotRunner::startFromEnvironment(MainWindowCtr *mainCtr)
{
    const QString setting = qEnvironmentVariable("KOVAMIR_SCREENSHOT");
    if (setting.isEmpty() || !mainCtr)
        return false;
    // "home.png,menu" gives the file home.png and the view menu. With no comma the view is empty
    // and the main window is taken as it stands. A comma inside the path would cut it short.
    const QStringList parts = setting.split(QLatin1Char(','));
    const QString file = parts.value(0);
    const QString what = parts.value(1);
    // Words such as "about" convert to 0, which skips the search for a module below.
    const int module = what.toInt();
    QPointer<MainWindowCtr> ctr(mainCtr);
    // Give the window time to lay out and the tiles' fades to end.
    QTimer::singleShot(600, qApp, [ctr, file, module, what] {
        if (!ctr)
            return;
        if (what == QLatin1String("about"))
            return shootAbout(file);
        if (what == QLatin1String("update"))
            return shootUpdate(file);
        if (what == QLatin1String("feedback"))
            return shootFeedback(file);
        if (what == QLatin1String("menu"))
            return shootMenu(ctr, file);
        if (what == QLatin1String("keyboard-home"))
            return shootKeyboardHome(ctr, file);
        if (what == QLatin1String("keyboard-message"))
            return shootKeyboardMessage(ctr, file);
        if (what == QLatin1String("desktop")) {
            // The window as the window manager shows it, with what surrounds it.
            QPointer<QWidget> window = ctr->window();
            return saveAndQuit(screenAround(window, 30), file);
        }
        if (module > 0) {
            // Opens the module through the same handler as a click on its tile. A type that
            // matches no tile leaves the present view, and the picture is still taken.
            for (const auto &item : ctr->mainViewCtr()->moduleItems()) {
                if (item->moduleType() == module) {
                    ctr->mainViewCtrDidClicked(item.get());
                    break;
                }
            }
        }
        // Gives an opened module time to lay out. If the window is gone by then, the null pixmap
        // makes the exit code 1.
        QTimer::singleShot(400, qApp,
            [ctr, file] { saveAndQuit(ctr && ctr->window() ? ctr->window()->grab() : QPixmap(), file); });
    });
    return true;
}
