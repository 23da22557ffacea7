#pragma once

#include "IOSCallHistoryModel.h"

// The FaceTime records: the call history model whose search keeps only
// records marked as FaceTime calls; its page is named after "FaceTime".
class IOSFaceTimeModel : public IOSCallHistoryModel
{
    Q_OBJECT
public:
    explicit IOSFaceTimeModel(IOSDataType type = IOSDataTypeFaceTime, QObject *parent = nullptr);

protected:
    bool acceptsRecord(const IOSBaseItemPtr &item) const override;
};
