// Scans a backup folder with the real orchestrator and parser and prints, per
// data type, the items found and when they arrived, and the scan's time beside
// a plain C reader doing the same work in the same run: the scan is recorded
// once (every database it opens, copied as opened with its log, and every
// statement it runs, checks included, with its values), then the timed scans
// and the reader's runs of that recording take turns. The reader's mixed
// figure is given twice: one database after another, and all at once on as
// many threads as the scan used. Then each type group in a scan of its own,
// against the reader running that scan's recording. For photos the reader's
// figure also holds the listing of the photo files (folders read, each file's
// size), which the scan does as well. The databases read count every file the
// scan opens, logs included.
//   kovamir-scan DIR [--types LIST] [--repeat N] [--json] [--export OUT] [--no-sqlite]
// LIST: comma-separated groups (contacts, messages, calls, photos, whatsapp);
// by default every type is scanned and every group present is timed.
// Every error report of the scan is printed on standard error ("note:" for a
// type whose data is not in the backup, "error:" for damage); the exit code
// is 0 for a complete scan (and export), 1 when the scan failed or completed
// with errors or an export failed, 2 for a wrong call (also an export into
// the backup being scanned or into a folder that holds it).

#include "StatementRecorder.h"

#include "DataManager/IOSDataManager.h"
#include "DataManager/IOSDataOperation.h"
#include "DataManager/ScanLossReport.h"

#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSDataParser.h"
#include "Sifterkit/IOSDataParserLoss.h"
#include "Foundation/SafeFile.h"

#include <sqlite3.h>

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

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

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

// A group of data types read from one database.
struct Group
{
    QString name;
    IOSDataType types;
    const char *domain;
    const char *path;
};

const QList<Group> &groups()
{
    static const QList<Group> all = {
        {QStringLiteral("contacts"), IOSDataTypeContact, "HomeDomain",
            "Library/AddressBook/AddressBook.sqlitedb"},
        {QStringLiteral("messages"), IOSDataTypeSMS | IOSDataTypeSMSAttachment, "HomeDomain",
            "Library/SMS/sms.db"},
        {QStringLiteral("calls"), IOSDataTypeCallHistory | IOSDataTypeFaceTime, "HomeDomain",
            "Library/CallHistoryDB/CallHistory.storedata"},
        {QStringLiteral("photos"), IOSDataTypePhoto | IOSDataTypePhotoVideo, "CameraRollDomain",
            "Media/PhotoData/Photos.sqlite"},
        {QStringLiteral("whatsapp"), IOSDataTypeWhatsApp | IOSDataTypeWhatsAppAttachment,
            "AppDomainGroup-group.net.whatsapp.WhatsApp.shared", "ChatStorage.sqlite"},
    };
    return all;
}

QString storedFile(const QString &backup, const QString &domain, const QString &path)
{
    const QString id = QString::fromLatin1(
        QCryptographicHash::hash((domain + QLatin1Char('-') + path).toUtf8(), QCryptographicHash::Sha1)
            .toHex());
    return backup + QLatin1Char('/') + id.left(2) + QLatin1Char('/') + id;
}

bool hasDatabase(const QString &backup, const Group &group)
{
    return QFileInfo::exists(*group.domain
            ? storedFile(backup, QLatin1String(group.domain), QLatin1String(group.path))
            : backup + QLatin1Char('/') + QLatin1String(group.path));
}

