#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"

#include <QDateTime>
#include <QImage>

// A participant of a conversation.
class IOSChatMember
{
#define IOS_CHAT_MEMBER_FIELDS(F)                                                                            \
    F(QString, name, setName)                                                                                \
    F(QString, phone, setPhone)                                                                              \
    F(QString, identifier, setIdentifier)
    IOS_CHAT_MEMBER_FIELDS(IOS_ITEM_FIELD)
};

// The fields of IOSBaseSessionItem, listed once: they declare the record and answer
// its valueForKey.
#define IOS_FIELDS_IOSBaseSessionItem(X)                                                                     \
    /* row id in its database */                                                                             \
    X(FIELD, qint64, sessionId, setSessionId, )                                                              \
    X(GUARDED, QString, name, setName, )                                                                     \
    /* phone, address or chat id */                                                                          \
    X(FIELD, QString, identifier, setIdentifier, )                                                           \
    X(FIELD, bool, isGroup, setIsGroup, )                                                                    \
    X(LIST, QList<IOSChatMember>, members, setMembers, appendMembers)                                        \
    X(GUARDED, QImage, image, setImage, )                                                                    \
    /* date of the newest message */                                                                         \
    X(FIELD, QDateTime, recentDate, setRecentDate, )                                                         \
    /* text of the newest message */                                                                         \
    X(FIELD, QString, recentMessage, setRecentMessage, )                                                     \
    X(FIELD, QString, service, setService, )                                                                 \
    X(GUARDED_LIST, IOSItemList, contents, setContents, appendContents)                                      \
    X(GUARDED_LIST, IOSItemList, filteredContents, setFilteredContents, appendFilteredContents)              \
    X(GUARDED_LIST, IOSItemList, selectedContents, setSelectedContents, appendSelectedContents)              \
    /* the source row, by column name */                                                                     \
    X(FIELD, QVariantMap, rawData, setRawData, )

// One conversation. `contents` are its messages, oldest first;
// `filteredContents` and `selectedContents` are set by the models while the
// views read them, so they are guarded.
class IOSBaseSessionItem : public IOSBaseItem
{
public:
    IOSBaseSessionItem() = default;
    const char *className() const override { return "IOSBaseSessionItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_DECLARE_GUARD
    IOS_ITEM_DECLARE_FIELDS(IOS_FIELDS_IOSBaseSessionItem)
};

using IOSBaseSessionItemPtr = std::shared_ptr<IOSBaseSessionItem>;
