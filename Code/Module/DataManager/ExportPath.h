#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <utility>

// One folder of an export and the file names handed out in it.
//
// Names that come from scanned data (attachment names, device paths,
// conversation names) are reduced to one safe path component before they
// become files: no separators, control or direction marks (U+202E), leading
// dot, trailing dots or blanks, "." or ".."; at most 255 bytes. A name is
// free only when no entry of the folder has it in any letter case, so two
// names that differ only in case never overwrite each other on a
// case-insensitive volume. Every path answered lies directly inside the folder.
//
// Not thread-safe: one instance belongs to one export run on one thread.
class ExportPath
{
public:
    // How a taken name is varied until it is free.
    enum class Naming {
        // "a.jpg", then "0_a.jpg", "1_0_a.jpg", "2_1_0_a.jpg" ... (each
        // candidate prefixes a counter to the previous one).
        CounterPrefix,
        // "a.tar.gz", then "a(1).tar.gz", "a(2).tar.gz" ... (split at the first dot).
        NumberedSuffix,
        // "a.jpg", then "1_a.jpg", "2_a.jpg" ... (a count before the name).
        NumberPrefix,
        // "a.tar.gz", then "a.tar_1.gz", "a.tar_2.gz" ... (a count before the last extension).
        UnderscoreSuffix,
    };

    explicit ExportPath(const QString &folder);

    QString folder() const { return m_folder; }

    // Creates the folder with its parents, never through a link (ExportFile),
    // and holds it open: the files of this folder are created in the folder
    // opened then, whatever link is placed in its path later.
    bool ensureFolder();

    // A free path for name inside the folder, marked as taken; empty when no
    // free name could be made.
    QString reserve(const QString &name, Naming naming);

    // Gives a reserved name back when nothing was written under it.
    void release(const QString &path);

    // Copies the file at source into the folder under a free form of name;
    // answers the copy's path, or empty when the source is not a readable file
    // or the copy failed. Never replaces an existing file.
    QString copyFile(const QString &source, const QString &name, Naming naming);

    // Moves the file at source (a staging path on the same volume) into the
    // folder under a free form of name; copies and removes when a rename is not
    // possible. Answers the new path or empty.
    QString moveFile(const QString &source, const QString &name, Naming naming);

    // One safe path component for a name from scanned data; fallback when
    // nothing usable is left. The result has at most maxBytes UTF-8 bytes.
    // name with "(n)" before its first extension ("a.tar.gz" -> "a(2).tar.gz"),
    // the stem cut so the whole stays within 255 bytes.
    static QString numberedName(const QString &name, int n);
    static QString safeFileName(
        const QString &name, const QString &fallback = QStringLiteral("file"), int maxBytes = 200);

    // Replaces a final ".pic" extension by ".png" ("photo.pic" gives
    // "photo.png"); anything else is kept, including "pic" inside the name.
    static QString replacePicExtension(const QString &name);
    // Copies source's bytes into a new file at target (never replacing one nor
    // through a link), keeping its modification time; a partial copy is removed.
    static bool copyContents(const QString &source, const QString &target);

    // Copies source into target, a path reserve() answered for this folder,
    // as copyContents does but through the folder held open.
    bool copyReserved(const QString &source, const QString &target);

    // Whether path names an entry directly or deeper inside folder, after
    // resolving "." and ".." and the symbolic links of both.
    static bool isInside(const QString &folder, const QString &path);

    // A file name cut to at most maxBytes UTF-8 bytes, keeping its extension.
    static QString fitName(const QString &name, int maxBytes = 255);

private:
    void loadTaken();
    bool isFree(const QString &name) const;
    // The reserved target for a copy or move of the file at source; empty
    // when source is not a file, the folder cannot be made or no name is free.
    QString reserveFor(const QString &source, const QString &name, Naming naming);
    static QString foldCase(const QString &name);

    QString m_folder;
    QSet<QString> m_taken;
    // Per naming and name: the last form handed out and its number.
    QHash<QString, std::pair<int, QString>> m_hints;
    std::shared_ptr<const int> m_dir; // descriptor of the folder once made
    bool m_loaded = false;
};
