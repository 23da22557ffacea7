// vault-throughput: measures backup decryption against the openssl command.
//
// Generates an unencrypted backup of --size-mb megabytes in --files files,
// encrypts it with VaultEncryptor, then times
//   - the library decrypting the whole backup (StartDecrypt),
//   - `openssl enc -d -aes-256-cbc` over the same encrypted files with the
//     same keys, one file after another and with as many processes at once as
//     the library has workers,
//   - the key derivation (PBKDF2-HMAC-SHA256 with --dpic rounds, then
//     PBKDF2-HMAC-SHA1 with --iter rounds) against `openssl kdf` with the same
//     counts, and checks both give the same key.
// Every measurement runs --runs times with a warm page cache; the best counts.

#include "Vaultopen/VaultDecrypt.h"
#include "Vaultopen/VaultEncryptor.h"
#include "Vaultopen/VaultFileRecord.h"
#include "Vaultopen/VaultKeyBag.h"
#include "Foundation/PropertyList.h"

#include <openssl/rand.h>
#include <sqlite3.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QVariantMap>

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

// Makes a backup, encrypts it and decrypts it again with both the library and openssl, comparing
// speed and results. openssl needs a raw key for each file, so main() unlocks the key bag, lets
// the library decrypt once, and reads the wrapped keys from the Manifest.db that run wrote. The
// timed rounds then work on the same encrypted files, and a BenchFile leads from a file's key to
// its input and output paths. The small-file and key derivation measurements follow separately.
// This password serves the encryptor, the library and both derivations, so it has to be the same
// throughout.
const QByteArray kPassword = QByteArrayLiteral("throughput bench password");

// One sqlite3_exec() call runs all of these statements in turn. The INSERT in generatePlain()
// names no columns, so it depends on the column order of Files given here.
const char kSchema[] = "CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, flags "
                       "INTEGER, file BLOB);"
                       "CREATE INDEX FilesDomainIdx ON Files(domain);"
                       "CREATE INDEX FilesRelativePathIdx ON Files(relativePath);"
                       "CREATE INDEX FilesFlagsIdx ON Files(flags);"
                       "CREATE TABLE Properties (key TEXT PRIMARY KEY, value BLOB);";

// Ties the two views of a generated file together: fileID looks up its key and names openssl's
// output, while relative finds it in the backup folder and in the library's output.
struct BenchFile
{
    QString fileID;
    QString relative; // path inside the backup folder
    qint64 size = 0;
};

