#pragma once

#include "Foundation/SqliteDatabase.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

// The files of one backup as its manifest lists them: Manifest.db (iOS 10 and
// later) or Manifest.mbdb (iOS 9 and earlier), or a plain list of files handed
// over one by one (a device backup in progress, an exported folder). Paths in
// the manifest are data from the device: they only ever select an entry; the
// file read is always the entry's hashed name inside the backup folder (or a
// path the parser itself was given).
class BackupIndex
{
public:
    // A file ID as its 20 bytes: the 40 hex digits of its name.
    struct FileKey
    {
        std::array<quint8, 20> bytes {};
        friend bool operator==(const FileKey &, const FileKey &) = default;
        friend auto operator<=>(const FileKey &, const FileKey &) = default;
        friend size_t qHash(const FileKey &key, size_t seed = 0) noexcept
        {
            return qHashBits(key.bytes.data(), key.bytes.size(), seed);
        }
    };

    struct Entry
    {
        QString domain;
        QString relativePath;
        FileKey id {}; // the stored name
        int flags = 0; // 1 file, 2 folder, 4 link

        // The stored name: 40 lower-case hex digits.
        QString fileID() const;
    };

    BackupIndex();
    ~BackupIndex();

    // Reads the manifest of a backup folder. Manifest.db is read in place
    // (nothing is written beside it), or through a copy in workFolder when a
    // log or journal lies beside it. With domains given, only the files of
    // those domains are read now (through Manifest.db's index on domain where
    // it has one); a lookup in any other domain reads that domain when first
    // asked. Manifest.mbdb is always read whole. False with an error text
    // when neither manifest can be read.
    bool openBackup(const QString &backupPath, const QString &workFolder, QString *error,
        const std::optional<QStringList> &domains = std::nullopt);
    // A list of files instead of a manifest.
    void addFile(const QString &domain, const QString &relativePath, const QString &localPath);

    QString backupPath() const { return m_backupPath; }
    QString productVersion() const { return m_productVersion; }
    int majorVersion() const;
    bool isEncrypted() const { return m_encrypted; }
    bool usesManifestDb() const { return m_manifestDb != nullptr; }
    int count() const { return int(m_entries.size()); }
    // Every file of the manifest, in manifest order (read whole on first
    // call when openBackup read only some domains).
    const QList<Entry> &entries() const;

    const Entry *find(const QString &domain, const QString &relativePath) const;
    // Regular files of a domain whose path starts with prefix, in manifest order.
    QList<const Entry *> filesUnder(const QString &domain, const QString &prefix) const;
    // Where the entry's content is on this computer: a regular file inside
    // the backup folder (a link is followed only while it stays inside).
    // Empty when it is not there; refused is set when something is there but
    // may not be read (a pipe, a device, a link leading out of the backup).
    QString localPath(const Entry &entry, bool *refused = nullptr) const;
    QString localPath(const QString &domain, const QString &relativePath, bool *refused = nullptr) const;
    // The same answer as localPath, for readers that look up many files: a
    // regular file is found in one listing of the backup folder, and only
    // anything else costs file-system calls.
    QString listedPath(const QString &domain, const QString &relativePath) const;

    // Files of the backup that could not be read or were read only in part
    // (Info.plist, Manifest.plist, the manifest itself), found by openBackup.
    struct Problem
    {
        QString file;
        QString reason;
        bool damaged = false; // read in part; else refused or not read at all
    };
    const QList<Problem> &problems() const { return m_problems; }
    // How many times localPath refused a file so far.
    int refusedFiles() const { return m_refused.load(); }
    // Whether Manifest.db was found damaged while reading a domain or the
    // whole list after openBackup (its problems() only tell of what it read).
    bool damagedLater() const { return m_damagedLater.load(); }
    // Where the entry's content is and its size, answered from one listing of
    // the backup folder (regular files only) and the manifest's record rather
    // than file-system calls per file: for readers that go through tens of
    // thousands of files. Empty when the content is not there.
    QString storedFile(const Entry &entry, qint64 *size) const;
    // Lists the backup folder now, if not done yet (a reader starts it on a
    // thread while it reads its database; storedFile waits for it).
    void prepareListing() const { listStored(); }
    // The sizes of many stored files (-1 for one not there), asked of each
    // folder by name rather than by full path; stops early (the rest -1) when
    // stopped answers true.
    QList<qint64> storedSizes(
        const QList<const Entry *> &entries, const std::function<bool()> &stopped) const;
    // A record of Manifest.db that cannot stand for a file of the backup: a
    // malformed file ID, a path that leaves its domain, a kind other than
    // file, folder or link, a path listed a second time. Such a record is
    // not an entry: nothing is read through it.
    struct DamagedRecord
    {
        QString domain;
        QString relativePath;
    };
    // The damaged records read so far of a domain whose path starts with
    // prefix that no one took before: a reader that reports them takes them.
    QList<DamagedRecord> takeDamaged(const QString &domain, const QString &prefix) const;
    // How many damaged records read so far no reader took.
    int untakenDamaged() const;
    // Whether Manifest.db was read and lists no file at all, while the backup
    // folder holds stored files (openBackup then fails).
    bool listsNothing() const { return m_listsNothing; }
    // Whether Manifest.db is whole: not shorter than its header says, and,
    // when it was read whole, passing SQLite's check of every page on a
    // connection of its own (it may run beside the readers). True when there
    // is no Manifest.db; stopped ends it early (true).
    bool checkManifest(const std::function<bool()> &stopped) const;

