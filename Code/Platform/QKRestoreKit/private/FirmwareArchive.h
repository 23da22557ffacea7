#pragma once

#include <QByteArray>
#include <QString>

// Unpacks a ZIP archive into a folder. Every entry is checked before anything
// is made: absolute names, ".." components, drive letters, control characters
// and direction marks in names, names listed twice, paths through a link of
// the archive and links whose target leaves the folder or leads to another
// link refuse the whole archive; so does a sum of declared sizes above the
// room left on the folder's volume. An entry that holds more or fewer bytes
// than it declares is refused while it is written. Files are written without
// execute permission; nothing is made outside the folder.
namespace FirmwareArchive {
bool unpack(const QString &archivePath, const QString &folder, QString *error = nullptr);
// The content of one entry of at most maxBytes (declared and read); false
// when the archive or the entry cannot be read or is larger.
bool readEntry(const QString &archivePath, const QString &name, qint64 maxBytes, QByteArray *data);
} // namespace FirmwareArchive
