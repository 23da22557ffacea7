#include "ExportPath.h"

#include "ExportFile.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/DiskSpace.h"
#include "Foundation/FileNameMarks.h"
#include "Foundation/SafeFile.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Upper bound of candidates tried for one name; far above any real folder.
constexpr int kMaxCandidates = 1000000;

int utf8Size(const QString &text)
{
    return int(text.toUtf8().size());
}

// The longest prefix of text with at most maxBytes UTF-8 bytes, never cutting
// a surrogate pair.
QString cutUtf8(const QString &text, int maxBytes)
{
    if (maxBytes <= 0)
        return QString();
    int bytes = 0;
    int i = 0;
    while (i < text.size()) {
        const char32_t cp = text.at(i).isHighSurrogate() && i + 1 < text.size()
            ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
            : text.at(i).unicode();
        const int len = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (bytes + len > maxBytes)
            break;
        bytes += len;
        i += cp >= 0x10000 ? 2 : 1;
    }
    return text.left(i);
}

} // namespace

namespace {

// The export folder a copy folder belongs to when none is given: F for a
// page's media folder "F/<type>/HTML/media", else the folder above.
QString defaultRoot(const QString &folder)
{
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (clean.endsWith(QLatin1String("/HTML/media")))
        return ExportFile::pageRoot(clean);
    return QFileInfo(clean).absolutePath();
}

// Opens source for reading: a resource compiled into the application (page
// images) or a regular file; a pipe or device from a backup would block or
// never end.
bool openSource(const QString &source, QFile &in, qint64 *size)
{
    if (source.startsWith(QLatin1Char(':'))) {
        in.setFileName(source);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        *size = in.size();
        return true;
    }
    const int fd = SafeFile::openRegular(source, size, nullptr);
    if (fd < 0)
        return false;
    if (!in.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool roomFor(const QString &target, qint64 size)
{
    const qint64 room = DiskSpace::freeBytes(QFileInfo(target).absolutePath());
    return room < 0 || size <= room;
}

// Copies in's bytes to outFd: by the kernel where both files allow it, else
// through a buffer. The error is answered in the system's words.
bool copyBytes(QFile &in, qint64 size, int outFd, int *code)
{
    const int inFd = in.handle();
    if (inFd >= 0) {
        for (;;) {
            const ssize_t n = ::copy_file_range(inFd, nullptr, outFd, nullptr, size_t(1) << 30, 0);
            if (n > 0)
                continue;
            if (n == 0)
                return true;
            if (errno == EINTR)
                continue;
            // Another volume or a file system without it: both offsets stand
            // where the kernel stopped, the buffer goes on from there.
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
                break;
            *code = errno;
            return false;
        }
    }
    constexpr qint64 kChunk = 1 << 20;
    QByteArray buffer(int(qMin<qint64>(kChunk, qMax<qint64>(size, 1))), Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            *code = EIO;
            return false;
        }
        if (n == 0)
            return true;
        if (!SafeFile::writeAll(outFd, buffer.constData(), size_t(n), code))
            return false;
    }
}

// Fills the new file outFd (closed here) with source's bytes and gives it the
// source's modification time; the caller removes the file when this fails.
bool copyOpened(QFile &in, qint64 size, const QString &source, int outFd, const QString &target)
{
    int code = 0;
    bool ok = copyBytes(in, size, outFd, &code);
    if (ok) {
        struct stat st
        {
        };
        timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
        if (in.handle() >= 0 && ::fstat(in.handle(), &st) == 0) {
            times[1] = st.st_mtim;
        } else {
            const QDateTime modified = QFileInfo(source).lastModified();
            if (modified.isValid()) {
                const qint64 ms = modified.toMSecsSinceEpoch();
                times[1] = {time_t(ms / 1000), long(ms % 1000) * 1000000};
            }
        }
        if (times[1].tv_nsec != UTIME_OMIT)
            ::futimens(outFd, times);
    }
    if (::close(outFd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok)
        VXLog::shared()->writeData(QStringLiteral("error:%1 could not be written: %2")
                                       .arg(target, QString::fromLocal8Bit(std::strerror(code))));
    return ok;
}

} // namespace

ExportPath::ExportPath(const QString &folder)
    : m_folder(QDir::cleanPath(folder))
{ }

bool ExportPath::ensureFolder()
{
    if (m_dir) {
        // A folder removed since it was opened (a cache folder cleaned up
        // meanwhile) takes no new entries: it is made and opened again.
        struct stat st
        {
        };
        if (::fstat(*m_dir, &st) == 0 && st.st_nlink > 0)
            return true;
        m_dir.reset();
        m_taken.clear();
        m_hints.clear();
        m_loaded = false;
    }
    QString error;
    const int fd = ExportFile::openFolder(defaultRoot(m_folder), m_folder, &error);
    if (fd < 0) {
        VXLog::shared()->writeData(QStringLiteral("error:%1").arg(error));
        return false;
    }
    m_dir = std::shared_ptr<const int>(new int(fd), [](const int *held) {
        ::close(*held);
        delete held;
    });
    return true;
}

QString ExportPath::foldCase(const QString &name)
{
    return name.toCaseFolded();
}

void ExportPath::loadTaken()
{
    if (m_loaded)
        return;
    m_loaded = true;
    QDirIterator it(m_folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        m_taken.insert(foldCase(it.fileName()));
    }
}

bool ExportPath::isFree(const QString &name) const
{
    if (m_taken.contains(foldCase(name)))
        return false;
    // Any entry, a link too, takes the name; asked of the folder held open
    // when there is one, so no path is resolved per name.
    struct stat st
    {
    };
    if (m_dir)
        return ::fstatat(*m_dir, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0;
    return ::lstat(QFile::encodeName(m_folder + QLatin1Char('/') + name).constData(), &st) != 0;
}

QString ExportPath::safeFileName(const QString &name, const QString &fallback, int maxBytes)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        if (FileNameMarks::isUnsafe(c.unicode()))
            out += QLatin1Char('_');
        else if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            out += QLatin1Char('-');
        else
            out += c;
    }
    if (out.trimmed().isEmpty())
        out = fallback;
    // A leading dot would hide the file; "." and ".." name folders.
    if (out.startsWith(QLatin1Char('.')))
        out[0] = QLatin1Char('_');
    // Trailing dots and blanks are dropped or hidden by some file systems and
    // make "a.jpg." look like a picture.
    for (qsizetype i = out.size() - 1;
         i >= 0 && (out.at(i) == QLatin1Char('.') || out.at(i) == QLatin1Char(' ')); --i)
        out[i] = QLatin1Char('_');
    out = fitName(out, maxBytes);
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        out = fallback;
    return out;
}

QString ExportPath::fitName(const QString &name, int maxBytes)
{
    if (utf8Size(name) <= maxBytes)
        return name;
    // Keep a short extension; cut the stem.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    QString ext;
    if (dot > 0 && name.size() - dot <= 16)
        ext = name.mid(dot);
    const QString stem = ext.isEmpty() ? name : name.left(dot);
    const int room = maxBytes - utf8Size(ext);
    if (room <= 0)
        return cutUtf8(name, maxBytes);
    return cutUtf8(stem, room) + ext;
}

bool ExportPath::copyContents(const QString &source, const QString &target)
{
    QFile in;
    qint64 size = 0;
    if (!openSource(source, in, &size) || !roomFor(target, size))
        return false;
    QString error;
    const int outFd = ExportFile::createNew(defaultRoot(QFileInfo(target).absolutePath()), target, &error);
    if (outFd < 0) {
        VXLog::shared()->writeData(QStringLiteral("error:%1").arg(error));
        return false;
    }
    if (copyOpened(in, size, source, outFd, target))
        return true;
    QFile::remove(target);
    return false;
}

bool ExportPath::copyReserved(const QString &source, const QString &target)
{
    const QFileInfo info(target);
    if (QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(QFileInfo(m_folder).absoluteFilePath()))
        return copyContents(source, target);
    QFile in;
    qint64 size = 0;
    if (!openSource(source, in, &size) || !ensureFolder() || !roomFor(target, size))
        return false;
    QString error;
    const QString name = info.fileName();
    const int outFd = ExportFile::createNewAt(*m_dir, name, target, &error);
    if (outFd < 0) {
        VXLog::shared()->writeData(QStringLiteral("error:%1").arg(error));
        return false;
    }
    if (copyOpened(in, size, source, outFd, target))
        return true;
    ::unlinkat(*m_dir, QFile::encodeName(name).constData(), 0);
    return false;
}

QString ExportPath::replacePicExtension(const QString &name)
{
    if (name.size() > 4 && name.endsWith(QLatin1String(".pic"), Qt::CaseInsensitive))
        return name.left(name.size() - 4) + QLatin1String(".png");
    return name;
}

bool ExportPath::isInside(const QString &folder, const QString &path)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return false;
    const QFileInfo info(QDir::cleanPath(path));
    QString resolved = info.canonicalFilePath();
    if (resolved.isEmpty()) {
        // Not there yet: its folder must resolve, and its last part must be a name.
        const QString name = info.fileName();
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            return false;
        const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (parent.isEmpty())
            return false;
        resolved = parent + QLatin1Char('/') + name;
    }
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return resolved.startsWith(prefix);
}

