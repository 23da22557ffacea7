#pragma once

#include <QtGlobal>

#include <memory>

class LoopbackChannel;
struct LoopbackContext;

// The device's smaller services, one connection each.
namespace SmallServices {

// Notifications: the host observes and posts (the sync-lock exchange of a
// backup client); the device relays what it posts to the hosts observing.
void runNotificationProxy(LoopbackContext &context, LoopbackChannel &channel, quint32 deviceId);
// Installed apps: Browse (the app list of device.json) and Lookup.
void runInstallationProxy(LoopbackContext &context, LoopbackChannel &channel, quint32 deviceId);
// Diagnostics: Restart (the device goes and comes back), MobileGestalt, Goodbye.
void runDiagnosticsRelay(LoopbackContext &context, LoopbackChannel &channel, quint32 deviceId);

} // namespace SmallServices
