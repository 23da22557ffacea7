#pragma once

#include <QObject>
#include <QString>

#include <memory>

class SimulatedDeviceBackend;

// A loopback device: serves simulated device folders (device.json,
// backup/, media/) over the real protocols of a USB-connected iPhone. Hosts
// reach it as they reach the USB multiplexing daemon: libusbmuxd takes the
// address from USBMUXD_SOCKET_ADDRESS ("UNIX:/path" or "127.0.0.1:port").
// Devices come and go through the simulated backend (a watched folder of
// device folders, or folders connected directly); each visible device
// answers lockdownd and the services lockdownd starts.
//
// Lives on a thread with an event loop (the backend's folder watcher); the
// connections run on threads of their own.
class LoopbackDeviceServer : public QObject
{
    Q_OBJECT
public:
    explicit LoopbackDeviceServer(QObject *parent = nullptr);
    ~LoopbackDeviceServer() override;

    // Listens on a Unix socket (replacing a stale socket file) or on a port
    // of 127.0.0.1 (0: any free one). False with an error text when it cannot.
    bool listenUnix(const QString &path, QString *error = nullptr);
    bool listenTcp(quint16 port, QString *error = nullptr);
    // The value of USBMUXD_SOCKET_ADDRESS that reaches this server.
    QString address() const;

    // The devices served; connect folders or set a watch folder here.
    SimulatedDeviceBackend *backend() const;

    // How long a connection waits for the host's next message (default 60 s).
    void setIdleTimeout(int msecs);

    // Ends every connection and stops listening; also done on destruction.
    void stop();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
