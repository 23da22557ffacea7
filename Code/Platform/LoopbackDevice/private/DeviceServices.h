#pragma once

#include <QString>

#include <memory>

class LoopbackChannel;
struct LoopbackContext;

// Serves one connection to a device's port: lockdownd, or a service that
// lockdownd started. Returns when the host leaves, the device goes or the
// server stops.
void runDeviceService(LoopbackContext &context, const std::shared_ptr<LoopbackChannel> &channel,
    quint32 deviceId, const QString &service);
