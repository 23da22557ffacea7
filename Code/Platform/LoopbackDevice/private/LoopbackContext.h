#pragma once

#include <QtGlobal>

#include <atomic>

class LoopbackRegistry;
class SimulatedDeviceBackend;

// What every session of the loopback device shares.
struct LoopbackContext
{
    SimulatedDeviceBackend *backend = nullptr;
    LoopbackRegistry *registry = nullptr;
    // How long a session waits for the host's next message.
    int idleTimeoutMs = 60000;
    // The largest message a session accepts from a host.
    qint64 maxMessageBytes = 16 << 20;
    std::atomic<bool> stopping {false};
};
