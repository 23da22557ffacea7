#pragma once

#include "../IOSDeviceBackend.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The work of the simulated backend's backups, restores and exports. Each
// runs on the caller's (worker) thread and reports through the reporter.
namespace SimulatedBackup {

// What one operation needs to know of the device.
struct Device
{
    IOSDevice *device = nullptr;
    QString folder; // the device folder
    QJsonObject json; // device.json as last read
    bool encrypted = false;
    QString password; // the backup password while encrypted
};

// One record of a Manifest.db.
struct Record
{
    QString fileID;
    QString domain;
    QString relativePath;
    int flags = 0;
    QByteArray file;
};

// Whether a record belongs to one of the categories (0x1 or 0x1000000: all).
bool inCategories(const QString &domain, const QString &relativePath, quint32 categories);
// The category a restore type (1 messages, 2 WhatsApp ... 6 WeChat) puts back; 0 for an unknown type.
quint32 categoryOfRestoreType(int restoreType);

// A folder of its own below parent for a backup kept beside earlier ones.
QString newBackupFolder(const QString &parent, const QString &udid);
// Removes what stands at path without following a link.
bool removeEntry(const QString &path);
// Makes the device folder's backup/ the device's own (a link becomes a copy
// of what it leads to) before anything is written into it.
bool ownBackupFolder(const QString &deviceFolder, QString *error);

bool readManifest(const QString &manifestDb, QList<Record> *records, QString *error);

DeviceOperationResult backup(const Device &device, const QString &parentFolder, quint32 categories,
    bool isMove, DeviceOperationReporter &reporter);
DeviceOperationResult restore(
    const Device &device, const QString &backupFolder, int restoreType, DeviceOperationReporter &reporter);
// The records of the categories (0x1: all) put back; what the device
// received is kept in restored/restore-<name>.
DeviceOperationResult restoreCategory(const Device &device, const QString &backupFolder, quint32 category,
    const QString &name, DeviceOperationReporter &reporter);
DeviceOperationResult exportMedia(const Device &device, int kind, const QString &localFolder,
    IOSDeviceBackend &backend, DeviceOperationReporter &reporter);

// Whether the device shows its passcode prompt when a backup begins: script
// "passcodePrompt" true, or "byVersion" on a device from iOS 16.1.
bool showsPasscodePrompt(const Device &device);
// Script values of device.json's "script" object.
int scriptInt(const QJsonObject &json, const char *key, int fallback);
QString scriptText(const QJsonObject &json, const char *key);
// Waits the scripted step delay on the device clock.
void stepDelay(const QJsonObject &json, const DeviceOperationReporter &reporter);

} // namespace SimulatedBackup
