#pragma once

#include "IOSAttachmentItem.h"
#include "IOSBaseItem.h"
#include "IOSItemFields.h"

#include <QDateTime>

#include <variant>

// A piece of a note's body: a text run or an attachment.
using IOSNoteContent = std::variant<QString, std::shared_ptr<IOSAttachmentItem>>;

// The fields of IOSNoteItem, listed once: they declare the record and answer
// its valueForKey.
#define IOS_FIELDS_IOSNoteItem(X)                                                                            \
    X(FIELD, qint64, noteId, setNoteId, )                                                                    \
    X(FIELD, QString, title, setTitle, )                                                                     \
    /* modification time */                                                                                  \
    X(FIELD, QDateTime, date, setDate, )                                                                     \
    X(FIELD, QDateTime, creationDate, setCreationDate, )                                                     \
    X(FIELD, QString, strDate, setStrDate, )                                                                 \
    X(FIELD, QString, folder, setFolder, )                                                                   \
    /* whole body as text */                                                                                 \
    X(FIELD, QString, richText, setRichText, )                                                               \
    X(LIST, QList<IOSNoteContent>, contents, setContents, appendContents)                                    \
    /* the attachments of `contents` */                                                                      \
    X(LIST, IOSItemList, attachments, setAttachments, appendAttachments)

// A note. `contents` is the body in order: text runs and attachments.
class IOSNoteItem : public IOSBaseItem
{
public:
    IOSNoteItem() = default;
    const char *className() const override { return "IOSNoteItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_DECLARE_FIELDS(IOS_FIELDS_IOSNoteItem)
};

using IOSNoteItemPtr = std::shared_ptr<IOSNoteItem>;
