/*
 * Builds one HTML table of notes, a row per note with its title, date and content, and copies
 * attachments into a media folder for the page to link to. HtmlBase takes the markup piece by
 * piece, so the calls must follow the page's order: head, table header, rows, then finishPage,
 * which gives the export result. One ExportPath serves icons and attachments alike, and the icons
 * have to be copied before the first row.
 */
#include "NotePageWriter.h"

#include "ExportPath.h"
#include "HtmlBase.h"
#include "IOSNoteModel.h"

#include "Sifterkit/IOSNoteItem.h"
#include "Foundation/Localizable.h"

#include <QFile>
#include <QFileInfo>

qint64 NotePageWriter::write(
    const QString &path, const IOSItemList &notes, const IOSDataOperation::ProgressHandler &progressHandler)
{
    // Returning before any folder is set up means an empty selection starts no page at all.
    if (notes.isEmpty())
        return IOSDataOperation::ExportNothing;
    // The same translated title goes to mediaFolder and pagePath, which keeps page and media under
    // one parent; the folder name therefore depends on the language.
    const QString title = NSLocalizedString(QStringLiteral("Notes"));
    HtmlBase html;
    const QString mediaFolder = HtmlBase::mediaFolder(path, title);
    html.creatDirWithPath(mediaFolder, HtmlBase::pagePath(path, title, QStringLiteral("note.html")));
    ExportPath media(mediaFolder);

    // The extra style rule keeps images within their cell. It works through the class myimg, which
    // the third cell of each row sets.
    html.writePageTop(title,
        QStringLiteral("align=center style=\"word-break:break-all;word-wrap:break-word\""),
        QStringLiteral(".myimg img{max-width:100%; max-height:100%}"));
    html.tableBeginWithAttribute(
        QStringLiteral("align=\"center\" cellspacing=0 style=\"table-layout:fixed; font-family:Arial; "
                       "word-break:break-all;word-wrap:break-word;font-size:14px; color:#484848; "
                       "border-top:rgb(255,255,255) 1px "
                       "groove; border-left:rgb(255,255,255) 1px groove;\""));
    html.writeHeaderRow({QStringLiteral("Title"), QStringLiteral("Date"), QStringLiteral("Notes")},
        QStringLiteral("bgcolor=#D9EAF7 height=\"40\" style=\"border-bottom:rgb(255,255,255) 1px groove; "
                       "border-right: rgb(255,255,255) 1px groove\""),
        QStringLiteral("color=\"#4D4D4D\""));

    // Icons first, so an attachment named like an icon gets the next free name.
    const QString photoIcon = HtmlBase::copyIcon(media, QStringLiteral("pic_photo_preview.png"));
    const QString videoIcon = HtmlBase::copyIcon(media, QStringLiteral("preview_video.png"));
    const QString documentIcon = HtmlBase::copyIcon(media, QStringLiteral("pic_app_document.png"));

    bool cancelled = false;
    for (const IOSBaseItemPtr &item : notes) {
        // An item of another type casts to null and gets no row, yet it still counts as one
        // progress step below.
        const auto note = item_cast<IOSNoteItem>(item);
        if (note) {
            const QString colour = HtmlBase::rowColour(*note, HtmlBase::RowPalette::Note);
            html.trBeginWithAttribute(QStringLiteral("align=left"));
            html.writeTextCell(
                QStringLiteral(
                    "bgcolor=#EEF5FA width=\"200\" style=\"border-left: rgb(255,255,255) 0px groove; "
                    "border-bottom:rgb(255,255,255) 1px groove; border-right: rgb(255,255,255) 1px groove; "
                    "color:#484848; font-size:16px; \""),
                colour, HtmlBase::localizedUnknown(note->title()));
            html.writeTextCell(
                QStringLiteral(
                    "bgcolor=#EEF5FA width=\"250\" style=\"border-bottom:rgb(255,255,255) 1px groove; "
                    "border-right: rgb(255,255,255) 1px groove; color:#484848; font-size:16px; \""),
                colour, note->strDate());
            // This cell is opened by hand because it holds runs and attachments in turn. Nothing
            // inside the loop may leave early, or tdEnd and trEnd would be missed.
            html.tdBeginWithAttribute(
                QStringLiteral("class=\"myimg\" bgcolor=#EEF5FA width=\"450\" "
                               "style=\"border-bottom:rgb(255,255,255) 1px groove; "
                               "border-right: rgb(255,255,255) 1px groove; color:#484848; font-size:16px; "
                               "word-break:break-word;\""));
            // An entry is either a text run or a shared attachment pointer. A null pointer writes
            // nothing, but the line break after the branches still follows.
            for (const IOSNoteContent &content : note->contents()) {
                if (const QString *run = std::get_if<QString>(&content)) {
                    html.fontBeginWithAttribute(colour);
                    html.writeShowString(IOSNoteModel::htmlFromTextRun(*run));
                    html.fontEnd();
                } else if (const auto *entry = std::get_if<std::shared_ptr<IOSAttachmentItem>>(&content);
                           entry && *entry) {
                    const IOSAttachmentItem &attachment = **entry;
                    const QString name
                        = HtmlBase::attachmentName(attachment.devicePath(), attachment.localPath());
                    // Types 1 and 7 count as pictures, 2 as video and the rest as documents: an
                    // attachment of type 2 starts with the video icon, one of type 5 with the
                    // document icon.
                    const int kind = attachment.type();
                    const bool picture = kind == 1 || kind == 7;
                    // A missing file shows its kind's icon; a missing picture
                    // shows the photo icon rather than a name that is not there.
                    QString shown = picture ? photoIcon : kind == 2 ? videoIcon : documentIcon;
                    const QString copy
                        = media.copyFile(attachment.localPath(), name, ExportPath::Naming::CounterPrefix);
                    // The copy may have been renamed to avoid a clash, so the link takes the name
                    // found on disk, while the label keeps the attachment's own name.
                    if (!copy.isEmpty())
                        shown = QFileInfo(copy).fileName();
                    // With neither a copy nor an icon name there is nothing to point to, so no
                    // link is written.
                    if (!shown.isEmpty())
                        html.writeMediaLink(shown, shown, name);
                }
                html.br();
            }
            html.tdEnd();
            html.trEnd();
        }
        // The handler runs after the row is closed, so a cancel leaves whole rows behind. Each
        // item reports 1, with a total of 0.
        if (progressHandler && progressHandler(1, 0)) {
            cancelled = true;
            break;
        }
    }
    // A cancelled run comes through here too, so the page is still finished with the rows written
    // so far.
    return html.finishPage(QStringLiteral("note export faild!"), false, cancelled);
}
