#include <QApplication>

#ifdef KOVAMIR_HAVE_SHELL
#include "AppDelegate.h"
#include "MainWindowCtr.h"
#include "ScreenshotRunner.h"
#else
#include <QMainWindow>
#endif

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brennavost"));
    QApplication::setApplicationName(QStringLiteral("Kovamir"));
#ifdef KOVAMIR_HAVE_SHELL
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
#else
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kovamir"));
    window.resize(1000, 680);
    window.show();
    return app.exec();
#endif
}
