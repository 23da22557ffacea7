#pragma once

#include "../IOSDeviceBackend.h"
#include "DeviceLinkChannel.h"

#include <QString>
#include <QVariant>

// The computer's side of a device's backup service once it is connected:
// the protocol greeting, then a backup request whose file operations the
// device drives (upload, download, create, move, remove, copy, list, free
// space) until it reports its result, or a backup password change.
//
// The device is input: every path it names must lie below the backup folder
// (no "..", no absolute path, no link on the way), files are streamed to disk
// within the room the disk has, and every read is bounded (DeviceLinkChannel).
class BackupSession
{
public:
    struct Setup
    {
        QString udid; // the device's own folder name in its paths
        QString folder; // where its files go (exists, empty at the start)
        DeviceOperationReporter *reporter = nullptr;
        // Bytes left untouched on the computer's disk.
        qint64 reserveBytes = 64 * 1024 * 1024;
    };

    BackupSession(DeviceLinkChannel &channel, const Setup &setup);

    // The protocol greeting (the device-link versions and the service's Hello).
    DeviceLinkStatus greet();
    // Asks for a full backup and serves the device until it ends. result 0:
    // the device said it finished and the folder holds a complete backup;
    // otherwise the folder is marked incomplete (no Manifest.plist nor
    // Manifest.db, Status.plist not finished).
    DeviceOperationResult runBackup();
    // Adds (NewPassword) or removes (OldPassword) the backup password; a
    // DeviceBackupPasswordResult. promptMs: how long the device may wait for
    // its owner's passcode.
    int changePassword(bool add, const QString &password, int promptMs);
    // Asks the device to restore itself from the folder (its files named
    // with Setup::udid as the source) and serves its reads until it reports
    // its result. result 0 only when the device said the restore succeeded;
    // the folder is never changed (a request to change it ends the restore).
    DeviceOperationResult runRestore(const QString &targetUdid, const QVariantMap &options);

    // The local path of a device path, empty when it is refused: absolute,
    // "..", ".", empty parts, NUL or backslash, or not in the device's folder.
    static QString localPath(const QString &devicePath, const QString &udid, const QString &folder);
    // Removes what a failed run left that would make the folder look like a
    // complete backup.
    static void markIncomplete(const QString &folder);
    // Whether the folder holds what a finished backup has.
    static bool looksComplete(const QString &folder);

    // Device error codes meaning the computer's disk is too small (33) or
    // the device's storage is full (23); 0 for any other.
    static int operationErrorForDeviceCode(qint64 code);

    QString lastError() const { return m_error; }

private:
    enum class Step { Continue, Finished, Failed };
    // Sends the request, then handles the device's messages until it ends.
    Step serve(const QVariantMap &request);
    Step handle(const QVariantList &message);
    Step receiveFiles(const QVariantList &message);
    Step receiveOneFile(const QString &deviceName, const QString &local, quint32 *nextLength);
    Step sendFiles(const QVariantList &message);
    Step moveItems(const QVariantList &message);
    Step removeItems(const QVariantList &message);
    Step copyItem(const QVariantList &message);
    Step listDirectory(const QVariantList &message);
    Step createDirectory(const QVariantList &message);
    Step processMessage(const QVariantList &message);
    Step linkFailure(DeviceLinkStatus status);
    Step refuse(const QString &why);
    Step statusOrFail(qint64 code, const QString &text, const QVariant &payload = QVariant());
    // The backup folder itself only where allowFolder says so.
    QString mapped(const QVariant &path, bool allowFolder = false);
    bool pathHasNoLinks(const QString &local) const;
    void reportProgress(const QVariantList &message, int index);
    DeviceOperationResult failure(int result, int error);

    DeviceLinkChannel &m_channel;
    Setup m_setup;
    QString m_error;
    DeviceLinkStatus m_linkStatus = DeviceLinkStatus::Ok;
    qint64 m_budget = 0; // bytes the files may still take on disk
    int m_diskError = 0; // 33 once the budget ran out
    qint64 m_deviceError = -1; // ErrorCode of the device's last word
    int m_lastPercent = -1;
    qint64 m_files = 0;
    int m_idleMessages = 0;
    bool m_readOnly = false;
};
