// From a scanned backup to exported files: the scan's model set holds the
// voicemails and voice memos of a backup in the file models, and their export
// gives back the backup's audio files byte for byte.

#include "BackupFixture.h"
#include "FileFixture.h"

#include "DataManager/IOSDataManager.h"
#include "DataManager/IOSVoiceMailModel.h"
#include "DataManager/IOSVoiceMemoModel.h"

#include "Sifterkit/IOSVoiceMailItem.h"
#include "Sifterkit/IOSVoiceMemoItem.h"

#include <QTest>

using namespace FileFixture;

class TestFileModelScan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scannedVoiceFilesExportBack();
};

// Builds a backup with one memo and two voicemails, scans it through the data manager, then
// exports each model and compares bytes. The fixture must be filled and written before the scan
// starts.
void TestFileModelScan::scannedVoiceFilesExportBack()
{
    Sandbox box;
    // One UTC instant serves both databases, stored as seconds since 2001 for the memo and as Unix
    // seconds for the voicemails.
    const QDateTime date(QDate(2023, 5, 4), QTime(10, 20, 30), Qt::UTC);
    BackupFixture fixture(box.root() + "/backup", QStringLiteral("14.2"));
    const QString media = QStringLiteral("MediaDomain");
    const QString home = QStringLiteral("HomeDomain");
    auto &memos = fixture.database(media, QStringLiteral("Media/Recordings/CloudRecordings.db"),
        {QStringLiteral("CloudRecordings-ios14.db")});
    memos.exec(
        QStringLiteral(
            "INSERT INTO ZCLOUDRECORDING (ZDATE, ZDURATION, ZCUSTOMLABEL, ZPATH, ZEVICTIONDATE) VALUES "
            "(?1, 61.5, NULL, '/var/mobile/Media/Recordings/20230504 102030.m4a', NULL)"),
        {BackupFixture::seconds2001(date)});
    const QByteArray memoAudio = contentFor("memo", 700);
    fixture.addFile(media, QStringLiteral("Media/Recordings/20230504 102030.m4a"), memoAudio);
    auto &mail = fixture.database(
        home, QStringLiteral("Library/Voicemail/voicemail.db"), {QStringLiteral("voicemail.db")});
    // The second sender contains parent steps, to check that text from the database cannot move
    // the exported file. The audio files added below are named after the ROWID: 1.amr and 2.amr.
    mail.exec(
        QStringLiteral("INSERT INTO voicemail (ROWID, date, sender, duration, trashed_date, flags) VALUES "
                       "(1, ?1, '+15550100', 42, 0, 1), (2, ?1, '../../+15550101', 7, 0, 1)"),
        {date.toSecsSinceEpoch()});
    const QByteArray first = contentFor("first voicemail");
    const QByteArray second = contentFor("second voicemail");
    fixture.addFile(home, QStringLiteral("Library/Voicemail/1.amr"), first);
    fixture.addFile(home, QStringLiteral("Library/Voicemail/2.amr"), second);
    fixture.write();

    IOSDataManager manager;
    manager.setDataSource(DataDisplaySourceITunes);
    manager.setSelectedDataType(IOSDataTypeVoiceMail | IOSDataTypeVoiceMemo);
    auto *mailModel = qobject_cast<IOSVoiceMailModel *>(manager.voiceMailModel());
    auto *memoModel = qobject_cast<IOSVoiceMemoModel *>(manager.voiceMemoModel());
    QVERIFY(mailModel);
    QVERIFY(memoModel);
    manager.startParseWithBackupPath(fixture.folder());
    // The scan finishes asynchronously. This macro keeps the event loop running while it waits,
    // for at most 30 seconds, and the counts below are valid only afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isParsing(), 30000);
    QCOMPARE(mailModel->count(), 2);
    QCOMPARE(memoModel->count(), 1);

    for (const IOSBaseItemPtr &item : mailModel->items())
        item->setSelected(1);
    // value(0) gives a null pointer on an empty list where at(0) would assert, so the check below
    // can fail cleanly.
    const auto recording = item_cast<IOSVoiceMemoItem>(memoModel->items().value(0));
    QVERIFY(recording && !recording->title().isEmpty());
    recording->setSelected(1);
    // The title carries no extension: the copy gets the recording's.
    const QString memoFile = "Voice Memos/" + recording->title() + ".m4a";
    // Each export gets its own recorder, so each results list holds just that run's single entry.
    Recorder mails;
    mails.run(*mailModel, box.exportFolder());
    QCOMPARE(mails.results, QList<qint64> {2});
    Recorder memo;
    memo.run(*memoModel, box.exportFolder());
    QCOMPARE(memo.results, QList<qint64> {2});

    // The backup and its builder's staging are the sandbox's sources here.
    QCOMPARE(box.strayFiles().filter(QRegularExpression("^(?!backup[./])")), QStringList {});
    const QStringList written = filesBelow(box.exportFolder());
    QCOMPARE(written.size(), 3);
    QVERIFY2(written.contains(memoFile), qPrintable(written.join(", ")));
    QCOMPARE(readFile(box.exportFolder() + "/" + memoFile), memoAudio);
    QList<QByteArray> mailCopies;
    for (const QString &file : written) {
        if (!file.startsWith("Voicemail/"))
            continue;
        // The copies end in .m4a although the backup stores .amr. A single slash shows that the
        // sender with "../../" added no folder level.
        QVERIFY2(file.endsWith(".m4a") && file.count('/') == 1, qPrintable(file));
        mailCopies.append(readFile(box.exportFolder() + "/" + file));
    }
    QCOMPARE(mailCopies.size(), 2);
    // Compared by content because the names and order of the two copies are left open. Finding
    // both also rules out the same recording being written twice.
    QVERIFY(mailCopies.contains(first));
    QVERIFY(mailCopies.contains(second));
}

QTEST_GUILESS_MAIN(TestFileModelScan)
#include "tst_filemodelscan.moc"
