#pragma once

#include "QKLibrary/VXTableColumn.h"
#include "Sifterkit/IOSBaseItem.h"

#include <QList>

#include <atomic>
#include <optional>

// The order of the item list by the table's sort descriptors. Every row's key
// of every descriptor is read once into a key vector (a record read takes a
// lock); texts compare case-folded (each distinct text folded and compared
// once, the rows by its rank), dates and numbers as numbers, rows without a
// value first. Reads records only, so it runs on any thread.
class RightListSorter
{
public:
    // Sorts the items by the descriptors (stable), then puts deleted items
    // first (stable). std::nullopt when cancel became true before the end.
    static std::optional<IOSItemList> sorted(const IOSItemList &items,
        const QList<VXSortDescriptor> &descriptors, const std::atomic<bool> *cancel = nullptr);
};
