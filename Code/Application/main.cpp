#include <QApplication>

#include "AppDelegate.h"
#include "MainWindowCtr.h"
#include "ScreenshotRunner.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brennavost"));
    QApplication::setApplicationName(QStringLiteral("Kovamir"));
    MainWindowCtr mainCtr;
    AppDelegate delegate;
    delegate.setMainCtr(&mainCtr);
    QApplication::setQuitOnLastWindowClosed(delegate.applicationShouldTerminateAfterLastWindowClosed());
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] { delegate.applicationWillTerminate(); });

    delegate.applicationWillFinishLaunching();
    mainCtr.window()->show();
    QMetaObject::invokeMethod(&delegate, [&delegate] { delegate.applicationDidFinishLaunching(); }, Qt::QueuedConnection);

    // Developers: KOVAMIR_SCREENSHOT=<png>[,<module type>] saves the main
    // window once it shows, then quits.
    ScreenshotRunner::startFromEnvironment(&mainCtr);
    return app.exec();
}
