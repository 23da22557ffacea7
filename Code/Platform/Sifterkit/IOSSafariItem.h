#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"

// The fields of IOSSafariItem, listed once: they declare the record and answer
// its valueForKey.
#define IOS_FIELDS_IOSSafariItem(X)                                                                          \
    X(FIELD, QString, title, setTitle, )                                                                     \
    X(FIELD, QString, location, setLocation, )                                                               \
    X(FIELD, QString, url, setUrl, )

// A Safari bookmark or reading-list entry. `location` is the folder
// ("com.apple.ReadingList", "BookmarksBar" or a folder title).
class IOSSafariItem : public IOSBaseItem
{
public:
    IOSSafariItem() = default;
    const char *className() const override { return "IOSSafariItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_DECLARE_FIELDS(IOS_FIELDS_IOSSafariItem)
};

using IOSSafariItemPtr = std::shared_ptr<IOSSafariItem>;
