#include "BackupIndex.h"

#include "ManifestFileRecord.h"
#include "ParseUtil.h"

#include "Foundation/BackupFileId.h"
#include "Foundation/PropertyList.h"
#include "Foundation/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace {

// Manifest.mbdb is read whole; real ones stay far below this.
constexpr qint64 kMaxMbdbSize = 512 * 1024 * 1024;

// Reader of the big-endian records of Manifest.mbdb.
class MbdbReader
{
public:
    explicit MbdbReader(const QByteArray &data)
        : m_data(data)
    { }
    bool atEnd() const { return m_pos >= m_data.size(); }
    bool ok() const { return m_ok; }
    quint64 number(int bytes)
    {
        if (m_pos + bytes > m_data.size()) {
            m_ok = false;
            m_pos = m_data.size();
            return 0;
        }
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | quint8(m_data.at(m_pos + i));
        m_pos += bytes;
        return value;
    }
    // A string: 16-bit length, 0xFFFF for none.
    QByteArray string()
    {
        const quint64 length = number(2);
        if (!m_ok || length == 0xFFFF)
            return QByteArray();
        if (m_pos + qint64(length) > m_data.size()) {
            m_ok = false;
            m_pos = m_data.size();
            return QByteArray();
        }
        const QByteArray value = m_data.mid(m_pos, qsizetype(length));
        m_pos += qsizetype(length);
        return value;
    }
    void skip(int bytes) { number(bytes); }

private:
    const QByteArray &m_data;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

} // namespace

BackupIndex::BackupIndex() = default;
BackupIndex::~BackupIndex() = default;

int BackupIndex::majorVersion() const
{
    return m_productVersion.section(QLatin1Char('.'), 0, 0).toInt();
}

QString BackupIndex::topFile(const QString &name)
{
    const QString path = m_backupPath + QLatin1Char('/') + name;
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QString(); // not there
    bool refused = false;
    const QString inside = fileInside(name, &refused);
    if (refused)
        m_problems << Problem {name, QStringLiteral("not a regular file of the backup"), false};
    return inside;
}

QVariantMap BackupIndex::readTopPlist(const QString &name)
{
    const QString path = topFile(name);
    if (path.isEmpty())
        return {};
    QString error;
    const QVariant value = PropertyList::readFile(path, &error);
    // A file that could not even be read whole (too large, unreadable) is
    // reported; one that is merely not a property list is ignored as before.
    if (!value.isValid() && !error.isEmpty() && !error.startsWith(QLatin1String("not a property list")))
        m_problems << Problem {name, error, false};
    return value.toMap();
}

bool BackupIndex::openBackup(const QString &backupPath, const QString &workFolder, QString *error,
    const std::optional<QStringList> &domains)
{
    m_backupPath = QDir::cleanPath(backupPath);
    m_root = QFileInfo(m_backupPath).canonicalFilePath();
    m_entries.clear();
    m_mbdbInfo.clear();
    m_byKey.clear();
    m_recordQuery.reset();
    m_manifestDb.reset();
    m_handed.clear();
    m_problems.clear();
    m_refused = 0;
    m_someDomains = false;
    {
        std::lock_guard lock(m_laterMutex);
        m_later.clear();
        m_all.clear();
        m_allRead = false;
    }
    m_damagedLater = false;
    m_listsNothing = false;
    {
        std::lock_guard lock(m_damagedMutex);
        m_damaged.clear();
        m_damagedTaken.clear();
    }

    const QVariantMap info = readTopPlist(QStringLiteral("Info.plist"));
    m_productVersion = info.value(QStringLiteral("Product Version")).toString();
    const QVariantMap manifest = readTopPlist(QStringLiteral("Manifest.plist"));
    m_encrypted = manifest.value(QStringLiteral("IsEncrypted")).toBool();
    if (m_productVersion.isEmpty()) {
        const QVariantMap lockdown = manifest.value(QStringLiteral("Lockdown")).toMap();
        m_productVersion = lockdown.value(QStringLiteral("ProductVersion")).toString();
    }

    const QString db = topFile(QStringLiteral("Manifest.db"));
    const QString mbdb = topFile(QStringLiteral("Manifest.mbdb"));
    QString dbError;
    if (!db.isEmpty() && readManifestDb(db, workFolder, domains, &dbError)) {
        // A manifest that lists nothing while files are stored lost its
        // list: nothing can be found, which is not an empty backup.
        if (m_entries.isEmpty()
            && m_manifestDb->count(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM Files LIMIT 1)")) == 0
            && holdsStoredFiles()) {
            m_listsNothing = true;
            m_manifestDb.reset();
            m_someDomains = false;
            if (error)
                *error = QStringLiteral("Manifest.db lists no file, but the backup holds stored files");
            return false;
        }
        index();
        if (m_someDomains) {
            // A chosen domain without files is known to have none.
            for (const QString &domain : *domains)
                m_byKey[domain];
        }
        return true;
    }
    if (!mbdb.isEmpty() && readManifestMbdb(mbdb, &dbError)) {
        index();
        return true;
    }
    if (error)
        *error = dbError.isEmpty() ? QStringLiteral("no manifest in %1").arg(m_backupPath) : dbError;
    return false;
}

