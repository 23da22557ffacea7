#pragma once

#include <QString>
#include <QtGlobal>

// The criteria of the results screen's search box and filters, handed to a
// model's searchWithCondition. A null text is "absent": it never compares
// equal, so a fresh condition always runs its first search.
class SearchCondition
{
public:
    SearchCondition() = default;

    // 0 existing items only, 1 deleted items only, 2 all items.
    qint32 existingType() const { return m_existingType; }
    void setExistingType(qint32 type) { m_existingType = type; }
    QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }
    // Owning number filter of call history and messages; empty means any.
    QString simCard() const { return m_simCard; }
    void setSimCard(const QString &simCard) { m_simCard = simCard; }
    // Account filter of chat apps; empty means any.
    QString account() const { return m_account; }
    void setAccount(const QString &account) { m_account = account; }
    // Name of the group to search in; empty means all groups.
    QString folderName() const { return m_folderName; }
    void setFolderName(const QString &folderName) { m_folderName = folderName; }

    // Equal when the four texts compare equal and the state filters match; an
    // absent text on this side equals nothing.
    bool isEqual(const SearchCondition &other) const;

private:
    qint32 m_existingType = 0;
    QString m_text;
    QString m_simCard;
    QString m_account;
    QString m_folderName;
};
