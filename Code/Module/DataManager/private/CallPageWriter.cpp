/*
 * Writes lists of calls as an HTML table whose differences between call types are held in a Layout
 * value. A caller gets a Layout from one of the two factory methods and passes it to write, which
 * holds no branch on the call type itself. Record values are read by key instead of through a
 * concrete item class, and this lets the same loop serve all the call types. Fields a factory
 * leaves alone keep the defaults of Layout.
 */
#include "CallPageWriter.h"

#include "HtmlBase.h"
#include "IOSBaseModel.h"

#include "Foundation/Localizable.h"

namespace {

// The order must match the list of cells built in write, as headings and values are paired by
// position alone.
const QStringList kColumns {QStringLiteral("Name"), QStringLiteral("Phone"), QStringLiteral("Date"),
    QStringLiteral("Type"), QStringLiteral("Location"), QStringLiteral("Duration")};

QString stringValue(const IOSBaseItemPtr &item, const QString &key)
{
    return IOSBaseModel::stringValue(item, key);
}

} // namespace

// Leaves pageFileName empty, so write names the page after the localized title, and keeps the
// default palette and the location column. The flag changes just the title, and with it the folder
// and page names.
CallPageWriter::Layout CallPageWriter::callHistoryLayout(bool faceTime)
{
    Layout layout;
    layout.title = NSLocalizedString(faceTime ? QStringLiteral("FaceTime") : QStringLiteral("Call History"));
    layout.titleElement = NSLocalizedString(QStringLiteral("Call History"));
    layout.table = QStringLiteral(
        "align=\"center\" cellspacing=0 style=\"font-family:Arial; word-wrap:break-word;word-wrap:break-word;"
        "font-size:14px; color:#484848; border-left:rgb(255,255,255) 1px groove; border-top:rgb(255,255,255) "
        "1px "
        "groove;\"");
    layout.headerCell = QStringLiteral(
        "bgcolor=#D9EAF7 height=\"40\" style=\"border-bottom:rgb(255,255,255) 1px groove; border-right: "
        "rgb(255,255,255) 1px groove\"");
    layout.rowCell = QStringLiteral(
        "width=\"160\" bgcolor=#EEF5FA style=\"border-bottom:rgb(255,255,255) 1px groove; border-right: "
        "rgb(255,255,255) 1px groove; font-size:16px;\"");
    return layout;
}

// The folder follows the localized title, but the page file name is fixed, so it stays the same in
// every language. There is no separate wording for the title element, which repeats the title.
CallPageWriter::Layout CallPageWriter::viberCallLayout()
{
    Layout layout;
    layout.title = NSLocalizedString(QStringLiteral("Viber Calls"));
    layout.pageFileName = QStringLiteral("ViberCall.html");
    layout.titleElement = layout.title;
    layout.table = QStringLiteral(
        "align=\"center\" style=\"font-family:Arial; "
        "word-wrap:break-word;word-wrap:break-word;font-size:14px; "
        "color:#484848; BORDER-top:rgb(255,255,255) 1px groove; BORDER-left:rgb(255,255,255) 1px groove;\"");
    layout.headerCell = QStringLiteral(
        "bgcolor=#D9EAF7 height = \"40\" style=\"BORDER-bottom:rgb(255,255,255) 1px groove; BORDER-right: "
        "rgb(255,255,255) 1px groove\"");
    layout.palette = HtmlBase::RowPalette::Event;
    // One style attribute: a second one on the same cell would be ignored.
    layout.rowCell = QStringLiteral(
        "width=\"160\" bgcolor=#EEF5FA style=\"BORDER-bottom:rgb(255,255,255) 1px groove; BORDER-right: "
        "rgb(255,255,255) 1px groove\"");
    layout.writeLocation = false;
    layout.failureLog = QStringLiteral("call history export faild!");
    return layout;
}

qint64 CallPageWriter::write(const QString &path, const IOSItemList &records, const Layout &layout,
    const IOSDataOperation::ProgressHandler &progressHandler)
{
    if (records.isEmpty())
        return IOSDataOperation::ExportNothing;
    HtmlBase html;
    const QString pageName
        = layout.pageFileName.isEmpty() ? layout.title + QStringLiteral(".html") : layout.pageFileName;
    html.creatDirWithPath(
        HtmlBase::mediaFolder(path, layout.title), HtmlBase::pagePath(path, layout.title, pageName));

    html.writePageTop(layout.title,
        QStringLiteral(
            "align=center style=\"width:800px;margin:0 auto; word-break:break-all;word-wrap:break-word\""),
        QString(), false, layout.titleElement);

    html.tableBeginWithAttribute(layout.table);
    html.writeHeaderRow(kColumns, layout.headerCell, QStringLiteral("color=\"#474747\""), 1);

    bool cancelled = false;
    for (const IOSBaseItemPtr &record : records) {
        // Has to come before rowColour, which is given the dereferenced record. A null entry gets
        // no row and no progress step.
        if (!record)
            continue;
        const QString colour = HtmlBase::rowColour(*record, layout.palette);
        QString name = stringValue(record, QStringLiteral("name"));
        // Just the exact placeholder text is translated. Any other name is the caller's own data
        // and must not be used as a localization key.
        if (name == QLatin1String("Unknown"))
            name = NSLocalizedString(name);
        const QString strType = stringValue(record, QStringLiteral("strType"));
        // Every record gives six cells, one for each heading. With writeLocation off the location
        // is an empty string instead of a missing cell, so the duration stays in the sixth column.
        // An empty type is passed on as empty and not looked up as a key.
        const QStringList cells {
            name,
            stringValue(record, QStringLiteral("phone")),
            stringValue(record, QStringLiteral("strDate")),
            strType.isEmpty() ? QString() : NSLocalizedString(strType),
            layout.writeLocation ? stringValue(record, QStringLiteral("location")) : QString(),
            stringValue(record, QStringLiteral("strDuration")),
        };
        html.trBeginWithAttribute(QStringLiteral("align=left"));
        for (const QString &cell : cells)
            html.writeTextCell(layout.rowCell, colour, cell);
        html.trEnd();
        // The row is already closed here, so a cancel ends the table on a whole row, and
        // finishPage is still called with what was collected.
        if (progressHandler && progressHandler(1, 0)) {
            cancelled = true;
            break;
        }
    }
    return html.finishPage(layout.failureLog, false, cancelled);
}
