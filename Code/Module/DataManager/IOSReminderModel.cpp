/*
 * Supplies what is particular to reminders: the texts a search compares, the date that orders the
 * list and the writer that makes the page. itemMatchesCondition joins the base test with the text
 * test in _calendar. An export passes the selected reminders to ReminderPageWriter and its result
 * on to the completion handler.
 */
#include "IOSReminderModel.h"

#include "private/ReminderPageWriter.h"

#include "Sifterkit/IOSReminderItem.h"
#include "Foundation/Localizable.h"

IOSReminderModel::IOSReminderModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{ }

qint64 IOSReminderModel::totalSize() const
{
    return selectedItems().size();
}

bool IOSReminderModel::_calendar(const IOSBaseItemPtr &item, const QString &text) const
{
    if (text.isEmpty())
        return true;
    const auto reminder = item_cast<IOSReminderItem>(item);
    if (!reminder)
        return false;
    // A reminder without a title is searched under the localized form of "Unknown", so that word
    // finds it.
    const QString title = reminder->title().isEmpty() ? QStringLiteral("Unknown") : reminder->title();
    const QString status = NSLocalizedString(
        reminder->completed() ? QStringLiteral("Complete") : QStringLiteral("Incomplete"));
    // The braced list holds its own copies of the strings, so the temporary results stay valid for
    // the whole loop. The first hit ends it.
    for (const QString &field : {NSLocalizedString(title), reminder->strRemindDate(), reminder->list(),
             reminder->location(), reminder->note(), reminder->url(), status}) {
        if (matchText(field, text))
            return true;
    }
    return false;
}

bool IOSReminderModel::itemMatchesCondition(
    const IOSBaseItemPtr &item, const SearchCondition &condition) const
{
    // Both tests must pass, and the text test runs only after the base test has.
    return IOSBaseModel::itemMatchesCondition(item, condition) && _calendar(item, condition.text());
}

void IOSReminderModel::searchWithCondition(
    const SearchCondition &condition, const std::function<void()> &completion)
{
    searchItems(condition);
    if (completion)
        completion();
}

IOSItemList IOSReminderModel::sortItems(const IOSItemList &items) const
{
    return sortByDateDescending(items, [](const IOSBaseItemPtr &item) {
        const auto reminder = item_cast<IOSReminderItem>(item);
        return reminder ? reminder->remindDate() : QDateTime();
    });
}

void IOSReminderModel::exportToLocal(const QString &path, quint64, const ProgressHandler &progressHandler,
    const CompletionHandler &completionHandler)
{
    // An empty selection is not stopped here: the writer is still called and the completion
    // handler still gets a result.
    const qint64 result = recvToHtml(path, selectedItems(), progressHandler);
    if (completionHandler)
        completionHandler(result);
}

QString IOSReminderModel::priorityText(qint64 priority)
{
    switch (priority) {
    case 1:
        return NSLocalizedString(QStringLiteral("High"));
    case 2:
        return NSLocalizedString(QStringLiteral("Medium"));
    case 3:
        return NSLocalizedString(QStringLiteral("Low"));
    default:
        return NSLocalizedString(QStringLiteral("None"));
    }
}

qint64 IOSReminderModel::recvToHtml(
    const QString &path, const IOSItemList &reminders, const ProgressHandler &progressHandler)
{
    return ReminderPageWriter::write(path, reminders, progressHandler);
}
