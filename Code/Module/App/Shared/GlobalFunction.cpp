/*
 * Gathers the application's static helpers: working folders, free file names, copying and removal,
 * disk space, version rules and the labels of device-connection usage events. Most folder getters
 * create their folder on each call and build on one another, from the temporary or
 * application-support root downwards. Version checks all go through compareVersion, which compares
 * token by token. The free-space override, the scan counts and the connection event are
 * process-wide state in function-local statics, each guarded by its own mutex; code that touches
 * them has to hold that mutex.
 */
#include "GlobalFunction.h"
#include "SleepInhibitor.h"

#include "DeviceOnlineManager.h"
#include "Helper.h"
#include "IOSDevice.h"
#include "Localizable.h"
#include "MainBundle.h"
#include "PropertyList.h"
#include "StandardPaths.h"
#include "VXGALogManager.h"
#include "VXLog.h"
#include "Workspace.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QHash>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStorageInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

void logLine(const QString &text)
{
    VXLog::shared()->writeData(text);
}

// lstat looks at the link itself, so a link whose target is gone still counts as existing and its
// name as taken. A failed lstat, for example in an unreadable folder, counts as not existing.
bool existsNoFollow(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// A function-local static is made on first use, and C++ guards that first use against concurrent
// callers.
QMutex &freeSpaceMutex()
{
    static QMutex mutex;
    return mutex;
}

// No value means the real volume is asked, a negative one plays a failed query, and zero or more
// is the number of free bytes. It returns a bare reference, so freeSpaceMutex has to be held while
// it is used.
std::optional<double> &freeSpaceOverride()
{
    static std::optional<double> value;
    return value;
}

// Free bytes of the volume holding path; false when the query failed.
bool volumeFreeBytes(const QString &path, double *freeBytes, QString *error)
{
    {
        // The inner block releases the lock before the disk is queried.
        QMutexLocker lock(&freeSpaceMutex());
        if (freeSpaceOverride()) {
            if (*freeSpaceOverride() < 0) {
                *error = QStringLiteral("volume query failed");
                return false;
            }
            *freeBytes = *freeSpaceOverride();
            return true;
        }
    }
    // A destination that is not made yet lies on the volume of its nearest
    // existing parent.
    QString probe = QDir::cleanPath(path);
    // With only /data present, /data/a/b is probed as /data/a/b, /data/a and then /data. The loop
    // also ends where a path is its own parent, as "/" is.
    while (!probe.isEmpty() && !QFileInfo::exists(probe)) {
        const QString parent = QFileInfo(probe).path();
        if (parent == probe)
            break;
        probe = parent;
    }
    QStorageInfo info(probe);
    if (!info.isValid() || !info.isReady()) {
        *error = QStringLiteral("cannot read the volume of %1").arg(path);
        return false;
    }
    *freeBytes = double(info.bytesAvailable());
    return true;
}

// Returns the path even if the folder could not be made, so a failure shows up when the caller
// first uses it. An existing folder is left as it is.
QString makeFolder(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

// Returns at once and reports no result. The "--" keeps a path that starts with a dash from being
// read as an option, and the arguments go to the process as a list, without a shell.
void deleteInBackground(const QString &path)
{
    // A separate process outlives the application, so a quit does not cut
    // the deletion of the temporary root short.
    if (QFileInfo::exists(QStringLiteral("/bin/rm"))
        && QProcess::startDetached(QStringLiteral("/bin/rm"), {QStringLiteral("-fr"), QStringLiteral("--"), path}))
        return;
    // The fallback when no process could be started. This thread ends with the application, so a
    // quit can leave part of the folder behind.
    std::thread([path] {
        // A link to a folder also answers isDir, and deleting recursively through it would empty
        // its target; the isSymLink test makes sure that just the link goes.
        QFileInfo info(path);
        if (info.isDir() && !info.isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }).detach();
}

// Stops at the first failure and leaves what was copied so far. QFile::copy does not overwrite, so
// an existing file of the same name in the target makes the copy fail. An empty folder is created
// and counts as success.
bool copyRecursively(const QString &source, const QString &target)
{
    QFileInfo info(source);
    if (info.isDir() && !info.isSymLink()) {
        if (!QDir().mkpath(target))
            return false;
        // Hidden and System have to be asked for; without them dot files and special entries would
        // be missing from the copy without a word.
        const QStringList entries = QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            if (!copyRecursively(source + QLatin1Char('/') + entry, target + QLatin1Char('/') + entry))
                return false;
        }
        return true;
    }
    return QFile::copy(source, target);
}

// Numeric text comparison: runs of digits compare by value, other characters
// one by one; trailing ".0" parts count as missing (13 == 13.0).
struct VersionToken
{
    bool number = false;
    QString text; // digits without leading zeros, or the character run
};

// Splits text into alternating digit and other runs: "iPhone11,1" becomes iPhone, 11, a comma and
// 1. "13.0.0" loses both trailing pairs and leaves just 13, so it equals "13".
QList<VersionToken> tokenize(const QString &s)
{
    QList<VersionToken> tokens;
    int i = 0;
    while (i < s.size()) {
        VersionToken t;
        // isDigit also accepts digits of other scripts, hence the limit to ASCII.
        t.number = s.at(i).isDigit() && s.at(i).unicode() < 128;
        int j = i;
        while (j < s.size() && ((s.at(j).isDigit() && s.at(j).unicode() < 128) == t.number))
            ++j;
        t.text = s.mid(i, j - i);
        if (t.number) {
            // Drops leading zeros but keeps the last digit: "007" becomes "7" and "000" becomes
            // "0". compareTokens relies on this when it compares lengths.
            int k = 0;
            while (k < t.text.size() - 1 && t.text.at(k) == QLatin1Char('0'))
                ++k;
            t.text = t.text.mid(k);
        }
        tokens.append(t);
        i = j;
    }
    // Missing parts count as 0: drop trailing ".0" pairs.
    while (tokens.size() >= 3 && tokens.last().number && tokens.last().text == QLatin1String("0")
           && !tokens.at(tokens.size() - 2).number && tokens.at(tokens.size() - 2).text == QLatin1String("."))
        tokens.resize(tokens.size() - 2);
    return tokens;
}

// Only the sign of the result counts; text comparison may return values other than -1 and 1.
int compareTokens(const VersionToken &a, const VersionToken &b)
{
    if (a.number && b.number) {
        // Without leading zeros the longer digit run is the larger number, so 9 sorts before 10.
        // Nothing is converted to an integer, so long runs cannot overflow.
        if (a.text.size() != b.text.size())
            return a.text.size() < b.text.size() ? -1 : 1;
        return a.text.compare(b.text);
    }
    if (!a.number && !b.number)
        return a.text.compare(b.text);
    // A digit run against other characters: order by the first character.
    const QChar ca = a.number ? QLatin1Char('0') : a.text.at(0);
    // A digit run stands in as the character 0, so a dot sorts before a number and a letter after
    // it.
    const QChar cb = b.number ? QLatin1Char('0') : b.text.at(0);
    if (ca != cb)
        return ca < cb ? -1 : 1;
    return a.number ? -1 : 1;
}

// Device-connection usage event parts.
struct DeviceConnectEvent
{
    // Guards all the other fields. It is not recursive, so a method that holds it must not call
    // one of the label getters, which lock it themselves.
    QMutex mutex;
    QString action, part1, part2, part3;
    // Set by the first asyncDeviceOnceConnected call and cleared only by the reset for tests.
    bool onceHandled = false;
};

DeviceConnectEvent &deviceConnectEvent()
{
    static DeviceConnectEvent e;
    return e;
}

QMutex &scanCountMutex()
{
    static QMutex mutex;
    return mutex;
}

// Kept in memory, so the counts start from nothing with each run. Hold scanCountMutex while using
// the reference.
QHash<QString, int> &scanCounts()
{
    static QHash<QString, int> counts;
    return counts;
}

} // namespace

// ---------------------------------------------------------------------------
// Working folders, files and disk space
// ---------------------------------------------------------------------------

QString GlobalFunction::getTempDir()
{
    const QString root = StandardPaths::privateTemporary();
    // The flag is shared by all threads, and exchange lets just one caller write the log line.
    // While the root has the expected name, the test before it keeps the flag untouched.
    static std::atomic<bool> told{false};
    if (!root.endsWith(QLatin1String("/BrennavostKovamir")) && !told.exchange(true))
        logLine(QStringLiteral("Temporary root is not ours, using %1").arg(root));
    return root;
}

// Making the folder on each call matters after removeDeviceBackup, which takes it away: the next
// caller gets an empty one.
QString GlobalFunction::getBackupDir()
{
    return makeFolder(getTempDir() + QStringLiteral("/DeviceBackup"));
}

QString GlobalFunction::restorePath()
{
    return makeFolder(getTempDir() + QStringLiteral("/DeviceRestore"));
}

QString GlobalFunction::getDecryptedDir()
{
    return makeFolder(getTempDir() + QStringLiteral("/DecryptedBackup"));
}

QString GlobalFunction::applicationSuportPath()
{
    return StandardPaths::applicationSupport();
}

QString GlobalFunction::productDomainPath()
{
    const QString path = applicationSuportPath() + QLatin1Char('/') + MainBundle::bundleIdentifier();
    // A failure is logged and the path is returned all the same.
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path))
        logLine(QStringLiteral("Create path failed: %1, %2").arg(path, QStringLiteral("cannot create folder")));
    return path;
}

