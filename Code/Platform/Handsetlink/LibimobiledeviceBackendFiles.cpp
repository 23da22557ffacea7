#include "LibimobiledeviceBackend.h"

#include "private/AfcClient.h"
#include "private/DeviceConnection.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/DiskSpace.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <algorithm>

namespace {

constexpr int kMaxDepth = 32;
constexpr int kMaxFiles = 1000000;
constexpr int kMaxEntriesPerFolder = 200000;
constexpr qint64 kReadChunk = 256 * 1024;

// The device's file service (its media folder as the root), through our own
// client: every answer is bounded in size and time, and a file is streamed
// to disk a chunk at a time.
class MediaFiles
{
public:
    MediaFiles(const QString &udid, const DeviceLinkLimits &limits)
        : m_udid(udid)
        , m_limits(limits)
    {
        // A device that has just closed an earlier session of this service
        // may refuse the next one for a moment: a few tries, bounded.
        for (int attempt = 0; attempt < kOpenAttempts && !m_afc; ++attempt) {
            if (attempt > 0)
                QThread::msleep(kOpenRetryMs);
            open();
        }
    }
    bool isOpen() const { return m_afc != nullptr; }

private:
    static constexpr int kOpenAttempts = 3;
    static constexpr unsigned long kOpenRetryMs = 250;

    void open()
    {
        m_afc.reset();
        m_transport.reset();
        m_connection = std::make_unique<DeviceConnection>();
        if (m_connection->open(m_udid, true) != LOCKDOWN_E_SUCCESS)
            return;
        m_transport = m_connection->startService("com.apple.afc", false);
        if (!m_transport)
            return;
        m_afc = std::make_unique<AfcClient>(*m_transport, [this] { return m_stop && m_stop(); });
        m_afc->setLimits(m_limits);
    }

    // A broken answer leaves the session out of step: nothing more is asked
    // of it.
    bool usable(AfcClient::Result result, const QString &what)
    {
        if (result == AfcClient::Result::Ok || result == AfcClient::Result::Refused)
            return true;
        if (result != AfcClient::Result::Stopped)
            VXLog::shared()->writeData(
                QStringLiteral("[error] device files: %1: %2").arg(what, m_afc->lastError()));
        m_broken = true;
        return false;
    }

public:
    // "S_IFDIR", "S_IFREG", "S_IFLNK", ... and the size; empty when missing.
    QString kind(const QString &path, qint64 *size)
    {
        QHash<QByteArray, QByteArray> info;
        if (m_broken || !m_afc)
            return QString();
        const AfcClient::Result result = m_afc->fileInfo(path, &info);
        if (!usable(result, path) || result != AfcClient::Result::Ok)
            return QString();
        if (size)
            *size = info.value("st_size").toLongLong();
        return QString::fromUtf8(info.value("st_ifmt"));
    }

    // The names in a folder; names that could lead elsewhere are dropped.
    QStringList list(const QString &path)
    {
        QList<QByteArray> names;
        QStringList result;
        if (m_broken || !m_afc || !usable(m_afc->readDirectory(path, &names), path))
            return result;
        for (const QByteArray &raw : std::as_const(names)) {
            if (result.size() >= kMaxEntriesPerFolder)
                break;
            const QString name = QString::fromUtf8(raw);
            if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
                || name.contains(u'/') || name.contains(QChar(0)))
                continue;
            result.append(name);
        }
        return result;
    }

    // Whether the session stopped answering as it should.
    bool isBroken() const { return m_broken; }

    // Asked between waits: true ends the exchange (a Stop, an unplug).
    void setStop(std::function<bool()> stop) { m_stop = std::move(stop); }

