/*
 * Plays the part of a connected device for backup, restore and media export, working on folders on
 * disk and on a JSON script that sets delays, prompts and failures. A backup reads the device's
 * own manifest, picks records by category, copies their files and writes the new manifests last,
 * so an unfinished folder does not look complete. A restore copies the chosen records into a
 * staging folder, merges them into the device's own backup and then gives the staging folder its
 * final name. Both share copyRecords() through a CopyRun, which carries the scripted end in and
 * the records for the new Manifest.db out. Results carry 0 for done, 1 for failed and 2 for
 * stopped, then an error code and a path.
 */
#include "SimulatedBackup.h"

#include "BackupEdit.h"

#include "Vaultopen/VaultBackupWriter.h"
#include "Vaultopen/VaultFileRecord.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/BackupFileId.h"
#include "Foundation/Clock.h"
#include "Foundation/DeviceFolderName.h"
#include "Foundation/DiskSpace.h"
#include "Foundation/FileTree.h"
#include "Foundation/PropertyList.h"
#include "Foundation/SqliteDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <cstdio>

namespace SimulatedBackup {

namespace {

// One way for a record to belong to a category: the mask shares a bit with the request, the domain
// is equal and the path starts with the prefix.
struct CategoryRule
{
    quint32 mask;
    const char *domain;
    const char *prefix; // "" = the whole domain
};

// Matching one row is enough, and a category may span several: 0x10 takes Library/SMS/ from both
// HomeDomain and MediaDomain. A domain listed here is also kept out of the kAppFiles catch-all, so
// adding an app row changes what that selects.
const CategoryRule kRules[] = {
    {0x2 | 0x4, "CameraRollDomain", "Media/DCIM/"},
    {0x2 | 0x4, "CameraRollDomain", "Media/PhotoData/"},
    {0x8, "HomeDomain", "Library/AddressBook/"},
    {0x10, "HomeDomain", "Library/SMS/"},
    {0x10, "MediaDomain", "Library/SMS/"},
    {0x20 | 0x40, "HomeDomain", "Library/CallHistoryDB/"},
    {0x80, "HomeDomain", "Library/Voicemail/"},
    {0x100, "AppDomainGroup-group.com.apple.notes", ""},
    {0x100, "HomeDomain", "Library/Notes/"},
    {0x200, "HomeDomain", "Library/Reminders/"},
    {0x400, "HomeDomain", "Library/Calendar/"},
    {0x800, "MediaDomain", "Media/Recordings/"},
    {0x1000, "HomeDomain", "Library/Safari/Bookmarks.db"},
    {0x8000000, "HomeDomain", "Library/Safari/History.db"},
    {0x8000000, "HomeDomain", "Library/Safari/BrowserState.db"},
    {0x8000000, "AppDomain-com.apple.mobilesafari", ""},
    {0x20000, "AppDomain-net.whatsapp.WhatsApp", ""},
    {0x20000, "AppDomainGroup-group.net.whatsapp.WhatsApp.shared", ""},
    {0x20000, "AppDomain-net.whatsapp.WhatsAppSMB", ""},
    {0x20000, "AppDomainGroup-group.net.whatsapp.WhatsAppSMB.shared", ""},
    {0x40000, "AppDomain-com.viber", ""},
    {0x40000, "AppDomainGroup-group.viber.share.container", ""},
    {0x80000, "AppDomain-com.kik.chat", ""},
    {0x80000, "AppDomainGroup-group.com.kik.chat", ""},
    {0x100000, "AppDomain-jp.naver.line", ""},
    {0x100000, "AppDomainGroup-group.com.linecorp.line", ""},
    {0x400000, "AppDomain-com.tencent.xin", ""},
    {0x400000, "AppDomainGroup-group.com.tencent.xin", ""},
    {0x800000, "SysSharedContainerDomain-systemgroup.com.apple.media.shared.books", ""},
    {0x800000, "BooksDomain", ""},
};
// Any one of these bits selects the app domains that have no row of their own in kRules.
constexpr quint32 kAppFiles = 0x2000 | 0x4000 | 0x8000 | 0x10000;
// This bit or kAllFromDevice bypasses the table and makes backup() record a full backup.
constexpr quint32 kAll = 0x1;
constexpr quint32 kAllFromDevice = 0x1000000;

// Compares the domain alone, whatever the row's mask or prefix.
bool isNamedAppDomain(const QString &domain)
{
    for (const CategoryRule &rule : kRules) {
        if (domain == QLatin1String(rule.domain))
            return true;
    }
    return false;
}

// Checked before an id from a manifest becomes part of a path: forty lower-case hex digits leave
// no room for a slash or a dot. An id in upper case fails too.
bool isHexFileId(const QString &fileID)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{40}$"));
    return hex.match(fileID).hasMatch();
}

// Builds the database from nothing. On failure it may leave a partly written file at path, which
// the callers remove.
bool writeManifestDb(const QString &path, const QList<Record> &records, QString *error)
{
    // CREATE TABLE would fail on a database that already has these tables.
    QFile::remove(path);
    SqliteDatabase db;
    if (!db.open(path, SqliteDatabase::OpenMode::Create)) {
        *error = QStringLiteral("could not create Manifest.db");
        return false;
    }
    // The closing BEGIN opens a transaction that lasts until the COMMIT below, so the rows go in
    // together instead of one transaction per insert.
    const char *schema = "CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, flags "
                         "INTEGER, file BLOB);"
                         "CREATE INDEX FilesDomainIdx ON Files(domain);"
                         "CREATE INDEX FilesRelativePathIdx ON Files(relativePath);"
                         "CREATE INDEX FilesFlagsIdx ON Files(flags);"
                         "CREATE TABLE Properties (key TEXT PRIMARY KEY, value BLOB);"
                         "BEGIN;";
    if (!db.exec(schema)) {
        *error = QStringLiteral("could not write Manifest.db");
        return false;
    }
    bool ok = true;
    {
        // The enclosing block ends the statement's life before COMMIT runs. OR REPLACE makes the
        // last record win when two share a fileID, which applyToDevice() relies on.
        SqliteQuery insert(db, QStringLiteral("INSERT OR REPLACE INTO Files VALUES (?1, ?2, ?3, ?4, ?5)"));
        ok = insert.isValid();
        for (const Record &record : records) {
            if (!ok)
                break;
            insert.bind(1, record.fileID);
            insert.bind(2, record.domain);
            insert.bind(3, record.relativePath);
            insert.bind(4, qint64(record.flags));
            if (record.file.isNull())
                insert.bindNull(5);
            else
                insert.bindBlob(5, record.file);
            // An INSERT yields no row, so success is a step that returns false without having
            // failed. The reset readies the statement for the next record.
            ok = !insert.step() && !insert.failed();
            insert.reset();
        }
    }
    if (!ok || !db.exec("COMMIT")) {
        *error = QStringLiteral("could not write Manifest.db");
        return false;
    }
    return true;
}

// A file record for a row that has none (old fixtures): the least a reader needs.
QByteArray recordArchive(const Record &record, qint64 size)
{
    VaultFileRecord file;
    file.relativePath = record.relativePath;
    file.size = size;
    file.protectionClass = 3;
    // All three times are the moment of the call, in seconds since the epoch; the source file's
    // own times are not used.
    file.lastModified = file.lastStatusChange = file.birth = QDateTime::currentSecsSinceEpoch();
    return file.toArchive();
}

// Error code of a write that failed: 33 when the disk is (nearly) full.
int writeError(const QString &folder, qint64 needed)
{
    // A negative reading counts as unknown and gives 0. With needed at 1048576, 500000 free bytes
    // give 33 and 5000000 give 0.
    const qint64 room = DiskSpace::freeBytes(folder);
    return room >= 0 && room <= needed ? 33 : 0;
}

// A missing key or a value that is not a string gives an empty string.
QString jsonText(const QJsonObject &json, const char *key)
{
    return json.value(QLatin1String(key)).toString();
}

// The plan and the outcome of copying records from one backup folder into another.
struct CopyRun
{
    // The pointers are borrowed: device, reporter and encryptor must outlive the run. A null
    // encryptor means the files are copied as they are.
    const Device *device = nullptr;
    DeviceOperationReporter *reporter = nullptr;
    QString sourceFolder;
    QString targetFolder;
    VaultBackupWriter *encryptor = nullptr;
    // A scripted end after this many files: result, error (-1: none).
    int scriptedAfter = -1;
    int scriptedResult = 0;
    int scriptedError = 0;
    // Filled by copyRecords() as it goes. Records it passes over are missing here, so the new
    // manifest does not list a file that was not copied.
    QList<Record> written; // the records of the new Manifest.db
};

// Copies each record's file, reporting one by one. Answers true when every
// file arrived; else fills result.
bool copyRecords(CopyRun &run, const QList<Record> &records, DeviceOperationResult *result)
{
    // On success result is left untouched. On failure the files already copied stay in the target
    // folder, and the caller decides what becomes of them.
    DeviceOperationReporter &reporter = *run.reporter;
    int files = 0;
    for (const Record &record : records)
        files += record.flags == 1 ? 1 : 0;
    int done = 0;
    int lastPercent = -1;
    for (const Record &record : records) {
        // Looked at before each record, in this order: a stop request wins over a lost device, and
        // both win over the scripted end.
        if (reporter.isStopRequested()) {
            *result = {2, 0, run.targetFolder};
            return false;
        }
        if (run.device->device->deviceState() == DeviceStateNone) {
            *result = {1, 0, run.targetFolder};
            return false;
        }
        // done counts copied files, not records. With scriptedAfter at 2, the second file
        // completes and the next record, of whatever kind, ends the run; 0 ends it at the first
        // record.
        if (run.scriptedAfter >= 0 && done >= run.scriptedAfter) {
            *result = {run.scriptedResult, run.scriptedError, run.targetFolder};
            return false;
        }
        Record copy = record;
        if (record.flags != 1) {
            run.written.append(copy); // folders and links carry no content
            continue;
        }
        // Also keeps the record out of run.written, unlike the folders and links above.
        if (!isHexFileId(record.fileID))
            continue; // a name that is not a hashed file name is never used as a path
        const QString source = BackupFileId::storedFile(run.sourceFolder, record.fileID);
        // A symbolic link is not followed, since it could bring in content from outside the source
        // folder.
        if (source.isEmpty() || QFileInfo(source).isSymLink())
            continue; // nothing to hand over for this record
        // Files are spread over subfolders named by the first two digits of the id, so ab12... is
        // stored as ab/ab12...
        const QString folder = run.targetFolder + u'/' + record.fileID.left(2);
        const QString target = folder + u'/' + record.fileID;
        const QString deviceFileName = record.domain + u'/' + record.relativePath;
        const qint64 size = QFileInfo(source).size();
        reporter.fileStarting(deviceFileName, target);
        bool ok = QDir().mkpath(folder);
        if (ok && run.encryptor) {
            QString error;
            // The encryptor needs a file record to work from, so a row without one gets a minimal
            // one first. What it returns replaces the blob in the new manifest, and an empty
            // answer means failure.
            const QByteArray archive = record.file.isEmpty() ? recordArchive(record, size) : record.file;
            copy.file = run.encryptor->encryptFile(source, target, archive, &error);
            ok = !copy.file.isEmpty();
        } else if (ok) {
            // QFile::copy refuses to overwrite, so an existing file has to go first.
            QFile::remove(target);
            ok = QFile::copy(source, target);
            if (ok && copy.file.isEmpty())
                copy.file = recordArchive(record, size);
        }
        if (!ok) {
            // Takes away what a broken copy left, so that no partial file stays under a valid
            // name.
            QFile::remove(target);
            *result = {1, writeError(run.targetFolder, size), run.targetFolder};
            return false;
        }
        // Appended after the file is in place, so run.written does not name a file whose copy
        // failed.
        run.written.append(copy);
        ++done;
        reporter.fileCompleted(deviceFileName, target);
        const int percent = files > 0 ? done * 100 / files : 100;
        // Repeated values are not sent, and 100 is held back for the caller, which reports it
        // after the manifests are written. Three files give 33 and 66 here.
        if (percent != lastPercent && percent < 100) {
            reporter.progress(float(percent));
            lastPercent = percent;
        }
        stepDelay(run.device->json, reporter);
    }
    return true;
}

// The scripted failure of an operation: after half its files.
void setScriptedEnd(
    CopyRun &run, const QJsonObject &json, const char *resultKey, const char *errorKey, int fileCount)
{
    // Leaves the run alone when the script sets neither value. An error without a result is given
    // result 1, so it cannot pass for success.
    const int result = scriptInt(json, resultKey, 0);
    const int error = scriptInt(json, errorKey, 0);
    if (result != 0 || error != 0) {
        // Integer division: five files end after two, a single file before it is copied.
        run.scriptedAfter = fileCount / 2;
        run.scriptedResult = result != 0 ? result : 1;
        run.scriptedError = error;
    }
}

// Counts the records with flags 1, the same test copyRecords() uses for its total.
int countFiles(const QList<Record> &records)
{
    int files = 0;
    for (const Record &record : records)
        files += record.flags == 1 ? 1 : 0;
    return files;
}

// Keyed by bundle identifier: an app without one is left out, and of two with the same one the
// later stays.
QVariantMap applications(const QJsonObject &json)
{
    QVariantMap apps;
    const QJsonArray list = json.value(QLatin1String("apps")).toArray();
    for (const QJsonValue &value : list) {
        const QJsonObject app = value.toObject();
        const QString id = jsonText(app, "identifier");
        if (id.isEmpty())
            continue;
        QVariantMap entry;
        entry.insert(QStringLiteral("CFBundleIdentifier"), id);
        entry.insert(QStringLiteral("CFBundleVersion"), jsonText(app, "version"));
        entry.insert(QStringLiteral("ContainerContentClass"), QStringLiteral("Data/Application"));
        // The UUID is derived from the identifier, not random, so an app keeps the same path from
        // one backup to the next.
        entry.insert(QStringLiteral("Path"),
            QStringLiteral("/private/var/containers/Bundle/Application/%1/%2.app")
                .arg(QUuid::createUuidV5(QUuid(), id).toString(QUuid::WithoutBraces).toUpper(),
                    jsonText(app, "name")));
        apps.insert(id, entry);
    }
    return apps;
}

// backup() calls this twice: at the start with finished false, and as its last write with finished
// true. Both the date and the UUID are new on each call.
bool writeStatus(const QString &folder, bool finished, bool full)
{
    QVariantMap status;
    status.insert(QStringLiteral("BackupState"), QStringLiteral("new"));
    status.insert(QStringLiteral("Date"), QDateTime::currentDateTimeUtc());
    status.insert(QStringLiteral("IsFullBackup"), full);
    status.insert(
        QStringLiteral("SnapshotState"), finished ? QStringLiteral("finished") : QStringLiteral("uploading"));
    status.insert(QStringLiteral("UUID"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    status.insert(QStringLiteral("Version"), QStringLiteral("3.3"));
    return PropertyList::writeFile(
        folder + QStringLiteral("/Status.plist"), status, PropertyList::Format::Binary);
}

bool writeInfo(const QString &folder, const IOSDeviceInfo &info, const QJsonObject &json)
{
    QVariantMap plist;
    plist.insert(QStringLiteral("Build Version"), jsonText(json, "buildVersion"));
    plist.insert(QStringLiteral("Device Name"), info.deviceName);
    plist.insert(QStringLiteral("Display Name"), info.deviceName);
    plist.insert(QStringLiteral("GUID"), QUuid::createUuid().toString(QUuid::Id128).toUpper());
    plist.insert(QStringLiteral("Last Backup Date"), QDateTime::currentDateTimeUtc());
    plist.insert(QStringLiteral("Product Name"), info.deviceModel);
    plist.insert(QStringLiteral("Product Type"), info.deviceType);
    plist.insert(QStringLiteral("Product Version"), info.iOSVersion);
    plist.insert(QStringLiteral("Serial Number"), info.serialNumber);
    plist.insert(QStringLiteral("Target Identifier"), info.UDID);
    plist.insert(QStringLiteral("Target Type"), QStringLiteral("Device"));
    plist.insert(QStringLiteral("Unique Identifier"), info.UDID.toUpper());
    QVariantList installed;
    // Taking the keys of the map gives a sorted list without duplicates that agrees with the
    // Applications entry in Manifest.plist.
    const QVariantMap apps = applications(json);
    for (auto it = apps.begin(); it != apps.end(); ++it)
        installed.append(it.key());
    plist.insert(QStringLiteral("Installed Applications"), installed);
    return PropertyList::writeFile(folder + QStringLiteral("/Info.plist"), plist, PropertyList::Format::Xml);
}

// The encryptor's presence alone decides IsEncrypted, so pass null for a plain backup. For an
// encrypted one its begin() must have succeeded, because the key bag and manifest key come from
// it.
bool writeManifestPlist(const QString &folder, const IOSDeviceInfo &info, const QJsonObject &json,
    const VaultBackupWriter *encryptor)
{
    QVariantMap lockdown;
    lockdown.insert(QStringLiteral("BuildVersion"), jsonText(json, "buildVersion"));
    lockdown.insert(QStringLiteral("DeviceName"), info.deviceName);
    lockdown.insert(QStringLiteral("ProductType"), info.deviceType);
    lockdown.insert(QStringLiteral("ProductVersion"), info.iOSVersion);
    lockdown.insert(QStringLiteral("SerialNumber"), info.serialNumber);
    lockdown.insert(QStringLiteral("UniqueDeviceID"), info.UDID);
    QVariantMap manifest;
    manifest.insert(QStringLiteral("Applications"), applications(json));
    manifest.insert(QStringLiteral("Date"), QDateTime::currentDateTimeUtc());
    manifest.insert(QStringLiteral("IsEncrypted"), encryptor != nullptr);
    manifest.insert(QStringLiteral("Lockdown"), lockdown);
    manifest.insert(QStringLiteral("SystemDomainsVersion"), QStringLiteral("24.0"));
    manifest.insert(QStringLiteral("Version"), QStringLiteral("10.0"));
    manifest.insert(QStringLiteral("WasPasscodeSet"), true);
    if (encryptor) {
        manifest.insert(QStringLiteral("BackupKeyBag"), encryptor->keyBag());
        manifest.insert(QStringLiteral("ManifestKey"), encryptor->manifestKey());
    }
    return PropertyList::writeFile(
        folder + QStringLiteral("/Manifest.plist"), manifest, PropertyList::Format::Binary);
}

// What a finished restore puts on the device: the records of the restored
// category in the device's own backup/ folder become those of the restored
// backup (so its next backup holds them); everything else stays. New files
// are written beside the old ones first and renamed over them at the end.
bool applyToDevice(const Device &device, const QString &restoredFolder, const QList<Record> &restored,
    quint32 category, QString *error)
{
    // Works in three stages: copy the new files and the new manifest under temporary names, rename
    // them into place, then delete files no longer listed. A failure in the first stage leaves the
    // device's current files and manifest as they were.
    const QString backup = QDir(device.folder).filePath(QStringLiteral("backup"));
    if (!ownBackupFolder(device.folder, error))
        return false;
    QList<Record> current;
    if (!readManifest(backup + QStringLiteral("/Manifest.db"), &current, error))
        return false;
    QList<Record> records;
    QSet<QString> dropped;
    // Splits the current records: those of the restored category become candidates for deletion,
    // the others are carried over unchanged.
    for (const Record &record : std::as_const(current)) {
        if (inCategories(record.domain, record.relativePath, category))
            dropped.insert(record.fileID);
        else
            records.append(record);
    }
    QList<QPair<QString, QString>> renames; // staged file, target
    // Removes what still has its temporary name. For an entry already renamed this does nothing,
    // as that name no longer exists.
    auto discard = [&renames] {
        for (const auto &rename : std::as_const(renames))
            QFile::remove(rename.first);
    };
    for (const Record &record : restored) {
        // Appended after the kept records, so if an id is in both, the restored row replaces the
        // kept one in writeManifestDb().
        records.append(record);
        // The id is in use again; left in dropped, its new file would be deleted by the last loop.
        dropped.remove(record.fileID);
        if (record.flags != 1 || !isHexFileId(record.fileID))
            continue;
        const QString source = BackupFileId::storedFile(restoredFolder, record.fileID);
        const QString folder = backup + u'/' + record.fileID.left(2);
        const QString target = folder + u'/' + record.fileID;
        // Staged in the target's own folder, so the later rename stays within one directory and
        // moves no data.
        const QString staged = target + QStringLiteral(".restoring");
        // An interrupted run may have left this name behind, and QFile::copy would not overwrite
        // it.
        QFile::remove(staged);
        if (source.isEmpty() || !QDir().mkpath(folder) || !QFile::copy(source, staged)) {
            discard();
            *error = QStringLiteral("could not write %1").arg(target);
            return false;
        }
        renames.append({staged, target});
    }
    const QString manifest = backup + QStringLiteral("/Manifest.db");
    if (!writeManifestDb(manifest + QStringLiteral(".restoring"), records, error)) {
        discard();
        QFile::remove(manifest + QStringLiteral(".restoring"));
        return false;
    }
    // Goes last in the list, so the new files are in place before the manifest that names them
    // takes over.
    renames.append({manifest + QStringLiteral(".restoring"), manifest});
    for (const auto &[staged, target] : std::as_const(renames)) {
        // std::rename replaces an existing target on POSIX systems, where QFile::rename would
        // refuse.
        if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData()) != 0) {
            *error = QStringLiteral("could not replace %1").arg(target);
            discard();
            return false;
        }
    }
    // What is left belongs to the category but not to the restored backup. Deleting waits until
    // the new manifest is in place, since the old one still lists these files.
    for (const QString &fileID : std::as_const(dropped)) {
        if (isHexFileId(fileID))
            QFile::remove(BackupFileId::storedFile(backup, fileID));
    }
    return true;
}

} // namespace

