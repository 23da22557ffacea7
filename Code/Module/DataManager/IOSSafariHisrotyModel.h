#pragma once

#include "IOSBaseModel.h"
#include "IOSDataOperation.h"

// The visited pages of Safari a scan found: searched by state, title and
// address, ordered by title (so visits of one page sit together), and
// exported as one HTML page. Progress is one unit per visit.
class IOSSafariHisrotyModel : public IOSBaseModel, public IOSDataOperation
{
    Q_OBJECT
public:
    explicit IOSSafariHisrotyModel(IOSDataType type = IOSDataTypeSafariHistory, QObject *parent = nullptr);

    qint64 totalSize() const override;
    void searchWithCondition(
        const SearchCondition &condition, const std::function<void()> &completion) override;
    // By title, case-insensitive ascending; equal titles keep their order.
    IOSItemList sortItems(const IOSItemList &items) const override;
    void exportToLocal(const QString &path, quint64 type, const ProgressHandler &progressHandler,
        const CompletionHandler &completionHandler) override;

    // Text test: title, then address (empty text: yes).
    bool _safariHistory(const IOSBaseItemPtr &item, const QString &text) const;

    // The page writer: 0 when nothing was handed in or the page could not be
    // written, 1 after a cancel, else 2.
    qint64 _recvToHtml(
        const QString &path, const IOSItemList &visits, const ProgressHandler &progressHandler);

protected:
    bool itemMatchesCondition(const IOSBaseItemPtr &item, const SearchCondition &condition) const override;
};
