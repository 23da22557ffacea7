// The order of the rows when the user sorts by a column. A long list is
// sorted off the GUI thread: the list keeps showing its order until the new
// one is ready, then takes it in one step; a later request drops an earlier
// one still running.

#include "RightListViewController.h"

#include "private/RightListSorter.h"

#include "Foundation/Dispatch.h"

#include <QGlobalStatic>
#include <QMutex>
#include <QMutexLocker>

#include <utility>

namespace {

// The sorts of long lists, one after another, off the GUI thread.
Q_GLOBAL_STATIC_WITH_ARGS(DispatchQueue, sortQueue, (QStringLiteral("com.rightlist.sort"), 1))

// The tests' hook, read by the sorting thread.
QMutex hookLock;
std::function<void()> &sortStartHook()
{
    static std::function<void()> hook;
    return hook;
}

void runSortStartHook()
{
    std::function<void()> hook;
    {
        QMutexLocker lock(&hookLock);
        hook = sortStartHook();
    }
    if (hook)
        hook();
}

} // namespace

IOSItemList RightListViewController::sortedItems(
    const IOSItemList &items, const QList<VXSortDescriptor> &descriptors)
{
    return RightListSorter::sorted(items, descriptors).value_or(IOSItemList());
}

void RightListViewController::setSortStartHookForTesting(std::function<void()> hook)
{
    QMutexLocker lock(&hookLock);
    sortStartHook() = std::move(hook);
}

void RightListViewController::tableViewSortDescriptorsDidChange(
    VXTableView *tableView, const QList<VXSortDescriptor> &)
{
    dropSort();
    const QList<VXSortDescriptor> descriptors = tableView->sortDescriptors();
    // A click puts its column in front of the others. When the rows are in
    // the order of those others already, a stable sort by the clicked column
    // alone gives the same order (equal rows keep the others' order), and
    // reads one column's keys instead of all of them.
    QList<VXSortDescriptor> keys = descriptors;
    if (!descriptors.isEmpty()) {
        QList<VXSortDescriptor> rest = m_contentsSortedBy;
        rest.removeIf([&](const VXSortDescriptor &d) { return d.key == descriptors.constFirst().key; });
        if (descriptors.mid(1) == rest)
            keys = {descriptors.constFirst()};
    }
    if (m_contents.size() <= MaxSyncSortRows) {
        m_contents = sortedItems(m_contents, keys);
        m_contentsSortedBy = descriptors;
        tableView->reloadData();
        return;
    }
    // The rows shown now are sorted; until the result comes they stay as they
    // are, and a row the user checks meanwhile is the row shown.
    const quint64 generation = m_sortGeneration;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_sortCancel = cancel;
    m_sortPending = true;
    m_pendingSortBy = descriptors;
    QPointer<RightListViewController> self(this);
    sortQueue()->async([self, items = m_contents, keys, cancel, generation] {
        runSortStartHook();
        if (cancel->load(std::memory_order_relaxed))
            return;
        std::optional<IOSItemList> sorted = RightListSorter::sorted(items, keys, cancel.get());
        if (!sorted)
            return;
        Dispatch::toMain(nullptr, [self, generation, sorted = std::move(*sorted)]() mutable {
            if (self)
                self->sortDidFinish(generation, std::move(sorted));
            else
                releaseOffThread(std::move(sorted));
        });
    });
}

void RightListViewController::sortDidFinish(quint64 generation, IOSItemList sorted)
{
    // A later sort, or new contents (a search), made this result stale.
    if (generation != m_sortGeneration || !m_tableView) {
        releaseOffThread(std::move(sorted));
        return;
    }
    m_sortPending = false;
    m_sortCancel.reset();
    m_contentsSortedBy = m_pendingSortBy;
    releaseOffThread(std::exchange(m_contents, std::move(sorted)));
    m_tableView->reloadData();
}

void RightListViewController::releaseOffThread(IOSItemList list)
{
    if (list.size() >= 20000 && list.isDetached())
        Dispatch::async([dropped = std::move(list)] {});
}

void RightListViewController::dropSort()
{
    ++m_sortGeneration;
    if (m_sortCancel)
        m_sortCancel->store(true, std::memory_order_relaxed);
    m_sortCancel.reset();
    m_sortPending = false;
}
