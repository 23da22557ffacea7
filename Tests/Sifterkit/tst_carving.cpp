#include "BackupFixture.h"
#include "DeletedRowsCorpus.h"
#include "DeletedRowsScore.h"
#include "ParserHarness.h"

#include "Sifterkit/private/DeletedRows.h"
#include "Sifterkit/private/RecordCarver.h"
#include "Sifterkit/private/SqliteFile.h"
#include "Foundation/SqliteDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

Q_DECLARE_METATYPE(DeletedRowsCorpus::Options)
Q_DECLARE_METATYPE(DeletedRowsCorpus::Journal)

namespace {

using Kind = DeletedRowsCorpus::Kind;
using Journal = DeletedRowsCorpus::Journal;

void put32(QByteArray &data, qint64 offset, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        data[offset + i] = char(value >> (24 - 8 * i));
}
quint32 get32(const QByteArray &data, qint64 offset)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | uchar(data[offset + i]);
    return v;
}

// A record the carver found, where it lay and its values as decoded.
struct Carved
{
    CarveSource source = CarveSource::Freeblock;
    QVariantList values;
};

// Every record the carver finds in the file for one table, by where it lay.
QList<Carved> carveAll(
    const QByteArray &main, const QByteArray &wal, const QByteArray &journal, const CarveTable &table)
{
    SqliteFile file;
    if (!file.open(SqliteFile::bytesSource(main), wal.isEmpty() ? nullptr : SqliteFile::bytesSource(wal),
            journal.isEmpty() ? nullptr : SqliteFile::bytesSource(journal)))
        return {};
    RecordCarver carver(file, {table}, {});
    QList<Carved> out;
    for (const CarvedRecord &r : carver.carve()) {
        Carved c {r.source, {}};
        carver.values(r, &c.values);
        out.append(c);
    }
    return out;
}

// A backup holding the corpus database under its real domain and path.
QString writeBackup(const DeletedRowsCorpus::Database &truth, const QString &folder)
{
    BackupFixture backup(folder + QStringLiteral("/backup"));
    DeletedRowsCorpus::addTo(backup, truth);
    backup.write();
    return backup.folder();
}

// The calls table as the carver sees it (Z_PK the row id, then the columns).
CarveTable callTable(quint32 root)
{
    CarveTable t;
    t.name = QStringLiteral("ZCALLRECORD");
    t.root = root;
    const char *names[] = {"Z_PK", "Z_ENT", "Z_OPT", "ZANSWERED", "ZCALL_CATEGORY", "ZCALLTYPE",
        "ZDISCONNECTED_CAUSE", "ZFACE_TIME_DATA", "ZHANDLE_TYPE", "ZNUMBER_AVAILABILITY", "ZORIGINATED",
        "ZREAD", "ZJUNKCONFIDENCE", "ZJUNKIDENTIFICATIONCATEGORY", "ZVERIFICATIONSTATUS", "ZDATE",
        "ZDURATION", "ZADDRESS", "ZDEVICE_ID", "ZISO_COUNTRY_CODE", "ZLOCATION", "ZNAME", "ZSERVICE_PROVIDER",
        "ZUNIQUE_ID", "ZLOCALPARTICIPANTUUID", "ZPARTICIPANTGROUPUUID"};
    const char affinities[] = "iiiiiiibiiiiitinrbttttttbb";
    for (int i = 0; i < 26; ++i)
        t.columns.push_back({QString::fromLatin1(names[i]), affinities[i], false, i == 0});
    return t;
}

} // namespace

class TestCarving : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recoversDeletedRows_data();
    void recoversDeletedRows();
    void recoveredMessagesKeepTheirConversation_data();
    void recoveredMessagesKeepTheirConversation();
    void switchOffReportsNothingCarved();
    void survivalWays_data();
    void survivalWays();
    void walFramesAreTrustedOnlyWhenValid_data();
    void walFramesAreTrustedOnlyWhenValid();
    void hostileFiles_data();
    void hostileFiles();
};

