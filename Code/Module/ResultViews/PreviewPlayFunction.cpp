#include "PreviewPlayFunction.h"

#include "ExportVideoWatiWindow.h"
#include "MediaPlayer.h"

#include "AppUI/MessageWindowController.h"
#include "AppShared/CurrentDevice.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/KPMCommonFunction.h"
#include "DataManager/ExportPath.h"

#include "Handsetlink/IOSDeviceFileManager.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QPointer>
#include <QSaveFile>
#include <QUuid>

#include <cstdio>

namespace {

// GUI thread only: the wait window of the running play and the number of
// that play; a copy that ends after a newer play started is dropped.
QPointer<ExportVideoWatiWindow> g_waitWindow;
quint64 g_playNumber = 0;
// The file of the running play, for the log.
QString g_playingPath;

void log(const QString &text)
{
    VXLog::shared()->writeData(text);
}

void trace(int line, const char *function)
{
    log(QStringLiteral("line:%1 %2").arg(line).arg(QLatin1String(function)));
}

QString text(const IOSBaseItemPtr &item, const char *key)
{
    const QVariant value = KPMCommonFunction::valueForKeyWithData(item, QLatin1String(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// A short, fixed-length folder name for a path: two files of one name in
// different folders get different folders.
QString pathKey(const QString &path)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
}

bool isRegularFile(const QString &path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && !info.isSymLink();
}

QImage readImage(const QString &path)
{
    if (!isRegularFile(path))
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

// Copies source into the temporary root for playing: one folder per source
// path, the file named after the source with the extension appended when it
// has none. A copy already there of the same size and time is reused; a stale
// one is replaced whole. Empty when the copy failed.
QString copyForPlay(const QString &source, const QString &extension)
{
    const QFileInfo info(source);
    if (!isRegularFile(source))
        return {};
    QString name = info.fileName();
    if (info.suffix().isEmpty())
        name += QLatin1Char('.') + extension;
    name = ExportPath::safeFileName(
        name, QStringLiteral("media.") + ExportPath::safeFileName(extension, QStringLiteral("mp4")));
    const QString folder
        = GlobalFunction::getTempDir() + QStringLiteral("/video_play/") + pathKey(info.absoluteFilePath());
    if (!QDir().mkpath(folder))
        return {};
    const QString target = folder + QLatin1Char('/') + name;
    const QFileInfo old(target);
    if (isRegularFile(target) && old.size() == info.size() && old.lastModified() == info.lastModified())
        return target;
    // Written beside, then put in place in one step: the player never sees a
    // half-written file, and a stale copy is replaced, never played.
    const QString part = folder + QStringLiteral("/.part-") + QUuid::createUuid().toString(QUuid::Id128);
    if (!ExportPath::copyContents(source, part))
        return {};
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(part);
        return {};
    }
    return target;
}

void tellUser(const QString &message)
{
    // After the caller's modal run has unwound.
    Dispatch::toMain(nullptr, [message] {
        MessageWindowController::showMessage(
            message, QString(), MessageIconExclamation, NSLocalizedString(QStringLiteral("OK")));
    });
}

void finishPlay(quint64 number, const QString &copy)
{
    if (number != g_playNumber)
        return;
    if (!copy.isEmpty()) {
        PreviewPlayFunction::playVideoWithPath(copy);
        return;
    }
    log(QStringLiteral("playAudioVideo exportpath:%1").arg(g_playingPath));
    // Told only while the user waits for it; a cancelled play stays quiet.
    if (g_waitWindow && g_waitWindow->isWindowLoaded() && g_waitWindow->window()->isVisible()) {
        g_waitWindow->close();
        tellUser(NSLocalizedString(QStringLiteral("The file could not be copied, so it cannot be played.")));
    }
}

} // namespace

QImage PreviewPlayFunction::getAttachmentImageWithItem(
    const IOSBaseItemPtr &item, DataDisplaySource dataSource, const PathBlock &block)
{
    QString path;
    QImage image;
    const QString localPath = text(item, "localPath");
    image = readImage(localPath);
    if (!image.isNull()) {
        path = localPath;
    } else if (const QImage thumb
               = qvariant_cast<QImage>(KPMCommonFunction::valueForKeyWithData(item, QStringLiteral("thumb")));
               !thumb.isNull()) {
        image = thumb;
        path = text(item, "thumbPath");
    } else if (dataSource == DataDisplaySourceDevice) {
        const QString copy = getItemSavePathWithDevicePath(text(item, "devicePath"));
        image = readImage(copy);
        if (!image.isNull())
            path = copy;
    }
    if (block)
        block(path);
    return image;
}

QImage PreviewPlayFunction::getAttachmentImageWithItem(const IOSBaseItemPtr &item, const PathBlock &block)
{
    return getAttachmentImageWithItem(item, DataDisplaySourceDevice, block);
}

QImage PreviewPlayFunction::readImageFile(const QString &path)
{
    return readImage(path);
}

QSize PreviewPlayFunction::readImageFileSize(const QString &path)
{
    if (!isRegularFile(path))
        return {};
    QImageReader reader(path);
    if (!reader.canRead())
        return {};
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    // readImageFile turns the picture by its orientation.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

QString PreviewPlayFunction::previewPathForDevicePath(
    const QString &udid, const QString &devicePath, bool isDocument)
{
    QString relative = devicePath;
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    const QString kind = NSLocalizedString(
        isDocument ? QStringLiteral("document_preview") : QStringLiteral("photo_preview"));
    return GlobalFunction::getTempDir() + QLatin1Char('/')
        + ExportPath::safeFileName(
            kind, isDocument ? QStringLiteral("document_preview") : QStringLiteral("photo_preview"))
        + QLatin1Char('/') + ExportPath::safeFileName(udid, QStringLiteral("device")) + QLatin1Char('/')
        + pathKey(relative) + QLatin1Char('/') + ExportPath::safeFileName(QFileInfo(relative).fileName());
}

QString PreviewPlayFunction::getItemSavePathWithDevicePath(const QString &devicePath, bool isDocument)
{
    if (devicePath.isEmpty())
        return {};
    // Only the device the scan read may serve its files: another connected
    // device may hold a different file under the same path.
    const IOSDevicePtr device = CurrentDevice::shared()->scannedDeviceIfConnected();
    if (!device)
        return {};
    const QString path = previewPathForDevicePath(device->UDID(), devicePath, isDocument);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return {};
    if (isRegularFile(path))
        return path;
    const int code
        = IOSDeviceFileManager::shareManager()->exportDeviceDevicePathLocalFilePath(device, devicePath, path);
    if (code == 0)
        return path;
    log(QStringLiteral("preview copy failed:%1 code:%2").arg(devicePath).arg(code));
    return {};
}

QString PreviewPlayFunction::getItemSavePathWithDevicePath(const QString &devicePath)
{
    return getItemSavePathWithDevicePath(devicePath, false);
}

void PreviewPlayFunction::attachmentPreview()
{
    MessageWindowController::showMessage(NSLocalizedString(QStringLiteral("Please export the file first!")),
        QString(), MessageIconExclamation, NSLocalizedString(QStringLiteral("OK")));
}

void PreviewPlayFunction::playAudioVideoWithItem(const IOSBaseItemPtr &item, DataDisplaySource dataSource)
{
    const QString localPath = text(item, "localPath");
    const QString devicePath = text(item, "devicePath");
    QString extension = text(item, "extension");
    if (extension.isEmpty() || extension == QLatin1String("Unknown"))
        extension = QStringLiteral("mp4");
    const qint64 size = KPMCommonFunction::valueForKeyWithData(item, QStringLiteral("size")).toLongLong();

    // The copy goes into the temporary root: its volume must hold it.
    if (GlobalFunction::isSpaceEnough(size, GlobalFunction::getTempDir()) > 0) {
        MessageWindowController::showMessage(
            NSLocalizedString(QStringLiteral("Insufficient disk space! The video can't be played.")),
            QString(), MessageIconQuestion, NSLocalizedString(QStringLiteral("OK")));
        return;
    }
    // A file already on this computer is played from there; only a file that
    // exists on the device alone is copied from it.
    const bool fromDevice
        = dataSource == DataDisplaySourceDevice && !isRegularFile(localPath) && !devicePath.isEmpty();
    if (!fromDevice && localPath.isEmpty())
        return;

    const quint64 number = ++g_playNumber;
    g_playingPath = fromDevice ? devicePath : localPath;
    trace(__LINE__, __func__);
    // Queued: the wait window comes up once this event is handled, and its
    // modal run then serves the copy's end, posted after it.
    Dispatch::toMain(nullptr, [] { openExportVideoWindow(); });
    trace(__LINE__, __func__);
    Dispatch::async([number, fromDevice, localPath, devicePath, extension] {
        const QString copy
            = fromDevice ? getItemSavePathWithDevicePath(devicePath) : copyForPlay(localPath, extension);
        Dispatch::toMain(nullptr, [number, copy] { finishPlay(number, copy); });
    });
}

void PreviewPlayFunction::openExportVideoWindow()
{
    auto *window = new ExportVideoWatiWindow;
    g_waitWindow = window;
    window->runModal();
    delete window;
}

void PreviewPlayFunction::playVideoWithPath(const QString &path)
{
    if (!g_waitWindow || !g_waitWindow->isWindowLoaded() || !g_waitWindow->window()->isVisible())
        return;
    g_waitWindow->close();
    if (!path.isEmpty())
        MediaPlayer::openMedia(path);
}

QString PreviewPlayFunction::defaultExportFolder()
{
    const QString saved = UserDefaults::standard().stringForKey(QStringLiteral("Kovamir_FirmwareSavePath"));
    return saved.isEmpty() ? StandardPaths::documents() + QStringLiteral("/Brennavost/Kovamir/") : saved;
}

QString PreviewPlayFunction::chooseExportFolder()
{
    QWidget *parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    QFileDialog panel(parent);
    panel.setObjectName(QStringLiteral("PreviewExportPanel"));
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    // A folder not made yet starts the panel in its nearest existing parent.
    QString start = QDir::cleanPath(defaultExportFolder());
    while (!QFileInfo(start).isDir() && QFileInfo(start).absolutePath() != start)
        start = QFileInfo(start).absolutePath();
    panel.setDirectory(start);
    if (panel.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = panel.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

QString PreviewPlayFunction::exportFileName(const IOSBaseItemPtr &item, DataDisplaySource dataSource)
{
    const QString path = text(item, dataSource == DataDisplaySourceDevice ? "devicePath" : "localPath");
    QString name = path.isEmpty() ? QString() : QFileInfo(path).fileName();
    if (name.isEmpty())
        name = QStringLiteral("default_export.png");
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".png");
    return name;
}

void PreviewPlayFunction::exportImageActionWithItem(
    const IOSBaseItemPtr &item, DataDisplaySource dataSource, const QString &imagePath)
{
    const QString folder = chooseExportFolder();
    if (folder.isEmpty())
        return;
    ExportPath target(folder);
    // One safe name inside the chosen folder, never replacing a file there.
    const QString copied
        = target.copyFile(imagePath, exportFileName(item, dataSource), ExportPath::Naming::NumberPrefix);
    if (copied.isEmpty()) {
        log(QStringLiteral("拷贝失败:%1").arg(imagePath + QStringLiteral(" -> ") + folder));
        tellUser(NSLocalizedString(QStringLiteral("The picture could not be exported.")));
    }
}

void PreviewPlayFunction::exportImageFromNSImageInstance(const IOSBaseItemPtr &item)
{
    const QImage thumb
        = qvariant_cast<QImage>(KPMCommonFunction::valueForKeyWithData(item, QStringLiteral("thumb")));
    if (thumb.isNull())
        return;
    const QString folder = chooseExportFolder();
    if (folder.isEmpty())
        return;
    QString name = text(item, "name");
    if (name.isEmpty())
        name = QStringLiteral("Kovamir_Image.png");
    ExportPath target(folder);
    const QString path
        = target.ensureFolder() ? target.reserve(name, ExportPath::Naming::UnderscoreSuffix) : QString();
    bool written = false;
    if (!path.isEmpty()) {
        QSaveFile file(path);
        written = file.open(QIODevice::WriteOnly) && thumb.save(&file, "PNG") && file.commit();
    }
    if (!written) {
        log(QStringLiteral("拷贝失败:%1").arg(path.isEmpty() ? folder : path));
        tellUser(NSLocalizedString(QStringLiteral("The picture could not be exported.")));
    }
}