    // Copies one file; a DeviceFileExportResult.
    int copy(const QString &path, const QString &target)
    {
        qint64 size = 0;
        if (m_broken || !m_afc)
            return DeviceFileExportNoDevice;
        if (kind(path, &size) != QLatin1String("S_IFREG"))
            return m_broken ? DeviceFileExportNoDevice : DeviceFileExportNoSuchFile;
        const qint64 room = DiskSpace::freeBytes(QFileInfo(target).absolutePath());
        if (room >= 0 && size > room)
            return DeviceFileExportWriteFailed;
        quint64 handle = 0;
        const AfcClient::Result opened = m_afc->openForReading(path, &handle);
        if (!usable(opened, path))
            return DeviceFileExportNoDevice;
        if (opened != AfcClient::Result::Ok)
            return DeviceFileExportNoSuchFile;
        const int result = stream(handle, size, path, target);
        if (!m_broken)
            usable(m_afc->close(handle), path);
        return result;
    }

private:
    // The file's bytes into target a chunk at a time; target is whole or
    // not there at all.
    int stream(quint64 handle, qint64 size, const QString &path, const QString &target)
    {
        QSaveFile out(target);
        int result = out.open(QIODevice::WriteOnly) ? DeviceFileExportCopied : DeviceFileExportWriteFailed;
        QByteArray chunk;
        qint64 written = 0;
        while (result == DeviceFileExportCopied) {
            const AfcClient::Result read = m_afc->read(handle, kReadChunk, &chunk);
            if (!usable(read, path) || read != AfcClient::Result::Ok) {
                result = m_broken ? DeviceFileExportNoDevice : DeviceFileExportNoSuchFile;
                break;
            }
            if (chunk.isEmpty())
                break;
            written += chunk.size();
            // A file that grows past what the device said, or past the disk, is cut off.
            if (written > size || out.write(chunk) != chunk.size())
                result = DeviceFileExportWriteFailed;
        }
        if (result != DeviceFileExportCopied) {
            out.cancelWriting();
            return result;
        }
        return out.commit() ? DeviceFileExportCopied : DeviceFileExportWriteFailed;
    }

public:
    // Every regular file below folder (device paths), links not followed.
    bool collect(const QString &folder, int depth, QStringList *files)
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
    const QString m_udid;
    const DeviceLinkLimits m_limits;
    std::unique_ptr<DeviceConnection> m_connection;
    std::unique_ptr<DeviceLinkTransport> m_transport;
    std::unique_ptr<AfcClient> m_afc;
    std::function<bool()> m_stop;
    bool m_broken = false;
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
    MediaFiles files(device.UDID(), linkLimits());
    if (!files.isOpen())
        return DeviceFileExportNoDevice;
    IOSDevice *target = &device;
    files.setStop([target] { return target->deviceState() == DeviceStateNone; });
    return files.copy(path, localFilePath);
}

DeviceOperationResult LibimobiledeviceBackend::exportMedia(
    IOSDevice &device, int kind, const QString &localFolder, DeviceOperationReporter &reporter)
{
    if (kind < 1 || kind > 3 || localFolder.isEmpty())
        return {1, DeviceFileExportRefusedPath, localFolder};
    if (!knows(device) || device.deviceState() != DeviceStateNormal)
        return {1, DeviceFileExportNoDevice, localFolder};
    MediaFiles files(device.UDID(), linkLimits());
    if (!files.isOpen())
        return {1, DeviceFileExportNoDevice, localFolder};
    IOSDevice *target = &device;
    files.setStop([&reporter, target] {
        return reporter.isStopRequested() || target->deviceState() == DeviceStateNone;
    });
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
    // A listing the device broke off leaves no plan to trust.
    if (files.isBroken())
        return {1, DeviceFileExportNoDevice, localFolder};
    std::sort(plan.begin(), plan.end());
    reporter.began(localFolder);
    int lastPercent = -1;
    for (int i = 0; i < plan.size(); ++i) {
        if (reporter.isStopRequested())
            return {2, 0, localFolder};
        if (device.deviceState() == DeviceStateNone)
            return {1, DeviceFileExportNoDevice, localFolder};
        const auto &[devicePath, localPath] = plan.at(i);
        if (!QDir().mkpath(QFileInfo(localPath).absolutePath()))
            return {1, DeviceFileExportWriteFailed, localFolder};
        const int copied = files.copy(devicePath, localPath);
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
