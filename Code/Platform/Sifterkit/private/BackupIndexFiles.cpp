// The backup's stored files: file IDs as bytes and names, the listing of
// the backup folder, and where each file of the index lies in it.

#include "BackupIndex.h"

#include "ManifestFileRecord.h"
#include "ParseUtil.h"

#include "Foundation/BackupFileId.h"
#include "Foundation/PropertyList.h"
#include "Foundation/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

// Runs work on up to four threads at once (this one among them) and waits for
// them: for file-system calls on many folders, which the kernel answers in
// parallel.
void runOnFewThreads(const std::function<void()> &work)
{
    std::vector<std::thread> others;
    for (int t = 1; t < qBound(1, QThread::idealThreadCount(), 4); ++t)
        others.emplace_back(work);
    work();
    for (std::thread &other : others)
        other.join();
}

int hexValue(char16_t u)
{
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The 20 bytes of the 40 hex digits (either case) text starts with.
template <typename Char> bool parseFileKey(const Char *text, BackupIndex::FileKey *key)
{
    for (int i = 0; i < 20; ++i) {
        const int high = hexValue(char16_t(std::make_unsigned_t<Char>(text[2 * i])));
        if (high < 0)
            return false; // also the end of a shorter name
        const int low = hexValue(char16_t(std::make_unsigned_t<Char>(text[2 * i + 1])));
        if (low < 0)
            return false;
        key->bytes[size_t(i)] = quint8((high << 4) | low);
    }
    return true;
}

// A name of exactly 40 hex digits (either case), ended by a zero byte, as
// its 20 bytes.
bool readFileKey(const char *name, BackupIndex::FileKey *key)
{
    return parseFileKey(name, key) && name[40] == '\0';
}

constexpr char kHexDigits[] = "0123456789abcdef";

// The stored name of a file ID, in lower case and ended by a zero byte.
void writeFileName(const BackupIndex::FileKey &key, char name[41])
{
    for (size_t i = 0; i < 20; ++i) {
        name[2 * i] = kHexDigits[key.bytes[i] >> 4];
        name[2 * i + 1] = kHexDigits[key.bytes[i] & 15];
    }
    name[40] = '\0';
}

} // namespace

bool BackupIndex::nameFileKey(const char *name, FileKey *key)
{
    return readFileKey(name, key);
}

bool BackupIndex::fileKey(QStringView text, FileKey *key)
{
    return text.size() == 40 && parseFileKey(text.utf16(), key);
}

QString BackupIndex::Entry::fileID() const
{
    char name[41];
    writeFileName(id, name);
    return QString::fromLatin1(name, 40);
}

QString BackupIndex::fileInside(const QString &relative, bool *refused) const
{
    if (m_root.isEmpty())
        return QString();
    // The usual case costs two lstat calls: a real folder holding a regular
    // file, both under the backup's resolved path.
    const QString full = m_root + QLatin1Char('/') + relative;
    const qsizetype slash = relative.indexOf(QLatin1Char('/'));
    struct stat st
    {
    };
    bool links = false;
    if (slash > 0) {
        if (::lstat(QFile::encodeName(m_root + QLatin1Char('/') + relative.left(slash)).constData(), &st)
            != 0)
            return QString();
        if (S_ISLNK(st.st_mode))
            links = true;
        else if (!S_ISDIR(st.st_mode))
            return QString();
    }
    if (::lstat(QFile::encodeName(full).constData(), &st) != 0)
        return QString();
    if (!links && S_ISREG(st.st_mode))
        return full;
    if (!links && !S_ISLNK(st.st_mode)) {
        *refused = true; // a pipe, device, socket or folder
        return QString();
    }
    // A link is followed only while it stays inside the backup.
    const QString resolved = SafeFile::resolveInside(full, m_root);
    if (resolved.isEmpty() || ::stat(QFile::encodeName(resolved).constData(), &st) != 0
        || !S_ISREG(st.st_mode)) {
        *refused = true;
        return QString();
    }
    return resolved;
}

QString BackupIndex::localPath(const Entry &entry, bool *refused) const
{
    bool ignored = false;
    bool &isRefused = refused ? *refused : ignored;
    isRefused = false;
    const QString handed = handedPath(entry);
    if (!handed.isEmpty()) {
        // Files handed over one by one come from our own folders: only
        // regular files, never through a link.
        struct stat st
        {
        };
        if (::lstat(QFile::encodeName(handed).constData(), &st) != 0)
            return QString();
        isRefused = !S_ISREG(st.st_mode);
        if (isRefused)
            m_refused.fetch_add(1);
        return isRefused ? QString() : handed;
    }
    if (m_backupPath.isEmpty())
        return QString();
    // iOS 10 and later keep files under the first two digits of their name.
    const QString fileID = entry.fileID();
    QString found = fileInside(BackupFileId::nestedPath(fileID), &isRefused);
    if (found.isEmpty() && !isRefused)
        found = fileInside(fileID, &isRefused);
    if (isRefused)
        m_refused.fetch_add(1);
    return found;
}

