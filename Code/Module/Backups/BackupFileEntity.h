#pragma once

#include "AppVersion.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class DispatchQueue;

// The chat app a backup was listed for.
using SocialAppType = quint64;

// One backup folder on this computer: an iTunes-style device backup (in a
// backup folder, the application's own chat-app backups, a decrypted copy or
// any folder the user picks) or a saved iCloud download. Holds the device
// description read from the folder's property lists, the folder, its date and
// size, the encryption flag and the folder of a decrypted copy. It never holds
// a password of the user.
//
// Records are built on any thread and then read on the GUI thread; the size
// fields are written by measuring threads and are atomic, the kept texts are
// made under a lock.
class BackupFileEntity : public std::enable_shared_from_this<BackupFileEntity>
{
public:
    BackupFileEntity();
    ~BackupFileEntity();
    BackupFileEntity(const BackupFileEntity &) = delete;
    BackupFileEntity &operator=(const BackupFileEntity &) = delete;

    bool loadingSize() const { return m_loadingSize; }
    void setLoadingSize(bool on) { m_loadingSize = on; }
    // Sets loadingSize; false when it was set already.
    bool tryStartLoadingSize()
    {
        bool expected = false;
        return m_loadingSize.compare_exchange_strong(expected, true);
    }
    bool loadedSize() const { return m_loadedSize; }
    void setLoadedSize(bool on) { m_loadedSize = on; }
    // Measures the folder's size once, on a serial queue of the records or
    // on queue when one is given (the backup list's): completion(true) there
    // once size is set; completion(false) at once when the size is measured
    // or being measured already (or the record is not held by a shared
    // pointer). A measurement that cancel stops leaves the record unmeasured
    // and free to be measured again, without a completion.
    // Returns whether this call started the measurement.
    bool loadBackupSize(std::function<void(bool)> completion, DispatchQueue *queue = nullptr,
        std::shared_ptr<const std::atomic<bool>> cancel = nullptr);
    // Calls done(size) once, with the figure of the record's one
    // measurement: at once when measured; else when the measurement running
    // or queued now ends (on whichever queue); else after one started on the
    // records' queue. A stopped measurement is started again while someone
    // waits. done runs on the measuring thread, or on the caller's when the
    // size is known. A record not held by a shared pointer answers at once
    // with the size it has.
    void whenSizeKnown(std::function<void(qint64 size)> done);
    bool isPasscodeSet() const { return m_isPasscodeSet; }
    void setIsPasscodeSet(bool on) { m_isPasscodeSet = on; }
    bool isEncrypted() const { return m_encrypted; }
    void setEncrypted(bool on) { m_encrypted = on; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool on) { m_selected = on; }
    bool removable() const { return m_removable; }
    void setRemovable(bool on) { m_removable = on; }
    bool iTunesBackup() const { return m_iTunesBackup; }
    void setITunesBackup(bool on) { m_iTunesBackup = on; }

    QString displayName() const { return m_displayName; }
    void setDisplayName(const QString &v) { m_displayName = v; }
    QString deviceName() const { return m_deviceName; }
    void setDeviceName(const QString &v) { m_deviceName = v; }
    QString productName() const { return m_productName; }
    void setProductName(const QString &v) { m_productName = v; }
    QString productType() const { return m_productType; }
    void setProductType(const QString &v) { m_productType = v; }
    QString version() const { return m_version; }
    void setVersion(const QString &v) { m_version = v; }
    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &v) { m_identifier = v; }
    QString iTunesVersion() const { return m_iTunesVersion; }
    void setITunesVersion(const QString &v) { m_iTunesVersion = v; }
    QString IMEI() const { return m_IMEI; }
    void setIMEI(const QString &v) { m_IMEI = v; }
    QString serialNumber() const { return m_serialNumber; }
    void setSerialNumber(const QString &v) { m_serialNumber = v; }
    QString path() const { return m_path; }
    void setPath(const QString &v) { m_path = v; }
    QDateTime date() const { return m_date; }
    void setDate(const QDateTime &v) { m_date = v; }
    qint64 size() const { return m_size; }
    void setSize(qint64 v) { m_size = v; }
    QString password() const { return m_password; }
    void setPassword(const QString &v) { m_password = v; }
    QString decryptedPath() const;
    void setDecryptedPath(const QString &v);
    // Empty for a saved iCloud download.
    std::optional<AppVersion> socialAppsVersion() const { return m_socialAppsVersion; }
    void setSocialAppsVersion(const std::optional<AppVersion> &v) { m_socialAppsVersion = v; }
    SocialAppType appType() const { return m_appType; }
    void setAppType(SocialAppType v) { m_appType = v; }

    // "<model> (iOS <version>)", made on the first read and kept.
    QString iosVersion() const;
    void setIosVersion(const QString &text);
    // "yyyy/MM/dd HH:mm:ss" in local time, made on the first read and kept.
    QString strDate() const;
    void setStrDate(const QString &text);
    // "yyyyMMddHHmmss" (UTC), made on the first read and kept; names the
    // decrypted copy.
    QString strTime() const;
    void setStrTime(const QString &text);
    // "..." until measured (and for an empty folder); else the byte count.
    QString strSize() const;
    // Display name, else device name, else product name, else the model name.
    QString backupName() const;
    // The version and bundle identifier of the record's chat app; empty for
    // an appType outside 1..5.
    QString appVersion() const;
    QString appBundleIdentifier() const;

    // Same folder, UDID and date. A record that lacks one of them is compared
    // by those it has (an empty value equals an empty value) and needs a
    // folder, so a record always equals itself.
    bool isEqual(const BackupFileEntity &other) const;
    bool operator==(const BackupFileEntity &other) const { return isEqual(other); }

private:
    void sizeMeasured(qint64 size);
    void measurementStopped();

    std::atomic<bool> m_loadingSize {false};
    std::atomic<bool> m_loadedSize {false};
    std::atomic<bool> m_isPasscodeSet {false};
    std::atomic<bool> m_encrypted {false};
    std::atomic<bool> m_selected {false};
    std::atomic<bool> m_removable {false};
    std::atomic<bool> m_iTunesBackup {false};
    QString m_displayName;
    QString m_deviceName;
    QString m_productName;
    QString m_productType;
    QString m_version;
    QString m_identifier;
    QString m_iTunesVersion;
    QString m_IMEI;
    QString m_serialNumber;
    QString m_path;
    QDateTime m_date;
    std::atomic<qint64> m_size {0};
    QString m_password;
    std::optional<AppVersion> m_socialAppsVersion;
    SocialAppType m_appType = 0;

    // Guards the start and end of a measurement against those waiting for it.
    QMutex m_sizeLock;
    QList<std::function<void(qint64)>> m_sizeWaiters;
    mutable QMutex m_lock; // guards the kept texts and the decrypted path
    QString m_decryptedPath;
    mutable std::optional<QString> m_iosVersion;
    mutable std::optional<QString> m_strDate;
    mutable std::optional<QString> m_strTime;
};

using BackupFileEntityPtr = std::shared_ptr<BackupFileEntity>;