bool BackupIndex::readManifestDb(
    const QString &path, const QString &workFolder, const std::optional<QStringList> &domains, QString *error)
{
    auto db = std::make_unique<SqliteDatabase>();
    // Read in place as it stands: opened immutable, so nothing (no lock, no
    // journal) is written beside it. Only a log or journal beside it, whose
    // rows a read-only connection cannot replay there, needs a copy.
    struct stat st
    {
    };
    const bool sideFiles = ::lstat(QFile::encodeName(path + QStringLiteral("-wal")).constData(), &st) == 0
        || ::lstat(QFile::encodeName(path + QStringLiteral("-journal")).constData(), &st) == 0;
    m_manifestCopied = sideFiles;
    if (sideFiles) {
        if (!db->openCopy(path, workFolder, QStringLiteral("Manifest.db"), error))
            return false;
    } else if (!db->openInPlace(path, error)) {
        return false;
    }
    if (!db->hasTable(QStringLiteral("Files"))) {
        if (error)
            *error = QStringLiteral("Manifest.db has no Files table");
        return false;
    }
    m_manifestDb = std::move(db);
    m_someDomains = domains.has_value();
    if (!m_someDomains)
        m_entries.reserve(
            qsizetype(qMax<qint64>(0, m_manifestDb->count(QStringLiteral("SELECT count(*) FROM Files")))));
    QString readError;
    if (!readFiles(domains ? &*domains : nullptr, &m_entries, &readError)) {
        if (m_entries.isEmpty()) {
            m_manifestDb.reset();
            m_someDomains = false;
            if (error)
                *error = QStringLiteral("Manifest.db unreadable: %1").arg(readError);
            return false;
        }
        // Damaged part way: the rows read are used, the damage reported.
        m_problems << Problem {QStringLiteral("Manifest.db"),
            QStringLiteral("partly unreadable after %1 records: %2").arg(m_entries.size()).arg(readError),
            true};
    }
    return true;
}

bool BackupIndex::readFiles(const QStringList *domains, QList<Entry> *entries, QString *error) const
{
    if (domains && domains->isEmpty())
        return true;
    QString sql = QStringLiteral("SELECT fileID, domain, relativePath, flags FROM Files");
    if (domains) {
        // One lookup of Manifest.db's index on domain per domain (a whole
        // read of the table where it has no such index).
        QStringList slots;
        for (qsizetype i = 0; i < domains->size(); ++i)
            slots << QStringLiteral("?%1").arg(i + 1);
        sql += QStringLiteral(" WHERE domain IN (%1)").arg(slots.join(QLatin1Char(',')));
    }
    SqliteQuery query(*m_manifestDb, sql);
    for (qsizetype i = 0; domains && i < domains->size(); ++i)
        query.bind(int(i + 1), domains->at(i));
    // Domains repeat from row to row: one shared text each.
    QHash<QByteArray, QString> domainTexts;
    QByteArray lastDomain;
    QString domain;
    while (query.step()) {
        const QByteArrayView id = query.utf8(0);
        Entry entry;
        const int flags = int(query.int64(3));
        QString path = query.text(2);
        if (id.size() != 40 || !nameFileKey(id.data(), &entry.id) || (flags != 1 && flags != 2 && flags != 4)
            || !ParseUtil::isSafeRelativePath(path)) {
            // Not a name of this backup's tree, not a file, folder or link,
            // or a path leaving its domain: said as damage, never read.
            addDamaged(query.text(1), path);
            continue;
        }
        const QByteArrayView domainBytes = query.utf8(1);
        if (domainBytes != lastDomain || domain.isNull()) {
            lastDomain = domainBytes.toByteArray();
            auto known = domainTexts.constFind(lastDomain);
            if (known == domainTexts.constEnd())
                known = domainTexts.insert(lastDomain, QString::fromUtf8(domainBytes));
            domain = *known;
        }
        entry.domain = domain;
        entry.relativePath = std::move(path);
        entry.flags = flags;
        entries->append(std::move(entry));
    }
    if (!query.failed())
        return true;
    if (error)
        *error = query.error();
    return false;
}

