// Scans a backup folder with the real orchestrator and parser and prints, per
// data type, the items found and when they arrived; then reads the same rows
// with sqlite3 alone, so the two times can be compared in one run.
//   kovamir-scan DIR [--json] [--export OUT] [--no-sqlite]
// Every error report of the scan is printed on standard error ("note:" for a
// type whose data is not in the backup, "error:" for damage); the exit code
// is 0 for a complete scan (and export), 1 when the scan failed or completed
// with errors or an export failed, 2 for a wrong call (also an export into
// the backup being scanned).

#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <sqlite3.h>

#include "IOSBaseSessionItem.h"
#include "IOSDataManager.h"
#include "IOSDataOperation.h"
#include "IOSDataParser.h"
#include "SafeFile.h"

namespace {

struct TypeResult
{
    qint64 existing = 0;
    qint64 deleted = 0;
    qint64 undecided = 0;
    qint64 contents = -1; // messages of conversation types
    double arrivedAt = 0;
};

class ScanReceiver : public QObject, public IOSDataManagerDelegate
{
public:
    QElapsedTimer timer;
    QMap<IOSDataType, double> arrivals;
    QList<quint64> errors;
    quint64 code = 0;
    bool done = false;

    void dataManagerDidParseError(IOSDataManager *, quint64 error) override { errors << error; }
    void dataManagerDidFetchedData(IOSDataManager *, const IOSItemList &, IOSDataType type) override
    {
        arrivals[type] = double(timer.nsecsElapsed()) / 1e9;
    }
    void dataManagerDidParseFinished(IOSDataManager *, quint64 finishedCode) override
    {
        code = finishedCode;
        done = true;
        QCoreApplication::quit();
    }
};

void count(const IOSBaseItemPtr &item, qint64 &existing, qint64 &deleted, qint64 &undecided)
{
    const qint64 state = item->isDeleted();
    (state == 0 ? existing : state == 1 ? deleted : undecided)++;
}

// One SELECT read to the end, touching every column as a reader would.
qint64 readAll(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return 0;
    qint64 rows = 0;
    size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        const int columns = sqlite3_column_count(stmt);
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(stmt, c) == SQLITE_BLOB)
                bytes += size_t(sqlite3_column_bytes(stmt, c));
            else if (sqlite3_column_type(stmt, c) == SQLITE_TEXT)
                bytes += size_t(sqlite3_column_bytes(stmt, c)) + (sqlite3_column_text(stmt, c) ? 0 : 1);
        }
    }
    sqlite3_finalize(stmt);
    return rows + qint64(bytes & 1) * 0;
}

