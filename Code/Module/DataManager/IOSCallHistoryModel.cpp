/*
 * Filters, orders and exports call records. A search applies the SIM card, the state and the text
 * in turn and stores what is left as the filtered list. A derived model narrows the search through
 * acceptsRecord, and the export picks its page layout by asking whether the object is the FaceTime
 * model.
 */
#include "IOSCallHistoryModel.h"

#include "private/CallPageWriter.h"

#include "Sifterkit/IOSCallHistoryItem.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/Localizable.h"

namespace {

// Gives the search a text even for an empty field: a record without a location is found by typing
// the localized "Unknown".
QString localizedOrUnknown(const QString &text)
{
    const QString value = NSLocalizedString(text);
    return value.isEmpty() ? NSLocalizedString(QStringLiteral("Unknown")) : value;
}

} // namespace

IOSCallHistoryModel::IOSCallHistoryModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{ }

qint64 IOSCallHistoryModel::totalSize() const
{
    return selectedItems().size();
}

bool IOSCallHistoryModel::callHistorySearchField(const IOSBaseItemPtr &item, const QString &text)
{
    if (text.isEmpty())
        return true;
    const auto call = item_cast<IOSCallHistoryItem>(item);
    if (!call)
        return false;
    for (const QString &field : {call->name(), call->phone(), call->strDate(), call->location()}) {
        if (matchText(localizedOrUnknown(field), text))
            return true;
    }
    return false;
}

void IOSCallHistoryModel::searchWithCondition(
    const SearchCondition &condition, const std::function<void()> &completion)
{
    const QString simCard = condition.simCard();
    const QString text = condition.text();
    const qint32 state = condition.existingType();
    IOSItemList found;
    for (const IOSBaseItemPtr &item : items()) {
        // With a SIM card given, a record must belong to exactly that card, and an item that is
        // not a call drops out. With none given, both checks are skipped.
        if (!simCard.isEmpty()) {
            const auto call = item_cast<IOSCallHistoryItem>(item);
            if (!call || call->belong() != simCard)
                continue;
        }
        // The text test comes last, so records already ruled out cost no string lookups.
        if (acceptsRecord(item) && matchExistingType(state, item) && callHistorySearchField(item, text))
            found.append(item);
    }
    setFilteredItems(found);
    if (completion)
        completion();
}

IOSItemList IOSCallHistoryModel::sortItems(const IOSItemList &items) const
{
    return sortByDateDescending(items, [](const IOSBaseItemPtr &item) {
        const auto call = item_cast<IOSCallHistoryItem>(item);
        return call ? call->date() : QDateTime();
    });
}

void IOSCallHistoryModel::exportToLocal(const QString &path, quint64, const ProgressHandler &progressHandler,
    const CompletionHandler &completionHandler)
{
    // inherits() compares class names at run time, which spares this file the derived class's
    // header. Renaming that class without changing this string would silently select the ordinary
    // call layout.
    const bool faceTime = inherits("IOSFaceTimeModel");
    const IOSItemList selected = selectedItems();
    if (faceTime && !selected.isEmpty())
        VXLog::shared()->writeData(QStringLiteral("facetime"));
    const qint64 result
        = CallPageWriter::write(path, selected, CallPageWriter::callHistoryLayout(faceTime), progressHandler);
    if (completionHandler)
        completionHandler(result);
}
