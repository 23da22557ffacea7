#include "IOSDeviceFileManager.h"

#include "IOSDeviceBackend.h"
#include "VXLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// "name.ext", then "name (1).ext", "name (2).ext" ... in folder.
QString freeFileName(const QDir &folder, const QString &fileName)
{
    if (!folder.exists(fileName))
        return folder.filePath(fileName);
    const QFileInfo info(fileName);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix);
        if (!folder.exists(candidate))
            return folder.filePath(candidate);
    }
}

} // namespace

IOSDeviceFileManager *IOSDeviceFileManager::shareManager()
{
    static IOSDeviceFileManager *instance = [] {
        auto *manager = new IOSDeviceFileManager;
        if (QCoreApplication *app = QCoreApplication::instance(); app && manager->thread() != app->thread())
            manager->moveToThread(app->thread());
        return manager;
    }();
    return instance;
}

int IOSDeviceFileManager::exportDevice(const IOSDevicePtr &device, const QString &devicePath, const QString &localFolder)
{
    if (!device || !device->backend() || device->deviceState() == DeviceStateNone)
        return DeviceFileExportNoDevice;
    QString name = devicePath;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String("."))
        return DeviceFileExportRefusedPath;
    QDir folder(localFolder);
    if (localFolder.isEmpty() || (!folder.exists() && !folder.mkpath(QStringLiteral("."))))
        return DeviceFileExportWriteFailed;
    const int result = device->backend()->copyDeviceFile(*device, devicePath, freeFileName(folder, name));
    if (result != DeviceFileExportCopied)
        VXLog::shared()->writeData(QStringLiteral("[warning] export of %1 failed: %2").arg(devicePath).arg(result));
    return result;
}

int IOSDeviceFileManager::exportDeviceDevicePathLocalFilePath(const IOSDevicePtr &device, const QString &devicePath,
                                                               const QString &localFilePath)
{
    if (!device || !device->backend() || device->deviceState() == DeviceStateNone)
        return DeviceFileExportNoDevice;
    const QFileInfo target(localFilePath);
    if (localFilePath.isEmpty() || target.isDir() || !QDir().mkpath(target.absolutePath()))
        return DeviceFileExportWriteFailed;
    const int result = device->backend()->copyDeviceFile(*device, devicePath, target.absoluteFilePath());
    if (result != DeviceFileExportCopied)
        VXLog::shared()->writeData(QStringLiteral("[warning] export of %1 failed: %2").arg(devicePath).arg(result));
    return result;
}
