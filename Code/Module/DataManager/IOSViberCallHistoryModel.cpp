/*
 * Searches, orders and exports the Viber call records kept by the base model. A search walks
 * items() and stores the matches through setFilteredItems; an export hands selectedItems() to
 * CallPageWriter with the Viber layout and passes the writer's result to the completion handler.
 */
#include "IOSViberCallHistoryModel.h"

#include "private/CallPageWriter.h"

#include "Sifterkit/IOSCallItem.h"

IOSViberCallHistoryModel::IOSViberCallHistoryModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{ }

qint64 IOSViberCallHistoryModel::totalSize() const
{
    return selectedItems().size();
}

bool IOSViberCallHistoryModel::viberCallHistorySearchField(const IOSBaseItemPtr &item, const QString &text)
{
    if (text.isEmpty())
        return true;
    const auto call = item_cast<IOSCallItem>(item);
    // An item of another type matches no text, yet it passes an empty one, because that is tested
    // before the cast.
    if (!call)
        return false;
    return matchText(call->name(), text) || matchText(call->phone(), text)
        || matchText(call->strDate(), text);
}

void IOSViberCallHistoryModel::searchWithCondition(
    const SearchCondition &condition, const std::function<void()> &completion)
{
    const QString text = condition.text();
    const qint32 state = condition.existingType();
    IOSItemList found;
    for (const IOSBaseItemPtr &item : items()) {
        if (matchExistingType(state, item) && viberCallHistorySearchField(item, text))
            found.append(item);
    }
    setFilteredItems(found);
    // Called after the filtered list is stored, so the callback already finds the new result.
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

void IOSViberCallHistoryModel::exportToLocal(const QString &path, quint64,
    const ProgressHandler &progressHandler, const CompletionHandler &completionHandler)
{
    const qint64 result
        = CallPageWriter::write(path, selectedItems(), CallPageWriter::viberCallLayout(), progressHandler);
    if (completionHandler)
        completionHandler(result);
}
