#include "RecoverFromDeviceManager.h"

#include "AppShared/GlobalFunction.h"

RecoverFromDeviceManager::RecoverFromDeviceManager(QObject *parent)
    : DeviceModuleViewController(parent)
{
}

QWidget *RecoverFromDeviceManager::loadView()
{
    return makePlaceholderPage(QStringLiteral("Main-Recover Data from iOS Devices"), QStringLiteral("RecoverFromDeviceView"));
}

bool RecoverFromDeviceManager::isShouldCloseWindow()
{
    // On the connection screens the close is reported with the device-connect event.
    GlobalFunction::setRecv_DeviceConnect3Label_3(QStringLiteral("ClickCloseProgram"));
    GlobalFunction::asyncSendRecv_DeviceConnectGA();
    return true;
}
