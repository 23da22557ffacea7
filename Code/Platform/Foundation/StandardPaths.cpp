/*
 * Works out the user's standard folders and manages the private temporary root, with the marks
 * that show which processes use it. Folder lookups first ask underRoot, which answers only while a
 * test root is set, and otherwise fall back to Qt's locations. privateTemporary builds on
 * systemTemporary, so a test root moves it too, and it leaves the mark that
 * othersUsePrivateTemporary looks for in the same folder. g_root and g_markPath are shared by the
 * whole process, each written under its own mutex.
 */
#include "StandardPaths.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QMutex g_mutex;
QString g_root;

QString underRoot(const char *sub)
{
    QMutexLocker lock(&g_mutex);
    // An empty result tells the caller that no test root is set and the real location applies.
    if (g_root.isEmpty())
        return QString();
    return g_root + QLatin1Char('/') + QLatin1String(sub);
}

const char kMarkPrefix[] = ".instance-";

QString markOf(const QString &root, qint64 pid)
{
    return root + QLatin1Char('/') + QLatin1String(kMarkPrefix) + QString::number(pid);
}

// The mark this process made last, removed when it exits normally (a plain
// buffer: read by the exit handler, after Qt's statics may be gone).
char g_markPath[4096];
QMutex g_markMutex;

void removeMarkAtExit()
{
    if (g_markPath[0])
        ::unlink(g_markPath);
}

// Leaves this process's mark in the root, unless it is there already.
void markProcess(const QString &root)
{
    const QByteArray mark = QFile::encodeName(markOf(root, ::getpid()));
    struct stat st
    {
    };
    if (::lstat(mark.constData(), &st) == 0)
        return;
    // Only the file's existence matters, so it is closed at once. O_EXCL with O_NOFOLLOW makes the
    // call fail rather than open a file or follow a link that appeared after the lstat.
    const int fd = ::open(mark.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    ::close(fd);
    QMutexLocker lock(&g_markMutex);
    static bool registered = false;
    // The handler is registered once; later marks only replace the path it reads. The strict
    // comparison leaves room for the terminating NUL, so a path of 4095 bytes still fits.
    if (!registered && size_t(mark.size()) < sizeof(g_markPath)) {
        registered = std::atexit(removeMarkAtExit) == 0;
    }
    if (size_t(mark.size()) < sizeof(g_markPath))
        std::memcpy(g_markPath, mark.constData(), size_t(mark.size()) + 1);
}

} // namespace

bool StandardPaths::othersUsePrivateTemporary(const QString &root)
{
    const QString prefix = QLatin1String(kMarkPrefix);
    const QStringList marks = QDir(root).entryList(
        QStringList {prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &mark : marks) {
        bool ok = false;
        // ".instance-4242" leaves "4242", so pid is 4242; a name with anything but a number after
        // the prefix clears ok.
        const qint64 pid = mark.mid(prefix.size()).toLongLong(&ok);
        // Zero and negative values must not reach kill, which takes them as process groups rather
        // than one process.
        if (!ok || pid <= 0 || pid == qint64(::getpid()))
            continue;
        // Signal 0 delivers nothing and only tests for the process. EPERM means that it exists but
        // belongs to another user, so it counts as live.
        if (::kill(pid_t(pid), 0) == 0 || errno == EPERM)
            return true;
    }
    return false;
}

void StandardPaths::releasePrivateTemporary(const QString &root)
{
    QFile::remove(markOf(root, ::getpid()));
}

QString StandardPaths::applicationSupport()
{
    const QString r = underRoot("AppSupport");
    if (!r.isEmpty())
        return r;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString StandardPaths::documents()
{
    const QString r = underRoot("Documents");
    if (!r.isEmpty())
        return r;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString StandardPaths::home()
{
    const QString r = underRoot("Home");
    if (!r.isEmpty())
        return r;
    return QDir::homePath();
}

QString StandardPaths::systemTemporary()
{
    const QString r = underRoot("Tmp");
    if (!r.isEmpty())
        return r;
    return QDir::tempPath();
}

QString StandardPaths::privateTemporary()
{
    QString base = systemTemporary();
    // "/tmp//" becomes "/tmp"; the size check keeps a lone "/" from being emptied.
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString path = base + QStringLiteral("/BrennavostKovamir");
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return path; // nothing to protect; callers' own creation will fail
    struct stat st
    {
    };
    // lstat looks at the name itself, so a link to a folder fails S_ISDIR and leads to the
    // fallback.
    if (::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
        // A folder left at 0755 gives 0055 here and is tightened to 0700.
        if ((st.st_mode & 0077) != 0)
            ::chmod(native.constData(), 0700);
        markProcess(path);
        return path;
    }
    // The name is taken by something we may not trust (another user's folder,
    // a link): a fresh folder of our own serves this process.
    static QMutex mutex;
    static QString fallback;
    QMutexLocker lock(&mutex);
    if (fallback.isEmpty()) {
        // mkdtemp writes the chosen letters over the X's in this buffer, so templ holds the real
        // name afterwards. The name is kept in fallback, and later calls return the same folder.
        QByteArray templ = native + "-XXXXXX";
        if (::mkdtemp(templ.data()))
            fallback = QFile::decodeName(templ);
    }
    if (!fallback.isEmpty())
        markProcess(fallback);
    return fallback.isEmpty() ? path : fallback;
}

QString StandardPaths::makePrivateFolder(const QString &parent, const QString &prefix)
{
    QByteArray templ = QFile::encodeName(parent + QLatin1Char('/') + prefix) + "XXXXXX";
    if (!::mkdtemp(templ.data()))
        return QString();
    // mkdtemp makes the folder 0700 for us; make sure nothing else is there.
    struct stat st
    {
    };
    if (::lstat(templ.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & 0077) != 0)
        return QString();
    return QFile::decodeName(templ);
}

void StandardPaths::setRootForTesting(const QString &root)
{
    // An absolute path keeps the root fixed if the working directory changes later.
    QString clean = root.isEmpty() ? QString() : QDir::cleanPath(QDir(root).absolutePath());
    if (!clean.isEmpty()) {
        for (const char *sub : {"AppSupport", "Documents", "Home", "Tmp"})
            QDir().mkpath(clean + QLatin1Char('/') + QLatin1String(sub));
    }
    // The root is published only after its folders are made, so a thread that sees it does not run
    // ahead of their creation.
    QMutexLocker lock(&g_mutex);
    g_root = clean;
}