QString GlobalFunction::logsPath()
{
    return makeFolder(productDomainPath() + QStringLiteral("/Logs"));
}

QString GlobalFunction::iTunesBackupPath()
{
    // Unlike its neighbours this one creates nothing; an empty string tells the caller that there
    // is no such folder.
    const QString path = applicationSuportPath() + QStringLiteral("/MobileSync/Backup");
    return QFileInfo(path).isDir() ? path : QString();
}

QString GlobalFunction::documentBackupPath()
{
    // The name depends on the build's mark, so builds with value 4 keep their backups apart from
    // the others.
    const QString name = brandName() == 4 ? QStringLiteral("Sablewyn iOS Data Recovery") : QStringLiteral("Brennavost Kovamir");
    return makeFolder(StandardPaths::documents() + QLatin1Char('/') + name);
}

QString GlobalFunction::iCloudBackupPath()
{
    // The iCloud client keeps its saved downloads in "iCloud/Backup" of the
    // application-support folder.
    return makeFolder(applicationSuportPath() + QStringLiteral("/iCloud/Backup"));
}

void GlobalFunction::removePath(const QString &givenPath)
{
    if (givenPath.isEmpty())
        return;
    // Removes a trailing slash, so "/tmp/x/" is set aside as "/tmp/x_back" and not as
    // "/tmp/x/_back". The comparisons with the root and the home folder need the cleaned form too.
    const QString path = QDir::cleanPath(givenPath);
    // The root and the home folder are refused, and a missing item needs no work. A link whose
    // target is gone still gets past this test and is removed.
    if (path == QLatin1String("/") || path == QDir::homePath() || !existsNoFollow(path))
        return;

    // Move the item aside under a free name, so the path is free at once.
    QString aside = path + QStringLiteral("_back");
    // Tries x_back, then x_back1, x_back2 and so on, since leftovers of an earlier deletion may
    // still be there.
    for (int n = 1; existsNoFollow(aside); ++n)
        aside = path + QStringLiteral("_back") + QString::number(n);
    // Both names lie in the same folder, so the rename normally moves no data and is quick even
    // for a large backup. The slow deletion then works on a name that new data does not use.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0) {
        deleteInBackground(aside);
        return;
    }

    // Cannot move it: delete it in place now, so nothing old stays where new
    // work will write.
    QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

