#include "LibimobiledeviceBackend.h"

#include "private/DeviceConnection.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/DiskSpace.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <libimobiledevice/afc.h>

namespace {

constexpr int kMaxDepth = 32;
constexpr int kMaxFiles = 1000000;
constexpr int kMaxEntriesPerFolder = 200000;
constexpr quint32 kReadChunk = 64 * 1024;

// The device's file service (its media folder as the root).
class MediaFiles
{
public:
    explicit MediaFiles(const QString &udid)
        : m_udid(udid)
    {
        reopen();
    }
    ~MediaFiles() { close(); }
    bool isOpen() const { return m_afc != nullptr; }

private:
    static constexpr int kOpenAttempts = 3;
    static constexpr unsigned long kOpenRetryMs = 250;

    void close()
    {
        if (m_afc)
            afc_client_free(m_afc);
        m_afc = nullptr;
        m_connection.reset();
    }

    // A device that has just closed an earlier session of this service may
    // refuse the next one for a moment: a few tries, bounded.
    bool reopen()
    {
        close();
        for (int attempt = 0; attempt < kOpenAttempts && !m_afc; ++attempt) {
            if (attempt > 0)
                QThread::msleep(kOpenRetryMs);
            open();
        }
        return m_afc != nullptr;
    }

    void open()
    {
        m_connection = std::make_unique<DeviceConnection>();
        if (m_connection->open(m_udid, true) != LOCKDOWN_E_SUCCESS)
            return;
        lockdownd_service_descriptor_t service = nullptr;
        if (lockdownd_start_service(m_connection->lockdown(), AFC_SERVICE_NAME, &service)
                == LOCKDOWN_E_SUCCESS
            && service && afc_client_new(m_connection->device(), service, &m_afc) != AFC_E_SUCCESS)
            m_afc = nullptr;
        if (service)
            lockdownd_service_descriptor_free(service);
    }

public:
    // "S_IFDIR", "S_IFREG", "S_IFLNK", ... and the size; empty when missing.
    QString kind(const QString &path, qint64 *size) const
    {
        char **info = nullptr;
        if (afc_get_file_info(m_afc, path.toUtf8().constData(), &info) != AFC_E_SUCCESS || !info)
            return QString();
        QString type;
        for (int i = 0; info[i] && info[i + 1]; i += 2) {
            if (qstrcmp(info[i], "st_ifmt") == 0)
                type = QString::fromUtf8(info[i + 1]);
            else if (qstrcmp(info[i], "st_size") == 0 && size)
                *size = QByteArray(info[i + 1]).toLongLong();
        }
        afc_dictionary_free(info);
        return type;
    }

    // The names in a folder; names that could lead elsewhere are dropped.
    QStringList list(const QString &path) const
    {
        char **names = nullptr;
        QStringList result;
        if (afc_read_directory(m_afc, path.toUtf8().constData(), &names) != AFC_E_SUCCESS || !names)
            return result;
        for (int i = 0; names[i] && result.size() < kMaxEntriesPerFolder; ++i) {
            const QString name = QString::fromUtf8(names[i]);
            if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
                || name.contains(u'/') || name.contains(QChar(0)))
                continue;
            result.append(name);
        }
        afc_dictionary_free(names);
        return result;
    }

    // Copies one file; a DeviceFileExportResult.
    int copy(const QString &path, const QString &target, const std::function<bool()> &stopped)
    {
        qint64 size = 0;
        if (!m_afc || kind(path, &size) != QLatin1String("S_IFREG"))
            return DeviceFileExportNoSuchFile;
        const qint64 room = DiskSpace::freeBytes(QFileInfo(target).absolutePath());
        if (room >= 0 && size > room)
            return DeviceFileExportWriteFailed;
        const QByteArray name = path.toUtf8();
        uint64_t handle = 0;
        if (afc_file_open(m_afc, name.constData(), AFC_FOPEN_RDONLY, &handle) != AFC_E_SUCCESS)
            return DeviceFileExportNoSuchFile;
        QSaveFile out(target);
        int result = out.open(QIODevice::WriteOnly) ? DeviceFileExportCopied : DeviceFileExportWriteFailed;
        QByteArray buffer(kReadChunk, Qt::Uninitialized);
        qint64 written = 0;
        int resumes = 0;
        while (result == DeviceFileExportCopied) {
            if (stopped && stopped()) {
                result = DeviceFileExportNoDevice;
                break;
            }
            uint32_t got = 0;
            if (afc_file_read(m_afc, handle, buffer.data(), kReadChunk, &got) != AFC_E_SUCCESS) {
                // The service's client gives up on an answer that arrives in
                // pieces and the session is then out of step: a new session
                // goes on from where this one stopped; a few times in a row at
                // most, so a session that never answers ends the copy.
                handle = 0;
                if (++resumes > kReadResumes || !reopen()
                    || afc_file_open(m_afc, name.constData(), AFC_FOPEN_RDONLY, &handle) != AFC_E_SUCCESS
                    || afc_file_seek(m_afc, handle, written, SEEK_SET) != AFC_E_SUCCESS) {
                    result = DeviceFileExportNoDevice;
                    break;
                }
                continue;
            }
            resumes = 0;
            if (got == 0)
                break;
            written += got;
            // A file that grows past what the device said, or past the disk, is cut off.
            if (written > size || out.write(buffer.constData(), got) != qint64(got))
                result = DeviceFileExportWriteFailed;
        }
        if (m_afc && handle)
            afc_file_close(m_afc, handle);
        if (result != DeviceFileExportCopied) {
            out.cancelWriting();
            return result;
        }
        return out.commit() ? DeviceFileExportCopied : DeviceFileExportWriteFailed;
    }

