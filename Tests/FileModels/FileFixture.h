#pragma once

// Shared by the file-model tests: a sandbox with a source folder and an export
// folder, files with distinct contents, a recorder of export callbacks, and
// a check that an export wrote nothing outside its folder.

#include "DataManager/GroupItem.h"
#include "DataManager/IOSDataOperation.h"

#include "Sifterkit/IOSBaseItem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace FileFixture {

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(content) == content.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Contents that differ from file to file, so a copy of the wrong source shows.
inline QByteArray contentFor(const QString &tag, int size = 300)
{
    QByteArray out;
    QByteArray seed = tag.toUtf8();
    while (out.size() < size) {
        seed = QCryptographicHash::hash(seed, QCryptographicHash::Sha256);
        out.append(seed);
    }
    out.truncate(size);
    return out;
}

// Every file below root, relative to it, sorted.
inline QStringList filesBelow(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// Every folder below root, relative to it, sorted.
inline QStringList foldersBelow(const QString &root)
{
    QStringList folders;
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders.append(QDir(root).relativeFilePath(it.next()));
    folders.sort();
    return folders;
}

// One text of each item, in order, read with getter from items of type Item.
template <typename Item, typename Getter> QStringList valuesOf(const IOSItemList &items, Getter getter)
{
    QStringList out;
    for (const IOSBaseItemPtr &item : items)
        out.append(std::invoke(getter, *item_cast<Item>(item)));
    return out;
}

inline QStringList groupNames(const GroupItemList &groups)
{
    QStringList out;
    for (const GroupItemPtr &group : groups)
        out.append(group->name());
    return out;
}

// A temporary tree: src/ holds the scanned files, out/run/ is the export
// folder handed to a model (nested, so an escape by ".." lands in out/ or the
// sandbox itself and shows).
class Sandbox
{
public:
    Sandbox() { QDir().mkpath(exportFolder()); }
    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    QString source(const QString &name) const { return m_dir.filePath(QStringLiteral("src/") + name); }
    QString exportFolder() const { return m_dir.filePath(QStringLiteral("out/run")); }

    // Writes a source file with contents made from its name; answers its path.
    QString makeSource(const QString &name, int size = 300) const
    {
        const QString path = source(name);
        writeFile(path, contentFor(name, size));
        return path;
    }

    // A source path by kind: 'p' a file written now, 'm' a path where no file
    // is, anything else no path at all.
    QString sourceOfKind(QChar kind, const QString &name, int size = 300) const
    {
        if (kind == QLatin1Char('p'))
            return makeSource(name, size);
        if (kind == QLatin1Char('m'))
            return source(QStringLiteral("gone-") + name);
        return QString();
    }

    // Files in the sandbox that are neither sources nor inside the export
    // folder.
    QStringList strayFiles() const
    {
        QStringList stray;
        for (const QString &file : filesBelow(root())) {
            if (!file.startsWith(QLatin1String("src/")) && !file.startsWith(QLatin1String("out/run/")))
                stray.append(file);
        }
        return stray;
    }

private:
    QTemporaryDir m_dir;
};

// Records the progress and completion calls of one export; answers "cancel"
// at the progress call numbered cancelAt (1-based), never when 0.
struct Recorder
{
    QList<QPair<qint64, qint64>> progress;
    QList<qint64> results;
    int cancelAt = 0;

    IOSDataOperation::ProgressHandler progressHandler()
    {
        return [this](qint64 amount, qint64 total) {
            progress.append({amount, total});
            return cancelAt > 0 && progress.size() >= cancelAt;
        };
    }
    IOSDataOperation::CompletionHandler completionHandler()
    {
        return [this](qint64 result) { results.append(result); };
    }
    void run(IOSDataOperation &model, const QString &folder)
    {
        model.exportToLocal(folder, 255, progressHandler(), completionHandler());
    }
};

} // namespace FileFixture
