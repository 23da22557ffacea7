#pragma once

#include "../SABackupViewController.h"

#include <QMutex>
#include <QString>
#include <QStringList>

// What the removal of an unfinished backup needs, shared with the background
// task that removes it (which may outlive the page): the app folder, the
// entries it held before the backup, the device's UDID and the folder the
// device reported.
struct SABackupViewController::Run
{
    mutable QMutex lock;
    QString appFolder;
    QStringList before;
    QString udid;
    QString path;

    QString reportedPath() const
    {
        QMutexLocker locker(&lock);
        return path;
    }
    void setReportedPath(const QString &folder)
    {
        QMutexLocker locker(&lock);
        path = folder;
    }
};

// What the checks before a backup read from the device and this computer,
// gathered off the GUI thread.
struct SABackupViewController::Checks
{
    DeviceAppPtr app;
    bool diskShort = false;
    // The free space the backup folder's volume needs and has.
    qint64 diskNeeded = 0;
    double diskFree = 0;
    qint64 deviceFree = 0;
    bool encrypted = false;
};
