/*
 * Writes the selected reminders as a ten-column HTML table and copies their attachments into the
 * media folder beside the page. Each row is made of nine text cells followed by one cell that
 * collects the attachments. HtmlBase receives the markup in page order and finishPage turns the
 * run into the export result, while a single ExportPath keeps the names of icons and attachments
 * apart. An attachment that has no file, or cannot be copied, is left out without a placeholder.
 */
#include "ReminderPageWriter.h"

#include "ExportPath.h"
#include "HtmlBase.h"
#include "IOSReminderModel.h"

#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSReminderItem.h"
#include "Foundation/Localizable.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Holds everything the cells share except the width, which write() puts in front with a trailing
// space to keep the attributes apart.
const QString kCellStyle = QStringLiteral("bgcolor=#EEF5FA style=\"border-bottom:rgb(255,255,255) 1px "
                                          "groove; border-right: rgb(255,255,255) 1px groove; "
                                          "color:#484848; font-size:16px; word-break:break-all;\"");

} // namespace

qint64 ReminderPageWriter::write(const QString &path, const IOSItemList &reminders,
    const IOSDataOperation::ProgressHandler &progressHandler)
{
    // Checked first, so that an empty selection sets up neither folders nor icons.
    if (reminders.isEmpty())
        return IOSDataOperation::ExportNothing;
    const QString title = NSLocalizedString(QStringLiteral("Reminders"));
    HtmlBase html;
    const QString mediaFolder = HtmlBase::mediaFolder(path, title);
    html.creatDirWithPath(mediaFolder, HtmlBase::pagePath(path, title, QStringLiteral("Reminder.html")));
    // One object for the whole page: attachments of different reminders land in the same folder,
    // so a name used by one has to be known when the next is copied.
    ExportPath media(mediaFolder);
    // All three icons go in first, so an attachment named like one gets the
    // next free name; pictures show themselves, so the photo icon is spare.
    HtmlBase::copyIcon(media, QStringLiteral("pic_photo_preview.png"));
    const QString videoIcon = HtmlBase::copyIcon(media, QStringLiteral("preview_video.png"));
    const QString documentIcon = HtmlBase::copyIcon(media, QStringLiteral("pic_app_document.png"));

    html.writePageTop(title,
        QStringLiteral("align=center style=\"width:1000px;margin:0 auto; "
                       "word-break:break-all;word-wrap:break-word\""));
    html.tableBeginWithAttribute(
        QStringLiteral("align=\"center\" cellspacing=0 style=\"table-layout:fixed; font-family:Arial; "
                       "word-wrap:break-word;word-wrap:break-word;font-size:14px; color:#484848; "
                       "border-top:rgb(255,255,255) 1px "
                       "groove; border-left:rgb(255,255,255) 1px groove;\""));
    // The rows below must write their cells in exactly this order, as nothing but position ties a
    // cell to its heading.
    html.writeHeaderRow({QStringLiteral("Title"), QStringLiteral("List"), QStringLiteral("Status"),
                            QStringLiteral("Reminder"), QStringLiteral("Flag Marks"),
                            QStringLiteral("Priority"), QStringLiteral("Location"), QStringLiteral("URL"),
                            QStringLiteral("Notes"), QStringLiteral("Attachment")},
        QStringLiteral("bgcolor=#D9EAF7 height = \"40\" style=\"border-bottom:rgb(255,255,255) 1px groove; "
                       "border-right: rgb(255,255,255) 1px groove\""),
        QStringLiteral("color=\"#474747\""), 1);

    // The first width is for the title, the middle one for the seven columns from List to URL, the
    // last for Notes and Attachment: 200 + 7 * 150 + 2 * 170 = 1590 in all.
    const QString first = QStringLiteral("width=\"200\" ") + kCellStyle;
    const QString middle = QStringLiteral("width=\"150\" ") + kCellStyle;
    const QString last = QStringLiteral("width=\"170\" ") + kCellStyle;
    bool cancelled = false;
    for (const IOSBaseItemPtr &item : reminders) {
        // A failed cast drops the row but not the progress step, so the handler is called as often
        // as there are items, unless it cancels.
        const auto reminder = item_cast<IOSReminderItem>(item);
        if (reminder) {
            const QString colour = HtmlBase::rowColour(*reminder);
            html.trBeginWithAttribute(QStringLiteral("align=left"));
            html.writeTextCell(first, colour, HtmlBase::localizedUnknown(reminder->title()));
            html.writeTextCell(middle, colour, reminder->list());
            // The status word is translated here, whereas the flag's YES or NO is handed on as it
            // stands.
            html.writeTextCell(middle, colour,
                NSLocalizedString(
                    reminder->completed() ? QStringLiteral("Complete") : QStringLiteral("Incomplete")));
            html.writeTextCell(middle, colour, reminder->strRemindDate());
            html.writeTextCell(
                middle, colour, reminder->hasFlag() ? QStringLiteral("YES") : QStringLiteral("NO"));
            html.writeTextCell(middle, colour, IOSReminderModel::priorityText(reminder->priority()));
            html.writeTextCell(middle, colour, reminder->location());
            // The address is written as plain text, not through writeLinkCell as on the Safari
            // pages.
            html.writeTextCell(middle, colour, reminder->url());
            html.writeTextCell(last, colour, reminder->note());
            // The tenth column: the attachments' pictures and links.
            html.tdBeginWithAttribute(QStringLiteral("class=\"myimg\" ") + last);
            for (const IOSBaseItemPtr &entry : reminder->attachments()) {
                // The null test has to come first, since the file test reads the attachment.
                // Skipping here also skips the line break, so a missing file leaves no gap in the
                // cell.
                const auto attachment = item_cast<IOSAttachmentItem>(entry);
                if (!attachment || !QFileInfo(attachment->localPath()).isFile())
                    continue;
                const QString name
                    = HtmlBase::attachmentName(attachment->devicePath(), attachment->localPath());
                // Two attachments may share a name, even within one reminder; the later one is
                // then copied under a numbered name.
                const QString copy = HtmlBase::copyNumbered(media, attachment->localPath(), name);
                if (copy.isEmpty())
                    continue;
                // Link and label use the name the copy really got, which can differ from the one
                // asked for.
                const QString copyName = QFileInfo(copy).fileName();
                // Type 1 or 7 shows the copied file itself, 2 the video icon, and other values,
                // such as 3, the document icon.
                const int kind = attachment->type();
                const QString picture = kind == 1 || kind == 7 ? copyName
                    : kind == 2                                ? videoIcon
                                                               : documentIcon;
                // The link opens the copied file itself; videos and documents
                // show their kind's icon.
                html.writeMediaLink(copyName, picture, copyName);
                html.br();
            }
            html.tdEnd();
            html.trEnd();
        }
        // Asked once the row is complete, so stopping here cannot leave a row or cell open.
        if (progressHandler && progressHandler(1, 0)) {
            cancelled = true;
            break;
        }
    }
    // Passing the flag on lets a cancel on the very last reminder still count as a partial export,
    // although all rows are there.
    return html.finishPage(QStringLiteral("Reminder export faild!"), false, cancelled);
}
