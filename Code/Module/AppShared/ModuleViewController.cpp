/*
 * Connects a module controller to its main window through a weak link that is checked before each
 * use.
 */
#include "ModuleViewController.h"

ModuleViewController::ModuleViewController(QObject *parent)
    : ViewController(parent)
{ }

void ModuleViewController::setMainWindowCtr(MainWindowCtrProtocol *mainWindowCtr)
{
    // The protocol class is not a QObject, so the cast looks for the object's QObject side.
    m_mainWindowCtr.set(dynamic_cast<QObject *>(mainWindowCtr), mainWindowCtr);
}

void ModuleViewController::goHome()
{
    if (MainWindowCtrProtocol *main = m_mainWindowCtr.get())
        main->backHome();
}

IOSDevicePtr ModuleViewController::mainWindowCurrentDevice() const
{
    if (MainWindowCtrProtocol *main = m_mainWindowCtr.get())
        return main->currentDevice();
    return nullptr;
}
