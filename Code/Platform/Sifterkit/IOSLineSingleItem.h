/*
 * Declares a message record that differs from IOSBaseSingleItem in its class name and has no
 * fields of its own.
 */
#pragma once

#include "IOSBaseSingleItem.h"
#include "IOSItemFields.h"

// A LINE message.
class IOSLineSingleItem : public IOSBaseSingleItem
{
public:
    IOSLineSingleItem() = default;
    const char *className() const override { return "IOSLineSingleItem"; }
    QVariant valueForKey(const QString &key) const override;
};

using IOSLineSingleItemPtr = std::shared_ptr<IOSLineSingleItem>;