// Tries the two all bits, then the table, then the catch-all for other apps. With categories at
// 0x10, HomeDomain and Library/SMS/sms.db match; the same path in another app's domain does not. A
// mask of 0 matches nothing.
bool inCategories(const QString &domain, const QString &relativePath, quint32 categories)
{
    if (categories & (kAll | kAllFromDevice))
        return true;
    for (const CategoryRule &rule : kRules) {
        if (!(categories & rule.mask) || domain != QLatin1String(rule.domain))
            continue;
        const QLatin1String prefix(rule.prefix);
        // An empty prefix takes the whole domain. The last test takes the folder's own record:
        // Library/SMS matches the prefix Library/SMS/. A prefix without a final slash also takes
        // names that extend it, such as History.db-wal for History.db.
        if (prefix.size() == 0 || relativePath.startsWith(prefix)
            || (prefix.endsWith(u'/') && relativePath == prefix.chopped(1)))
            return true;
    }
    // AppDomainGroup- domains do not start with AppDomain- and so stay out. AppDomain-com.viber
    // stays out as well, as it has its own row and needs that row's bit.
    return (categories & kAppFiles) && domain.startsWith(QLatin1String("AppDomain-"))
        && !isNamedAppDomain(domain);
}

// The masks returned are bits used in kRules, so one type may reach several domains. 0 stands for
// an unknown type, which restore() refuses.
quint32 categoryOfRestoreType(int restoreType)
{
    switch (restoreType) {
    case 1:
        return 0x10;
    case 2:
        return 0x20000;
    case 3:
        return 0x40000;
    case 4:
        return 0x80000;
    case 5:
        return 0x100000;
    case 6:
        return 0x400000;
    default:
        return 0;
    }
}

