// Builds databases with deleted rows (DeletedRowsCorpus: SQLite itself
// deletes them, secure_delete off), scans each in a backup with deleted
// records on, and prints recall and precision per type and over all; then
// the time and peak memory of larger scans with deleted records off and on.
//
//   kovamir-carve [--rows N] [--cost-rows N,N] [--log-rows N] [--repeat N] [--cost-only]
#include "BackupFixture.h"
#include "DeletedRowsCorpus.h"
#include "DeletedRowsScore.h"

#include "Sifterkit/IOSDataParser.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>

#include <cstdio>
#include <malloc.h>

namespace {

class Collector : public QObject, public IOSDataParserDelegate
{
public:
    void dataParserDidFetchedData(IOSDataParser *, const IOSItemList &list, IOSDataType type) override
    {
        QMutexLocker l(&mutex);
        items[type] = list;
    }
    QMutex mutex;
    QHash<IOSDataType, IOSItemList> items;
};

IOSItemList scan(const QString &folder, IOSDataType type, bool deleted)
{
    IOSDataParser parser;
    Collector collector;
    parser.setDelegate(&collector);
    parser.setSelectedDataType(type);
    parser.setParseDeleted(deleted);
    parser.startParseWithBackupPath(folder);
    parser.waitUntilIdle();
    QCoreApplication::sendPostedEvents();
    return collector.items.value(type);
}

// Starts the process's peak memory (VmHWM) again from what it holds now,
// after giving back what the allocator keeps of earlier runs.
void resetPeak()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double statusMiB(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

QList<DeletedRowsCorpus::Options> matrix(DeletedRowsCorpus::Kind kind, int rows)
{
    using J = DeletedRowsCorpus::Journal;
    struct C
    {
        int page;
        J journal;
        const char *encoding;
        bool vacuum, longTexts;
        int reinserted;
    };
    const C cases[] = {{4096, J::Rollback, "UTF-8", false, false, 0},
        {1024, J::Rollback, "UTF-8", false, true, 0},
        {8192, J::Rollback, "UTF-16le", false, false, rows / 10}, {512, J::Rollback, "UTF-8", true, false, 0},
        {4096, J::WalPending, "UTF-8", false, false, 0}, {2048, J::WalPending, "UTF-16be", true, true, 0},
        {4096, J::WalCheckpointed, "UTF-8", false, false, rows / 10},
        {65536, J::WalCheckpointed, "UTF-8", false, true, 0},
        {4096, J::Rollback, "UTF-8", true, true, rows / 5},
        {16384, J::WalPending, "UTF-16le", false, false, rows / 10}};
    QList<DeletedRowsCorpus::Options> out;
    quint32 seed = 1;
    for (const C &c : cases) {
        DeletedRowsCorpus::Options o;
        o.kind = kind;
        o.pageSize = c.page;
        o.journal = c.journal;
        o.encoding = QString::fromLatin1(c.encoding);
        o.incrementalVacuum = c.vacuum;
        o.longTexts = c.longTexts;
        o.reinserted = c.reinserted;
        o.rows = rows;
        o.seed = seed++ + quint32(kind) * 100;
        out << o;
    }
    return out;
}

void printRow(const char *name, const DeletedRowsScore &s)
{
    std::printf("| %s | %d | %d | %.3f | %d | %.3f | %d | %.3f | %d | %d |\n", name, s.whole, s.wholeFound,
        s.wholeRecall(), s.overwritten, s.overwrittenRecall(), s.reported, s.precision(), s.liveReported,
        s.duplicates);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rows = 300, logRows = 20000, repeat = 3;
    QString costRows = QStringLiteral("100000,1000000");
    const bool costOnly = app.arguments().contains(QStringLiteral("--cost-only"));
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--cost-rows"))
            costRows = args[i + 1];
        else if (args[i] == QLatin1String("--log-rows"))
            logRows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--repeat"))
            repeat = qMax(1, args[i + 1].toInt());
    }
    QTemporaryDir dir;
    std::printf(
        "| type | whole rows | found | recall | overwritten rows | recall | reported | precision | live "
        "reported | twice |\n|---|---|---|---|---|---|---|---|---|---|\n");
    DeletedRowsScore all;
    int serial = 0;
    // A list that lives through the loop (an initializer_list chosen by a
    // conditional would not).
    QList<DeletedRowsCorpus::Kind> kinds;
    if (!costOnly)
        kinds = {DeletedRowsCorpus::Kind::Messages, DeletedRowsCorpus::Kind::Contacts,
            DeletedRowsCorpus::Kind::Calls, DeletedRowsCorpus::Kind::WhatsApp,
            DeletedRowsCorpus::Kind::Voicemail, DeletedRowsCorpus::Kind::Calendar};
    for (const auto kind : std::as_const(kinds)) {
        DeletedRowsScore score;
        const IOSDataType type = DeletedRowsScore::typeOf(kind);
        for (const auto &options : matrix(kind, rows)) {
            const QString folder = dir.path() + QStringLiteral("/b%1").arg(++serial);
            const auto truth = DeletedRowsCorpus::build(options, dir.path());
            BackupFixture backup(folder);
            DeletedRowsCorpus::addTo(backup, truth);
            backup.write();
            score.add(truth, DeletedRowsScore::deletedTexts(scan(folder, type, true)));
        }
        printRow(qPrintable(DeletedRowsCorpus::kindName(kind)), score);
        all.add(score);
    }
    printRow("all", all);

    // Cost: message databases of each size (one in ten deleted, in batches,
    // SQLite's own checkpoints leaving the latest changes in the log), and
    // one whose every change is still in a log many times its size; the
    // scan with deleted records off and on, alternating, best of each.
    std::printf("\n| messages | database | log | scan off | scan on | on / off | peak memory off | peak "
                "memory on |\n|---|---|---|---|---|---|---|---|\n");
    struct Cost
    {
        int rows;
        DeletedRowsCorpus::Journal journal;
        int perCommit;
    };
    QList<Cost> costs;
    for (const QString &n : costRows.split(u',', Qt::SkipEmptyParts))
        costs.append({n.toInt(), DeletedRowsCorpus::Journal::WalAutomatic, 100});
    if (logRows > 0)
        costs.append({logRows, DeletedRowsCorpus::Journal::WalPending, 1});
    for (const Cost &cost : std::as_const(costs)) {
        DeletedRowsCorpus::Options big;
        big.kind = DeletedRowsCorpus::Kind::Messages;
        big.rows = cost.rows;
        big.deleteEvery = 10;
        big.journal = cost.journal;
        big.changesPerCommit = cost.perCommit;
        big.locateDeleted = false;
        big.seed = 999;
        const QString folder = dir.path() + QStringLiteral("/cost%1").arg(cost.rows);
        qint64 mainSize = 0, walSize = 0;
        {
            auto truth = DeletedRowsCorpus::build(big, dir.path());
            mainSize = truth.main.size();
            walSize = truth.wal.size();
            BackupFixture backup(folder);
            DeletedRowsCorpus::addTo(backup, truth);
            truth = {};
            backup.write();
        }
        double best[2] = {1e9, 1e9};
        double peak[2] = {0, 0};
        for (int run = 0; run < repeat; ++run) {
            for (int on = 0; on < 2; ++on) {
                resetPeak();
                const double before = statusMiB("VmRSS:");
                QElapsedTimer timer;
                timer.start();
                const IOSItemList items = scan(folder, IOSDataTypeSMS, on == 1);
                best[on] = qMin(best[on], timer.nsecsElapsed() / 1e9);
                // What the scan took above what the process held before it.
                peak[on] = qMax(peak[on], statusMiB("VmHWM:") - before);
            }
        }
        std::printf("| %d%s | %.1f MiB | %.1f MiB | %.3f s | %.3f s | %.2f | %.0f MiB | %.0f MiB |\n",
            cost.rows,
            cost.journal == DeletedRowsCorpus::Journal::WalPending ? " (every change in the log)" : "",
            mainSize / 1048576.0, walSize / 1048576.0, best[0], best[1], best[1] / best[0], peak[0], peak[1]);
        std::fflush(stdout);
        QDir(folder).removeRecursively();
    }
    return 0;
}
