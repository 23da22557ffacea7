/*
 * Checks how parser errors become the lines that tell a user what a scan lost. The rows pack
 * errors into single numbers, the test adds them one after another to a fresh ScanLossReport, and
 * the finished lines are compared as a whole, so wording and order both count.
 */
#include "DataManager/ScanLossReport.h"

#include "Sifterkit/IOSDataParser.h"
#include "Sifterkit/IOSDataParserLoss.h"

#include <QTest>

namespace {

// Gives the packed form that ScanLossReport::add takes. The count stays 0 for reasons whose line
// names no number, such as a damaged data file.
quint64 report(IOSDataType type, IOSDataParserError code, quint32 count = 0)
{
    return IOSDataParser::makeError(type, code, count);
}

} // namespace

class TestScanLosses : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void oneLinePerType_data();
    void oneLinePerType();
};

void TestScanLosses::oneLinePerType_data()
{
    QTest::addColumn<QList<quint64>>("reports");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("types simply not in the backup say nothing") << QList<quint64> {
        report(IOSDataTypeSMS, IOSDataParserErrorDatabaseMissing),
        report(IOSDataTypeNote, IOSDataParserErrorFileMissing)} << QStringList {};
    // A type reported twice, and with two reasons, is still one line.
    QTest::newRow("two reasons of one type")
        << QList<quint64> {report(IOSDataTypeNote, IOSDataParserErrorDatabaseCorrupt),
               report(IOSDataTypeNote, IOSDataParserErrorDatabaseTruncated),
               report(IOSDataTypeNote, IOSDataParserErrorDatabaseCorrupt)}
        << QStringList {
               QStringLiteral("Notes: its data file is damaged; what could be read is shown; its data "
                              "file is cut short; the newest items may be missing")};
    // The error of type 0 is added last, yet its "Backup" line must come first. The counts also
    // choose the wording: 3 gives "3 videos are", 1 gives "1 photo has".
    QTest::newRow("the backup first, counts in the type's words")
        << QList<quint64> {report(IOSDataTypePhotoVideo, IOSDataParserErrorFileLost, 3),
               report(IOSDataTypePhoto, IOSDataParserErrorRecordDamaged, 1),
               report(0, IOSDataParserErrorRecordDamaged, 2)}
        << QStringList {
               QStringLiteral("Backup: 2 items have damaged entries in the backup's list of files and "
                              "cannot be read"),
               QStringLiteral("Videos: 3 videos are missing from the backup and cannot be exported"),
               QStringLiteral("Photos: 1 photo has a damaged entry in the backup's list of files and cannot "
                              "be read")};
}

void TestScanLosses::oneLinePerType()
{
    QFETCH(QList<quint64>, reports);
    QFETCH(QStringList, lines);
    ScanLossReport losses;
    for (quint64 error : reports)
        losses.add(error);
    QCOMPARE(losses.lines(), lines);
    // Emptiness follows the lines, not the number of errors added: the first row adds two errors
    // and must still leave the report empty.
    QCOMPARE(losses.isEmpty(), lines.isEmpty());
}

int runScanLossTests(int argc, char **argv)
{
    TestScanLosses test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scanlosses.moc"