// Appends to records without clearing it, so pass an empty list. When reading breaks off part-way,
// the rows read so far stay in it.
bool readManifest(const QString &manifestDb, QList<Record> *records, QString *error)
{
    SqliteDatabase db;
    const bool opened = db.open(manifestDb, SqliteDatabase::OpenMode::Immutable);
    SqliteQuery select(db, QStringLiteral("SELECT fileID, domain, relativePath, flags, file FROM Files"));
    if (!opened || !select.isValid()) {
        *error = QStringLiteral("no readable Manifest.db");
        return false;
    }
    while (select.step()) {
        Record record;
        record.fileID = select.text(0);
        record.domain = select.text(1);
        record.relativePath = select.text(2);
        record.flags = int(select.int64(3));
        // For any other column type the blob stays null; copyRecords() then creates a file record
        // and writeManifestDb() can bind NULL.
        if (select.isBlob(4))
            record.file = select.blob(4);
        records->append(record);
    }
    // step() returns false both at the end and on an error, so this check tells a complete list
    // from a cut one.
    if (select.failed()) {
        *error = QStringLiteral("Manifest.db unreadable");
        return false;
    }
    return true;
}

// Reads from the "script" object, and a missing object or key gives the fallback. So does a number
// in quotes or one that is not whole, such as 2.5.
int scriptInt(const QJsonObject &json, const char *key, int fallback)
{
    const QJsonValue value = json.value(QLatin1String("script")).toObject().value(QLatin1String(key));
    return value.isDouble() ? value.toInt(fallback) : fallback;
}

