#pragma once

#include "Sifterkit/IOSBaseItem.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <functional>

// Chat sizing and naming: the size of a text bubble, the size of an
// attachment's bubble with what it shows, the name a conversation is shown
// under and the text of a notice. Stateless; any thread. Sizing reads only
// file headers; the pictures that come from files are read by
// loadAttachmentPicture(), on the chat pane's picture worker.
class KPMSizeManager
{
public:
    KPMSizeManager() = delete;

    // What an attachment's bubble shows: a title, a picture and two texts.
    using ContentBlock = std::function<void(
        const QString &title, const QImage &picture, const QString &text1, const QString &text2)>;

    // The text in the list text font within the width (300 when not given),
    // plus the bubble's margins (20 × 16) with isBubble; each side rounded up.
    // type does not change the result.
    static QSizeF messageContentSize(const QString &text, bool isBubble, qint64 type);
    static QSizeF messageContentSize(const QString &text, qreal maxWidth, bool isBubble, qint64 type);

    // Size of the bubble content of a chat attachment (IOSChatAttachmentItem)
    // by its kind. contentBlock, when given, is called once before returning
    // with the title, picture and texts the bubble shows. type does not change
    // the result.
    static QSizeF messageSubViewSizeWithItem(
        const IOSBaseItemPtr &attachment, const ContentBlock &contentBlock, qint64 type);
    // What the bubble of a chat attachment shows, reading no file: the
    // picture is null for the kinds whose picture comes from a file
    // (hasFilePicture), icons are drawn from the application's images.
    static void messageSubViewContentWithItem(
        const IOSBaseItemPtr &attachment, const ContentBlock &contentBlock);
    // Whether the bubble of an attachment of the kind shows a picture read
    // from a file (photos, videos, stickers, animations, a place's map).
    static bool hasFilePicture(int kind);
    // That picture (see getAttachmentImage; a place's map from its thumbnail),
    // or a null image. Reads and decodes files: never on the GUI thread.
    static QImage loadAttachmentPicture(const IOSBaseItemPtr &attachment);
    // What a bubble of the kind and content size shows while its file picture
    // loads, or when it has none: the default picture, or a place's icon.
    static QImage filePicturePlaceholder(int kind, const QSizeF &size);

    // The attachment's picture (local file, else thumbnail, else a device
    // copy), or a null image. Large pictures come reduced, proportions kept.
    static QImage getAttachmentImage(const IOSBaseItemPtr &attachment);
    // The size a picture is shown at: 300 × 300 when either side is above 300,
    // else its own size.
    static QSizeF attachmentImageSize(const QImage &image);
    static QSizeF attachmentImageSize(const QSize &size);

    // The name under which a conversation (IOSBaseSessionItem) is shown.
    static QString getSenderName(const IOSBaseItemPtr &conversation, bool shortForm);
    // The text of a notice message.
    static QString getNoticeContents(const IOSBaseItemPtr &message);

    // The default picture of a bubble of the size.
    static QImage defaultImage(const QSizeF &size);

    // Tests: where attachment pictures come from (empty: the preview functions).
    using ImageSource = std::function<QImage(const IOSBaseItemPtr &attachment)>;
    static void setAttachmentImageSourceForTesting(ImageSource source);
};
