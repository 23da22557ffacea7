// Restores with the real backend through Debian's libimobiledevice against
// the loopback device: what a backup made here carries back (messages, a
// chat app's database, contacts) is read back from the device folder;
// Debian's idevicebackup2 restore of the same backup writes the same files;
// a restore refused half-way, stopped or cut off leaves the device as it was.

#include "BackupFolderCompare.h"
#include "RealDeviceFixture.h"

#include "Sifterkit/IOSContactItem.h"
#include "Foundation/BackupFileId.h"
#include "Foundation/PropertyList.h"
#include "Foundation/SqliteDatabase.h"

#include "../Handsetlink/DeviceBackupFixture.h"

#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <thread>

namespace {

const QString Udid = QStringLiteral("00008030-001A2B3C4D5E");
const QString Sms = QStringLiteral("Library/SMS/sms.db");
const QString ChatDomain = QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsApp.shared");
const QString AddressBook = QStringLiteral("Library/AddressBook/AddressBook.sqlitedb");

class Reporter : public DeviceOperationReporter
{
public:
    std::atomic<bool> stop {false};
    QList<float> percents;
    const std::atomic<bool> *stopFlag() const override { return &stop; }
    void progress(float percent) override
    {
        percents << percent;
        if (stopAt >= 0 && percent >= stopAt)
            stop = true;
    }
    float stopAt = -1;
};

class ContactReports : public ContactRestoreReporter
{
public:
    QStringList reports;
    void contactRestored(bool ok, qint32 error, qint64 index, qint64 total) override
    {
        reports << QStringLiteral("%1 %2 %3/%4").arg(ok).arg(error).arg(index).arg(total);
    }
};

// One text column of a table in a stored database of a backup folder.
QStringList column(const QString &backup, const QString &domain, const QString &path, const QString &sql)
{
    QStringList values;
    const QString stored = BackupFileId::storedFile(backup, BackupFileId::of(domain, path));
    SqliteDatabase db;
    if (stored.isEmpty() || !db.open(stored, SqliteDatabase::OpenMode::ReadOnly))
        return {QStringLiteral("<unreadable %1>").arg(path)};
    SqliteQuery query(db, sql);
    while (query.step())
        values << query.text(0);
    return values;
}

bool change(const QString &backup, const QString &domain, const QString &path, const QString &sql)
{
    const QString stored = BackupFileId::storedFile(backup, BackupFileId::of(domain, path));
    SqliteDatabase db;
    return !stored.isEmpty() && db.open(stored, SqliteDatabase::OpenMode::ReadWrite)
        && db.exec(sql.toUtf8().constData());
}

using BackupFolderCompare::snapshot;

} // namespace

class tst_RealRestores : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<RealDeviceFixture> m_fixture;
    QTemporaryDir m_host;
    IOSDevicePtr m_device;

    QString deviceBackup() const
    {
        return m_fixture->folderOf(QStringLiteral("phone")) + QStringLiteral("/backup");
    }
    QString hostFolder() const { return m_host.filePath(Udid); }

    bool startDevice(const QJsonObject &script = {})
    {
        m_fixture = std::make_unique<RealDeviceFixture>();
        QJsonObject json = DeviceBackupFixture::description(Udid);
        if (!script.isEmpty())
            json.insert(QStringLiteral("script"), script);
        if (!m_fixture->plug(QStringLiteral("phone"), json))
            return false;
        DeviceBackupFixture::writeContent(m_fixture->folderOf(QStringLiteral("phone")));
        return m_fixture->start() && waitForDevice();
    }
    // The device connected and trusted (again, after the restart a restore ends with).
    bool waitForDevice(const IOSDevice *other = nullptr)
    {
        m_device = m_fixture->waitForDevice(DeviceStateNormal, other);
        return m_device != nullptr;
    }
    bool backupToHost()
    {
        Reporter reporter;
        return m_fixture->backend->backupDevice(*m_device, m_host.path(), 0x1, false, reporter).result == 0;
    }