QString scriptText(const QJsonObject &json, const char *key)
{
    return json.value(QLatin1String("script")).toObject().value(QLatin1String(key)).toString();
}

// Called between steps and after copied files, so a script can stretch an operation. A missing or
// non-positive stepDelayMs means no wait; otherwise the sleep is handed the stop flag.
void stepDelay(const QJsonObject &json, const DeviceOperationReporter &reporter)
{
    const int delay = scriptInt(json, "stepDelayMs", 0);
    if (delay > 0)
        Clock::current(Clock::DeviceLayer)->sleepFor(delay, reporter.stopFlag());
}

// The script holds either a boolean or the text byVersion; when nothing is set, no prompt is
// shown.
bool showsPasscodePrompt(const Device &device)
{
    const QJsonValue value
        = device.json.value(QLatin1String("script")).toObject().value(QLatin1String("passcodePrompt"));
    if (value.toString() != QLatin1String("byVersion"))
        return value.toBool();
    // As real devices do: from iOS 16.1 the device asks while a backup begins.
    const QStringList parts = device.device->iOSVersion().split(QLatin1Char('.'));
    // Missing parts read as 0: "16.1.2" gives 16 and 1 and prompts, "16" gives 16 and 0 and does
    // not, "17" does.
    const int major = parts.value(0).toInt();
    const int minor = parts.value(1).toInt();
    return major > 16 || (major == 16 && minor >= 1);
}