// What a photo scan does on the file system beside reading the databases, as
// `find` over the backup's photo files would: list the backup's folders and
// ask the size of each file of the camera roll that Manifest.db names. The
// names are read outside the timing; the best of repeat runs, in seconds.
double photoFileListing(const QString &backup, int repeat, qint64 *files = nullptr)
{
    QList<QByteArray> photoFiles;
    sqlite3 *handle = nullptr;
    const QByteArray root = QFile::encodeName(backup);
    if (sqlite3_open_v2(QByteArray(root + "/Manifest.db").constData(), &handle, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(handle,
                "SELECT fileID FROM Files WHERE domain = 'CameraRollDomain' AND flags = 1", -1, &stmt,
                nullptr)
            == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                const QByteArray id(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
                photoFiles << QByteArray(root + '/' + id.left(2) + '/' + id);
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close_v2(handle);
    if (files)
        *files = photoFiles.size();
    double best = -1;
    for (int run = 0; run < repeat; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (int folder = 0; folder < 256; ++folder) {
            const QByteArray path = root + '/' + QByteArray::number(folder, 16).rightJustified(2, '0');
            if (DIR *dir = ::opendir(path.constData())) {
                while (::readdir(dir)) { }
                ::closedir(dir);
            }
        }
        for (const QByteArray &file : std::as_const(photoFiles)) {
            struct stat st;
            ::lstat(file.constData(), &st);
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        best = best < 0 ? seconds : qMin(best, seconds);
    }
    return qMax(0.0, best);
}

// A memory figure of this process from /proc/self/status, in MiB: "VmHWM:"
// the peak resident memory so far, "VmRSS:" the resident memory now.
double statusMiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray name(key);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

double peakMemoryMiB()
{
    return statusMiB("VmHWM:");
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

struct Scan
{
    std::unique_ptr<IOSDataManager> manager;
    std::unique_ptr<ScanReceiver> receiver;
    double seconds = -1;
    double firstSeconds = -1; // the first run: fresh memory, as a user's first scan
    double firstPeakMiB = 0; // the process's peak memory after the first run
};

// One scan of the chosen types through the orchestrator, timed from the start
// to its end report; the best of repeat runs (the last run's results kept).
Scan runScan(QCoreApplication &app, const QString &backup, IOSDataType types, int repeat)
{
    Scan best;
    for (int run = 0; run < repeat; ++run) {
        // The records of the run before stay until this run ends (as a new
        // scan's results replace the old ones): the process's peak after the
        // later runs holds two scans, so the first run's peak is the one given.
        Scan scan;
        scan.manager = std::make_unique<IOSDataManager>();
        scan.receiver = std::make_unique<ScanReceiver>();
        scan.manager->setDelegate(scan.receiver.get());
        scan.manager->setDataSource(DataDisplaySourceITunes);
        scan.manager->setSelectedDataType(types);
        scan.receiver->timer.start();
        scan.manager->startParseWithBackupPath(backup);
        if (!scan.manager->isParsing())
            return scan;
        app.exec();
        scan.seconds = double(scan.receiver->timer.nsecsElapsed()) / 1e9;
        const double fastest = best.seconds < 0 ? scan.seconds : qMin(best.seconds, scan.seconds);
        const double first = run == 0 ? scan.seconds : best.firstSeconds;
        const double firstPeak = run == 0 ? peakMemoryMiB() : best.firstPeakMiB;
        best = std::move(scan);
        best.seconds = fastest;
        best.firstSeconds = first;
        best.firstPeakMiB = firstPeak;
    }
    return best;
}

QMap<QString, TypeResult> resultsOf(const Scan &scan)
{
    QMap<QString, TypeResult> results;
    for (IOSBaseModel *model : scan.manager->dataModels()) {
        if (!scan.receiver->arrivals.contains(model->type()))
            continue;
        TypeResult result;
        result.arrivedAt = scan.receiver->arrivals.value(model->type());
        for (const auto &item : model->items()) {
            count(item, result.existing, result.deleted, result.undecided);
            if (auto session = item_cast<IOSBaseSessionItem>(item))
                result.contents = qMax<qint64>(0, result.contents) + session->contents().size();
        }
        results.insert(IOSDataTypeName(model->type()), result);
    }
    return results;
}

QString errorText(quint64 error)
{
    static const char *const reasons[] = {"", "no readable manifest", "the backup is encrypted",
        "database missing", "database damaged or partly unreadable", "unknown database schema",
        "a file the manifest names is missing",
        "a file was refused (not a regular file, a link out of the backup, or too large)", "empty database",
        "database missing (the manifest lists it, its file is gone)",
        "database cut short (shorter than the manifest records; its last rows may be lost)"};
    const quint32 code = quint32(error);
    const IOSDataType type = IOSDataParser::errorDataType(error);
    const QString what = type ? IOSDataTypeName(type) : QStringLiteral("backup");
    const QString reason
        = code < std::size(reasons) ? QLatin1String(reasons[code]) : QStringLiteral("error %1").arg(code);
    return QStringLiteral("%1: %2").arg(what, reason);
}

QString ratio(double scan, double sqlite)
{
    return sqlite > 0 ? QString::number(scan / sqlite, 'f', 2) : QStringLiteral("-");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Scans a backup folder and times the scan beside sqlite3 reading the same rows."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("Backup folder."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print one JSON object."));
    const QCommandLineOption exportTo(QStringLiteral("export"),
        QStringLiteral("Select everything and export into OUT."), QStringLiteral("OUT"));
    const QCommandLineOption noSqlite(
        QStringLiteral("no-sqlite"), QStringLiteral("Skip the sqlite3 reading and the scans per type."));
    const QCommandLineOption typesOption(QStringLiteral("types"),
        QStringLiteral("Scan only these groups: contacts,messages,calls,photos,whatsapp."),
        QStringLiteral("LIST"));
    const QCommandLineOption repeatOption(QStringLiteral("repeat"),
        QStringLiteral("Time each scan and read N times, keep the best."), QStringLiteral("N"),
        QStringLiteral("3"));
    parser.addOptions({json, exportTo, noSqlite, typesOption, repeatOption});
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QString backup = QDir(parser.positionalArguments().constFirst()).absolutePath();
    // The export folder resolved once, here: every writer gets the same
    // absolute folder, whatever it does with the working directory.
    const QString exportFolder
        = parser.isSet(exportTo) ? QDir(parser.value(exportTo)).absolutePath() : QString();
    QTextStream out(stdout);
    QTextStream err(stderr);
    const bool asJson = parser.isSet(json);
    // The backup being read is never written to: no export into it, and none
    // into a folder that holds it (its own folder could bear a type's name).
    if (parser.isSet(exportTo) && SafeFile::isSameOrInside(exportFolder, backup)) {
        err << "kovamir-scan: refusing to export into the backup folder " << backup << "\n";
        return 2;
    }
    if (parser.isSet(exportTo) && SafeFile::isSameOrInside(backup, exportFolder)) {
        err << "kovamir-scan: refusing to export into a folder that holds the backup " << backup << "\n";
        return 2;
    }
    const int repeat = qMax(1, parser.value(repeatOption).toInt());

    IOSDataType scanTypes = IOSDataTypeAll;
    QList<Group> chosen;
    if (parser.isSet(typesOption)) {
        scanTypes = 0;
        for (const QString &name : parser.value(typesOption).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            auto it = std::find_if(groups().cbegin(), groups().cend(),
                [&name](const Group &g) { return g.name == name.trimmed(); });
            if (it == groups().cend()) {
                QTextStream(stderr) << "kovamir-scan: unknown type group " << name << "\n";
                return 2;
            }
            scanTypes |= it->types;
            chosen << *it;
        }
    } else {
        chosen = groups();
    }
    chosen.removeIf([&backup](const Group &g) { return !hasDatabase(backup, g); });

    const bool timeSqlite = !parser.isSet(noSqlite);
    QTemporaryDir copies;
    // The scan recorded (untimed), then the timed scans and the reader's runs
    // of the recording in turns; the best of each.
    struct Reference
    {
        Recording recording;
        double serial = -1;
        double parallel = -1;
        qint64 bytes = 0;
    };
    const auto record = [&](IOSDataType types, const QString &name) {
        Reference reference;
        const QString folder = copies.filePath(name);
        QDir().mkpath(folder);
        StatementRecorder::start(folder);
        runScan(app, backup, types, 1);
        reference.recording = StatementRecorder::stop();
        for (const RecordedDatabase &database : std::as_const(reference.recording.databases))
            reference.bytes += database.bytes;
        return reference;
    };
    const auto best = [](double &kept, double seconds) { kept = kept < 0 ? seconds : qMin(kept, seconds); };

    // All chosen types in one scan; the peak memory is the first scan's (one
    // scan's records). What the process holds before it (Qt, the platform
    // plugin) is given apart, so the scan's own memory is the peak less that.
    const double residentBefore = statusMiB("VmRSS:");
    Scan mixed;
    Reference mixedReference;
    for (int run = 0; run < repeat; ++run) {
        Scan scan = runScan(app, backup, scanTypes, 1);
        if (scan.seconds < 0) {
            QTextStream(stderr) << "kovamir-scan: cannot scan " << backup << "\n";
            return 2;
        }
        const double fastest = mixed.seconds < 0 ? scan.seconds : qMin(mixed.seconds, scan.seconds);
        if (run == 0) {
            scan.firstSeconds = scan.seconds;
            scan.firstPeakMiB = scan.firstPeakMiB > 0 ? scan.firstPeakMiB : peakMemoryMiB();
        } else {
            scan.firstSeconds = mixed.firstSeconds;
            scan.firstPeakMiB = mixed.firstPeakMiB;
        }
        mixed = std::move(scan);
        mixed.seconds = fastest;
        if (!timeSqlite)
            continue;
        if (run == 0)
            mixedReference = record(scanTypes, QStringLiteral("mixed"));
        best(mixedReference.serial, replaySerial(mixedReference.recording));
        best(mixedReference.parallel,
            replayParallel(mixedReference.recording, qMax(1, mixedReference.recording.threads)));
    }
    const double peak = mixed.firstPeakMiB;
    const QMap<QString, TypeResult> results = resultsOf(mixed);
    // A type whose data is simply not in the backup is a note; what was lost
    // or could not be read is said as the results window says it (the same
    // lines, one per type), each an error; a failed scan names its cause.
    ScanLossReport losses;
    for (quint64 error : std::as_const(mixed.receiver->errors)) {
        losses.add(error);
        if (!isDataLossError(error))
            err << (IOSDataParser::errorDataType(error) == 0 ? "error: " : "note: ") << errorText(error)
                << "\n";
    }
    for (const QString &line : losses.lines())
        err << "error: " << line << "\n";
    const quint64 endCode = mixed.receiver->code;
    int exitCode = endCode == IOSDataParserResultFailed || endCode == IOSDataParserResultDoneWithErrors
            || !losses.isEmpty()
        ? 1
        : 0;
    if (endCode == IOSDataParserResultDoneWithErrors)
        err << "scan completed with errors\n";
    err.flush();

    // Each group alone, against the reader running that scan's recording
    // (photos: and the listing of the photo files).
    QMap<QString, double> groupScan;
    QMap<QString, Reference> groupReference;
    double photoListing = 0;
    qint64 photoFiles = 0;
    if (timeSqlite) {
        for (const Group &group : std::as_const(chosen)) {
            Reference reference = record(group.types, group.name);
            double scanSeconds = -1;
            for (int run = 0; run < repeat; ++run) {
                best(scanSeconds, runScan(app, backup, group.types, 1).seconds);
                best(reference.serial, replaySerial(reference.recording));
            }
            if (group.types & IOSDataTypePhoto) {
                photoListing = photoFileListing(backup, repeat, &photoFiles);
                reference.serial += photoListing;
            }
            groupScan[group.name] = scanSeconds;
            groupReference[group.name] = reference;
        }
    }
    const auto mib = [](qint64 bytes) { return double(bytes) / 1048576.0; };
    const auto statements = [](const Reference &reference) {
        qint64 count = 0;
        for (const RecordedDatabase &database : reference.recording.databases)
            count += database.statements.size();
        return count;
    };

    if (asJson) {
        QJsonObject types;
        for (auto it = results.cbegin(); it != results.cend(); ++it) {
            QJsonObject type {{QStringLiteral("existing"), it->existing},
                {QStringLiteral("deleted"), it->deleted}, {QStringLiteral("undecided"), it->undecided}};
            if (it->contents >= 0)
                type.insert(QStringLiteral("contents"), it->contents);
            types.insert(it.key(), type);
        }
        QJsonObject root {{QStringLiteral("types"), types}, {QStringLiteral("seconds"), mixed.seconds},
            {QStringLiteral("firstSeconds"), mixed.firstSeconds}, {QStringLiteral("peakMemoryMiB"), peak},
            {QStringLiteral("residentBeforeScanMiB"), residentBefore},
            {QStringLiteral("scanMemoryMiB"), peak - residentBefore}};
        if (timeSqlite) {
            root.insert(QStringLiteral("databaseMiB"), mib(mixedReference.bytes));
            root.insert(QStringLiteral("sqliteSeconds"), mixedReference.serial);
            root.insert(QStringLiteral("sqliteParallelSeconds"), mixedReference.parallel);
            root.insert(QStringLiteral("scanThreads"), mixedReference.recording.threads);
            QJsonObject perGroup;
            for (const Group &group : std::as_const(chosen)) {
                const Reference &reference = groupReference[group.name];
                QJsonObject one {{QStringLiteral("scanSeconds"), groupScan.value(group.name)},
                    {QStringLiteral("sqliteSeconds"), reference.serial},
                    {QStringLiteral("databaseMiB"), mib(reference.bytes)}};
                if (group.types & IOSDataTypePhoto)
                    one.insert(QStringLiteral("fileListingSeconds"), photoListing);
                perGroup.insert(group.name, one);
            }
            root.insert(QStringLiteral("groups"), perGroup);
        }
        out << QJsonDocument(root).toJson(QJsonDocument::Compact) << "\n";
    } else {
        out << "scan of " << backup << " (end code " << mixed.receiver->code << ")\n";
        for (auto it = results.cbegin(); it != results.cend(); ++it) {
            out << QStringLiteral("  %1: %2 existing, %3 deleted, %4 undecided%5, reported at %6 s\n")
                       .arg(it.key(), -20)
                       .arg(it->existing)
                       .arg(it->deleted)
                       .arg(it->undecided)
                       .arg(
                           it->contents >= 0 ? QStringLiteral(" (%1 messages)").arg(it->contents) : QString())
                       .arg(it->arrivedAt, 0, 'f', 3);
        }
        out << QStringLiteral("scan: %1 s (first run %2 s), peak memory %3 MiB, of which %4 MiB before the "
                              "scan began\n")
                   .arg(mixed.seconds, 0, 'f', 3)
                   .arg(mixed.firstSeconds, 0, 'f', 3)
                   .arg(peak, 0, 'f', 1)
                   .arg(residentBefore, 0, 'f', 1);
        if (timeSqlite) {
            out << QStringLiteral("databases read: %1 opened, %2 MiB with their logs; %3 statements on %4 "
                                  "threads\n")
                       .arg(mixedReference.recording.databases.size())
                       .arg(mib(mixedReference.bytes), 0, 'f', 1)
                       .arg(statements(mixedReference))
                       .arg(mixedReference.recording.threads);
            out << QStringLiteral("reader, one database after another: %1 s (scan / reader = %2)\n")
                       .arg(mixedReference.serial, 0, 'f', 3)
                       .arg(ratio(mixed.seconds, mixedReference.serial));
            out << QStringLiteral("reader, all at once on %1 threads: %2 s (scan / reader = %3)\n")
                       .arg(qMax(1, mixedReference.recording.threads))
                       .arg(mixedReference.parallel, 0, 'f', 3)
                       .arg(ratio(mixed.seconds, mixedReference.parallel));
            if (photoFiles > 0)
                out << QStringLiteral(
                    "  listing of the %1 photo files (folders read, each file's size): %2 s\n")
                           .arg(photoFiles)
                           .arg(photoListing, 0, 'f', 3);
            out << "per type (a scan of the type alone; the reader running its recording; photos: and the "
                   "listing):\n";
            for (const Group &group : std::as_const(chosen)) {
                const Reference &reference = groupReference[group.name];
                out << QStringLiteral(
                    "  %1 scan %2 s, reader %3 s (%4 statements, %5 MiB), scan / reader = %6\n")
                           .arg(group.name, -10)
                           .arg(groupScan.value(group.name), 0, 'f', 3)
                           .arg(reference.serial, 0, 'f', 3)
                           .arg(statements(reference))
                           .arg(mib(reference.bytes), 0, 'f', 1)
                           .arg(ratio(groupScan.value(group.name), reference.serial));
            }
        }
    }

    if (parser.isSet(exportTo)) {
        const QString &folder = exportFolder;
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir() || !QFileInfo(folder).isWritable()) {
            err << "error: export: cannot write into " << folder << "\n";
            return 1;
        }
        QStringList skipped;
        QElapsedTimer timer;
        timer.start();
        int withItems = 0;
        for (IOSBaseModel *model : mixed.manager->dataModels()) {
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
            operation->exportToLocal(
                folder, 255, [](qint64, qint64) { return false; },
                [&written](qint64 result) { written = result; });
            if (!asJson)
                out << QStringLiteral("  export %1: result %2\n")
                           .arg(IOSDataTypeName(model->type()))
                           .arg(written);
            // Everything was selected: anything short of all written is a failure.
            if (written != IOSDataOperation::ExportAll) {
                err << "error: export " << IOSDataTypeName(model->type())
                    << (written == IOSDataOperation::ExportPart ? ": some items could not be written\n"
                                                                : ": nothing could be written\n");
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
