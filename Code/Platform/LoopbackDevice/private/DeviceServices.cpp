#include "DeviceServices.h"

#include "LockdownSession.h"
#include "LoopbackChannel.h"

void runDeviceService(LoopbackContext &context, const std::shared_ptr<LoopbackChannel> &channel,
    quint32 deviceId, const QString &service)
{
    if (service == QLatin1String("com.apple.mobile.lockdown"))
        LockdownSession(context, channel, deviceId).run();
}
