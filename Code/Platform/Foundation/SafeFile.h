#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>

// Opening files that come from a backup or a folder the user chose. Such a
// folder may hold anything: a named pipe (whose open blocks for ever), a link
// to a device that never ends, a link to the user's own files elsewhere, or a
// file far larger than the disk. Every file is opened without blocking and
// accepted only when the open descriptor is a regular file; whole reads have a
// size limit, copies must fit on the target's volume.
class SafeFile
{
public:
    // Property lists, keybags and similar files read whole.
    static constexpr qint64 MaxWholeRead = 32 * 1024 * 1024;

    // A read-only descriptor of path when it is a regular file, opened without
    // blocking (then switched back to blocking reads); -1 with a reason
    // otherwise. size receives the file's length.
    static int openRegular(const QString &path, qint64 *size, QString *error);
    // The whole content of a regular file of at most maxSize bytes.
    static bool readAll(const QString &path, qint64 maxSize, QByteArray *data, QString *error);
    // Copies a regular file into a new file at target, created with mode 0600
    // (never following a link there; an existing file of that name is
    // replaced). Refuses a source larger than the room left on the target's
    // volume. stopped is asked between chunks; a partial copy is removed.
    static bool copy(const QString &source, const QString &target, QString *error,
        const std::function<bool()> &stopped = {});
    // path with every link resolved when it exists and stays inside root
    // (root's own links resolved too); empty otherwise.
    static QString resolveInside(const QString &path, const QString &root);
    // path made absolute with the links of its longest existing part resolved
    // (the part not there yet is kept as written, "." and ".." removed).
    static QString resolvedPath(const QString &path);
    // Whether path (there or not yet) is folder itself or lies inside it,
    // links resolved: a target that would write into a backup being read.
    static bool isSameOrInside(const QString &path, const QString &folder);
    // Writes all length bytes to fd, again after an interruption; false with
    // errno in *code (when given) on the first failed write.
    static bool writeAll(int fd, const char *data, size_t length, int *code = nullptr);
};
