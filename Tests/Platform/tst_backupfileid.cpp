/*
 * Checks how a backup file gets its stored name and where a backup folder is searched for it. The
 * ID is derived from a domain and a relative path and compared with two fixed names. The same ID
 * then drives the lookup, first in an empty folder, then with a flat file, then with a nested one
 * beside it.
 */
#include "Foundation/BackupFileId.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The stored names of backup files and where a backup folder keeps them.
class BackupFileIdTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileIdIsSha1OfDomainAndPath_data();
    void fileIdIsSha1OfDomainAndPath();
    void storedFilePrefersNestedThenFlat();
};

void BackupFileIdTest::fileIdIsSha1OfDomainAndPath_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("fileID");
    // Names as real backups store these files.
    QTest::newRow("messages") << "HomeDomain"
                              << "Library/SMS/sms.db"
                              << "3d0d7e5fb2ce288813306e4d4636395e047a3d28";
    QTest::newRow("photos") << "CameraRollDomain"
                            << "Media/PhotoData/Photos.sqlite"
                            << "12b144c0bd44f2b3dffd9186d3f9c05b917cee25";
}

void BackupFileIdTest::fileIdIsSha1OfDomainAndPath()
{
    QFETCH(QString, domain);
    QFETCH(QString, relativePath);
    QFETCH(QString, fileID);
    QCOMPARE(BackupFileId::of(domain, relativePath), fileID);
    // The nested place is a folder named by the first two characters of the ID, so 3d0d7e5f...
    // lies at 3d/3d0d7e5f....
    QCOMPARE(BackupFileId::nestedPath(fileID), fileID.left(2) + QLatin1Char('/') + fileID);
}

void BackupFileIdTest::storedFilePrefersNestedThenFlat()
{
    QTemporaryDir backup;
    QVERIFY(backup.isValid());
    const QString id = BackupFileId::of(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"));
    QVERIFY(BackupFileId::storedFile(backup.path(), id).isEmpty());

    const QString flat = backup.filePath(id);
    // Opening for writing creates an empty file, so the lookup has to succeed on existence alone,
    // whatever the size.
    QVERIFY(QFile(flat).open(QIODevice::WriteOnly));
    QCOMPARE(BackupFileId::storedFile(backup.path(), id), flat);

    const QString nested = backup.filePath(BackupFileId::nestedPath(id));
    QVERIFY(QDir(backup.path()).mkdir(id.left(2)));
    QCOMPARE(BackupFileId::storedFile(backup.path(), id), flat); // a folder alone holds no file
    QVERIFY(QFile(nested).open(QIODevice::WriteOnly));
    // The flat file is still there, so this result shows the order of preference and not just that
    // the nested file was found.
    QCOMPARE(BackupFileId::storedFile(backup.path(), id), nested);
}

QTEST_GUILESS_MAIN(BackupFileIdTest)
#include "tst_backupfileid.moc"
