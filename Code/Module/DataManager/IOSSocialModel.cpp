/*
 * Handles conversations whose messages are the things counted, selected and filtered. The model's
 * items are sessions, and each session also stores its selected and its filtered messages, which
 * selectedItems, searchWithCondition and setItems write and the filtered counts read back. A
 * search first narrows each session to the messages in the wanted state, then decides by name,
 * phone number or message whether to list it. An export collects the selection and gives it to
 * MessagesRecvToHtmlObj.
 */
#include "IOSSocialModel.h"

#include "MessagesRecvToHtmlObj.h"

#include "Sifterkit/IOSAccountItem.h"
#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSBaseSingleItem.h"
#include "Foundation/Localizable.h"

#include <algorithm>

namespace {

// An item that is not a session yields an empty list, so the counts below need no type check of
// their own.
IOSItemList contentsOf(const IOSBaseItemPtr &item)
{
    const auto session = item_cast<IOSBaseSessionItem>(item);
    return session ? session->contents() : IOSItemList();
}

IOSItemList filteredContentsOf(const IOSBaseItemPtr &item)
{
    const auto session = item_cast<IOSBaseSessionItem>(item);
    return session ? session->filteredContents() : IOSItemList();
}

qint64 countDeleted(const IOSItemList &messages)
{
    return std::count_if(
        messages.cbegin(), messages.cend(), [](const IOSBaseItemPtr &m) { return m && m->isDeleted() != 0; });
}

} // namespace

IOSSocialModel::IOSSocialModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{ }

qint64 IOSSocialModel::count() const
{
    // Three conversations with 5, 0 and 2 messages count as 7, not 3.
    qint64 n = 0;
    for (const IOSBaseItemPtr &session : items())
        n += contentsOf(session).size();
    return n;
}

qint64 IOSSocialModel::deletedCount() const
{
    qint64 n = 0;
    for (const IOSBaseItemPtr &session : items())
        n += countDeleted(contentsOf(session));
    return n;
}

qint64 IOSSocialModel::filteredCount() const
{
    // Needs both levels: the sessions the last search kept, and the messages stored as filtered in
    // each of them.
    qint64 n = 0;
    for (const IOSBaseItemPtr &session : filteredItems())
        n += filteredContentsOf(session).size();
    return n;
}

qint64 IOSSocialModel::filteredDeletedCount() const
{
    qint64 n = 0;
    for (const IOSBaseItemPtr &session : filteredItems())
        n += countDeleted(filteredContentsOf(session));
    return n;
}

IOSItemList IOSSocialModel::selectedItems() const
{
    IOSItemList result;
    for (const IOSBaseItemPtr &item : items()) {
        const auto session = item_cast<IOSBaseSessionItem>(item);
        if (!session)
            continue;
        IOSItemList chosen;
        for (const IOSBaseItemPtr &message : session->contents()) {
            if (message && message->isSelected() != 0)
                chosen.append(message);
        }
        if (chosen.isEmpty())
            continue;
        // Although the method is const, it updates the session: its selected messages are replaced
        // by the current choice. A session with nothing chosen is skipped before this and keeps
        // its earlier list.
        session->setSelectedContents(chosen);
        result.append(item);
    }
    return result;
}

qint64 IOSSocialModel::totalSize() const
{
    const IOSItemList selected = selectedItems();
    if (selected.isEmpty())
        return 0;
    // The first entry decides how the whole list is counted. Sessions count one each, however many
    // of their messages are selected.
    if (item_cast<IOSBaseSessionItem>(selected.first()))
        return selected.size();
    if (item_cast<IOSAccountItem>(selected.first())) {
        qint64 n = 0;
        for (const IOSBaseItemPtr &item : selected) {
            const auto account = item_cast<IOSAccountItem>(item);
            if (!account)
                continue;
            // An account adds its selected items only when its first item is a session; two such
            // accounts with 2 and 3 selected items give 5.
            const IOSItemList sessions = account->items();
            if (!sessions.isEmpty() && item_cast<IOSBaseSessionItem>(sessions.first()))
                n += account->selectedItems().size();
        }
        return n;
    }
    return 0;
}

void IOSSocialModel::exportToLocal(const QString &path, quint64, const ProgressHandler &progressHandler,
    const CompletionHandler &completionHandler)
{
    // Starts as ExportNothing, so that is what gets reported if the exporter leaves it unset.
    quint64 result = ExportNothing;
    MessagesRecvToHtmlObj::recoverData(selectedItems(), path, type(), progressHandler, result);
    if (completionHandler)
        completionHandler(qint64(result));
}

