#pragma once

#include <QString>

#include <functional>

class QObject;

// Moves a file or folder the user chose to delete (a backup, a saved
// download) to the desktop's Trash. The move runs on a worker and its outcome
// is told on the GUI thread, so a list drops the item only once it has gone,
// and a failed move is said and keeps it.
class TrashMove
{
public:
    // done(moved, reason) on the GUI thread with context as receiver (dropped
    // when context is gone first); reason is a sentence for the user when the
    // move failed. A path that no longer exists counts as moved.
    static void start(const QString &path, QObject *context, std::function<void(bool, const QString &)> done);
    // The move itself, on the calling thread.
    static bool moveNow(const QString &path, QString *reason);
    // Tests: every move asks this instead (empty restores the real move).
    using Mover = std::function<bool(const QString &path, QString *reason)>;
    static void setMoverForTesting(Mover mover);
};