void TestCarving::recoversDeletedRows_data()
{
    QTest::addColumn<DeletedRowsCorpus::Options>("options");
    auto add = [](const char *name, Kind kind, int pageSize, Journal journal, const char *encoding,
                   bool vacuum, bool longTexts, int reinserted) {
        DeletedRowsCorpus::Options o;
        o.kind = kind;
        o.pageSize = pageSize;
        o.journal = journal;
        o.encoding = QString::fromLatin1(encoding);
        o.incrementalVacuum = vacuum;
        o.longTexts = longTexts;
        o.reinserted = reinserted;
        o.rows = 90;
        o.seed = quint32(qHash(QByteArray(name)));
        QTest::newRow(name) << o;
    };
    add("messages 4096 rollback", Kind::Messages, 4096, Journal::Rollback, "UTF-8", false, false, 0);
    add("messages 1024 wal pending", Kind::Messages, 1024, Journal::WalPending, "UTF-8", false, false, 0);
    add("messages utf16le long texts", Kind::Messages, 4096, Journal::Rollback, "UTF-16le", false, true, 0);
    add("messages utf16be checkpointed", Kind::Messages, 2048, Journal::WalCheckpointed, "UTF-16be", false,
        false, 0);
    add("contacts 512 incremental vacuum", Kind::Contacts, 512, Journal::Rollback, "UTF-8", true, false, 0);
    add("contacts 8192 reinserted", Kind::Contacts, 8192, Journal::Rollback, "UTF-8", false, false, 10);
    add("calls 4096 wal pending", Kind::Calls, 4096, Journal::WalPending, "UTF-8", false, false, 0);
    add("calls 65536 rollback", Kind::Calls, 65536, Journal::Rollback, "UTF-8", false, false, 5);
    add("whatsapp 4096 long texts", Kind::WhatsApp, 4096, Journal::Rollback, "UTF-8", false, true, 0);
    add("whatsapp 1024 incremental wal", Kind::WhatsApp, 1024, Journal::WalPending, "UTF-8", true, false, 10);
    add("voicemail 4096 rollback", Kind::Voicemail, 4096, Journal::Rollback, "UTF-8", false, false, 0);
    add("voicemail 1024 checkpointed", Kind::Voicemail, 1024, Journal::WalCheckpointed, "UTF-8", false, false,
        5);
    add("calendar 4096 wal pending", Kind::Calendar, 4096, Journal::WalPending, "UTF-8", false, false, 0);
    add("calendar 2048 utf16le long", Kind::Calendar, 2048, Journal::Rollback, "UTF-16le", true, true, 5);
}

// Rows deleted by SQLite itself come back as deleted items of their own
// kind, each once, and no live row does; the backup is not changed.
void TestCarving::recoversDeletedRows()
{
    QFETCH(DeletedRowsCorpus::Options, options);
    QTemporaryDir dir;
    const DeletedRowsCorpus::Database truth = DeletedRowsCorpus::build(options, dir.path());
    const QString backup = writeBackup(truth, dir.path());
    const auto before = BackupFixture::hashTree(backup);

    const IOSDataType type = DeletedRowsScore::typeOf(options.kind);
    ParserHarness harness(type, true);
    harness.run(backup);
    DeletedRowsScore score;
    const QStringList texts = DeletedRowsScore::deletedTexts(harness.items.value(type));
    score.add(truth, texts);

    QVERIFY2(score.whole + score.overwritten > 0, "the fixture left no deleted row to find");
    QVERIFY(score.truePositives > 0);
    QCOMPARE(score.duplicates, 0);
    QCOMPARE(score.liveReported, 0);
    QCOMPARE(score.truePositives, score.reported);
    QVERIFY2(score.wholeRecall() >= 0.95,
        qPrintable(QStringLiteral("%1 of %2 whole rows").arg(score.wholeFound).arg(score.whole)));
    // Rows whose first bytes a freeblock header took (rows freed one after
    // the other swallow each other's headers) are rebuilt from the schema.
    QVERIFY2(score.overwritten == 0 || score.overwrittenRecall() >= 0.8,
        qPrintable(
            QStringLiteral("%1 of %2 overwritten rows").arg(score.overwrittenFound).arg(score.overwritten)));
    QCOMPARE(BackupFixture::hashTree(backup), before);
}

