/*
 * Keeps two lists of device UDIDs in the user defaults, one for each kind of mark. Changes go
 * through setPending, which holds a mutex over the whole read, change and write; plain queries
 * take no lock.
 */
#include "BackupPasswordMarker.h"

#include "Foundation/UserDefaults.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QString keyOf(BackupPasswordMarker::Kind kind)
{
    return kind == BackupPasswordMarker::TemporaryOn ? QStringLiteral("TemporaryBackupPasswordRemovalPending")
                                                     : QStringLiteral("BackupPasswordSetBackPending");
}

// One writer at a time: a read-change-write of a list.
QMutex &lock()
{
    static QMutex mutex;
    return mutex;
}

} // namespace

QStringList BackupPasswordMarker::pendingUDIDs(Kind kind)
{
    return UserDefaults::standard().objectForKey(keyOf(kind)).toStringList();
}

bool BackupPasswordMarker::isPending(Kind kind, const QString &udid)
{
    return !udid.isEmpty() && pendingUDIDs(kind).contains(udid);
}

bool BackupPasswordMarker::anyPending(const QString &udid)
{
    return isPending(TemporaryOn, udid) || isPending(UserPasswordOff, udid);
}

void BackupPasswordMarker::setPending(Kind kind, const QString &udid, bool pending)
{
    if (udid.isEmpty())
        return;
    QMutexLocker locker(&lock());
    QStringList list = pendingUDIDs(kind);
    // Already in the wanted state, so neither the defaults nor the disk are touched.
    if (list.contains(udid) == pending)
        return;
    list.removeAll(udid);
    if (pending)
        list.append(udid);
    UserDefaults::standard().setObject(list, keyOf(kind));
    // On disk before the caller goes on to the device.
    UserDefaults::standard().synchronize();
}

void BackupPasswordMarker::settle(const QString &udid, int encrypted)
{
    if (encrypted == 0) {
        setPending(TemporaryOn, udid, false);
    } else if (encrypted == 1 && !isPending(TemporaryOn, udid)) {
        // While a temporary mark stands, the password on the device may be the scan's, so the
        // user's mark stays. With both marks set, an answer of 0 clears the temporary one and a
        // later 1 clears the other.
        setPending(UserPasswordOff, udid, false);
    }
}
