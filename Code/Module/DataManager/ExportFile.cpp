/*
 * Creates and opens export files relative to folders held open, rather than by whole paths. A path
 * is first split into components below the root, then openFolderChain walks them from the root's
 * descriptor, and the file is opened by its bare name in the last folder. Since each step starts
 * from a descriptor, swapping a folder for a link after it was entered cannot redirect the steps
 * that follow. Functions answering a descriptor pass its ownership to the caller; failures give -1
 * or false and fill error when it is not null.
 */
#include "ExportFile.h"

#include "ExportPath.h"

#include "Foundation/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Upper bound of numbered names tried for one file.
constexpr int kMaxNumbered = 100000;

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString systemReason(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Closes its descriptor on every return path. take() hands the descriptor out and leaves -1
// behind, so the destructor does not close it a second time.
struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int take()
    {
        const int out = fd;
        fd = -1;
        return out;
    }
};

// The components of path below root; false when path does not lie below root
// (or is root itself, which gives an empty list).
bool componentsBelow(const QString &root, const QString &path, QStringList *parts)
{
    // Both paths are compared as cleaned text and no link is resolved here; that is left to
    // openFolderChain. A relative path counts from root. With root "/out", the path
    // "/out/a/../../x" cleans to "/x" and is refused.
    const QString cleanRoot = QDir::cleanPath(QDir(root).absolutePath());
    const QString cleanPath = QDir::cleanPath(QDir(root).absoluteFilePath(path));
    if (cleanPath == cleanRoot) {
        parts->clear();
        return true;
    }
    // The closing slash keeps "/out2/a" from passing as below "/out". A root of "/" already has
    // it.
    const QString prefix = cleanRoot.endsWith(QLatin1Char('/')) ? cleanRoot : cleanRoot + QLatin1Char('/');
    if (!cleanPath.startsWith(prefix))
        return false;
    *parts = cleanPath.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : *parts) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

// A descriptor of the folder made of root and parts, each part made when
// missing and entered without following a link; -1 with a reason otherwise.
int openFolderChain(const QString &root, const QStringList &parts, QString *error)
{
    Fd dir {::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0 && errno == ENOENT) {
        if (!QDir().mkpath(root)) {
            setError(error, QStringLiteral("%1 cannot be created").arg(root));
            return -1;
        }
        dir.fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (dir.fd < 0) {
        setError(error, QStringLiteral("%1 cannot be opened: %2").arg(root, systemReason(errno)));
        return -1;
    }
    // Only for messages; the calls below use dir.fd and a single name.
    QString walked = root;
    for (const QString &part : parts) {
        walked += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(part);
        constexpr int kEnter = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        // Entered first and made only when missing: an existing folder costs
        // no failing call.
        int next = ::openat(dir.fd, name.constData(), kEnter);
        if (next < 0 && errno == ENOENT) {
            // EEXIST is no failure: something else may have made the entry since the first try.
            // The second openat then decides whether it is a real folder.
            if (::mkdirat(dir.fd, name.constData(), 0755) != 0 && errno != EEXIST) {
                setError(error, QStringLiteral("%1 cannot be created: %2").arg(walked, systemReason(errno)));
                return -1;
            }
            next = ::openat(dir.fd, name.constData(), kEnter);
        }
        if (next < 0) {
            // Saved at once, because building the message may change errno.
            const int code = errno;
            setError(error,
                code == ELOOP || code == ENOTDIR
                    ? QStringLiteral("%1 is a link or not a folder; nothing is written through it")
                          .arg(walked)
                    : QStringLiteral("%1 cannot be opened: %2").arg(walked, systemReason(code)));
            return -1;
        }
        ::close(dir.fd);
        // The child replaces its parent, so a deep chain never holds more than two folders open.
        dir.fd = next;
    }
    return dir.take();
}

} // namespace

