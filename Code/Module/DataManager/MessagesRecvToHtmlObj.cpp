/*
 * Writes selected chat sessions as one HTML page with a media folder beside it. recoverData() sets
 * up the page, then passes the sessions, directly or account by account, to writeSessionTohtml(),
 * which puts the icons in place and lets one MessageWriter write each message. The writer adds
 * markup to the shared HtmlBase and copies attachments into the media folder, linking them by the
 * name the copy received. Begin and end calls must pair up in order, and the page is saved only at
 * the end. The numbers of sessions due and written, with the cancel flag, decide the result.
 */
#include "MessagesRecvToHtmlObj.h"

#include "DisplayText.h"
#include "ExportPath.h"
#include "HtmlBase.h"

#include "Sifterkit/IOSAccountItem.h"
#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSBaseSingleItem.h"
#include "Sifterkit/IOSChatAttachmentItem.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/Localizable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

// Font colours that tell deleted entries from existing ones, for sessions and messages alike. The
// "Not Delivered" line uses the deleted colour as well.
const QString kDeletedColor = HtmlBase::rowColour(true, HtmlBase::RowPalette::Person);
const QString kExistingColor = HtmlBase::rowColour(false, HtmlBase::RowPalette::Person);
// Stands in wherever an attachment has no usable copy to show or link to.
const QString kPlaceholder = QStringLiteral("message_Dphoto.png");
const QString kPreviewVideo = QStringLiteral("preview_video.png");
const QString kPlayMark = QStringLiteral("play_pre.png");

// Icons of the page, from the application's resources.
const QStringList &resourceImages()
{
    // An icon that the page refers to must be listed here, because this list is what
    // writeSessionTohtml copies into the media folder.
    static const QStringList names = {
        QStringLiteral("red_packet.png"),
        QStringLiteral("money_transfer.png"),
        QStringLiteral("location.png"),
        QStringLiteral("pic_Talk_self.png"),
        QStringLiteral("pic_Talk.png"),
        QStringLiteral("pic_txt.png"),
        kPlaceholder,
        QStringLiteral("video_call.png"),
        QStringLiteral("user.png"),
        kPreviewVideo,
        kPlayMark,
    };
    return names;
}

QString resourcePath(const QString &fileName)
{
    return QStringLiteral(":/Images/ChatExport/") + fileName;
}