// The regular files of the backup folder and of its two-digit folders, by
// name, listed once; links and anything else are not content. The 256
// folders are read by a few threads at once, each folder's list sorted as it
// is read: a folder holds the IDs of its own first byte, so the lists in
// folder order are the sorted whole.
void BackupIndex::listStored() const
{
    std::call_once(m_listingOnce, [this] {
        const auto before = [](const StoredFile &a, const StoredFile &b) {
            // A file ID found both under its two-digit folder and directly in
            // the backup folder counts as nested.
            return a.id != b.id ? a.id < b.id : a.nested && !b.nested;
        };
        auto list = [&before](const QString &folder, bool nested, std::vector<StoredFile> &into) {
            // A two-digit folder that is a link is not listed: its files are
            // found through localPath, which follows links only inside.
            const int fd = ::open(QFile::encodeName(folder).constData(),
                O_RDONLY | O_DIRECTORY | O_CLOEXEC | (nested ? O_NOFOLLOW : 0));
            DIR *dir = fd < 0 ? nullptr : ::fdopendir(fd);
            if (!dir) {
                if (fd >= 0)
                    ::close(fd);
                return;
            }
            while (const dirent *item = ::readdir(dir)) {
                // Only a name of 40 hex digits (either case) names a file ID.
                StoredFile file {{}, nested};
                if (!readFileKey(item->d_name, &file.id))
                    continue;
                bool regular = item->d_type == DT_REG;
                if (item->d_type == DT_UNKNOWN) {
                    struct stat info;
                    regular = ::fstatat(::dirfd(dir), item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
                        && S_ISREG(info.st_mode);
                }
                if (regular)
                    into.push_back(file);
            }
            ::closedir(dir);
            std::sort(into.begin(), into.end(), before);
        };
        std::vector<std::vector<StoredFile>> folders(257);
        std::atomic<int> next {0};
        auto work = [&] {
            for (int i = next++; i <= 256; i = next++) {
                if (i == 256)
                    list(m_backupPath, false, folders[256]);
                else
                    list(m_backupPath + QLatin1Char('/') + QLatin1Char(kHexDigits[i >> 4])
                            + QLatin1Char(kHexDigits[i & 15]),
                        true, folders[size_t(i)]);
            }
        };
        runOnFewThreads(work);
        m_stored.clear();
        m_stored.reserve(size_t(m_entries.size()));
        for (int i = 0; i < 256; ++i)
            m_stored.insert(m_stored.end(), folders[size_t(i)].begin(), folders[size_t(i)].end());
        const auto nestedEnd = m_stored.insert(m_stored.end(), folders[256].begin(), folders[256].end());
        std::inplace_merge(m_stored.begin(), nestedEnd, m_stored.end(), before);
        // A file whose name does not start with its folder's digits.
        if (!std::is_sorted(m_stored.begin(), m_stored.end(), before))
            std::sort(m_stored.begin(), m_stored.end(), before);
        m_stored.erase(std::unique(m_stored.begin(), m_stored.end(),
                           [](const StoredFile &a, const StoredFile &b) { return a.id == b.id; }),
            m_stored.end());
        m_stored.shrink_to_fit();
    });
}

const BackupIndex::StoredFile *BackupIndex::stored(const FileKey &id) const
{
    listStored();
    const auto it = std::lower_bound(m_stored.begin(), m_stored.end(), id,
        [](const StoredFile &file, const FileKey &key) { return file.id < key; });
    return it != m_stored.end() && it->id == id ? &*it : nullptr;
}

QString BackupIndex::storedPath(const QString &folder, const FileKey &id, bool nested) const
{
    char name[41];
    writeFileName(id, name);
    QString path = folder + QLatin1Char('/');
    if (nested)
        path += QLatin1StringView(name, 2) + QLatin1Char('/');
    return path + QLatin1StringView(name, 40);
}

QString BackupIndex::handedPath(const Entry &entry) const
{
    return m_handed.isEmpty() ? QString() : m_handed.value(entry.id);
}

BackupIndex::FileInfo BackupIndex::mbdbInfo(const Entry &entry) const
{
    if (m_mbdbInfo.isEmpty())
        return {};
    const Entry *first = m_entries.constData();
    const Entry *end = first + m_entries.size();
    if (std::less<const Entry *>()(&entry, first) || !std::less<const Entry *>()(&entry, end))
        return {};
    const qsizetype i = &entry - first;
    return i < m_mbdbInfo.size() ? m_mbdbInfo.at(i) : FileInfo {};
}

QList<qint64> BackupIndex::storedSizes(
    const QList<const Entry *> &entries, const std::function<bool()> &stopped) const
{
    QList<qint64> sizes(entries.size(), -1);
    if (m_backupPath.isEmpty()) {
        for (qsizetype i = 0; i < entries.size(); ++i)
            storedFile(*entries.at(i), &sizes[i]);
        return sizes;
    }
    // By folder: each folder is opened once and its files asked by name.
    QList<qsizetype> byFolder[257];
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry &entry = *entries.at(i);
        if (mbdbInfo(entry).size >= 0 || !handedPath(entry).isEmpty()) {
            storedFile(entry, &sizes[i]);
            continue;
        }
        const StoredFile *found = stored(entry.id);
        if (!found)
            continue;
        // The two-digit folder is named after the first byte.
        byFolder[found->nested ? entry.id.bytes[0] : 256].append(i);
    }
    // Folders are asked by a few threads at once; each writes its own entries' sizes.
    qint64 *const found = sizes.data();
    std::atomic<int> next {0};
    auto work = [&] {
        for (int folder = next++; folder <= 256; folder = next++) {
            if (byFolder[folder].isEmpty())
                continue;
            if (stopped && stopped())
                break;
            const QString path = folder < 256 ? m_backupPath + QLatin1Char('/')
                    + QLatin1Char(kHexDigits[folder >> 4]) + QLatin1Char(kHexDigits[folder & 15])
                                              : m_backupPath;
            const int dir = ::open(QFile::encodeName(path).constData(),
                O_RDONLY | O_DIRECTORY | O_CLOEXEC | (folder < 256 ? O_NOFOLLOW : 0));
            if (dir < 0)
                continue;
            for (qsizetype i : std::as_const(byFolder[folder])) {
                char name[41];
                writeFileName(entries.at(i)->id, name);
                struct stat info;
                if (::fstatat(dir, name, &info, 0) == 0)
                    found[i] = qint64(info.st_size);
            }
            ::close(dir);
        }
    };
    runOnFewThreads(work);
    return sizes;
}

