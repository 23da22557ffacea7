#include "ReadOnlyLogVfs.h"

#include <sqlite3.h>

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

sqlite3_vfs *g_base = nullptr;

// A log as it stands: the same file with the same size and time.
struct LogKey
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modified = 0;
    auto operator<=>(const LogKey &) const = default;
};

bool logKey(const QByteArray &path, LogKey *key)
{
    struct stat st
    {
    };
    if (::stat(path.constData(), &st) != 0)
        return false;
    *key = {st.st_dev, st.st_ino, st.st_size, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    return true;
}

// Log indexes built by a connection, kept while a connection of their log
// is open: each region's bytes and the region size.
struct SharedIndex
{
    std::vector<QByteArray> regions;
    int regionSize = 0;
    int users = 0;
};
std::mutex g_sharedMutex;
std::map<LogKey, SharedIndex> g_shared;

// What one open file of the layer holds beside SQLite's part.
struct FileState
{
    int fd = -1;
    // The database only: its log's path and key, and the log's index in memory.
    QByteArray logPath;
    LogKey logKey;
    bool shares = false;
    std::vector<std::unique_ptr<char[]>> index;
    int regionSize = 0;
};

// The file object SQLite allocates (szOsFile bytes) and hands to xOpen.
struct LogFile
{
    sqlite3_file base;
    FileState *state;
};

FileState &stateOf(sqlite3_file *file)
{
    return *reinterpret_cast<LogFile *>(file)->state;
}

int closeFile(sqlite3_file *file)
{
    auto *self = reinterpret_cast<LogFile *>(file);
    if (self->state->shares) {
        std::lock_guard lock(g_sharedMutex);
        const auto it = g_shared.find(self->state->logKey);
        if (it != g_shared.end() && --it->second.users <= 0)
            g_shared.erase(it);
    }
    if (self->state->fd >= 0)
        ::close(self->state->fd);
    delete self->state;
    self->state = nullptr;
    return SQLITE_OK;
}

int readFile(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    const int fd = stateOf(file).fd;
    auto *out = static_cast<char *>(buffer);
    int done = 0;
    while (done < amount) {
        const ssize_t got = ::pread(fd, out + done, size_t(amount - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return SQLITE_IOERR_READ;
        if (got == 0)
            break;
        done += int(got);
    }
    if (done == amount)
        return SQLITE_OK;
    // SQLite wants the part past the end zeroed.
    std::memset(out + done, 0, size_t(amount - done));
    return SQLITE_IOERR_SHORT_READ;
}

// Nothing is ever written: a read-only connection asks for no write, and one
// that did would be refused.
int writeFile(sqlite3_file *, const void *, int, sqlite3_int64)
{
    return SQLITE_READONLY;
}

int truncateFile(sqlite3_file *, sqlite3_int64)
{
    return SQLITE_READONLY;
}

int syncFile(sqlite3_file *, int)
{
    return SQLITE_OK;
}

int fileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    struct stat st
    {
    };
    if (::fstat(stateOf(file).fd, &st) != 0)
        return SQLITE_IOERR_FSTAT;
    *size = st.st_size;
    return SQLITE_OK;
}

// Locks are this connection's own: the files are read, never changed, so
// there is nothing to agree on with other processes, and a lock on the
// backup's files is not left to others to see.
int lockFile(sqlite3_file *, int)
{
    return SQLITE_OK;
}

int checkReservedLock(sqlite3_file *, int *reserved)
{
    *reserved = 0;
    return SQLITE_OK;
}

int fileControl(sqlite3_file *, int, void *)
{
    return SQLITE_NOTFOUND;
}

int sectorSize(sqlite3_file *)
{
    return 4096;
}

int deviceCharacteristics(sqlite3_file *)
{
    return 0;
}

// The log's index, which SQLite otherwise keeps in a "-shm" file beside the
// database: regions of the connection's memory, zeroed when made, so SQLite
// builds the index from the log on first read.
int mapIndex(sqlite3_file *file, int region, int regionSize, int, void volatile **mapped)
{
    FileState &state = stateOf(file);
    auto &index = state.index;
    if (region < 0 || regionSize <= 0 || (state.regionSize && regionSize != state.regionSize))
        return SQLITE_IOERR_SHMMAP;
    state.regionSize = regionSize;
    while (int(index.size()) <= region) {
        index.push_back(std::make_unique<char[]>(size_t(regionSize)));
        std::memset(index.back().get(), 0, size_t(regionSize));
    }
    *mapped = index[size_t(region)].get();
    return SQLITE_OK;
}

int lockIndex(sqlite3_file *, int, int, int)
{
    return SQLITE_OK;
}

void indexBarrier(sqlite3_file *)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

int unmapIndex(sqlite3_file *file, int)
{
    stateOf(file).index.clear();
    return SQLITE_OK;
}

const sqlite3_io_methods kMethods = {
    2, // with the index calls, without memory mapping
    closeFile,
    readFile,
    writeFile,
    truncateFile,
    syncFile,
    fileSize,
    lockFile,
    lockFile,
    checkReservedLock,
    fileControl,
    sectorSize,
    deviceCharacteristics,
    mapIndex,
    lockIndex,
    indexBarrier,
    unmapIndex,
    nullptr,
    nullptr,
};

bool endsWith(const char *name, const char *suffix)
{
    const size_t length = std::strlen(name), tail = std::strlen(suffix);
    return length >= tail && std::strcmp(name + length - tail, suffix) == 0;
}

int openFile(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    file->pMethods = nullptr;
    // SQLite's own temporary files (sorting, temporary tables) are made by
    // the system's layer in the temporary folder, as always.
    if (!name || !(flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL)))
        return (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL))
            ? SQLITE_CANTOPEN
            : g_base->xOpen(g_base, name, file, flags, outFlags);
    QByteArray path;
    QByteArray logPath;
    if (flags & SQLITE_OPEN_MAIN_DB) {
        path = QByteArray(name);
        logPath = QByteArray(sqlite3_uri_parameter(name, ReadOnlyLogVfs::kLogParameter));
        if (logPath.isEmpty())
            return SQLITE_CANTOPEN;
    } else {
        // The log named when its database was opened through this layer.
        sqlite3_file *database = sqlite3_database_file_object(name);
        if (!database || database->pMethods != &kMethods)
            return SQLITE_CANTOPEN;
        path = stateOf(database).logPath;
    }
    // Regular files only: a pipe or device put in a file's place is not
    // waited on (O_NONBLOCK) and not read.
    int fd = -1;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    struct stat st
    {
    };
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0)
        return SQLITE_CANTOPEN;
    auto *self = reinterpret_cast<LogFile *>(file);
    self->state = new FileState;
    self->state->fd = fd;
    // The index another connection built of this very log, if any.
    if (!logPath.isEmpty() && logKey(logPath, &self->state->logKey)) {
        std::lock_guard lock(g_sharedMutex);
        SharedIndex &shared = g_shared[self->state->logKey];
        ++shared.users;
        self->state->shares = true;
        self->state->regionSize = shared.regionSize;
        for (const QByteArray &bytes : shared.regions) {
            self->state->index.push_back(std::make_unique<char[]>(size_t(bytes.size())));
            std::memcpy(self->state->index.back().get(), bytes.constData(), size_t(bytes.size()));
        }
    }
    self->state->logPath = std::move(logPath);
    file->pMethods = &kMethods;
    if (outFlags)
        *outFlags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    return SQLITE_OK;
}

