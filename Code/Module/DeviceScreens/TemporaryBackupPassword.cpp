#include "TemporaryBackupPassword.h"

#include "Handsetlink/BackupPasswordMarker.h"

#include <QRandomGenerator>

QString TemporaryBackupPassword::generate()
{
    // No 0/O, 1/l/I: the user may have to type it from the confirmation.
    static const QString alphabet
        = QStringLiteral("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString password;
    password.reserve(16);
    QRandomGenerator *random = QRandomGenerator::system();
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
    return BackupPasswordMarker::pendingUDIDs(BackupPasswordMarker::TemporaryOn);
}

bool TemporaryBackupPassword::isRemovalPending(const QString &udid)
{
    return BackupPasswordMarker::isPending(BackupPasswordMarker::TemporaryOn, udid);
}

void TemporaryBackupPassword::setRemovalPending(const QString &udid, bool pending)
{
    BackupPasswordMarker::setPending(BackupPasswordMarker::TemporaryOn, udid, pending);
}
