#pragma once

#include <QString>

// The one door through which an export creates folders and files.
//
// An export folder may already hold files of an earlier export, or links that
// someone placed there (a "Contacts/CSV/Contacts.csv" pointing at the user's
// own files, a "Photos" folder pointing elsewhere). Below the export root
// every folder is made or entered one component at a time and a link is
// refused; a file is always created new (never replacing and never through a
// link), so whatever is written lies inside the root at the moment it is
// opened. The root itself is resolved as the user chose it.
namespace ExportFile {

// Creates folder and the folders between root and it; a link or a file in
// their place fails. folder must lie below root (or be root). error receives
// the reason, with the system's words.
bool makeFolder(const QString &root, const QString &folder, QString *error = nullptr);

// Makes folder as makeFolder does and answers a descriptor of it (close-on-exec,
// the caller closes it), or -1. Files created in it through createNewAt lie
// inside it whatever links are placed beside them later.
int openFolder(const QString &root, const QString &folder, QString *error = nullptr);

// Opens a new file named name (one path component) in the folder held open
// as folderFd, as createNew does; path names it in errors.
int createNewAt(int folderFd, const QString &name, const QString &path, QString *error = nullptr);

// Opens a new file at path for writing (mode 0644): its folders are made as
// makeFolder does, and an entry of that name (file, folder or link) fails.
// Answers the descriptor (close-on-exec) or -1.
int createNew(const QString &root, const QString &path, QString *error = nullptr);

// Like createNew, but a taken name gets the first free numbered form
// ("Contacts.csv", then "Contacts(1).csv", "Contacts(2).csv" ...). path
// receives the name actually used.
int createNumbered(const QString &root, QString *path, QString *error = nullptr);

// Opens an existing regular file below root that this export made, to
// replace its content; a link or anything but a regular file fails.
int openOwn(const QString &root, const QString &path, QString *error = nullptr);

// Writes bytes to a new file at a free numbered form of *path (see
// createNumbered); a partial file is removed. Answers whether all was written.
bool writeNew(const QString &root, QString *path, const QByteArray &bytes, QString *error = nullptr);

// The export folder of a page at "<root>/<type>/HTML/<page>".
QString pageRoot(const QString &pagePath);

// The numbered form n of a file name: "a.tar.gz" gives "a(n).tar.gz".
QString numberedName(const QString &name, int n);

} // namespace ExportFile