QString ExportPath::reserve(const QString &name, Naming naming)
{
    loadTaken();
    const QString base = safeFileName(name);
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot <= 0 ? base : base.left(dot);
    const QString rest = dot <= 0 ? QString() : base.mid(dot);
    // The candidate after previous, the n-th form of base.
    const auto variant = [&](const QString &previous, int n) -> QString {
        switch (naming) {
        case Naming::CounterPrefix:
            return fitName(QString::number(n - 1) + QLatin1Char('_') + previous);
        case Naming::NumberPrefix:
            return fitName(QString::number(n) + QLatin1Char('_') + base);
        case Naming::UnderscoreSuffix: {
            const QString suffix = QStringLiteral("_%1").arg(n) + rest;
            return cutUtf8(stem, 255 - utf8Size(suffix)) + suffix;
        }
        case Naming::NumberedSuffix:
            break;
        }
        return numberedName(base, n);
    };
    QString candidate = base;
    bool found = isFree(candidate);
    // Forms before the last one handed out for this name were all taken then:
    // the search goes on from there, not from the first form again.
    const QString hintKey = QString::number(int(naming)) + QLatin1Char('/') + base;
    int n = 0;
    if (!found) {
        const auto hint = m_hints.constFind(hintKey);
        if (hint != m_hints.constEnd()) {
            n = hint->first;
            candidate = hint->second;
            found = isFree(candidate);
        }
    }
    while (!found && n < kMaxCandidates) {
        candidate = variant(candidate, ++n);
        found = isFree(candidate);
    }
    if (!found)
        return QString();
    if (n > 0)
        m_hints.insert(hintKey, {n, candidate});
    // candidate is one safe component (no separator, never "." or ".."), so
    // the path lies directly in the folder; only the folder must be there.
    if (!m_dir && !QFileInfo(m_folder).exists())
        return QString();
    m_taken.insert(foldCase(candidate));
    return m_folder + QLatin1Char('/') + candidate;
}