private Q_SLOTS:
    void cleanup()
    {
        m_device.reset();
        m_fixture.reset();
        QDir(hostFolder()).removeRecursively();
    }

    // A backup made here and changed (a message, a chat app's database) goes
    // back to the device, whose folder then holds the change; the device
    // restarts afterwards, as a phone does.
    void restoreWritesBack_data()
    {
        QTest::addColumn<int>("restoreType");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("expected");
        QTest::newRow("messages") << 1 << DeviceBackupFixture::home() << Sms
                                  << QStringLiteral(
                                         "UPDATE message SET text = 'written back' WHERE ROWID = 2")
                                  << QStringLiteral("SELECT text FROM message ORDER BY ROWID")
                                  << QStringLiteral("hello 1,written back");
        QTest::newRow("chat app") << 2 << ChatDomain << QStringLiteral("ChatStorage.sqlite")
                                  << QStringLiteral("CREATE TABLE restored_mark (v TEXT); "
                                                    "INSERT INTO restored_mark VALUES ('round trip')")
                                  << QStringLiteral("SELECT v FROM restored_mark")
                                  << QStringLiteral("round trip");
    }
    void restoreWritesBack()
    {
        QFETCH(int, restoreType);
        QFETCH(QString, domain);
        QFETCH(QString, path);
        QFETCH(QString, edit);
        QFETCH(QString, read);
        QFETCH(QString, expected);
        QVERIFY(startDevice());
        QVERIFY(backupToHost());
        QVERIFY(change(hostFolder(), domain, path, edit));
        const QMap<QString, QByteArray> hostBefore = snapshot(hostFolder());

        Reporter reporter;
        const IOSDevice *before = m_device.get();
        const DeviceOperationResult result
            = m_fixture->backend->restoreDevice(*m_device, hostFolder(), restoreType, reporter);
        QCOMPARE(result.result, 0);
        QCOMPARE(reporter.percents.last(), 100.f);
        QCOMPARE(column(deviceBackup(), domain, path, read).join(u','), expected);
        QCOMPARE(snapshot(hostFolder()), hostBefore); // the backup itself is only read
        QVERIFY(waitForDevice(before));
    }

    // Debian's idevicebackup2 restores the same backup into the device
    // folder file for file as our backend does.
    void sameFilesAsDebianClient()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("idevicebackup2")).isEmpty())
            QSKIP("idevicebackup2 (libimobiledevice-utils) is not installed");
        QVERIFY(startDevice());
        QVERIFY(backupToHost());
        QVERIFY(change(hostFolder(), DeviceBackupFixture::home(), Sms,
            QStringLiteral(
                "DELETE FROM chat_message_join WHERE message_id = 1; DELETE FROM message WHERE ROWID = 1")));
        Reporter reporter;
        const IOSDevice *before = m_device.get();
        QCOMPARE(m_fixture->backend->restoreDevice(*m_device, hostFolder(), 1, reporter).result, 0);
        const QMap<QString, QByteArray> ours = snapshot(deviceBackup());
        QVERIFY(ours.size() > 5);
        QVERIFY(waitForDevice(before));

        // The device's data back as it was, then the other client's restore.
        DeviceBackupFixture::writeContent(m_fixture->folderOf(QStringLiteral("phone")));
        QVERIFY(snapshot(deviceBackup()) != ours);
        const LoopbackDeviceProcess::Run run = m_fixture->loopback.run(QStringLiteral("idevicebackup2"),
            {QStringLiteral("-u"), Udid, QStringLiteral("restore"), QStringLiteral("--system"),
                QStringLiteral("--skip-apps"), QStringLiteral("--no-reboot"), m_host.path()},
            120000);
        QVERIFY2(run.output.contains(QStringLiteral("Restore Successful.")), qPrintable(run.output));
        QCOMPARE(snapshot(deviceBackup()), ours);
    }

    // Contacts go to the device through a backup of its own: the device's
    // address book then holds them beside the ones it had.
    void contactsWriteBack()
    {
        QVERIFY(startDevice());
        QList<std::shared_ptr<IOSContactItem>> contacts;
        for (const char *first : {"Kai", "Lia"}) {
            auto contact = std::make_shared<IOSContactItem>();
            contact->setFirst(QString::fromLatin1(first));
            contact->setLast(QStringLiteral("Back"));
            contacts << contact;
        }
        ContactReports reports;
        const ContactRestoreResult result = m_fixture->backend->restoreContacts(*m_device, contacts, reports);
        QCOMPARE(result.result, 0);
        QCOMPARE(result.succeeded, qint64(2));
        QCOMPARE(reports.reports, (QStringList {QStringLiteral("1 0 1/2"), QStringLiteral("1 0 2/2")}));
        QCOMPARE(column(deviceBackup(), DeviceBackupFixture::home(), AddressBook,
                     QStringLiteral("SELECT First FROM ABPerson ORDER BY First"))
                     .join(u','),
            QStringLiteral("Ann,Bo,Kai,Lia"));
    }

    // A restore the device refuses half-way, one stopped by the user and one
    // whose device is unplugged: each a failure (or a stop), and the
    // device's data exactly as before.
    void unfinishedRestoreChangesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("expected");
        QTest::newRow("refused half-way") << QStringLiteral("refuse") << 1;
        QTest::newRow("stopped") << QStringLiteral("stop") << 2;
        QTest::newRow("unplugged") << QStringLiteral("unplug") << 1;
        QTest::newRow("encrypted backup") << QStringLiteral("encrypted") << 1;
    }
    void unfinishedRestoreChangesNothing()
    {
        QFETCH(QString, how);
        QFETCH(int, expected);
        QJsonObject script {{QStringLiteral("stepDelayMs"), 100}};
        if (how == QLatin1String("refuse"))
            script.insert(QStringLiteral("restoreResult"), 1);
        QVERIFY(startDevice(script));
        QVERIFY(backupToHost());
        QVERIFY(
            change(hostFolder(), DeviceBackupFixture::home(), Sms, QStringLiteral("DELETE FROM message")));
        if (how == QLatin1String("encrypted")) {
            const QString manifest = hostFolder() + QStringLiteral("/Manifest.plist");
            QVariantMap plist = PropertyList::readFile(manifest).toMap();
            plist.insert(QStringLiteral("IsEncrypted"), true);
            QVERIFY(PropertyList::writeFile(manifest, plist, PropertyList::Format::Binary));
        }
        const QMap<QString, QByteArray> before = snapshot(deviceBackup());

        Reporter reporter;
        if (how == QLatin1String("stop"))
            reporter.stopAt = 0;
        std::thread unplug;
        if (how == QLatin1String("unplug"))
            unplug = std::thread([this] {
                QThread::msleep(100);
                QFile::remove(m_fixture->folderOf(QStringLiteral("phone")) + QStringLiteral("/device.json"));
            });
        const DeviceOperationResult result
            = m_fixture->backend->restoreDevice(*m_device, hostFolder(), 1, reporter);
        if (unplug.joinable())
            unplug.join();
        QCOMPARE(result.result, expected);
        QCOMPARE(snapshot(deviceBackup()), before);
    }
};

QTEST_GUILESS_MAIN(tst_RealRestores)
#include "tst_realrestores.moc"