const BackupIndex::DomainFiles &BackupIndex::laterDomain(const QString &domain) const
{
    std::lock_guard lock(m_laterMutex);
    std::unique_ptr<DomainFiles> &files = m_later[domain];
    if (!files) {
        files = std::make_unique<DomainFiles>();
        // The manifest has one connection, which file records also use.
        std::lock_guard record(m_recordMutex);
        const QStringList one {domain};
        if (!readFiles(&one, &files->entries, nullptr))
            m_damagedLater = true;
        for (qsizetype i = 0; i < files->entries.size(); ++i) {
            // A path listed again: the first record stands, the other is damage.
            const QString &path = files->entries.at(i).relativePath;
            if (files->byPath.contains(path))
                addDamaged(domain, path);
            else
                files->byPath.insert(path, int(i));
        }
    }
    return *files;
}

const QList<BackupIndex::Entry> &BackupIndex::entries() const
{
    if (!m_someDomains)
        return m_entries;
    std::lock_guard lock(m_laterMutex);
    if (!m_allRead) {
        m_allRead = true;
        std::lock_guard record(m_recordMutex);
        if (!readFiles(nullptr, &m_all, nullptr))
            m_damagedLater = true;
    }
    return m_all;
}

bool BackupIndex::readManifestMbdb(const QString &path, QString *error)
{
    QByteArray data;
    if (!SafeFile::readAll(path, kMaxMbdbSize, &data, error))
        return false;
    if (!data.startsWith(QByteArrayLiteral("mbdb\x05\x00"))) {
        if (error)
            *error = QStringLiteral("Manifest.mbdb has an unknown header");
        return false;
    }
    MbdbReader reader(data);
    reader.skip(6);
    while (!reader.atEnd()) {
        Entry entry;
        FileInfo info;
        entry.domain = QString::fromUtf8(reader.string());
        entry.relativePath = QString::fromUtf8(reader.string());
        reader.string(); // link target
        reader.string(); // data hash
        reader.string(); // encryption key
        const quint64 mode = reader.number(2);
        reader.skip(8); // inode
        reader.skip(4); // user
        reader.skip(4); // group
        info.modified = qint64(reader.number(4));
        reader.skip(4); // last access
        info.created = qint64(reader.number(4));
        info.size = qint64(reader.number(8));
        reader.skip(1); // protection class
        const quint64 properties = reader.number(1);
        for (quint64 i = 0; i < properties && reader.ok(); ++i) {
            reader.string();
            reader.string();
        }
        if (!reader.ok())
            break;
        if (!ParseUtil::isSafeRelativePath(entry.relativePath)) {
            addDamaged(entry.domain, entry.relativePath);
            continue;
        }
        switch (mode & 0xF000) {
        case 0x8000:
            entry.flags = 1;
            break;
        case 0x4000:
            entry.flags = 2;
            break;
        case 0xA000:
            entry.flags = 4;
            break;
        default:
            entry.flags = 0;
            break;
        }
        fileKey(BackupFileId::of(entry.domain, entry.relativePath), &entry.id);
        m_entries.append(std::move(entry));
        m_mbdbInfo.append(info);
    }
    if (!reader.ok() && m_entries.isEmpty()) {
        if (error)
            *error = QStringLiteral("Manifest.mbdb is truncated");
        return false;
    }
    if (!reader.ok())
        m_problems << Problem {QStringLiteral("Manifest.mbdb"),
            QStringLiteral("truncated after %1 records").arg(m_entries.size()), true};
    return true;
}

void BackupIndex::addFile(const QString &domain, const QString &relativePath, const QString &localPath)
{
    Entry entry;
    entry.domain = domain;
    entry.relativePath = relativePath;
    fileKey(BackupFileId::of(domain, relativePath), &entry.id);
    entry.flags = 1;
    m_handed.insert(entry.id, localPath);
    QHash<QString, int> &paths = m_byKey[domain];
    auto it = paths.constFind(relativePath);
    if (it != paths.constEnd()) {
        m_entries[*it] = entry;
        return;
    }
    paths.insert(relativePath, int(m_entries.size()));
    m_entries.append(std::move(entry));
}