QString BackupIndex::storedFile(const Entry &entry, qint64 *size) const
{
    if (m_backupPath.isEmpty() || !handedPath(entry).isEmpty()) {
        const QString path = localPath(entry);
        if (size)
            *size = path.isEmpty() ? -1 : QFileInfo(path).size();
        return path;
    }
    const StoredFile *found = stored(entry.id);
    if (!found) {
        if (size)
            *size = -1;
        return QString();
    }
    const QString path = storedPath(m_backupPath, entry.id, found->nested);
    if (size) {
        // One call for the size (reading the manifest record costs more).
        const qint64 recorded = mbdbInfo(entry).size;
        struct stat info;
        *size = recorded >= 0                                         ? recorded
            : ::stat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_size)
                                                                      : -1;
    }
    return path;
}

QString BackupIndex::localPath(const QString &domain, const QString &relativePath, bool *refused) const
{
    if (refused)
        *refused = false;
    const Entry *entry = find(domain, relativePath);
    return entry ? localPath(*entry, refused) : QString();
}

QString BackupIndex::listedPath(const QString &domain, const QString &relativePath) const
{
    const Entry *entry = find(domain, relativePath);
    if (!entry)
        return QString();
    if (!m_backupPath.isEmpty() && !m_root.isEmpty() && handedPath(*entry).isEmpty()) {
        if (const StoredFile *found = stored(entry->id))
            return storedPath(m_root, entry->id, found->nested);
    }
    return localPath(*entry);
}

void BackupIndex::loadFileInfo(const Entry &entry, qint64 *size, qint64 *modified, qint64 *created) const
{
    const FileInfo info = mbdbInfo(entry);
    qint64 s = info.size, m = info.modified, c = info.created;
    if (m_manifestDb && s < 0) {
        // Readers run in parallel and the manifest has one connection.
        std::lock_guard lock(m_recordMutex);
        if (!m_recordQuery)
            m_recordQuery = std::make_unique<SqliteQuery>(
                *m_manifestDb, QStringLiteral("SELECT file FROM Files WHERE fileID = ?1"));
        m_recordQuery->reset();
        m_recordQuery->bind(1, entry.fileID());
        ManifestFileRecord record;
        if (m_recordQuery->step() && ManifestFileRecord::read(m_recordQuery->blob(0), &record)) {
            s = record.size;
            m = record.modified;
            c = record.created;
        }
        m_recordQuery->reset();
    }
    if (s < 0) {
        const QString path = localPath(entry);
        if (!path.isEmpty())
            s = QFileInfo(path).size();
    }
    if (size)
        *size = s;
    if (modified)
        *modified = m;
    if (created)
        *created = c;
}

bool BackupIndex::holdsStoredFiles() const
{
    // One stored name of 40 hex digits under a two-digit folder is enough.
    for (int i = 0; i < 256; ++i) {
        const QString folder = m_backupPath + QLatin1Char('/') + QLatin1Char(kHexDigits[i >> 4])
            + QLatin1Char(kHexDigits[i & 15]);
        DIR *dir = ::opendir(QFile::encodeName(folder).constData());
        if (!dir)
            continue;
        bool found = false;
        FileKey key;
        while (const dirent *item = ::readdir(dir)) {
            if (readFileKey(item->d_name, &key)) {
                found = true;
                break;
            }
        }
        ::closedir(dir);
        if (found)
            return true;
    }
    return false;
}
