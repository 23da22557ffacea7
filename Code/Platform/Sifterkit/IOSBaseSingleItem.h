#pragma once

#include "IOSBaseItem.h"
#include "IOSChatAttachmentItem.h"
#include "IOSItemFields.h"

#include <QDateTime>

// The fields of IOSBaseSingleItem, listed once: they declare the record and answer
// its valueForKey.
#define IOS_FIELDS_IOSBaseSingleItem(X) \
    /* row id in its database */ \
    X(FIELD, qint64, messageId, setMessageId, ) \
    X(FIELD, QString, text, setText, ) \
    /* a system notice rather than a message */ \
    X(FIELD, bool, isNotice, setIsNotice, ) \
    /* key of the notice text */ \
    X(FIELD, QString, strNotice, setStrNotice, ) \
    X(FIELD, QString, from, setFrom, ) \
    X(FIELD, QString, to, setTo, ) \
    X(FIELD, bool, isAttachment, setIsAttachment, ) \
    X(FIELD, std::shared_ptr<IOSChatAttachmentItem>, attachment, setAttachment, ) \
    /* every attachment of the message (the first is `attachment`) */ \
    X(LIST, IOSItemList, attachments, setAttachments, appendAttachments) \
    X(FIELD, bool, isReceived, setIsReceived, ) \
    X(FIELD, bool, isSendSuccess, setIsSendSuccess, ) \
    X(FIELD, bool, isiMessage, setIsiMessage, ) \
    X(FIELD, QString, service, setService, ) \
    /* SIM card */ \
    X(FIELD, QString, belong, setBelong, ) \
    /* the send date as shown (may be made when read) */ \
    X(MADE, QString, strSendDate, setStrSendDate, ) \
    X(FIELD, QDateTime, sendDate, setSendDate, ) \
    X(FIELD, QDateTime, readDate, setReadDate, ) \
    /* identifier of its conversation */ \
    X(FIELD, QString, sessionIdentifier, setSessionIdentifier, ) \
    /* the source row, by column name (may be made when read) */ \
    X(MADE, QVariantMap, rawData, setRawData, )

// One chat message. `from` and `to` are sender and receiver texts; `belong`
// names the SIM card (empty when unknown); `service` is "SMS", "iMessage" or
// the app's name.
class IOSBaseSingleItem : public IOSBaseItem
{
public:
    IOSBaseSingleItem() = default;
    const char *className() const override { return "IOSBaseSingleItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_DECLARE_FIELDS(IOS_FIELDS_IOSBaseSingleItem)
};

using IOSBaseSingleItemPtr = std::shared_ptr<IOSBaseSingleItem>;
