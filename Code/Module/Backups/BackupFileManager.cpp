/*
 * Finds backup folders on disk, turns their property lists into records and keeps the resulting
 * list for display, sorting, removal and size measurement. refresh drives the scan: it collects
 * records from the application's own folder and from the system and user roots, filters them by
 * chat app, drops duplicates, sorts them and links encrypted records to their decrypted copies.
 * Scanning works on local lists, and m_lock is taken to read or exchange the kept ones. Sizes are
 * not part of a scan: loadBackupSize measures them on request, and m_sizeWatch remembers which
 * records are pending.
 */
#include "BackupFileManager.h"

#include "ChatAppBundle.h"

#include "AppShared/GlobalFunction.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/Dispatch.h"
#include "Foundation/FileTree.h"
#include "Foundation/PropertyList.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/TrashMove.h"
#include "Foundation/UserDefaults.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <unistd.h>

namespace {

void logLine(const QString &text)
{
    VXLog::shared()->writeData(text);
}

// A missing file gives an empty map silently, an unreadable one is logged, and a root that is not
// a dictionary also ends as an empty map. Callers therefore see absent keys, not errors.
QVariantMap readDictionary(const QString &path)
{
    if (!QFileInfo::exists(path))
        return {};
    QString error;
    const QVariant value = PropertyList::readFile(path, &error);
    if (!error.isEmpty())
        logLine(QStringLiteral("[warning] Unreadable property list %1: %2").arg(path, error));
    return value.toMap();
}

// The type is checked because QVariant would convert: a number stored under the key gives an empty
// text here, not its digits, and the caller's fallback then applies.
QString text(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QDateTime dateValue(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QDateTime ? value.toDateTime() : QDateTime();
}

// Integers count as well as booleans, so 1 is true. A text such as "true" is not converted and
// gives false, as does a missing key.
bool flag(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
        return value.toBool();
    default:
        return false;
    }
}

// Full paths of the direct entries, files included, without names that begin with a dot. The order
// by name is what the stable date sort later keeps for records of equal date.
QStringList visibleEntries(const QString &folder)
{
    QStringList paths;
    const QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        if (!name.startsWith(QLatin1Char('.')))
            paths.append(folder + QLatin1Char('/') + name);
    }
    return paths;
}

bool canList(const QString &folder)
{
    // Reading a folder's names needs the read permission, and reaching the entries behind them
    // needs the search permission, so both are asked for.
    return ::access(QFile::encodeName(folder).constData(), R_OK | X_OK) == 0;
}

// Newest first; records without a date last. Stable, so equal dates keep
// the order in which the folders were found.
void sortByDateDescending(QList<BackupFileEntityPtr> &list)
{
    std::stable_sort(
        list.begin(), list.end(), [](const BackupFileEntityPtr &a, const BackupFileEntityPtr &b) {
            const QDateTime da = a->date();
            const QDateTime db = b->date();
            // A record with a date goes before one without. Two undated records compare false both
            // ways and so count as equal, which std::stable_sort needs for a consistent order.
            if (da.isValid() != db.isValid())
                return da.isValid();
            return da.isValid() && da > db;
        });
}

} // namespace

BackupFileManager::BackupFileManager()
    : m_loadSizeQueue(std::make_unique<DispatchQueue>(QStringLiteral("com.backuplist.loadBackupSize"), 2))
{ }

BackupFileManager::~BackupFileManager()
{
    // Measurements still waiting or running stop at once; each leaves its
    // record unmeasured and free to be measured again.
    *m_cancel = true;
}

// Candidate paths, not checked for existence; the callers pass over missing ones. With WINEPREFIX
// unset, home /home/pat and user pat, the profile is /home/pat/.wine/drive_c/users/pat.
QStringList BackupFileManager::systemBackupFolders()
{
    QStringList folders;
    folders.append(StandardPaths::applicationSupport() + QStringLiteral("/MobileSync/Backup"));
    // iTunes for Windows run under Wine keeps its backups in the user's
    // roaming profile of the prefix.
    QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (prefix.isEmpty())
        prefix = StandardPaths::home() + QStringLiteral("/.wine");
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = QDir(StandardPaths::home()).dirName();
    if (!user.isEmpty()) {
        const QString profile = prefix + QStringLiteral("/drive_c/users/") + user;
        // Both profile layouts are offered. Where one is a link to the other, refresh lists each
        // backup once because it compares canonical paths.
        folders.append(profile + QStringLiteral("/AppData/Roaming/Apple Computer/MobileSync/Backup"));
        folders.append(profile + QStringLiteral("/Application Data/Apple Computer/MobileSync/Backup"));
    }
    return folders;
}