void GlobalFunction::removeDeviceBackup()
{
    removePath(getBackupDir());
}

// Returns the number of missing bytes, so 0 means there is enough space, the reverse of a yes/no
// answer. An empty path stands for the root volume.
qint64 GlobalFunction::isSpaceEnough(qint64 needBytes, const QString &givenPath)
{
    const QString path = givenPath.isEmpty() ? QStringLiteral("/") : givenPath;
    double freeBytes = 0;
    QString error;
    if (!volumeFreeBytes(path, &freeBytes, &error)) {
        logLine(QStringLiteral("ERROR:%1").arg(error));
        // A failed query counts as a full disk, so the whole need is reported as missing.
        freeBytes = 0;
    }
    logLine(QStringLiteral("path:%1").arg(path));
    logLine(QStringLiteral("可用空间：%1, limitSize:%2").arg(freeBytes, 0, 'f', 6).arg(needBytes));
    // Just 40 % of the free space may be planned for. With 1000 bytes free, 400 are usable: a need
    // of 300 gives 0 and a need of 500 gives 100.
    const double usable = freeBytes - 0.6 * freeBytes;
    if (usable > double(needBytes))
        return 0;
    return qint64(double(needBytes) - usable);
}

// Looks at the root volume, which need not be the one that holds the working folders. A result of
// 0 can mean a full disk or a failed query.
qint64 GlobalFunction::freeDiskSpace()
{
    double freeBytes = 0;
    QString error;
    if (!volumeFreeBytes(QStringLiteral("/"), &freeBytes, &error))
        return 0;
    return qint64(freeBytes);
}

