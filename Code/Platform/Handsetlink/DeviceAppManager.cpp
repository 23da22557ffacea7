#include "DeviceAppManager.h"

#include "IOSDeviceBackend.h"

#include <QCoreApplication>

DeviceAppManager *DeviceAppManager::shareManager()
{
    static DeviceAppManager *instance = [] {
        auto *manager = new DeviceAppManager;
        if (QCoreApplication *app = QCoreApplication::instance(); app && manager->thread() != app->thread())
            manager->moveToThread(app->thread());
        return manager;
    }();
    return instance;
}

DeviceAppPtr DeviceAppManager::appWithIdentifier(
    const QString &identifier, const IOSDevicePtr &device, bool loadAppSize)
{
    if (identifier.isEmpty() || !device || !device->backend() || device->deviceState() == DeviceStateNone)
        return nullptr;
    return device->backend()->appWithIdentifier(*device, identifier, loadAppSize);
}
