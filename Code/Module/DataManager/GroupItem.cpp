/*
 * Builds shared groups for the views; a new one starts expanded, with no selection or stored
 * search result.
 */
#include "GroupItem.h"

GroupItemPtr GroupItem::groupItemWithName(const QString &name, const IOSItemList &items)
{
    return groupItemWithName(name, GroupItemTypeNone, items);
}

GroupItemPtr GroupItem::groupItemWithName(const QString &name, quint64 type, const IOSItemList &items)
{
    auto group = std::make_shared<GroupItem>();
    group->m_name = name;
    group->m_type = type;
    // QList copies on write: later changes to the caller's list stay there.
    group->m_items = items;
    return group;
}

qint64 GroupItem::itemCount(const QList<std::shared_ptr<GroupItem>> &groups)
{
    qint64 n = 0;
    // Sums the full lists, not the filtered ones; a null group would be dereferenced.
    for (const auto &group : groups)
        n += group->items().size();
    return n;
}
