#pragma once

#include <QString>

#include <memory>

// One changed file to put into a backup (IOSBackupManager::editorSMSItems):
// where it belongs on the device (domain and path inside it), where the new
// content lies, and what to do:
//   0, 3, 4  the file at localPath replaces (or adds) the backup's file
//            (4 is used for the message database and its -wal and -shm);
//   2        a folder record is ensured (localPath is not read).
class BackupEditorItem
{
public:
    BackupEditorItem() = default;
    static std::shared_ptr<BackupEditorItem> init() { return std::make_shared<BackupEditorItem>(); }

    QString homeDomain() const { return m_homeDomain; }
    void setHomeDomain(const QString &domain) { m_homeDomain = domain; }
    QString devicePathName() const { return m_devicePathName; }
    void setDevicePathName(const QString &path) { m_devicePathName = path; }
    QString localPath() const { return m_localPath; }
    void setLocalPath(const QString &path) { m_localPath = path; }
    qint32 editorType() const { return m_editorType; }
    void setEditorType(qint32 type) { m_editorType = type; }

private:
    QString m_homeDomain;
    QString m_devicePathName;
    QString m_localPath;
    qint32 m_editorType = 0;
};

using BackupEditorItemPtr = std::shared_ptr<BackupEditorItem>;
