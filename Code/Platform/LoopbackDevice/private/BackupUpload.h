#pragma once

#include "Handsetlink/IOSDeviceBackend.h"

#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <atomic>

class BackupService;

// Hands a backup to the host while the simulated backend makes it: each
// file the backend has written into the device's staging folder is sent
// (in batches) under its place in the host's backup folder and then removed
// from the staging folder. A host that hangs up stops the backup.
class BackupUpload : public DeviceOperationReporter
{
public:
    explicit BackupUpload(BackupService &service);

    const std::atomic<bool> *stopFlag() const override { return &m_stop; }
    void began(const QString &folder) override;
    // The device asks its owner for the passcode: observers are told, as a
    // device's notification proxy tells them.
    void passcodeShowed() override;
    void fileCompleted(const QString &deviceFileName, const QString &localFileName) override;
    void progress(float percent) override;

    // After a backup that succeeded: the rest of the files, then the
    // manifests and the finished Status.plist, so the host's folder becomes
    // a complete backup only at the very end.
    bool finish();
    // Sends the files made so far: a device that fails half-way has handed
    // over what it made before.
    bool flush();
    // The host left or the connection failed; nothing more can be sent.
    bool hostGone() const { return m_hostGone; }

private:
    // Stops the backup: the host left, or refused what it was sent.
    bool fail();
    bool send(const QList<QPair<QString, QString>> &files);
    QString remoteName(const QString &localFile) const;

    BackupService &m_service;
    std::atomic<bool> m_stop {false};
    bool m_hostGone = false;
    QString m_folder;
    QList<QString> m_pending;
    qint64 m_pendingBytes = 0;
    bool m_statusSent = false;
    QSet<QString> m_directories;
    double m_progress = 0;
    QElapsedTimer m_sinceFlush;
};
