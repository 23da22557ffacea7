/*
 * Measures, copies, restricts and deletes folder trees. Size and permission changes walk with a
 * list of folders still to visit, while copying recurses. Links are tested before folders
 * throughout, since Qt's folder test looks through a link to its target. Copying and restricting
 * carry on after a failure and report it at the end.
 */
#include "FileTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

namespace {

// Hidden and system entries are included, so dot files are counted, copied and restricted too.
constexpr QDir::Filters kAllEntries = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

qint64 statSize(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return qint64(st.st_size);
}

} // namespace

qint64 FileTree::size(const QString &path, FileLinks links, const std::atomic<bool> *cancel)
{
    if (path.isEmpty())
        return 0;
    const QFileInfo top(path);
    if (!top.exists())
        return 0;
    // With Skip, a link to a folder passes this test and is walked below like a real folder; a
    // link to a file counts 0.
    if (top.isSymLink() && links == FileLinks::Skip && !top.isDir())
        return 0;
    if (top.isSymLink() && links == FileLinks::Follow)
        return top.isDir() ? 0 : statSize(path);
    if (!top.isDir())
        return statSize(path);
    qint64 total = 0;
    QStringList pending {path};
    while (!pending.isEmpty()) {
        // Checked once per folder, so a cancel takes effect after the current folder's entries are
        // summed.
        if (cancel && cancel->load())
            break;
        const QString folder = pending.takeLast();
        const QFileInfoList entries = QDir(folder).entryInfoList(kAllEntries);
        for (const QFileInfo &entry : entries) {
            if (entry.isSymLink()) {
                if (links == FileLinks::Follow && entry.exists() && !entry.isDir())
                    total += statSize(entry.filePath());
            } else if (entry.isDir()) {
                pending.append(entry.filePath());
            } else {
                total += entry.size();
            }
        }
    }
    return total;
}

bool FileTree::copy(const QString &source, const QString &target)
{
    const QFileInfo from(source);
    if (!from.isDir() || from.isSymLink() || !QDir().mkpath(target))
        return false;
    bool ok = true;
    const QFileInfoList entries = QDir(source).entryInfoList(kAllEntries);
    for (const QFileInfo &entry : entries) {
        const QString copy = target + QLatin1Char('/') + entry.fileName();
        if (entry.isSymLink())
            continue;
        // The call stands before "&& ok" so that an earlier failure does not short-circuit the
        // remaining copies. QFile::copy does not overwrite, so a file already at the target counts
        // as a failure.
        if (entry.isDir())
            ok = FileTree::copy(entry.filePath(), copy) && ok;
        else if (entry.isFile())
            ok = QFile::copy(entry.filePath(), copy) && ok;
    }
    return ok;
}

bool FileTree::restrictToOwner(const QString &path)
{
    const QFileInfo top(path);
    // A link is left alone and counts as success; a missing path is a failure.
    if (top.isSymLink() || !top.exists())
        return top.isSymLink();
    constexpr QFile::Permissions file = QFile::ReadOwner | QFile::WriteOwner;
    constexpr QFile::Permissions folder = file | QFile::ExeOwner;
    if (!top.isDir())
        return QFile::setPermissions(path, file);
    // The folder gets its owner rights before it is listed, so one that was unreadable to its
    // owner can still be walked.
    bool ok = QFile::setPermissions(path, folder);
    QStringList pending {path};
    while (!pending.isEmpty()) {
        const QFileInfoList entries = QDir(pending.takeLast()).entryInfoList(kAllEntries);
        for (const QFileInfo &entry : entries) {
            if (entry.isSymLink())
                continue;
            if (entry.isDir()) {
                ok = QFile::setPermissions(entry.filePath(), folder) && ok;
                pending.append(entry.filePath());
            } else {
                ok = QFile::setPermissions(entry.filePath(), file) && ok;
            }
        }
    }
    return ok;
}

bool FileTree::remove(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || (!info.exists() && !info.isSymLink()))
        return true;
    QString aside = info.dir().filePath(QStringLiteral(".%1.removing").arg(info.fileName()));
    // For "data" the names tried are ".data.removing", then ".data.removing1" and so on. The link
    // test catches dangling links, which exists() reports as absent.
    for (int n = 1; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = info.dir().filePath(QStringLiteral(".%1.removing%2").arg(info.fileName()).arg(n));
    const bool moved = QDir().rename(path, aside);
    // If the rename fails, deletion goes ahead in place under the original name.
    const QString current = moved ? aside : path;
    const QFileInfo target(current);
    const bool removed
        = target.isDir() && !target.isSymLink() ? QDir(current).removeRecursively() : QFile::remove(current);
    if (removed)
        return true;
    // The name is given back only while it is still free, since something new may have been
    // created there in the meantime.
    if (moved && !QFileInfo::exists(path))
        QDir().rename(aside, path);
    return false;
}
