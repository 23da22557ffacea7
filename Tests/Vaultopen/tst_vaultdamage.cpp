/*
 * Checks what a decryption run does with a file of an encrypted backup that is empty, shorter than
 * its record or replaced by a folder. Each data row names one kind of damage, the sample file it
 * hits, the reason expected in the report and the content expected in the destination. The test
 * builds a fresh backup, damages that file, runs the decryption to its end and then compares the
 * destination, the new part of the log and the recorded events. The log is shared by the rows, so
 * its path is set once before them.
 */
#include "DecryptHarness.h"
#include "VaultFixture.h"

#include "Vaultopen/VaultDecrypt.h"
#include "QKBaseLib/VXLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace DecryptHarness;

// Files of an encrypted backup that are not whole: each is an error of that
// file, told in the log and in the run's report with what was really decrypted.
class VaultDamageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fileNotWholeIsAnErrorOfThatFile_data();
    void fileNotWholeIsAnErrorOfThatFile();

private:
    QTemporaryDir m_logDir;
};

void VaultDamageTest::initTestCase()
{
    QVERIFY(m_logDir.isValid());
    VXLog::shared()->setLogPath(m_logDir.path());
}

void VaultDamageTest::fileNotWholeIsAnErrorOfThatFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("damaged"); // index into sampleFiles()
    QTest::addColumn<QString>("reason"); // empty: no error
    QTest::addColumn<QByteArray>("output"); // what the destination holds for it; null: nothing
    QTest::newRow("encrypted file of 0 bytes") << "empty" << 2 << "empty (0 of 1 bytes)" << QByteArray();
    QTest::newRow("encrypted database of 0 bytes") << "empty" << 0 << "empty (0 of 21 bytes)" << QByteArray();
    QTest::newRow("shorter than its record")
        << "short" << 2 << "shorter than its record (1 of 1000 bytes)" << QByteArray("x");
    QTest::newRow("folder in the file's place")
        << "folder" << 0 << "a folder stands in the file's place" << QByteArray();
    QTest::newRow("folder in the place of an old-layout file")
        << "flatfolder" << 0 << "a folder stands in the file's place" << QByteArray();
    // QByteArray("") is empty but not null, so this row expects a file of 0 bytes in the
    // destination, while QByteArray() in the rows above expects no file. The record says 0 as
    // well, so there is no error.
    QTest::newRow("0 bytes where the record says 0") << "empty" << 1 << QString() << QByteArray("");
}

void VaultDamageTest::fileNotWholeIsAnErrorOfThatFile()
{
    QFETCH(QString, kind);
    QFETCH(int, damaged);
    QFETCH(QString, reason);
    QFETCH(QByteArray, output);
    Encrypted b;
    QVERIFY(b.make());
    const VaultFixture::File &file = b.files[damaged];
    const QString id = VaultFixture::fileID(file.domain, file.relativePath);
    const QString path = b.src + u'/' + id.left(2) + u'/' + id;
    if (kind == QLatin1String("empty")) {
        QVERIFY(QFile::resize(path, 0));
    } else if (kind == QLatin1String("short")) {
        // The record changes here, not the file: its 1 byte is still decrypted and kept, yet
        // reported as 1 of 1000.
        QVERIFY(setRecordedSize(b.src, file.relativePath.toUtf8().constData(), 1000));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("flatfolder")) {
        QVERIFY(QFile::remove(path));
        // With the hashed path gone, only a folder under the full ID is left, at the backup's
        // root, where an iOS 9 backup keeps its files.
        QVERIFY(QDir().mkpath(b.src + u'/' + id));
    }

    // Earlier rows wrote to the same log. Flushing first makes the size below the true start of
    // this run's lines.
    VXLog::shared()->flush();
    const qint64 logStart = QFileInfo(VXLog::shared()->logPath()).size();
    Recorder recorder;
    start(b.src, b.dst, kPassword, &recorder);
    QVERIFY(recorder.waitEnd());
    QVERIFY(recorder.ok());
    const QString target = b.dst + u'/' + id.left(2) + u'/' + id;
    QCOMPARE(QFileInfo::exists(target), !output.isNull());
    if (!output.isNull())
        QCOMPARE(VaultFixture::readFile(target), output);

    // Every other file comes back whole; the report counts what was written.
    qint64 bytes = output.size();
    for (int i = 0; i < b.files.size(); ++i) {
        if (i == damaged)
            continue;
        const QString other = VaultFixture::fileID(b.files[i].domain, b.files[i].relativePath);
        QCOMPARE(VaultFixture::readFile(b.dst + u'/' + other.left(2) + u'/' + other), b.files[i].content);
        bytes += b.files[i].content.size();
    }
    // A short file counts twice, as written and as failed; a file without output counts only as
    // failed.
    const int written = int(b.files.size()) - (output.isNull() ? 1 : 0);
    VXLog::shared()->flush();
    const QString log = QString::fromUtf8(VaultFixture::readFile(VXLog::shared()->logPath()).mid(logStart));
    QVERIFY2(log.contains(QStringLiteral("Decrypt: %1 file(s) decrypted, %2 bytes; %3 file(s) failed")
                              .arg(written)
                              .arg(bytes)
                              .arg(reason.isEmpty() ? 0 : 1)),
        qPrintable(log));
    if (reason.isEmpty()) {
        QCOMPARE(recorder.kinds(), QStringLiteral("bpE"));
        return;
    }
    // The damaged file adds an e before the end, although ok() held above.
    QCOMPARE(recorder.kinds(), QStringLiteral("bpeE"));
    const QString report = recorder.firstError();
    const QString name = file.domain + u'-' + file.relativePath;
    QVERIFY2(
        report.startsWith(QStringLiteral(
            "Decryption completed with errors: 1 file(s) failed; %1 file(s) with %2 bytes were decrypted.")
                              .arg(written)
                              .arg(bytes)),
        qPrintable(report));
    QVERIFY2(report.contains(name) && report.contains(reason), qPrintable(report));
    QVERIFY2(log.contains(QStringLiteral("Decrypt: %1 failed: ").arg(name)), qPrintable(log));
}

QTEST_GUILESS_MAIN(VaultDamageTest)
#include "tst_vaultdamage.moc"