// Affects isSpaceEnough and freeDiskSpace alike; passing no value brings the real query back.
void GlobalFunction::setFreeSpaceOverrideForTesting(std::optional<double> freeBytes)
{
    QMutexLocker lock(&freeSpaceMutex());
    freeSpaceOverride() = freeBytes;
}

// The size of the entry itself: for a link that of the link, for a folder not that of its
// contents. Use fileSizeAtPath for a folder's total.
qint64 GlobalFunction::fileSizeWithPath(const QString &path)
{
    if (path.isEmpty())
        return 0;
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return qint64(st.st_size);
}

// Adds up a folder's files recursively, hidden ones included. A link to a file counts with the
// size of its target, and a link without a target counts as 0. These are file lengths, not the
// disk blocks in use.
qint64 GlobalFunction::fileSizeAtPath(const QString &path)
{
    if (path.isEmpty())
        return 0;
    QFileInfo info(path);
    if (!info.exists())
        return 0;
    if (info.isDir() && !info.isSymLink()) {
        qint64 total = 0;
        const QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &entry : entries)
            total += fileSizeAtPath(path + QLatin1Char('/') + entry);
        return total;
    }
    if (info.isDir())
        return 0; // a link to a folder is not followed (it could loop)
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return qint64(st.st_size);
}

