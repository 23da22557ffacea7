#pragma once

#include <QVariantMap>

#include <memory>

class LoopbackChannel;
struct LoopbackContext;

// One client of the loopback multiplexer: the plist protocol of the USB
// multiplexing daemon (device list, listening for device events, connecting
// to a device's port, the host's pair records and system BUID). A connection
// to a device's port is handed to that port's service and ends with it.
class MuxSession
{
public:
    MuxSession(LoopbackContext &context, std::shared_ptr<LoopbackChannel> channel);
    // Serves the client until it leaves or the server stops.
    void run();

private:
    bool reply(quint32 tag, const QVariantMap &message);
    bool result(quint32 tag, quint32 number);
    void listen(quint32 tag);
    void connectToDevice(quint32 tag, const QVariantMap &request);

    LoopbackContext &m_context;
    std::shared_ptr<LoopbackChannel> m_channel;
    bool m_done = false;
};