    // Every regular file below folder (device paths), links not followed.
    bool collect(const QString &folder, int depth, QStringList *files) const
    {
        if (depth > kMaxDepth || files->size() >= kMaxFiles)
            return false;
        for (const QString &name : list(folder)) {
            const QString path = folder + u'/' + name;
            const QString type = kind(path, nullptr);
            if (type == QLatin1String("S_IFREG"))
                files->append(path);
            else if (type == QLatin1String("S_IFDIR") && !collect(path, depth + 1, files))
                return false;
            if (files->size() >= kMaxFiles)
                return false;
        }
        return true;
    }

private:
    static constexpr int kReadResumes = 3;

    const QString m_udid;
    std::unique_ptr<DeviceConnection> m_connection;
    afc_client_t m_afc = nullptr;
};

// A device path below the media folder as the file service names it, empty
// when it is refused.
QString mediaPath(const QString &devicePath)
{
    QString relative = devicePath;
    relative.replace(u'\\', u'/');
    const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.contains(QStringLiteral("..")) || parts.contains(QStringLiteral("."))
        || relative.contains(QChar(0)))
        return QString();
    return u'/' + parts.join(u'/');
}

} // namespace

int LibimobiledeviceBackend::copyDeviceFile(
    IOSDevice &device, const QString &devicePath, const QString &localFilePath)
{
    if (!knows(device) || device.deviceState() != DeviceStateNormal)
        return DeviceFileExportNoDevice;
    const QString path = mediaPath(devicePath);
    if (path.isEmpty() || localFilePath.isEmpty())
        return DeviceFileExportRefusedPath;
    MediaFiles files(device.UDID());
    if (!files.isOpen())
        return DeviceFileExportNoDevice;
    IOSDevice *target = &device;
    return files.copy(path, localFilePath, [target] { return target->deviceState() == DeviceStateNone; });
}

DeviceOperationResult LibimobiledeviceBackend::exportMedia(
    IOSDevice &device, int kind, const QString &localFolder, DeviceOperationReporter &reporter)
{
    if (kind < 1 || kind > 3 || localFolder.isEmpty())
        return {1, DeviceFileExportRefusedPath, localFolder};
    if (!knows(device) || device.deviceState() != DeviceStateNormal)
        return {1, DeviceFileExportNoDevice, localFolder};
    MediaFiles files(device.UDID());
    if (!files.isOpen())
        return {1, DeviceFileExportNoDevice, localFolder};
    // Device folder and where its files go below localFolder, as the
    // simulated devices hand them over.
    QList<QPair<QString, QString>> sources;
    if (kind & 1) {
        sources.append({QStringLiteral("/DCIM"), QStringLiteral("PhotoData/DCIM")});
        sources.append({QStringLiteral("/PhotoData"), QStringLiteral("PhotoData/PhotoData")});
    }
    if (kind & 2)
        sources.append({QStringLiteral("/Recordings"), QStringLiteral("Recordings")});
    QList<QPair<QString, QString>> plan; // device path, local path
    for (const auto &[from, to] : std::as_const(sources)) {
        QStringList found;
        if (files.kind(from, nullptr) == QLatin1String("S_IFDIR") && !files.collect(from, 0, &found)) {
            VXLog::shared()->writeData(
                QStringLiteral("[error] media export: %1 is deeper or larger than any device's").arg(from));
            return {1, DeviceFileExportRefusedPath, localFolder};
        }
        for (const QString &path : std::as_const(found))
            plan.append({path, QDir(localFolder).filePath(to + path.mid(from.size()))});
    }
    std::sort(plan.begin(), plan.end());
    reporter.began(localFolder);
    IOSDevice *target = &device;
    auto stopped = [&reporter, target] {
        return reporter.isStopRequested() || target->deviceState() == DeviceStateNone;
    };
    int lastPercent = -1;
    for (int i = 0; i < plan.size(); ++i) {
        if (reporter.isStopRequested())
            return {2, 0, localFolder};
        if (device.deviceState() == DeviceStateNone)
            return {1, DeviceFileExportNoDevice, localFolder};
        const auto &[devicePath, localPath] = plan.at(i);
        if (!QDir().mkpath(QFileInfo(localPath).absolutePath()))
            return {1, DeviceFileExportWriteFailed, localFolder};
        const int copied = files.copy(devicePath, localPath, stopped);
        if (copied != DeviceFileExportCopied) {
            if (reporter.isStopRequested() && device.deviceState() != DeviceStateNone)
                return {2, 0, localFolder};
            return {1, copied, localFolder};
        }
        const int percent = (i + 1) * 100 / int(plan.size());
        if (percent != lastPercent) {
            reporter.progress(float(percent));
            lastPercent = percent;
        }
    }
    if (plan.isEmpty())
        reporter.progress(100);
    return {0, 0, localFolder};
}
