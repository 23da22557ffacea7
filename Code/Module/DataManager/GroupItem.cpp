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
