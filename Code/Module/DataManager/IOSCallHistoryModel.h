#pragma once

#include "HtmlBase.h"
#include "IOSBaseModel.h"
#include "IOSDataOperation.h"

// The device's call records: ordered newest first, filtered by SIM card,
// state and text, exported as one HTML table page. The FaceTime model derives
// from it; the Viber call model writes its page with the same writer.
class IOSCallHistoryModel : public IOSBaseModel, public IOSDataOperation
{
    Q_OBJECT
public:
    explicit IOSCallHistoryModel(IOSDataType type = IOSDataTypeCallHistory, QObject *parent = nullptr);

    // One progress unit per selected record.
    qint64 totalSize() const override;

    // Writes the selected records as the table page; the format is not read.
    void exportToLocal(const QString &path, quint64 type, const ProgressHandler &progressHandler,
                       const CompletionHandler &completionHandler) override;

    // Candidates: the records of the condition's SIM card (all when empty);
    // kept when they pass the state filter and the text test.
    void searchWithCondition(const SearchCondition &condition, const std::function<void()> &completion) override;
    // Newest first; undated records last; equal dates keep their order.
    IOSItemList sortItems(const IOSItemList &items) const override;

    // Text test of one record: yes for an empty text; else the localized
    // name, phone, date text or location (an empty one reads as the
    // localized "Unknown") contains the text, case-insensitively.
    static bool callHistorySearchField(const IOSBaseItemPtr &item, const QString &text);

    // How one call table page differs between the call types.
    struct PageLayout {
        QString title;              // localized; names the folders (and the page unless pageFileName is set)
        QString pageFileName;       // empty: "<title>.html"
        QString titleElement;       // text of the title element
        QString table;              // table attribute
        QString headerCell;         // header cell attribute
        HtmlBase::RowPalette palette = HtmlBase::RowPalette::Call; // colours of the rows
        QString rowCell;            // row cell attribute
        bool writeLocation = true;  // no: the location column stays empty
        QString failureLog;         // logged when the page cannot be written
    };
    static PageLayout callHistoryLayout(bool faceTime);
    // Writes the records (call history or Viber call records) as one table
    // page; the progress handler gets (1, 0) after each row and stops the
    // rows when it answers yes. Answers 2 when the page file was written, 1
    // when it was written after a cancel, 0 otherwise or
    // for no records.
    static qint64 writeCallPage(const QString &path, const IOSItemList &records, const PageLayout &layout,
                                const ProgressHandler &progressHandler);

protected:
    // Extra test of the FaceTime model (only FaceTime records).
    virtual bool acceptsRecord(const IOSBaseItemPtr &) const { return true; }
};