void ExportPath::release(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink()
        || QDir::cleanPath(info.absolutePath()) != QFileInfo(m_folder).absoluteFilePath())
        return;
    m_taken.remove(foldCase(info.fileName()));
    m_hints.clear(); // the name given back may be an earlier form of any name
}

QString ExportPath::reserveFor(const QString &source, const QString &name, Naming naming)
{
    const QFileInfo info(source);
    if (source.isEmpty() || !info.isFile())
        return QString();
    if (!ensureFolder())
        return QString();
    return reserve(name.isEmpty() ? info.fileName() : name, naming);
}

QString ExportPath::copyFile(const QString &source, const QString &name, Naming naming)
{
    const QString target = reserveFor(source, name, naming);
    if (target.isEmpty() || !copyReserved(source, target))
        return QString();
    return target;
}

QString ExportPath::moveFile(const QString &source, const QString &name, Naming naming)
{
    const QString target = reserveFor(source, name, naming);
    if (target.isEmpty())
        return QString();
    if (QFile::rename(source, target))
        return target;
    if (copyReserved(source, target)) {
        QFile::remove(source);
        return target;
    }
    return QString();
}

QString ExportPath::numberedName(const QString &name, int n)
{
    const int dot = name.indexOf(QLatin1Char('.'), 1);
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString suffix = QStringLiteral("(%1)").arg(n) + (dot < 0 ? QString() : name.mid(dot));
    return cutUtf8(stem, 255 - utf8Size(suffix)) + suffix;
}