void TestCarving::recoveredMessagesKeepTheirConversation_data()
{
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<Journal>("journal");
    // Whether whole join rows survive: in the log's older frames they do; in
    // the file, freeblock headers take the small join cells' first bytes.
    QTest::addColumn<bool>("joinsSurvive");
    QTest::newRow("rollback") << 4096 << Journal::Rollback << false;
    QTest::newRow("deletes in the log") << 1024 << Journal::WalPending << true;
}

// A recovered message whose join row was recovered too is in that
// conversation; one whose join row is gone is with its handle's messages.
// Either way it is with the other side it was sent to or from.
void TestCarving::recoveredMessagesKeepTheirConversation()
{
    QFETCH(int, pageSize);
    QFETCH(Journal, journal);
    QFETCH(bool, joinsSurvive);
    QTemporaryDir dir;
    DeletedRowsCorpus::Options options;
    options.kind = Kind::Messages;
    options.pageSize = pageSize;
    options.journal = journal;
    options.rows = 120;
    ParserHarness harness(IOSDataTypeSMS, true);
    harness.run(writeBackup(DeletedRowsCorpus::build(options, dir.path()), dir.path()));

    int inConversation = 0, recovered = 0;
    for (const auto &item : harness.items.value(IOSDataTypeSMS)) {
        const auto session = item_cast<IOSBaseSessionItem>(item);
        QVERIFY(session);
        for (const auto &m : session->contents()) {
            const auto message = item_cast<IOSBaseSingleItem>(m);
            const QString marker = DeletedRowsCorpus::markerIn(message ? message->text() : QString());
            if (!message || message->isDeleted() != 1 || marker.isEmpty())
                continue;
            ++recovered;
            // The corpus sends row n to chat and handle 1 + n % 5.
            const int n = marker.mid(6).toInt();
            QCOMPARE(session->identifier(), QStringLiteral("+1555000000%1").arg(1 + n % 5));
            inConversation += session->sessionId() == 1 + n % 5 ? 1 : 0;
        }
    }
    QVERIFY(recovered > 0);
    if (joinsSurvive)
        QVERIFY2(inConversation > 0, "no recovered message joined its conversation");
}

void TestCarving::switchOffReportsNothingCarved()
{
    QTemporaryDir dir;
    DeletedRowsCorpus::Options options;
    options.kind = Kind::Calls;
    options.journal = Journal::WalPending;
    const DeletedRowsCorpus::Database truth = DeletedRowsCorpus::build(options, dir.path());
    ParserHarness harness(IOSDataTypeCallHistory, false);
    harness.run(writeBackup(truth, dir.path()));
    QCOMPARE(harness.items.value(IOSDataTypeCallHistory).size(), truth.live.size());
    QVERIFY(DeletedRowsScore::deletedTexts(harness.items.value(IOSDataTypeCallHistory)).isEmpty());
}

void TestCarving::survivalWays_data()
{
    QTest::addColumn<DeletedRowsCorpus::Options>("options");
    QTest::addColumn<int>("source");
    DeletedRowsCorpus::Options o;
    o.kind = Kind::Calls;
    o.rows = 400;
    o.seed = 7;
    // One in three deleted: most pages keep live rows, the deleted ones in freeblocks.
    QTest::newRow("freeblock") << o << int(CarveSource::Freeblock);
    o.deleteEvery = 1; // every row deleted: whole pages go to the freelist
    QTest::newRow("freelist leaf") << o << int(CarveSource::FreelistLeaf);
    QTest::newRow("freelist trunk") << o << int(CarveSource::FreelistTrunk);
    o.deleteEvery = 3;
    o.reinserted = 40;
    QTest::newRow("gap") << o << int(CarveSource::Gap);
    o.reinserted = 0;
    o.journal = Journal::WalPending;
    QTest::newRow("older log frame") << o << int(CarveSource::WalOlderFrame);
    QTest::newRow("page the log supersedes") << o << int(CarveSource::WalMainPage);
    o.journal = Journal::WalCheckpointed;
    QTest::newRow("frame of an older log") << o << int(CarveSource::WalUntrusted);
}

