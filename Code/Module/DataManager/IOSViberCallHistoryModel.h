#pragma once

#include "IOSBaseModel.h"
#include "IOSDataOperation.h"

// The Viber call records: searched by name, phone and date text, ordered
// newest first, exported as one table page "ViberCall.html" by the call page
// writer (private/CallPageWriter), without a location column's content.
class IOSViberCallHistoryModel : public IOSBaseModel, public IOSDataOperation
{
    Q_OBJECT
public:
    explicit IOSViberCallHistoryModel(
        IOSDataType type = IOSDataTypeViberCallHistory, QObject *parent = nullptr);

    // One progress unit per selected record.
    qint64 totalSize() const override;
    void exportToLocal(const QString &path, quint64 type, const ProgressHandler &progressHandler,
        const CompletionHandler &completionHandler) override;
    // State filter and text test; the SIM card, account and folder are not read.
    void searchWithCondition(
        const SearchCondition &condition, const std::function<void()> &completion) override;
    IOSItemList sortItems(const IOSItemList &items) const override;

    // Yes for an empty text; else the name, phone or date text contains it,
    // case-insensitively (the kind of call is not searched).
    static bool viberCallHistorySearchField(const IOSBaseItemPtr &item, const QString &text);
};
