// One database reader of the parser fed with mutated SQLite files. Built once
// per reader: FUZZ_DOMAIN, FUZZ_PATH, FUZZ_SCHEMAS (comma-separated names of
// Tests/Support/schemas) and FUZZ_TYPES choose the database and the types
// scanned. With FUZZ_NOTE_BODY the input is instead one note body (the gzip
// of its protobuf) put into a fixed NoteStore.sqlite.
#include "BackupFixture.h"
#include "FuzzSupport.h"

#include "Sifterkit/IOSDataParser.h"
#include "Sifterkit/IOSDataType.h"

#include <sqlite3.h>

#include <QTemporaryDir>

namespace {

QTemporaryDir *g_dir = nullptr;
BackupFixture *g_fixture = nullptr;
QString g_stored;
QByteArray g_template;
IOSDataParser *g_parser = nullptr;

void build()
{
    g_dir = new QTemporaryDir;
    g_fixture = new BackupFixture(g_dir->filePath(QStringLiteral("backup")));
    const QStringList schemas = QString::fromLatin1(FUZZ_SCHEMAS).split(QLatin1Char(','));
    auto &db = g_fixture->database(QStringLiteral(FUZZ_DOMAIN), QStringLiteral(FUZZ_PATH), schemas);
#ifdef FUZZ_NOTE_BODY
    db.exec(
        QStringLiteral("INSERT INTO ZICCLOUDSYNCINGOBJECT (Z_PK, ZTITLE1, ZNOTEDATA) VALUES (1, 'note', 1)"));
    db.exec(QStringLiteral("INSERT INTO ZICNOTEDATA (Z_PK, ZNOTE, ZDATA) VALUES (1, 1, ?1)"),
        {BackupFixture::noteBody(QStringLiteral("seed"))});
#else
    (void)db;
#endif
    g_fixture->write();
    g_stored = g_fixture->storedPath(QStringLiteral(FUZZ_DOMAIN), QStringLiteral(FUZZ_PATH));
    QFile file(g_stored);
    if (file.open(QIODevice::ReadOnly))
        g_template = file.readAll();
    g_parser = new IOSDataParser;
    g_parser->setSelectedDataType(FUZZ_TYPES);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    build();
#ifdef FUZZ_NOTE_BODY
    FuzzSupport::writeSeeds(
        argc, argv, {BackupFixture::noteBody(QStringLiteral("a note"), {QStringLiteral("ATT-1")})});
#else
    // The sound database, one of no bytes (a lost type, said as "empty
    // database") and one cut short of the size the manifest records.
    FuzzSupport::writeSeeds(argc, argv, {g_template, QByteArray(), g_template.left(g_template.size() / 2)});
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
#ifdef FUZZ_NOTE_BODY
    // The template database with the input as its one note's body.
    QFile::remove(g_stored);
    QFile out(g_stored);
    if (!out.open(QIODevice::WriteOnly) || out.write(g_template) != g_template.size())
        return 0;
    out.close();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(g_stored).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "UPDATE ZICNOTEDATA SET ZDATA = ?1", -1, &stmt, nullptr) == SQLITE_OK) {
            sqlite3_bind_blob(stmt, 1, data, int(size), SQLITE_STATIC);
            sqlite3_step(stmt);
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
#else
    QFile file(g_stored);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();
#endif
    g_parser->startParseWithBackupPath(g_fixture->folder());
    g_parser->waitUntilIdle();
    return 0;
}
