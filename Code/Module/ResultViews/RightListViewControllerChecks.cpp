// The check boxes of the item list: one row, all rows, and what the owner is
// told when they change.

#include "RightListViewController.h"

#include "RightCheckCellView.h"
#include "private/RightListColumns.h"

#include "AppShared/KPMCommonFunction.h"
#include "Controls/QKCheckBoxBtn.h"

#include "Sifterkit/IOSAccountItem.h"
#include "Sifterkit/IOSBaseSessionItem.h"
#include "Foundation/Dispatch.h"

#include <QMouseEvent>
#include <QPointer>

#include <algorithm>
#include <typeinfo>

// False when no delegate is set. The answer blocks mouse checks and selectedAll, and makeCell
// disables the check boxes by it.
bool RightListViewController::parsing()
{
    auto *d = m_delegate.get();
    return d && d->isParsingData();
}

bool RightListViewController::isParsingData()
{
    return parsing();
}

namespace {

// Tells the conversations among the rows with one cast per record class
// rather than one per row: check-all sets every row of a list.
class SessionFinder
{
public:
    // Returns null for a row that is no conversation. Only the last class that failed the cast is
    // remembered: in a list of one plain class the first row pays for the cast and the rest are
    // settled by comparing types. In a list that alternates between plain classes each change
    // costs a cast again, but the answer stays right.
    const IOSBaseSessionItem *operator()(const IOSBaseItem &item)
    {
        const std::type_info &type = typeid(item);
        if (m_plain && type == *m_plain)
            return nullptr;
        const auto *session = dynamic_cast<const IOSBaseSessionItem *>(&item);
        if (!session)
            m_plain = &type;
        return session;
    }

private:
    const std::type_info *m_plain = nullptr;
};

// A row's check flag; a conversation's shown messages follow it.
void setRowState(const IOSBaseItemPtr &item, int state, SessionFinder &sessions)
{
    // The item takes the state first, then the messages. Messages that the current filter hides
    // are not in filteredContents() and keep their own flags.
    item->setSelected(state);
    if (const IOSBaseSessionItem *session = sessions(*item)) {
        for (const IOSBaseItemPtr &message : session->filteredContents())
            message->setSelected(state);
    }
}

} // namespace

void RightListViewController::setItemState(const IOSBaseItemPtr &item, int state)
{
    SessionFinder sessions;
    setRowState(item, state, sessions);
}

// Works out the open group's state from its items. On the second level
// noticeDelegateSelectionDidChanged reads the groups' stored states, so this has to run after the
// rows are set and before the delegate is told.
void RightListViewController::updateGroupState()
{
    if (m_isSecondLevel && m_groupItem)
        m_groupItem->setState(KPMCommonFunction::updateCheckAllStateWithStateArray(m_groupItem->items()));
}

// The common path of a single check, from the box itself or from a mouse press in its column. A
// row outside the list is ignored, which covers a tag left from a longer list.
void RightListViewController::applyCheckState(qint64 row, int state)
{
    if (row < 0 || row >= m_contents.size())
        return;
    setItemState(m_contents.at(row), state);
    m_tableView->selectRowIndexes({row}, false);
    updateGroupState();
    m_tableView->reloadDataForRowIndexes({row});
    noticeDelegateSelectionDidChanged();
    updateCheckAllState();
    reloadMessagePane();
}

void RightListViewController::cellViewCheckAction(QKCheckBoxBtn *button)
{
    // A box that lands on the mixed state, -1, is moved on to 1: a click gives a whole state, and
    // mixed comes only from the messages inside.
    int state = button->state();
    if (state == -1) {
        state = 1;
        button->setState(1);
    } else {
        button->setState(state);
    }
    // makeCell renews this tag each time it fills the cell, so a reused cell reports the row it
    // shows now and not the one it was made for.
    const QVariant tag = button->property("row");
    if (!tag.isValid())
        return;
    applyCheckState(tag.toLongLong(), state);
}

void RightListViewController::tableViewMouseDownRowColumnEvent(
    VXTableView *tableView, qint64 row, int column, QMouseEvent *event)
{
    if (parsing() || row < 0 || row >= m_contents.size())
        return;
    // Shift checks the whole range between the selected row and the pressed one, both ends
    // included and in either direction: with row 7 selected, a press on row 3 checks rows 3 to 7.
    // It sets 1 and does not toggle, in whatever column the press falls. With no valid selected
    // row nothing changes.
    if (event->modifiers() & Qt::ShiftModifier) {
        const qint64 selected = tableView->selectedRow();
        if (selected < 0 || selected >= m_contents.size())
            return;
        const qint64 from = std::min(selected, row);
        const qint64 to = std::max(selected, row);
        SessionFinder sessions;
        for (qint64 r = from; r <= to; ++r)
            setRowState(m_contents.at(r), 1, sessions);
        // The group, the table and the delegate are brought up to date once for the range, not
        // once per row.
        updateGroupState();
        tableView->reloadData();
        noticeDelegateSelectionDidChanged();
        updateCheckAllState();
        reloadMessagePane();
        return;
    }
    const QList<VXTableColumn *> columns = tableView->tableColumns();
    if (column < 0 || column >= columns.size() || columns.at(column)->identifier() != SelectedColumn)
        return;
    // The table may have no cell for this place; then the item's own flag gives the current state.
    auto *cell = qobject_cast<RightCheckCellView *>(tableView->viewAtColumn(column, row));
    const int current = cell ? cell->checkButton()->state() : m_contents.at(row)->isSelected();
    // 0 becomes 1, while both 1 and the mixed -1 become 0.
    const int state = current == 0 ? 1 : 0;
    if (cell)
        cell->checkButton()->setState(state);
    applyCheckState(row, state);
}

