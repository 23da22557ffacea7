#pragma once

#include "IOSBaseModel.h"
#include "IOSDataOperation.h"

#include <functional>

// The chat sessions of the device's messages, WhatsApp or Viber. Items are
// sessions; each holds its messages. Counts are in messages, the search keeps
// whole sessions, the selection is per message, and the export writes the
// selected messages of every touched session into one chat page.
class IOSBaseSessionItem;

class IOSSocialModel : public IOSBaseModel, public IOSDataOperation
{
    Q_OBJECT
public:
    explicit IOSSocialModel(IOSDataType type = IOSDataTypeSMS, QObject *parent = nullptr);

    qint64 count() const override;
    qint64 deletedCount() const override;
    qint64 filteredCount() const override;
    qint64 filteredDeletedCount() const override;
    // The sessions with at least one selected message; sets each one's
    // selectedContents to those messages.
    IOSItemList selectedItems() const override;
    // Progress units of the export: one per session with a selection (for
    // accounts: one per selected session of each account).
    qint64 totalSize() const override;

    void exportToLocal(const QString &path, quint64 type, const ProgressHandler &progressHandler,
        const CompletionHandler &completionHandler) override;
    void searchWithCondition(
        const SearchCondition &condition, const std::function<void()> &completion) override;
    // Newest session first; sessions without a date last.
    IOSItemList sortItems(const IOSItemList &items) const override;
    // New sessions show all their messages until the first search.
    void setItems(const IOSItemList &items) override;

    // The sessions for which block answers yes, in order, given the messages
    // that the state filter shows of each (existingType: 0 existing only,
    // 1 deleted only, 2 all); each kept session's filteredContents becomes
    // those messages. Under a state filter a session with messages but none
    // of that state is left out: a kept conversation that holds deleted
    // messages is listed by "deleted only" with just those.
    IOSItemList matchedSessions(const IOSItemList &sessions, qint32 existingType,
        const std::function<bool(const IOSBaseSessionItem &, const IOSItemList &)> &block) const;
    // The messages of a session that the state filter shows.
    static IOSItemList messagesInState(qint32 existingType, const IOSBaseSessionItem &session);
    // SIM test of one message: yes for an empty filter, an empty belong, or an
    // exact match.
    static bool _matchSimCard(const QString &simCard, const IOSBaseItemPtr &message);
    // Text test of one message: its text, sender or send date contains text.
    static bool matchText(const QString &text, const IOSBaseItemPtr &message);
    using IOSBaseModel::matchText;
};
