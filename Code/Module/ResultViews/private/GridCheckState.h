#pragma once

#include "Sifterkit/IOSBaseItem.h"

// Check state over items by their check flags: 0 when none is checked (also
// for no items), 1 when all are, -1 otherwise.
inline qint64 gridCheckStateOfItems(const IOSItemList &items)
{
    qint64 checked = 0;
    for (const IOSBaseItemPtr &item : items)
        checked += item && item->isSelected() != 0 ? 1 : 0;
    if (checked == 0)
        return 0;
    return checked == items.size() ? 1 : -1;
}