QStringList BackupFileManager::userBackupFolders()
{
    QStringList folders;
    // The settings file gives a list of one back as a plain text.
    const QStringList stored = UserDefaults::standard().objectForKey(userFoldersKey()).toStringList();
    // Empty and repeated entries are dropped on reading, so the add and remove methods, which
    // start from this list, also write it back without them.
    for (const QString &path : stored) {
        if (!path.isEmpty() && !folders.contains(path))
            folders.append(path);
    }
    return folders;
}

bool BackupFileManager::addUserBackupFolder(const QString &path)
{
    // Made absolute and tidied before the comparison, so /data/x/../backups/ and /data/backups
    // count as the same folder. Links are not resolved here.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList folders = userBackupFolders();
    if (clean.isEmpty() || folders.contains(clean))
        return false;
    folders.append(clean);
    UserDefaults::standard().setObject(folders, userFoldersKey());
    UserDefaults::standard().synchronize();
    return true;
}

void BackupFileManager::removeUserBackupFolder(const QString &path)
{
    QStringList folders = userBackupFolders();
    // Compares the exact text, without the tidying done on adding: pass a path as
    // userBackupFolders returns it.
    folders.removeAll(path);
    UserDefaults::standard().setObject(folders, userFoldersKey());
    UserDefaults::standard().synchronize();
}

QStringList BackupFileManager::unreadableBackupFolders()
{
    QStringList refused;
    for (const QString &folder : systemBackupFolders() + userBackupFolders()) {
        const QFileInfo info(folder);
        // A folder that does not exist is no refusal, since most computers lack some of the
        // candidates. One that exists but is a file or cannot be listed is.
        if (!info.exists())
            continue;
        if (!info.isDir() || !canList(folder))
            refused.append(folder);
    }
    return refused;
}

// A single refused folder makes the answer false, and refresh then leaves out all system and user
// roots, not just the refused one. Every refused folder is logged.
bool BackupFileManager::hasPermission()
{
    const QStringList refused = unreadableBackupFolders();
    for (const QString &folder : refused)
        logLine(QStringLiteral("[error] The backup folder cannot be listed (read and search permission): %1")
                    .arg(folder));
    return refused.isEmpty();
}

QString BackupFileManager::backupAppName() const
{
    QMutexLocker lock(&m_lock);
    return m_backupAppName;
}

void BackupFileManager::setBackupAppName(const QString &name)
{
    QMutexLocker lock(&m_lock);
    m_backupAppName = name;
}

QList<BackupFileEntityPtr> BackupFileManager::entities() const
{
    QMutexLocker lock(&m_lock);
    return m_entities;
}

void BackupFileManager::setEntities(const QList<BackupFileEntityPtr> &entities)
{
    QMutexLocker lock(&m_lock);
    m_entities = entities;
}

QList<BackupFileEntityPtr> BackupFileManager::decryptedEntities() const
{
    QMutexLocker lock(&m_lock);
    return m_decryptedEntities;
}

void BackupFileManager::setDecryptedEntities(const QList<BackupFileEntityPtr> &entities)
{
    QMutexLocker lock(&m_lock);
    m_decryptedEntities = entities;
}