void BackupIndex::index()
{
    m_byKey.clear();
    // Entries of one domain usually follow each other.
    QHash<QString, int> *paths = nullptr;
    const QString *domain = nullptr;
    QList<int> again;
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries.at(i);
        if (!domain || entry.domain != *domain) {
            domain = &entry.domain;
            paths = &m_byKey[entry.domain];
        }
        // A path listed again: the first record stands, the other is damage.
        if (paths->contains(entry.relativePath))
            again.append(i);
        else
            paths->insert(entry.relativePath, i);
    }
    if (again.isEmpty())
        return;
    for (auto it = again.crbegin(); it != again.crend(); ++it) {
        addDamaged(m_entries.at(*it).domain, m_entries.at(*it).relativePath);
        m_entries.removeAt(*it);
        if (!m_mbdbInfo.isEmpty())
            m_mbdbInfo.removeAt(*it);
    }
    index();
}

void BackupIndex::addDamaged(const QString &domain, const QString &relativePath) const
{
    std::lock_guard lock(m_damagedMutex);
    m_damaged.append(DamagedRecord {domain, relativePath});
    m_damagedTaken.append(false);
}

QList<BackupIndex::DamagedRecord> BackupIndex::takeDamaged(const QString &domain, const QString &prefix) const
{
    std::lock_guard lock(m_damagedMutex);
    QList<DamagedRecord> taken;
    for (qsizetype i = 0; i < m_damaged.size(); ++i) {
        const DamagedRecord &record = m_damaged.at(i);
        if (!m_damagedTaken.at(i) && record.domain == domain && record.relativePath.startsWith(prefix)) {
            m_damagedTaken[i] = true;
            taken.append(record);
        }
    }
    return taken;
}

int BackupIndex::untakenDamaged() const
{
    std::lock_guard lock(m_damagedMutex);
    return int(m_damagedTaken.count(false));
}

bool BackupIndex::checkManifest(const std::function<bool()> &stopped) const
{
    if (!m_manifestDb)
        return true;
    // Cut short: SQLite reads the lost pages as empty ones, and its check
    // need not notice when only the end of the last page is gone.
    if (SqliteDatabase::isCutShort(m_manifestDb->fileName()))
        return false;
    // A scan of some types reads the rows of their domains only, and damage
    // there fails that read (problems, damagedLater); the check of every
    // page, which costs a read of the whole file, is for a scan that reads
    // the whole manifest anyway.
    if (m_someDomains)
        return true;
    // The manifest's own connection serves the readers: the check reads
    // through one of its own, as the manifest was opened (a copy read-only,
    // the backup's file immutable, so nothing is written beside it).
    SqliteDatabase checker;
    if (!checker.open(m_manifestDb->fileName(),
            m_manifestCopied ? SqliteDatabase::OpenMode::ReadOnly : SqliteDatabase::OpenMode::Immutable))
        return false;
    checker.exec("PRAGMA cache_size = -256");
    checker.setInterruptCheck(stopped);
    SqliteQuery check(checker, QStringLiteral("PRAGMA quick_check(1)"));
    const bool passed = check.isValid() && check.step() && check.text(0) == QLatin1String("ok");
    return passed || (stopped && stopped());
}

const BackupIndex::Entry *BackupIndex::find(const QString &domain, const QString &relativePath) const
{
    const auto paths = m_byKey.constFind(domain);
    if (paths == m_byKey.constEnd()) {
        if (!m_someDomains)
            return nullptr;
        const DomainFiles &files = laterDomain(domain);
        const auto it = files.byPath.constFind(relativePath);
        return it == files.byPath.constEnd() ? nullptr : &files.entries.at(*it);
    }
    const auto it = paths->constFind(relativePath);
    return it == paths->constEnd() ? nullptr : &m_entries.at(*it);
}

QList<const BackupIndex::Entry *> BackupIndex::filesUnder(const QString &domain, const QString &prefix) const
{
    const QList<Entry> &entries
        = m_someDomains && !m_byKey.contains(domain) ? laterDomain(domain).entries : m_entries;
    QList<const Entry *> found;
    for (const Entry &entry : entries) {
        if (entry.flags == 1 && entry.domain == domain && entry.relativePath.startsWith(prefix))
            found.append(&entry);
    }
    return found;
}
