#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"
#include "IOSChatAttachmentItem.h"
#include <QDateTime>

// One chat message. `from` and `to` are sender and receiver texts; `belong`
// names the SIM card (empty when unknown); `service` is "SMS", "iMessage" or
// the app's name.
class IOSBaseSingleItem : public IOSBaseItem
{
public:
    IOSBaseSingleItem() = default;
    const char *className() const override { return "IOSBaseSingleItem"; }
    QVariant valueForKey(const QString &key) const override;

    // row id in its database
    IOS_ITEM_FIELD(qint64, messageId, setMessageId)
    IOS_ITEM_FIELD(QString, text, setText)
    // a system notice rather than a message
    IOS_ITEM_FIELD(bool, isNotice, setIsNotice)
    // key of the notice text
    IOS_ITEM_FIELD(QString, strNotice, setStrNotice)
    IOS_ITEM_FIELD(QString, from, setFrom)
    IOS_ITEM_FIELD(QString, to, setTo)
    IOS_ITEM_FIELD(bool, isAttachment, setIsAttachment)
    IOS_ITEM_FIELD(std::shared_ptr<IOSChatAttachmentItem>, attachment, setAttachment)
    // every attachment of the message (the first is `attachment`)
    IOS_ITEM_FIELD(IOSItemList, attachments, setAttachments)
    IOS_ITEM_FIELD(bool, isReceived, setIsReceived)
    IOS_ITEM_FIELD(bool, isSendSuccess, setIsSendSuccess)
    IOS_ITEM_FIELD(bool, isiMessage, setIsiMessage)
    IOS_ITEM_FIELD(QString, service, setService)
    // SIM card
    IOS_ITEM_FIELD(QString, belong, setBelong)
    IOS_ITEM_FIELD(QString, strSendDate, setStrSendDate)
    IOS_ITEM_FIELD(QDateTime, sendDate, setSendDate)
    IOS_ITEM_FIELD(QDateTime, readDate, setReadDate)
    // identifier of its conversation
    IOS_ITEM_FIELD(QString, sessionIdentifier, setSessionIdentifier)
    // the source row, by column name
    IOS_ITEM_FIELD(QVariantMap, rawData, setRawData)
};

using IOSBaseSingleItemPtr = std::shared_ptr<IOSBaseSingleItem>;