// Null unless the path is a folder with a manifest, which is how the scans tell backups from other
// entries. Info.plist may be missing: the record is still made, with the fields the manifest can
// supply.
BackupFileEntityPtr BackupFileManager::createEntityWithPath(const QString &path) const
{
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return nullptr;
    QString manifestPath = path + QStringLiteral("/Manifest.plist");
    // The manifest beside the data wins; the one under Snapshot is tried when that is missing and
    // m_supportSnapshot is on. Info.plist is read from the backup folder itself in both cases.
    if (!QFileInfo::exists(manifestPath) && m_supportSnapshot)
        manifestPath = path + QStringLiteral("/Snapshot/Manifest.plist");
    if (!QFileInfo::exists(manifestPath))
        return nullptr;
    const QVariantMap manifest = readDictionary(manifestPath);
    const QVariantMap info = readDictionary(path + QStringLiteral("/Info.plist"));

    auto entity = std::make_shared<BackupFileEntity>();
    entity->setPath(path);
    entity->setDisplayName(text(info, QStringLiteral("Display Name")));
    entity->setDeviceName(text(info, QStringLiteral("Device Name")));
    entity->setProductName(text(info, QStringLiteral("Product Name")));
    entity->setProductType(text(info, QStringLiteral("Product Type")));
    entity->setVersion(text(info, QStringLiteral("Product Version")));
    entity->setIdentifier(text(info, QStringLiteral("Unique Identifier")));
    entity->setSerialNumber(text(info, QStringLiteral("Serial Number")));
    entity->setITunesVersion(text(info, QStringLiteral("iTunes Version")));
    entity->setIMEI(text(info, QStringLiteral("IMEI")));
    entity->setDate(dateValue(info, QStringLiteral("Last Backup Date")));

    entity->setEncrypted(flag(manifest, QStringLiteral("IsEncrypted")));
    entity->setIsPasscodeSet(flag(manifest, QStringLiteral("WasPasscodeSet")));
    // Info.plist is the first source of the date. The manifest's is a fallback, and without either
    // the date stays invalid and the record sorts last.
    if (!entity->date().isValid())
        entity->setDate(dateValue(manifest, QStringLiteral("Date")));

    // The manifest repeats part of the device description. Each value fills a field Info.plist
    // left empty and does not replace one already set.
    const QVariantMap lockdown = manifest.value(QStringLiteral("Lockdown")).toMap();
    if (entity->deviceName().isEmpty())
        entity->setDeviceName(text(lockdown, QStringLiteral("DeviceName")));
    if (entity->productType().isEmpty())
        entity->setProductType(text(lockdown, QStringLiteral("ProductType")));
    if (entity->version().isEmpty())
        entity->setVersion(text(lockdown, QStringLiteral("ProductVersion")));
    if (entity->serialNumber().isEmpty())
        entity->setSerialNumber(text(lockdown, QStringLiteral("SerialNumber")));
    if (entity->identifier().isEmpty())
        entity->setIdentifier(text(lockdown, QStringLiteral("UniqueDeviceID")));

    const QVariantMap applications = manifest.value(QStringLiteral("Applications")).toMap();
    // An app not in the manifest gives an empty map and so an empty version, which validateEntity
    // takes as the app being absent from the backup.
    const auto bundleVersion = [&applications](qint64 appType) {
        return text(applications.value(ChatAppBundle::identifier(appType)).toMap(),
            QStringLiteral("CFBundleVersion"));
    };
    AppVersion versions;
    // The numbers 1 to 5 have to agree with the cases in validateEntity and in
    // BackupFileEntity::appVersion, or a record would be judged by another app's version.
    versions.whatsApp = bundleVersion(1);
    versions.viber = bundleVersion(2);
    versions.kik = bundleVersion(3);
    versions.line = bundleVersion(4);
    versions.weChat = bundleVersion(5);
    // Set even when all five versions are empty; an unset value marks records made another way,
    // such as a saved iCloud download.
    entity->setSocialAppsVersion(versions);
    return entity;
}

