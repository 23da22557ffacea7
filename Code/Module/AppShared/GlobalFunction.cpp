/*
 * Answers the application's working folders, removes and copies files, finds free names and
 * measures disk space. The backup, restore and decrypted folders hang off getTempDir and the logs
 * off productDomainPath, and asking for one of them also creates it. Removing and naming both rely
 * on existsNoFollow, so a link counts as an item in its own right. removePath frees a path by
 * renaming and leaves the slow deletion to deleteInBackground.
 */
#include "GlobalFunction.h"

#include "DataManager/ExportPath.h"
#include "iCloudClient/iCloudLoginManager.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/DiskSpace.h"
#include "Foundation/FileTree.h"
#include "Foundation/MainBundle.h"
#include "Foundation/StandardPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

// Working folders, files and disk space. System facts and versions are in
// GlobalFunctionFacts.cpp, JSON in GlobalFunctionJson.cpp, drawing in
// GlobalFunctionDrawing.cpp.

namespace {

void logLine(const QString &text)
{
    VXLog::shared()->writeData(text);
}
// lstat looks at the name itself, so a link whose target is gone still counts as present. A check
// that follows links would call that name free.
bool existsNoFollow(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Free bytes of the volume holding path; false when the query failed.
bool volumeFreeBytes(const QString &path, double *freeBytes, QString *error)
{
    return DiskSpace::volumeFreeBytes(path, freeBytes, error);
}

// Answers the path whether or not the folder could be made, so a returned path is no proof that
// the folder exists.
QString makeFolder(const QString &path)
{
    QDir().mkpath(path);
    return path;
}

void deleteInBackground(const QString &path)
{
    // A separate process outlives the application, so a quit does not cut
    // the deletion of the temporary root short.
    if (QFileInfo::exists(QStringLiteral("/bin/rm"))
        && QProcess::startDetached(
            QStringLiteral("/bin/rm"), {QStringLiteral("-fr"), QStringLiteral("--"), path}))
        return;
    // Used when rm is absent or does not start. The thread has its own copy of the path because
    // the caller returns at once; being detached, it ends with the process.
    std::thread([path] {
        QFileInfo info(path);
        // isDir follows links, so a link to a folder must be ruled out: only the link is to go,
        // not the contents of its target.
        if (info.isDir() && !info.isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }).detach();
}

// Stops at the first entry that fails and leaves what was already copied in place. QFile::copy
// does not overwrite, so the target name must be free.
bool copyRecursively(const QString &source, const QString &target)
{
    QFileInfo info(source);
    if (info.isDir() && !info.isSymLink()) {
        if (!QDir().mkpath(target))
            return false;
        // Hidden brings in the dot files. Without NoDotAndDotDot the recursion would enter the
        // folder itself and its parent.
        const QStringList entries
            = QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            if (!copyRecursively(source + QLatin1Char('/') + entry, target + QLatin1Char('/') + entry))
                return false;
        }
        return true;
    }
    return QFile::copy(source, target);
}

} // namespace

// ---------------------------------------------------------------------------
// Working folders, files and disk space
// ---------------------------------------------------------------------------

QString GlobalFunction::getTempDir()
{
    const QString root = StandardPaths::privateTemporary();
    // The exchange lets one caller through, so the message is logged once per process, however
    // many threads ask for the folder.
    static std::atomic<bool> told {false};
    if (!root.endsWith(QLatin1String("/BrennavostKovamir")) && !told.exchange(true))
        logLine(QStringLiteral("Temporary root is not ours, using %1").arg(root));
    // The root holds this process's mark (StandardPaths): the quit of another
    // process leaves the root alone while this one lives.
    return root;
}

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
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path))
        logLine(
            QStringLiteral("Create path failed: %1, %2").arg(path, QStringLiteral("cannot create folder")));
    return path;
}

QString GlobalFunction::logsPath()
{
    return makeFolder(productDomainPath() + QStringLiteral("/Logs"));
}

// Unlike the folders above, this one is looked up and not created; an empty string means there is
// none.
QString GlobalFunction::iTunesBackupPath()
{
    const QString path = applicationSuportPath() + QStringLiteral("/MobileSync/Backup");
    return QFileInfo(path).isDir() ? path : QString();
}

QString GlobalFunction::documentBackupPath()
{
    const QString name = brandName() == 4 ? QStringLiteral("Sablewyn iOS Data Recovery")
                                          : QStringLiteral("Brennavost Kovamir");
    return makeFolder(StandardPaths::documents() + QLatin1Char('/') + name);
}