// The databases a scan reads, copied (outside the timing) so the backup is
// never opened for writing, then read with the parser's SELECTs.
double sqliteBaseline(const QString &backup, QTextStream &out, bool quiet)
{
    QTemporaryDir work;
    struct Db
    {
        const char *domain;
        const char *path;
        QStringList queries;
    };
    const QList<Db> dbs = {
        {"", "Manifest.db", {QStringLiteral("SELECT fileID, domain, relativePath, flags FROM Files")}},
        {"HomeDomain", "Library/AddressBook/AddressBook.sqlitedb",
         {QStringLiteral("SELECT ROWID, First, Last, Middle, FirstPhonetic, MiddlePhonetic, LastPhonetic, Organization, Department, Note, Birthday, "
                         "JobTitle, Nickname, Prefix, Suffix, CreationDate, ModificationDate FROM ABPerson ORDER BY ROWID"),
          QStringLiteral("SELECT mv.UID, mv.record_id, mv.property, l.value, mv.value FROM ABMultiValue mv LEFT JOIN ABMultiValueLabel l "
                         "ON l.ROWID = mv.label ORDER BY mv.record_id, mv.UID")}},
        {"HomeDomain", "Library/SMS/sms.db",
         {QStringLiteral("SELECT ROWID, id, service FROM handle"), QStringLiteral("SELECT ROWID, chat_identifier, service_name, display_name, style FROM chat"),
          QStringLiteral("SELECT m.ROWID, m.text, m.attributedBody, m.handle_id, m.is_from_me, m.date, m.date_read, m.service, m.is_sent, "
                         "m.is_delivered, m.error, m.item_type, m.destination_caller_id, m.is_audio_message, j.chat_id FROM message m "
                         "LEFT JOIN chat_message_join j ON j.message_id = m.ROWID")}},
        {"HomeDomain", "Library/CallHistoryDB/CallHistory.storedata",
         {QStringLiteral("SELECT Z_PK, ZADDRESS, ZDATE, ZDURATION, ZORIGINATED, ZANSWERED, ZCALLTYPE, ZNAME, ZLOCATION, ZSERVICE_PROVIDER "
                         "FROM ZCALLRECORD ORDER BY ZDATE")}},
        {"CameraRollDomain", "Media/PhotoData/Photos.sqlite",
         {QStringLiteral("SELECT ZDIRECTORY, ZFILENAME, ZDATECREATED, ZKIND, ZTRASHEDSTATE, ZHASADJUSTMENTS, ZDURATION FROM ZASSET")}},
        {"AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "ChatStorage.sqlite",
         {QStringLiteral("SELECT Z_PK, ZCONTACTJID, ZPARTNERNAME, ZSESSIONTYPE, ZREMOVED FROM ZWACHATSESSION ORDER BY Z_PK"),
          QStringLiteral("SELECT Z_PK, ZCHATSESSION, ZMEMBERJID, ZCONTACTNAME, ZFIRSTNAME, ZISACTIVE FROM ZWAGROUPMEMBER ORDER BY Z_PK"),
          QStringLiteral("SELECT ZMESSAGE, ZTITLE, ZSUMMARY, ZCONTENT1 FROM ZWAMESSAGEDATAITEM"),
          QStringLiteral("SELECT m.Z_PK, m.ZCHATSESSION, m.ZTEXT, m.ZMESSAGETYPE, m.ZGROUPEVENTTYPE, m.ZISFROMME, m.ZMESSAGEDATE, m.ZFROMJID, "
                         "m.ZTOJID, m.ZPUSHNAME, m.ZGROUPMEMBER, m.ZMESSAGEERRORSTATUS, i.Z_PK, i.ZMEDIALOCALPATH, i.ZTHUMBNAILLOCALPATH, "
                         "i.ZTITLE, i.ZMEDIAURL, i.ZAUTHORNAME, i.ZVCARDNAME, i.ZVCARDSTRING, i.ZFILESIZE, i.ZMOVIEDURATION, i.ZLATITUDE, "
                         "i.ZLONGITUDE FROM ZWAMESSAGE m LEFT JOIN ZWAMEDIAITEM i ON i.Z_PK = m.ZMEDIAITEM ORDER BY m.Z_PK")}},
    };
    double total = 0;
    for (const Db &db : dbs) {
        QString source = backup + QLatin1Char('/') + QLatin1String(db.path);
        QString wal;
        if (*db.domain) {
            const QString key = QLatin1String(db.domain) + QLatin1Char('-') + QLatin1String(db.path);
            const QString id = QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
            source = backup + QLatin1Char('/') + id.left(2) + QLatin1Char('/') + id;
            const QString walId = QString::fromLatin1(QCryptographicHash::hash((key + QStringLiteral("-wal")).toUtf8(), QCryptographicHash::Sha1).toHex());
            wal = backup + QLatin1Char('/') + walId.left(2) + QLatin1Char('/') + walId;
        }
        // Read like the scan does: regular files inside the backup only.
        source = SafeFile::resolveInside(source, backup);
        if (source.isEmpty())
            continue;
        const QString copy = work.filePath(QFileInfo(QLatin1String(db.path)).fileName());
        if (!SafeFile::copy(source, copy, nullptr))
            continue;
        wal = wal.isEmpty() ? QString() : SafeFile::resolveInside(wal, backup);
        if (!wal.isEmpty())
            SafeFile::copy(wal, copy + QStringLiteral("-wal"), nullptr);
        QElapsedTimer timer;
        timer.start();
        sqlite3 *handle = nullptr;
        sqlite3_open_v2(QFile::encodeName(copy).constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
        qint64 rows = 0;
        for (const QString &query : db.queries)
            rows += readAll(handle, query.toUtf8().constData());
        sqlite3_close_v2(handle);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        total += seconds;
        if (!quiet)
            out << QStringLiteral("  sqlite3 %1: %2 rows in %3 s\n").arg(QLatin1String(db.path)).arg(rows).arg(seconds, 0, 'f', 3);
    }
    return total;
}

QString errorText(quint64 error)
{
    static const char *const reasons[] = {"", "no readable manifest", "the backup is encrypted", "database missing",
                                          "database damaged or partly unreadable", "unknown database schema",
                                          "a file the manifest names is missing",
                                          "a file was refused (not a regular file, a link out of the backup, or too large)"};
    const quint32 code = quint32(error);
    const IOSDataType type = IOSDataParser::errorDataType(error);
    const QString what = type ? IOSDataTypeName(type) : QStringLiteral("backup");
    const QString reason = code < std::size(reasons) ? QLatin1String(reasons[code]) : QStringLiteral("error %1").arg(code);
    return QStringLiteral("%1: %2").arg(what, reason);
}

void selectAll(IOSBaseModel *model)
{
    for (const auto &item : model->items()) {
        item->setSelected(1);
        if (auto session = item_cast<IOSBaseSessionItem>(item)) {
            for (const auto &message : session->contents())
                message->setSelected(1);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Scans a backup folder and times the scan."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("Backup folder."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print one JSON object."));
    const QCommandLineOption exportTo(QStringLiteral("export"), QStringLiteral("Select everything and export into OUT."), QStringLiteral("OUT"));
    const QCommandLineOption noSqlite(QStringLiteral("no-sqlite"), QStringLiteral("Skip the sqlite3 reading."));
    parser.addOptions({json, exportTo, noSqlite});
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QString backup = QDir(parser.positionalArguments().constFirst()).absolutePath();
    QTextStream out(stdout);
    QTextStream err(stderr);
    const bool asJson = parser.isSet(json);
    // The backup being read is never written to.
    if (parser.isSet(exportTo) && SafeFile::isSameOrInside(parser.value(exportTo), backup)) {
        err << "kovamir-scan: refusing to export into the backup folder " << backup << "\n";
        return 2;
    }

    IOSDataManager manager;
    ScanReceiver receiver;
    manager.setDelegate(&receiver);
    manager.setDataSource(DataDisplaySourceITunes);
    manager.setSelectedDataType(IOSDataTypeAll);
    receiver.timer.start();
    manager.startParseWithBackupPath(backup);
    if (!manager.isParsing()) {
        QTextStream(stderr) << "kovamir-scan: cannot scan " << backup << "\n";
        return 2;
    }
    app.exec();
    const double seconds = double(receiver.timer.nsecsElapsed()) / 1e9;

    QMap<QString, TypeResult> results;
    for (IOSBaseModel *model : manager.dataModels()) {
        if (!receiver.arrivals.contains(model->type()))
            continue;
        TypeResult result;
        result.arrivedAt = receiver.arrivals.value(model->type());
        for (const auto &item : model->items()) {
            count(item, result.existing, result.deleted, result.undecided);
            if (auto session = item_cast<IOSBaseSessionItem>(item))
                result.contents = qMax<qint64>(0, result.contents) + session->contents().size();
        }
        results.insert(IOSDataTypeName(model->type()), result);
    }
    // Every report is printed; a type whose data is simply not in the backup
    // is a note, a refused or damaged file an error.
    for (quint64 error : std::as_const(receiver.errors)) {
        const quint32 code = quint32(error);
        const bool damage = code == IOSDataParserErrorDatabaseCorrupt || code == IOSDataParserErrorFileRefused
            || IOSDataParser::errorDataType(error) == 0;
        err << (damage ? "error: " : "note: ") << errorText(error) << "\n";
    }
    err.flush();
    int exitCode = receiver.code == IOSDataParserResultFailed || receiver.code == IOSDataParserResultDoneWithErrors ? 1 : 0;
    if (receiver.code == IOSDataParserResultDoneWithErrors)
        err << "scan completed with errors\n";
    const double sqliteSeconds = parser.isSet(noSqlite) ? 0 : sqliteBaseline(backup, out, asJson);

    if (asJson) {
        QJsonObject types;
        for (auto it = results.cbegin(); it != results.cend(); ++it) {
            QJsonObject type{{QStringLiteral("existing"), it->existing}, {QStringLiteral("deleted"), it->deleted}, {QStringLiteral("undecided"), it->undecided}};
            if (it->contents >= 0)
                type.insert(QStringLiteral("contents"), it->contents);
            types.insert(it.key(), type);
        }
        QJsonObject root{{QStringLiteral("types"), types}, {QStringLiteral("seconds"), seconds}};
        if (!parser.isSet(noSqlite))
            root.insert(QStringLiteral("sqliteSeconds"), sqliteSeconds);
        out << QJsonDocument(root).toJson(QJsonDocument::Compact) << "\n";
    } else {
        out << "scan of " << backup << " (end code " << receiver.code << ")\n";
        for (auto it = results.cbegin(); it != results.cend(); ++it) {
            out << QStringLiteral("  %1: %2 existing, %3 deleted, %4 undecided%5, reported at %6 s\n")
                       .arg(it.key(), -20)
                       .arg(it->existing)
                       .arg(it->deleted)
                       .arg(it->undecided)
                       .arg(it->contents >= 0 ? QStringLiteral(" (%1 messages)").arg(it->contents) : QString())
                       .arg(it->arrivedAt, 0, 'f', 3);
        }
        out << QStringLiteral("scan: %1 s\n").arg(seconds, 0, 'f', 3);
        if (!parser.isSet(noSqlite))
            out << QStringLiteral("sqlite3 reading the same rows: %1 s (scan / sqlite3 = %2)\n")
                       .arg(sqliteSeconds, 0, 'f', 3)
                       .arg(sqliteSeconds > 0 ? seconds / sqliteSeconds : 0, 0, 'f', 2);
    }

    if (parser.isSet(exportTo)) {
        const QString folder = parser.value(exportTo);
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir() || !QFileInfo(folder).isWritable()) {
            err << "error: export: cannot write into " << folder << "\n";
            return 1;
        }
        QStringList skipped;
        QElapsedTimer timer;
        timer.start();
        int withItems = 0;
        for (IOSBaseModel *model : manager.dataModels()) {
            if (model->items().isEmpty())
                continue;
            ++withItems;
            auto *operation = dynamic_cast<IOSDataOperation *>(model);
            if (!operation) {
                skipped << IOSDataTypeName(model->type());
                continue;
            }
            selectAll(model);
            qint64 written = -1;
            operation->exportToLocal(folder, 255, [](qint64, qint64) { return false; }, [&written](qint64 result) { written = result; });
            if (!asJson)
                out << QStringLiteral("  export %1: result %2\n").arg(IOSDataTypeName(model->type())).arg(written);
            // Everything was selected: anything short of all written is a failure.
            if (written != IOSDataOperation::ExportAll) {
                err << "error: export " << IOSDataTypeName(model->type())
                    << (written == IOSDataOperation::ExportPart ? ": some items could not be written\n" : ": nothing could be written\n");
                exitCode = 1;
            }
        }
        if (!asJson) {
            out << QStringLiteral("export: %1 s\n").arg(double(timer.elapsed()) / 1000.0, 0, 'f', 3);
            if (!skipped.isEmpty())
                out << "export skipped (no export yet): " << skipped.join(QStringLiteral(", ")) << "\n";
            if (withItems == 0)
                out << "export: nothing to export\n";
        }
    }
    return exitCode;
}
