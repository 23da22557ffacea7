#pragma once

#include <QString>

// Unpacks a ZIP archive into a folder. Every entry is checked before anything
// is written: absolute names, ".." components, drive letters and symbolic
// links whose target leaves the folder refuse the whole archive. Files are
// written without execute permission.
namespace FirmwareArchive {
bool unpack(const QString &archivePath, const QString &folder, QString *error = nullptr);
}
