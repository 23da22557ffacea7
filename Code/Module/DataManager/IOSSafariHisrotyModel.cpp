/*
 * Searches, sorts and exports visited Safari pages. itemMatchesCondition joins the base test with
 * the title and address test in _safariHistory, and an export hands the selected visits to
 * SafariHistoryPageWriter.
 */
#include "IOSSafariHisrotyModel.h"

#include "private/SafariHistoryPageWriter.h"

#include "Sifterkit/IOSSafariHistoryItem.h"
#include "Foundation/Localizable.h"

IOSSafariHisrotyModel::IOSSafariHisrotyModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{ }

qint64 IOSSafariHisrotyModel::totalSize() const
{
    return selectedItems().size();
}

bool IOSSafariHisrotyModel::_safariHistory(const IOSBaseItemPtr &item, const QString &text) const
{
    if (text.isEmpty())
        return true;
    const auto visit = item_cast<IOSSafariHistoryItem>(item);
    // The pointer is tested first, so an item of another type gives false and is never
    // dereferenced; the address is compared only when the title does not match.
    return visit && (matchText(visit->title(), text) || matchText(visit->url(), text));
}

bool IOSSafariHisrotyModel::itemMatchesCondition(
    const IOSBaseItemPtr &item, const SearchCondition &condition) const
{
    return IOSBaseModel::itemMatchesCondition(item, condition) && _safariHistory(item, condition.text());
}

void IOSSafariHisrotyModel::searchWithCondition(
    const SearchCondition &condition, const std::function<void()> &completion)
{
    searchItems(condition);
    if (completion)
        completion();
}

IOSItemList IOSSafariHisrotyModel::sortItems(const IOSItemList &items) const
{
    // The sort changes its argument in place, so it is given a copy.
    IOSItemList sorted = items;
    sortByNameAscending(sorted, QStringLiteral("title"));
    return sorted;
}

void IOSSafariHisrotyModel::exportToLocal(const QString &path, quint64,
    const ProgressHandler &progressHandler, const CompletionHandler &completionHandler)
{
    // The writer also runs for an empty selection, so the completion handler is called in that
    // case too.
    const qint64 result = _recvToHtml(path, selectedItems(), progressHandler);
    if (completionHandler)
        completionHandler(result);
}

qint64 IOSSafariHisrotyModel::_recvToHtml(
    const QString &path, const IOSItemList &visits, const ProgressHandler &progressHandler)
{
    return SafariHistoryPageWriter::write(path, visits, progressHandler);
}
