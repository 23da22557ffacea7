/*
 * Works out how large chat messages are drawn and which texts and pictures go into them. Plain
 * text is measured by messageContentSize, and attachments get a size by kind in
 * messageSubViewSizeWithItem, which hands the content to a callback if there is one. Pictures come
 * from getAttachmentImage, through a replaceable source guarded by a mutex, and are scaled down
 * before use. Sender names and notices are built separately as localized strings.
 */
#include "KPMSizeManager.h"

#include "private/ChatText.h"
#include "DataManager/DataDisplaySource.h"
#include "App/Shared/FontManager.h"
#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSBaseSingleItem.h"
#include "Sifterkit/IOSChatAttachmentItem.h"
#include "Sifterkit/IOSLineSingleItem.h"
#include "Sifterkit/IOSViberSingleItem.h"
#include "Sifterkit/IOSWhatsappSingleItem.h"
#include "AppKit/ImageStore.h"
#include "App/Shared/KPMCommonFunction.h"
#include "Foundation/Localizable.h"
#include "Foundation/ObjCFormat.h"
#include "PreviewPlayFunction.h"

#include <QImageReader>
#include <QMutex>
#include <cmath>
#include <cstdio>

namespace {

QMutex g_sourceMutex;
// While this is empty, getAttachmentImage loads through PreviewPlayFunction.
KPMSizeManager::ImageSource g_imageSource;

QString notNull(const QString &text)
{
    return KPMCommonFunction::returnNotNullString(QVariant(text));
}

// Pictures are kept at most this large: enough for a 300-point bubble on a
// display of pixel ratio 2, and far less memory than a full photo.
constexpr int kMaxPictureSide = 600;

// A 3000 by 2000 picture becomes 600 by 400, and a 500 by 300 one is returned unchanged. A reduced
// picture still has a side of 600, so attachmentImageSize gives it the same 300 by 300 as the
// original.
QImage reduced(const QImage &image)
{
    if (image.isNull() || (image.width() <= kMaxPictureSide && image.height() <= kMaxPictureSide))
        return image;
    return image.scaled(kMaxPictureSide, kMaxPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Takes the mediaType of an attachment, not the type that messageSubViewSizeWithItem switches on.
// The two are separate numberings, and a value without a case gets the general file icon.
QString fileIconName(int mediaType)
{
    switch (mediaType) {
    case 3:
    case 11:
    case 12:
        return QStringLiteral("message_audioFile");
    case 1:
    case 7:
    case 16:
        return QStringLiteral("message_photoFile");
    case 2:
        return QStringLiteral("message_videoFile");
    default:
        return QStringLiteral("message_file");
    }
}

// The default picture takes the bubble's size; icons keep their own.
QImage namedImage(const QString &name, const QSizeF &bubble)
{
    if (name == QLatin1String("message_Dphoto"))
        return ImageStore::image(name, bubble.toSize());
    return ImageStore::image(name, ImageStore::naturalSize(name));
}

} // namespace

QSizeF KPMSizeManager::messageContentSize(const QString &text, bool isBubble, qint64 type)
{
    return messageContentSize(text, 300, isBubble, type);
}

QSizeF KPMSizeManager::messageContentSize(const QString &text, qreal maxWidth, bool isBubble, qint64 type)
{
    Q_UNUSED(type)
    QSizeF size = ChatText::measure(FontManager::tableViewTextFont(), maxWidth, text);
    // The padding is added after measuring, so maxWidth limits the text and not the bubble: text
    // 300 wide makes a bubble of 320.
    if (isBubble)
        size += QSizeF(20, 16);
    // Rounds up so that the last line or letter is not cut: 140.3 becomes 141. Going through float
    // first drops tiny calculation errors, so 100.00000001 stays 100 and does not become 101.
    return QSizeF(std::ceil(float(size.width())), std::ceil(float(size.height())));
}

QImage KPMSizeManager::defaultImage(const QSizeF &size)
{
    return namedImage(QStringLiteral("message_Dphoto"), size);
}

// Returns the size of an attachment's bubble. If contentBlock is set, it is called once, before
// the return, with the title, picture and two texts; without it only the size is worked out.
QSizeF KPMSizeManager::messageSubViewSizeWithItem(const IOSBaseItemPtr &item, const ContentBlock &contentBlock,
                                                  qint64 type)
{
    Q_UNUSED(type)
    const auto attachment = item_cast<IOSChatAttachmentItem>(item);
    // An item that is not an attachment gets kind 0, so the cases for other kinds may use
    // attachment without testing it.
    const int kind = attachment ? attachment->type() : 0;
    const bool wantsContent = bool(contentBlock);

    // Stays in force for kinds without a size of their own, and for picture kinds whose picture
    // can't be loaded.
    QSizeF size(60, 60);
    QString title;
    QImage picture;
    QString text1;
    QString text2;
    // Pictures are only drawn when a caller asks for the content.
    QString pictureName = QStringLiteral("message_Dphoto");

    switch (kind) {
    case 0:
        size = QSizeF(200, 200);
        break;
    case 1:
    case 2:
    case 7:
    case 16: {
        // Loaded even when only the size is wanted, because the bubble takes its size from the
        // picture.
        picture = getAttachmentImage(item);
        if (!picture.isNull()) {
            size = attachmentImageSize(picture);
            pictureName.clear();
        }
        text1 = notNull(attachment->name());
        if (const auto video = attachment->video())
            text2 = notNull(video->strDuration());
        break;
    }
    case 3: {
        size = QSizeF(172, 32);
        auto duration = attachment->voice();
        // Without a voice entry the call duration is used. If both are missing, the size stays and
        // the texts are empty.
        if (!duration)
            duration = attachment->callDuration();
        if (duration) {
            if (duration->duration() > 0) {
                char digits[64];
                // Prints no decimals, so a duration of 12 reads as 12 followed by a closing double
                // quotation mark. A duration of 0 leaves text1 empty but still fills text2.
                std::snprintf(digits, sizeof digits, "%.f", double(duration->duration()));
                text1 = QString::fromLatin1(digits) + QChar(0x201D);
            }
            text2 = notNull(duration->strDuration());
        }
        break;
    }
    case 4:
    case 8:
        size = QSizeF(200, 65);
        pictureName = fileIconName(attachment->mediaType());
        text1 = notNull(attachment->name());
        text2 = notNull(attachment->strSize());
        break;
    case 6:
        size = QSizeF(300, 120);
        break;
    case 9:
        size = QSizeF(200, 80);
        title = NSLocalizedString(QStringLiteral("Contact Card"));
        pictureName = QStringLiteral("message_user02");
        if (const auto contact = attachment->contact()) {
            text1 = notNull(contact->name());
            text2 = notNull(contact->phone());
        }
        break;
    case 10: {
        const auto location = attachment->location();
        text1 = formatObjC(QStringLiteral("%@\n%@"), {location ? notNull(location->localInfo()) : QString(),
                                                     location ? notNull(location->domain()) : QString()});
        const qreal t = ChatText::measure(FontManager::tableViewTextFont(), 190, text1).height();
        // The text's height beyond 17 is added to a base of 150: text 51 high gives a bubble 184
        // high.
        size = QSizeF(200, t - 17 + 150);
        pictureName.clear();
        // The size doesn't depend on the map picture, so it is read only for a caller that wants
        // the content. The attachment's own thumbnail comes first, then the file at thumbPath, and
        // last the position icon.
        if (wantsContent) {
            picture = attachment->thumb();
            if (picture.isNull() && location && !location->thumbPath().isEmpty())
                picture = reduced(QImageReader(location->thumbPath()).read());
            if (picture.isNull())
                pictureName = QStringLiteral("message_position");
        }
        break;
    }
    case 11:
    case 12: {
        const auto call = attachment->callDuration();
        text1 = formatObjC(QStringLiteral("%@ %@"), {NSLocalizedString(QStringLiteral("call_Duration")),
                                                    call ? notNull(call->strDuration()) : QString()});
        // The bubble fits text1 with its padding, so the text must be complete before this call.
        size = messageContentSize(text1, true, type);
        break;
    }
    case 13:
        size = QSizeF(200, 75);
        title = NSLocalizedString(QStringLiteral("Red Packet"));
        pictureName = QStringLiteral("message_hb");
        if (const auto money = attachment->money())
            text1 = notNull(money->text());
        break;
    case 14:
        size = QSizeF(200, 75);
        title = NSLocalizedString(QStringLiteral("Transfer"));
        pictureName = QStringLiteral("message_zz");
        if (const auto money = attachment->money()) {
            text1 = notNull(money->money());
            text2 = notNull(money->text());
        }
        break;
    case 18: {
        const auto news = attachment->news();
        title = news ? notNull(news->title()) : QString();
        // The title is passed on its own and is also the start of text1, so the measured size
        // covers title and subtitle together.
        text1 = formatObjC(QStringLiteral("%@ %@"), {title, news ? notNull(news->subtitle()) : QString()});
        size = messageContentSize(text1, true, type);
        break;
    }
    default: // 5, 15, 17 and unknown kinds
        break;
    }

    if (wantsContent) {
        // Kinds that choose neither a picture nor a name, such as 3, 11 or 18, arrive here with
        // the default photo, drawn at the bubble's size.
        if (picture.isNull() && !pictureName.isEmpty())
            picture = namedImage(pictureName, size);
        contentBlock(title, picture, text1, text2);
    }
    return size;
}

QImage KPMSizeManager::getAttachmentImage(const IOSBaseItemPtr &attachment)
{
    if (!attachment)
        return {};
    ImageSource source;
    {
        QMutexLocker lock(&g_sourceMutex);
        // Copied under the lock and called after it is released: a slow load then doesn't hold up
        // other threads, and a source may itself set a new source without a deadlock.
        source = g_imageSource;
    }
    const QImage image = source ? source(attachment)
                                : PreviewPlayFunction::getAttachmentImageWithItem(attachment, DataDisplaySourceNone,
                                                                                  [](const QString &) {});
    return reduced(image);
}

QSizeF KPMSizeManager::attachmentImageSize(const QImage &image)
{
    if (image.isNull())
        return QSizeF(0, 0);
    // One side over 300 is enough for the full square: 301 by 10 gives 300 by 300, while 300 by
    // 200 keeps its size.
    if (image.width() > 300 || image.height() > 300)
        return QSizeF(300, 300);
    return QSizeF(image.size());
}

// Names a conversation. A group gives its own name in the short form if it has one, otherwise its
// members in a row. A single chat gives its name, with the identifier in brackets in the long form
// where that adds something.
QString KPMSizeManager::getSenderName(const IOSBaseItemPtr &item, bool shortForm)
{
    const auto conversation = item_cast<IOSBaseSessionItem>(item);
    if (!conversation)
        return {};
    const QString name = notNull(conversation->name());

    if (conversation->isGroup()) {
        if (shortForm && !name.isEmpty())
            return name;
        QString list;
        const auto members = conversation->members();
        for (const IOSChatMember &member : members) {
            const QString memberName = notNull(member.name());
            const QString phone = notNull(member.phone());
            const QString identifier = notNull(member.identifier());
            QString label;
            // The long form reads "Ann(123)", with the phone preferred to the identifier. The
            // short form, and members without a name, use a single text: phone, then name, then
            // identifier.
            if (!shortForm && !memberName.isEmpty()) {
                if (!phone.isEmpty())
                    label = formatObjC(QStringLiteral("%@(%@)"), {memberName, phone});
                else if (!identifier.isEmpty())
                    label = formatObjC(QStringLiteral("%@(%@)"), {memberName, identifier});
                else
                    label = memberName;
            } else {
                label = !phone.isEmpty() ? phone : (!memberName.isEmpty() ? memberName : identifier);
            }
            list = list.isEmpty() ? label : formatObjC(QStringLiteral("%@、%@"), {list, label});
        }
        return list;
    }

    const QString identifier = notNull(conversation->identifier());
    if (!name.isEmpty() && !identifier.isEmpty()) {
        QString compact;
        compact.reserve(name.size());
        // Spaces are removed from the name for the comparison only. The name "+1 555 010" then
        // contains the identifier "+1555010", and the number isn't shown a second time in
        // brackets.
        for (const QChar c : name) {
            if (!c.isSpace())
                compact += c;
        }
        if (!compact.contains(identifier)) {
            if (shortForm)
                return name;
            const auto contents = conversation->contents();
            // The first message tells whether this is a Line chat, which shows the name without
            // its identifier even in the long form.
            if (!contents.isEmpty() && item_cast<IOSLineSingleItem>(contents.first()))
                return name;
            return formatObjC(QStringLiteral("%@(%@)"), {name, identifier});
        }
    }
    // Reached when one of the two is empty or the name already contains the identifier. If both
    // are empty, the result is empty.
    return !name.isEmpty() ? name : identifier;
}

// Builds the text of a notice from a localized pattern, whose key is the message's strNotice. The
// notice type decides which values are filled in, and types without a case return the pattern as
// it stands.
QString KPMSizeManager::getNoticeContents(const IOSBaseItemPtr &item)
{
    const auto message = item_cast<IOSBaseSingleItem>(item);
    if (!message)
        return {};
    const QString key = message->strNotice();
    const QString base = key.isEmpty() ? QString() : NSLocalizedString(key);
    if (const auto whatsapp = item_cast<IOSWhatsappSingleItem>(item)) {
        // Notice types are numbered per app, so the same number can need different values here and
        // in the Viber switch: 23 takes the sender in both, while 25 has a case only here.
        switch (whatsapp->noticeType()) {
        case 20:
        case 32:
            return formatObjC(base, {message->from(), message->text()});
        case 21:
        case 22:
        case 23:
        case 24:
        case 26:
        case 29:
            return formatObjC(base, {message->from()});
        case 25:
            // The receiver comes first, and the sender stands in when there is none.
            return formatObjC(base, {message->to().isEmpty() ? message->from() : message->to(), message->text()});
        default:
            return base;
        }
    }
    if (const auto viber = item_cast<IOSViberSingleItem>(item)) {
        switch (viber->noticeType()) {
        case 20:
            // Here the sender field is itself looked up as a localization key, unlike in the cases
            // below.
            return formatObjC(base, {NSLocalizedString(message->from()), message->text()});
        case 21:
        case 23:
        case 26:
        case 29:
            return formatObjC(base, {message->from()});
        default:
            return base;
        }
    }
    return base;
}

void KPMSizeManager::setAttachmentImageSourceForTesting(ImageSource source)
{
    // Under the lock, a load on another thread copies either the old or the new source, never one
    // half replaced. An empty source brings back the normal loading.
    QMutexLocker lock(&g_sourceMutex);
    g_imageSource = std::move(source);
}
