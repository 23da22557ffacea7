#include "FirmwareArchive.h"

#include <unzip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <sys/stat.h>

namespace {

constexpr unsigned long UnixLinkMode = 0120000;
constexpr unsigned long UnixTypeMask = 0170000;

struct Entry
{
    QString name; // relative, '/'-separated, no leading '/'
    bool isFolder = false;
    bool isLink = false;
    QByteArray linkTarget;
};

// A relative name whose components never leave the root; empty when unsafe.
QString safeRelativeName(const QString &raw)
{
    if (raw.isEmpty() || raw.contains(QLatin1Char('\\')) || raw.contains(QChar(0)))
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

// Whether a link at entryName pointing at target stays inside the root.
bool linkStaysInside(const QString &entryName, const QByteArray &target)
{
    const QString text = QString::fromUtf8(target);
    if (text.isEmpty() || text.startsWith(QLatin1Char('/')) || text.contains(QLatin1Char('\\')))
        return false;
    QStringList stack = entryName.split(QLatin1Char('/'));
    stack.removeLast(); // the link itself
    for (const QString &part : text.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            if (stack.isEmpty())
                return false;
            stack.removeLast();
        } else if (part != QLatin1String(".")) {
            stack.append(part);
        }
    }
    return true;
}

bool readCurrent(unzFile zip, QIODevice *out, QByteArray *into)
{
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return false;
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const int n = unzReadCurrentFile(zip, buffer, sizeof buffer);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (out && out->write(buffer, n) != n) {
            ok = false;
            break;
        }
        if (into) {
            into->append(buffer, n);
            if (into->size() > 4096) { // a link target, never this long
                ok = false;
                break;
            }
        }
    }
    // Also checks the entry's CRC.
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

    // First pass: every name and link is checked before anything is written.
    QList<Entry> entries;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        Entry entry;
        if (!currentInfo(zip, &entry, &why))
            return false;
        if (entry.name.isEmpty())
            continue;
        if (entry.isLink) {
            if (!readCurrent(zip, nullptr, &entry.linkTarget)
                || !linkStaysInside(entry.name, entry.linkTarget)) {
                why = QStringLiteral("refused link: ") + entry.name;
                return false;
            }
        }
        entries.append(entry);
    }
    if (entries.isEmpty()) {
        why = QStringLiteral("empty archive");
        return false;
    }

    QDir root(folder);
    if (!root.mkpath(QStringLiteral("."))) {
        why = QStringLiteral("cannot create the folder");
        return false;
    }
    const QString rootPath = QFileInfo(folder).canonicalFilePath();
    auto inside = [&](const QString &path) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        return !canonical.isEmpty()
            && (canonical == rootPath || canonical.startsWith(rootPath + QLatin1Char('/')));
    };

    // Second pass: write in archive order.
    int index = 0;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        Entry probe;
        if (!currentInfo(zip, &probe, &why))
            return false;
        if (probe.name.isEmpty())
            continue;
        const Entry &entry = entries.at(index++);
        const QString target = rootPath + QLatin1Char('/') + entry.name;
        const QString parent = entry.isFolder ? target : QFileInfo(target).path();
        if (!QDir().mkpath(parent) || !inside(parent)) {
            why = QStringLiteral("refused folder: ") + entry.name;
            return false;
        }
        if (entry.isFolder)
            continue;
        const QFileInfo existing(target);
        if (existing.isSymLink() || existing.isDir()) {
            why = QStringLiteral("refused existing path: ") + entry.name;
            return false;
        }
        if (entry.isLink) {
            QFile::remove(target);
            if (!QFile::link(QString::fromUtf8(entry.linkTarget), target)) {
                why = QStringLiteral("cannot create link: ") + entry.name;
                return false;
            }
            continue;
        }
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            why = QStringLiteral("cannot write: ") + entry.name;
            return false;
        }
        out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        if (!readCurrent(zip, &out, nullptr) || !out.flush()) {
            out.close();
            QFile::remove(target);
            why = QStringLiteral("damaged entry: ") + entry.name;
            return false;
        }
    }
    return true;
}
