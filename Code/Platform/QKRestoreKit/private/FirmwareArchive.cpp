#include "FirmwareArchive.h"

#include "Foundation/DiskSpace.h"
#include "Foundation/FileNameMarks.h"

#include <unzip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>

#include <functional>

namespace {

constexpr unsigned long UnixLinkMode = 0120000;
constexpr unsigned long UnixTypeMask = 0170000;
constexpr qint64 MaxLinkTarget = 4096;

struct Entry
{
    QString name; // relative, '/'-separated, no leading '/'
    bool isFolder = false;
    bool isLink = false;
    qint64 declaredSize = 0;
    QByteArray linkTarget;
};

// A relative name whose components never leave the root; empty when unsafe.
// Names with control characters or direction marks are refused: a firmware
// package never has them, and they make a file look like another.
QString safeRelativeName(const QString &raw)
{
    if (raw.isEmpty() || raw.contains(QLatin1Char('\\')) || FileNameMarks::contains(raw))
        return {};
    if (raw.startsWith(QLatin1Char('/')) || (raw.size() > 1 && raw.at(1) == QLatin1Char(':')))
        return {};
    QStringList parts;
    for (const QString &part : raw.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return {};
        if (part != QLatin1String("."))
            parts.append(part);
    }
    return parts.join(QLatin1Char('/'));
}

// The proper prefixes of a relative name: "a/b/c" gives "a", "a/b".
QStringList parentsOf(const QString &name)
{
    QStringList out;
    const QStringList parts = name.split(QLatin1Char('/'));
    QString prefix;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        prefix += (i ? QStringLiteral("/") : QString()) + parts.at(i);
        out.append(prefix);
    }
    return out;
}

// Where a link at entryName pointing at target leads, relative to the root;
// empty when it leaves the root or when the way there passes through a link
// of the archive (isLink) (the root itself answers ".").
QString linkDestination(
    const QString &entryName, const QByteArray &target, const std::function<bool(const QString &)> &isLink)
{
    const QString text = QString::fromUtf8(target);
    if (text.isEmpty() || text.startsWith(QLatin1Char('/')) || text.contains(QLatin1Char('\\'))
        || FileNameMarks::contains(text))
        return {};
    QStringList stack = entryName.split(QLatin1Char('/'));
    stack.removeLast(); // the link itself
    for (const QString &part : text.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            if (stack.isEmpty())
                return {};
            stack.removeLast();
        } else if (part != QLatin1String(".")) {
            stack.append(part);
            if (isLink(stack.join(QLatin1Char('/'))))
                return {};
        }
    }
    return stack.isEmpty() ? QStringLiteral(".") : stack.join(QLatin1Char('/'));
}

// Reads the current entry into out (or into, for a link's target), never
// more than limit bytes: an entry that holds more than it declares is a lie
// and is refused as soon as the excess shows.
bool readCurrent(unzFile zip, qint64 limit, QIODevice *out, QByteArray *into, qint64 *read)
{
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return false;
    char buffer[1 << 16];
    bool ok = true;
    *read = 0;
    for (;;) {
        const int n = unzReadCurrentFile(zip, buffer, sizeof buffer);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        *read += n;
        if (*read > limit) {
            ok = false;
            break;
        }
        if (out && out->write(buffer, n) != n) {
            ok = false;
            break;
        }
        if (into)
            into->append(buffer, n);
    }
    // Also checks the entry's CRC once the whole entry was read.
    if (unzCloseCurrentFile(zip) != UNZ_OK)
        ok = false;
    return ok;
}

bool currentInfo(unzFile zip, Entry *entry, QString *error)
{
    unz_file_info64 info;
    char name[4096];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
        *error = QStringLiteral("unreadable entry");
        return false;
    }
    const QString raw = QString::fromUtf8(name);
    entry->isFolder = raw.endsWith(QLatin1Char('/'));
    entry->name = safeRelativeName(raw);
    entry->declaredSize = qint64(info.uncompressed_size);
    if (entry->name.isEmpty()) {
        if (entry->isFolder && safeRelativeName(raw + QLatin1Char('x')) == QLatin1String("x"))
            return true; // "./": the root itself
        *error = QStringLiteral("refused entry name: ") + raw;
        return false;
    }
    const unsigned long madeBy = info.version >> 8;
    const unsigned long mode = info.external_fa >> 16;
    entry->isLink = madeBy == 3 /* Unix */ && (mode & UnixTypeMask) == UnixLinkMode;
    return true;
}

// First pass: every name, link and size is checked before anything is made.
// A link is only ever a leaf: no entry and no link target passes through a
// link of the archive, so every path is resolved by its text alone and no
// chain of links can lead out.
bool readEntries(unzFile zip, QList<Entry> *entries, qint64 *declaredTotal, QString *why)
{
    QHash<QString, int> byName;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        Entry entry;
        if (!currentInfo(zip, &entry, why))
            return false;
        if (entry.name.isEmpty())
            continue;
        if (entry.declaredSize < 0 || (entry.isLink && entry.declaredSize > MaxLinkTarget)) {
            *why = QStringLiteral("refused size: ") + entry.name;
            return false;
        }
        if (entry.isLink) {
            qint64 read = 0;
            if (!readCurrent(zip, entry.declaredSize, nullptr, &entry.linkTarget, &read)
                || read != entry.declaredSize) {
                *why = QStringLiteral("refused link: ") + entry.name;
                return false;
            }
        }
        if (const auto it = byName.constFind(entry.name); it != byName.constEnd()) {
            // The same folder listed twice is harmless; anything else would
            // let a later entry replace what an earlier one made.
            if (!(entry.isFolder && entries->at(*it).isFolder)) {
                *why = QStringLiteral("entry listed twice: ") + entry.name;
                return false;
            }
            continue;
        }
        *declaredTotal += entry.isFolder ? 0 : entry.declaredSize;
        byName.insert(entry.name, int(entries->size()));
        entries->append(entry);
    }
    auto isLink = [&](const QString &name) {
        const auto it = byName.constFind(name);
        return it != byName.constEnd() && entries->at(*it).isLink;
    };
    auto throughLink = [&](const QString &name) {
        for (const QString &parent : parentsOf(name)) {
            if (isLink(parent))
                return true;
        }
        return false;
    };
    for (const Entry &entry : std::as_const(*entries)) {
        if (throughLink(entry.name)) {
            *why = QStringLiteral("refused path through a link: ") + entry.name;
            return false;
        }
        if (!entry.isLink)
            continue;
        const QString destination = linkDestination(entry.name, entry.linkTarget, isLink);
        if (destination.isEmpty() || throughLink(destination)) {
            *why = QStringLiteral("refused link: ") + entry.name;
            return false;
        }
    }
    return true;
}

