#pragma once

// The working folder's index (BackupInfo.plist) and the modes of what the
// client writes, shared by the client's source files.
#include "Foundation/PropertyList.h"

#include <QFile>
#include <QString>
#include <QVariantMap>

namespace AnswerIndex {

inline constexpr QFile::Permissions kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;
inline constexpr QFile::Permissions kOwnerFolder = kOwnerFile | QFile::ExeOwner;

inline QVariantMap readIndex(const QString &path)
{
    return PropertyList::readFile(path).toMap();
}

// An index written readable by this user only: it names the account.
inline void writeIndex(const QString &path, const QVariantMap &index)
{
    PropertyList::writeFile(path, index, PropertyList::Format::Xml);
    QFile::setPermissions(path, kOwnerFile);
}

} // namespace AnswerIndex
