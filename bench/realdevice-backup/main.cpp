// Backs a device folder of --mb megabytes (default 64; run with --mb 1024
// for the full measure) up over the loopback device twice: with the real
// device backend of this process, then with Debian's idevicebackup2. Prints
// each one's throughput and how much its peak resident memory grew; the
// largest file is a quarter of the whole, so memory that followed file
// sizes would show.
//
//   build/bench/realdevice-backup/realdevice-backup [--mb N] [--keep DIR]

#include "Handsetlink/LibimobiledeviceBackend.h"
#include "Foundation/SqliteDatabase.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

// Handed to posix_spawnp, so that the child sees the variables main sets with qputenv.
extern char **environ;

namespace {

const QString Udid = QStringLiteral("00008030-00BE0C4BE0C4BE0C");

// Gives the high-water mark as a number: from "VmHWM:   51200 kB" the label is cut, the blanks are
// trimmed and the part before the next blank is 51200. The result is -1 if the file or the line
// cannot be had.
qint64 peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// A device folder whose backup holds one file of a quarter of the size,
// four of a sixteenth and the rest in 256 KB files.
bool makeDevice(const QString &folder, qint64 totalBytes)
{
    const QString backup = folder + QStringLiteral("/backup");
    QDir().mkpath(backup);
    QFile json(folder + QStringLiteral("/device.json"));
    if (!json.open(QIODevice::WriteOnly))
        return false;
    json.write(
        QStringLiteral("{\"udid\": \"%1\", \"name\": \"Bench iPhone\", \"productType\": \"iPhone14,2\", "
                       "\"iOSVersion\": \"16.4.1\", \"serialNumber\": \"BENCH0001\", \"state\": 1, "
                       "\"capacity\": 256000000000, \"freeBytes\": 100000000000}")
            .arg(Udid)
            .toUtf8());
    json.close();
    // For 64 MB this gives one file of 16 MB and four of 4 MB, and the 32 MB left become 128 files
    // of 256 KB, 133 in all. What the divisions round off ends up in left, so the sizes add up to
    // totalBytes exactly.
    QList<qint64> sizes {totalBytes / 4, totalBytes / 16, totalBytes / 16, totalBytes / 16, totalBytes / 16};
    qint64 left = totalBytes - totalBytes / 4 - 4 * (totalBytes / 16);
    while (left > 0) {
        sizes.append(qMin<qint64>(left, 256 * 1024));
        left -= sizes.last();
    }
    SqliteDatabase db;
    // BEGIN at the end opens one transaction around all the inserts, which spares SQLite a commit
    // to disk for each row. The rows become lasting only with the COMMIT at the end of the
    // function.
    if (!db.open(backup + QStringLiteral("/Manifest.db"), SqliteDatabase::OpenMode::Create)
        || !db.exec(
            "CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, flags INTEGER, "
            "file BLOB); CREATE TABLE Properties (key TEXT PRIMARY KEY, value BLOB); BEGIN;"))
        return false;
    SqliteQuery insert(db, QStringLiteral("INSERT INTO Files VALUES (?1, ?2, ?3, 1, NULL)"));
    // May start uninitialised because it is filled before each write.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < sizes.size(); ++i) {
        const QString relative = QStringLiteral("Media/Bench/file%1.bin").arg(i);
        // iOS backups name a file by the SHA-1 of its domain, a hyphen and its relative path, and
        // store it in a folder named by the first two hex digits. The same id goes into the Files
        // table, so row and file belong together.
        const QString id = QString::fromLatin1(
            QCryptographicHash::hash(("HomeDomain-" + relative).toUtf8(), QCryptographicHash::Sha1).toHex());
        QDir().mkpath(backup + u'/' + id.left(2));
        QFile file(backup + u'/' + id.left(2) + u'/' + id);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // Writes in pieces of at most 1 MB, so even the largest file never needs more memory than
        // one block.
        for (qint64 written = 0; written < sizes.at(i);) {
            // fillRange counts in 32-bit numbers, hence the size divided by four. Fresh random
            // data for each block leaves nothing to gain from compression.
            QRandomGenerator::global()->fillRange(
                reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            const qint64 n = qMin<qint64>(block.size(), sizes.at(i) - written);
            if (file.write(block.constData(), n) != n)
                return false;
            written += n;
        }
        insert.bind(1, id);
        insert.bind(2, QStringLiteral("HomeDomain"));
        insert.bind(3, relative);
        if (insert.step() || insert.failed())
            return false;
        // Makes the prepared statement ready to run again with the values of the next file.
        insert.reset();
    }
    return db.exec("COMMIT");
}

// Runs a program and waits; its peak resident memory in KB.
int runMeasured(const QStringList &arguments, qint64 *peakKb)
{
    QList<QByteArray> args;
    for (const QString &a : arguments)
        args.append(a.toLocal8Bit());
    QList<char *> argv;
    // argv points into the byte arrays of args, so args must live and stay unchanged until the
    // program has been spawned. The null pointer added below ends the list, as exec-style calls
    // demand.
    for (QByteArray &a : args)
        argv.append(a.data());
    argv.append(nullptr);
    pid_t pid = 0;
    // Looks the program up in PATH. It returns an error number instead of setting errno, so any
    // value but 0 means that no child was started.
    if (posix_spawnp(&pid, argv.first(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    struct rusage usage
    {
    };
    // wait4 reports the usage of just this child, whereas getrusage for children would mix in
    // others that had been waited for. Linux gives ru_maxrss in kilobytes.
    if (wait4(pid, &status, 0, &usage) < 0)
        return -1;
    *peakKb = usage.ru_maxrss;
    // The exit code counts only after a normal exit; a child ended by a signal gives -1, so it
    // cannot pass for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A reporter that adds nothing to its base class, so the measured backup spends no time on showing
// progress.
class Quiet : public DeviceOperationReporter
{
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 megabytes = 64;
    QString keep;
    // Arguments are read as pairs of name and value. An unknown name is skipped together with its
    // value, and a name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (qstrcmp(argv[i], "--mb") == 0)
            megabytes = QByteArray(argv[i + 1]).toLongLong();
        else if (qstrcmp(argv[i], "--keep") == 0)
            keep = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir temp(keep.isEmpty() ? QDir::tempPath() + QStringLiteral("/realdevice-bench-XXXXXX")
                                      : keep + QStringLiteral("/XXXXXX"));
    const QString device = temp.filePath(QStringLiteral("device"));
    const qint64 total = megabytes * 1024 * 1024;
    std::printf("making a device folder of %lld MB...\n", megabytes);
    if (!makeDevice(device, total)) {
        std::fprintf(stderr, "could not make the device folder\n");
        return 1;
    }
    // Both runs read the device folder from the page cache, not the first one from disk.
    for (QDirIterator it(device, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            while (!file.read(1 << 20).isEmpty()) { }
    }
    QDir().mkpath(temp.filePath(QStringLiteral("home")));
    // Set before the loopback device, the backend and idevicebackup2 start, since all three take
    // their environment from this process. What they keep below HOME then stays in the temporary
    // folder.
    qputenv("HOME", temp.filePath(QStringLiteral("home")).toLocal8Bit());
    const QString socket = temp.filePath(QStringLiteral("mux.sock"));
    QProcess loopback;
    loopback.start(QStringLiteral(KOVAMIR_LOOPBACK_DEVICE_PATH),
        {QStringLiteral("--socket"), socket, QStringLiteral("--device"), device,
            QStringLiteral("--exit-with-stdin")});
    // The device writes a line beginning with "ready " once it is up. Waiting for it keeps the
    // backend from looking for a socket that does not exist yet.
    if (!loopback.waitForReadyRead(20000) || !loopback.readLine().startsWith("ready ")) {
        std::fprintf(stderr, "the loopback device did not start\n");
        return 1;
    }
    // libusbmuxd reads this variable to find its socket, and the prefix UNIX: marks a socket path.
    // Setting it in this process steers both the backend and the spawned idevicebackup2 to the
    // loopback device.
    qputenv("USBMUXD_SOCKET_ADDRESS", QByteArray("UNIX:") + socket.toLocal8Bit());

    LibimobiledeviceBackend backend;
    backend.start();
    IOSDevicePtr phone;
    // Looks up to 400 times with 50 ms between, about 20 seconds in all. A device that is listed
    // but not yet in the normal state does not end the wait.
    for (int i = 0; i < 400 && !phone; ++i) {
        const QList<IOSDevicePtr> devices = backend.devices();
        if (!devices.isEmpty() && devices.first()->deviceState() == DeviceStateNormal)
            phone = devices.first();
        else
            QThread::msleep(50);
    }
    if (!phone) {
        std::fprintf(stderr, "the device did not connect\n");
        return 1;
    }
    // Taken once the device folder is made and the phone is connected. The mark never falls, so
    // the difference shows only what the backup needed beyond the earlier peak: 80000 before and
    // 80500 after is a growth of 500 KB, and a backup that stays below the old peak shows 0.
    const qint64 before = peakResidentKb();
    Quiet reporter;
    QElapsedTimer timer;
    timer.start();
    const DeviceOperationResult ours
        = backend.backupDevice(*phone, temp.filePath(QStringLiteral("ours")), 1, false, reporter);
    const double oursSeconds = timer.elapsed() / 1000.0;
    const qint64 oursGrowth = peakResidentKb() - before;
    // The backend is stopped before the second run, so that idevicebackup2 does not share the
    // device with it.
    backend.stop();
    if (ours.result != 0) {
        std::fprintf(stderr, "our backup failed: %d/%d\n", ours.result, ours.error);
        return 1;
    }

    qint64 theirPeak = 0;
    QDir().mkpath(temp.filePath(QStringLiteral("theirs")));
    timer.restart();
    // The measured time includes starting the program and its own connection to the device, while
    // the backend was already connected when its timer started.
    const int theirs = runMeasured({QStringLiteral("idevicebackup2"), QStringLiteral("backup"),
                                       QStringLiteral("--full"), temp.filePath(QStringLiteral("theirs"))},
        &theirPeak);
    const double theirSeconds = timer.elapsed() / 1000.0;
    // Closing its standard input is the sign for the loopback device to end, as --exit-with-stdin
    // asks. This comes before the check of the exit code, so it also happens when the second
    // backup failed.
    loopback.closeWriteChannel();
    loopback.waitForFinished(10000);
    if (theirs != 0) {
        std::fprintf(stderr, "idevicebackup2 failed (%d)\n", theirs);
        return 1;
    }
    const double mb = double(total) / (1024 * 1024);
    std::printf("backup of %.0f MB (largest file %.0f MB) over the loopback device\n", mb, mb / 4);
    std::printf("  real backend    %7.2f s  %7.1f MB/s  peak memory grew %lld KB\n", oursSeconds,
        mb / oursSeconds, oursGrowth);
    // This is the peak of a whole process, not a growth as in the line above, so the two memory
    // figures are not the same measure.
    std::printf("  idevicebackup2  %7.2f s  %7.1f MB/s  peak memory %lld KB (whole process)\n", theirSeconds,
        mb / theirSeconds, theirPeak);
    // The time of the other tool stands on top, so a value above 1 means this backend was faster:
    // 15 s against 10 s gives 1.50.
    std::printf("  throughput ratio (ours / theirs): %.2f\n", theirSeconds / oursSeconds);
    return 0;
}
