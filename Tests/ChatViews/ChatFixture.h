/*
 * Builds chat sessions in memory, without a backup or a parser. A Builder owns one session and a
 * growing message list; its add functions go through add(), which numbers and dates the message,
 * and most then hang an attachment with its details on it through attach(). Call finish() after
 * the last message, because it hands the list to the session and takes the recent date and text
 * from its end. Pictures are kept as thumbnails on the attachments, which the installed image
 * source can return to the view.
 */
#pragma once

// Conversations as the chat readers make them (records, kinds and fields of
// the SMS, WhatsApp and WeChat readers), for the chat pane's tests, its
// screenshots and its benchmark.

#include "ResultViews/KPMSizeManager.h"

#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSBaseSingleItem.h"
#include "Sifterkit/IOSChatAttachmentItem.h"
#include "Sifterkit/IOSWeChatSingleItem.h"
#include "Sifterkit/IOSWhatsappSingleItem.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPainter>

namespace ChatFixture {

enum class App { Sms, WhatsApp, WeChat };

// Picks the record class that belongs to the app, since code that casts to the WhatsApp or WeChat
// class needs the real type. SMS has no class of its own and takes the base one.
inline IOSBaseSingleItemPtr newMessage(App app)
{
    switch (app) {
    case App::WhatsApp:
        return std::make_shared<IOSWhatsappSingleItem>();
    case App::WeChat:
        return std::make_shared<IOSWeChatSingleItem>();
    default:
        return std::make_shared<IOSBaseSingleItem>();
    }
}

inline QString serviceName(App app)
{
    switch (app) {
    case App::WhatsApp:
        return QStringLiteral("WhatsApp");
    case App::WeChat:
        return QStringLiteral("WeChat");
    default:
        return QStringLiteral("SMS");
    }
}

// Attachment pictures come from the attachment's local file, else its
// thumbnail (what the preview functions answer for a backup's files).
inline void installImageSource()
{
    // The function replaces the image source through a static call, so it has to be installed
    // before a view asks for its first picture. It captures nothing and thus does not depend on
    // the lifetime of a Builder.
    KPMSizeManager::setAttachmentImageSourceForTesting([](const IOSBaseItemPtr &item) {
        // An item of another kind gives a null image, which tells the caller that there is no
        // picture.
        const auto attachment = item_cast<IOSChatAttachmentItem>(item);
        if (!attachment)
            return QImage();
        if (!attachment->localPath().isEmpty()) {
            // A file that is missing or cannot be decoded reads as a null image and falls through
            // to the thumbnail, so a wrong path does not hide a picture that is there.
            const QImage image = QImageReader(attachment->localPath()).read();
            if (!image.isNull())
                return image;
        }
        return attachment->thumb();
    });
}

// A picture of one colour with a lighter band, so pixels can be checked.
inline QImage picture(int width, int height, const QColor &color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    // The band covers the top eighth, 10 rows of a picture 80 high. The lower bound of 1 keeps it
    // visible when the height is under 8.
    painter.fillRect(QRect(0, 0, width, qMax(1, height / 8)), color.lighter(130));
    return image;
}

// Makes one conversation for one app. The functions return the message that is already in the
// list, so a caller can go on changing its fields after adding it.
struct Builder
{
    App app = App::Sms;
    IOSBaseSessionItemPtr session = std::make_shared<IOSBaseSessionItem>();
    // Time moves only when a message is added. The clock advances 97 seconds before the stamp, so
    // the first message is dated 09:13:37, and the order of calls is also the order in time.
    QDateTime clock = QDateTime(QDate(2024, 5, 14), QTime(9, 12), Qt::UTC);
    IOSItemList messages;

    // Name and identifier are set here because add() reads both back from the session for each
    // message.
    Builder(App a, const QString &name, const QString &identifier, bool group = false)
        : app(a)
    {
        session->setName(name);
        session->setIdentifier(identifier);
        session->setIsGroup(group);
        session->setService(serviceName(a));
    }