QString GlobalFunction::iCloudBackupPath()
{
    // The iCloud client's folder of saved downloads, made this user's only.
    const QString path = iCloudLoginManager::shared()->backupPath();
    // Noted before makeFolder, because afterwards the folder exists either way. Permissions are
    // set only on a folder made here; an existing one keeps its own.
    const bool made = !QFileInfo(path).isDir();
    makeFolder(path);
    if (made)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void GlobalFunction::removePath(const QString &givenPath)
{
    if (givenPath.isEmpty())
        return;
    // Cleaning comes before the guards, so that "/home/me/x/.." is recognised as the home folder
    // "/home/me". It also drops a trailing slash, with which "_back" would name an item inside the
    // folder instead of beside it.
    const QString path = QDir::cleanPath(givenPath);
    if (path == QLatin1String("/") || path == QDir::homePath() || !existsNoFollow(path))
        return;

    // Move the item aside under a free name, so the path is free at once.
    QString aside = path + QStringLiteral("_back");
    // Tries "_back", "_back1", "_back2" and so on. rename can replace an existing file, so the
    // name has to be free first.
    for (int n = 1; existsNoFollow(aside); ++n)
        aside = path + QStringLiteral("_back") + QString::number(n);
    // The new name is in the same folder, so this is a plain rename with no data copied, however
    // large the item is.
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

// getBackupDir creates the folder if it is missing and also makes a new, empty one at the next
// call after this removal.
void GlobalFunction::removeDeviceBackup()
{
    removePath(getBackupDir());
}

qint64 GlobalFunction::isSpaceEnough(qint64 needBytes, const QString &givenPath)
{
    const QString path = givenPath.isEmpty() ? QStringLiteral("/") : givenPath;
    double freeBytes = 0;
    QString error;
    // A failed query counts as no free space, so the shortfall is worked out against 0 bytes. An
    // empty path asks about the root volume.
    if (!volumeFreeBytes(path, &freeBytes, &error)) {
        logLine(QStringLiteral("ERROR:%1").arg(error));
        freeBytes = 0;
    }
    logLine(QStringLiteral("path:%1").arg(path));
    logLine(QStringLiteral("可用空间：%1, limitSize:%2").arg(freeBytes, 0, 'f', 6).arg(needBytes));
    return DiskSpace::shortfallWithFreeBytes(needBytes, freeBytes);
}

// Answers 0 when the query fails, which a caller cannot tell from a full disk.
qint64 GlobalFunction::freeDiskSpace()
{
    double freeBytes = 0;
    QString error;
    if (!volumeFreeBytes(QStringLiteral("/"), &freeBytes, &error))
        return 0;
    return qint64(freeBytes);
}

void GlobalFunction::setFreeSpaceOverrideForTesting(std::optional<double> freeBytes)
{
    DiskSpace::setOverrideForTesting(freeBytes);
}

// Measures the item itself: for a link the size of the link, not of its target, and for a folder
// its own entry, not its contents. fileSizeAtPath follows file links instead. A missing item gives
// 0.
qint64 GlobalFunction::fileSizeWithPath(const QString &path)
{
    if (path.isEmpty())
        return 0;
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return qint64(st.st_size);
}

qint64 GlobalFunction::fileSizeAtPath(const QString &path)
{
    return FileTree::size(path, FileTree::FileLinks::Follow);
}

// ".ext", or nothing for a name without extension.
static QString extensionPart(const QString &suffix)
{
    return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

QString GlobalFunction::uniquePath(const QString &path)
{
    if (!existsNoFollow(path))
        return path;
    const QFileInfo info(path);
    const QString dir = info.path();
    // The number goes before the last extension: a taken "photo.tar.gz" becomes "photo.tar(1).gz".
    // A name ending in a dot has an empty suffix, and completeBaseName would lose that dot, so the
    // whole name is used.
    const QString stem = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    // QFileInfo answers "." for a bare name. Such a name stays bare, "a.txt" giving "a(1).txt",
    // while one given as "./a.txt" keeps its prefix.
    const QString base = (dir == QLatin1String(".") && !path.startsWith(QLatin1String("./")))
        ? stem
        : dir + QLatin1Char('/') + stem;
    for (int n = 1;; ++n) {
        const QString candidate = base + QStringLiteral("(%1)").arg(n) + extensionPart(info.suffix());
        if (!existsNoFollow(candidate))
            return candidate;
    }
}

QString GlobalFunction::exportFile(const QString &folder, const QString &fileName)
{
    QString name = fileName;
    QString candidate = folder + QLatin1Char('/') + name;
    for (qint64 n = 1; existsNoFollow(candidate); ++n) {
        // Each round builds on the name tried last, so the numbers pile up: "a.txt", then
        // "a_1.txt", then "a_1_2.txt".
        const QFileInfo info(name);
        const QString stem = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
        name = stem + QStringLiteral("_%1").arg(n) + extensionPart(info.suffix());
        candidate = folder + QLatin1Char('/') + name;
    }
    return candidate;
}

// Copies a file or a whole folder into savePath under nameStr, or under the source's own name when
// nameStr is empty. Answers false for a missing source, which includes a link whose target is
// gone, and when the copy fails.
bool GlobalFunction::cpPath(const QString &sourcePath, const QString &savePath, const QString &nameStr)
{
    if (sourcePath.isEmpty() || !QFileInfo::exists(sourcePath))
        return false;
    QString name = ExportPath::safeFileName(
        nameStr.isEmpty() ? QFileInfo(sourcePath).fileName() : nameStr, QStringLiteral("_"));

    // Only a final ".pic" extension of the file name becomes ".png"; folders
    // such as "My.pictures" keep their names.
    if (name.size() > 4 && name.endsWith(QLatin1String(".pic"), Qt::CaseInsensitive))
        name = name.left(name.size() - 4) + QLatin1String(".png");
    QString destination = savePath + QLatin1Char('/') + name;
    const QString last = QFileInfo(destination).fileName();
    // Splits at the first dot, unlike uniquePath: a taken "photo.tar.gz" becomes
    // "photo(1).tar.gz". A name without a dot gets the number at its end.
    const int dot = last.indexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? last : last.left(dot);
    const QString rest = dot < 0 ? QString() : last.mid(dot);
    for (qint64 n = 1; existsNoFollow(destination); ++n)
        destination = savePath + QStringLiteral("/%1(%2)%3").arg(stem).arg(n).arg(rest);
    return copyRecursively(sourcePath, destination);
}
