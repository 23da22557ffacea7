#pragma once

#include <QString>

// Texts a device reports (its UDID, its serial number) name folders of the
// working and restore folders. A device is outside input: such a text names a
// folder only when it is made of [A-Za-z0-9-] alone, so it can never be
// empty, "..", or reach outside the folder it is joined to.
namespace DeviceFolderName {
bool isSafe(const QString &text);
} // namespace DeviceFolderName
