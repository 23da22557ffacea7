/*
 * Sends the open and launch requests to the recorder if one is installed, and otherwise to the
 * desktop or a new process. An open that fails either way is passed to the failure handler; a
 * failed launch only returns false. Both callbacks are shared between threads behind one mutex.
 */
#include "Workspace.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>

namespace {

QMutex g_mutex;
Workspace::Recorder g_recorder;
Workspace::FailureHandler g_failure;

// handled tells a recorder that answered false from no recorder at all; only in the second case
// does the caller go on to the real action.
bool record(const QString &kind, const QString &target, bool *handled)
{
    Workspace::Recorder recorder;
    {
        // Copied under the lock and called after it is released: the mutex is not recursive, so a
        // callback that installs another callback would otherwise deadlock.
        QMutexLocker lock(&g_mutex);
        recorder = g_recorder;
    }
    *handled = bool(recorder);
    return recorder ? recorder(kind, target) : false;
}

// Passes a failed open on to the failure handler; answers ok.
bool told(bool ok, const QString &kind, const QString &target)
{
    if (ok)
        return true;
    Workspace::FailureHandler handler;
    {
        QMutexLocker lock(&g_mutex);
        handler = g_failure;
    }
    if (handler)
        handler(kind, target);
    return false;
}

} // namespace

bool Workspace::openURL(const QUrl &url)
{
    // Rejected input returns here, before the recorder and the failure handler hear of it.
    if (!url.isValid())
        return false;
    bool handled = false;
    const bool ok = record(QStringLiteral("url"), url.toString(), &handled);
    return told(handled ? ok : QDesktopServices::openUrl(url), QStringLiteral("url"), url.toString());
}

bool Workspace::openFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    bool handled = false;
    const bool ok = record(QStringLiteral("file"), path, &handled);
    return told(
        handled ? ok : QDesktopServices::openUrl(QUrl::fromLocalFile(path)), QStringLiteral("file"), path);
}

bool Workspace::openFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo fi(path);
    // For "/a/b.txt" this gives "/a". A path that does not exist is not a directory either, so its
    // parent is opened.
    const QString folder = fi.isDir() ? fi.absoluteFilePath() : fi.absolutePath();
    bool handled = false;
    const bool ok = record(QStringLiteral("folder"), folder, &handled);
    return told(handled ? ok : QDesktopServices::openUrl(QUrl::fromLocalFile(folder)),
        QStringLiteral("folder"), folder);
}

bool Workspace::launchApplication(const QString &program, const QStringList &arguments)
{
    if (program.isEmpty())
        return false;
    bool handled = false;
    // This joined text is only for the recorder and does not keep argument boundaries: "a b" and
    // "c" read as "a b c".
    const QString target
        = arguments.isEmpty() ? program : program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    const bool ok = record(QStringLiteral("launch"), target, &handled);
    // The program and its arguments go to the process as a list: no shell sees them.
    return handled ? ok : QProcess::startDetached(program, arguments);
}

bool Workspace::isApplicationRunning(const QString &bundleIdentifier)
{
    Q_UNUSED(bundleIdentifier)
    return false;
}

void Workspace::setFailureHandler(FailureHandler handler)
{
    QMutexLocker lock(&g_mutex);
    g_failure = std::move(handler);
}

void Workspace::setRecorderForTesting(Recorder recorder)
{
    QMutexLocker lock(&g_mutex);
    g_recorder = std::move(recorder);
}
