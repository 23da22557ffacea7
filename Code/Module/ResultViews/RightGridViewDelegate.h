#pragma once

#include "DataManager/GroupItem.h"

#include <QVariantMap>
#include <QtGlobal>

class IOSBaseModel;

// What the folder grid asks of the right pane.
class RightGridViewDelegate
{
public:
    virtual ~RightGridViewDelegate() = default;
    // Opens the folder (double click on its cell).
    virtual void cellViewDoubleClickWithGroup(
        const GroupItemPtr &group, IOSBaseModel *model, const QVariantMap &tableSettings)
        = 0;
    virtual void rightGridViewSelectionDidChanged(qint64 state) = 0;
    virtual bool isParsingData() = 0;
};
