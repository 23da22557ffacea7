/*
 * Runs an iCloud download and a scan of its saved result from plain synchronous code, and sets up
 * a local bench account to run them on. Each half has an IOSDataManager of its own: the first
 * downloads and leaves a folder at out, the second reads that folder, so the item counts of both
 * can be compared type by type. A nested event loop turns a manager's finish callback into a
 * return value. The two halves share nothing in memory but the counts. An account must be signed
 * in through the shared login client before the download starts.
 */
#include "ICloudRun.h"

#include "DataManager/BackupCategory.h"
#include "DataManager/IOSDataManager.h"
#include "DataManager/IOSiCloudDiskModel.h"
#include "iCloudClient/iCloudLoginManager.h"

#include "Skyvault/iCloudMgr.h"
#include "Foundation/FileTree.h"
#include "Foundation/UserDefaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace ICloudRun {

namespace {

// Holds the finish code until wait() can return it. quit() ends only a loop that is already
// running, so the callback has to come while wait() is inside exec().
class EndWaiter : public QObject, public IOSDataManagerDelegate
{
public:
    void dataManagerDidParseFinished(IOSDataManager *, quint64 c) override
    {
        code = c;
        loop.quit();
    }
    quint64 wait()
    {
        loop.exec();
        return code;
    }
    QEventLoop loop;
    quint64 code = 0;
};

// The waiter is registered before start() runs, so a delegate is in place for the whole task.
quint64 run(IOSDataManager &manager, const std::function<void()> &start)
{
    EndWaiter waiter;
    manager.setDelegate(&waiter);
    start();
    const quint64 code = waiter.wait();
    manager.waitForiCloudTask(-1);
    return code;
}

} // namespace

// Combines the bits with OR, so order and repeats don't matter. Names are trimmed and
// case-sensitive: "contacts, notes" works, while "Contacts" gives -1. Empty parts are skipped, so
// "" or "," gives 0 rather than -1.
qint32 categoryForTypes(const QString &types)
{
    const QHash<QString, qint32> bits {{"contacts", BackupCategoryContact},
        {"calendar", BackupCategoryCalendar}, {"notes", BackupCategoryNote},
        {"reminders", BackupCategoryReminder}, {"photos", BackupCategoryPhoto},
        {"videos", BackupCategoryVideo}, {"drive", BackupCategoryICloudDrive}};
    qint32 category = 0;
    for (const QString &name : types.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Asked before value(), which would answer 0 for an unknown name and let it vanish from
        // the set.
        if (!bits.contains(name.trimmed()))
            return -1;
        category |= bits.value(name.trimmed());
    }
    return category;
}

Result downloadAndScan(qint32 category, const QString &out, const std::function<void()> &betweenSteps)
{
    Result result;
    iCloudLoginManager *client = iCloudLoginManager::shared();
    const QList<QPair<QString, IOSDataType>> kinds {{"contacts", IOSDataTypeContact},
        {"calendar", IOSDataTypeCalendar}, {"notes", IOSDataTypeNote},
        {"note attachments", IOSDataTypeNoteAttachment}, {"reminders", IOSDataTypeReminder},
        {"photos", IOSDataTypePhoto}, {"videos", IOSDataTypePhotoVideo}, {"drive", IOSDataTypeiCloudDisk}};
    // Declared outside the block because the downloading manager is gone by the time the counts
    // are paired up.
    QList<qint64> downloaded;
    {
        IOSDataManager manager;
        manager.setDataSource(DataDisplaySourceICloud);
        // The drive type is selected whatever the category holds, since the drive model's backup
        // files are copied into the saved folder below.
        manager.setSelectedDataType(
            convertBackupCategoryToIOSDataType(category, DataDisplaySourceICloud) | IOSDataTypeiCloudDisk);
        manager.setSelectedVBackupType(category);
        QElapsedTimer timer;
        timer.start();
        result.downloadCode = run(manager, [&] { manager.startParseriCloudDataWithType(category); });
        result.downloadMs = timer.elapsed();
        // Filled in the order of kinds, which the last loop relies on when it pairs entries by
        // index. A type without a model counts as 0.
        for (const auto &kind : kinds)
            downloaded.append(
                manager.modelForType(kind.second) ? manager.modelForType(kind.second)->items().size() : 0);
        if (result.downloadCode != 1)
            return result;
        const QString saved = client->saveBackup();
        if (saved.isEmpty())
            return result;
        if (auto *drive = dynamic_cast<IOSiCloudDiskModel *>(manager.iCloudModel()))
            IOSiCloudDiskModel::copyBackupFiles(drive->backupFiles(), saved);
        result.saved = out;
        // A rename can't move a folder to another file system, so the fallback copies it and
        // deletes the source only once the copy has succeeded.
        if (!QDir().rename(saved, out)) {
            if (!FileTree::copy(saved, out))
                return result;
            QDir(saved).removeRecursively();
        }
    }
    if (betweenSteps)
        betweenSteps();
    IOSDataManager scan;
    scan.setDataSource(DataDisplaySourceICloudBackup);
    scan.setSelectedDataType(IOSDataTypeAll);
    QElapsedTimer timer;
    timer.start();
    result.scanCode = run(scan, [&] { scan.startParseriCloudDataWithBackupPath(out); });
    result.scanMs = timer.elapsed();
    for (int i = 0; i < kinds.size(); ++i)
        result.counts.append(
            {kinds[i].first, downloaded[i], scan.modelForType(kinds[i].second)->items().size()});
    return result;
}

} // namespace ICloudRun

// The store key gets the parent folder, while the answers go into a subfolder named after the
// Apple ID. The password is kept as the hex SHA-256 of "bench", so it has to stay in step with the
// one signInBenchAccount sends.
QString ICloudRun::makeBenchAccount(const QString &folder, int pageSize)
{
    const QString account = folder + QStringLiteral("/bench@example.org");
    QDir().mkpath(account);
    UserDefaults::standard().setObject(folder, QString::fromLatin1(kiCloudAccountStoreKey));
    writeAnswer(account, "account.json",
        {{"passwordSha256",
             QString::fromLatin1(QCryptographicHash::hash("bench", QCryptographicHash::Sha256).toHex())},
            {"pageSize", pageSize}});
    writeAnswer(account, "profile.json", {{"firstName", "Bench"}});
    writeAnswer(account, "storage.json", {{"storageUsageInfo", QJsonObject {{"usedStorageInBytes", 0}}}});
    return account;
}

// Replaces an answer of the same name, as WriteOnly truncates the file. The account's folder must
// exist already.
void ICloudRun::writeAnswer(const QString &account, const char *name, const QJsonObject &object)
{
    QFile file(account + QLatin1Char('/') + QLatin1String(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Reads signedIn straight after the call, so the callback has to run before icloudLoginWithUser
// returns. Any other result, a request for a second factor included, counts as refused.
bool ICloudRun::signInBenchAccount()
{
    iCloudLoginManager *client = iCloudLoginManager::shared();
    client->reset();
    iCloudLoginRes signedIn = ICLOUD_LOGIN_NONE;
    client->icloudLoginWithUser(QStringLiteral("bench@example.org"), QStringLiteral("bench"),
        [&](iCloudLoginRes r) { signedIn = r; });
    if (signedIn != ICLOUD_LOGIN_SUCCESS)
        std::fprintf(stderr, "sign-in failed\n");
    return signedIn == ICLOUD_LOGIN_SUCCESS;
}
