/*
 * Works out how large each chat bubble is, what picture and texts it shows, and how senders are
 * named. Both bubble entry points go through subViewOf(), which picks a helper by attachment kind
 * and fills one SubView; two flags decide whether pictures are wanted and whether files may be
 * read. Callers that skip the files can show filePicturePlaceholder() first and fetch the real
 * picture with loadAttachmentPicture(). The one piece of shared state is the replaceable image
 * source, which is guarded by a mutex.
 */
#include "KPMSizeManager.h"

#include "PreviewPlayFunction.h"
#include "private/ChatText.h"

#include "AppShared/FontManager.h"
#include "AppShared/KPMCommonFunction.h"
#include "DataManager/DataDisplaySource.h"
#include "DataManager/DisplayText.h"

#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSBaseSingleItem.h"
#include "Sifterkit/IOSChatAttachmentItem.h"
#include "Sifterkit/IOSLineSingleItem.h"
#include "AppKit/ImageStore.h"
#include "Foundation/Localizable.h"
#include "Foundation/ObjCFormat.h"

#include <QImageReader>
#include <QMutex>

#include <cmath>
#include <cstdio>

namespace {

QMutex g_sourceMutex;
KPMSizeManager::ImageSource g_imageSource;

QString notNull(const QString &text)
{
    return KPMCommonFunction::returnNotNullString(QVariant(text));
}

// Pictures are kept at most this large: enough for a 300-point bubble on a
// display of pixel ratio 2, and far less memory than a full photo.
constexpr int kMaxPictureSide = 600;

QImage reduced(const QImage &image)
{
    // Pictures already within the limit are returned untouched; a 4000 by 3000 one becomes 600 by
    // 450.
    if (image.isNull() || (image.width() <= kMaxPictureSide && image.height() <= kMaxPictureSide))
        return image;
    return image.scaled(kMaxPictureSide, kMaxPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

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
    // 300 is the widest a message's text may run before it wraps.
    return messageContentSize(text, 300, isBubble, type);
}

QSizeF KPMSizeManager::messageContentSize(const QString &text, qreal maxWidth, bool isBubble, qint64 type)
{
    Q_UNUSED(type)
    QSizeF size = ChatText::measure(FontManager::tableViewTextFont(), maxWidth, text);
    // A bubble adds its padding before rounding: text of 100.3 by 17 becomes 120.3 by 33, then 121
    // by 33.
    if (isBubble)
        size += QSizeF(20, 16);
    // Rounding up keeps the last glyph or line from being cut. The narrowing to float drops tiny
    // double errors, so 120.0000000001 stays 120 and does not become 121.
    return QSizeF(std::ceil(float(size.width())), std::ceil(float(size.height())));
}

QImage KPMSizeManager::defaultImage(const QSizeF &size)
{
    return namedImage(QStringLiteral("message_Dphoto"), size);
}

namespace {

// What an attachment's bubble shows and its size, filled by kind.
struct SubView
{
    // The size that remains for kinds whose case sets none.
    QSizeF size {60, 60};
    QString title;
    QImage picture;
    QString text1;
    QString text2;
    // Pictures are only drawn when a caller asks for the content.
    QString pictureName = QStringLiteral("message_Dphoto");
};

bool hasImageSourceForTesting()
{
    // With a replacement source installed, sizes have to come from its pictures, so pictureView()
    // then skips the shortcut through the file header.
    QMutexLocker lock(&g_sourceMutex);
    return bool(g_imageSource);
}

// Photos, videos, stickers and animations: the picture at its size. Sizing
// alone reads the size from the local file's header: rows are sized as they
// load, and decoding every picture then would stall the pane.
void pictureView(SubView &v, const IOSBaseItemPtr &item, const IOSChatAttachmentItem &attachment,
    bool wantsContent, bool readFiles)
{
    v.text1 = notNull(attachment.name());
    if (const auto video = attachment.video())
        v.text2 = notNull(video->strDuration());
    if (!readFiles) {
        // An empty name stops subViewOf() from drawing the default picture, so the caller gets the
        // texts and a null image.
        v.pictureName.clear();
        return;
    }
    // When content is wanted the size is left invalid on purpose, which leads to the branch that
    // loads the picture. A header that can't be read ends there as well.
    const QSize fileSize = wantsContent || hasImageSourceForTesting()
        ? QSize()
        : PreviewPlayFunction::readImageFileSize(
            KPMCommonFunction::valueForKeyWithData(item, QStringLiteral("localPath")).toString());
    if (fileSize.isValid()) {
        v.size = KPMSizeManager::attachmentImageSize(fileSize);
        v.pictureName.clear();
    } else {
        v.picture = KPMSizeManager::getAttachmentImage(item);
        if (!v.picture.isNull()) {
            // Using the reduced picture does not change the bubble: anything cut down to 600 on
            // its longer side is still over 300 and gets the same 300 by 300 as its full size
            // would.
            v.size = KPMSizeManager::attachmentImageSize(v.picture);
            v.pictureName.clear();
        }
    }
}

// A voice message (or a call's length): seconds and the written duration.
void voiceView(SubView &v, const IOSChatAttachmentItem &attachment)
{
    v.size = QSizeF(172, 32);
    auto duration = attachment.voice();
    // The call's length stands in when there is no voice record. With neither, the bubble keeps
    // its fixed size and empty texts.
    if (!duration)
        duration = attachment.callDuration();
    if (!duration)
        return;
    if (duration->duration() > 0) {
        char digits[64];
        // The format prints no decimals, so a duration of 12 reads 12 followed by a closing quote
        // mark. A zero or negative duration leaves this text empty.
        std::snprintf(digits, sizeof digits, "%.f", double(duration->duration()));
        v.text1 = QString::fromLatin1(digits) + QChar(0x201D);
    }
    v.text2 = notNull(duration->strDuration());
}

void fileView(SubView &v, const IOSChatAttachmentItem &attachment)
{
    v.size = QSizeF(200, 65);
    v.pictureName = fileIconName(attachment.mediaType());
    v.text1 = notNull(attachment.name());
    v.text2 = notNull(attachment.strSize());
}

void contactView(SubView &v, const IOSChatAttachmentItem &attachment)
{
    v.size = QSizeF(200, 80);
    v.title = NSLocalizedString(QStringLiteral("Contact Card"));
    v.pictureName = QStringLiteral("message_user02");
    if (const auto contact = attachment.contact()) {
        v.text1 = notNull(contact->name());
        v.text2 = notNull(contact->phone());
    }
}

// The map of a shared place: its thumbnail, in memory or in a file.
QImage locationMap(const IOSChatAttachmentItem &attachment)
{
    QImage map = attachment.thumb();
    const auto location = attachment.location();
    // The file is read only when the record holds no map in memory, and the result is reduced like
    // other pictures.
    if (map.isNull() && location && !location->thumbPath().isEmpty())
        map = reduced(QImageReader(location->thumbPath()).read());
    return map;
}

// A shared place: its address over the map picture (or the place icon).
void locationView(SubView &v, const IOSChatAttachmentItem &attachment, bool wantsContent, bool readFiles)
{
    const auto location = attachment.location();
    v.text1 = formatObjC(QStringLiteral("%@\n%@"),
        {location ? notNull(location->localInfo()) : QString(),
            location ? notNull(location->domain()) : QString()});
    // The bubble grows with its wrapped address: a text measured 34 high gives 34 - 17 + 150 =
    // 167.
    const qreal t = ChatText::measure(FontManager::tableViewTextFont(), 190, v.text1).height();
    v.size = QSizeF(200, t - 17 + 150);
    v.pictureName.clear();
    // The size depends on the text alone, so a sizing pass returns before any map is loaded. With
    // files off, the picture stays null and no icon takes its place.
    if (!wantsContent || !readFiles)
        return;
    v.picture = locationMap(attachment);
    if (v.picture.isNull())
        v.pictureName = QStringLiteral("message_position");
}

void callView(SubView &v, const IOSChatAttachmentItem &attachment, qint64 type)
{
    const auto call = attachment.callDuration();
    // The bubble is sized from this text, so the text has to be complete before the measuring
    // below.
    v.text1 = formatObjC(QStringLiteral("%@ %@"),
        {NSLocalizedString(QStringLiteral("call_Duration")),
            call ? notNull(call->strDuration()) : QString()});
    v.size = KPMSizeManager::messageContentSize(v.text1, true, type);
}

// A red packet (13) or a transfer (14).
void moneyView(SubView &v, const IOSChatAttachmentItem &attachment, int kind)
{
    v.size = QSizeF(200, 75);
    const auto money = attachment.money();
    // Both kinds share one size. A packet fills only the first text, while a transfer puts the
    // amount first and its note second.
    if (kind == 13) {
        v.title = NSLocalizedString(QStringLiteral("Red Packet"));
        v.pictureName = QStringLiteral("message_hb");
        if (money)
            v.text1 = notNull(money->text());
        return;
    }
    v.title = NSLocalizedString(QStringLiteral("Transfer"));
    v.pictureName = QStringLiteral("message_zz");
    if (money) {
        v.text1 = notNull(money->money());
        v.text2 = notNull(money->text());
    }
}

void newsView(SubView &v, const IOSChatAttachmentItem &attachment, qint64 type)
{
    const auto news = attachment.news();
    v.title = news ? notNull(news->title()) : QString();
    // The title is repeated inside this text because the bubble's size is measured from this
    // string alone.
    v.text1 = formatObjC(QStringLiteral("%@ %@"), {v.title, news ? notNull(news->subtitle()) : QString()});
    v.size = KPMSizeManager::messageContentSize(v.text1, true, type);
}

} // namespace

namespace {

// The size and content of an attachment's bubble; files are read only with
// readFiles.
SubView subViewOf(const IOSBaseItemPtr &item, bool wantsContent, bool readFiles, qint64 type)
{
    const auto attachment = item_cast<IOSChatAttachmentItem>(item);
    // An item that is null or not a chat attachment counts as kind 0. That case does not touch the
    // pointer, so the cases below can dereference it.
    const int kind = attachment ? attachment->type() : 0;
    SubView v;
    switch (kind) {
    case 0:
        v.size = QSizeF(200, 200);
        break;
    case 1:
    case 2:
    case 7:
    case 16:
        pictureView(v, item, *attachment, wantsContent, readFiles);
        break;
    case 3:
        voiceView(v, *attachment);
        break;
    case 4:
    case 8:
        fileView(v, *attachment);
        break;
    case 6:
        v.size = QSizeF(300, 120);
        break;
    case 9:
        contactView(v, *attachment);
        break;
    case 10:
        locationView(v, *attachment, wantsContent, readFiles);
        break;
    case 11:
    case 12:
        callView(v, *attachment, type);
        break;
    case 13:
    case 14:
        moneyView(v, *attachment, kind);
        break;
    case 18:
        newsView(v, *attachment, type);
        break;
    default: // 5, 15, 17 and unknown kinds
        break;
    }
    // Runs after the helpers because the default picture is rendered at the bubble's final size. A
    // picture already loaded, or a name the helper cleared, leaves things as they are.
    if (wantsContent && v.picture.isNull() && !v.pictureName.isEmpty())
        v.picture = namedImage(v.pictureName, v.size);
    return v;
}

} // namespace

QSizeF KPMSizeManager::messageSubViewSizeWithItem(
    const IOSBaseItemPtr &item, const ContentBlock &contentBlock, qint64 type)
{
    // Passing a block also chooses the costlier path that loads pictures; without one only the
    // size is worked out. The block is called before this method returns.
    const bool wantsContent = bool(contentBlock);
    const SubView v = subViewOf(item, wantsContent, true, type);
    if (wantsContent)
        contentBlock(v.title, v.picture, v.text1, v.text2);
    return v.size;
}

void KPMSizeManager::messageSubViewContentWithItem(
    const IOSBaseItemPtr &item, const ContentBlock &contentBlock)
{
    if (!contentBlock)
        return;
    // Files stay unread here, so attachments with a file picture deliver a null image along with
    // their texts. The size is discarded, so the type passed does not matter.
    const SubView v = subViewOf(item, true, false, 0);
    contentBlock(v.title, v.picture, v.text1, v.text2);
}

bool KPMSizeManager::hasFilePicture(int kind)
{
    // These are the kinds for which subViewOf() passes readFiles on. A kind added there has to be
    // added here too, or its picture would never be fetched later.
    return kind == 1 || kind == 2 || kind == 7 || kind == 16 || kind == 10;
}

QImage KPMSizeManager::loadAttachmentPicture(const IOSBaseItemPtr &item)
{
    const auto attachment = item_cast<IOSChatAttachmentItem>(item);
    if (!attachment || !hasFilePicture(attachment->type()))
        return {};
    // A place takes its map from the record or its thumbnail file; the other kinds go through the
    // image source.
    if (attachment->type() == 10)
        return locationMap(*attachment);
    return getAttachmentImage(item);
}

QImage KPMSizeManager::filePicturePlaceholder(int kind, const QSizeF &size)
{
    // Matches what the bubble shows when loading fails: the place icon at its natural size for a
    // map, the default picture at the given size for the rest.
    if (kind == 10)
        return namedImage(QStringLiteral("message_position"), size);
    return defaultImage(size);
}

QImage KPMSizeManager::getAttachmentImage(const IOSBaseItemPtr &attachment)
{
    if (!attachment)
        return {};
    ImageSource source;
    {
        QMutexLocker lock(&g_sourceMutex);
        // The source is copied under the lock and called outside it, so a slow decode does not
        // block other threads and a source may itself call the setter without a deadlock.
        source = g_imageSource;
    }
    const QImage image = source ? source(attachment)
                                : PreviewPlayFunction::getAttachmentImageWithItem(
                                    attachment, DataDisplaySourceNone, [](const QString &) {});
    return reduced(image);
}

QSizeF KPMSizeManager::attachmentImageSize(const QImage &image)
{
    return attachmentImageSize(image.size());
}

QSizeF KPMSizeManager::attachmentImageSize(const QSize &size)
{
    // An image that failed to load has an empty size and ends up as 0 by 0.
    if (size.isEmpty())
        return QSizeF(0, 0);
    // Being over 300 on one side is enough to get the square: 400 by 100 gives 300 by 300, while
    // 300 by 200 keeps its size.
    if (size.width() > 300 || size.height() > 300)
        return QSizeF(300, 300);
    return QSizeF(size);
}

QString KPMSizeManager::getSenderName(const IOSBaseItemPtr &item, bool shortForm)
{
    const auto conversation = item_cast<IOSBaseSessionItem>(item);
    if (!conversation)
        return {};
    const QString name = notNull(conversation->name());

    if (conversation->isGroup()) {
        // A named group is shown by its name only in the short form; the long form lists the
        // members even when a name exists.
        if (shortForm && !name.isEmpty())
            return name;
        QString list;
        const auto members = conversation->members();
        for (const IOSChatMember &member : members) {
            const QString memberName = notNull(member.name());
            const QString phone = notNull(member.phone());
            const QString identifier = notNull(member.identifier());
            QString label;
            if (!shortForm && !memberName.isEmpty()) {
                // The long form prefers the phone in brackets, then the identifier, then the bare
                // name: "Ann(555)" or "Ann".
                if (!phone.isEmpty())
                    label = formatObjC(QStringLiteral("%@(%@)"), {memberName, phone});
                else if (!identifier.isEmpty())
                    label = formatObjC(QStringLiteral("%@(%@)"), {memberName, identifier});
                else
                    label = memberName;
            } else {
                // The short form, and any member without a name, shows a single value: the phone
                // if there is one, then the name, then the identifier.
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
        // Whitespace is stripped because a name may be the number itself with spaces. "+1 555
        // 0100" contains "+15550100" once compacted, so the identifier is not repeated in brackets
        // after it.
        for (const QChar c : name) {
            if (!c.isSpace())
                compact += c;
        }
        if (!compact.contains(identifier)) {
            if (shortForm)
                return name;
            const auto contents = conversation->contents();
            // Conversations whose first message is a Line item show the name alone; others get the
            // identifier in brackets.
            if (!contents.isEmpty() && item_cast<IOSLineSingleItem>(contents.first()))
                return name;
            return formatObjC(QStringLiteral("%@(%@)"), {name, identifier});
        }
    }
    // Reached when one of the two is empty or the name already holds the identifier. With both
    // empty the result is empty.
    return !name.isEmpty() ? name : identifier;
}

QString KPMSizeManager::getNoticeContents(const IOSBaseItemPtr &item)
{
    const auto message = item_cast<IOSBaseSingleItem>(item);
    // An item that is not a message gives an empty string.
    return message ? DisplayText::noticeText(*message) : QString();
}

void KPMSizeManager::setAttachmentImageSourceForTesting(ImageSource source)
{
    QMutexLocker lock(&g_sourceMutex);
    // Setting an empty function brings back the normal loading through PreviewPlayFunction.
    g_imageSource = std::move(source);
}
