#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"
#include <QDateTime>
#include <QImage>

// A participant of a conversation.
class IOSChatMember
{
#define IOS_CHAT_MEMBER_FIELDS(F) \
    F(QString, name, setName) \
    F(QString, phone, setPhone) \
    F(QString, identifier, setIdentifier)
    IOS_CHAT_MEMBER_FIELDS(IOS_ITEM_FIELD)
};

// One conversation. `contents` are its messages, oldest first;
// `filteredContents` and `selectedContents` are set by the models while the
// views read them, so they are guarded.
class IOSBaseSessionItem : public IOSBaseItem
{
public:
    IOSBaseSessionItem() = default;
    const char *className() const override { return "IOSBaseSessionItem"; }
    QVariant valueForKey(const QString &key) const override;

    // row id in its database
    IOS_ITEM_FIELD(qint64, sessionId, setSessionId)
    IOS_ITEM_GUARDED_FIELD(QString, name, setName)
    // phone, address or chat id
    IOS_ITEM_FIELD(QString, identifier, setIdentifier)
    IOS_ITEM_FIELD(bool, isGroup, setIsGroup)
    IOS_ITEM_FIELD(QList<IOSChatMember>, members, setMembers)
    IOS_ITEM_GUARDED_FIELD(QImage, image, setImage)
    // date of the newest message
    IOS_ITEM_FIELD(QDateTime, recentDate, setRecentDate)
    // text of the newest message
    IOS_ITEM_FIELD(QString, recentMessage, setRecentMessage)
    IOS_ITEM_FIELD(QString, service, setService)
    IOS_ITEM_GUARDED_FIELD(IOSItemList, contents, setContents)
    IOS_ITEM_GUARDED_FIELD(IOSItemList, filteredContents, setFilteredContents)
    IOS_ITEM_GUARDED_FIELD(IOSItemList, selectedContents, setSelectedContents)
    // the source row, by column name
    IOS_ITEM_FIELD(QVariantMap, rawData, setRawData)
};

using IOSBaseSessionItemPtr = std::shared_ptr<IOSBaseSessionItem>;