// No file is ever removed (SQLite asks to remove a log beside an empty
// database; the log here is the backup's).
int deleteFile(sqlite3_vfs *, const char *, int)
{
    return SQLITE_OK;
}

// The log named by the database is there (opening it fails otherwise); no
// rollback journal belongs to a database read this way.
int access(sqlite3_vfs *, const char *name, int flags, int *result)
{
    if (endsWith(name, "-wal")) {
        *result = flags == SQLITE_ACCESS_READWRITE ? 0 : 1;
        return SQLITE_OK;
    }
    if (endsWith(name, "-journal")) {
        *result = 0;
        return SQLITE_OK;
    }
    return g_base->xAccess(g_base, name, flags, result);
}

int fullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return g_base->xFullPathname(g_base, name, size, out);
}

void *dlOpen(sqlite3_vfs *, const char *name)
{
    return g_base->xDlOpen(g_base, name);
}

void dlError(sqlite3_vfs *, int size, char *message)
{
    g_base->xDlError(g_base, size, message);
}

void (*dlSym(sqlite3_vfs *, void *library, const char *symbol))(void)
{
    return g_base->xDlSym(g_base, library, symbol);
}

void dlClose(sqlite3_vfs *, void *library)
{
    g_base->xDlClose(g_base, library);
}

int randomness(sqlite3_vfs *, int size, char *out)
{
    return g_base->xRandomness(g_base, size, out);
}

int sleepFor(sqlite3_vfs *, int microseconds)
{
    return g_base->xSleep(g_base, microseconds);
}

int currentTime(sqlite3_vfs *, double *now)
{
    return g_base->xCurrentTime(g_base, now);
}

int lastError(sqlite3_vfs *, int size, char *message)
{
    return g_base->xGetLastError(g_base, size, message);
}

int currentTimeInt64(sqlite3_vfs *, sqlite3_int64 *now)
{
    return g_base->xCurrentTimeInt64 ? g_base->xCurrentTimeInt64(g_base, now) : SQLITE_ERROR;
}

} // namespace

void ReadOnlyLogVfs::shareIndex(sqlite3 *db)
{
    sqlite3_file *file = nullptr;
    if (!db || sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
        || file->pMethods != &kMethods)
        return;
    const FileState &state = stateOf(file);
    if (!state.shares || state.index.empty() || state.regionSize <= 0)
        return;
    std::lock_guard lock(g_sharedMutex);
    const auto it = g_shared.find(state.logKey);
    if (it == g_shared.end() || !it->second.regions.empty())
        return;
    it->second.regionSize = state.regionSize;
    for (const auto &region : state.index)
        it->second.regions.push_back(QByteArray(region.get(), state.regionSize));
}

const char *ReadOnlyLogVfs::name()
{
    static sqlite3_vfs vfs {};
    static const char *registered = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        g_base = sqlite3_vfs_find(nullptr);
        if (!g_base || g_base->iVersion < 2)
            return;
        vfs.iVersion = 2;
        vfs.szOsFile = std::max(int(sizeof(LogFile)), g_base->szOsFile);
        vfs.mxPathname = g_base->mxPathname;
        vfs.zName = "kovamir-readonly-log";
        vfs.xOpen = openFile;
        vfs.xDelete = deleteFile;
        vfs.xAccess = access;
        vfs.xFullPathname = fullPathname;
        vfs.xDlOpen = dlOpen;
        vfs.xDlError = dlError;
        vfs.xDlSym = dlSym;
        vfs.xDlClose = dlClose;
        vfs.xRandomness = randomness;
        vfs.xSleep = sleepFor;
        vfs.xCurrentTime = currentTime;
        vfs.xGetLastError = lastError;
        vfs.xCurrentTimeInt64 = currentTimeInt64;
        if (sqlite3_vfs_register(&vfs, 0) == SQLITE_OK)
            registered = vfs.zName;
    });
    return registered;
}