// Each place a deleted row's bytes can stay yields rows of the table.
void TestCarving::survivalWays()
{
    QFETCH(DeletedRowsCorpus::Options, options);
    QFETCH(int, source);
    QTemporaryDir dir;
    const DeletedRowsCorpus::Database truth = DeletedRowsCorpus::build(options, dir.path());
    const quint32 root = 2; // the first table of the schema
    SqliteFile probe;
    QVERIFY(probe.open(SqliteFile::bytesSource(truth.main)));
    // The root of ZCALLRECORD: the page whose leaf rows have 26 columns.
    const QList<Carved> found = carveAll(truth.main, truth.wal, {}, callTable(root));
    QSet<QString> deleted;
    for (const auto &row : truth.deleted)
        deleted.insert(row.marker);
    int fromSource = 0;
    for (const Carved &r : found) {
        if (int(r.source) != source)
            continue;
        QCOMPARE(r.values.size(), 26);
        QVERIFY(r.values.value(21).toString().startsWith(QLatin1String("kvrow-")));
        // A deleted row from there (live rows are in every version of a page).
        fromSource += deleted.contains(DeletedRowsCorpus::markerIn(r.values.value(21).toString())) ? 1 : 0;
    }
    QVERIFY2(fromSource > 0, "no record from that place");
}

void TestCarving::walFramesAreTrustedOnlyWhenValid_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("intact") << QString();
    QTest::newRow("bad checksum") << QStringLiteral("checksum");
    QTest::newRow("old salt") << QStringLiteral("salt");
}

// A frame whose checksum fails or whose salt is of an older log ends the
// log: it and every frame after it are not read as pages of the database.
void TestCarving::walFramesAreTrustedOnlyWhenValid()
{
    QFETCH(QString, damage);
    QTemporaryDir dir;
    DeletedRowsCorpus::Options options;
    options.kind = Kind::Calls;
    options.journal = Journal::WalPending;
    const DeletedRowsCorpus::Database truth = DeletedRowsCorpus::build(options, dir.path());
    QByteArray wal = truth.wal;
    const int pageSize = options.pageSize;
    const qint64 frames = (wal.size() - 32) / (24 + pageSize);
    QVERIFY(frames >= 2);
    const qint64 damaged = 1; // the second frame
    const qint64 at = 32 + damaged * (24 + pageSize);
    if (damage == QLatin1String("checksum"))
        wal[at + 24 + 100] = char(wal[at + 24 + 100] ^ 0x55);
    else if (damage == QLatin1String("salt"))
        put32(wal, at + 8, get32(wal, at + 8) + 1);
    SqliteFile file;
    QVERIFY(file.open(SqliteFile::bytesSource(truth.main), SqliteFile::bytesSource(wal)));
    const auto &list = file.walFrames();
    QCOMPARE(qint64(list.size()), frames);
    for (size_t i = 0; i < list.size(); ++i) {
        const bool expected = damage.isEmpty() || qint64(i) < damaged;
        QCOMPARE(list[i].valid, expected);
        if (!expected) {
            QVERIFY(!list[i].committed);
            QVERIFY(!list[i].current);
        }
    }
    // A page written only by untrusted frames reads as the main file has it.
    for (const auto &f : list) {
        if (f.valid || f.page > file.pageCount())
            continue;
        bool inTrusted = false;
        for (const auto &g : list)
            inTrusted |= g.committed && g.page == f.page;
        if (!inTrusted)
            QCOMPARE(file.page(f.page), file.mainPage(f.page));
    }
}

