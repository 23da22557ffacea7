#pragma once

#include "IOSiCloudDiskItem.h"

#include <QString>
#include <QVariantMap>

// iCloud Drive files: the item of a folder entry of the service's answer and
// the kind of a file by its extension.
namespace iCloudDiskFiles {

// 0 picture, 1 video, 2 audio, 3 document, 4 archive, 5 other.
int kindForExtension(const QString &extension);

// The item of one file entry ("name", "extension", "size", "dateModified",
// "docwsid"); its name is the entry's name with the extension appended when
// the name lacks it. Not yet downloaded: no path.
IOSiCloudDiskItemPtr itemWithDictionary(const QVariantMap &entry);

} // namespace iCloudDiskFiles
