/*
 * Writes the selected Safari visits as a two-column HTML table, with the title beside the linked
 * address. Rows keep the order of the list handed in, and a page visited twice gets two rows, as
 * nothing is merged or sorted. HtmlBase collects the markup from the page top to finishPage, whose
 * answer is the export result.
 */
#include "SafariHistoryPageWriter.h"

#include "ExportPath.h"
#include "HtmlBase.h"

#include "Sifterkit/IOSSafariHistoryItem.h"
#include "Foundation/Localizable.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Shared by both columns; the width is added in front of it for each cell.
const QString kCellStyle = QStringLiteral("style=\"border-bottom:rgb(255,255,255) 1px groove; border-right: "
                                          "rgb(255,255,255) 1px groove; color:#484848; "
                                          "font-size:16px; word-break:break-all;\"");

} // namespace

qint64 SafariHistoryPageWriter::write(
    const QString &path, const IOSItemList &visits, const IOSDataOperation::ProgressHandler &progressHandler)
{
    // Leaves before any output is set up when there is nothing to export.
    if (visits.isEmpty())
        return IOSDataOperation::ExportNothing;
    const QString title = NSLocalizedString(QStringLiteral("Safari History"));
    HtmlBase html;
    html.creatDirWithPath(HtmlBase::mediaFolder(path, title),
        HtmlBase::pagePath(path, title, QStringLiteral("SafariHistory.html")));
    html.writePageTop(title,
        QStringLiteral("align=center style=\"width:800px;margin:0 auto; "
                       "word-break:break-all;word-wrap:break-word\""));
    html.tableBeginWithAttribute(
        QStringLiteral("align=\"center\" cellspacing=0 style=\"table-layout:fixed; font-family:Arial; "
                       "word-wrap:break-word;word-wrap:break-all;font-size:14px; color:#484848; "
                       "border-left:rgb(255,255,255) 1px "
                       "groove; border-top:rgb(255,255,255) 1px groove;\""));
    // Two headings, so each row below has to write two cells, title first.
    html.writeHeaderRow({QStringLiteral("Title"), QStringLiteral("URL")},
        QStringLiteral("bgcolor=#D9EAF7 height = \"40\" style=\"border-bottom:rgb(255,255,255) 1px groove; "
                       "border-right: rgb(255,255,255) 1px groove\""),
        QStringLiteral("color=\"#474747\""));

    bool cancelled = false;
    for (const IOSBaseItemPtr &item : visits) {
        const auto visit = item_cast<IOSSafariHistoryItem>(item);
        if (visit) {
            const QString colour = HtmlBase::rowColour(*visit);
            html.trBeginWithAttribute(QStringLiteral("align=left"));
            // The two widths, 200 here and 600 for the address, add up to the 800px of the body.
            html.writeTextCell(QStringLiteral("width=\"200\" ") + kCellStyle, colour,
                HtmlBase::localizedUnknown(visit->title()));
            // The address serves as both text and target, without the DisplayText filter that the
            // bookmark page applies to its shown text.
            html.writeLinkCell(QStringLiteral("width=\"600\" ") + kCellStyle, visit->url(), visit->url());
            html.trEnd();
        }
        // The handler is optional. When it answers true the loop stops after the current row, and
        // the remaining visits are not written.
        if (progressHandler && progressHandler(1, 0)) {
            cancelled = true;
            break;
        }
    }
    // The table is finished after a cancel as well, so the rows written so far stay part of the
    // page.
    return html.finishPage(QStringLiteral("safari history export faild!"), false, cancelled);
}
