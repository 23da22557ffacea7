#pragma once

#include <QString>
#include <QStringList>

// The temporary backup password of a device scan: a new random password for
// every scan, held only in memory, never logged or stored. While it may be on
// a device, that device's UDID carries a "removal pending" marker in the user
// defaults (the UDID only), so the removal can be offered when the device is
// next connected.
class TemporaryBackupPassword
{
public:
    TemporaryBackupPassword() = delete;

    // 16 characters from an alphabet without look-alikes (about 90 bits), from
    // the system's secure random source.
    static QString generate();
    // Overwrites the text's characters before it is dropped.
    static void wipe(QString &password);

    static bool isRemovalPending(const QString &udid);
    static void setRemovalPending(const QString &udid, bool pending);
    static QStringList pendingUDIDs();
};
