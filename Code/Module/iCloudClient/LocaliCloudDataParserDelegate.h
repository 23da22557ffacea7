#pragma once

#include "Sifterkit/IOSBaseItem.h"
#include "Sifterkit/IOSDataType.h"

class LocaliCloudDataParser;

// Reports of the iCloud Drive folder scanner, on the scanning thread.
class LocaliCloudDataParserDelegate
{
public:
    virtual ~LocaliCloudDataParserDelegate() = default;
    virtual void localiCloudDataDidFetchedData(LocaliCloudDataParser *, const IOSItemList & /*items*/, IOSDataType /*type*/) {}
    virtual void localiCloudDataDidParseFinished(LocaliCloudDataParser *, quint64 /*code*/) {}
};