// ".ext", or nothing for a name without extension.
static QString extensionPart(const QString &suffix)
{
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

// "photo.jpg" becomes "photo(1).jpg" and "a.tar.gz" becomes "a.tar(1).gz", as only the last suffix
// is kept apart. The file is not created here, so the name is free just at the time of the check.
QString GlobalFunction::uniquePath(const QString &path)
{
    if (!existsNoFollow(path))
        return path;
    const QFileInfo info(path);
    const QString dir = info.path();
    const QString stem = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    // QFileInfo answers "." as the folder of a bare name. Such a name stays bare, "a.txt" giving
    // "a(1).txt", while a path written with "./" keeps that prefix.
    const QString base = (dir == QLatin1String(".") && !path.startsWith(QLatin1String("./"))) ? stem : dir + QLatin1Char('/') + stem;
    for (int n = 1;; ++n) {
        const QString candidate = base + QStringLiteral("(%1)").arg(n) + extensionPart(info.suffix());
        if (!existsNoFollow(candidate))
            return candidate;
    }
}

// Each round builds on the name tried before, so the numbers add up: a.txt, then a_1.txt, then
// a_1_2.txt. Nothing is created, so the caller should write the file before asking for the next
// name.
QString GlobalFunction::exportFile(const QString &folder, const QString &fileName)
{
    QString name = fileName;
    QString candidate = folder + QLatin1Char('/') + name;
    for (qint64 n = 1; existsNoFollow(candidate); ++n) {
        const QFileInfo info(name);
        const QString stem = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
        name = stem + QStringLiteral("_%1").arg(n) + extensionPart(info.suffix());
        candidate = folder + QLatin1Char('/') + name;
    }
    return candidate;
}

bool GlobalFunction::cpPath(const QString &sourcePath, const QString &savePath, const QString &nameStr)
{
    // exists follows links, so a link whose target is gone is refused here.
    if (sourcePath.isEmpty() || !QFileInfo::exists(sourcePath))
        return false;
    QString name = nameStr.isEmpty() ? QFileInfo(sourcePath).fileName() : nameStr;
    // A leading dot would hide the exported file, so it becomes an underscore.
    if (name.startsWith(QLatin1Char('.')))
        name.replace(0, 1, QLatin1Char('_'));
    // Keeps the result one file name inside savePath: "a/b" is saved as "a-b" and does not point
    // into a subfolder.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    // A source path that ends in a slash has an empty file name and is saved as "_" when no name
    // is given.
    if (name.isEmpty() || name == QLatin1String(".."))
        name = QStringLiteral("_");

    // Only a final ".pic" extension of the file name becomes ".png"; folders
    // such as "My.pictures" keep their names.
    if (name.size() > 4 && name.endsWith(QLatin1String(".pic"), Qt::CaseInsensitive))
        name = name.left(name.size() - 4) + QLatin1String(".png");
    QString destination = savePath + QLatin1Char('/') + name;
    const QString last = QFileInfo(destination).fileName();
    // The number goes before the first dot, unlike in uniquePath: "a.tar.gz" becomes
    // "a(1).tar.gz".
    const int dot = last.indexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? last : last.left(dot);
    const QString rest = dot < 0 ? QString() : last.mid(dot);
    for (qint64 n = 1; existsNoFollow(destination); ++n)
        destination = savePath + QStringLiteral("/%1(%2)%3").arg(stem).arg(n).arg(rest);
    // A folder source creates savePath through mkpath, but a single file needs it to exist
    // already.
    return copyRecursively(sourcePath, destination);
}

// An invalid QVariant tells the caller that the text could not be parsed; the reason goes to the
// log.
QVariant GlobalFunction::decodeJosnString(const QString &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        logLine(QStringLiteral("json解析失败：%1").arg(error.errorString()));
        return QVariant();
    }
    return doc.toVariant();
}

QString GlobalFunction::encodeToJosnString(const QVariant &object)
{
    QString text;
    const int type = object.metaType().id();
    // JSON text is made here for maps, hashes and lists. Other values, a plain string or number
    // among them, are logged and give an empty string.
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash || type == QMetaType::QVariantList
        || type == QMetaType::QStringList) {
        text = QString::fromUtf8(QJsonDocument::fromVariant(object).toJson(QJsonDocument::Indented));
    } else {
        logLine(QStringLiteral("Got an error: %1").arg(QStringLiteral("Invalid top-level type in JSON write")));
    }
    text = text.trimmed();
    // Line breaks inside string values are escaped in JSON, so this removes layout alone. The
    // indentation spaces stay, which leaves four of them before the first key of an object.
    text.remove(QLatin1Char('\n'));
    return text;
}

// ---------------------------------------------------------------------------
// System facts, versions and build channel
// ---------------------------------------------------------------------------

BrandKind GlobalFunction::brandName()
{
    // The mark has to match in full and in case; a missing or unknown one gives 0.
    const QString mark = MainBundle::stringForInfoDictionaryKey(QStringLiteral("WebMark"));
    if (mark == QLatin1String("Net"))
        return 1;
    if (mark == QLatin1String("Bing"))
        return 2;
    if (mark == QLatin1String("Yahoo"))
        return 3;
    if (mark == QLatin1String("Sablewyn") || mark == QLatin1String("SablewynNet"))
        return 4;
    if (mark == QLatin1String("Pellowarden") || mark == QLatin1String("tarnvalesoft"))
        return 5;
    if (mark == QLatin1String("Custom"))
        return 6;
    return 0;
}

bool GlobalFunction::allowUpdate()
{
    // Updates are on unless the entry holds a non-zero number; a value that does not convert
    // counts as 0.
    return MainBundle::objectForInfoDictionaryKey(QStringLiteral("DisableUpdate")).toLongLong() == 0;
}

