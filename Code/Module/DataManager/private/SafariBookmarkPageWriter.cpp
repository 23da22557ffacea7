/*
 * Turns the selected Safari bookmarks into a three-column HTML table of title, location and
 * address. The texts to show are filtered through DisplayText first, and the address cell is left
 * to HtmlBase, which also gathers the page and gives the export result in finishPage. No files are
 * copied, so there is no ExportPath to keep in step with the rows.
 */
#include "SafariBookmarkPageWriter.h"

#include "DisplayText.h"
#include "ExportPath.h"
#include "HtmlBase.h"
#include "IOSSafariBookmarkModel.h"

#include "Sifterkit/IOSSafariItem.h"
#include "Foundation/Localizable.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Has no width of its own; each use adds one in front, ending in a space.
const QString kCellStyle = QStringLiteral("style=\"border-bottom:rgb(255,255,255) 1px groove; border-right: "
                                          "rgb(255,255,255) 1px groove; color:#484848; "
                                          "font-size:16px; word-break:break-all;\"");

} // namespace

qint64 SafariBookmarkPageWriter::write(const QString &path, const IOSItemList &bookmarks,
    const IOSDataOperation::ProgressHandler &progressHandler)
{
    // An empty selection ends here, before the page and its folders are set up.
    if (bookmarks.isEmpty())
        return IOSDataOperation::ExportNothing;
    const QString title = NSLocalizedString(QStringLiteral("Safari"));
    HtmlBase html;
    html.creatDirWithPath(
        HtmlBase::mediaFolder(path, title), HtmlBase::pagePath(path, title, QStringLiteral("Safari.html")));
    html.writePageTop(title,
        QStringLiteral("align=center style=\"width:800px;margin:0 auto; "
                       "word-break:break-all;word-wrap:break-word\""));
    html.tableBeginWithAttribute(
        QStringLiteral("align=\"center\" cellspacing=0 style=\"table-layout:fixed; font-family:Arial; "
                       "word-break:break-all;word-wrap:break-word;font-size:14px; color:#484848; "
                       "border-top:rgb(255,255,255) 1px "
                       "groove; border-left:rgb(255,255,255) 1px groove;\""));
    html.writeHeaderRow({QStringLiteral("Title"), QStringLiteral("Location"), QStringLiteral("URL")},
        QStringLiteral("bgcolor=#D9EAF7 height=\"40\" style=\"border-bottom:rgb(255,255,255) 1px groove; "
                       "border-right: rgb(255,255,255) 1px groove\""),
        QStringLiteral("color=\"#474747\""));

    // Title and location both use this width: 200 + 200 + 400 for the address fills the 800px set
    // for the body.
    const QString narrow = QStringLiteral("width=\"200\" ") + kCellStyle;
    bool cancelled = false;
    for (const IOSBaseItemPtr &item : bookmarks) {
        const auto bookmark = item_cast<IOSSafariItem>(item);
        if (bookmark) {
            const QString colour = HtmlBase::rowColour(*bookmark);
            html.trBeginWithAttribute(QStringLiteral("align=left"));
            html.writeTextCell(narrow, colour, DisplayText::returnNotNullFilteredString(bookmark->title()));
            html.writeTextCell(
                narrow, colour, DisplayText::returnNotNullFilteredString(bookmark->location()));
            // The filtered text is for showing, while the last argument is the unfiltered address,
            // so that filtering cannot change where the link leads.
            html.writeLinkCell(QStringLiteral("width=\"400\" ") + kCellStyle,
                DisplayText::returnNotNullFilteredString(bookmark->url()), bookmark->url());
            html.trEnd();
        }
        // Items that failed the cast are reported as well, so progress follows the selection and
        // not the rows.
        if (progressHandler && progressHandler(1, 0)) {
            cancelled = true;
            break;
        }
    }
    // Both the normal end and a cancel arrive here, and the flag tells them apart in the result.
    return html.finishPage(QStringLiteral("safari export faild!"), false, cancelled);
}
