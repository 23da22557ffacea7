#include "ScreenshotRunner.h"

#include "MainViewCtr.h"
#include "MainWindowCtr.h"
#include "ModuleItem.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

bool ScreenshotRunner::startFromEnvironment(MainWindowCtr *mainCtr)
{
    const QString setting = qEnvironmentVariable("KOVAMIR_SCREENSHOT");
    if (setting.isEmpty() || !mainCtr)
        return false;
    const QStringList parts = setting.split(QLatin1Char(','));
    const QString file = parts.value(0);
    const int module = parts.value(1).toInt();
    QPointer<MainWindowCtr> ctr(mainCtr);
    // Give the window time to lay out and the tiles' fades to end.
    QTimer::singleShot(600, qApp, [ctr, file, module] {
        if (!ctr)
            return;
        if (module > 0) {
            for (const auto &item : ctr->mainViewCtr()->moduleItems()) {
                if (item->moduleType() == module) {
                    ctr->mainViewCtrDidClicked(item.get());
                    break;
                }
            }
        }
        QTimer::singleShot(400, qApp, [ctr, file] {
            int code = 1;
            if (ctr && ctr->window() && ctr->window()->grab().save(file))
                code = 0;
            QCoreApplication::exit(code);
        });
    });
    return true;
}