// Makes the folders of relative below root one by one, refusing any part that
// is already there as a link or as something other than a folder.
bool makeFolders(const QString &root, const QString &relative)
{
    QString path = root;
    for (const QString &part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        const QFileInfo info(path);
        if (info.isSymLink())
            return false;
        if (info.exists()) {
            if (!info.isDir())
                return false;
            continue;
        }
        if (!QDir().mkdir(path))
            return false;
    }
    return true;
}

bool writeEntry(unzFile zip, const Entry &entry, const QString &rootPath, QString *why)
{
    const QString target = rootPath + QLatin1Char('/') + entry.name;
    const QString parent = entry.isFolder ? entry.name : QFileInfo(entry.name).path();
    if (!makeFolders(rootPath, parent == QLatin1String(".") ? QString() : parent)) {
        *why = QStringLiteral("refused folder: ") + entry.name;
        return false;
    }
    if (entry.isFolder)
        return true;
    const QFileInfo existing(target);
    if (existing.isSymLink() || existing.exists()) {
        *why = QStringLiteral("refused existing path: ") + entry.name;
        return false;
    }
    if (entry.isLink) {
        if (!QFile::link(QString::fromUtf8(entry.linkTarget), target)) {
            *why = QStringLiteral("cannot create link: ") + entry.name;
            return false;
        }
        return true;
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *why = QStringLiteral("cannot write: ") + entry.name;
        return false;
    }
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    qint64 read = 0;
    const bool ok = readCurrent(zip, entry.declaredSize, &out, nullptr, &read) && out.flush();
    if (!ok || read != entry.declaredSize) {
        out.close();
        QFile::remove(target);
        *why = (ok || read > entry.declaredSize ? QStringLiteral("size not as declared: ")
                                                : QStringLiteral("damaged entry: "))
            + entry.name;
        return false;
    }
    return true;
}

} // namespace

bool FirmwareArchive::unpack(const QString &archivePath, const QString &folder, QString *error)
{
    QString dummy;
    QString &why = error ? *error : dummy;
    unzFile zip = unzOpen64(QFile::encodeName(archivePath).constData());
    if (!zip) {
        why = QStringLiteral("not a readable archive");
        return false;
    }
    struct Closer
    {
        unzFile zip;
        ~Closer() { unzClose(zip); }
    } closer {zip};

    QList<Entry> entries;
    qint64 declaredTotal = 0;
    if (!readEntries(zip, &entries, &declaredTotal, &why))
        return false;
    if (entries.isEmpty()) {
        why = QStringLiteral("empty archive");
        return false;
    }
    // The declared sizes must fit in the room left; an entry that then holds
    // more than it declared is refused while it is read.
    double freeBytes = 0;
    QString spaceError;
    if (!DiskSpace::volumeFreeBytes(folder, &freeBytes, &spaceError) || double(declaredTotal) > freeBytes) {
        why = QStringLiteral("not enough room for %1 bytes").arg(declaredTotal);
        return false;
    }

    if (!QDir().mkpath(folder)) {
        why = QStringLiteral("cannot create the folder");
        return false;
    }
    const QString rootPath = QFileInfo(folder).canonicalFilePath();
    if (rootPath.isEmpty()) {
        why = QStringLiteral("cannot create the folder");
        return false;
    }

    // Second pass: write in archive order (entries holds them in that order,
    // a folder listed twice once).
    QSet<QString> seen;
    qsizetype index = 0;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        Entry probe;
        if (!currentInfo(zip, &probe, &why))
            return false;
        if (probe.name.isEmpty() || seen.contains(probe.name))
            continue;
        seen.insert(probe.name);
        if (index >= entries.size() || entries.at(index).name != probe.name) {
            why = QStringLiteral("archive changed while unpacking");
            return false;
        }
        if (!writeEntry(zip, entries.at(index++), rootPath, &why))
            return false;
    }
    return true;
}

bool FirmwareArchive::readEntry(
    const QString &archivePath, const QString &name, qint64 maxBytes, QByteArray *data)
{
    unzFile zip = unzOpen64(QFile::encodeName(archivePath).constData());
    if (!zip)
        return false;
    struct Closer
    {
        unzFile zip;
        ~Closer() { unzClose(zip); }
    } closer {zip};
    if (unzLocateFile(zip, name.toUtf8().constData(), 1 /* case-sensitive */) != UNZ_OK)
        return false;
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK
        || qint64(info.uncompressed_size) > maxBytes)
        return false;
    qint64 read = 0;
    data->clear();
    return readCurrent(zip, qint64(info.uncompressed_size), nullptr, data, &read)
        && read == qint64(info.uncompressed_size);
}