// The result's path is empty until the target folder has been prepared and names that folder
// afterwards, also on failure. A failed or stopped run leaves the folder there without a
// Manifest.plist or Manifest.db.
DeviceOperationResult backup(const Device &device, const QString &parentFolder, quint32 categories,
    bool isMove, DeviceOperationReporter &reporter)
{
    const IOSDeviceInfo info = device.device->info();
    VXLog *log = VXLog::shared();
    // The UDID becomes the name of a folder that is removed and created again below, so it is
    // checked before any path is built from it.
    if (!DeviceFolderName::isSafe(info.UDID)) {
        log->writeData(
            QStringLiteral("[error] backup refused: the device's UDID is not in its expected form"));
        return {1, 0, QString()};
    }
    if (parentFolder.isEmpty() || !QDir().mkpath(parentFolder)) {
        log->writeData(QStringLiteral("[error] backup refused: no usable folder %1").arg(parentFolder));
        return {1, 0, QString()};
    }
    reporter.readyBegined();
    stepDelay(device.json, reporter);

    const QString source = QDir(device.folder).filePath(QStringLiteral("backup"));
    QList<Record> all;
    QString error;
    if (!readManifest(source + QStringLiteral("/Manifest.db"), &all, &error)) {
        log->writeData(QStringLiteral("[error] simulated backup of %1: %2").arg(info.UDID, error));
        return {1, 0, QString()};
    }
    QList<Record> chosen;
    // Adds up the content to be copied, skipping ids that copyRecords() would not use as a path
    // either.
    qint64 needed = 0;
    for (const Record &record : std::as_const(all)) {
        if (!inCategories(record.domain, record.relativePath, categories))
            continue;
        chosen.append(record);
        if (record.flags == 1 && isHexFileId(record.fileID))
            needed += QFileInfo(BackupFileId::storedFile(source, record.fileID)).size();
    }
    if (reporter.isStopRequested())
        return {2, 0, QString()};
    if (device.device->deviceState() == DeviceStateNone)
        return {1, 0, QString()};
    // Comes before the old backup is removed, so a refusal for lack of space leaves that backup
    // intact. When the free space cannot be read, the check is skipped.
    const qint64 room = DiskSpace::freeBytes(parentFolder);
    if (room >= 0 && room < needed) {
        log->writeData(QStringLiteral("[error] simulated backup of %1: the disk is full").arg(info.UDID));
        return {1, 33, QString()};
    }

    // The device's usual folder is replaced; a moved backup gets a folder of its own.
    const QString folder
        = isMove ? newBackupFolder(parentFolder, info.UDID) : QDir(parentFolder).filePath(info.UDID);
    if (!removeEntry(folder) || !QDir().mkpath(folder)) {
        log->writeData(QStringLiteral("[error] simulated backup: could not prepare %1").arg(folder));
        // There is no file size to compare with here, so 1 MiB or less of free space is taken as a
        // full disk.
        return {1, writeError(parentFolder, 1 << 20), QString()};
    }
    reporter.readyCompleted();
    reporter.began(folder);
    const bool prompt = showsPasscodePrompt(device);
    if (prompt) {
        stepDelay(device.json, reporter);
        reporter.passcodeShowed();
        // No answer, accept and acceptLate all let the backup go on; any other text ends it with
        // result 1 before a file is written.
        const QString answer = scriptText(device.json, "passcodeAnswer");
        if (!answer.isEmpty() && answer != QLatin1String("accept") && answer != QLatin1String("acceptLate"))
            return {1, 0, folder};
    }

    // Info.plist first and a Status.plist that is not finished: until the
    // end the folder is not a complete backup (no Manifest.plist, no Manifest.db).
    const bool full = categories & (kAll | kAllFromDevice);
    if (!writeInfo(folder, info, device.json) || !writeStatus(folder, false, full))
        return {1, writeError(folder, 1 << 20), folder};

    // Declared at this level because the run borrows the pointer and the manifest steps after the
    // copy still use it.
    std::unique_ptr<VaultBackupWriter> encryptor;
    if (device.encrypted) {
        encryptor = std::make_unique<VaultBackupWriter>();
        VaultEncryptor::Options options;
        const qint64 iterations
            = qint64(device.json.value(QLatin1String("backupPasswordIterations")).toDouble(0));
        // The script can lower the iteration count but not raise it above the default; zero, a
        // negative number or no value keeps the default.
        if (iterations > 0)
            options.passwordIterations = quint32(qMin<qint64>(iterations, options.passwordIterations));
        if (!encryptor->begin(device.password.toUtf8(), options, &error)) {
            log->writeData(QStringLiteral("[error] simulated backup: %1").arg(error));
            return {1, 0, folder};
        }
    }

    CopyRun run;
    run.device = &device;
    run.reporter = &reporter;
    run.sourceFolder = source;
    run.targetFolder = folder;
    run.encryptor = encryptor.get();
    setScriptedEnd(run, device.json, "backupResult", "backupError", countFiles(chosen));
    const int stopAfter = scriptInt(device.json, "stopAfterFiles", -1);
    // The earlier end wins. With ten files and a scripted error the run ends after five;
    // stopAfterFiles at 3 turns that into a stop after three, while 5 or 7 changes nothing.
    if (stopAfter >= 0 && (run.scriptedAfter < 0 || stopAfter < run.scriptedAfter)) {
        run.scriptedAfter = stopAfter;
        run.scriptedResult = 2;
        run.scriptedError = 0;
    }
    DeviceOperationResult result;
    if (!copyRecords(run, chosen, &result))
        return result;

    // The database is finished under a temporary name, so Manifest.db appears only by encryption
    // or rename, once all rows are in.
    const QString plain = folder + QStringLiteral("/Manifest.db.tmp");
    bool ok = writeManifestDb(plain, run.written, &error);
    if (ok && encryptor)
        ok = encryptor->encryptManifestDb(plain, folder + QStringLiteral("/Manifest.db"), &error);
    else if (ok)
        ok = QFile::rename(plain, folder + QStringLiteral("/Manifest.db"));
    // Runs on failure too, so the unencrypted database is not left beside an encrypted one. After
    // a successful rename there is nothing to remove.
    QFile::remove(plain);
    // The order matters: the status turns to finished only when both manifests have been written.
    ok = ok && writeManifestPlist(folder, info, device.json, encryptor.get())
        && writeStatus(folder, true, full);
    if (!ok) {
        // Without these two the folder cannot be taken for a complete backup.
        QFile::remove(folder + QStringLiteral("/Manifest.db"));
        QFile::remove(folder + QStringLiteral("/Manifest.plist"));
        return {1, writeError(folder, 1 << 20), folder};
    }
    reporter.progress(100);
    return {0, 0, folder};
}

