#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"

// A Safari bookmark or reading-list entry. `location` is the folder
// ("com.apple.ReadingList", "BookmarksBar" or a folder title).
class IOSSafariItem : public IOSBaseItem
{
public:
    IOSSafariItem() = default;
    const char *className() const override { return "IOSSafariItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_FIELD(QString, title, setTitle)
    IOS_ITEM_FIELD(QString, location, setLocation)
    IOS_ITEM_FIELD(QString, url, setUrl)
};

using IOSSafariItemPtr = std::shared_ptr<IOSSafariItem>;