void TestCarving::hostileFiles_data()
{
    QTest::addColumn<QString>("damage");
    for (const char *d : {"freelist loops", "trunk past the file", "trunk leaf count huge", "overflow loops",
             "overflow past the end", "cell size past the page", "freeblock chain loops",
             "wal page size absurd", "header page count huge", "truncated file", "every byte 0xff"})
        QTest::newRow(d) << QString::fromLatin1(d);
}

// Damaged and hostile files are read to the end without a crash, a hang or
// a blow-up of memory, and give no record that does not fit the table.
void TestCarving::hostileFiles()
{
    QFETCH(QString, damage);
    QTemporaryDir dir;
    DeletedRowsCorpus::Options options;
    options.kind = Kind::Calls;
    options.rows = 300;
    options.deleteEvery = 1;
    options.longTexts = true;
    options.journal = Journal::WalPending;
    const DeletedRowsCorpus::Database truth = DeletedRowsCorpus::build(options, dir.path());
    QByteArray main = truth.main;
    QByteArray wal = truth.wal;
    const int pageSize = options.pageSize;
    SqliteFile probe;
    QVERIFY(probe.open(SqliteFile::bytesSource(main)));
    const auto freelist = probe.freelist();
    const quint32 trunk = get32(main, 32);
    if (damage == QLatin1String("freelist loops")) {
        put32(main, 32, 2);
        put32(main, qint64(1) * pageSize, 2); // page 2 is its own next trunk
    } else if (damage == QLatin1String("trunk past the file")) {
        put32(main, 32, 0x7ffffff0);
    } else if (damage == QLatin1String("trunk leaf count huge") && trunk) {
        put32(main, qint64(trunk - 1) * pageSize + 4, 0xffffffff);
    } else if (damage.startsWith(QLatin1String("overflow"))) {
        // Every freelist leaf's first word (an overflow page's next page) points at itself or past the end.
        for (quint32 leaf : freelist.leaves)
            put32(main, qint64(leaf - 1) * pageSize,
                damage == QLatin1String("overflow loops") ? leaf : 0x7fffffff);
    } else if (damage == QLatin1String("cell size past the page")) {
        for (qint64 p = 1; p < main.size() / pageSize; ++p)
            for (int i = 8; i < 40; i += 3)
                main[p * pageSize + i] = char(0xff);
    } else if (damage == QLatin1String("freeblock chain loops")) {
        for (qint64 p = 1; p < main.size() / pageSize; ++p) {
            main[p * pageSize + 1] = char(0x01);
            main[p * pageSize + 2] = char(0x00);
            main[p * pageSize + 0x100] = char(0x01);
            main[p * pageSize + 0x101] = char(0x00);
        }
    } else if (damage == QLatin1String("wal page size absurd")) {
        put32(wal, 8, 0x7fffffff);
    } else if (damage == QLatin1String("header page count huge")) {
        put32(main, 28, 0xfffffff0);
        put32(main, 92, get32(main, 24));
    } else if (damage == QLatin1String("truncated file")) {
        main.truncate(main.size() / 2 + 77);
    } else if (damage == QLatin1String("every byte 0xff")) {
        main = main.left(100) + QByteArray(main.size() - 100, char(0xff));
    }
    const QList<Carved> found = carveAll(main, wal, {}, callTable(2));
    for (const Carved &r : found)
        QCOMPARE(r.values.size(), 26);
    // The parser reads the damaged files as well (as a backup would hand them over).
    BackupFixture backup(dir.path() + QStringLiteral("/backup"));
    DeletedRowsCorpus::Database damaged = truth;
    damaged.main = main;
    damaged.wal = wal;
    DeletedRowsCorpus::addTo(backup, damaged);
    backup.write();
    ParserHarness harness(IOSDataTypeCallHistory, true);
    harness.run(backup.folder());
    QCOMPARE(harness.finished.size(), 1);
}

int runCarvingTests(int argc, char **argv)
{
    TestCarving test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_carving.moc"