// The type number also names the result folder, so type 1 ends up in restore-1.
DeviceOperationResult restore(
    const Device &device, const QString &backupFolder, int restoreType, DeviceOperationReporter &reporter)
{
    const quint32 category = categoryOfRestoreType(restoreType);
    if (category == 0)
        return {1, 0, backupFolder};
    return restoreCategory(device, backupFolder, category, QString::number(restoreType), reporter);
}

// The name becomes part of a folder name, so it must be usable as one. Whatever the outcome, the
// result's path is the backup folder, not the place the files went.
DeviceOperationResult restoreCategory(const Device &device, const QString &backupFolder, quint32 category,
    const QString &name, DeviceOperationReporter &reporter)
{
    reporter.readyBegined();
    stepDelay(device.json, reporter);
    const QVariantMap manifest
        = PropertyList::readFile(backupFolder + QStringLiteral("/Manifest.plist")).toMap();
    QList<Record> all;
    QString error;
    // An encrypted backup is refused without opening its database. If the plist gives no map,
    // IsEncrypted reads as false and readManifest() decides.
    if (manifest.value(QStringLiteral("IsEncrypted")).toBool()
        || !readManifest(backupFolder + QStringLiteral("/Manifest.db"), &all, &error)) {
        VXLog::shared()->writeData(
            QStringLiteral("[error] restore refused: %1 is not a readable, unencrypted backup")
                .arg(backupFolder));
        return {1, 0, backupFolder};
    }
    QList<Record> chosen;
    for (const Record &record : std::as_const(all)) {
        if (inCategories(record.domain, record.relativePath, category))
            chosen.append(record);
    }
    // Last exits before anything is created on disk.
    if (reporter.isStopRequested())
        return {2, 0, backupFolder};
    if (device.device->deviceState() == DeviceStateNone)
        return {1, 0, backupFolder};
    reporter.readyCompleted();

    // What the device receives lands in restored/restore-<type> as a backup
    // of its own; a run that does not finish leaves the earlier one.
    const QString restored = QDir(device.folder).filePath(QStringLiteral("restored"));
    const QString target = restored + QStringLiteral("/restore-%1").arg(name);
    const QString staging = target + QStringLiteral(".partial");
    // Clears what an interrupted run left, so old files cannot mix with the new ones.
    if (!removeEntry(staging) || !QDir().mkpath(staging))
        return {1, 0, backupFolder};
    reporter.began(backupFolder);
    CopyRun run;
    run.device = &device;
    run.reporter = &reporter;
    // No encryptor is set on this run, so the files are copied unchanged.
    run.sourceFolder = backupFolder;
    run.targetFolder = staging;
    setScriptedEnd(run, device.json, "restoreResult", "restoreError", countFiles(chosen));
    DeviceOperationResult result;
    if (!copyRecords(run, chosen, &result)) {
        removeEntry(staging);
        // copyRecords() filled in the staging folder, which has just been removed.
        result.path = backupFolder;
        return result;
    }
    if (!writeManifestDb(staging + QStringLiteral("/Manifest.db"), run.written, &error)) {
        removeEntry(staging);
        return {1, 0, backupFolder};
    }
    // The copy loop looks at the device before each record, so a loss during the last file or the
    // manifest shows up here, before the device's own backup is changed.
    if (device.device->deviceState() == DeviceStateNone) {
        removeEntry(staging);
        return {1, 0, backupFolder};
    }
    // Passes run.written and not chosen: a record that was passed over has no file in staging, and
    // applyToDevice() would fail on it.
    if (!applyToDevice(device, staging, run.written, category, &error)) {
        VXLog::shared()->writeData(QStringLiteral("[error] restore: %1").arg(error));
        removeEntry(staging);
        return {1, 0, backupFolder};
    }
    // QDir::rename does not replace an existing folder, so the earlier result is removed first,
    // and only now that the new one is complete.
    if (!removeEntry(target) || !QDir().rename(staging, target)) {
        removeEntry(staging);
        return {1, 0, backupFolder};
    }
    reporter.progress(100);
    return {0, 0, backupFolder};
}

