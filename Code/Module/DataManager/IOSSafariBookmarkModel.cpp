#include "IOSSafariBookmarkModel.h"

#include "HtmlBase.h"
#include "IOSSafariItem.h"
#include "DisplayText.h"
#include "Localizable.h"

namespace {

const QString kCellStyle = QStringLiteral(
    "style=\"border-bottom:rgb(255,255,255) 1px groove; border-right: rgb(255,255,255) 1px groove; color:#484848; "
    "font-size:16px; word-break:break-all;\"");

} // namespace

IOSSafariBookmarkModel::IOSSafariBookmarkModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{
}

qint64 IOSSafariBookmarkModel::totalSize() const
{
    return selectedItems().size();
}

QString IOSSafariBookmarkModel::listOrBookmarkBar(const QString &text)
{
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
    for (const QString &field : {bookmark->title(), listOrBookmarkBar(bookmark->title()), bookmark->location(),
                                 listOrBookmarkBar(bookmark->location()), bookmark->url()}) {
        if (matchText(field, text))
            return true;
    }
    return false;
}

bool IOSSafariBookmarkModel::itemMatchesCondition(const IOSBaseItemPtr &item, const SearchCondition &condition) const
{
    return IOSBaseModel::itemMatchesCondition(item, condition) && _safariBookMark(item, condition.text());
}

void IOSSafariBookmarkModel::searchWithCondition(const SearchCondition &condition,
                                                 const std::function<void()> &completion)
{
    searchItems(condition);
    if (completion)
        completion();
}

IOSItemList IOSSafariBookmarkModel::sortItems(const IOSItemList &items) const
{
    IOSItemList sorted = items;
    sortByNameAscending(sorted, QStringLiteral("title"));
    return sorted;
}

void IOSSafariBookmarkModel::exportToLocal(const QString &path, quint64, const ProgressHandler &progressHandler,
                                           const CompletionHandler &completionHandler)
{
    const qint64 result = _recvToHtml(path, selectedItems(), progressHandler);
    if (completionHandler)
        completionHandler(result);
}

qint64 IOSSafariBookmarkModel::_recvToHtml(const QString &path, const IOSItemList &bookmarks,
                                           const ProgressHandler &progressHandler)
{
    if (bookmarks.isEmpty())
        return ExportNothing;
    const QString title = NSLocalizedString(QStringLiteral("Safari"));
    HtmlBase html;
    html.creatDirWithPath(HtmlBase::mediaFolder(path, title), HtmlBase::pagePath(path, title, QStringLiteral("Safari.html")));
    html.writePageTop(title,
                                   QStringLiteral("align=center style=\"width:800px;margin:0 auto; "
                                                  "word-break:break-all;word-wrap:break-word\""));
    html.tableBeginWithAttribute(QStringLiteral(
        "align=\"center\" cellspacing=0 style=\"table-layout:fixed; font-family:Arial; "
        "word-break:break-all;word-wrap:break-word;font-size:14px; color:#484848; border-top:rgb(255,255,255) 1px "
        "groove; border-left:rgb(255,255,255) 1px groove;\""));
    html.writeHeaderRow({QStringLiteral("Title"), QStringLiteral("Location"), QStringLiteral("URL")},
        QStringLiteral("bgcolor=#D9EAF7 height=\"40\" style=\"border-bottom:rgb(255,255,255) 1px groove; "
                       "border-right: rgb(255,255,255) 1px groove\""),
        QStringLiteral("color=\"#474747\""));

    const QString narrow = QStringLiteral("width=\"200\" ") + kCellStyle;
    qsizetype done = 0;
    for (const IOSBaseItemPtr &item : bookmarks) {
        ++done;
        const auto bookmark = item_cast<IOSSafariItem>(item);
        if (bookmark) {
            const QString colour = HtmlBase::rowColour(*bookmark);
            html.trBeginWithAttribute(QStringLiteral("align=left"));
            html.writeTextCell(narrow, colour,
                                            DisplayText::returnNotNullFilteredString(bookmark->title()));
            html.writeTextCell(narrow, colour,
                                            DisplayText::returnNotNullFilteredString(bookmark->location()));
            html.writeLinkCell(QStringLiteral("width=\"400\" ") + kCellStyle,
                                            DisplayText::returnNotNullFilteredString(bookmark->url()),
                                            bookmark->url());
            html.trEnd();
        }
        if (progressHandler && progressHandler(1, 0))
            break;
    }
    return html.finishPage(QStringLiteral("safari export faild!"), false, done < bookmarks.size());
}
