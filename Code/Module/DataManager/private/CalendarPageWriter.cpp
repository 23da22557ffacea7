/*
 * Builds a single HTML table with one row per calendar event and nine cells in a row. Text is
 * collected in an HtmlBase object, while attachments are copied into the media folder as their
 * event's row is being written, because the link needs the name the copy received. The folders
 * have to be set up before the loop for that reason. Finishing the page after the loop yields the
 * export result, for a complete run and for a cancelled one.
 */
#include "CalendarPageWriter.h"

#include "ExportPath.h"
#include "HtmlBase.h"

#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSCalendarItem.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/Localizable.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kCellStyle = QStringLiteral("bgcolor=#EEF5FA style=\"border-bottom:rgb(255,255,255) 1px "
                                          "groove; border-right: rgb(255,255,255) 1px groove; "
                                          "color:#484848; font-size:16px; word-wrap:break-all;\"");

// Guards the attachment copy: an empty path, a missing file and a directory all give false.
bool isFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

qint64 CalendarPageWriter::write(
    const QString &path, const IOSItemList &events, const IOSDataOperation::ProgressHandler &progressHandler)
{
    if (events.isEmpty())
        return IOSDataOperation::ExportNothing;
    const QString title = NSLocalizedString(QStringLiteral("Calendar"));
    HtmlBase html;
    const QString mediaFolder = HtmlBase::mediaFolder(path, title);
    html.creatDirWithPath(mediaFolder, HtmlBase::pagePath(path, title, QStringLiteral("Calendar.html")));
    // One object serves the whole page, so the attachments of all events get their names in the
    // media folder through it.
    ExportPath media(mediaFolder);

    html.writePageTop(title,
        QStringLiteral("align=center style=\"width:800px;margin:0 auto; "
                       "word-break:break-all;word-wrap:break-word\""),
        QString(), true);
    html.tableBeginWithAttribute(QStringLiteral(
        "align=\"center\" style=\"font-family:Arial; "
        "word-wrap:break-word;word-wrap:break-word;font-size:14px; "
        "color:#484848; border-left:rgb(255,255,255) 1px groove; border-top:rgb(255,255,255) 1px groove;\""));
    html.writeHeaderRow(
        {QStringLiteral("Title"), QStringLiteral("Start Date Time"), QStringLiteral("End Date Time"),
            QStringLiteral("Location"), QStringLiteral("URL"), QStringLiteral("Calendar"),
            QStringLiteral("Invited People"), QStringLiteral("Attachment"), QStringLiteral("Notes")},
        QStringLiteral("bgcolor=#D9EAF7 height=\"40\" style=\"border-bottom:rgb(255,255,255) 1px groove; "
                       "border-right: rgb(255,255,255) 1px groove\""),
        QStringLiteral("color=\"#474747\""));

    // Three cell styles cover the nine columns: 190 for the title, 150 for the next four (start,
    // end, location, URL) and 230 for the last four (calendar, people, attachments, notes). The
    // cells below must keep the order of the header row, since nothing else ties a value to its
    // column.
    const QString first = QStringLiteral("width=\"190\" ") + kCellStyle;
    const QString middle = QStringLiteral("width=\"150\" ") + kCellStyle;
    const QString last = QStringLiteral("width=\"230\" ") + kCellStyle;
    bool cancelled = false;
    for (const IOSBaseItemPtr &item : events) {
        const auto event = item_cast<IOSCalendarItem>(item);
        if (event) {
            const QString colour = HtmlBase::rowColour(*event);
            html.trBeginWithAttribute(QStringLiteral("align=left"));
            const QString eventTitle = event->title().isEmpty() ? QStringLiteral("Unknown") : event->title();
            html.writeTextCell(first, colour, HtmlBase::localizedUnknown(eventTitle));
            html.writeTextCell(middle, colour, event->strStartDate());
            html.writeTextCell(middle, colour, event->strEndDate());
            html.writeTextCell(middle, colour, event->location());

            html.writeLinkCell(middle, event->url(), event->url());

            html.writeTextCell(last, colour, event->calendar());
            QString people;
            for (const QString &participant : event->participants())
                people += QLatin1Char(';') + participant;
            html.writeTextCell(last, colour, people);

            // This cell is opened and closed by hand because it holds a varying number of links.
            // It is written even when the event has no usable attachment; leaving it out would
            // move the notes under the wrong heading.
            html.tdBeginWithAttribute(last);
            for (const IOSBaseItemPtr &entry : event->attachments()) {
                const auto attachment = item_cast<IOSAttachmentItem>(entry);
                if (!attachment || !isFile(attachment->localPath()))
                    continue;
                // The name comes from the path on the device, so the user sees the original file
                // name even where the local file is called something else. The attachment's own
                // name is used when that path yields none.
                QString name = QFileInfo(attachment->devicePath()).fileName();
                if (name.isEmpty())
                    name = attachment->name();
                const QString copy = HtmlBase::copyNumbered(media, attachment->localPath(), name);
                // A failed copy costs just this link; the other attachments and the rest of the
                // row are still written.
                if (copy.isEmpty())
                    continue;
                const QString copyName = QFileInfo(copy).fileName();
                html.writeMediaLink(copyName, copyName, copyName);
                html.br();
            }
            html.tdEnd();

            html.writeTextCell(last, colour, event->note());
            html.trEnd();
        }
        // Stands outside the event check, so an item of another type writes no row but still
        // counts as one step of progress. A cancel takes effect between rows.
        if (progressHandler && progressHandler(1, 0)) {
            cancelled = true;
            break;
        }
    }
    return html.finishPage(QStringLiteral("calendar export faild!"), true, cancelled);
}
