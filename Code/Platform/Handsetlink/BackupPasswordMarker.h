#pragma once

#include <QString>
#include <QStringList>

// What this application may have left changed on a device's backup password,
// kept per UDID in the user defaults (UDIDs only, never a password) and
// written to disk before the device is asked to change anything, so that a
// quit, a crash or a kill in between still leaves the mark. A mark goes only
// when the device says its password is as the user had it.
//
// TemporaryOn: a scan's temporary password may be on the device.
// UserPasswordOff: the user's own backup password was taken off the device.
class BackupPasswordMarker
{
public:
    enum Kind { TemporaryOn, UserPasswordOff };

    BackupPasswordMarker() = delete;

    static bool isPending(Kind kind, const QString &udid);
    static void setPending(Kind kind, const QString &udid, bool pending);
    static QStringList pendingUDIDs(Kind kind);
    // Whether a device has any mark.
    static bool anyPending(const QString &udid);

    // Settles the marks with what the device answered about its backup
    // encryption (1 a password is set, 0 none, anything else unknown): a
    // device without a password holds no temporary one; a device with one
    // and no temporary mark has the user's own password back.
    static void settle(const QString &udid, int encrypted);
};
