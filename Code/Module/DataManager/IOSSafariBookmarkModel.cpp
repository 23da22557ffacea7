/*
 * Searches, sorts and exports Safari bookmarks, treating Safari's internal folder names and their
 * localized forms as equals in a search. itemMatchesCondition joins the base test with
 * _safariBookMark, which relies on listOrBookmarkBar for the names. An export hands the selection
 * to SafariBookmarkPageWriter and passes the result to the completion handler.
 */
#include "IOSSafariBookmarkModel.h"

#include "private/SafariBookmarkPageWriter.h"

#include "Sifterkit/IOSSafariItem.h"
#include "Foundation/Localizable.h"

IOSSafariBookmarkModel::IOSSafariBookmarkModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{ }

qint64 IOSSafariBookmarkModel::totalSize() const
{
    return selectedItems().size();
}

QString IOSSafariBookmarkModel::listOrBookmarkBar(const QString &text)
{
    // The comparison is exact and case-sensitive, so "bookmarksbar" would come back unchanged.
    if (text == QLatin1String("com.apple.ReadingList"))
        return NSLocalizedString(QStringLiteral("ReadingList"));
    if (text == QLatin1String("BookmarksBar"))
        return NSLocalizedString(QStringLiteral("Favorites"));
    return text;
}

bool IOSSafariBookmarkModel::_safariBookMark(const IOSBaseItemPtr &item, const QString &text) const
{
    if (text.isEmpty())
        return true;
    const auto bookmark = item_cast<IOSSafariItem>(item);
    if (!bookmark)
        return false;
    // Title and folder are each tried raw and mapped, so a folder stored as "BookmarksBar" is
    // found by that text and by the localized "Favorites".
    for (const QString &field : {bookmark->title(), listOrBookmarkBar(bookmark->title()),
             bookmark->location(), listOrBookmarkBar(bookmark->location()), bookmark->url()}) {
        if (matchText(field, text))
            return true;
    }
    return false;
}

bool IOSSafariBookmarkModel::itemMatchesCondition(
    const IOSBaseItemPtr &item, const SearchCondition &condition) const
{
    return IOSBaseModel::itemMatchesCondition(item, condition) && _safariBookMark(item, condition.text());
}

void IOSSafariBookmarkModel::searchWithCondition(
    const SearchCondition &condition, const std::function<void()> &completion)
{
    searchItems(condition);
    if (completion)
        completion();
}

IOSItemList IOSSafariBookmarkModel::sortItems(const IOSItemList &items) const
{
    // sortByNameAscending reorders the list it is given, so it works on a copy and the caller's
    // list keeps its order. The sort field is passed as a string, which the compiler cannot check.
    IOSItemList sorted = items;
    sortByNameAscending(sorted, QStringLiteral("title"));
    return sorted;
}

void IOSSafariBookmarkModel::exportToLocal(const QString &path, quint64,
    const ProgressHandler &progressHandler, const CompletionHandler &completionHandler)
{
    const qint64 result = _recvToHtml(path, selectedItems(), progressHandler);
    if (completionHandler)
        completionHandler(result);
}

qint64 IOSSafariBookmarkModel::_recvToHtml(
    const QString &path, const IOSItemList &bookmarks, const ProgressHandler &progressHandler)
{
    return SafariBookmarkPageWriter::write(path, bookmarks, progressHandler);
}
