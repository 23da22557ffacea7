#pragma once

#include "LoopbackDeviceProcess.h"
#include "RecoveryLinkDouble.h"

#include "Handsetlink/LibimobiledeviceBackend.h"

#include "../Handsetlink/DeviceFolderFixture.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

// What the real backend reports, as the device manager would receive it.
class BackendEvents : public IOSDeviceBackendListener
{
public:
    void backendDeviceConnected(const IOSDevicePtr &device) override
    {
        add(QStringLiteral("connect"), device);
    }
    void backendDeviceDisconnected(const IOSDevicePtr &device) override
    {
        add(QStringLiteral("disconnect"), device);
    }
    void backendDeviceStateChanged(const IOSDevicePtr &device) override
    {
        add(QStringLiteral("state"), device);
    }
    void backendHostServiceChanged() override { add(QStringLiteral("service"), nullptr); }

    // "connect 1", "state 4", "disconnect 0": the kind and the state seen.
    QStringList events() const
    {
        QMutexLocker locker(&m_lock);
        return m_events;
    }
    IOSDevicePtr last() const
    {
        QMutexLocker locker(&m_lock);
        return m_device;
    }

private:
    void add(const QString &kind, const IOSDevicePtr &device)
    {
        QMutexLocker locker(&m_lock);
        m_events << (device ? QStringLiteral("%1 %2").arg(kind).arg(device->deviceState()) : kind);
        if (device)
            m_device = device;
    }
    mutable QMutex m_lock;
    QStringList m_events;
    IOSDevicePtr m_device;
};

// A loopback device serving a folder of device folders, with the real
// backend of this process pointed at it.
struct RealDeviceFixture
{
    QTemporaryDir devices;
    QTemporaryDir home;
    LoopbackDeviceProcess loopback;
    BackendEvents events;
    std::unique_ptr<LibimobiledeviceBackend> backend;
    // Never the machine's own USB bus in a test.
    RecoveryLinkDouble *recovery = nullptr;

    bool start(const LibimobiledeviceBackend::Timeouts &timeouts = quickTimeouts())
    {
        if (!loopback.start({QStringLiteral("--devices"), devices.path(), QStringLiteral("--poll-ms"),
                QStringLiteral("50")}))
            return false;
        qputenv("USBMUXD_SOCKET_ADDRESS", loopback.address().toUtf8());
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
        backend = std::make_unique<LibimobiledeviceBackend>();
        backend->setTimeouts(timeouts);
        auto link = std::make_unique<RecoveryLinkDouble>();
        recovery = link.get();
        backend->setRecoveryModeLink(std::move(link));
        backend->setListener(&events);
        backend->start();
        return true;
    }
    static LibimobiledeviceBackend::Timeouts quickTimeouts()
    {
        LibimobiledeviceBackend::Timeouts timeouts;
        timeouts.pollMs = 100;
        timeouts.idleMs = 10000;
        timeouts.firstByteMs = 20000;
        timeouts.messageMs = 20000;
        timeouts.passcodePromptMs = 5000;
        return timeouts;
    }
    QString folderOf(const QString &name) const { return devices.filePath(name); }
    // The backend's one device once it is in that state and is not `other`
    // (a device comes back as a new object after a restart); null after 20 s.
    IOSDevicePtr waitForDevice(qint32 state = DeviceStateNormal, const IOSDevice *other = nullptr) const
    {
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            const QList<IOSDevicePtr> found = backend->devices();
            if (found.size() == 1 && found.first().get() != other && found.first()->deviceState() == state)
                return found.first();
            QThread::msleep(20);
        }
        return nullptr;
    }
    bool plug(const QString &name, const QJsonObject &json)
    {
        return DeviceFolderFixture::writeJson(folderOf(name), json);
    }
    ~RealDeviceFixture()
    {
        if (backend) {
            backend->stop();
            backend->setListener(nullptr);
        }
    }
};
