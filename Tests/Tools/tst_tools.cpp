#include "BackupFixture.h"

#include "Vaultopen/VaultEncryptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kHome = QStringLiteral("HomeDomain");
const QString kSms = QStringLiteral("Library/SMS/sms.db");

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

Run runTool(const QString &program, const QStringList &arguments, const QByteArray &input = QByteArray())
{
    QProcess process;
    process.start(program, arguments);
    Run run;
    if (!process.waitForStarted())
        return run;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

Run scan(const QStringList &arguments)
{
    return runTool(QStringLiteral(KOVAMIR_SCAN_TOOL), QStringList{QStringLiteral("--no-sqlite")} + arguments);
}

// A backup with a contact and many messages.
void buildBackup(BackupFixture &fixture, int manifestFiller = 0)
{
    fixture.addContactAndMessages(2000);
    for (int i = 0; i < manifestFiller; ++i)
        fixture.addFile(QStringLiteral("MediaDomain"), QStringLiteral("Media/filler/%1.txt").arg(i), QByteArray::number(i));
    fixture.write();
}

} // namespace

class TestTools : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scanOfIntactBackupSucceeds();
    void scanReportsDamage_data();
    void scanReportsDamage();
    void scanReportsLostDatabase_data();
    void scanReportsLostDatabase();
    void scanRefusesExportIntoBackup_data();
    void scanRefusesExportIntoBackup();
    void scanExportFailureIsAnError();
    void decryptLeavesUserFolderAlone_data();
    void decryptLeavesUserFolderAlone();
};

void TestTools::scanOfIntactBackupSucceeds()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    buildBackup(fixture);
    const Run run = scan({fixture.folder(), QStringLiteral("--export"), dir.filePath(QStringLiteral("out"))});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Types this backup has no data for are notes, not errors.
    QVERIFY2(!run.err.contains(QLatin1String("error:")), qPrintable(run.err));
    QVERIFY(run.err.contains(QLatin1String("note: WhatsApp: database missing")));
}

void TestTools::scanReportsDamage_data()
{
    QTest::addColumn<bool>("manifest");
    QTest::newRow("partly zeroed Manifest.db") << true;
    QTest::newRow("partly zeroed sms.db") << false;
}

void TestTools::scanReportsDamage()
{
    QFETCH(bool, manifest);
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    buildBackup(fixture, manifest ? 3000 : 0);
    QVERIFY(BackupFixture::zeroLeafPage(manifest ? fixture.folder() + QStringLiteral("/Manifest.db") : fixture.storedPath(kHome, kSms),
                                        manifest ? "Files" : "message"));
    const Run run = scan({fixture.folder()});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(manifest ? QLatin1String("error: backup: database damaged") : QLatin1String("error: SMS")), qPrintable(run.err));
    QVERIFY(run.err.contains(QLatin1String("scan completed with errors")));
}

void TestTools::scanReportsLostDatabase_data()
{
    QTest::addColumn<bool>("removed"); // the file is gone; else it is empty
    QTest::addColumn<QString>("message");
    QTest::newRow("sms.db of no bytes") << false << QStringLiteral("error: SMS: empty database");
    QTest::newRow("sms.db listed, its file gone") << true << QStringLiteral("error: SMS: database missing");
}

