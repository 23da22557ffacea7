#pragma once

#include "IOSBaseModel.h"
#include "IOSDataOperation.h"

// The reminders a scan found: searched by state and by their texts, ordered
// newest alarm first, and exported as one HTML page with a row per reminder
// (and a second row with its attachments). Progress is one unit per reminder.
class IOSReminderModel : public IOSBaseModel, public IOSDataOperation
{
    Q_OBJECT
public:
    explicit IOSReminderModel(IOSDataType type = IOSDataTypeReminder, QObject *parent = nullptr);

    qint64 totalSize() const override;
    void searchWithCondition(
        const SearchCondition &condition, const std::function<void()> &completion) override;
    // Newest alarm first; reminders without an alarm after every dated one.
    IOSItemList sortItems(const IOSItemList &items) const override;
    void exportToLocal(const QString &path, quint64 type, const ProgressHandler &progressHandler,
        const CompletionHandler &completionHandler) override;

    // Text test of one reminder: title (as a string-table key), alarm text,
    // list, location, notes, URL, and the localized "Complete" or "Incomplete".
    bool _calendar(const IOSBaseItemPtr &item, const QString &text) const;

    // The page writer: 0 when nothing was handed in or the page could not be
    // written, 1 after a cancel, else 2.
    qint64 recvToHtml(
        const QString &path, const IOSItemList &reminders, const ProgressHandler &progressHandler);

    // The localized priority text: 1 high, 2 medium, 3 low, else none.
    static QString priorityText(qint64 priority);

protected:
    bool itemMatchesCondition(const IOSBaseItemPtr &item, const SearchCondition &condition) const override;
};
