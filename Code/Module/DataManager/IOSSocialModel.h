#pragma once

#include "IOSBaseModel.h"
#include "IOSDataOperation.h"

#include <functional>

// The chat sessions of the device's messages, WhatsApp or Viber. Items are
// sessions; each holds its messages. Counts are in messages, the search keeps
// whole sessions, the selection is per message, and the export writes the
// selected messages of every touched session into one chat page.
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
    void searchWithCondition(const SearchCondition &condition, const std::function<void()> &completion) override;
    // Newest session first; sessions without a date last.
    IOSItemList sortItems(const IOSItemList &items) const override;
    // New sessions show all their messages until the first search.
    void setItems(const IOSItemList &items) override;

    // The sessions for which block answers yes, in order; each kept session's
    // filteredContents becomes its whole contents.
    IOSItemList matchedSessions(const IOSItemList &sessions,
                                const std::function<bool(const IOSBaseItemPtr &)> &block) const;
    // SIM test of one message: yes for an empty filter, an empty belong, or an
    // exact match.
    static bool _matchSimCard(const QString &simCard, const IOSBaseItemPtr &message);
    // Text test of one message: its text, sender or send date contains text.
    static bool matchText(const QString &text, const IOSBaseItemPtr &message);
    using IOSBaseModel::matchText;
};
