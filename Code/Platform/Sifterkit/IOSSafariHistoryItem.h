#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"
#include <QDateTime>

// A visited page.
class IOSSafariHistoryItem : public IOSBaseItem
{
public:
    IOSSafariHistoryItem() = default;
    const char *className() const override { return "IOSSafariHistoryItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_FIELD(QString, title, setTitle)
    IOS_ITEM_FIELD(QString, url, setUrl)
    IOS_ITEM_FIELD(QDateTime, date, setDate)
    IOS_ITEM_FIELD(QString, strDate, setStrDate)
    IOS_ITEM_FIELD(qint64, visitCount, setVisitCount)
};

using IOSSafariHistoryItemPtr = std::shared_ptr<IOSSafariHistoryItem>;
