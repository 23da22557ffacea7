/*
 * Keeps track of the single feedback window, creating it on demand and otherwise raising it.
 */
#include "VXFFeedback.h"

#include "VXFConfigManager.h"
#include "VXFFeedbackWindow.h"

#include <QPointer>

namespace {

QPointer<VXFFeedbackWindow> &openWindow()
{
    // The window deletes itself on close; QPointer then turns null, so the next show makes a new
    // one instead of using a dangling pointer.
    static QPointer<VXFFeedbackWindow> window;
    return window;
}

} // namespace

void VXFFeedback::show()
{
    QPointer<VXFFeedbackWindow> &window = openWindow();
    if (!window)
        window = new VXFFeedbackWindow;
    window->show();
    window->raise();
    window->activateWindow();
}

QString VXFFeedback::logsPath()
{
    return VXFConfigManager::shared()->logsPath();
}

VXFFeedbackWindow *VXFFeedback::window()
{
    return openWindow();
}
