#pragma once

#include "IOSBaseItem.h"
#include "IOSChatAttachmentItem.h"
#include "IOSItemFields.h"
#include "IOSMessageParties.h"

#include <QDateTime>
#include <QExplicitlySharedDataPointer>
#include <QVariant>

#include <functional>

// The fields of IOSBaseSingleItem, listed once: they declare the record and answer
// its valueForKey.
#define IOS_FIELDS_IOSBaseSingleItem(X)                                                                      \
    /* row id in its database */                                                                             \
    X(FIELD, qint64, messageId, setMessageId, )                                                              \
    X(COMPACT, QString, text, setText, )                                                                     \
    X(PARTY, QString, from, setFrom, )                                                                       \
    X(PARTY, QString, to, setTo, )                                                                           \
    X(PARTY, QString, service, setService, )                                                                 \
    /* SIM card */                                                                                           \
    X(PARTY, QString, belong, setBelong, )                                                                   \
    /* identifier of its conversation */                                                                     \
    X(PARTY, QString, sessionIdentifier, setSessionIdentifier, )                                             \
    X(FIELD, QDateTime, sendDate, setSendDate, )                                                             \
    X(FIELD, QDateTime, readDate, setReadDate, )                                                             \
    /* the source row, by column name (a row of its store's table, or set) */                                \
    X(SOURCE_ROW, QVariantMap, rawData, setRawData, )                                                        \
    /* a system notice rather than a message */                                                              \
    X(FIELD, bool, isNotice, setIsNotice, )                                                                  \
    X(FIELD, bool, isAttachment, setIsAttachment, )                                                          \
    X(FIELD, bool, isReceived, setIsReceived, )                                                              \
    X(FIELD, bool, isSendSuccess, setIsSendSuccess, )                                                        \
    X(FIELD, bool, isiMessage, setIsiMessage, )                                                              \
    /* key of the notice text */                                                                             \
    X(RARE, QString, strNotice, setStrNotice, )                                                              \
    X(RARE, std::shared_ptr<IOSChatAttachmentItem>, attachment, setAttachment, )                             \
    /* every attachment of the message (the first is `attachment`) */                                        \
    X(RARE_LIST, IOSItemList, attachments, setAttachments, appendAttachments)                                \
    /* the send date as shown (made from sendDate when read, or set) */                                      \
    X(SEND_DATE_TEXT, QString, strSendDate, setStrSendDate, )

// strSendDate: shown from sendDate (a flag, no text per message), or a text
// set or made by a maker (kept with the rare fields); declared by hand below.
#define IOS_ITEM_ENTRY_SEND_DATE_TEXT(Type, name, setter, appender)
#define IOS_ITEM_RARE_MEMBER_SEND_DATE_TEXT(Type, name)                                                      \
    Type name {};                                                                                            \
    std::function<Type()> name##Maker;

// rawData: a row of the table of its store's source rows (made into a map
// when read), or a map set (kept with the rare fields); declared by hand below.
#define IOS_ITEM_ENTRY_SOURCE_ROW(Type, name, setter, appender)
#define IOS_ITEM_RARE_MEMBER_SOURCE_ROW(Type, name) Type name {};

class MessageSourceRows;

// from, to, service, belong and sessionIdentifier: read from and written to
// the message's shared block of these texts (IOSMessageParties); declared here.
#define IOS_ITEM_ENTRY_PARTY(Type, name, setter, appender)                                                   \
public:                                                                                                      \
    Type name() const                                                                                        \
    {                                                                                                        \
        return m_parties ? m_parties->name : Type();                                                         \
    }                                                                                                        \
    void setter(const Type &value)                                                                           \
    {                                                                                                        \
        if (m_parties || !IOSItemRare::isDefault(value))                                                     \
            ownParties().name = value;                                                                       \
    }
#define IOS_ITEM_RARE_MEMBER_PARTY(Type, name)

// One chat message. `from` and `to` are sender and receiver texts; `belong`
// names the SIM card (empty when unknown); `service` is "SMS", "iMessage" or
// the app's name. A scan makes one per message, so what most messages leave
// empty (notice key, attachments, a set send-date text) is kept in a side
// block made when first written, and the shown send date is made when read.
// The five texts a message shares with its conversation (sender, receiver,
// service, SIM card, conversation) are one shared block that the readers
// hand every such message (parties, setParties); a setter of one of them
// gives the message its own copy first, so no other message changes.
class IOSBaseSingleItem : public IOSBaseItem
{
public:
    IOSBaseSingleItem();
    ~IOSBaseSingleItem() override;
    const char *className() const override { return "IOSBaseSingleItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_DECLARE_FIELDS(IOS_FIELDS_IOSBaseSingleItem)

public:
    // What a conversation list says of this message: its text, else its
    // attachment's kind as a key of the string table ("[Picture]").
    QString previewText() const;
    // The send date as shown, local "yyyy-MM-dd HH:mm:ss": made from sendDate
    // when read (showSendDateOnRead, what the readers use), else the text set
    // or the maker's.
    QString strSendDate() const;
    void setStrSendDate(const QString &value);
    void setStrSendDateMaker(std::function<QString()> maker);
    void showSendDateOnRead();

    // The source row by column name: the record's row of its store's table,
    // else the map set (empty when neither).
    QVariantMap rawData() const;
    void setRawData(const QVariantMap &value);
    // Points the record at its row of a table of source rows (a scan's
    // readers, which fill the table before they hand the records over).
    void setSourceRow(const QExplicitlySharedDataPointer<MessageSourceRows> &rows, quint32 row);

    // The block of from, to, service, belong and sessionIdentifier; null when
    // none was set (all five read as null texts). setParties shares the block.
    IOSMessagePartiesPtr parties() const { return m_parties; }
    void setParties(IOSMessagePartiesPtr parties) { m_parties = std::move(parties); }

private:
    // The block, made or copied first when it is shared, to write one text.
    IOSMessageParties &ownParties();

    bool m_showsSendDate = false;
    quint32 m_sourceRow = 0;
    QExplicitlySharedDataPointer<MessageSourceRows> m_sourceRows;
    IOSMessagePartiesPtr m_parties;

    IOS_ITEM_DECLARE_RARE(IOS_FIELDS_IOSBaseSingleItem)
};

using IOSBaseSingleItemPtr = std::shared_ptr<IOSBaseSingleItem>;
