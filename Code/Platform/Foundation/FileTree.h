#pragma once

#include <QString>

#include <atomic>

// Whole folder trees: their size and a copy. A link to a folder is never
// followed (it could loop or lead out of the tree).
class FileTree
{
public:
    // What a link counts for. A link to a folder below path is never followed
    // in either case.
    enum class FileLinks {
        // A link counts nothing; path itself, a link to a folder, is the
        // folder the caller named and is measured.
        Skip,
        // A link to a file counts its target's size (as stat answers); a link
        // to a folder, path itself included, counts nothing.
        Follow,
    };

    // Bytes of path: a file's size, or for a folder the sum over every file
    // below it. 0 for an empty or missing path; stops early (the sum so far)
    // when cancel is set.
    static qint64 size(const QString &path, FileLinks links, const std::atomic<bool> *cancel = nullptr);
    // Every folder and file below source copied below target (created as
    // needed); links are not copied. Copies what it can and answers false
    // when anything could not be copied, or when source is not a folder (a
    // link to one included).
    static bool copy(const QString &source, const QString &target);
    // Folders below path (path included) made 0700 and files 0600, so only
    // this user can read them; links are left alone. False when any change
    // failed.
    static bool restrictToOwner(const QString &path);
    // Deletes path (a file or a folder tree) for good, never to a trash: it
    // is first renamed to a hidden free name beside it, so the path is free at
    // once, then removed without following links. When something stays, the
    // rest is named path again (as far as it can be) and the answer is false;
    // a missing path answers true.
    static bool remove(const QString &path);
};
