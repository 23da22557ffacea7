#pragma once

#include "Sifterkit/IOSBaseItem.h"
#include "Sifterkit/IOSDataType.h"

class LocaliCloudDataParser;

// Reports of the iCloud Drive folder scanner. The scanning thread never
// calls the delegate: each report is posted to the thread the delegate object
// lives on (the GUI thread) and runs there, in the order the reports were
// made.
class LocaliCloudDataParserDelegate
{
public:
    virtual ~LocaliCloudDataParserDelegate() = default;
    virtual void localiCloudDataDidFetchedData(
        LocaliCloudDataParser *, const IOSItemList & /*items*/, IOSDataType /*type*/)
    { }
    virtual void localiCloudDataDidParseFinished(LocaliCloudDataParser *, quint64 /*code*/) { }
};