// Copies one icon into the media folder unless a file of that name is there.
void copyResourceImage(const QString &fileName, const QString &mediaPath)
{
    const QString target = mediaPath + QLatin1Char('/') + fileName;
    // exists() follows a link and answers no when its target is gone; the second test makes such a
    // link count as a taken name too.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        return;
    // The owner may read and write the icon and others may read it, whatever permissions the copy
    // started with.
    if (ExportPath::copyContents(resourcePath(fileName), target))
        QFile::setPermissions(
            target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

QString imgAttribute(const QString &fileName)
{
    return QStringLiteral("src=\"") + HtmlBase::mediaReference(fileName) + QStringLiteral("\" alt=\"\"");
}

bool fileExists(const QString &path)
{
    // A folder does not count, so callers can go on to copy the path as a file.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// Writes one message of a session into the page.
class MessageWriter
{
public:
    // Keeps a reference to the page, which must outlive the writer.
    MessageWriter(HtmlBase &html, const QString &mediaPath)
        : m_html(html)
        , m_media(mediaPath)
    { }

    // Writes the text as it is given, so callers must escape it first. The font element is closed
    // before the paragraph that holds it.
    void colouredParagraph(const QString &attribute, const QString &color, const QString &escapedText)
    {
        m_html.pBeginWithAttribute(attribute);
        m_html.fontBeginWithAttribute(color);
        m_html.writeShowString(escapedText);
        m_html.fontEnd();
        m_html.pEnd();
    }

    // Writes the parts of a message in reading order: notice, date, sender, attachments, then
    // text. The colour is chosen once from the deleted state and handed on to the parts.
    void writeMessage(const IOSBaseSingleItem &message)
    {
        const QString color = message.isDeleted() != 0 ? kDeletedColor : kExistingColor;
        if (message.isNotice())
            colouredParagraph(QStringLiteral("align=\"center\""), color,
                HtmlBase::escape(DisplayText::noticeText(message)));
        colouredParagraph(QStringLiteral("align=\"center\""), color, HtmlBase::escape(message.strSendDate()));
        // A notice says who did it in its own text; it has no sender line.
        if (message.isReceived() && !message.isNotice())
            colouredParagraph(QStringLiteral("align=\"left\""), color, HtmlBase::escape(message.from()));

        if (message.isAttachment()) {
            // Every attachment of the message, then its text (a captioned
            // picture writes its caption itself).
            bool captioned = false;
            for (const auto &attachment : attachmentsOf(message)) {
                writeAttachment(message, *attachment, color);
                // Collected over all attachments, so one captioned picture among several is enough
                // to keep the text from being written again below.
                captioned |= attachment->type() == ChatAttachmentKindPicture3;
            }
            if (captioned)
                return;
        }
        if (message.text().isEmpty())
            return;
        // Message text may span several lines, so it is escaped with its breaks kept; the date and
        // sender use the plain escape.
        colouredParagraph(textBubble(message), color, HtmlBase::escapeWithBreaks(message.text()));
        // Asked only for sent messages; a received one has no delivery state to show.
        if (!message.isSendSuccess() && !message.isReceived()) {
            m_html.pBeginWithAttribute(QStringLiteral("align=\"right\""));
            m_html.fontBeginWithAttribute(kDeletedColor);
            m_html.writeShowString(HtmlBase::escape(NSLocalizedString(QStringLiteral("Not Delivered"))));
            m_html.fontEnd();
            m_html.pEnd();
        }
    }

private:
    static QList<IOSChatAttachmentItemPtr> attachmentsOf(const IOSBaseSingleItem &message)
    {
        QList<IOSChatAttachmentItemPtr> list;
        for (const IOSBaseItemPtr &item : message.attachments()) {
            if (auto attachment = item_cast<IOSChatAttachmentItem>(item))
                list.append(attachment);
        }
        // The single attachment is used only when the list gives none, so a message that offers
        // both does not show the same one twice.
        if (list.isEmpty() && message.attachment())
            list.append(message.attachment());
        return list;
    }

    // Picks the bubble class that styleBlock() defines: grey on the left for received messages,
    // blue for a sent iMessage and green for other sent ones. The class names here and there must
    // stay the same.
    static QString bubble(const IOSBaseSingleItem &m)
    {
        if (m.isReceived())
            return QStringLiteral("class='triangle-isosceles'");
        return m.isiMessage() ? QStringLiteral("class='triangle-isosceles3'")
                              : QStringLiteral("class='triangle-isosceles2'");
    }
    // As bubble(), but a sent text is explicitly aligned left inside its bubble, which the style
    // shifts to the right.
    static QString textBubble(const IOSBaseSingleItem &m)
    {
        if (m.isReceived())
            return QStringLiteral("class='triangle-isosceles'");
        return m.isiMessage() ? QStringLiteral("align=\"left\" class='triangle-isosceles3'")
                              : QStringLiteral("align=\"left\" class='triangle-isosceles2'");
    }
    // As bubble(), but the content is aligned to the side of the speaker; used for short lines
    // such as durations.
    static QString sideBubble(const IOSBaseSingleItem &m)
    {
        if (m.isReceived())
            return QStringLiteral("align=\"left\" class='triangle-isosceles'");
        return m.isiMessage() ? QStringLiteral("align=\"right\" class='triangle-isosceles3'")
                              : QStringLiteral("align=\"right\" class='triangle-isosceles2'");
    }

    // Copies source under name into the media folder; the copy's file name,
    // or empty when nothing was copied.
    QString copyNamed(const QString &source, const QString &name)
    {
        // A missing source gives an empty name, which the callers turn into a placeholder, a
        // preview or no link.
        if (!fileExists(source))
            return QString();
        // The name is read back from the path of the copy and not taken from the argument, so the
        // link follows the copy if it was stored under another name.
        const QString copy = m_html.copyAttachmentPath(source, name, m_media);
        return copy.isEmpty() ? QString() : QFileInfo(copy).fileName();
    }

    // "Copy the file": the attachment's own file under its name, when it exists.
    QString copyAttachmentFile(const IOSChatAttachmentItem &a) { return copyNamed(a.localPath(), a.name()); }

    void image(const QString &fileName) { m_html.imgWithAttribute(imgAttribute(fileName)); }

    void fontText(const QString &color, const QString &escapedText)
    {
        m_html.fontBeginWithAttribute(color);
        m_html.writeShowString(escapedText);
        m_html.fontEnd();
    }

    void writePicture(const IOSBaseSingleItem &m, const IOSChatAttachmentItem &a)
    {
        m_html.tableBeginWithAttribute(bubble(m));
        // The full picture is preferred and the thumbnail is the second choice; if neither file
        // exists the placeholder is shown.
        QString source = a.localPath();
        if (!fileExists(source))
            source = a.thumbPath();
        QString shown;
        if (fileExists(source)) {
            // A picture without its own name takes that of its file, and one without an extension
            // gets ".png", so "IMG_1" becomes "IMG_1.png" before replacePicExtension sees it.
            QString name = a.name().isEmpty() ? QFileInfo(source).fileName() : a.name();
            if (QFileInfo(name).suffix().isEmpty())
                name += QStringLiteral(".png");
            shown = copyNamed(source, ExportPath::replacePicExtension(name));
        }
        if (shown.isEmpty())
            shown = kPlaceholder;
        m_html.trBeginWithAttribute(QStringLiteral("align=center"));
        m_html.tdBeginWithAttribute(QStringLiteral("class=\"myimg\""));
        // Links to the same file that is shown, so a click opens the picture in a new tab at its
        // own size.
        m_html.aBeginWithAttribute(
            QStringLiteral("href='") + HtmlBase::mediaReference(shown) + QStringLiteral("' target='_blank'"));
        image(shown);
        m_html.aEnd();
        m_html.tdEnd();
        m_html.trEnd();
        m_html.tableEnd();
    }

    void writeVideo(const IOSBaseSingleItem &m, const IOSChatAttachmentItem &a)
    {
        m_html.tableBeginWithAttribute(bubble(m));
        QString link = copyAttachmentFile(a);
        QString preview = kPreviewVideo;
        if (fileExists(a.thumbPath())) {
            // The extension is added behind the full video name: "clip.mov" gives the preview
            // "clip.mov.png", which cannot clash with the video copied just before.
            const QString base = a.name().isEmpty() ? QFileInfo(a.thumbPath()).fileName() : a.name();
            const QString thumb = copyNamed(a.thumbPath(), base + QStringLiteral(".png"));
            if (!thumb.isEmpty())
                preview = thumb;
        }
        // Without a copied video the link leads to the preview image, so the href is never empty.
        if (link.isEmpty())
            link = preview;
        copyResourceImage(kPlayMark, m_media);
        m_html.trBeginWithAttribute(QStringLiteral("align=center"));
        m_html.tdBeginWithAttribute(QStringLiteral("class=\"myimg\""));
        // The relative position makes this block the frame for the play mark, which is placed
        // absolutely over the preview.
        m_html.divBeginWithAttribute(QStringLiteral("style=\"position:relative;\""));
        m_html.aBeginWithAttribute(
            QStringLiteral("href='") + HtmlBase::mediaReference(link) + QStringLiteral("'"));
        image(preview);
        // arg() applies to the last literal only, so percent signs in the media reference are not
        // taken for place markers. The "50% -" in the literal is no marker either, as no digit
        // follows the sign; only "%1" is replaced, giving "left:69px".
        m_html.imgWithAttribute(QStringLiteral("src=\"") + HtmlBase::mediaReference(kPlayMark)
            + QStringLiteral("\" style=\"position:absolute;left:%1px;top:calc(50% - 16px);\" ").arg(69));
        m_html.aEnd();
        m_html.divEnd();
        m_html.tdEnd();
        m_html.trEnd();
        m_html.tableEnd();
    }

    // Name and size of a file, with the file icon (linked to linkTarget when given).
    void writeFileTable(const IOSBaseSingleItem &m, const IOSChatAttachmentItem &a, const QString &color,
        const QString &linkTarget)
    {
        m_html.tableBeginWithAttribute(bubble(m));
        m_html.trBeginWithAttribute(QString());
        m_html.tdBeginWithAttribute(QString());
        fontText(color, HtmlBase::escape(a.name()));
        m_html.tdEnd();
        // The icon cell spans both rows, so the second row holds just the size.
        m_html.tdBeginWithAttribute(QStringLiteral("rowspan=2"));
        if (!linkTarget.isEmpty())
            m_html.aBeginWithAttribute(
                QStringLiteral("href='") + HtmlBase::mediaReference(linkTarget) + QStringLiteral("'"));
        image(QStringLiteral("pic_txt.png"));
        // Uses the same condition as the opening above; the link element must be closed only if it
        // was opened.
        if (!linkTarget.isEmpty())
            m_html.aEnd();
        m_html.tdEnd();
        m_html.trEnd();
        m_html.trBeginWithAttribute(QString());
        m_html.tdBeginWithAttribute(QString());
        fontText(color, HtmlBase::escape(a.strSize()));
        m_html.tdEnd();
        m_html.trEnd();
        m_html.tableEnd();
    }

    // A duration beside an icon: icon first for received messages, last for sent ones.
    void writeDurationWithIcon(
        const IOSBaseSingleItem &m, const QString &color, const QString &duration, const QString &icon)
    {
        m_html.pBeginWithAttribute(sideBubble(m));
        if (m.isReceived())
            image(icon);
        fontText(color, HtmlBase::escape(duration));
        if (!m.isReceived())
            image(icon);
        m_html.pEnd();
    }

    // Each kind writes its own complete block and closes it before returning. Details such as
    // voice, contact or money may be absent; the text is then empty but the block is still
    // written.
    void writeAttachment(const IOSBaseSingleItem &m, const IOSChatAttachmentItem &a, const QString &color)
    {
        switch (a.type()) {
        case ChatAttachmentKindPicture:
        case ChatAttachmentKindPicture2:
            writePicture(m, a);
            break;
        case ChatAttachmentKindVideo:
            writeVideo(m, a);
            break;
        case ChatAttachmentKindVoice: {
            // The recording goes into the media folder without a link; the page shows only its
            // duration and an icon.
            copyAttachmentFile(a);
            const QString duration = a.voice() ? a.voice()->strDuration() : QString();
            writeDurationWithIcon(m, color, duration,
                m.isReceived() ? QStringLiteral("pic_Talk.png") : QStringLiteral("pic_Talk_self.png"));
            break;
        }
        case ChatAttachmentKindFile:
            // Copied but not linked: the empty link target makes writeFileTable leave the icon
            // plain.
            copyAttachmentFile(a);
            writeFileTable(m, a, color, QString());
            break;
        case ChatAttachmentKindFile2: {
            QString target = copyAttachmentFile(a);
            // A missing file links to the placeholder, since an empty target would remove the link
            // altogether.
            if (target.isEmpty())
                target = kPlaceholder;
            writeFileTable(m, a, color, target);
            break;
        }
        case ChatAttachmentKindContact:
            copyAttachmentFile(a);
            m_html.pBeginWithAttribute(bubble(m));
            image(QStringLiteral("user.png"));
            fontText(color, HtmlBase::escape(a.contact() ? a.contact()->name() : QString()));
            m_html.pEnd();
            break;
        case ChatAttachmentKindLocation:
            // The place text comes first and the icon on a line below it; no file is copied for a
            // location.
            m_html.pBeginWithAttribute(
                m.isReceived() ? QStringLiteral("align=\"left\"") : QStringLiteral("align=\"right\""));
            fontText(color, HtmlBase::escape(a.location() ? a.location()->localInfo() : QString()));
            m_html.br();
            image(QStringLiteral("location.png"));
            m_html.pEnd();
            break;
        case ChatAttachmentKindCall: {
            const QString duration = a.callDuration() ? a.callDuration()->strDuration() : QString();
            m_html.pBeginWithAttribute(sideBubble(m));
            fontText(color,
                HtmlBase::escape(
                    NSLocalizedString(QStringLiteral("Duration")) + QLatin1Char(' ') + duration));
            m_html.pEnd();
            break;
        }
        case ChatAttachmentKindCall2:
            writeDurationWithIcon(m, color, a.callDuration() ? a.callDuration()->strDuration() : QString(),
                QStringLiteral("video_call.png"));
            break;
        case ChatAttachmentKindRedPacket:
        case ChatAttachmentKindTransfer:
            // The outer block is the frame, and the inner one lays two lines of text over the
            // image, 15px from its top and 60px from its left. Both blocks are closed below, the
            // inner one first.
            m_html.divBeginWithAttribute(m.isReceived()
                    ? QStringLiteral("align=\"left\" style=\"position:relative;\"")
                    : QStringLiteral("style=\"position:relative;\""));
            image(a.type() == ChatAttachmentKindRedPacket ? QStringLiteral("red_packet.png")
                                                          : QStringLiteral("money_transfer.png"));
            m_html.divBeginWithAttribute(
                QStringLiteral("style=\"position:absolute;top:15px;left:60px; font-size:10px;\""));
            m_html.writeShowString(HtmlBase::escape(a.money() ? a.money()->text() : QString()));
            m_html.br();
            m_html.writeShowString(HtmlBase::escape(a.money() ? a.money()->money() : QString()));
            m_html.divEnd();
            m_html.divEnd();
            break;
        case ChatAttachmentKindPicture3:
            copyAttachmentFile(a);
            m_html.tableBeginWithAttribute(bubble(m));
            m_html.trBeginWithAttribute(QStringLiteral("align=center"));
            m_html.tdBeginWithAttribute(QString());
            image(kPlaceholder);
            m_html.tdEnd();
            m_html.trEnd();
            // The caption is the text of the message itself, written inside the picture's table;
            // writeMessage then leaves out its own text bubble. An empty caption adds no row.
            if (!m.text().isEmpty()) {
                m_html.trBeginWithAttribute(QString());
                m_html.tdBeginWithAttribute(QString());
                fontText(color, HtmlBase::escapeWithBreaks(m.text()));
                m_html.tdEnd();
                m_html.trEnd();
            }
            m_html.tableEnd();
            break;
        case ChatAttachmentKindNews:
            m_html.tableBeginWithAttribute(bubble(m));
            // The title decides: without one neither title nor subtitle is written and the table
            // has no rows.
            if (a.news() && !a.news()->title().isEmpty()) {
                for (const QString &line : {a.news()->title(), a.news()->subtitle()}) {
                    m_html.trBeginWithAttribute(QString());
                    m_html.tdBeginWithAttribute(QString());
                    fontText(color, HtmlBase::escape(line));
                    m_html.tdEnd();
                    m_html.trEnd();
                }
            }
            m_html.tableEnd();
            break;
        default:
            // Kinds without a body: the notice, date and sender lines say it all.
            break;
        }
    }

    HtmlBase &m_html;
    QString m_media;
};

// Builds the rule for a bubble's body. The order of the background declarations matters: a browser
// keeps the last one it understands, so the plain colour comes first as the fallback, then the
// prefixed gradients and the standard one last. afterWidth is empty or holds extra declarations,
// such as the shift to the right.
QString bubbleRule(const QString &selector, const QString &from, const QString &to, const QString &width,
    const QString &afterWidth, const QString &padding)
{
    return selector + QStringLiteral(" {background:") + from
        + QStringLiteral("; word-wrap:break-word; width:") + width + QStringLiteral(";") + afterWidth
        + QStringLiteral(" position:relative; ") + padding
        + QStringLiteral(" margin:1em 0 3em; background:-webkit-gradient(linear, 0 0, 0 100, from(") + from
        + QStringLiteral("), to(") + to + QStringLiteral(")); background:-moz-linear-gradient(") + from
        + QStringLiteral(", ") + to + QStringLiteral("); background:-o-linear-gradient(") + from
        + QStringLiteral(", ") + to + QStringLiteral("); background:linear-gradient(") + from
        + QStringLiteral(", ") + to
        + QStringLiteral("); -webkit-border-radius:10px; -moz-border-radius:10px; border-radius:10px;}");
}

// Draws the bubble's tail from borders alone. The element has no width, its side borders are
// transparent and its bottom border is 0, so what remains is the top border: a triangle 20px wide
// and 8px high that points down. "bottom:-8px" hangs it just below the bubble, 30px from the given
// side.
QString afterRule(const QString &selector, const QString &side, const QString &borderColor)
{
    return selector + QStringLiteral(":after {content:''; position:absolute; bottom:-8px; ") + side
        + QStringLiteral(":30px; border-width:8px 10px 0; border-style:solid; border-color:") + borderColor
        + QStringLiteral(" transparent; display:block; width:0;}");
}

} // namespace

QString MessagesRecvToHtmlObj::titleForType(IOSDataType type)
{
    QString key;
    switch (type) {
    case IOSDataTypeSMS:
        key = QStringLiteral("Messages");
        break;
    case IOSDataTypeWhatsApp:
        key = QStringLiteral("WhatsApp Messages");
        break;
    case IOSDataTypeKik:
        key = QStringLiteral("Kik Messages");
        break;
    case IOSDataTypeLine:
        key = QStringLiteral("LINE");
        break;
    case IOSDataTypeViber:
        key = QStringLiteral("Viber Messages");
        break;
    case IOSDataTypeWeChat:
        key = QStringLiteral("WeChat");
        break;
    default:
        // An unlisted type has an empty title; recoverData supplies "Export" as the second choice
        // for the folder name.
        return QString();
    }
    return NSLocalizedString(key);
}

// Collects the rules of the page in one string. Every bubbleRule is followed by an afterRule for
// the same selector, whose colour is the end colour of the gradient, because the tail joins the
// bubble at its lower edge.
QString MessagesRecvToHtmlObj::styleBlock()
{
    const QString pad = QStringLiteral("padding:10px;");
    const QString grey = QStringLiteral("#E1E3E6");
    const QString greyEnd = QStringLiteral("#dedede");
    const QString green = QStringLiteral("#79D548");
    const QString blue = QStringLiteral("#52A7F0");
    // Moves sent bubbles to the right side of the 400px column. A paragraph bubble takes 200px
    // plus 10px padding on each side, so shifted by 170px it ends at 390px.
    const QString left170 = QStringLiteral(" left:170px;");
    QString s;
    s += QStringLiteral(
        "body {padding:0; margin:0; font:1em/1.4 Helvetica,Cambria, Georgia, sans-serif; color:#333; "
        "font-size:12px; background:#fff;}");
    s += QStringLiteral(".date {text-align:center;}");
    s += QStringLiteral("#container {width:400px; padding:0 0 50px; margin:0 auto;}");
    s += QStringLiteral("h1 {font-size:18px;text-align:center; font-weight:bold;}");
    s += QStringLiteral(
        "h3 {font-size:14px; font-weight:bold; font-style:normal; text-align:left;color:#272727;}");
    s += bubbleRule(
        QStringLiteral(".triangle-isosceles"), grey, greyEnd, QStringLiteral("200px"), QString(), pad);
    s += afterRule(QStringLiteral(".triangle-isosceles"), QStringLiteral("left"), greyEnd);
    s += QStringLiteral(".content {width:400px; position:relative;z-index:1;}");
    s += bubbleRule(
        QStringLiteral(".triangle-isosceles2"), green, green, QStringLiteral("200px"), left170, pad);
    s += afterRule(QStringLiteral(".triangle-isosceles2"), QStringLiteral("right"), green);
    s += bubbleRule(QStringLiteral(".triangle-whatsappbroadcast"), green, green, QStringLiteral("200px"),
        left170,
        QStringLiteral("padding-top:10px; padding-bottom:10px; padding-left:20px; padding-right:10px;"));
    s += afterRule(QStringLiteral(".triangle-whatsappbroadcast"), QStringLiteral("right"), green);
    s += bubbleRule(
        QStringLiteral(".triangle-isosceles3"), blue, blue, QStringLiteral("200px"), left170, pad);
    s += afterRule(QStringLiteral(".triangle-isosceles3"), QStringLiteral("right"), blue);
    s += bubbleRule(
        QStringLiteral(".triangle-isosceles-map1"), grey, greyEnd, QStringLiteral("220px"), QString(), pad);
    s += afterRule(QStringLiteral(".triangle-isosceles-map1"), QStringLiteral("left"), greyEnd);
    s += bubbleRule(
        QStringLiteral(".triangle-isosceles-map2"), green, green, QStringLiteral("230px"), left170, pad);
    s += afterRule(QStringLiteral(".triangle-isosceles-map2"), QStringLiteral("right"), green);
    s += QStringLiteral("p img {vertical-align:middle;}");
    s += QStringLiteral("hr {height:1px;border:0;border-bottom:1px dotted #cccccc;margin:0;}");
    s += QStringLiteral(".imgdic {left:170px; position:relative;}");
    s += QStringLiteral(".leftimgdic {left:0px; position:relative;}");
    // Limits the pictures and video previews in the cells that writePicture and writeVideo mark
    // with this class.
    s += QStringLiteral(".myimg img {max-width:100%; max-height:100%}");
    return s;
}

MessagesRecvToHtmlObj::SessionListResult MessagesRecvToHtmlObj::writeSessionTohtml(HtmlBase &html,
    const IOSItemList &sessions, const QString &mediaPath,
    const IOSDataOperation::ProgressHandler &progressHandler)
{
    SessionListResult result;
    // Only the first item is tested. An empty list, or one that does not start with a session,
    // returns zero written and not cancelled, before any folder is made.
    if (sessions.isEmpty() || !item_cast<IOSBaseSessionItem>(sessions.first()))
        return result;
    // Creates missing parent folders too and does no harm when the folder exists, which matters
    // because this method runs once per account on the same folder.
    QDir().mkpath(mediaPath);
    // The icons are in place before any attachment, so no attachment takes an icon's name.
    for (const QString &name : resourceImages())
        copyResourceImage(name, mediaPath);

    static const QString dotLine(105, QChar(0x00B7));
    MessageWriter writer(html, mediaPath);
    for (const IOSBaseItemPtr &item : sessions) {
        const auto session = item_cast<IOSBaseSessionItem>(item);
        if (!session)
            continue;
        const QString color = session->isDeleted() != 0 ? kDeletedColor : kExistingColor;
        QString name = session->name();
        if (name.isEmpty())
            name = session->identifier();
        // Only this exact word is translated; any other name is shown as it is stored.
        if (name == QLatin1String("Unknown"))
            name = NSLocalizedString(name);
        // The name is put in after the translation, so the lookup key stays constant, and only the
        // name is escaped because the template is our own text.
        writer.colouredParagraph(QStringLiteral("align=\"left\""), color,
            NSLocalizedString(QStringLiteral("TO: %@")).replace(QLatin1String("%@"), HtmlBase::escape(name)));
        writer.colouredParagraph(QString(), color, dotLine);
        // Writes just the messages in selectedContents, so the selection must have been gathered
        // before the export; IOSSocialModel::selectedItems() sets it.
        for (const IOSBaseItemPtr &entry : session->selectedContents()) {
            if (const auto message = item_cast<IOSBaseSingleItem>(entry))
                writer.writeMessage(*message);
        }
        html.hr();
        // Counted before the handler is asked, so the session after which the user cancels is part
        // of the count. With three sessions and a cancel at the second, written is 2 and cancelled
        // is true.
        ++result.written;
        if (progressHandler && progressHandler(1, 0)) {
            result.cancelled = true;
            break;
        }
    }
    return result;
}

void MessagesRecvToHtmlObj::recoverData(const IOSItemList &items, const QString &path, IOSDataType type,
    const IOSDataOperation::ProgressHandler &progressHandler, quint64 &recvResult)
{
    // Set before the early return, so the caller has a defined result for an empty list as well.
    recvResult = IOSDataOperation::ExportNothing;
    if (items.isEmpty())
        return;

    const QString title = titleForType(type);
    // One safe name serves for both the folder and the page file, while the page itself shows the
    // unchanged title.
    const QString folderTitle = ExportPath::safeFileName(title, QStringLiteral("Export"));
    const QString pageFile = HtmlBase::pagePath(path, folderTitle, folderTitle + QStringLiteral(".html"));
    const QString mediaPath = HtmlBase::mediaFolder(path, folderTitle);

    HtmlBase html;
    html.creatDirWithPath(mediaPath, pageFile);
    html.writePageTop(title,
        QStringLiteral(
            "align=center style=\"width:600px;margin:0 auto; word-wrap:break-word;word-wrap:break-word\""),
        styleBlock(), true);
    // The id and class tie these two blocks to the "#container" and ".content" rules of
    // styleBlock().
    html.divBeginWithAttribute(QStringLiteral("id='container'"));
    html.divBeginWithAttribute(QStringLiteral("class='content'"));

    qint64 due = 0;
    qint64 written = 0;
    bool cancelled = false;
    // The first item decides whether the whole list is read as accounts or as sessions; later
    // items of another type are skipped.
    if (item_cast<IOSAccountItem>(items.first())) {
        VXLog::shared()->writeData(QStringLiteral("多账号处理"));
        for (const IOSBaseItemPtr &item : items) {
            const auto account = item_cast<IOSAccountItem>(item);
            if (!account)
                continue;
            const IOSItemList accountSessions = account->items();
            const bool hasSessions
                = !accountSessions.isEmpty() && item_cast<IOSBaseSessionItem>(accountSessions.first());
            // The selection is asked for only when the account holds sessions. Other accounts
            // still get their heading but add nothing to the sessions due.
            const IOSItemList selected = hasSessions ? account->selectedItems() : IOSItemList();
            // Added before the cancel test, and the loop goes on after a cancel, so that due
            // covers all accounts. With 3 and 2 selected sessions and a cancel after the second,
            // due is 5 and written 2, which gives ExportPart.
            due += selected.size();
            if (cancelled)
                continue;
            html.pBeginWithAttribute(QStringLiteral("align=\"left\""));
            html.writeShowString(NSLocalizedString(QStringLiteral("Account: %@"))
                                     .replace(QLatin1String("%@"), HtmlBase::escape(account->name())));
            html.pEnd();
            if (hasSessions) {
                const SessionListResult r = writeSessionTohtml(html, selected, mediaPath, progressHandler);
                // Summed over the accounts, as each call counts only its own list.
                written += r.written;
                cancelled = r.cancelled;
            }
        }
    } else if (item_cast<IOSBaseSessionItem>(items.first())) {
        due = items.size();
        const SessionListResult r = writeSessionTohtml(html, items, mediaPath, progressHandler);
        written = r.written;
        cancelled = r.cancelled;
    }

    // Closes the content and container blocks opened above. This runs after a cancel too, so the
    // sessions written so far still end up in a complete page.
    html.divEnd();
    html.divEnd();
    html.bodyEnd();
    html.htmlEnd();
    const bool saved = html.writeToFile();
    // A page that could not be saved counts as nothing exported, whatever was written to it in
    // memory.
    if (!saved || written == 0)
        recvResult = IOSDataOperation::ExportNothing;
    else if (written >= due && !cancelled)
        recvResult = IOSDataOperation::ExportAll;
    else
        recvResult = IOSDataOperation::ExportPart;
}
