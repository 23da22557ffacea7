/*
 * Declares a message record that adds its own class name to IOSBaseSingleItem but no fields.
 */
#pragma once

#include "IOSBaseSingleItem.h"
#include "IOSItemFields.h"

// A Kik message.
class IOSKikSingleItem : public IOSBaseSingleItem
{
public:
    IOSKikSingleItem() = default;
    const char *className() const override { return "IOSKikSingleItem"; }
    QVariant valueForKey(const QString &key) const override;
};

using IOSKikSingleItemPtr = std::shared_ptr<IOSKikSingleItem>;
