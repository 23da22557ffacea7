/*
 * Defines the record of one attached file from a single field list. The list is expanded here into
 * members and accessors, and in the source file into the by-key lookup, so a field added to it
 * reaches both. The thumbnail picture and the path of the thumbnail made by the views are GUARDED
 * entries and rely on the guard declared in the class.
 */
#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"

#include <QDateTime>
#include <QImage>

// The fields of IOSAttachmentItem, listed once: they declare the record and answer
// its valueForKey.
#define IOS_FIELDS_IOSAttachmentItem(X)                                                                      \
    X(FIELD, int, type, setType, )                                                                           \
    X(FIELD, QString, name, setName, )                                                                       \
    /* without the dot */                                                                                    \
    X(FIELD, QString, extension, setExtension, )                                                             \
    X(FIELD, int, mediaType, setMediaType, )                                                                 \
    X(FIELD, QString, mimeType, setMimeType, )                                                               \
    X(FIELD, QString, strSize, setStrSize, )                                                                 \
    /* bytes */                                                                                              \
    X(FIELD, qint64, size, setSize, )                                                                        \
    X(FIELD, QDateTime, date, setDate, )                                                                     \
    X(FIELD, QString, localPath, setLocalPath, )                                                             \
    X(FIELD, QString, thumbPath, setThumbPath, )                                                             \
    X(FIELD, QString, devicePath, setDevicePath, )                                                           \
    X(GUARDED, QImage, thumb, setThumb, )                                                                    \
    /* thumbnail made by the views */                                                                        \
    X(GUARDED, QString, resolvedThumbPath, setResolvedThumbPath, )                                           \
    X(FLAG, bool, isDragHighlighted, setDragHighlighted, )

// A file attached to a message, note, event or reminder. `type`: 1, 7, 16
// picture; 2 video; 3 audio; 4, 8 file (then `mediaType` tells the file's
// media).
class IOSAttachmentItem : public IOSBaseItem
{
public:
    IOSAttachmentItem() = default;
    // The base answers the key "className" through this virtual call, so a subclass without its
    // own override would report this name.
    const char *className() const override { return "IOSAttachmentItem"; }
    // The fields of the list are tried first and the base last, so an entry named like a base key,
    // such as isSelected, would hide the base's answer.
    QVariant valueForKey(const QString &key) const override;

    // Needed by the GUARDED entries, thumb and resolvedThumbPath. It costs a mutex per record, so
    // records without such entries, like IOSBookItem, leave it out.
    IOS_ITEM_DECLARE_GUARD
    IOS_ITEM_DECLARE_FIELDS(IOS_FIELDS_IOSAttachmentItem)
};

using IOSAttachmentItemPtr = std::shared_ptr<IOSAttachmentItem>;