    // Base of all the other add functions. The sender name matters only for received messages and
    // falls back to the session name, which suits a chat with one person; in a group, pass the
    // member's name.
    IOSBaseSingleItemPtr add(const QString &text, bool received, const QString &from = QString())
    {
        auto message = newMessage(app);
        // Ids start at 1 and follow the list length, so they stay unique as long as no message is
        // taken out.
        message->setMessageId(messages.size() + 1);
        message->setText(text);
        message->setIsReceived(received);
        message->setIsSendSuccess(true);
        message->setService(serviceName(app));
        message->setIsiMessage(false);
        message->setFrom(received ? (from.isEmpty() ? session->name() : from) : QString());
        message->setTo(received ? QString() : session->name());
        clock = clock.addSecs(97);
        message->setSendDate(clock);
        message->setStrSendDate(clock.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        message->setSessionIdentifier(session->identifier());
        messages.append(message);
        return message;
    }

    // Gives a message its attachment and the flag that says it has one, keeping the two in step.
    // The returned object is the one the message holds, so callers fill in its details afterwards.
    std::shared_ptr<IOSChatAttachmentItem> attach(const IOSBaseSingleItemPtr &message, int kind)
    {
        auto attachment = std::make_shared<IOSChatAttachmentItem>();
        attachment->setType(kind);
        message->setAttachment(attachment);
        message->setIsAttachment(true);
        return attachment;
    }

    // The kind is used as attachment type and media type alike. The file name comes from the
    // message id: the third message gets IMG_4003.JPG.
    IOSBaseSingleItemPtr addPicture(const QImage &image, bool received, int kind = 1)
    {
        auto message = add(QString(), received);
        auto a = attach(message, kind);
        a->setName(QStringLiteral("IMG_%1.JPG").arg(4000 + message->messageId()));
        a->setMediaType(kind);
        a->setThumb(image);
        return message;
    }

    // The shown duration is the caller's text, while the number of seconds is fixed at 14; a test
    // that compares the two has to pass a matching text.
    IOSBaseSingleItemPtr addVideo(const QImage &frame, const QString &duration, bool received)
    {
        auto message = add(QString(), received);
        auto a = attach(message, 2);
        a->setName(QStringLiteral("VID_%1.MP4").arg(message->messageId()));
        a->setMediaType(2);
        a->setThumb(frame);
        auto info = std::make_shared<IOSChatDurationInfo>();
        info->setDuration(14);
        info->setStrDuration(duration);
        a->setVideo(info);
        return message;
    }

    IOSBaseSingleItemPtr addVoice(float seconds, bool received)
    {
        auto message = add(QString(), received);
        auto a = attach(message, 3);
        a->setMediaType(3);
        auto info = std::make_shared<IOSChatDurationInfo>();
        info->setDuration(seconds);
        // Rounds to whole seconds and pads to two digits: 6.5 gives 00:07. The minutes are always
        // written as 00, so the text fits lengths below 59.5 seconds.
        info->setStrDuration(QStringLiteral("00:%1").arg(int(seconds + 0.5), 2, 10, QLatin1Char('0')));
        a->setVoice(info);
        return message;
    }

    // The attachment kind stays 8 for each file, and the media type tells the files apart. The
    // size is display text only; no byte count is set.
    IOSBaseSingleItemPtr addFile(const QString &name, const QString &size, int mediaType, bool received)
    {
        auto message = add(QString(), received);
        auto a = attach(message, 8);
        a->setName(name);
        a->setStrSize(size);
        a->setMediaType(mediaType);
        return message;
    }

    // The address is also the message text, and it stands in as the attachment name when the title
    // is empty.
    IOSBaseSingleItemPtr addLink(
        const QString &title, const QString &summary, const QString &url, bool received)
    {
        auto message = add(url, received);
        auto a = attach(message, 6);
        auto link = std::make_shared<IOSChatLinkInfo>();
        link->setTitle(title);
        link->setSummary(summary);
        link->setUrl(url);
        a->setLink(link);
        a->setName(title.isEmpty() ? url : title);
        return message;
    }

    IOSBaseSingleItemPtr addContact(const QString &name, const QString &phone, bool received)
    {
        auto message = add(QString(), received);
        auto a = attach(message, 9);
        auto contact = std::make_shared<IOSChatContactInfo>();
        contact->setName(name);
        contact->setPhone(phone);
        a->setContact(contact);
        a->setName(name);
        return message;
    }

    // The coordinates are the same for any place, so only name and address vary between messages.
    IOSBaseSingleItemPtr addLocation(const QString &place, const QString &address, bool received)
    {
        auto message = add(QString(), received);
        auto a = attach(message, 10);
        auto location = std::make_shared<IOSChatLocationInfo>();
        location->setLocalInfo(place);
        location->setDomain(address);
        location->setLatitude(48.8584);
        location->setLongitude(2.2945);
        a->setLocation(location);
        a->setName(place);
        return message;
    }

    // The caller chooses the kind, which lets one function serve different sorts of call. As with
    // videos, the seconds are fixed, here at 65, apart from the shown text.
    IOSBaseSingleItemPtr addCall(int kind, const QString &duration, bool received)
    {
        auto message = add(QString(), received);
        auto a = attach(message, kind);
        auto info = std::make_shared<IOSChatDurationInfo>();
        info->setDuration(65);
        info->setStrDuration(duration);
        a->setCallDuration(info);
        return message;
    }

    IOSBaseSingleItemPtr addMoney(int kind, const QString &money, const QString &text, bool received)
    {
        auto message = add(QString(), received);
        auto a = attach(message, kind);
        auto info = std::make_shared<IOSChatMoneyInfo>();
        info->setMoney(money);
        info->setText(text);
        a->setMoney(info);
        return message;
    }

    IOSBaseSingleItemPtr addNews(const QString &title, const QString &subtitle, bool received)
    {
        auto message = add(QString(), received);
        auto a = attach(message, 18);
        auto news = std::make_shared<IOSChatNewsInfo>();
        news->setTitle(title);
        news->setSubtitle(subtitle);
        a->setNews(news);
        return message;
    }

    // A notice is added as a received message with empty text, its content being the key. The
    // notice type is stored for WhatsApp messages only, as the cast gives null for the other
    // classes.
    IOSBaseSingleItemPtr addNotice(const QString &key, int noticeType, const QString &from)
    {
        auto message = add(QString(), true, from);
        message->setIsNotice(true);
        message->setStrNotice(key);
        if (auto w = item_cast<IOSWhatsappSingleItem>(message))
            w->setNoticeType(noticeType);
        return message;
    }

    IOSBaseSessionItemPtr finish()
    {
        session->setContents(messages);
        session->setFilteredContents(messages);
        // An empty conversation keeps its recent date and text unset. If the last message is a
        // picture or a call, the recent text is empty, since add() was given none.
        if (!messages.isEmpty()) {
            const auto last = item_cast<IOSBaseSingleItem>(messages.last());
            session->setRecentDate(last->sendDate());
            session->setRecentMessage(last->text());
        }
        return session;
    }
};

// A conversation of count text messages, alternating sides, every seventh
// one on two lines.
inline IOSBaseSessionItemPtr textConversation(int count, App app = App::Sms)
{
    Builder b(app, QStringLiteral("Mara Lindqvist"), QStringLiteral("+46701234567"));
    b.messages.reserve(count);
    for (int i = 1; i <= count; ++i) {
        const QString text = i % 7 == 0 ? QStringLiteral("Message %1\nsecond line").arg(i)
                                        : QStringLiteral("Message %1").arg(i);
        // Odd numbers are received and even ones sent, so message 1 comes from the other side. The
        // number in the text equals the message id, which makes a row easy to find.
        b.add(text, i % 2 == 1);
    }
    return b.finish();
}

} // namespace ChatFixture