// Fills in no device, identifier or app versions, so such a record has an empty appVersion and
// does not pass validateEntity. A missing or empty BackupInfo.plist gives null.
BackupFileEntityPtr BackupFileManager::createiCloudEntityWithPath(const QString &path) const
{
    const QVariantMap info = readDictionary(path + QStringLiteral("/BackupInfo.plist"));
    if (info.isEmpty())
        return nullptr;
    auto entity = std::make_shared<BackupFileEntity>();
    entity->setDisplayName(text(info, QStringLiteral("ID")));
    // Read as local time, so strDate shows the same text again: 2024/03/05 14:07:09 stays as it
    // is. A text in another form gives an invalid date.
    QDateTime saved = QDateTime::fromString(
        text(info, QStringLiteral("SaveTime")), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    entity->setDate(saved);
    entity->setPath(path);
    entity->setITunesBackup(false);
    entity->setRemovable(true);
    entity->setEncrypted(false);
    return entity;
}

void BackupFileManager::addEntityWithPath(const QString &path)
{
    // The presence of BackupInfo.plist decides the kind of record. The files are read before
    // m_lock is taken, so readers of the list do not wait for the disk.
    const BackupFileEntityPtr entity = QFileInfo::exists(path + QStringLiteral("/BackupInfo.plist"))
        ? createiCloudEntityWithPath(path)
        : createEntityWithPath(path);
    if (!entity)
        return;
    QMutexLocker lock(&m_lock);
    m_entities.append(entity);
}

QList<BackupFileEntityPtr> BackupFileManager::recordsOfRoot(const QString &folder) const
{
    if (!QFileInfo(folder).isDir() || !canList(folder))
        return {};
    // The user may have added a backup folder itself instead of a folder of backups. Then it is
    // the one record, and its contents are not searched.
    if (BackupFileEntityPtr self = createEntityWithPath(folder))
        return {self};
    return findBackupFileWithPath(folder, true);
}

QList<BackupFileEntityPtr> BackupFileManager::scanDecrypted() const
{
    return findBackupFileWithPath(GlobalFunction::getDecryptedDir(), false);
}

// Replaces the decrypted list alone. The decrypted paths of the listed records are matched in
// refresh, not here.
void BackupFileManager::findDecryptedBackupFile()
{
    const QList<BackupFileEntityPtr> decrypted = scanDecrypted();
    setDecryptedEntities(decrypted);
}

// Builds new records each time, so sizes start unmeasured and a decrypted path is set only where a
// copy is found now. Reads many files and blocks until done.
void BackupFileManager::refresh()
{
    QList<BackupFileEntityPtr> kept;
    const QList<BackupFileEntityPtr> decrypted = scanDecrypted();
    const bool permitted = hasPermission();
    QStringList roots = systemBackupFolders() + userBackupFolders();

    const QString appName = backupAppName();
    // With an app name set, the app's own folder is searched too and each record has to pass
    // validateEntity. Without one, the roots are listed unfiltered.
    if (!appName.isEmpty()) {
        const QString appFolder = GlobalFunction::documentBackupPath() + QLatin1Char('/') + appName;
        for (const BackupFileEntityPtr &entity : findBackupFileWithPath(appFolder, false)) {
            entity->setAppType(m_backupAppType);
            if (validateEntity(entity))
                kept.append(entity);
        }
    }
    if (permitted) {
        // A folder reached twice (added by the user and found in a backup
        // folder, or through a link) is listed once.
        QSet<QString> seen;
        // The application's own backups are entered first, so one reached again through a root
        // keeps its first record, with iTunesBackup false.
        for (const BackupFileEntityPtr &entity : std::as_const(kept))
            seen.insert(QFileInfo(entity->path()).canonicalFilePath());
        for (const QString &root : std::as_const(roots)) {
            for (const BackupFileEntityPtr &entity : recordsOfRoot(root)) {
                // The canonical path resolves links, so two routes to one folder give the same
                // key.
                const QString canonical = QFileInfo(entity->path()).canonicalFilePath();
                if (seen.contains(canonical))
                    continue;
                if (!appName.isEmpty()) {
                    entity->setAppType(m_backupAppType);
                    if (!validateEntity(entity))
                        continue;
                }
                seen.insert(canonical);
                entity->setITunesBackup(true);
                kept.append(entity);
            }
        }
    }
    sortByDateDescending(kept);

    for (const BackupFileEntityPtr &entity : std::as_const(kept)) {
        if (!entity->isEncrypted())
            continue;
        for (const BackupFileEntityPtr &copy : decrypted) {
            // The identifier alone would not do: two backups of one device share it and differ by
            // date. The first matching copy is taken.
            if (copy->identifier() == entity->identifier() && copy->date() == entity->date()) {
                entity->setDecryptedPath(copy->path());
                break;
            }
        }
    }

    // Taken after all the scanning, so readers go on with the earlier lists until the new ones are
    // complete.
    QMutexLocker lock(&m_lock);
    m_decryptedEntities = decrypted;
    m_entities = kept;
}

bool BackupFileManager::validateEntity(const BackupFileEntityPtr &entity) const
{
    // Versions below 10.0 are refused: 9.3.5 fails, while 10.0 itself passes.
    if (GlobalFunction::compareVersion(entity->version(), QStringLiteral("10.0")) < 0)
        return false;
    const std::optional<AppVersion> versions = entity->socialAppsVersion();
    if (!versions)
        return false;
    // Judged by the manager's app type, not the record's own. Outside 1 to 5, as with 0, no record
    // passes.
    switch (m_backupAppType) {
    case 1:
        return !versions->whatsApp.isEmpty();
    case 2:
        return !versions->viber.isEmpty();
    case 3:
        return !versions->kik.isEmpty();
    case 4:
        return !versions->line.isEmpty();
    case 5:
        return !versions->weChat.isEmpty();
    default:
        return false;
    }
}

qint64 BackupFileManager::count() const
{
    QMutexLocker lock(&m_lock);
    return m_entities.size();
}

// The list may shrink between count and this call, since each takes the lock by itself. An index
// past the end then gives null, which callers have to check.
BackupFileEntityPtr BackupFileManager::entityAtIndex(qint64 index) const
{
    QMutexLocker lock(&m_lock);
    return index >= 0 && index < m_entities.size() ? m_entities.at(index) : nullptr;
}

qint64 BackupFileManager::indexOfEntity(const BackupFileEntityPtr &entity) const
{
    if (!entity)
        return -1;
    QMutexLocker lock(&m_lock);
    for (qint64 i = 0; i < m_entities.size(); ++i) {
        // Compared by folder, identifier and date, not by pointer, so a record held from before a
        // refresh still finds its row. The list must hold no null.
        if (m_entities.at(i)->isEqual(*entity))
            return i;
    }
    return -1;
}

QList<BackupFileEntityPtr> BackupFileManager::entitiesForRange(qint64 location, qint64 length) const
{
    QMutexLocker lock(&m_lock);
    // All or nothing, with no shortening at the end: of 5 records, location 3 with length 2 gives
    // the last two, but length 3 gives an empty list.
    if (location < 0 || length <= 0 || location + length > m_entities.size())
        return {};
    return m_entities.mid(location, length);
}

void BackupFileManager::removeEntityAtIndex(
    qint64 index, QObject *context, std::function<void(bool, const QString &)> done)
{
    const BackupFileEntityPtr entity = entityAtIndex(index);
    if (!entity) {
        if (done)
            Dispatch::toMain(context, [done] { done(false, QString()); });
        return;
    }
    const QString path = entity->path();
    logLine(QStringLiteral("[info] 删除备份  开始:%1\n").arg(path));
    // The record goes only once its folder has gone, found again by identity
    // in one step under the lock: a refresh meanwhile cannot make it remove
    // another row, and a failed move keeps the row and is told.
    TrashMove::start(path, context, [this, entity, path, done](bool moved, const QString &reason) {
        if (moved) {
            QMutexLocker lock(&m_lock);
            // After a refresh the row is another object for the same folder, so the pointer alone
            // would miss it; isEqual finds it.
            m_entities.removeIf(
                [&entity](const BackupFileEntityPtr &e) { return e == entity || e->isEqual(*entity); });
        }
        logLine(moved ? QStringLiteral("[info] 删除备份  完成:%1\n").arg(path)
                      : QStringLiteral("Delete backup - %1 failed! ERROR:%2").arg(path, reason));
        // Called after the inner block has released m_lock, so done may read the list again.
        if (done)
            done(moved, reason);
    });
}

void BackupFileManager::sortUsingDescriptors(const QList<VXSortDescriptor> &descriptors)
{
    if (descriptors.isEmpty())
        return;
    // Names compare without regard to case, and digits compare as numbers: "iPhone 2" comes before
    // "iPhone 10".
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    const auto compare = [&collator](const VXSortDescriptor &d, const BackupFileEntity &a,
                             const BackupFileEntity &b) -> int {
        if (d.key == QLatin1String("backupName"))
            return collator.compare(a.backupName(), b.backupName());
        if (d.key == QLatin1String("date")) {
            const QDateTime da = a.date(), db = b.date();
            // An undated record counts as older than a dated one: first when ascending, last when
            // descending, which agrees with the order refresh makes.
            if (da.isValid() != db.isValid())
                return da.isValid() ? 1 : -1;
            return da < db ? -1 : (db < da ? 1 : 0);
        }
        if (d.key == QLatin1String("version"))
            return GlobalFunction::compareVersion(a.version(), b.version());
        // A record not measured yet takes part with its initial size of 0.
        if (d.key == QLatin1String("size"))
            return a.size() < b.size() ? -1 : (b.size() < a.size() ? 1 : 0);
        // An unknown key calls the two equal, which leaves the choice to the next descriptor.
        return 0;
    };
    QMutexLocker lock(&m_lock);
    std::stable_sort(m_entities.begin(), m_entities.end(),
        [&](const BackupFileEntityPtr &a, const BackupFileEntityPtr &b) {
            // The first descriptor that tells the two apart decides. If none does, the records
            // keep their present order, because the sort is stable.
            for (const VXSortDescriptor &d : descriptors) {
                const int c = compare(d, *a, *b);
                if (c != 0)
                    return d.ascending ? c < 0 : c > 0;
            }
            return false;
        });
}

void BackupFileManager::loadBackupSize(
    const BackupFileEntityPtr &entity, std::function<void(bool)> completion)
{
    if (!entity)
        return;
    // The address serves as a key and is not dereferenced. Capturing the record itself would make
    // it own itself once measured is stored among its own waiters.
    const void *const key = entity.get();
    // Shared with the callback, which can run after the manager has gone and must still find the
    // lock and the set.
    const std::shared_ptr<SizeWatch> watch = m_sizeWatch;
    auto measured = [path = entity->path(), completion, watch, key] {
        {
            QMutexLocker lock(&watch->lock);
            // The key goes before completion runs, so a completion that asks for the same record
            // again is not refused as pending.
            watch->records.remove(key);
        }
        logLine(QStringLiteral("[info] Backup size measured: %1").arg(path));
        if (completion)
            completion(true);
    };
    {
        QMutexLocker lock(&watch->lock);
        if (watch->records.contains(key)) {
            // Released before the callback, which may call this method again; the mutex is not
            // recursive.
            lock.unlock();
            if (completion)
                completion(false);
            return;
        }
        watch->records.insert(key);
    }
    // The record measures itself, here on the list's queue (two at a time);
    // the list going stops the measurements it started.
    if (entity->loadBackupSize(
            [measured](bool fresh) {
                // A refusal arrives here as false, before loadBackupSize returns. It is ignored
                // because the lines below find out why and answer once.
                if (fresh)
                    measured();
            },
            m_loadSizeQueue.get(), m_cancel))
        return;
    // Measured earlier: the key inserted above is taken out again, and false tells the caller that
    // no new measurement was made.
    if (entity->loadedSize()) {
        QMutexLocker lock(&watch->lock);
        watch->records.remove(key);
        lock.unlock();
        if (completion)
            completion(false);
        return;
    }
    // Someone else measures the record (the decryption's space check): the
    // row shows the size when that measurement ends.
    entity->whenSizeKnown([measured](qint64) { measured(); });
}

// Passes null to block for each entry that is not a backup, so block has to check. It runs on the
// calling thread, in order of name.
void BackupFileManager::findBackupFileWithPath(
    const QString &folder, const std::function<void(const BackupFileEntityPtr &)> &block) const
{
    for (const QString &path : visibleEntries(folder))
        block(createEntityWithPath(path));
}

QList<BackupFileEntityPtr> BackupFileManager::findBackupFileWithPath(
    const QString &folder, bool iTunesBackup) const
{
    QList<BackupFileEntityPtr> found;
    // Looks at direct entries and goes no deeper; those without a manifest are left out.
    for (const QString &path : visibleEntries(folder)) {
        if (BackupFileEntityPtr entity = createEntityWithPath(path)) {
            entity->setITunesBackup(iTunesBackup);
            found.append(entity);
        }
    }
    return found;
}