// A database the manifest lists but that cannot give a row loses the whole
// type: an error of that type, and a scan that did not succeed.
void TestTools::scanReportsLostDatabase()
{
    QFETCH(bool, removed);
    QFETCH(QString, message);
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    buildBackup(fixture);
    const QString stored = fixture.storedPath(kHome, kSms);
    if (removed) {
        QVERIFY(QFile::remove(stored));
    } else {
        QFile f(stored);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    const Run run = scan({fixture.folder()});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(!run.err.contains(QLatin1String("unknown database schema")));
    QVERIFY(run.err.contains(QLatin1String("scan completed with errors")));
}

void TestTools::scanRefusesExportIntoBackup_data()
{
    QTest::addColumn<QString>("backupAt"); // relative to the test folder
    QTest::addColumn<QString>("target");   // relative to the backup folder
    QTest::addColumn<QString>("message");
    const QString inside = QStringLiteral("refusing to export into the backup folder");
    QTest::newRow("the backup folder") << "b" << QString() << inside;
    QTest::newRow("a new folder inside it") << "b" << QStringLiteral("/export/here") << inside;
    QTest::newRow("through a link to it") << "b" << QStringLiteral("LINK") << inside;
    // The backup's own folder bears the name of the contacts' type folder:
    // an export into the folder above would write into the backup.
    QTest::newRow("a folder that holds it")
        << "holder/Contacts" << QStringLiteral("/..")
        << QStringLiteral("refusing to export into a folder that holds the backup");
}

void TestTools::scanRefusesExportIntoBackup()
{
    QFETCH(QString, backupAt);
    QFETCH(QString, target);
    QFETCH(QString, message);
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(backupAt));
    buildBackup(fixture);
    QString out = fixture.folder() + target;
    if (target == QLatin1String("LINK")) {
        QVERIFY(QFile::link(fixture.folder(), dir.filePath(QStringLiteral("alias"))));
        out = dir.filePath(QStringLiteral("alias/export"));
    }
    const auto before = BackupFixture::hashTree(fixture.folder());
    const Run run = scan({fixture.folder(), QStringLiteral("--export"), out});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(BackupFixture::hashTree(fixture.folder()), before);
    QVERIFY(!QFileInfo::exists(fixture.folder() + QStringLiteral("/export")));
}

void TestTools::scanExportFailureIsAnError()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    buildBackup(fixture);
    const QString file = dir.filePath(QStringLiteral("a-file"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const Run run = scan({fixture.folder(), QStringLiteral("--export"), file});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.err.contains(QLatin1String("error: export")));
}

void TestTools::decryptLeavesUserFolderAlone_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::newRow("right password") << QByteArray("secret");
    QTest::newRow("wrong password") << QByteArray("wrong");
}

// A folder holding a Manifest.db of the user's is never decrypted into:
// the file stays as it was whether the run would succeed or fail.
void TestTools::decryptLeavesUserFolderAlone()
{
    QFETCH(QByteArray, password);
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("plain")));
    buildBackup(fixture);
    VaultEncryptor::Options options;
    options.passwordIterations = 10;
    options.iterations = 10;
    QString error;
    const QString encrypted = dir.filePath(QStringLiteral("encrypted"));
    QVERIFY2(VaultEncryptor::encryptBackup(fixture.folder(), encrypted, "secret", options, &error), qPrintable(error));
    const QString mine = dir.filePath(QStringLiteral("mine"));
    QVERIFY(QDir().mkpath(mine));
    QFile user(mine + QStringLiteral("/Manifest.db"));
    QVERIFY(user.open(QIODevice::WriteOnly));
    user.write("the user's database");
    user.close();

    const Run refused = runTool(QStringLiteral(KOVAMIR_DECRYPT_TOOL), {encrypted, mine}, password + '\n');
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QLatin1String("not empty")), qPrintable(refused.err));
    QVERIFY(user.open(QIODevice::ReadOnly));
    QCOMPARE(user.readAll(), QByteArray("the user's database"));
    QCOMPARE(QDir(mine).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{QStringLiteral("Manifest.db")});

    // Into a new folder the same run does its work (or fails cleanly).
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    const Run run = runTool(QStringLiteral(KOVAMIR_DECRYPT_TOOL), {encrypted, fresh}, password + '\n');
    QCOMPARE(run.exitCode, password == "secret" ? 0 : 1);
    QCOMPARE(QFileInfo::exists(fresh + QStringLiteral("/Manifest.db")), password == "secret");
}

QTEST_GUILESS_MAIN(TestTools)
#include "tst_tools.moc"
