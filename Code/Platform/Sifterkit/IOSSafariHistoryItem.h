#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"

#include <QDateTime>

// The fields of IOSSafariHistoryItem, listed once: they declare the record and answer
// its valueForKey.
#define IOS_FIELDS_IOSSafariHistoryItem(X)                                                                   \
    X(FIELD, QString, title, setTitle, )                                                                     \
    X(FIELD, QString, url, setUrl, )                                                                         \
    X(FIELD, QDateTime, date, setDate, )                                                                     \
    X(FIELD, QString, strDate, setStrDate, )                                                                 \
    X(FIELD, qint64, visitCount, setVisitCount, )

// A visited page.
class IOSSafariHistoryItem : public IOSBaseItem
{
public:
    IOSSafariHistoryItem() = default;
    const char *className() const override { return "IOSSafariHistoryItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_DECLARE_FIELDS(IOS_FIELDS_IOSSafariHistoryItem)
};

using IOSSafariHistoryItemPtr = std::shared_ptr<IOSSafariHistoryItem>;
