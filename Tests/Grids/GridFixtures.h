/*
 * Builds small test items and stands in for the pane that the grids report to. One helper paints a
 * picture to disk, and the path it returns is what the item builders take as local or thumbnail
 * path, so an item can have a real file behind it. The double implements three delegate interfaces
 * at once, so one object can serve a photo, a folder and an attachment grid, and it keeps what
 * they report for the tests to compare.
 */
#pragma once

#include "CollectionFixtures.h"

#include "ResultViews/AttachPhotoViewDelegate.h"
#include "ResultViews/RightGridViewDelegate.h"
#include "ResultViews/RightPhotosViewDelegate.h"

#include "Sifterkit/IOSAppFileItem.h"
#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSPhotoItem.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QWidget>

// A picture file of the given colour with a darker band, so a thumbnail of it
// can be told from the placeholder.
inline QString writePicture(const QString &folder, const QString &name, const QColor &colour,
    QSize size = QSize(640, 480), const char *format = "JPG")
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    // The band is the middle third: at 640 by 480 it starts at y 160 and is 160 high.
    painter.fillRect(QRect(0, size.height() / 3, size.width(), size.height() / 3), colour.darker(160));
    // The painter must let go of the image before it is saved.
    painter.end();
    const QString path = QDir(folder).filePath(name);
    image.save(path, format);
    return path;
}

inline std::shared_ptr<IOSPhotoItem> makePhoto(const QString &name, const QString &day, bool deleted,
    bool video, const QString &localPath, const QString &thumbPath = QString())
{
    auto item = std::make_shared<IOSPhotoItem>();
    item->setName(name);
    item->setGroupTitle(day);
    item->setIsDeleted(deleted ? 1 : 0);
    item->setIsVideo(video);
    item->setLocalPath(localPath);
    item->setThumbPath(thumbPath);
    item->setDevicePath(QStringLiteral("/var/mobile/Media/DCIM/100APPLE/") + name);
    return item;
}

inline std::shared_ptr<IOSAttachmentItem> makeAttachment(
    const QString &name, int type, const QString &localPath, const QString &thumbPath = QString())
{
    auto item = std::make_shared<IOSAttachmentItem>();
    item->setName(name);
    item->setType(type);
    item->setLocalPath(localPath);
    item->setThumbPath(thumbPath);
    return item;
}

inline std::shared_ptr<IOSAppFileItem> makeAppFile(
    const QString &name, const QString &domain, const QString &localPath)
{
    auto item = std::make_shared<IOSAppFileItem>();
    item->setName(name);
    item->setAppDomain(domain);
    item->setLocalPath(localPath);
    return item;
}

// The right pane as the grids see it: records what they report and ask.
class PaneDouble : public QObject,
                   public RightPhotosViewDelegate,
                   public RightGridViewDelegate,
                   public AttachPhotoViewDelegate
{
public:
    // Set by a test to act as if a scan were running.
    bool parsing = false;
    // Reports are appended, so last() is the newest one. The tests expect 1 when everything is
    // checked and -1 when only a part is.
    QList<qint64> photoStates;
    QList<qint64> gridStates;
    QList<qint64> attachStates;
    GroupItemPtr openedGroup;
    IOSBaseModel *openedModel = nullptr;
    QVariantMap openedSettings;
    int backs = 0;

    void rightPhotosViewSelectionDidChanged(qint64 state) override { photoStates << state; }
    bool isParsingData() override { return parsing; }
    void cellViewDoubleClickWithGroup(
        const GroupItemPtr &group, IOSBaseModel *model, const QVariantMap &settings) override
    {
        openedGroup = group;
        openedModel = model;
        openedSettings = settings;
    }
    void rightGridViewSelectionDidChanged(qint64 state) override { gridStates << state; }
    void attachPhotoViewSelectionDidChanged(qint64 state) override { attachStates << state; }
    void backToGridView() override { ++backs; }
};
