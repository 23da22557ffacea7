/*
 * Copies a folder tree entry by entry, stopping at the first failure and leaving what was already
 * copied for the caller to remove.
 */
#include "FolderCopy.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

bool copyTree(const QString &source, const QString &target)
{
    if (!QDir().mkpath(target))
        return false;
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    const QDir from(source);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString copy = target + QLatin1Char('/') + from.relativeFilePath(path);
        // Tested before isDir(), which follows links and would take a linked folder for a real
        // one.
        if (info.isSymLink())
            continue;
        if (info.isDir()) {
            if (!QDir().mkpath(copy))
                return false;
        } else if (!QFile::copy(path, copy)) {
            return false;
        }
    }
    return true;
}
