#include "IOSViberCallHistoryModel.h"

#include "IOSCallHistoryModel.h"

#include "Sifterkit/IOSCallItem.h"
#include "Foundation/Localizable.h"

IOSViberCallHistoryModel::IOSViberCallHistoryModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{
}

qint64 IOSViberCallHistoryModel::totalSize() const
{
    return selectedItems().size();
}

bool IOSViberCallHistoryModel::viberCallHistorySearchField(const IOSBaseItemPtr &item, const QString &text)
{
    if (text.isEmpty())
        return true;
    const auto call = item_cast<IOSCallItem>(item);
    if (!call)
        return false;
    return matchText(call->name(), text) || matchText(call->phone(), text) || matchText(call->strDate(), text);
}

void IOSViberCallHistoryModel::searchWithCondition(const SearchCondition &condition,
                                                   const std::function<void()> &completion)
{
    const QString text = condition.text();
    const qint32 state = condition.existingType();
    IOSItemList found;
    for (const IOSBaseItemPtr &item : items()) {
        if (matchExistingType(state, item) && viberCallHistorySearchField(item, text))
            found.append(item);
    }
    setFilteredItems(found);
    if (completion)
        completion();
}

IOSItemList IOSViberCallHistoryModel::sortItems(const IOSItemList &items) const
{
    return sortByDateDescending(items, [](const IOSBaseItemPtr &item) {
        const auto call = item_cast<IOSCallItem>(item);
        return call ? call->date() : QDateTime();
    });
}

void IOSViberCallHistoryModel::exportToLocal(const QString &path, quint64, const ProgressHandler &progressHandler,
                                             const CompletionHandler &completionHandler)
{
    IOSCallHistoryModel::PageLayout layout;
    layout.title = NSLocalizedString(QStringLiteral("Viber Calls"));
    layout.pageFileName = QStringLiteral("ViberCall.html");
    layout.titleElement = layout.title;
    layout.table = QStringLiteral(
        "align=\"center\" style=\"font-family:Arial; word-wrap:break-word;word-wrap:break-word;font-size:14px; "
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
    const qint64 result = IOSCallHistoryModel::writeCallPage(path, selectedItems(), layout, progressHandler);
    if (completionHandler)
        completionHandler(result);
}
