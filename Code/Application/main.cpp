#include "App/AppDelegate.h"
#include "App/FeldmonMainMenuEventAction.h"
#include "App/MainWindowCtr.h"
#include "App/ScreenshotRunner.h"
#include "App/SingleInstance.h"
#include "AppShared/GlobalFunction.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brennavost"));
    QApplication::setApplicationName(QStringLiteral("Kovamir"));
    // One instance per user: a second start brings the running window forward.
    SingleInstance instance(GlobalFunction::applicationSuportPath());
    if (!instance.claim())
        return 0;
    MainWindowCtr mainCtr;
    QObject::connect(&instance, &SingleInstance::activationRequested, &mainCtr, [&mainCtr] {
        QWidget *window = mainCtr.window();
        if (window->isMinimized())
            window->showNormal();
        window->show();
        window->raise();
        window->activateWindow();
    });
    AppDelegate delegate;
    delegate.setMainCtr(&mainCtr);
    QApplication::setQuitOnLastWindowClosed(delegate.applicationShouldTerminateAfterLastWindowClosed());
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
        [&delegate] { delegate.applicationWillTerminate(); });

    // The main menu; Quit asks the delegate like a close of the window.
    FeldmonMainMenuEventAction menuActions;
    menuActions.setQuitHandler([&delegate] { delegate.terminate(); });
    mainCtr.setMainMenu(menuActions.makeMenuBar());

    delegate.applicationWillFinishLaunching();
    mainCtr.window()->show();
    QMetaObject::invokeMethod(
        &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); }, Qt::QueuedConnection);

    // Developers: KOVAMIR_SCREENSHOT=<png>[,<module type>] saves the main
    // window once it shows, then quits.
    ScreenshotRunner::startFromEnvironment(&mainCtr);
    return app.exec();
}