namespace ExportFile {

bool makeFolder(const QString &root, const QString &folder, QString *error)
{
    QStringList parts;
    if (!componentsBelow(root, folder, &parts)) {
        setError(error, QStringLiteral("%1 lies outside the export folder %2").arg(folder, root));
        return false;
    }
    const int fd = openFolderChain(root, parts, error);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

int openFolder(const QString &root, const QString &folder, QString *error)
{
    QStringList parts;
    if (!componentsBelow(root, folder, &parts)) {
        setError(error, QStringLiteral("%1 lies outside the export folder %2").arg(folder, root));
        return -1;
    }
    return openFolderChain(root, parts, error);
}

int createNewAt(int folderFd, const QString &name, const QString &path, QString *error)
{
    // The name must be a single component: O_NOFOLLOW guards only the last part of a path, so a
    // slash would let openat pass through links before it.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
        || name == QLatin1String("..")) {
        setError(error, QStringLiteral("%1 lies outside the export folder").arg(path));
        return -1;
    }
    // O_EXCL makes the test for a taken name and the creation one step, and it fails on a link
    // too, even one that points nowhere.
    const int fd = ::openat(folderFd, QFile::encodeName(name).constData(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0)
        setError(error, QStringLiteral("%1 cannot be created: %2").arg(path, systemReason(errno)));
    return fd;
}

int createNew(const QString &root, const QString &path, QString *error)
{
    QStringList parts;
    if (!componentsBelow(root, path, &parts) || parts.isEmpty()) {
        setError(error, QStringLiteral("%1 lies outside the export folder %2").arg(path, root));
        return -1;
    }
    // The last part is the file, the rest its folders: "Contacts/CSV/Contacts.csv" leaves Contacts
    // and CSV to be entered. An empty list was refused above because it means the root itself.
    const QString name = parts.takeLast();
    Fd dir {openFolderChain(root, parts, error)};
    if (dir.fd < 0)
        return -1;
    return createNewAt(dir.fd, name, path, error);
}

// Opens the folder chain once and tries every name against that descriptor. *path changes only on
// success, so after a failure it still holds the name asked for.
int createNumbered(const QString &root, QString *path, QString *error)
{
    QStringList parts;
    if (!componentsBelow(root, *path, &parts) || parts.isEmpty()) {
        setError(error, QStringLiteral("%1 lies outside the export folder %2").arg(*path, root));
        return -1;
    }
    const QString name = parts.takeLast();
    Fd dir {openFolderChain(root, parts, error)};
    if (dir.fd < 0)
        return -1;
    const QString folder = QFileInfo(QDir::cleanPath(*path)).path();
    // n = 0 is the plain name. Trying to create each candidate, instead of looking first, means
    // two exports running at once cannot get the same file.
    for (int n = 0; n <= kMaxNumbered; ++n) {
        const QString candidate = n == 0 ? name : numberedName(name, n);
        const int fd = ::openat(dir.fd, QFile::encodeName(candidate).constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
        if (fd >= 0) {
            *path = folder + QLatin1Char('/') + candidate;
            return fd;
        }
        // Only a taken name moves on to the next number.
        if (errno != EEXIST) {
            setError(error,
                QStringLiteral("%1 cannot be created: %2")
                    .arg(folder + QLatin1Char('/') + candidate, systemReason(errno)));
            return -1;
        }
    }
    setError(error, QStringLiteral("no free name for %1").arg(*path));
    return -1;
}

int openOwn(const QString &root, const QString &path, QString *error)
{
    QStringList parts;
    if (!componentsBelow(root, path, &parts) || parts.isEmpty()) {
        setError(error, QStringLiteral("%1 lies outside the export folder %2").arg(path, root));
        return -1;
    }
    const QString name = parts.takeLast();
    Fd dir {openFolderChain(root, parts, error)};
    if (dir.fd < 0)
        return -1;
    // Opened without O_TRUNC, so nothing is emptied until the entry has proved to be a regular
    // file. Without O_CREAT, a missing file is an error, though missing folders on the way are
    // still made.
    Fd fd {
        ::openat(dir.fd, QFile::encodeName(name).constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY)};
    if (fd.fd < 0) {
        setError(error, QStringLiteral("%1 cannot be opened: %2").arg(path, systemReason(errno)));
        return -1;
    }
    struct stat st
    {
    };
    // Asked of the descriptor, not the path, so the file checked is the one that gets emptied and
    // written.
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        setError(error, QStringLiteral("%1 is not a regular file").arg(path));
        return -1;
    }
    if (::ftruncate(fd.fd, 0) != 0) {
        setError(error, QStringLiteral("%1 cannot be emptied: %2").arg(path, systemReason(errno)));
        return -1;
    }
    return fd.take();
}

bool writeNew(const QString &root, QString *path, const QByteArray &bytes, QString *error)
{
    Fd fd {createNumbered(root, path, error)};
    if (fd.fd < 0)
        return false;
    int code = 0;
    // fsync brings write errors that the system has put off to light while the file can still be
    // removed.
    if (!SafeFile::writeAll(fd.fd, bytes.constData(), size_t(bytes.size()), &code) || ::fsync(fd.fd) != 0) {
        // A code still 0 means writeAll gave no reason, as when fsync failed, so errno is read
        // before any other call can change it.
        if (code == 0)
            code = errno;
        setError(error, QStringLiteral("%1 could not be written: %2").arg(*path, systemReason(code)));
        ::close(fd.take());
        QFile::remove(*path);
        return false;
    }
    // close can report a late write error as well. take() comes first so that the destructor does
    // not close the same number again.
    if (::close(fd.take()) != 0) {
        setError(error, QStringLiteral("%1 could not be written: %2").arg(*path, systemReason(errno)));
        QFile::remove(*path);
        return false;
    }
    return true;
}

QString pageRoot(const QString &pagePath)
{
    // <root>/<type>/HTML/<page>: three components up.
    QString root = QDir::cleanPath(QDir(pagePath).absolutePath());
    // Works on the text alone and does not check the folder names. "/out/Contacts/HTML/a.html"
    // becomes "/out/Contacts/HTML", "/out/Contacts", then "/out"; a path with too few parts stops
    // at "/".
    for (int up = 0; up < 3; ++up) {
        const int slash = root.lastIndexOf(QLatin1Char('/'));
        root = slash <= 0 ? QStringLiteral("/") : root.left(slash);
    }
    return root;
}

QString numberedName(const QString &name, int n)
{
    // The stem is cut to make room within 255 UTF-8 bytes, so a long name loses its tail but keeps
    // the number and the extension.
    return ExportPath::numberedName(name, n);
}

} // namespace ExportFile