bool IOSSocialModel::_matchSimCard(const QString &simCard, const IOSBaseItemPtr &message)
{
    const auto m = item_cast<IOSBaseSingleItem>(message);
    // A message that names no card passes every card filter. With the filter "A", a message with
    // an empty belong passes and one with "B" does not.
    if (simCard.isEmpty() || !m || m->belong().isEmpty())
        return true;
    return m->belong() == simCard;
}

bool IOSSocialModel::matchText(const QString &text, const IOSBaseItemPtr &message)
{
    if (text.isEmpty())
        return true;
    const auto m = item_cast<IOSBaseSingleItem>(message);
    if (!m)
        return false;
    // The calls name the base class because this method hides the base one. The argument order
    // differs as well: here the searched text comes first, there the field does.
    return IOSBaseModel::matchText(m->text(), text) || IOSBaseModel::matchText(m->from(), text)
        || IOSBaseModel::matchText(m->strSendDate(), text);
}

IOSItemList IOSSocialModel::messagesInState(qint32 existingType, const IOSBaseSessionItem &session)
{
    const IOSItemList all = session.contents();
    // 0 asks for existing messages and 1 for deleted ones; any other value means no state filter.
    if (existingType != 0 && existingType != 1)
        return all;
    // A deleted conversation shows all it kept under "deleted only", and
    // nothing under "existing only".
    if (session.isDeleted() != 0 && session.isDeleted() != -1)
        return existingType == 1 ? all : IOSItemList();
    // A session in state 0 or -1 is judged message by message, so it can show some under each
    // filter.
    IOSItemList shown;
    for (const IOSBaseItemPtr &message : all) {
        if (message && matchExistingType(existingType, message))
            shown.append(message);
    }
    return shown;
}

IOSItemList IOSSocialModel::matchedSessions(const IOSItemList &sessions, qint32 existingType,
    const std::function<bool(const IOSBaseSessionItem &, const IOSItemList &)> &block) const
{
    IOSItemList kept;
    for (const IOSBaseItemPtr &item : sessions) {
        const auto session = item_cast<IOSBaseSessionItem>(item);
        if (!session)
            continue;
        const IOSItemList shown = messagesInState(existingType, *session);
        // Under a state filter a conversation is listed for the messages it
        // shows; one without any message still goes by its own state.
        const bool filtered = existingType == 0 || existingType == 1;
        // A session that has messages but none in the wanted state is dropped. One with no
        // messages at all stays if its own state fits, and block then gets an empty list.
        if (filtered && shown.isEmpty()
            && (!session->contents().isEmpty() || !matchExistingType(existingType, item)))
            continue;
        if (!block(*session, shown))
            continue;
        // Stores every message shown in this state, not just those that matched the text, so one
        // hit keeps the conversation readable as a whole. Sessions that are dropped are not
        // changed.
        session->setFilteredContents(shown);
        kept.append(item);
    }
    return kept;
}

void IOSSocialModel::searchWithCondition(
    const SearchCondition &condition, const std::function<void()> &completion)
{
    const QString text = condition.text();
    const QString simCard = condition.simCard();
    const qint32 state = condition.existingType();
    const IOSItemList found = matchedSessions(
        items(), state, [&](const IOSBaseSessionItem &session, const IOSItemList &messages) {
            // A plain containment test: an empty text never matches here.
            if (!text.isEmpty()) {
                // Only the name is lowered, so the text must already be in lower case to match. A
                // hit here or on the phone number lists the session without looking at the SIM
                // card.
                if (NSLocalizedString(session.name()).toLower().contains(text))
                    return true;
                const QList<IOSChatMember> members = session.members();
                if (!members.isEmpty() && members.first().phone().contains(text))
                    return true;
            }
            // Card and text must fit the same message. any_of is false for an empty list, so a
            // conversation without messages can be found only by name or phone number.
            return std::any_of(messages.cbegin(), messages.cend(),
                [&](const IOSBaseItemPtr &m) { return _matchSimCard(simCard, m) && matchText(text, m); });
        });
    setFilteredItems(found);
    if (completion)
        completion();
}

IOSItemList IOSSocialModel::sortItems(const IOSItemList &items) const
{
    return sortByDateDescending(items, [](const IOSBaseItemPtr &item) {
        const auto session = item_cast<IOSBaseSessionItem>(item);
        return session ? session->recentDate() : QDateTime();
    });
}

void IOSSocialModel::setItems(const IOSItemList &items)
{
    for (const IOSBaseItemPtr &item : items) {
        if (const auto session = item_cast<IOSBaseSessionItem>(item)) {
            // A session without filtered messages starts with all of them, so it has content to
            // show before the first search; a filtered list that is not empty is kept. This is
            // done before the base class receives the items.
            if (session->filteredContents().isEmpty())
                session->setFilteredContents(session->contents());
        }
    }
    IOSBaseModel::setItems(items);
}
