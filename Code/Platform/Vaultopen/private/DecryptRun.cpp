/*
 * Makes a decrypted copy of an encrypted iOS backup in a new or empty folder. exec() calls run(),
 * which checks the folders, opens the keybag, decrypts or copies the manifest, turns its records
 * into m_jobs and lets several workers handle them; the plists come last. Workers take jobs
 * through the atomic m_nextJob and record in m_written which files they created, while m_mutex
 * guards the error texts. When run() fails, removePartialOutput() deletes what these records name.
 */
#include "DecryptRun.h"

#include "PlistNode.h"
#include "VaultCipher.h"
#include "VaultFileRecord.h"
#include "VaultMbdb.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/BackupFileId.h"
#include "Foundation/SafeFile.h"
#include "Foundation/SqliteDatabase.h"

#include <openssl/crypto.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

const QString kManifestPlist = QStringLiteral("Manifest.plist");
const QString kManifestDb = QStringLiteral("Manifest.db");
const QString kManifestMbdb = QStringLiteral("Manifest.mbdb");

// A SHA-1 in hex has 40 digits. Names from Manifest.db become paths in both folders, so this also
// keeps separators and dots out of them.
bool isFileID(const QString &id)
{
    if (id.size() != 40)
        return false;
    return std::all_of(id.cbegin(), id.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

// Manifest.mbdb is read whole; real ones stay far below this.
constexpr qint64 kMaxMbdbSize = 512 * 1024 * 1024;
// The smallest page of a database: every page size is a multiple of it.
constexpr qint64 kMinPageSize = 512;

bool isSqliteFile(const QString &path)
{
    const int fd = SafeFile::openRegular(path, nullptr, nullptr);
    if (fd < 0)
        return false;
    char header[16];
    const bool ok = ::read(fd, header, sizeof header) == ssize_t(sizeof header)
        && std::memcmp(header, "SQLite format 3\0", 16) == 0;
    ::close(fd);
    return ok;
}

// Whether a database file is a whole number of its own pages.
bool isWholePages(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(18);
    if (header.size() < 18)
        return false;
    // The page size stands big-endian at offsets 16 and 17: 10 00 gives 4096. 65536 does not fit
    // in two bytes, so SQLite stores it as 1.
    qint64 pageSize = (qint64(quint8(header[16])) << 8) | quint8(header[17]);
    if (pageSize == 1)
        pageSize = 65536;
    // The lower limit also keeps a page size of 0 away from the modulo.
    return pageSize >= kMinPageSize && file.size() % pageSize == 0;
}

} // namespace

DecryptRun::DecryptRun(
    void *handle, QString source, QString destination, SecureBytes password, IDecryptCallback *callback)
    : m_handle(handle)
    , m_source(std::move(source))
    , m_destination(std::move(destination))
    , m_password(std::move(password))
    , m_callback(callback)
{ }

DecryptRun::~DecryptRun() = default;

// hardware_concurrency() returns 0 when it cannot tell, which counts as 2. A machine with 4
// hardware threads gets 4 workers, one with 16 gets 8.
int DecryptRun::workerCount()
{
    const unsigned n = std::thread::hardware_concurrency();
    return int(std::clamp(n == 0 ? 2u : n, 2u, 8u));
}

// The flag is set before the wake-up, so that the wait in processFiles() finds it set and need not
// sit out its interval.
void DecryptRun::stop()
{
    m_stop = true;
    std::lock_guard lock(m_mutex);
    m_wake.notify_all();
}

// Single files that failed do not make the run fail: they are reported together through OnError,
// and OnEnd still gets true.
void DecryptRun::exec()
{
    m_callback->OnBegin(m_handle);
    const bool ok = run();
    // loadKeyBag() clears the password after unlocking; this covers runs that end before that.
    m_password.clear();
    if (!ok) {
        removePartialOutput();
    } else {
        VXLog::shared()->writeData(
            QStringLiteral("Decrypt: %1 file(s) decrypted, %2 bytes; %3 file(s) failed")
                .arg(m_filesWritten.load())
                .arg(m_bytesWritten.load())
                .arg(m_fileErrors.size()));
        if (!m_fileErrors.isEmpty()) {
            const QByteArray text = fileErrorReport().toUtf8();
            m_callback->OnError(m_handle, text.constData());
        }
    }
    if (m_finishedHook)
        m_finishedHook();
    // The pointer is moved to a local first, so no member is used once OnEnd has been entered.
    IDecryptCallback *callback = m_callback;
    m_callback = nullptr;
    callback->OnEnd(m_handle, ok);
}

// Called by several workers at once, hence the lock around the list. OnError is not called from
// here; exec() reports the collected list at the end.
void DecryptRun::noteFileError(const QString &name, const QString &reason)
{
    VXLog::shared()->writeData(QStringLiteral("Decrypt: %1 failed: %2").arg(name, reason));
    std::lock_guard lock(m_mutex);
    m_fileErrors << QStringLiteral("%1 (%2)").arg(name, reason);
}

// Reads the list without the lock, as exec() calls it after the workers were joined. With 23
// failures, 20 are named and "and 3 more" follows.
QString DecryptRun::fileErrorReport() const
{
    constexpr int kListed = 20;
    QStringList listed = m_fileErrors.mid(0, kListed);
    if (m_fileErrors.size() > kListed)
        listed << QStringLiteral("and %1 more").arg(m_fileErrors.size() - kListed);
    return QStringLiteral(
        "Decryption completed with errors: %1 file(s) failed; %2 file(s) with %3 bytes were decrypted. "
        "Failed: %4.")
        .arg(m_fileErrors.size())
        .arg(m_filesWritten.load())
        .arg(m_bytesWritten.load())
        .arg(listed.join(QStringLiteral("; ")));
}

// The result is false in every case, so a step can report and leave in one statement. Only an
// empty message after a stop is kept quiet.
bool DecryptRun::fail(const QString &message)
{
    if (!stopped() || !message.isEmpty()) {
        const QByteArray text = message.toUtf8();
        m_callback->OnError(m_handle, text.constData());
    }
    return false;
}

// Each step reports its own reason before it returns false, or stays silent after a stop. The
// order matters: the keybag opens the key of the manifest, and the manifest lists the files.
bool DecryptRun::run()
{
    const QFileInfo source(m_source);
    if (m_source.isEmpty() || !source.isDir())
        return fail(QStringLiteral("The backup folder does not exist."));
    if (m_destination.isEmpty())
        return fail(QStringLiteral("No destination folder was given."));
    // The user's backup is never written to: the destination may be neither
    // the backup folder, nor inside it, nor hold it.
    auto nested = [this] {
        // Both directions count: for a source /b/phone, neither /b/phone/out nor /b may be the
        // destination.
        return SafeFile::isSameOrInside(m_destination, m_source)
            || SafeFile::isSameOrInside(m_source, m_destination);
    };
    if (nested())
        return fail(QStringLiteral("The destination folder must be outside the backup folder."));
    // Nothing of the user's is ever overwritten or removed: the destination is
    // a new folder or an empty one, and only what this run made is tidied.
    const QFileInfo destination(m_destination);
    // exists() follows links and is false for a dangling one, so isSymLink() is asked too; such a
    // link is then refused as not being a folder.
    if (destination.exists() || destination.isSymLink()) {
        if (!destination.isDir())
            return fail(QStringLiteral("The destination is not a folder."));
        // Hidden entries count as content, so a folder with nothing but a dot file is refused.
        if (!QDir(m_destination)
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                 .isEmpty())
            return fail(QStringLiteral("The destination folder is not empty."));
    } else {
        // Collects the missing folders before mkpath() creates them, since afterwards they could
        // not be told from older ones. With /x present and /x/a/b wanted, the list is /x/a/b,
        // /x/a.
        for (QString folder = QDir::cleanPath(destination.absoluteFilePath());
             !QFileInfo::exists(folder) && folder.size() > 1; folder = QFileInfo(folder).absolutePath())
            m_destinationsCreated << folder; // deepest first
        if (!QDir().mkpath(m_destination)) {
            const int code = errno;
            removePartialOutput();
            return fail(QStringLiteral("The destination folder could not be created: %1.")
                            .arg(QString::fromLocal8Bit(std::strerror(code))));
        }
    }
    // From here on removePartialOutput() may delete; until then it returns at once.
    m_destinationChecked = true;
    if (nested()) // through a link
        return fail(QStringLiteral("The destination folder must be outside the backup folder."));

    QByteArray manifestKey;
    QByteArray manifestPlist;
    if (!loadKeyBag(&manifestKey, &manifestPlist))
        return false;
    if (stopped())
        return false;

    const QDir src(m_source);
    // Manifest.db is preferred when both manifests are present.
    if (QFileInfo::exists(src.filePath(kManifestDb))) {
        // iOS 10.0 and 10.1 left Manifest.db in the clear, without ManifestKey.
        const bool clear = manifestKey.isEmpty() && isSqliteFile(src.filePath(kManifestDb));
        // Without a key and without the SQLite header the file goes to decryptManifestDb(), which
        // reports the unusable key.
        if (clear ? !copyTopFile(kManifestDb) : !decryptManifestDb(manifestKey))
            return false;
        // decryptManifestDb() counts the manifest in m_done itself, while copyTopFile() does not.
        // readManifestDb() starts its total from this value, so it must be set before that call.
        if (clear)
            m_done = quint64(qMax<qint64>(QFileInfo(src.filePath(kManifestDb)).size(), 1));
        if (!readManifestDb())
            return false;
    } else if (QFileInfo::exists(src.filePath(kManifestMbdb))) {
        if (!readManifestMbdb())
            return false;
    } else {
        return fail(QStringLiteral("The backup has no Manifest.db."));
    }
    OPENSSL_cleanse(manifestKey.data(), size_t(manifestKey.size()));
    if (stopped())
        return false;

    if (!processFiles())
        return false;
    if (stopped())
        return false;

    // Both files are optional: a missing one is passed over, and one that is no regular file is
    // only noted. A regular file that cannot be copied ends the run.
    for (const QString &name : {QStringLiteral("Info.plist"), QStringLiteral("Status.plist")}) {
        QString path;
        switch (sourceFile(name, &path)) {
        case Source::Absent:
            break;
        case Source::Folder:
        case Source::Refused:
            noteFileError(name, QStringLiteral("not a regular file of the backup"));
            break;
        case Source::Regular:
            if (!copyTopFile(name))
                return false;
            break;
        }
    }
    // Written last, so a folder that is not complete never looks like a backup.
    if (stopped() || !writeManifestPlist(manifestPlist))
        return false;
    // The total rests on the sizes the records claim, so the end is set outright to make the last
    // report a full one.
    m_done = m_total;
    reportProgress(true);
    return true;
}

// Leaves m_keyBag unlocked for the workers. manifestKey may come back empty, which run() accepts
// when Manifest.db is in the clear.
bool DecryptRun::loadKeyBag(QByteArray *manifestKey, QByteArray *manifestPlist)
{
    const QString path = SafeFile::resolveInside(QDir(m_source).filePath(kManifestPlist), m_source);
    QByteArray bytes;
    if (path.isEmpty() || !SafeFile::readAll(path, SafeFile::MaxWholeRead, &bytes, nullptr))
        return fail(QStringLiteral("The backup has no readable Manifest.plist."));
    PlistPtr plist = PlistNode::fromData(bytes);
    if (!plist || plist_get_node_type(plist.get()) != PLIST_DICT)
        return fail(QStringLiteral("Manifest.plist is damaged."));
    if (!PlistNode::boolean(plist.get(), "IsEncrypted"))
        return fail(QStringLiteral("The backup is not encrypted."));
    const QByteArray bag = PlistNode::data(plist.get(), "BackupKeyBag");
    if (bag.isEmpty())
        return fail(QStringLiteral("Manifest.plist holds no keybag."));
    QString error;
    if (!m_keyBag.parse(bag, &error))
        return fail(error);

    // The keybag sets the number of rounds, so this can take long; m_stop is handed down to break
    // it off. The password has no further use and is cleared whatever the result. A stop returns
    // without OnError, as it is no error.
    const VaultKeyBag::UnlockResult result = m_keyBag.unlock(
        reinterpret_cast<const char *>(m_password.data()), m_password.size(), &error, &m_stop);
    m_password.clear();
    if (result == VaultKeyBag::UnlockResult::Stopped)
        return false;
    if (result != VaultKeyBag::UnlockResult::Ok)
        return fail(error);

    *manifestKey = PlistNode::data(plist.get(), "ManifestKey");
    // The copy says it is no longer encrypted; every other key is kept.
    plist_dict_set_item(plist.get(), "IsEncrypted", plist_new_bool(0));
    *manifestPlist = PlistNode::toBinary(plist.get());
    return true;
}

// Decrypts straight into the destination and checks the result there, because a finished
// decryption alone does not prove that the content is a whole database.
bool DecryptRun::decryptManifestDb(const QByteArray &manifestKey)
{
    if (manifestKey.size() != 4 + VaultKeyBag::WrappedKeySize)
        return fail(QStringLiteral("Manifest.plist has no usable ManifestKey."));
    const auto *raw = reinterpret_cast<const unsigned char *>(manifestKey.constData());
    // The class is little-endian, unlike the numbers in the keybag: 04 00 00 00 is class 4. The 40
    // bytes of the wrapped key follow.
    const quint32 cls
        = quint32(raw[0]) | (quint32(raw[1]) << 8) | (quint32(raw[2]) << 16) | (quint32(raw[3]) << 24);
    SecureBytes key(VaultKeyBag::KeySize);
    if (!m_keyBag.unwrapKey(cls, raw + 4, VaultKeyBag::WrappedKeySize, key.data()))
        return fail(QStringLiteral("The key of Manifest.db could not be unwrapped."));

    const QString source = SafeFile::resolveInside(QDir(m_source).filePath(kManifestDb), m_source);
    if (source.isEmpty())
        return fail(QStringLiteral("Manifest.db is not a file of the backup."));
    const QString target = QDir(m_destination).filePath(kManifestDb);
    const int fd = VaultCipher::createNewOutput(target);
    if (fd < 0) {
        return fail(QStringLiteral("Manifest.db could not be written to the destination: %1.")
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    // Noted as soon as the file exists, so that it is removed even when the decryption breaks off
    // halfway.
    m_topFilesWritten.append(kManifestDb);
    const qint64 sourceSize = QFileInfo(source).size();
    // Devices pad Manifest.db with a full block; some tools leave it
    // unpadded, a whole number of pages: both are taken.
    const VaultCipher::Status status = VaultCipher::decryptFile(
        source, fd, key.data(), [this](qint64) { return !stopped(); }, nullptr, kMinPageSize);
    const bool closed = VaultCipher::closeOutput(fd);
    if (status == VaultCipher::Status::Cancelled)
        return false;
    if (status != VaultCipher::Status::Ok || !closed)
        return fail(
            QStringLiteral("Manifest.db could not be decrypted: %1.").arg(VaultCipher::describe(status)));
    m_done = quint64(qMax<qint64>(sourceSize, 1));
    // A cut database can still have a good header; the second test finds lengths that are no
    // multiple of the page size.
    if (!isSqliteFile(target) || !isWholePages(target))
        return fail(QStringLiteral("Manifest.db is damaged or truncated."));
    return true;
}

// Reads the clear copy in the destination, as the one in the backup may be encrypted. Fills m_jobs
// and m_total for processFiles().
bool DecryptRun::readManifestDb()
{
    const QString path = QDir(m_destination).filePath(kManifestDb);
    // Immutable: reading must not leave journal files in the copy.
    SqliteDatabase db;
    if (!db.open(path, SqliteDatabase::OpenMode::Immutable))
        return fail(QStringLiteral("Manifest.db could not be opened."));
    SqliteQuery stmt(db, QStringLiteral("SELECT fileID, domain, relativePath, file FROM Files"));
    if (!stmt.isValid())
        return fail(QStringLiteral("Manifest.db is damaged: %1").arg(stmt.error()));

    // Records are read in batches whose keyed archives are decoded on all
    // workers at once: decoding them one by one would dominate backups of
    // many small files.
    QSet<QString> seen;
    // Starts with the bytes of the manifest already counted in m_done, so the total covers them
    // too.
    quint64 total = m_done;
    std::vector<QByteArray> blobs;
    // blobs[i] belongs to m_jobs[first + i], as both lists grow in step and blobs is emptied after
    // each batch. The shared counter gives each index to one thread, which writes only to that
    // job. m_jobs must not grow while the threads run, or their references would dangle.
    auto decodeBatch = [&](size_t first) {
        const size_t count = m_jobs.size() - first;
        std::atomic<size_t> next {0};
        auto work = [&] {
            for (size_t i; (i = next.fetch_add(1)) < count;) {
                Job &job = m_jobs[first + i];
                VaultFileRecord record;
                if (!blobs[i].isEmpty() && VaultFileRecord::fromArchive(blobs[i], &record)) {
                    job.encryptionKey = record.encryptionKey;
                    job.size = record.size;
                    job.regular = (record.mode & S_IFMT) == S_IFREG;
                } else {
                    // No usable record: the file, if any, is decrypted or copied in full.
                    job.size = -1;
                }
            }
        };
        std::vector<std::thread> threads;
        // Batches of up to 256 records are decoded on this thread alone. One is taken off because
        // this thread works as well.
        const int extra = count > 256 ? workerCount() - 1 : 0;
        try {
            for (int t = 0; t < extra; ++t)
                threads.emplace_back(work);
        } catch (const std::system_error &) {
            // Fewer threads: this one does the rest.
        }
        work();
        for (std::thread &t : threads)
            t.join();
        // Summed only after the join, when no thread writes sizes any more. An unknown size of -1
        // adds nothing.
        for (size_t i = first; i < m_jobs.size(); ++i)
            total += quint64(qMax<qint64>(m_jobs[i].size, 0));
        blobs.clear();
    };
    constexpr size_t kBatch = 8192;
    size_t batchFirst = 0;
    while (stmt.step()) {
        Job job;
        job.fileID = stmt.text(0);
        if (!isFileID(job.fileID))
            return fail(
                QStringLiteral("Manifest.db lists an invalid file name: %1").arg(job.fileID.left(80)));
        // Lowered before the lookup, so that names differing only in case are one job; otherwise
        // two jobs could meet in one file on a file system that ignores case. The first record
        // wins.
        job.fileID = job.fileID.toLower();
        if (seen.contains(job.fileID))
            continue;
        seen.insert(job.fileID);
        job.displayName = stmt.text(1) + u'-' + stmt.text(2);
        blobs.emplace_back(stmt.blob(3));
        m_jobs.push_back(std::move(job));
        if (blobs.size() == kBatch) {
            if (stopped())
                return false;
            decodeBatch(batchFirst);
            batchFirst = m_jobs.size();
        }
    }
    // The last batch is mostly a partial one. It is decoded only when the rows ended without an
    // error.
    if (!stmt.failed() && !blobs.empty())
        decodeBatch(batchFirst);
    if (stmt.failed())
        return fail(QStringLiteral("Manifest.db is damaged: %1").arg(stmt.error()));
    m_total = qMax<quint64>(total, 1);
    return true;
}

// The older manifest holds the fields directly, so no archives are decoded. It is parsed from
// memory and copied unchanged.
bool DecryptRun::readManifestMbdb()
{
    const QString path = SafeFile::resolveInside(QDir(m_source).filePath(kManifestMbdb), m_source);
    QByteArray data;
    if (path.isEmpty() || !SafeFile::readAll(path, kMaxMbdbSize, &data, nullptr))
        return fail(QStringLiteral("Manifest.mbdb could not be read."));
    QList<VaultMbdbRecord> records;
    QString error;
    if (!VaultMbdb::parse(data, &records, &error))
        return fail(error);
    if (!copyTopFile(kManifestMbdb))
        return false;
    QSet<QString> seen;
    // The 1 stands for the manifest itself and is matched by m_done = 1 below.
    quint64 total = 1;
    for (const VaultMbdbRecord &record : std::as_const(records)) {
        Job job;
        job.fileID = record.fileID();
        if (seen.contains(job.fileID))
            continue;
        seen.insert(job.fileID);
        job.displayName = record.domain + u'-' + record.path;
        job.encryptionKey = record.encryptionKey;
        job.regular = record.isRegularFile();
        // The record's size is unsigned, the job's is signed. A value above the qint64 maximum is
        // capped, as it would otherwise turn negative and pass for an unknown size.
        job.size = qint64(qMin<quint64>(record.size, quint64(std::numeric_limits<qint64>::max())));
        total += quint64(job.size);
        m_jobs.push_back(std::move(job));
    }
    m_done = 1;
    m_total = total;
    return true;
}

// Starts the workers, reports progress from this thread while they run, and joins them before it
// reads the outcome.
bool DecryptRun::processFiles()
{
    // One state per job, written by the worker that holds the job and read later by
    // removePartialOutput(). The loop sets the values because a new atomic array has no defined
    // content before C++20.
    m_written.reset(new std::atomic<char>[m_jobs.size()]);
    for (size_t i = 0; i < m_jobs.size(); ++i)
        m_written[i] = NotWritten;
    reportProgress(true);

    const int count = int(std::min<size_t>(size_t(workerCount()), std::max<size_t>(m_jobs.size(), 1)));
    std::vector<std::thread> threads;
    // Set before the first thread starts, since a worker may finish and count itself out before
    // the next one is made.
    m_workersRunning = count;
    for (int i = 0; i < count; ++i) {
        try {
            threads.emplace_back([this] { worker(); });
        } catch (const std::system_error &) {
            // With no thread at all this one takes every job, and the count is set to 1 to match
            // the single decrement at the end of worker().
            if (threads.empty()) {
                m_workersRunning = 1;
                worker(); // no thread to spare: decrypt on this one
                break;
            }
            // Takes off the workers that never started, or the wait below would not end: with 8
            // planned and 3 running, 5 go.
            m_workersRunning.fetch_sub(count - int(threads.size()));
            break;
        }
    }
    {
        std::unique_lock lock(m_mutex);
        while (m_workersRunning.load() > 0) {
            // Wakes when a worker ends or after 200 ms, whichever is first, which also sets the
            // pace of the progress reports.
            m_wake.wait_for(lock, std::chrono::milliseconds(200));
            // Released during the callback, so that workers can note errors and count themselves
            // out meanwhile.
            lock.unlock();
            if (m_workersRunning.load() > 0 && !m_failed && !stopped())
                reportProgress(false);
            lock.lock();
        }
    }
    for (std::thread &t : threads)
        t.join();
    // Workers only store the message; OnError is called here, on the thread that runs exec().
    if (m_failed) {
        QString error;
        {
            std::lock_guard lock(m_mutex);
            error = m_error;
        }
        return fail(error);
    }
    return !stopped();
}

// The shared counter hands each job to one worker. It may run past the number of jobs, which the
// check after it catches. A false from processJob() ends this worker; the others see the stop or
// m_failed themselves.
void DecryptRun::worker()
{
    for (;;) {
        if (stopped() || m_failed)
            break;
        const size_t index = m_nextJob.fetch_add(1);
        if (index >= m_jobs.size())
            break;
        if (!processJob(index))
            break;
    }
    // Counted down under the mutex, so the change cannot fall between the waiting thread's check
    // and its wait.
    std::lock_guard lock(m_mutex);
    m_workersRunning.fetch_sub(1);
    m_wake.notify_all();
}

// Finds the source of one job, creates the target, copies or decrypts, and compares the length. A
// skipped file still gives true; false means a stop or a failure of the destination, which ends
// the whole run.
bool DecryptRun::processJob(size_t index)
{
    const Job &job = m_jobs[index];
    auto failJob = [&](const QString &message) {
        std::lock_guard lock(m_mutex);
        // Only the first failure sets the text; a later one from another worker is dropped.
        if (!m_failed.exchange(true))
            m_error = message;
        m_wake.notify_all();
        return false;
    };

    bool hashed = true;
    QString sourcePath;
    QString refusal;
    switch (locateJob(job, &sourcePath, &hashed, &refusal)) {
    case Source::Regular:
        break;
    case Source::Refused:
        noteFileError(job.displayName, refusal);
        [[fallthrough]];
    case Source::Absent:
    case Source::Folder:
        // Folders, links and files the backup did not keep have no content here.
        addDone(qMax<qint64>(job.size, 0));
        return true;
    }
    const QString folder = job.fileID.left(2);
    if (hashed && !ensureHashFolder(folder))
        return failJob(QStringLiteral("The folder %1 could not be created in the destination.").arg(folder));
    const QString targetPath = hashed ? QString(m_destination + u'/' + folder + u'/' + job.fileID)
                                      : QString(m_destination + u'/' + job.fileID);
    qint64 counted = 0;
    const int fd = VaultCipher::createNewOutput(targetPath);
    if (fd < 0)
        return failJob(
            QStringLiteral("The file %1 could not be written to the destination.").arg(job.fileID));
    // Set only once the file has been created, so that removePartialOutput() touches nothing else.
    m_written[index] = hashed ? WrittenHashed : WrittenFlat;
    // One file that cannot be decrypted is reported and skipped; the rest go on.
    auto skipFile = [&](const QString &reason) {
        // Expects fd to be closed already. Clears the state again and counts the rest of the job's
        // size, so that progress keeps in step with the total.
        QFile::remove(targetPath);
        m_written[index] = NotWritten;
        noteFileError(job.displayName, reason);
        if (job.size > counted)
            addDone(job.size - counted);
        return true;
    };

    qint64 copied = 0;
    // Returning false cancels the copy or decryption. Progress counts no more than the recorded
    // size: with a size of 100, two chunks of 64 add 64 and then 36.
    auto onChunk = [&](qint64 n) {
        copied += n;
        if (job.size > 0) {
            const qint64 add = qMin(n, job.size - counted);
            if (add > 0) {
                counted += add;
                addDone(add);
            }
        }
        return !stopped() && !m_failed.load(std::memory_order_relaxed);
    };

    VaultCipher::Status status;
    qint64 written = 0;
    // A file without a key is copied as it is. copyFile() is given no place for a length, so
    // written comes from the chunks.
    if (job.encryptionKey.isEmpty()) {
        status = VaultCipher::copyFile(sourcePath, fd, onChunk);
        written = copied;
    } else {
        if (job.encryptionKey.size() != 4 + VaultKeyBag::WrappedKeySize) {
            VaultCipher::closeOutput(fd);
            return skipFile(QStringLiteral("its key is damaged"));
        }
        const auto *raw = reinterpret_cast<const unsigned char *>(job.encryptionKey.constData());
        const quint32 cls
            = quint32(raw[0]) | (quint32(raw[1]) << 8) | (quint32(raw[2]) << 16) | (quint32(raw[3]) << 24);
        SecureBytes key(VaultKeyBag::KeySize);
        // The workers share the bag without a lock: unwrapKey() is const, only looks the class up,
        // and uses buffers of its own.
        if (!m_keyBag.unwrapKey(cls, raw + 4, VaultKeyBag::WrappedKeySize, key.data())) {
            VaultCipher::closeOutput(fd);
            return skipFile(QStringLiteral("its key could not be unwrapped"));
        }
        status = VaultCipher::decryptFile(sourcePath, fd, key.data(), onChunk, &written);
        // The content's own length is the truth: a record that says less
        // (a database that grew after its record was written) is only noted.
        if (status == VaultCipher::Status::Ok && job.size >= 0 && written > job.size)
            VXLog::shared()->writeData(QStringLiteral("Decrypt: %1 is %2 bytes, its record says %3")
                                           .arg(job.displayName)
                                           .arg(written)
                                           .arg(job.size));
    }
    const bool closed = VaultCipher::closeOutput(fd);
    // The half-made file stays marked in m_written, and exec() has it removed after the workers
    // have ended.
    if (status == VaultCipher::Status::Cancelled)
        return false;
    // A write error such as a full disk would hit the other files too, so it ends the run. The
    // remaining errors, checked next, concern this file alone.
    if (status == VaultCipher::Status::WriteFailed || !closed) {
        return failJob(
            QStringLiteral("The file %1 (%2) could not be written: %3.")
                .arg(job.fileID, job.displayName, VaultCipher::describe(VaultCipher::Status::WriteFailed)));
    }
    if (status != VaultCipher::Status::Ok)
        return skipFile(VaultCipher::describe(status));
    QString shortfall;
    if (!checkLength(job, written, &shortfall)) {
        // Nothing at all is no file; a part is kept, as it may still be read.
        if (written == 0)
            return skipFile(shortfall);
        noteFileError(job.displayName, shortfall);
    }
    m_bytesWritten.fetch_add(quint64(written), std::memory_order_relaxed);
    m_filesWritten.fetch_add(1, std::memory_order_relaxed);
    if (job.size > counted)
        addDone(job.size - counted);
    return true;
}

// Never answers Folder: a folder found in either place counts as Absent, unless the record is of a
// regular file, in which case it is Refused. Absent is the normal answer for records without
// content.
DecryptRun::Source DecryptRun::locateJob(const Job &job, QString *path, bool *hashed, QString *reason) const
{
    // Files live under the first two hex digits of their name (iOS 10 and
    // later) or directly in the folder (earlier); the copy keeps the layout.
    *hashed = true;
    Source source = sourceFile(BackupFileId::nestedPath(job.fileID), path);
    bool folder = source == Source::Folder;
    if (source == Source::Absent || folder) {
        *hashed = false;
        source = sourceFile(job.fileID, path);
        folder = folder || source == Source::Folder;
        if (source == Source::Folder)
            source = Source::Absent;
    }
    if (source == Source::Absent && folder && job.regular) {
        *reason = QStringLiteral("a folder stands in the file's place in the backup");
        return Source::Refused;
    }
    if (source == Source::Refused)
        *reason = QStringLiteral("not a regular file of the backup");
    return source;
}

// An unknown or zero size is not checked, and longer content passes. For a record of 100 bytes,
// 120 written is fine, 40 is a shortfall.
bool DecryptRun::checkLength(const Job &job, qint64 written, QString *reason)
{
    if (job.size <= 0 || written >= job.size)
        return true;
    if (written == 0)
        *reason = QStringLiteral("the backup's copy is empty (0 of %1 bytes)").arg(job.size);
    else
        *reason = QStringLiteral(
            "the backup's copy is shorter than its record (%1 of %2 bytes); the %1 bytes are kept")
                      .arg(written)
                      .arg(job.size);
    return false;
}

// Several workers may need the same folder at once, so the whole step is locked. m_foldersReady
// spares the system calls after the first use of each of the 256 possible names.
bool DecryptRun::ensureHashFolder(const QString &name)
{
    std::lock_guard lock(m_folderMutex);
    if (m_foldersReady.contains(name))
        return true;
    const QString path = m_destination + u'/' + name;
    const QByteArray native = QFile::encodeName(path);
    // Only folders made here are noted for removal; one that was already there is used but not
    // listed.
    if (::mkdir(native.constData(), 0755) == 0) {
        m_foldersCreated.append(name);
    } else {
        // An existing entry must be a real folder: a link could lead outside the destination.
        struct stat st
        {
        };
        if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
    }
    m_foldersReady.insert(name);
    return true;
}

// lstat() describes a link itself rather than its target, so links are dealt with apart. path is
// set only for Regular, and a failed lstat() counts as Absent.
DecryptRun::Source DecryptRun::sourceFile(const QString &relative, QString *path) const
{
    const QString full = m_source + u'/' + relative;
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(full).constData(), &st) != 0)
        return Source::Absent;
    if (S_ISREG(st.st_mode)) {
        *path = full;
        return Source::Regular;
    }
    if (S_ISDIR(st.st_mode))
        return Source::Folder;
    // A link is followed only while it stays inside the backup.
    const QString inside = S_ISLNK(st.st_mode) ? SafeFile::resolveInside(full, m_source) : QString();
    // The link's target is examined in turn, because it may be a folder or missing. Those cases
    // end as Refused, like sockets and devices.
    if (!inside.isEmpty() && ::stat(QFile::encodeName(inside).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        *path = inside;
        return Source::Regular;
    }
    return Source::Refused;
}

bool DecryptRun::copyTopFile(const QString &name)
{
    QString source;
    if (sourceFile(name, &source) != Source::Regular)
        return fail(QStringLiteral("%1 is not a file of the backup.").arg(name));
    const int fd = VaultCipher::createNewOutput(QDir(m_destination).filePath(name));
    if (fd < 0)
        return fail(QStringLiteral("%1 could not be written to the destination.").arg(name));
    // Noted before the copying starts, so that a half-copied file is removed as well.
    m_topFilesWritten.append(name);
    const VaultCipher::Status status = VaultCipher::copyFile(source, fd, {});
    if (!VaultCipher::closeOutput(fd) || status != VaultCipher::Status::Ok)
        return fail(QStringLiteral("%1 could not be copied.").arg(name));
    return true;
}

bool DecryptRun::writeManifestPlist(const QByteArray &manifestPlist)
{
    const int fd = VaultCipher::createNewOutput(QDir(m_destination).filePath(kManifestPlist));
    if (fd < 0)
        return fail(QStringLiteral("Manifest.plist could not be written to the destination."));
    m_topFilesWritten.append(kManifestPlist);
    qsizetype done = 0;
    // write() may take only a part or be interrupted by a signal, so it is repeated with what is
    // left.
    while (done < manifestPlist.size()) {
        const ssize_t n = ::write(fd, manifestPlist.constData() + done, size_t(manifestPlist.size() - done));
        if (n <= 0 && errno != EINTR)
            break;
        if (n > 0)
            done += n;
    }
    const bool closed = VaultCipher::closeOutput(fd);
    if (done != manifestPlist.size() || !closed)
        return fail(QStringLiteral("Manifest.plist could not be written to the destination."));
    return true;
}

// Works from the run's own records and not from a listing, so entries it did not make stay. Files
// go first, then the two-digit folders, then the destination, because rmdir() takes only empty
// folders.
void DecryptRun::removePartialOutput()
{
    if (!m_destinationChecked)
        return;
    // m_written is null when the run ended before processFiles(); no job has created a file then.
    for (size_t i = 0; i < m_jobs.size() && m_written; ++i) {
        const char state = m_written[i];
        if (state == WrittenHashed)
            QFile::remove(m_destination + u'/' + BackupFileId::nestedPath(m_jobs[i].fileID));
        else if (state == WrittenFlat)
            QFile::remove(m_destination + u'/' + m_jobs[i].fileID);
    }
    for (const QString &name : std::as_const(m_topFilesWritten))
        QFile::remove(QDir(m_destination).filePath(name));
    QDir destination(m_destination);
    for (const QString &name : std::as_const(m_foldersCreated))
        destination.rmdir(name); // only when empty
    // The destination goes only when this run made it (and it is empty again).
    for (const QString &folder : std::as_const(m_destinationsCreated))
        QDir().rmdir(folder);
}

void DecryptRun::addDone(qint64 bytes)
{
    // Relaxed order is enough, as no other data depends on the counter.
    if (bytes > 0)
        m_done.fetch_add(quint64(bytes), std::memory_order_relaxed);
}

// Runs only on the thread of exec(), so m_lastReported needs no lock. The value is capped at
// m_total, and an unchanged one is reported again only when forced.
void DecryptRun::reportProgress(bool force)
{
    const quint64 done = qMin<quint64>(m_done.load(), m_total);
    if (!force && done == m_lastReported)
        return;
    m_lastReported = done;
    m_callback->OnProgress(m_handle, done, m_total);
}
