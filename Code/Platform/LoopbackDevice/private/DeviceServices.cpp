/*
 * Picks the code that serves a named device service and runs it to its end on the calling thread.
 * Two of the services receive the shared channel pointer, the others borrow a reference for the
 * length of the call. An unknown name returns at once with the channel untouched.
 */
#include "DeviceServices.h"

#include "AfcService.h"
#include "BackupService.h"
#include "LockdownSession.h"
#include "LoopbackChannel.h"
#include "SmallServices.h"

void runDeviceService(LoopbackContext &context, const std::shared_ptr<LoopbackChannel> &channel,
    quint32 deviceId, const QString &service)
{
    // Keep these names in step with kServices in LockdownSession.cpp; lockdown itself is not
    // listed there.
    if (service == QLatin1String("com.apple.mobile.lockdown"))
        LockdownSession(context, channel, deviceId).run();
    else if (service == QLatin1String("com.apple.mobilebackup2"))
        BackupService(context, channel, deviceId).run();
    else if (service == QLatin1String("com.apple.mobile.notification_proxy"))
        SmallServices::runNotificationProxy(context, *channel, deviceId);
    else if (service == QLatin1String("com.apple.mobile.installation_proxy"))
        SmallServices::runInstallationProxy(context, *channel, deviceId);
    else if (service == QLatin1String("com.apple.afc"))
        AfcService(context, *channel, deviceId).run();
    else if (service == QLatin1String("com.apple.mobile.diagnostics_relay"))
        SmallServices::runDiagnosticsRelay(context, *channel, deviceId);
}
