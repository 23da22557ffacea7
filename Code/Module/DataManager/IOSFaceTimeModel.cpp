/*
 * Narrows the call history to FaceTime calls; an item that is no call record is refused too.
 */
#include "IOSFaceTimeModel.h"

#include "Sifterkit/IOSCallHistoryItem.h"

IOSFaceTimeModel::IOSFaceTimeModel(IOSDataType type, QObject *parent)
    : IOSCallHistoryModel(type, parent)
{ }

bool IOSFaceTimeModel::acceptsRecord(const IOSBaseItemPtr &item) const
{
    const auto call = item_cast<IOSCallHistoryItem>(item);
    return call && call->isFaceTime();
}