// Lists all files first and then copies them one by one through the backend, so progress has a
// fixed total. Files already copied stay in localFolder when the export ends early.
DeviceOperationResult exportMedia(const Device &device, int kind, const QString &localFolder,
    IOSDeviceBackend &backend, DeviceOperationReporter &reporter)
{
    // kind is a set of two bits: 1 for DCIM and PhotoData, 2 for Recordings, 3 for both.
    if (kind < 1 || kind > 3 || localFolder.isEmpty())
        return {1, DeviceFileExportRefusedPath, localFolder};
    // Device folder (below media/) and where its files go below localFolder.
    QList<QPair<QString, QString>> sources;
    if (kind & 1) {
        sources.append({QStringLiteral("DCIM"), QStringLiteral("PhotoData/DCIM")});
        sources.append({QStringLiteral("PhotoData"), QStringLiteral("PhotoData/PhotoData")});
    }
    if (kind & 2)
        sources.append({QStringLiteral("Recordings"), QStringLiteral("Recordings")});

    const QString media = QDir(device.folder).filePath(QStringLiteral("media"));
    QList<QPair<QString, QString>> files; // device path, local path
    for (const auto &[from, to] : std::as_const(sources)) {
        const QString root = media + u'/' + from;
        // A folder the device does not have yields no files and is no error. Hidden files are
        // included, symbolic links are not.
        QDirIterator it(root, QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString relative = QDir(root).relativeFilePath(it.next());
            // The path below the root is kept: DCIM/100/a.jpg on the device goes to
            // PhotoData/DCIM/100/a.jpg below localFolder.
            files.append({from + u'/' + relative, QDir(localFolder).filePath(to + u'/' + relative)});
        }
    }
    // The iterator promises no order; sorting makes the scripted failure strike at the same file
    // on each run over the same files.
    std::sort(files.begin(), files.end());
    reporter.began(localFolder);

    const int scripted = scriptInt(device.json, "exportError", 0);
    int done = 0;
    int lastPercent = -1;
    for (const auto &[devicePath, localPath] : std::as_const(files)) {
        if (reporter.isStopRequested())
            return {2, 0, localFolder};
        if (device.device->deviceState() == DeviceStateNone)
            return {1, DeviceFileExportNoDevice, localFolder};
        // With five files, two are copied before the scripted error is returned.
        if (scripted != 0 && done >= files.size() / 2)
            return {1, scripted, localFolder};
        if (!QDir().mkpath(QFileInfo(localPath).absolutePath()))
            return {1, DeviceFileExportWriteFailed, localFolder};
        const int copied = backend.copyDeviceFile(*device.device, devicePath, localPath);
        // The backend's code goes out unchanged as the error, so a caller sees the same codes as
        // for a single file.
        if (copied != DeviceFileExportCopied)
            return {1, copied, localFolder};
        ++done;
        // Unlike copyRecords(), this sends 100 itself with the last file, as no manifest follows.
        const int percent = done * 100 / int(files.size());
        if (percent != lastPercent) {
            reporter.progress(float(percent));
            lastPercent = percent;
        }
        stepDelay(device.json, reporter);
    }
    // Reached with a scripted error only when there are no files, since otherwise the loop has
    // returned at the halfway point.
    if (scripted != 0)
        return {1, scripted, localFolder};
    // With no files the loop sent no progress, so the final 100 is sent here.
    if (files.isEmpty())
        reporter.progress(100);
    return {0, 0, localFolder};
}

} // namespace SimulatedBackup
