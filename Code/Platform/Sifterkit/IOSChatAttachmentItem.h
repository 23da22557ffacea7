#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"

#include <QImage>

#include <memory>

// Length of a video, a voice message or a call inside a chat message.
class IOSChatDurationInfo
{
#define IOS_CHAT_DURATION_FIELDS(F)                                                                          \
    F(float, duration, setDuration) /* seconds */                                                            \
    F(QString, strDuration, setStrDuration)
    IOS_CHAT_DURATION_FIELDS(IOS_ITEM_FIELD)
};

// A contact card sent in a chat.
class IOSChatContactInfo
{
#define IOS_CHAT_CONTACT_FIELDS(F)                                                                           \
    F(QString, name, setName)                                                                                \
    F(QString, phone, setPhone)
    IOS_CHAT_CONTACT_FIELDS(IOS_ITEM_FIELD)
};

// A shared place.
class IOSChatLocationInfo
{
#define IOS_CHAT_LOCATION_FIELDS(F)                                                                          \
    F(QString, thumbPath, setThumbPath)                                                                      \
    F(QString, localInfo, setLocalInfo) /* place name */                                                     \
    F(QString, domain, setDomain) /* address line */                                                         \
    F(double, latitude, setLatitude)                                                                         \
    F(double, longitude, setLongitude)
    IOS_CHAT_LOCATION_FIELDS(IOS_ITEM_FIELD)
};

// A red packet or a money transfer.
class IOSChatMoneyInfo
{
#define IOS_CHAT_MONEY_FIELDS(F)                                                                             \
    F(QString, money, setMoney)                                                                              \
    F(QString, text, setText)
    IOS_CHAT_MONEY_FIELDS(IOS_ITEM_FIELD)
};

// A news card.
class IOSChatNewsInfo
{
#define IOS_CHAT_NEWS_FIELDS(F)                                                                              \
    F(QString, title, setTitle)                                                                              \
    F(QString, subtitle, setSubtitle)
    IOS_CHAT_NEWS_FIELDS(IOS_ITEM_FIELD)
};

// A link preview.
class IOSChatLinkInfo
{
#define IOS_CHAT_LINK_FIELDS(F)                                                                              \
    F(QString, title, setTitle)                                                                              \
    F(QString, summary, setSummary)                                                                          \
    F(QString, url, setUrl)
    IOS_CHAT_LINK_FIELDS(IOS_ITEM_FIELD)
};

// Kind of a chat message's attachment (the integer `type`).
enum ChatAttachmentKind : int {
    ChatAttachmentKindNone = 0,
    ChatAttachmentKindPicture = 1,
    ChatAttachmentKindVideo = 2,
    ChatAttachmentKindVoice = 3,
    ChatAttachmentKindFile = 4,
    ChatAttachmentKindEmpty = 5,
    ChatAttachmentKindLink = 6,
    ChatAttachmentKindPicture2 = 7,
    ChatAttachmentKindFile2 = 8,
    ChatAttachmentKindContact = 9,
    ChatAttachmentKindLocation = 10,
    ChatAttachmentKindCall = 11,
    ChatAttachmentKindCall2 = 12,
    ChatAttachmentKindRedPacket = 13,
    ChatAttachmentKindTransfer = 14,
    ChatAttachmentKindHidden = 15,
    ChatAttachmentKindPicture3 = 16,
    ChatAttachmentKindHidden2 = 17,
    ChatAttachmentKindNews = 18,
};

// The fields of IOSChatAttachmentItem, listed once: they declare the record and answer
// its valueForKey.
#define IOS_FIELDS_IOSChatAttachmentItem(X)                                                                  \
    /* ChatAttachmentKind */                                                                                 \
    X(FIELD, int, type, setType, )                                                                           \
    /* file or display name */                                                                               \
    X(FIELD, QString, name, setName, )                                                                       \
    /* size as display text */                                                                               \
    X(FIELD, QString, strSize, setStrSize, )                                                                 \
    /* bytes */                                                                                              \
    X(FIELD, qint64, size, setSize, )                                                                        \
    /* media of a file attachment */                                                                         \
    X(FIELD, int, mediaType, setMediaType, )                                                                 \
    X(FIELD, QString, mimeType, setMimeType, )                                                               \
    /* without the dot */                                                                                    \
    X(FIELD, QString, extension, setExtension, )                                                             \
    /* copy on this computer */                                                                              \
    X(FIELD, QString, localPath, setLocalPath, )                                                             \
    /* local thumbnail */                                                                                    \
    X(FIELD, QString, thumbPath, setThumbPath, )                                                             \
    /* path on the device */                                                                                 \
    X(FIELD, QString, devicePath, setDevicePath, )                                                           \
    /* in-memory thumbnail */                                                                                \
    X(GUARDED, QImage, thumb, setThumb, )                                                                    \
    X(RARE, std::shared_ptr<IOSChatDurationInfo>, video, setVideo, )                                         \
    X(RARE, std::shared_ptr<IOSChatDurationInfo>, voice, setVoice, )                                         \
    X(RARE, std::shared_ptr<IOSChatDurationInfo>, callDuration, setCallDuration, )                           \
    X(RARE, std::shared_ptr<IOSChatContactInfo>, contact, setContact, )                                      \
    X(RARE, std::shared_ptr<IOSChatLocationInfo>, location, setLocation, )                                   \
    X(RARE, std::shared_ptr<IOSChatMoneyInfo>, money, setMoney, )                                            \
    X(RARE, std::shared_ptr<IOSChatNewsInfo>, news, setNews, )                                               \
    X(RARE, std::shared_ptr<IOSChatLinkInfo>, link, setLink, )

// The attachment of a chat message (`attachment` of a message). `type` is a
// ChatAttachmentKind; `mediaType` numbers the file's media like the kinds (1,
// 7, 16 picture, 2 video, 3, 11, 12 audio). The sub-records are absent (null)
// unless the kind uses them.
class IOSChatAttachmentItem : public IOSBaseItem
{
public:
    IOSChatAttachmentItem() = default;
    const char *className() const override { return "IOSChatAttachmentItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_DECLARE_GUARD
    IOS_ITEM_DECLARE_FIELDS(IOS_FIELDS_IOSChatAttachmentItem)
    // The sub-records, of which an attachment has one at most.
    IOS_ITEM_DECLARE_RARE(IOS_FIELDS_IOSChatAttachmentItem)
};

using IOSChatAttachmentItemPtr = std::shared_ptr<IOSChatAttachmentItem>;