    // Size and dates from the manifest's record (the keyed archive of
    // Manifest.db is read on demand).
    void loadFileInfo(const Entry &entry, qint64 *size, qint64 *modified, qint64 *created) const;

    // The 20 bytes of a name of exactly 40 hex digits (either case); false
    // for anything else.
    static bool fileKey(QStringView text, FileKey *key);
    // The same for a stored name: exactly 40 hex digits ended by a zero byte.
    static bool nameFileKey(const char *name, FileKey *key);

private:
    // A regular file of the backup folder named by a file ID, and whether it
    // is kept under its two-digit folder.
    struct StoredFile
    {
        FileKey id;
        bool nested;
    };
    // Size and dates of a file as Manifest.mbdb records them (Manifest.db
    // keeps them in its file records, read on demand).
    struct FileInfo
    {
        qint64 size = -1;
        qint64 modified = 0; // Unix seconds, 0 unknown
        qint64 created = 0;
    };
    // The files of one domain read after openBackup.
    struct DomainFiles
    {
        QList<Entry> entries;
        QHash<QString, int> byPath;
    };

    bool readManifestDb(const QString &path, const QString &workFolder,
        const std::optional<QStringList> &domains, QString *error);
    bool readFiles(const QStringList *domains, QList<Entry> *entries, QString *error) const;
    void addDamaged(const QString &domain, const QString &relativePath) const;
    bool holdsStoredFiles() const;
    const DomainFiles &laterDomain(const QString &domain) const;
    bool readManifestMbdb(const QString &path, QString *error);
    void index();
    QString fileInside(const QString &relative, bool *refused) const;
    // The listing of the backup folder's entry for a file ID, or null.
    const StoredFile *stored(const FileKey &id) const;
    QString storedPath(const QString &folder, const FileKey &id, bool nested) const;
    // Where a file of a list handed over is, empty for any other.
    QString handedPath(const Entry &entry) const;
    // What Manifest.mbdb recorded for an entry of m_entries; unknown for any other.
    FileInfo mbdbInfo(const Entry &entry) const;
    QString topFile(const QString &name);
    void listStored() const;
    QVariantMap readTopPlist(const QString &name);

    QString m_backupPath;
    QString m_root; // m_backupPath with its links resolved
    QList<Problem> m_problems;
    mutable std::atomic<int> m_refused {0};
    QString m_productVersion;
    bool m_encrypted = false;
    QList<Entry> m_entries;
    QList<FileInfo> m_mbdbInfo; // one per entry when read from Manifest.mbdb, else empty
    QHash<QString, QHash<QString, int>> m_byKey; // domain -> relative path -> entry
    std::unique_ptr<SqliteDatabase> m_manifestDb;
    mutable std::once_flag m_listingOnce;
    mutable std::vector<StoredFile> m_stored; // sorted by id
    // Where the files of a list handed over are, by file ID.
    QHash<FileKey, QString> m_handed;
    mutable std::mutex m_recordMutex;
    mutable std::unique_ptr<SqliteQuery> m_recordQuery; // the file record by fileID, kept prepared
    // Manifest.db was read for some domains only (m_byKey holds each of them,
    // with or without files): the others are read on demand.
    bool m_someDomains = false;
    mutable std::mutex m_laterMutex; // taken before m_recordMutex
    mutable std::unordered_map<QString, std::unique_ptr<DomainFiles>> m_later;
    mutable bool m_allRead = false;
    mutable QList<Entry> m_all;
    mutable std::atomic<bool> m_damagedLater {false};
    bool m_listsNothing = false;
    bool m_manifestCopied = false; // read through a copy in the working folder
    mutable std::mutex m_damagedMutex;
    mutable QList<DamagedRecord> m_damaged;
    mutable QList<bool> m_damagedTaken; // one per m_damaged
};
