/*
 * Draws random passwords and keeps a list of device UDIDs under one key of the user defaults. The
 * class holds no state between calls: pendingUDIDs() reads the list afresh, and both
 * isRemovalPending() and setRemovalPending() go through it.
 */
#include "TemporaryBackupPassword.h"

#include "Foundation/UserDefaults.h"

#include <QRandomGenerator>

namespace {
const char *const PendingKey = "TemporaryBackupPasswordRemovalPending";
}

QString TemporaryBackupPassword::generate()
{
    // No 0/O, 1/l/I: the user may have to type it from the confirmation.
    static const QString alphabet
        = QStringLiteral("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString password;
    password.reserve(16);
    QRandomGenerator *random = QRandomGenerator::system();
    // bounded() excludes its limit, so the 56 characters of the alphabet give an index from 0 to
    // 55.
    for (int i = 0; i < 16; ++i)
        password.append(alphabet.at(int(random->bounded(quint32(alphabet.size())))));
    return password;
}

void TemporaryBackupPassword::wipe(QString &password)
{
    password.fill(QLatin1Char('\0'));
    password.clear();
}

QStringList TemporaryBackupPassword::pendingUDIDs()
{
    return UserDefaults::standard().objectForKey(QString::fromLatin1(PendingKey)).toStringList();
}

bool TemporaryBackupPassword::isRemovalPending(const QString &udid)
{
    return !udid.isEmpty() && pendingUDIDs().contains(udid);
}

void TemporaryBackupPassword::setRemovalPending(const QString &udid, bool pending)
{
    if (udid.isEmpty())
        return;
    QStringList list = pendingUDIDs();
    // Taking the UDID out first keeps it in the list at most once, however often it is marked;
    // clearing one that is not listed changes nothing.
    list.removeAll(udid);
    if (pending)
        list.append(udid);
    UserDefaults::standard().setObject(list, QString::fromLatin1(PendingKey));
    UserDefaults::standard().synchronize();
}
