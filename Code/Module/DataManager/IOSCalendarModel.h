#pragma once

#include "IOSBaseModel.h"
#include "IOSDataOperation.h"

#include <QStringList>

// The calendar events a scan found: searched by state and by their texts,
// ordered newest first, and exported as one HTML page with a row per event
// and the events' attachments copied beside it. Progress is one unit per
// event.
class IOSCalendarModel : public IOSBaseModel, public IOSDataOperation
{
    Q_OBJECT
public:
    explicit IOSCalendarModel(IOSDataType type = IOSDataTypeCalendar, QObject *parent = nullptr);

    // Number of selected events.
    qint64 totalSize() const override;

    // Keeps the events that pass the state filter and the text test, in item
    // order; then calls completion on the calling thread.
    void searchWithCondition(
        const SearchCondition &condition, const std::function<void()> &completion) override;
    // Newest start date first; events without one after every dated event.
    IOSItemList sortItems(const IOSItemList &items) const override;

    // Writes the page of the selected events below path; the type is not read.
    void exportToLocal(const QString &path, quint64 type, const ProgressHandler &progressHandler,
        const CompletionHandler &completionHandler) override;

    // Text test of one event: title (as a string-table key), start and end
    // texts, location, URL, notes, calendar name, participants, attachment
    // names. An empty text matches.
    bool _calendar(const IOSBaseItemPtr &item, const QString &text) const;
    // Whether one non-empty participant (as a string-table key) contains text.
    static bool searchParticipants(const QStringList &participants, const QString &text);
    // Whether the name of one named attachment (as a string-table key)
    // contains text.
    static bool searchAttachmentsName(const IOSItemList &attachments, const QString &text);

    // The page writer: 0 when nothing was handed in or the page could not be
    // written, 1 after a cancel (the rows so far are
    // written), else 2. Written by private/CalendarPageWriter.
    qint64 _recvToHtml(
        const QString &path, const IOSItemList &events, const ProgressHandler &progressHandler);

protected:
    bool itemMatchesCondition(const IOSBaseItemPtr &item, const SearchCondition &condition) const override;
};
