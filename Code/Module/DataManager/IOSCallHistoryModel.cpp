#include "IOSCallHistoryModel.h"

#include "HtmlBase.h"

#include "Sifterkit/IOSCallHistoryItem.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/Localizable.h"

namespace {

const QStringList kColumns{QStringLiteral("Name"),     QStringLiteral("Phone"),    QStringLiteral("Date"),
                           QStringLiteral("Type"),     QStringLiteral("Location"), QStringLiteral("Duration")};

QString localizedOrUnknown(const QString &text)
{
    const QString value = NSLocalizedString(text);
    return value.isEmpty() ? NSLocalizedString(QStringLiteral("Unknown")) : value;
}

} // namespace

IOSCallHistoryModel::IOSCallHistoryModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{
}

qint64 IOSCallHistoryModel::totalSize() const
{
    return selectedItems().size();
}

bool IOSCallHistoryModel::callHistorySearchField(const IOSBaseItemPtr &item, const QString &text)
{
    if (text.isEmpty())
        return true;
    const auto call = item_cast<IOSCallHistoryItem>(item);
    if (!call)
        return false;
    for (const QString &field : {call->name(), call->phone(), call->strDate(), call->location()}) {
        if (matchText(localizedOrUnknown(field), text))
            return true;
    }
    return false;
}

void IOSCallHistoryModel::searchWithCondition(const SearchCondition &condition, const std::function<void()> &completion)
{
    const QString simCard = condition.simCard();
    const QString text = condition.text();
    const qint32 state = condition.existingType();
    IOSItemList found;
    for (const IOSBaseItemPtr &item : items()) {
        if (!simCard.isEmpty()) {
            const auto call = item_cast<IOSCallHistoryItem>(item);
            if (!call || call->belong() != simCard)
                continue;
        }
        if (acceptsRecord(item) && matchExistingType(state, item) && callHistorySearchField(item, text))
            found.append(item);
    }
    setFilteredItems(found);
    if (completion)
        completion();
}

IOSItemList IOSCallHistoryModel::sortItems(const IOSItemList &items) const
{
    return sortByDateDescending(items, [](const IOSBaseItemPtr &item) {
        return item ? item->valueForKey(QStringLiteral("date")).toDateTime() : QDateTime();
    });
}

IOSCallHistoryModel::PageLayout IOSCallHistoryModel::callHistoryLayout(bool faceTime)
{
    PageLayout layout;
    layout.title = NSLocalizedString(faceTime ? QStringLiteral("FaceTime") : QStringLiteral("Call History"));
    layout.titleElement = NSLocalizedString(QStringLiteral("Call History"));
    layout.table = QStringLiteral(
        "align=\"center\" cellspacing=0 style=\"font-family:Arial; word-wrap:break-word;word-wrap:break-word;"
        "font-size:14px; color:#484848; border-left:rgb(255,255,255) 1px groove; border-top:rgb(255,255,255) 1px "
        "groove;\"");
    layout.headerCell = QStringLiteral(
        "bgcolor=#D9EAF7 height=\"40\" style=\"border-bottom:rgb(255,255,255) 1px groove; border-right: "
        "rgb(255,255,255) 1px groove\"");
    layout.rowCell = QStringLiteral(
        "width=\"160\" bgcolor=#EEF5FA style=\"border-bottom:rgb(255,255,255) 1px groove; border-right: "
        "rgb(255,255,255) 1px groove; font-size:16px;\"");
    return layout;
}

qint64 IOSCallHistoryModel::writeCallPage(const QString &path, const IOSItemList &records, const PageLayout &layout,
                                          const ProgressHandler &progressHandler)
{
    if (records.isEmpty())
        return ExportNothing;
    HtmlBase html;
    const QString pageName =
        layout.pageFileName.isEmpty() ? layout.title + QStringLiteral(".html") : layout.pageFileName;
    html.creatDirWithPath(HtmlBase::mediaFolder(path, layout.title), HtmlBase::pagePath(path, layout.title, pageName));

    html.writePageTop(layout.title,
        QStringLiteral("align=center style=\"width:800px;margin:0 auto; word-break:break-all;word-wrap:break-word\""),
        QString(), false, layout.titleElement);

    html.tableBeginWithAttribute(layout.table);
    html.writeHeaderRow(kColumns, layout.headerCell, QStringLiteral("color=\"#474747\""), 1);

    bool cancelled = false;
    for (const IOSBaseItemPtr &record : records) {
        if (!record)
            continue;
        const QString colour = HtmlBase::rowColour(*record, layout.palette);
        QString name = stringValue(record, QStringLiteral("name"));
        if (name == QLatin1String("Unknown"))
            name = NSLocalizedString(name);
        const QString strType = stringValue(record, QStringLiteral("strType"));
        const QStringList cells{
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
        if (progressHandler && progressHandler(1, 0)) {
            cancelled = true;
            break;
        }
    }
    return html.finishPage(layout.failureLog, false, cancelled);
}

void IOSCallHistoryModel::exportToLocal(const QString &path, quint64, const ProgressHandler &progressHandler,
                                        const CompletionHandler &completionHandler)
{
    const bool faceTime = inherits("IOSFaceTimeModel");
    const IOSItemList selected = selectedItems();
    if (faceTime && !selected.isEmpty())
        VXLog::shared()->writeData(QStringLiteral("facetime"));
    const qint64 result = writeCallPage(path, selected, callHistoryLayout(faceTime), progressHandler);
    if (completionHandler)
        completionHandler(result);
}
