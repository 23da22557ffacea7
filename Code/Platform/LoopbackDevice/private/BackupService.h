#pragma once

#include "Handsetlink/IOSDevice.h"

#include <QString>
#include <QVariant>

#include <memory>

class LoopbackChannel;
struct LoopbackContext;

// The device's side of the backup service: DeviceLink messages (version
// exchange, process messages, status responses), Hello, Backup and
// ChangePassword. A backup is made by the simulated backend into a staging
// folder of the device, file by file, and each file is handed to the host
// as it is made (create directory, upload files, move, remove), so the host
// receives what a device writes: the hashed file tree, Manifest.db,
// Manifest.plist and Status.plist, plain or encrypted with the device's
// backup password. A Restore reads the host's backup back (BackupRestore).
class BackupService
{
public:
    BackupService(LoopbackContext &context, std::shared_ptr<LoopbackChannel> channel, quint32 deviceId);
    void run();

    // Sends a DeviceLink message (binary plist array).
    bool sendMessage(const QVariantList &message);
    // Waits for the host's status response; false when it is an error or
    // something else arrives. *status gets the response's last item.
    bool readStatus(QVariant *status = nullptr);
    // The host answered a request with an error (it is still there).
    bool hostRefused() const { return m_hostRefused; }
    // Sends a process message with a result and description.
    bool sendResult(int errorCode, const QString &description);
    // Streams files to the host under the given names: one upload message.
    bool uploadFiles(const QList<QPair<QString, QString>> &files, double progress);
    bool createDirectory(const QString &path);

    const QString &target() const { return m_target; }
    LoopbackContext &context() { return m_context; }
    quint32 deviceId() const { return m_deviceId; }
    IOSDevice &device() { return *m_device; }
    LoopbackChannel &channel() { return *m_channel; }

private:
    bool versionExchange();
    bool hello(const QVariantMap &message);
    bool backup(const QVariantMap &message);
    bool changePassword(const QVariantMap &message);

    LoopbackContext &m_context;
    std::shared_ptr<LoopbackChannel> m_channel;
    quint32 m_deviceId;
    IOSDevicePtr m_device;
    QString m_target;
    bool m_hostRefused = false;
};