// Hashes domain and path joined by a hyphen, such as
// CameraRollDomain-Media/DCIM/100APPLE/IMG_0000.MOV, into 40 hex digits. The same pair gives the
// same ID each time.
QString fileIDOf(const QString &domain, const QString &path)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((domain + u'-' + path).toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Writes the two property lists, then each file together with its row in Manifest.db, and appends
// it to files. The caller must pass a fileCount of at least 1, because the total is divided by it.
bool generatePlain(const QString &dir, qint64 totalBytes, int fileCount, QList<BenchFile> *files)
{
    QDir().mkpath(dir);
    QVariantMap info {{QStringLiteral("Device Name"), QStringLiteral("Bench Phone")},
        {QStringLiteral("Unique Identifier"), QStringLiteral("00008030-BENCH0000000000")},
        {QStringLiteral("Product Version"), QStringLiteral("17.0")},
        {QStringLiteral("Last Backup Date"), QDateTime::currentDateTimeUtc()}};
    QVariantMap manifest {{QStringLiteral("IsEncrypted"), false},
        {QStringLiteral("Version"), QStringLiteral("10.0")},
        {QStringLiteral("Date"), QDateTime::currentDateTimeUtc()}};
    if (!PropertyList::writeFile(dir + QStringLiteral("/Info.plist"), info, PropertyList::Format::Xml)
        || !PropertyList::writeFile(
            dir + QStringLiteral("/Manifest.plist"), manifest, PropertyList::Format::Binary))
        return false;

    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(dir + QStringLiteral("/Manifest.db")).constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    // A single transaction spans all the inserts; without it SQLite would commit each row
    // separately, which is slow with many small files.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(
        db, "INSERT INTO Files VALUES (?1, 'CameraRollDomain', ?2, 1, ?3)", -1, &insert, nullptr);

    // 4 MiB of random bytes, made once and reused for all files, so that generating a large backup
    // does not wait on the random generator.
    QByteArray block(4 << 20, '\0');
    RAND_bytes(reinterpret_cast<unsigned char *>(block.data()), int(block.size()));
    const qint64 each = totalBytes / fileCount;
    for (int i = 0; i < fileCount; ++i) {
        BenchFile f;
        // Four digits is a minimum width: 7 gives IMG_0007 and 12345 gives IMG_12345, so names
        // stay unique past 9999.
        const QString path = QStringLiteral("Media/DCIM/100APPLE/IMG_%1.MOV").arg(i, 4, 10, QLatin1Char('0'));
        f.fileID = fileIDOf(QStringLiteral("CameraRollDomain"), path);
        // Files are spread over folders named after the first two digits of the ID, so an ID
        // starting with 3f is stored as 3f/3f and so on.
        f.relative = f.fileID.left(2) + u'/' + f.fileID;
        // The last file takes what the division leaves over, so the sizes add up to totalBytes
        // exactly. 10 bytes in 3 files become 3, 3 and 4.
        f.size = i == fileCount - 1 ? totalBytes - each * (fileCount - 1) : each;
        QDir().mkpath(dir + u'/' + f.fileID.left(2));
        QFile out(dir + u'/' + f.relative);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        for (qint64 left = f.size; left > 0;) {
            const qint64 n = qMin<qint64>(left, block.size());
            // Changing the first byte makes each chunk differ from the one before without filling
            // the block again.
            block[0] = char(block[0] + 1);
            out.write(block.constData(), n);
            left -= n;
        }
        VaultFileRecord record;
        record.relativePath = path;
        record.size = f.size;
        record.protectionClass = 3;
        const QByteArray blob = record.toArchive();
        const QByteArray id = f.fileID.toLatin1();
        const QByteArray p = path.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the byte arrays may go at the end of
        // the round. The texts are read up to their terminator; the blob may contain zero bytes
        // and needs its length.
        sqlite3_bind_text(insert, 1, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, p.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 3, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        // Makes the statement ready to run again. The old bindings survive a reset, but all three
        // are bound anew in each round.
        sqlite3_reset(insert);
        files->append(f);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return true;
}

// Turns the callbacks of StartDecrypt() into a blocking call. wait() sleeps until OnEnd() has come
// and returns its result; if OnEnd() came first, it returns at once.
class Waiter final : public IDecryptCallback
{
public:
    void OnBegin(void *) override { }
    void OnProgress(void *, uint64_t, uint64_t total) override { m_total = total; }
    void OnError(void *, const char *message) override
    {
        // Only prints the message. It does not wake wait(), which depends on OnEnd() alone.
        std::fprintf(stderr, "decrypt error: %s\n", message);
    }
    void OnEnd(void *, bool ok) override
    {
        // The lock is held through the notification. The Waiter lives on timeLibrary()'s stack and
        // is destroyed soon after wait() returns, so notifying after the unlock could reach a
        // condition variable that is already gone.
        std::lock_guard lock(m_mutex);
        m_done = true;
        m_ok = ok;
        m_cv.notify_all();
    }
    bool wait()
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers both wake-ups without a cause and an end that came before the wait
        // began.
        m_cv.wait(lock, [this] { return m_done; });
        return m_ok;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    bool m_ok = false;
    uint64_t m_total = 0;
};

// Seconds for the library to decrypt src into dst; negative on failure.
double timeLibrary(const QString &src, const QString &dst)
{
    // Clearing the output of an earlier run happens before the clock starts, so it is not counted.
    QDir(dst).removeRecursively();
    Waiter waiter;
    QElapsedTimer timer;
    timer.start();
    StartDecrypt(QFile::encodeName(src).constData(), QFile::encodeName(dst).constData(),
        kPassword.constData(), &waiter);
    const bool ok = waiter.wait();
    const double s = timer.nsecsElapsed() / 1e9;
    return ok ? s : -1;
}

// Seconds for openssl to decrypt every file, `parallel` processes at a time.
double timeOpenssl(const QString &src, const QString &dst, const QList<BenchFile> &files,
    const QHash<QString, QByteArray> &keys, int parallel)
{
    QDir(dst).removeRecursively();
    QDir().mkpath(dst);
    QElapsedTimer timer;
    timer.start();
    QList<QProcess *> running;
    int next = 0;
    bool ok = true;
    // Fills the free places, then waits for the oldest process. A place opens only when that one
    // ends, even if a later one was quicker, which matters little as the files are about equally
    // large. With 16 files and 8 places, the ninth starts once the first has finished.
    while (next < files.size() || !running.isEmpty()) {
        while (next < files.size() && running.size() < parallel) {
            const BenchFile &f = files[next++];
            auto *p = new QProcess;
            // With -K and -iv openssl takes the key and the start vector as hex and derives
            // nothing from a password. The 32 digits of the vector stand for the 16 bytes of an
            // AES block.
            p->start(QStringLiteral("openssl"),
                {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-256-cbc"),
                    QStringLiteral("-K"), QString::fromLatin1(keys.value(f.fileID).toHex()),
                    QStringLiteral("-iv"), QString(32, u'0'), QStringLiteral("-in"), src + u'/' + f.relative,
                    QStringLiteral("-out"), dst + u'/' + f.fileID});
            running.append(p);
        }
        QProcess *first = running.takeFirst();
        first->waitForFinished(-1);
        // A failure is remembered but does not leave the loop, so the remaining processes are
        // still waited for and deleted.
        ok = ok && first->exitStatus() == QProcess::NormalExit && first->exitCode() == 0;
        delete first;
    }
    const double s = timer.nsecsElapsed() / 1e9;
    return ok ? s : -1;
}

// Runs openssl and turns its printed hex into bytes: 0A:1B with a line end becomes the two bytes
// 0A and 1B. ok is only ever cleared here, so one flag can gather several calls; the caller sets
// it to true first.
QByteArray runOpensslKdf(const QStringList &args, bool *ok)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    p.waitForFinished(-1);
    *ok = *ok && p.exitCode() == 0;
    return QByteArray::fromHex(p.readAllStandardOutput().trimmed().replace(':', ""));
}

QByteArray sha256File(const QString &path)
{
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    // The hash reads from the open file piece by piece, so a large output is not loaded into
    // memory whole.
    if (f.open(QIODevice::ReadOnly))
        h.addData(&f);
    return h.result();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Backup decryption throughput next to openssl."));
    parser.addHelpOption();
    QCommandLineOption sizeOpt(QStringLiteral("size-mb"), QStringLiteral("Backup size in MB (default 1024)."),
        QStringLiteral("mb"), QStringLiteral("1024"));
    QCommandLineOption filesOpt(QStringLiteral("files"), QStringLiteral("Number of files (default 16)."),
        QStringLiteral("n"), QStringLiteral("16"));
    QCommandLineOption workOpt(QStringLiteral("work"),
        QStringLiteral("Working folder (default: temp/vault-throughput)."), QStringLiteral("dir"),
        QDir::temp().filePath(QStringLiteral("vault-throughput")));
    QCommandLineOption runsOpt(QStringLiteral("runs"), QStringLiteral("Runs per measurement (default 2)."),
        QStringLiteral("n"), QStringLiteral("2"));
    QCommandLineOption dpicOpt(QStringLiteral("dpic"),
        QStringLiteral("PBKDF2-SHA256 rounds for the key derivation (default 10000000)."),
        QStringLiteral("n"), QStringLiteral("10000000"));
    QCommandLineOption iterOpt(QStringLiteral("iter"), QStringLiteral("PBKDF2-SHA1 rounds (default 10000)."),
        QStringLiteral("n"), QStringLiteral("10000"));
    QCommandLineOption skipKdfOpt(
        QStringLiteral("skip-kdf"), QStringLiteral("Skip the key derivation measurement."));
    QCommandLineOption keepOpt(QStringLiteral("keep"), QStringLiteral("Keep the working folder."));
    QCommandLineOption smallOpt(QStringLiteral("small-files"),
        QStringLiteral("Also time a backup of this many 2 KB files (library only)."), QStringLiteral("n"),
        QStringLiteral("0"));
    parser.addOptions({sizeOpt, filesOpt, workOpt, runsOpt, dpicOpt, iterOpt, skipKdfOpt, keepOpt, smallOpt});
    parser.process(app);

    const qint64 totalBytes = parser.value(sizeOpt).toLongLong() * 1024 * 1024;
    // Zero, or text that is not a number, becomes 1. generatePlain() divides by this count, and
    // the comparison of outputs uses files[0].
    const int fileCount = qMax(1, parser.value(filesOpt).toInt());
    // At least one run is needed for the best times to hold a measurement and not their starting
    // value.
    const int runs = qMax(1, parser.value(runsOpt).toInt());
    const QString work = parser.value(workOpt);
    const QString plain = work + QStringLiteral("/plain");
    const QString encrypted = work + QStringLiteral("/encrypted");
    // Deletes the whole folder, as the end of main() does without --keep, so --work must name a
    // folder that holds nothing else.
    QDir(work).removeRecursively();

    std::printf("generating %lld MB in %d files under %s\n", totalBytes >> 20, fileCount, qPrintable(work));
    QList<BenchFile> files;
    if (!generatePlain(plain, totalBytes, fileCount, &files)) {
        std::fprintf(stderr, "could not generate the backup\n");
        return 1;
    }
    VaultEncryptor::Options options;
    options.passwordIterations = 1; // the file throughput is measured apart from the key derivation
    options.iterations = 1;
    QString error;
    if (!VaultEncryptor::encryptBackup(plain, encrypted, kPassword, options, &error)) {
        std::fprintf(stderr, "could not encrypt: %s\n", qPrintable(error));
        return 1;
    }
    // From here on only the encrypted copy is read, so the disk space of the plain one is given
    // back before the decrypted outputs are written.
    QDir(plain).removeRecursively();

    // The keys of the files, for openssl.
    QHash<QString, QByteArray> keys;
    {
        VaultKeyBag bag;
        const QVariantMap manifest
            = PropertyList::readFile(encrypted + QStringLiteral("/Manifest.plist")).toMap();
        // The order matters: unlock() runs only if parse() succeeded, and the bag must be unlocked
        // before unwrapKey() is used below.
        if (!bag.parse(manifest.value(QStringLiteral("BackupKeyBag")).toByteArray(), &error)
            || bag.unlock(kPassword.constData(), size_t(kPassword.size()), &error)
                != VaultKeyBag::UnlockResult::Ok) {
            std::fprintf(stderr, "keybag: %s\n", qPrintable(error));
            return 1;
        }
        const QString out = work + QStringLiteral("/out-lib");
        // Has to come before the query, which opens the Manifest.db written by this run. Its time
        // is not used, but it reads the encrypted files once ahead of the timed rounds.
        if (timeLibrary(encrypted, out) < 0)
            return 1;
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(out + QStringLiteral("/Manifest.db")).constData(), &db,
            SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT fileID, file FROM Files", -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            VaultFileRecord record;
            // The record is read from a copy of the blob, because SQLite's column pointer is valid
            // only until the next step.
            VaultFileRecord::fromArchive(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, 1)),
                                             sqlite3_column_bytes(stmt, 1)),
                &record);
            QByteArray key(32, '\0');
            const auto *raw = reinterpret_cast<const unsigned char *>(record.encryptionKey.constData());
            // The 44 bytes are a 4-byte head, of which the first byte is passed on, and 40 wrapped
            // bytes that unwrap to the 32-byte key. Records without a key of that size, or whose
            // key does not unwrap, get no entry in keys.
            if (record.encryptionKey.size() == 44
                && bag.unwrapKey(raw[0], raw + 4, 40, reinterpret_cast<unsigned char *>(key.data())))
                keys.insert(
                    QString::fromLatin1(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))), key);
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }

    // Kept between 2 and 8: 1 core gives 2, 6 give 6 and 16 give 8. The library is not asked for
    // its count, so this has to follow any change there for the parallel comparison to hold.
    const int workers = qBound(2, QThread::idealThreadCount(), 8);
    double bestLib = 1e9, bestSeq = 1e9, bestPar = 1e9;
    for (int r = 0; r < runs; ++r) {
        const double seq = timeOpenssl(encrypted, work + QStringLiteral("/out-openssl"), files, keys, 1);
        const double lib = timeLibrary(encrypted, work + QStringLiteral("/out-lib"));
        // Uses the same output folder as the sequential run, which timeOpenssl() empties first, so
        // the files compared below come from the last parallel run.
        const double par
            = timeOpenssl(encrypted, work + QStringLiteral("/out-openssl"), files, keys, workers);
        if (seq < 0 || lib < 0 || par < 0) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        bestSeq = qMin(bestSeq, seq);
        bestLib = qMin(bestLib, lib);
        bestPar = qMin(bestPar, par);
    }
    // Compares the first file only. The library keeps the folder layout of the backup, while
    // openssl's outputs lie flat under their file ID, hence the two different paths.
    const bool same = sha256File(work + QStringLiteral("/out-lib/") + files[0].relative)
        == sha256File(work + QStringLiteral("/out-openssl/") + files[0].fileID);
    // --size-mb counts in units of 1048576 bytes but the speeds use 1000000, so the default 1024
    // is printed as 1074 MB.
    const double mb = double(totalBytes) / 1e6;
    std::printf("decryption of %.0f MB (%d files), best of %d, warm cache:\n", mb, fileCount, runs);
    std::printf("  library (%d workers)          %7.2f s  %8.1f MB/s\n", workers, bestLib, mb / bestLib);
    // The ratio is openssl's time divided by the library's, so 4 s against 2 s prints 2.00, and
    // above 1 the library is faster.
    std::printf("  openssl enc, one at a time     %7.2f s  %8.1f MB/s  ratio library/openssl %.2f\n", bestSeq,
        mb / bestSeq, bestSeq / bestLib);
    std::printf("  openssl enc, %d at a time       %7.2f s  %8.1f MB/s  ratio library/openssl %.2f\n",
        workers, bestPar, mb / bestPar, bestPar / bestLib);
    std::printf("  outputs identical: %s\n", same ? "yes" : "NO");

    // A mismatch is kept for the exit status and does not stop the measurements that follow.
    int rc = same ? 0 : 1;

    const int smallCount = parser.value(smallOpt).toInt();
    if (smallCount > 0) {
        // Many small files: the cost of the manifest, the records and one file each.
        const QString smallPlain = work + QStringLiteral("/small-plain");
        const QString smallEncrypted = work + QStringLiteral("/small-encrypted");
        QList<BenchFile> smallFiles;
        // The count is widened before multiplying, since 2000000 files of 2048 bytes would
        // overflow an int. The total divides evenly, so each file gets exactly 2048 bytes.
        if (!generatePlain(smallPlain, qint64(smallCount) * 2048, smallCount, &smallFiles)
            || !VaultEncryptor::encryptBackup(smallPlain, smallEncrypted, kPassword, options, &error)) {
            std::fprintf(stderr, "could not make the small-file backup: %s\n", qPrintable(error));
            return 1;
        }
        QDir(smallPlain).removeRecursively();
        double best = 1e9;
        for (int r = 0; r < runs; ++r) {
            const double s = timeLibrary(smallEncrypted, work + QStringLiteral("/small-out"));
            if (s < 0)
                return 1;
            best = qMin(best, s);
        }
        std::printf("%d files of 2 KB, best of %d: library %.2f s, %.0f files/s\n", smallCount, runs, best,
            smallCount / best);
    }
    if (!parser.isSet(skipKdfOpt)) {
        const quint32 dpic = parser.value(dpicOpt).toUInt();
        const quint32 iter = parser.value(iterOpt).toUInt();
        QByteArray dpsl(20, '\0'), salt(20, '\0');
        // The salts are drawn once, outside the loop, so that every run and both sides derive from
        // the same input.
        RAND_bytes(reinterpret_cast<unsigned char *>(dpsl.data()), 20);
        RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), 20);
        double bestOurs = 1e9, bestTheirs = 1e9;
        bool match = true;
        for (int r = 0; r < runs; ++r) {
            unsigned char ours[32];
            QElapsedTimer t;
            t.start();
            VaultKeyBag::deriveKey(
                kPassword.constData(), size_t(kPassword.size()), dpsl, dpic, salt, iter, ours);
            bestOurs = qMin(bestOurs, t.nsecsElapsed() / 1e9);

            bool ok = true;
            t.restart();
            // First step with SHA-256. Its time also includes starting the openssl process, which
            // weighs more when the round counts are small.
            const QByteArray first = runOpensslKdf(
                {QStringLiteral("kdf"), QStringLiteral("-keylen"), QStringLiteral("32"),
                    QStringLiteral("-kdfopt"), QStringLiteral("digest:SHA256"), QStringLiteral("-kdfopt"),
                    QStringLiteral("hexpass:") + QString::fromLatin1(kPassword.toHex()),
                    QStringLiteral("-kdfopt"), QStringLiteral("hexsalt:") + QString::fromLatin1(dpsl.toHex()),
                    QStringLiteral("-kdfopt"), QStringLiteral("iter:%1").arg(dpic), QStringLiteral("PBKDF2")},
                &ok);
            // The 32 bytes of the first step are the password of this one, passed as hex because
            // they can have any value. Swapping the steps or their salts would give another key.
            const QByteArray theirs = runOpensslKdf(
                {QStringLiteral("kdf"), QStringLiteral("-keylen"), QStringLiteral("32"),
                    QStringLiteral("-kdfopt"), QStringLiteral("digest:SHA1"), QStringLiteral("-kdfopt"),
                    QStringLiteral("hexpass:") + QString::fromLatin1(first.toHex()),
                    QStringLiteral("-kdfopt"), QStringLiteral("hexsalt:") + QString::fromLatin1(salt.toHex()),
                    QStringLiteral("-kdfopt"), QStringLiteral("iter:%1").arg(iter), QStringLiteral("PBKDF2")},
                &ok);
            bestTheirs = qMin(bestTheirs, t.nsecsElapsed() / 1e9);
            // Once a run fails or differs, match stays false, so a later good run cannot hide it.
            match = match && ok && theirs == QByteArray(reinterpret_cast<const char *>(ours), 32);
        }
        std::printf("key derivation (SHA-256 x %u, then SHA-1 x %u), best of %d:\n", dpic, iter, runs);
        std::printf("  library  %6.2f s\n  openssl  %6.2f s  ratio library/openssl %.2f\n", bestOurs,
            bestTheirs, bestOurs / bestTheirs);
        std::printf("  keys identical: %s\n", match ? "yes" : "NO");
        if (!match)
            rc = 1;
    }
    if (!parser.isSet(keepOpt))
        QDir(work).removeRecursively();
    return rc;
}