QString GlobalFunction::bundelName()
{
    return MainBundle::bundleName();
}

bool GlobalFunction::isArabicLanguage()
{
    // Asks the translation table for its own language code, so the answer follows the language the
    // application shows and not the system's.
    return NSLocalizedString(QStringLiteral("Language")) == QLatin1String("Ar");
}

// A missing file or key gives an empty string, which isNeedUpdateITunesFor treats like a version
// that is too old.
static QString versionFileValue(const QString &file, const QString &key)
{
    if (!QFileInfo::exists(file))
        return QString();
    return PropertyList::readFile(file).toMap().value(key).toString();
}

QString GlobalFunction::iTunesVersion()
{
    return versionFileValue(QStringLiteral("/Applications/iTunes.app/Contents/version.plist"), QStringLiteral("CFBundleVersion"));
}

QString GlobalFunction::mobileDeviceVersion()
{
    return versionFileValue(QStringLiteral("/System/Library/PrivateFrameworks/MobileDevice.framework/Versions/A/Resources/version.plist"),
                            QStringLiteral("CFBundleVersion"));
}

QString GlobalFunction::mobileDeviceSourceVersion()
{
    return versionFileValue(QStringLiteral("/System/Library/PrivateFrameworks/MobileDevice.framework/Versions/A/Resources/version.plist"),
                            QStringLiteral("SourceVersion"));
}

QString GlobalFunction::systemVersion()
{
    const QString name = QSysInfo::prettyProductName();
    return name.isEmpty() ? QSysInfo::productType() + QLatin1Char(' ') + QSysInfo::productVersion() : name;
}

