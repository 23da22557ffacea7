#pragma once

#include "IOSBaseModel.h"
#include "IOSDataOperation.h"

// The Safari bookmarks and reading-list entries a scan found: searched by
// state, title, folder and address, ordered by title, and exported as one
// HTML page. Progress is one unit per bookmark.
class IOSSafariBookmarkModel : public IOSBaseModel, public IOSDataOperation
{
    Q_OBJECT
public:
    explicit IOSSafariBookmarkModel(IOSDataType type = IOSDataTypeSafariBookmark, QObject *parent = nullptr);

    qint64 totalSize() const override;
    void searchWithCondition(
        const SearchCondition &condition, const std::function<void()> &completion) override;
    // By title, case-insensitive ascending; equal titles keep their order.
    IOSItemList sortItems(const IOSItemList &items) const override;
    void exportToLocal(const QString &path, quint64 type, const ProgressHandler &progressHandler,
        const CompletionHandler &completionHandler) override;

    // Text test: title, its folder-name mapping, folder, its mapping, address.
    bool _safariBookMark(const IOSBaseItemPtr &item, const QString &text) const;
    // Safari's internal folder names as the user knows them: the reading list
    // and the favourites bar; other texts unchanged.
    static QString listOrBookmarkBar(const QString &text);

    // The page writer: 0 when nothing was handed in or the page could not be
    // written, 1 after a cancel, else 2.
    qint64 _recvToHtml(
        const QString &path, const IOSItemList &bookmarks, const ProgressHandler &progressHandler);

protected:
    bool itemMatchesCondition(const IOSBaseItemPtr &item, const SearchCondition &condition) const override;
};
