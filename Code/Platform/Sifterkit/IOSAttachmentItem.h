#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"
#include <QDateTime>
#include <QImage>

// A file attached to a message, note, event or reminder. `type`: 1, 7, 16
// picture; 2 video; 3 audio; 4, 8 file (then `mediaType` tells the file's
// media).
class IOSAttachmentItem : public IOSBaseItem
{
public:
    IOSAttachmentItem() = default;
    const char *className() const override { return "IOSAttachmentItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_FIELD(int, type, setType)
    IOS_ITEM_FIELD(QString, name, setName)
    // without the dot
    IOS_ITEM_FIELD(QString, extension, setExtension)
    IOS_ITEM_FIELD(int, mediaType, setMediaType)
    IOS_ITEM_FIELD(QString, mimeType, setMimeType)
    IOS_ITEM_FIELD(QString, strSize, setStrSize)
    // bytes
    IOS_ITEM_FIELD(qint64, size, setSize)
    IOS_ITEM_FIELD(QDateTime, date, setDate)
    IOS_ITEM_FIELD(QString, localPath, setLocalPath)
    IOS_ITEM_FIELD(QString, thumbPath, setThumbPath)
    IOS_ITEM_FIELD(QString, devicePath, setDevicePath)
    IOS_ITEM_GUARDED_FIELD(QImage, thumb, setThumb)
    // thumbnail made by the views
    IOS_ITEM_GUARDED_FIELD(QString, resolvedThumbPath, setResolvedThumbPath)
    IOS_ITEM_ATOMIC_FLAG(isVisible, setVisible)
    IOS_ITEM_ATOMIC_FLAG(isDragHighlighted, setDragHighlighted)
};

using IOSAttachmentItemPtr = std::shared_ptr<IOSAttachmentItem>;