// Returns exactly -1, 0 or 1. "10.9" is below "10.15" because digit runs compare by value, and
// "13" equals "13.0".
int GlobalFunction::compareVersion(const QString &a, const QString &b)
{
    const QList<VersionToken> ta = tokenize(a);
    const QList<VersionToken> tb = tokenize(b);
    const qsizetype n = qMin(ta.size(), tb.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int c = compareTokens(ta.at(i), tb.at(i));
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    if (ta.size() == tb.size())
        return 0;
    // All shared tokens are equal, so the one with more left is the later version: "12.5" is below
    // "12.5.1".
    return ta.size() < tb.size() ? -1 : 1;
}

bool GlobalFunction::isDeviceAOrLater(const QString &productType)
{
    if (productType.isEmpty() || productType.contains(QLatin1String("iPod")))
        return false;
    // Names compare token by token, so "iPhone9,4" is below "iPhone11,1" because 9 is less than
    // 11. An iPad needs its own reference, as its numbers run separately.
    const QString reference = productType.startsWith(QLatin1String("iPad")) ? QStringLiteral("iPad8,1") : QStringLiteral("iPhone11,1");
    return compareVersion(productType, reference) >= 0;
}

bool GlobalFunction::isNeedUpdateITunesFor(const QString &systemVersion, const QString &iTunesVersion, bool hasDevice,
                                           const QString &productType)
{
    // The order of the tests matters: from system version 10.15 on, the iTunes version is not
    // looked at, even when it is empty.
    if (compareVersion(systemVersion, QStringLiteral("10.15")) >= 0)
        return false;
    if (iTunesVersion.isEmpty() || compareVersion(iTunesVersion, QStringLiteral("12.5.1")) < 0)
        return true;
    if (!hasDevice)
        return false;
    // Reached with versions from 12.5.1 on. With 12.6, "iPhone11,2" asks for the update and
    // "iPhone10,1" does not.
    return isDeviceAOrLater(productType) && compareVersion(iTunesVersion, QStringLiteral("12.8.0")) < 0;
}

bool GlobalFunction::isNeedUpdateITunes(const IOSDevicePtr &device)
{
    // The gate compares against the media library's system versions, which
    // do not apply here: the helper answers a version that passes them.
    return isNeedUpdateITunesFor(Helper::macOSVersion(), iTunesVersion(), device != nullptr, device ? device->deviceType() : QString());
}

// An unknown version counts as new enough, so isIOS13 and isIOS15 answer true for a null device.
bool GlobalFunction::isIOSVersionAtLeast(const QString &iOSVersion, const QString &reference)
{
    if (iOSVersion.isEmpty())
        return true;
    return compareVersion(iOSVersion, reference) >= 0;
}

bool GlobalFunction::isIOS13(const IOSDevicePtr &device)
{
    return isIOSVersionAtLeast(device ? device->iOSVersion() : QString(), QStringLiteral("13"));
}

bool GlobalFunction::isIOS15(const IOSDevicePtr &device)
{
    return isIOSVersionAtLeast(device ? device->iOSVersion() : QString(), QStringLiteral("15"));
}

QString GlobalFunction::deviceModelForProductType(const QString &productType)
{
    return DeviceOnlineManager::shared()->deviceTypeForProductType(productType);
}

bool GlobalFunction::judgeCurrentNetwork()
{
    const bool reachable = Helper::isConnectNetwork();
    logLine(QStringLiteral("NetWork:%1").arg(reachable ? QStringLiteral("WIFI") : QStringLiteral("当前无网路连接")));
    return reachable;
}

void GlobalFunction::preventSleep()
{
    // Held for the whole run through the desktop's services; released at quit.
    SleepInhibitor::shared()->inhibit(QStringLiteral("Describe Activity Type"));
}

void GlobalFunction::killLanchITunes()
{
    // There is no iTunes on this platform; the workspace answers that it never runs.
    if (!Workspace::isApplicationRunning(QStringLiteral("com.apple.iTunes")))
        return;
    logLine(QStringLiteral("killLanchITunes %1").arg(0));
}

void GlobalFunction::addScanDeiceID(const QString &deviceID)
{
    if (deviceID.isEmpty())
        return;
    QMutexLocker lock(&scanCountMutex());
    // operator[] adds a missing ID with 0 before the increment, so a first scan gives 1.
    scanCounts()[deviceID] += 1;
}

int GlobalFunction::deviceScannedCount(const QString &deviceID)
{
    if (deviceID.isEmpty())
        return 0;
    QMutexLocker lock(&scanCountMutex());
    // value() does not insert, so asking about an unknown device leaves the table unchanged.
    return scanCounts().value(deviceID, 0);
}

QString GlobalFunction::gaDimension()
{
    // Starts with "&", so it is meant to follow parameters that are already there.
    return QStringLiteral("&cd1=") + MainBundle::shortVersion() + QStringLiteral("&cd3=")
        + MainBundle::stringForInfoDictionaryKey(QStringLiteral("WebMark")) + QStringLiteral("&cd4=")
        + NSLocalizedString(QStringLiteral("Language"));
}

bool GlobalFunction::linkHasVersion()
{
    // Needs exactly 1, so without a usable entry the answer is false, whereas allowUpdate answers
    // true in that case.
    return MainBundle::objectForInfoDictionaryKey(QStringLiteral("LinkHasVersion")).toLongLong() == 1;
}

// ---------------------------------------------------------------------------
// Device-connection usage events
// ---------------------------------------------------------------------------

void GlobalFunction::setRecv_DeviceConnect2Label(const QString &action)
{
    // An empty action is ignored and the previous one stays. The three part setters do accept an
    // empty text, which clears that part.
    if (action.isEmpty())
        return;
    QMutexLocker lock(&deviceConnectEvent().mutex);
    deviceConnectEvent().action = action;
}

void GlobalFunction::setRecv_DeviceConnect3Label_1(const QString &part)
{
    QMutexLocker lock(&deviceConnectEvent().mutex);
    deviceConnectEvent().part1 = part;
}

void GlobalFunction::setRecv_DeviceConnect3Label_2(const QString &part)
{
    QMutexLocker lock(&deviceConnectEvent().mutex);
    deviceConnectEvent().part2 = part;
}

void GlobalFunction::setRecv_DeviceConnect3Label_3(const QString &part)
{
    QMutexLocker lock(&deviceConnectEvent().mutex);
    deviceConnectEvent().part3 = part;
}

QString GlobalFunction::Recv_DeviceConnect2Label()
{
    QMutexLocker lock(&deviceConnectEvent().mutex);
    // The returned string is a copy made under the lock, so later changes do not reach the caller.
    return deviceConnectEvent().action;
}

QString GlobalFunction::Recv_DeviceConnect3Label_1()
{
    QMutexLocker lock(&deviceConnectEvent().mutex);
    return deviceConnectEvent().part1;
}

QString GlobalFunction::Recv_DeviceConnect3Label_2()
{
    QMutexLocker lock(&deviceConnectEvent().mutex);
    return deviceConnectEvent().part2;
}

QString GlobalFunction::Recv_DeviceConnect3Label_3()
{
    QMutexLocker lock(&deviceConnectEvent().mutex);
    return deviceConnectEvent().part3;
}

// Clears the three parts but leaves the action and the once-only flag, so the next label starts
// empty under the same action.
void GlobalFunction::resetRecv_DeviceLabel()
{
    QMutexLocker lock(&deviceConnectEvent().mutex);
    deviceConnectEvent().part1.clear();
    deviceConnectEvent().part2.clear();
    deviceConnectEvent().part3.clear();
}

// Joins the parts with underscores: A, B and C give "A_B_C", B and C alone give "B_C", and C alone
// gives "C". With all three empty the label is empty too.
QString GlobalFunction::recvDeviceConnectLabel()
{
    QMutexLocker lock(&deviceConnectEvent().mutex);
    const DeviceConnectEvent &e = deviceConnectEvent();
    // This action has a fixed label, whatever the parts hold.
    if (e.action == QLatin1String("BeforeEnterDeviceConnect"))
        return QStringLiteral("SelectDataType");
    QString label;
    if (!e.part1.isEmpty()) {
        // The filler keeps the third part in third place: A and C without a second part give
        // "A_NULL_C".
        label = e.part1 + (e.part2.isEmpty() ? QStringLiteral("_NULL") : QStringLiteral("_") + e.part2);
        if (!e.part3.isEmpty())
            label += QStringLiteral("_") + e.part3;
    } else if (!e.part2.isEmpty()) {
        label = e.part2;
        if (!e.part3.isEmpty())
            label += QStringLiteral("_") + e.part3;
    } else {
        label = e.part3;
    }
    return label;
}

void GlobalFunction::asyncSendRecv_DeviceConnectGA()
{
    // The label is complete and the lock released before the network is checked, and the getter
    // called below can lock again.
    const QString label = recvDeviceConnectLabel();
    // Without a network the event is dropped; it is not kept for later.
    if (!Helper::isConnectNetwork())
        return;
    // An empty label is left out of the call instead of being sent as an empty text.
    if (label.isEmpty())
        VXAsyncGALog(QStringLiteral("DeviceConnectSuccess"), Recv_DeviceConnect2Label());
    else
        VXAsyncGALog(QStringLiteral("DeviceConnectSuccess"), Recv_DeviceConnect2Label(), label);
}

void GlobalFunction::asyncDeviceOnceConnected()
{
    {
        // Test and set happen under one lock, so of several threads just one goes on. The flag is
        // set before the network is checked, so a first connection made offline is not reported
        // later. The block ends before the network is touched.
        QMutexLocker lock(&deviceConnectEvent().mutex);
        if (deviceConnectEvent().onceHandled)
            return;
        deviceConnectEvent().onceHandled = true;
    }
    if (Helper::isConnectNetwork())
        VXAsyncGALog(QStringLiteral("ConnectSuccess"), QStringLiteral("DeviceRecognize"));
}

// Unlike resetRecv_DeviceLabel this also clears the action and the once-only flag, so a test can
// see the first-connection event again.
void GlobalFunction::resetDeviceConnectEventsForTesting()
{
    QMutexLocker lock(&deviceConnectEvent().mutex);
    DeviceConnectEvent &e = deviceConnectEvent();
    e.action.clear();
    e.part1.clear();
    e.part2.clear();
    e.part3.clear();
    e.onceHandled = false;
}
