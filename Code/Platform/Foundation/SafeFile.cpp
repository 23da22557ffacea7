/*
 * Reads, copies and locates files through POSIX descriptors, so that a check applies to the file
 * actually opened and not to a name that may change meanwhile. Whole reads and copies both begin
 * with openRegular, which turns away whatever is not a regular file, and a copy puts out its
 * chunks through writeAll. The path functions open nothing: they compare link-free absolute paths
 * to tell whether one lies inside another. No state is kept between calls, and the error text is
 * optional throughout.
 */
#include "SafeFile.h"

#include "DiskSpace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Closes its descriptor at the end of the scope, so the early returns of readAll and copy need no
// close of their own. -1 means there is nothing to close.
struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

bool SafeFile::writeAll(int fd, const char *data, size_t length, int *code)
{
    // One write may take fewer bytes than offered: of 10 bytes it may take 4, and the next round
    // offers the other 6. A length of 0 succeeds without any write.
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (code)
                *code = errno;
            return false;
        }
        data += n;
        length -= size_t(n);
    }
    return true;
}

// On success the caller owns the descriptor and must close it. On failure nothing is left open,
// and size is not touched.
int SafeFile::openRegular(const QString &path, qint64 *size, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: opening a named pipe with no writer would wait for ever.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        setError(error,
            QStringLiteral("%1 cannot be opened: %2")
                .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return -1;
    }
    struct stat st
    {
    };
    // The descriptor is examined, not the path, so exchanging the file under that name after the
    // open cannot change the answer.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        setError(error, QStringLiteral("%1 is not a regular file").arg(path));
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (size)
        *size = qint64(st.st_size);
    return fd;
}

bool SafeFile::readAll(const QString &path, qint64 maxSize, QByteArray *data, QString *error)
{
    qint64 size = 0;
    Fd in {openRegular(path, &size, error)};
    if (in.fd < 0)
        return false;
    // Refused on the length seen at opening, before any memory is taken for it.
    if (size > maxSize) {
        setError(error, QStringLiteral("%1 is too large (%2 bytes)").arg(path).arg(size));
        return false;
    }
    QByteArray bytes;
    bytes.resize(qsizetype(size));
    qsizetype done = 0;
    // The file may grow while it is read: never past the limit.
    for (;;) {
        // A full buffer does not prove the end of the file, so it grows by at least one byte and
        // reads again. A file of 10000 bytes fills its buffer, which doubles to 20000, and the
        // next read answers 0. Growth stops at maxSize + 1: with a limit of 100, a 101st byte
        // arriving is what shows the file to be too long.
        if (done == bytes.size()) {
            if (bytes.size() >= maxSize + 1)
                break;
            bytes.resize(qMin<qint64>(maxSize + 1, qMax<qint64>(bytes.size() * 2, 4096)));
        }
        const ssize_t n = ::read(in.fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            setError(error,
                QStringLiteral("%1 cannot be read: %2")
                    .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        if (n == 0)
            break;
        done += n;
    }
    if (done > maxSize) {
        setError(error, QStringLiteral("%1 is too large").arg(path));
        return false;
    }
    // Cuts off the unused tail of the buffer. The caller's data is replaced only here, so a failed
    // read leaves it as it was.
    bytes.resize(done);
    *data = std::move(bytes);
    return true;
}

bool SafeFile::copy(
    const QString &source, const QString &target, QString *error, const std::function<bool()> &stopped)
{
    qint64 size = 0;
    Fd in {openRegular(source, &size, error)};
    if (in.fd < 0)
        return false;
    // A negative answer turns off both this check and the one in the loop.
    const qint64 room = DiskSpace::freeBytes(QFileInfo(target).absolutePath());
    if (room >= 0 && size > room) {
        setError(
            error, QStringLiteral("%1 is larger (%2 bytes) than the free space left").arg(source).arg(size));
        return false;
    }
    // Only a source that is open and fits gets this far, so a refused one leaves an existing
    // target alone. The unlink removes a link itself, not what it points to. Its result can be
    // ignored, since O_EXCL makes the open fail if the name is still taken.
    const QByteArray native = QFile::encodeName(target);
    ::unlink(native.constData());
    Fd out {::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (out.fd < 0) {
        setError(error,
            QStringLiteral("%1 cannot be created: %2")
                .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    constexpr size_t kChunk = 1 << 20;
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    qint64 copied = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer.get(), kChunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            setError(error,
                QStringLiteral("%1 cannot be read: %2")
                    .arg(source, QString::fromLocal8Bit(std::strerror(errno))));
            ok = false;
            break;
        }
        if (n == 0)
            break;
        // Counted before the chunk is written, so the chunk that would pass the limit never
        // reaches the target.
        copied += n;
        // A file that keeps growing is not copied past the room there was.
        if (room >= 0 && copied > room) {
            setError(error, QStringLiteral("%1 grew beyond the free space left").arg(source));
            ok = false;
            break;
        }
        if (!writeAll(out.fd, buffer.get(), size_t(n))) {
            setError(error,
                QStringLiteral("%1 cannot be written: %2")
                    .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
            ok = false;
            break;
        }
        // Asked after each written chunk of at most 1 MiB, so an empty source never asks. Stopping
        // after the last chunk still fails and removes the copy.
        if (stopped && stopped()) {
            setError(error, QStringLiteral("stopped"));
            ok = false;
            break;
        }
    }
    // Closing may report a write error that was held back, so its result counts too. It runs in
    // either case, but an earlier error keeps its text.
    if (::close(out.fd) != 0 && ok) {
        setError(error, QStringLiteral("%1 cannot be written").arg(target));
        ok = false;
    }
    // Keeps Fd from closing the same number again, which by then may belong to another file.
    out.fd = -1;
    if (!ok)
        ::unlink(native.constData());
    return ok;
}

QString SafeFile::resolveInside(const QString &path, const QString &root)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    const QString base = QFileInfo(root).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so both must exist.
    if (resolved.isEmpty() || base.isEmpty())
        return QString();
    // The slash keeps /a/backup2 from passing as inside /a/backup. A base of "/" already ends in
    // one, and a second would match nothing.
    if (resolved == base
        || resolved.startsWith(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/')))
        return resolved;
    return QString();
}

QString SafeFile::resolvedPath(const QString &path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList rest;
    // Takes names off the end until what remains exists, then puts them back in reverse order. For
    // /a/link/x/y, with link pointing to /b and no x there, rest collects y and x, /a/link
    // resolves to /b, and the result is /b/x/y.
    for (;;) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty()) {
            QString result = canonical;
            for (auto it = rest.crbegin(); it != rest.crend(); ++it)
                result += (result.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + *it;
            return result;
        }
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        rest << existing.mid(slash + 1);
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
}

bool SafeFile::isSameOrInside(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    // Both sides are resolved the same way, so two spellings of one folder compare equal even when
    // the target has still to be created.
    const QString target = resolvedPath(path);
    const QString root = resolvedPath(folder);
    return target == root
        || target.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}
