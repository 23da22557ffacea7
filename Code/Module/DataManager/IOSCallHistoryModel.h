#pragma once

#include "IOSBaseModel.h"
#include "IOSDataOperation.h"

// The device's call records: ordered newest first, filtered by SIM card,
// state and text, exported as one HTML table page (private/CallPageWriter,
// which also writes the FaceTime and Viber call pages). The FaceTime model
// derives from it.
class IOSCallHistoryModel : public IOSBaseModel, public IOSDataOperation
{
    Q_OBJECT
public:
    explicit IOSCallHistoryModel(IOSDataType type = IOSDataTypeCallHistory, QObject *parent = nullptr);

    // One progress unit per selected record.
    qint64 totalSize() const override;

    // Writes the selected records as the table page (the FaceTime page for
    // the FaceTime model): 0 nothing selected or the page not written, 1 after
    // a cancel, else 2. The format is not read.
    void exportToLocal(const QString &path, quint64 type, const ProgressHandler &progressHandler,
        const CompletionHandler &completionHandler) override;

    // Candidates: the records of the condition's SIM card (all when empty);
    // kept when they pass the state filter and the text test.
    void searchWithCondition(
        const SearchCondition &condition, const std::function<void()> &completion) override;
    // Newest first; undated records last; equal dates keep their order.
    IOSItemList sortItems(const IOSItemList &items) const override;

    // Text test of one record: yes for an empty text; else the localized
    // name, phone, date text or location (an empty one reads as the
    // localized "Unknown") contains the text, case-insensitively.
    static bool callHistorySearchField(const IOSBaseItemPtr &item, const QString &text);

protected:
    // Extra test of the FaceTime model (only FaceTime records).
    virtual bool acceptsRecord(const IOSBaseItemPtr &) const { return true; }
};
