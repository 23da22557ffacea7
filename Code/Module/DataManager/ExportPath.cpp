#include "ExportPath.h"

#include "ExportFile.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/FileNameMarks.h"
#include "Foundation/SafeFile.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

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

} // namespace

ExportPath::ExportPath(const QString &folder)
    : m_folder(QDir::cleanPath(folder))
{ }

bool ExportPath::ensureFolder()
{
    QString error;
    if (!ExportFile::makeFolder(defaultRoot(m_folder), m_folder, &error)) {
        VXLog::shared()->writeData(QStringLiteral("error:%1").arg(error));
        return false;
    }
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
    const QString path = m_folder + QLatin1Char('/') + name;
    const QFileInfo info(path);
    return !info.exists() && !info.isSymLink();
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
    // A plain streamed copy: QFile::copy goes through a temporary file and a
    // rename per file, which makes exports of many small files crawl.
    // Only a regular file is read: a pipe or device from a backup would block
    // or never end.
    qint64 size = 0;
    QFile in;
    if (source.startsWith(QLatin1Char(':'))) {
        // A resource compiled into the application (page images).
        in.setFileName(source);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        size = in.size();
    } else {
        const int fd = SafeFile::openRegular(source, &size, nullptr);
        if (fd < 0)
            return false;
        if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return false;
        }
    }
    const qint64 room = SafeFile::freeSpace(QFileInfo(target).absolutePath());
    if (room >= 0 && size > room)
        return false;
    QString error;
    const int outFd = ExportFile::createNew(defaultRoot(QFileInfo(target).absolutePath()), target, &error);
    if (outFd < 0) {
        VXLog::shared()->writeData(QStringLiteral("error:%1").arg(error));
        return false;
    }
    QFile out;
    if (!out.open(outFd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(outFd);
        return false;
    }
    constexpr qint64 kChunk = 1 << 20;
    QByteArray buffer(int(qMin<qint64>(kChunk, qMax<qint64>(size, 1))), Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n) {
            ok = false;
            break;
        }
    }
    if (ok)
        ok = out.flush();
    if (ok) {
        const QDateTime modified = QFileInfo(source).lastModified();
        if (modified.isValid())
            out.setFileTime(modified, QFileDevice::FileModificationTime);
    }
    if (!ok)
        VXLog::shared()->writeData(
            QStringLiteral("error:%1 could not be written: %2").arg(target, out.errorString()));
    out.close();
    if (!ok)
        QFile::remove(target);
    return ok;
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
    QString candidate = base;
    if (!isFree(candidate)) {
        if (naming == Naming::CounterPrefix) {
            for (int n = 0; n < kMaxCandidates; ++n) {
                candidate = fitName(QString::number(n) + QLatin1Char('_') + candidate);
                if (isFree(candidate))
                    break;
            }
        } else if (naming == Naming::NumberPrefix) {
            for (int n = 1; n <= kMaxCandidates; ++n) {
                candidate = fitName(QString::number(n) + QLatin1Char('_') + base);
                if (isFree(candidate))
                    break;
            }
        } else if (naming == Naming::UnderscoreSuffix) {
            const int dot = base.lastIndexOf(QLatin1Char('.'));
            const QString stem = dot <= 0 ? base : base.left(dot);
            const QString rest = dot <= 0 ? QString() : base.mid(dot);
            for (int n = 1; n <= kMaxCandidates; ++n) {
                const QString suffix = QStringLiteral("_%1").arg(n) + rest;
                candidate = cutUtf8(stem, 255 - utf8Size(suffix)) + suffix;
                if (isFree(candidate))
                    break;
            }
        } else {
            for (int n = 1; n <= kMaxCandidates; ++n) {
                candidate = numberedName(base, n);
                if (isFree(candidate))
                    break;
            }
        }
        if (!isFree(candidate))
            return QString();
    }
    const QString path = m_folder + QLatin1Char('/') + candidate;
    if (!isInside(m_folder, path))
        return QString();
    m_taken.insert(foldCase(candidate));
    return path;
}

void ExportPath::release(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink()
        || QDir::cleanPath(info.absolutePath()) != QFileInfo(m_folder).absoluteFilePath())
        return;
    m_taken.remove(foldCase(info.fileName()));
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
    if (target.isEmpty() || !copyContents(source, target))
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
    if (copyContents(source, target)) {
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
