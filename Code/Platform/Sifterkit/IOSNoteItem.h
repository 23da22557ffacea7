#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"
#include "IOSAttachmentItem.h"
#include <QDateTime>
#include <variant>

// A piece of a note's body: a text run or an attachment.
using IOSNoteContent = std::variant<QString, std::shared_ptr<IOSAttachmentItem>>;

// A note. `contents` is the body in order: text runs and attachments.
class IOSNoteItem : public IOSBaseItem
{
public:
    IOSNoteItem() = default;
    const char *className() const override { return "IOSNoteItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_FIELD(qint64, noteId, setNoteId)
    IOS_ITEM_FIELD(QString, title, setTitle)
    // modification time
    IOS_ITEM_FIELD(QDateTime, date, setDate)
    IOS_ITEM_FIELD(QDateTime, creationDate, setCreationDate)
    IOS_ITEM_FIELD(QString, strDate, setStrDate)
    IOS_ITEM_FIELD(QString, folder, setFolder)
    // whole body as text
    IOS_ITEM_FIELD(QString, richText, setRichText)
    IOS_ITEM_FIELD(QList<IOSNoteContent>, contents, setContents)
    // the attachments of `contents`
    IOS_ITEM_FIELD(IOSItemList, attachments, setAttachments)
};

using IOSNoteItemPtr = std::shared_ptr<IOSNoteItem>;