void RightListViewController::checkAllBtnAction()
{
    // A mixed button counts as checked, so -1 and 1 both check all rows and only 0 clears them.
    const int clicked = m_checkAllBtn->state();
    const int state = clicked != 0 ? 1 : 0;
    setCheckAllState(state);
    SessionFinder sessions;
    // Only the rows shown are set. Items that are in m_totalContents but not in m_contents keep
    // their flags.
    for (const IOSBaseItemPtr &item : std::as_const(m_contents))
        setRowState(item, state, sessions);
    updateGroupState();
    m_tableView->reloadData();
    // Passing the state on can spare a second walk over all items when nothing is filtered out.
    noticeDelegateSelectionDidChanged(state);
    // The open conversation's boxes follow.
    reloadMessagePane();
}

void RightListViewController::selectedAll()
{
    if (parsing() || !isViewLoaded())
        return;
    // checkAllBtnAction takes its state from the button, so the button has to be set first.
    setCheckAllState(1);
    checkAllBtnAction();
}

void RightListViewController::updateCheckAllState()
{
    if (!m_checkAllBtn)
        return;
    // Counted up for short lists too, so that a slow answer for an earlier long list cannot
    // overwrite the direct one.
    const quint64 generation = ++m_checkAllGeneration;
    if (m_contents.size() < LongListRows) {
        showCheckAllState(generation, KPMCommonFunction::updateCheckAllStateWithStateArray(m_contents));
        return;
    }
    // Every row's flag is read: for a long list on the global pool (the
    // flags are atomic). A check or a reload meanwhile asks again, and the
    // older answer is dropped.
    QPointer<RightListViewController> self(this);
    // The task holds its own copy of the list, so m_contents may be replaced while it counts. The
    // controller is looked at only back on the main thread, as it may be gone by then.
    Dispatch::async([self, generation, rows = m_contents] {
        const qint64 state = KPMCommonFunction::updateCheckAllStateWithStateArray(rows);
        Dispatch::toMain(nullptr, [self, generation, state] {
            if (self)
                self->showCheckAllState(generation, state);
        });
    });
}

void RightListViewController::setCheckAllState(qint64 state)
{
    // An answer still on its way is older than this state.
    ++m_checkAllGeneration;
    m_checkAllBtn->setState(state);
}

void RightListViewController::showCheckAllState(quint64 generation, qint64 state)
{
    // If a count started as generation 5 and a click has since made it 6, the answer for 5 ends
    // here.
    if (generation != m_checkAllGeneration || !m_checkAllBtn)
        return;
    if (m_checkAllBtn->stateValue() != state)
        m_checkAllBtn->setState(state);
}

// Tells the owner the state of everything it holds, not just of the rows shown. rowsState is given
// only by check-all; without it the state is worked out from the groups, the accounts' entries or
// all items.
void RightListViewController::noticeDelegateSelectionDidChanged(std::optional<int> rowsState)
{
    auto *d = m_delegate.get();
    if (!d)
        return;
    qint64 state = 0;
    if (m_isSecondLevel) {
        // The groups' stored states are used here, not their items, so the open group must have
        // been updated before. Without a model the list of states is empty.
        const GroupItemList groups = m_model ? m_model->groupItems() : GroupItemList();
        QList<QVariant> states;
        states.reserve(groups.size());
        for (const GroupItemPtr &group : groups)
            states.append(group->state());
        state = KPMCommonFunction::updateCheckAllStateWithStates(states);
    } else if (!m_totalContents.isEmpty() && item_cast<IOSAccountItem>(m_totalContents.constFirst())) {
        // With accounts, m_totalContents holds the accounts and not the rows, so its size says
        // nothing about what is shown. The state comes from the entries of all accounts together:
        // contacts for the contact type, items for the others.
        const bool contacts = m_model && m_model->type() == IOSDataTypeWeChatContact;
        IOSItemList all;
        for (const IOSBaseItemPtr &accountItem : std::as_const(m_totalContents)) {
            const auto account = item_cast<IOSAccountItem>(accountItem);
            if (account)
                all.append(contacts ? account->contacts() : account->items());
        }
        state = KPMCommonFunction::updateCheckAllStateWithStateArray(all);
    } else if (rowsState && !m_totalContents.isEmpty() && m_contents.size() == m_totalContents.size()) {
        // Every item is shown (the rows are drawn from the items) and was
        // just given that state.
        state = *rowsState;
    } else {
        state = KPMCommonFunction::updateCheckAllStateWithStateArray(m_totalContents);
    }
    d->rightListViewSelectionDidChanged(state);
}

void RightListViewController::reloadMessagePane()
{
    if (m_messageViewCtl)
        m_messageViewCtl->reloadData();
}

void RightListViewController::rightMessageViewSelectionDidChanged(qint64)
{
    // The state passed in is not used. The change belongs to the conversation selected in the
    // table, so that row is redrawn and selected again before the owner and the check-all button
    // follow.
    const qint64 row = m_tableView ? m_tableView->selectedRow() : -1;
    if (row >= 0 && row < m_contents.size()) {
        m_tableView->reloadDataForRowIndexes({row});
        m_tableView->selectRowIndexes({row}, false);
    }
    noticeDelegateSelectionDidChanged();
    updateCheckAllState();
}

void RightListViewController::clickBackAction()
{
    if (auto *d = m_delegate.get())
        d->backToGridView();
}
