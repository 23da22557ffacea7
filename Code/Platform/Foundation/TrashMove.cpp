/*
 * Moves one item to the Trash, either on the calling thread or on a worker that reports back to
 * the main thread. start wraps moveNow, carrying its result and reason to the callback. A mover
 * set for tests takes the place of the checks and the move alike.
 */
#include "TrashMove.h"

#include "Dispatch.h"
#include "Localizable.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace {

QMutex g_moverMutex;
TrashMove::Mover g_mover;

} // namespace

void TrashMove::setMoverForTesting(Mover mover)
{
    QMutexLocker lock(&g_moverMutex);
    g_mover = std::move(mover);
}

bool TrashMove::moveNow(const QString &path, QString *reason)
{
    Mover mover;
    {
        // The mover is copied under the lock and called after it is released, so a slow mover does
        // not block setMoverForTesting.
        QMutexLocker lock(&g_moverMutex);
        mover = g_mover;
    }
    if (mover)
        return mover(path, reason);
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one; the isSymLink test keeps such a link
    // from being reported as gone.
    if (!info.exists() && !info.isSymLink())
        return true; // gone already: nothing is left to keep
    // Moving needs write access to the item and to the folder holding it.
    if (!info.isWritable() || !QFileInfo(info.absolutePath()).isWritable()) {
        if (reason)
            *reason = NSLocalizedString(QStringLiteral("You don't have permission to move it to the Trash."));
        return false;
    }
    QFile item(path);
    if (item.moveToTrash())
        return true;
    if (reason)
        *reason = NSLocalizedString(QStringLiteral("It could not be moved to the Trash (%1)."))
                      .arg(item.errorString());
    return false;
}

void TrashMove::start(const QString &path, QObject *context, std::function<void(bool, const QString &)> done)
{
    Dispatch::async([path, context, done = std::move(done)] {
        QString reason;
        const bool moved = moveNow(path, &reason);
        if (done)
            Dispatch::toMain(context, [done, moved, reason] { done(moved, reason); });
    });
}
