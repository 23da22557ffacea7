/*
 * Decides whether a repair can begin by testing the device service first and the device connection
 * second. The first failure picks one callback, which is passed to the main thread, so with both
 * missing just mdvBlock runs.
 */
#include "RepairConditionsManager.h"

#include "Handsetlink/IOSDeviceManager.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/Dispatch.h"

#include <QFileInfo>

bool RepairConditionsManager::isDeviceServiceAvailable()
{
    const IOSDeviceBackend *backend = IOSDeviceManager::shareManager()->backend();
    const QString socket = backend ? backend->hostServiceSocket() : QString();
    // No backend, or one that names no socket, needs no service and passes.
    return socket.isEmpty() || QFileInfo::exists(socket);
}

bool RepairConditionsManager::checkEnvironmentWithMacOSVersionBlock(const Block &macOSVersionBlock,
    const Block &iTunesVersionBlock, const Block &mdvBlock, const Block &noDeviceBlock) const
{
    Q_UNUSED(macOSVersionBlock); // every system this runs on can repair
    Q_UNUSED(iTunesVersionBlock); // no media-library program to be too old
    const Block *failed = nullptr;
    if (!isDeviceServiceAvailable()) {
        VXLog::shared()->writeData(
            QStringLiteral("[warning] repair check: the device service is not available"));
        failed = &mdvBlock;
    } else if (!m_deviceConnected) {
        VXLog::shared()->writeData(QStringLiteral("[warning] repair check: no device"));
        failed = &noDeviceBlock;
    }
    if (!failed)
        return false;
    // An empty block is skipped, but the check still reports the failure.
    if (*failed)
        Dispatch::onMain(nullptr, *failed);
    return true;
}
