/*
 * Searches, orders and exports calendar events. The text test hooks into the base model's search
 * by overriding itemMatchesCondition, so searchWithCondition hands the walk over the items to
 * searchItems. The export takes the selected events and leaves the page itself to
 * CalendarPageWriter, whose result goes unchanged to the completion handler.
 */
#include "IOSCalendarModel.h"

#include "private/CalendarPageWriter.h"

#include "Sifterkit/IOSCalendarItem.h"
#include "Foundation/Localizable.h"

IOSCalendarModel::IOSCalendarModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{ }

qint64 IOSCalendarModel::totalSize() const
{
    return selectedItems().size();
}

bool IOSCalendarModel::searchParticipants(const QStringList &participants, const QString &text)
{
    for (const QString &participant : participants) {
        // The participant goes through the string table first, so the search compares the text of
        // the current language and not the stored key.
        if (!participant.isEmpty() && matchText(NSLocalizedString(participant), text))
            return true;
    }
    return false;
}

bool IOSCalendarModel::searchAttachmentsName(const IOSItemList &attachments, const QString &text)
{
    for (const IOSBaseItemPtr &attachment : attachments) {
        // The name is read by its key, so the attachment's own class need not be known here.
        const QString name = stringValue(attachment, QStringLiteral("name"));
        if (!name.isEmpty() && matchText(NSLocalizedString(name), text))
            return true;
    }
    return false;
}

bool IOSCalendarModel::_calendar(const IOSBaseItemPtr &item, const QString &text) const
{
    // An empty text is accepted before the cast, even for an item that is not a calendar event.
    if (text.isEmpty())
        return true;
    const auto event = item_cast<IOSCalendarItem>(item);
    if (!event)
        return false;
    // An untitled event can be found by typing the localized "Unknown".
    const QString title = event->title().isEmpty() ? QStringLiteral("Unknown") : event->title();
    for (const QString &field : {NSLocalizedString(title), event->strStartDate(), event->strEndDate(),
             event->location(), event->url(), event->note(), event->calendar()}) {
        if (matchText(field, text))
            return true;
    }
    return searchParticipants(event->participants(), text)
        || searchAttachmentsName(event->attachments(), text);
}

bool IOSCalendarModel::itemMatchesCondition(
    const IOSBaseItemPtr &item, const SearchCondition &condition) const
{
    // The base test runs first, so an event it rejects never has its texts compared.
    return IOSBaseModel::itemMatchesCondition(item, condition) && _calendar(item, condition.text());
}

void IOSCalendarModel::searchWithCondition(
    const SearchCondition &condition, const std::function<void()> &completion)
{
    searchItems(condition);
    if (completion)
        completion();
}

IOSItemList IOSCalendarModel::sortItems(const IOSItemList &items) const
{
    return sortByDateDescending(items, [](const IOSBaseItemPtr &item) {
        const auto event = item_cast<IOSCalendarItem>(item);
        // An invalid date places an item of another type with the undated events at the end.
        return event ? event->startDate() : QDateTime();
    });
}

void IOSCalendarModel::exportToLocal(const QString &path, quint64, const ProgressHandler &progressHandler,
    const CompletionHandler &completionHandler)
{
    // An empty selection is not caught here; the writer answers 0 for it.
    const qint64 result = _recvToHtml(path, selectedItems(), progressHandler);
    if (completionHandler)
        completionHandler(result);
}

// ---- the calendar page

qint64 IOSCalendarModel::_recvToHtml(
    const QString &path, const IOSItemList &events, const ProgressHandler &progressHandler)
{
    return CalendarPageWriter::write(path, events, progressHandler);
}
