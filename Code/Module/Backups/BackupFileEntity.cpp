/*
 * Builds the texts shown for one backup record and runs the single measurement of its folder's
 * size. The kept texts are made from the plain fields on the first read, so those fields have to
 * be filled in before. A measurement goes from loadBackupSize to a queue and ends in sizeMeasured,
 * which publishes the figure and answers the waiters left by whenSizeKnown, or in
 * measurementStopped, which starts again if someone waits. m_sizeLock orders these steps, while
 * m_lock covers the texts and the decrypted path.
 */
#include "BackupFileEntity.h"

#include "ChatAppBundle.h"

#include "AppShared/GlobalFunction.h"

#include "QKLibrary/DeviceOnlineManager.h"
#include "Foundation/Dispatch.h"
#include "Foundation/FileTree.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <sys/stat.h>

BackupFileEntity::BackupFileEntity() = default;
BackupFileEntity::~BackupFileEntity() = default;

QString BackupFileEntity::decryptedPath() const
{
    QMutexLocker lock(&m_lock);
    return m_decryptedPath;
}

void BackupFileEntity::setDecryptedPath(const QString &v)
{
    QMutexLocker lock(&m_lock);
    m_decryptedPath = v;
}

QString BackupFileEntity::iosVersion() const
{
    QMutexLocker lock(&m_lock);
    // A later setProductType or setVersion does not reset the kept text.
    if (!m_iosVersion) {
        const QString model = DeviceOnlineManager::shared()->deviceTypeForProductType(m_productType);
        m_iosVersion = QStringLiteral("%1 (iOS %2)").arg(model, m_version);
    }
    return *m_iosVersion;
}

void BackupFileEntity::setIosVersion(const QString &text)
{
    QMutexLocker lock(&m_lock);
    m_iosVersion = text;
}

QString BackupFileEntity::strDate() const
{
    QMutexLocker lock(&m_lock);
    // An invalid date is kept as an empty text as well, which the optional tells apart from a text
    // not made yet.
    if (!m_strDate)
        m_strDate = m_date.isValid() ? m_date.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))
                                     : QString();
    return *m_strDate;
}

void BackupFileEntity::setStrDate(const QString &text)
{
    QMutexLocker lock(&m_lock);
    m_strDate = text;
}

QString BackupFileEntity::strTime() const
{
    QMutexLocker lock(&m_lock);
    // In UTC, so the name does not change with the computer's time zone: 14:07:09 on 5 March 2024
    // at UTC+1 gives 20240305130709.
    if (!m_strTime)
        m_strTime = m_date.isValid() ? m_date.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")) : QString();
    return *m_strTime;
}

void BackupFileEntity::setStrTime(const QString &text)
{
    QMutexLocker lock(&m_lock);
    m_strTime = text;
}

QString BackupFileEntity::strSize() const
{
    const qint64 bytes = m_size;
    if (bytes <= 0)
        return QStringLiteral("...");
    // SI units count in thousands: 1500000 bytes read 1.50 MB in an English locale.
    return QLocale::system().formattedDataSize(bytes, 2, QLocale::DataSizeSIFormat);
}

QString BackupFileEntity::backupName() const
{
    for (const QString *name : {&m_displayName, &m_deviceName, &m_productName}) {
        if (!name->isEmpty())
            return *name;
    }
    return GlobalFunction::deviceModelForProductType(m_productType);
}

QString BackupFileEntity::appVersion() const
{
    if (!m_socialAppsVersion)
        return {};
    switch (m_appType) {
    case 1:
        return m_socialAppsVersion->whatsApp;
    case 2:
        return m_socialAppsVersion->viber;
    case 3:
        return m_socialAppsVersion->kik;
    case 4:
        return m_socialAppsVersion->line;
    case 5:
        return m_socialAppsVersion->weChat;
    default:
        return {};
    }
}

QString BackupFileEntity::appBundleIdentifier() const
{
    return ChatAppBundle::identifier(m_appType);
}

bool BackupFileEntity::isEqual(const BackupFileEntity &other) const
{
    if (this == &other)
        return true;
    if (m_path.isEmpty())
        return false;
    return m_path == other.m_path && m_identifier == other.m_identifier && m_date == other.m_date;
}

bool BackupFileEntity::loadBackupSize(std::function<void(bool)> completion, DispatchQueue *queue,
    std::shared_ptr<const std::atomic<bool>> cancel)
{
    // The task takes this strong reference with it, which keeps the record alive until the
    // measurement ends.
    const std::shared_ptr<BackupFileEntity> self = weak_from_this().lock();
    bool started = false;
    if (self) {
        QMutexLocker lock(&m_sizeLock);
        // Tested under the lock that sizeMeasured holds while it changes both flags, so of several
        // callers at once one starts.
        started = !m_loadedSize && tryStartLoadingSize();
    }
    if (!started) {
        if (completion)
            completion(false);
        return false;
    }
    // One queue for every record, never destroyed: a task may drop the last
    // reference to its record, and no exit waits for a measurement.
    static DispatchQueue *const recordsQueue
        = new DispatchQueue(QStringLiteral("com.Kovamir.loadBackupSize"), 1);
    (queue ? queue : recordsQueue)
        ->async([self, completion = std::move(completion), cancel = std::move(cancel)] {
            const auto stopped = [&cancel] { return cancel && cancel->load(); };
            // The flag is read before the walk, so a task stopped while still queued walks no
            // folder, and again after it, so a figure cut short is not published.
            const qint64 size
                = stopped() ? 0 : FileTree::size(self->path(), FileTree::FileLinks::Skip, cancel.get());
            if (stopped()) {
                self->measurementStopped();
                return;
            }
            self->sizeMeasured(size);
            if (completion)
                completion(true);
        });
    return true;
}

void BackupFileEntity::sizeMeasured(qint64 size)
{
    QList<std::function<void(qint64)>> waiters;
    {
        QMutexLocker lock(&m_sizeLock);
        setSize(size);
        // Measured before no longer measuring: a caller in between sees one
        // of the two and does not start again.
        setLoadedSize(true);
        setLoadingSize(false);
        waiters.swap(m_sizeWaiters);
    }
    // Called with m_sizeLock released: a waiter may come back to this record, and the mutex is not
    // recursive.
    for (const auto &done : std::as_const(waiters))
        done(size);
}

// If another caller starts between the unlock and the new call, loadBackupSize refuses and that
// other measurement answers the waiters.
void BackupFileEntity::measurementStopped()
{
    bool waited = false;
    {
        QMutexLocker lock(&m_sizeLock);
        setLoadingSize(false);
        waited = !m_sizeWaiters.isEmpty();
    }
    // Those waiting still need the figure: the records' queue measures.
    if (waited)
        loadBackupSize(nullptr);
}

void BackupFileEntity::whenSizeKnown(std::function<void(qint64 size)> done)
{
    bool known = true;
    bool start = false;
    if (weak_from_this().lock()) {
        // Test and append share one lock, so sizeMeasured has either set m_loadedSize already or
        // will find this waiter in the list.
        QMutexLocker lock(&m_sizeLock);
        known = m_loadedSize;
        if (!known) {
            m_sizeWaiters.append(std::move(done));
            start = !m_loadingSize;
        }
    }
    if (known) {
        done(m_size);
        return;
    }
    if (start)
        loadBackupSize(nullptr);
}
