#pragma once

#include "DataParser.h"

// The parser object of a scan of a device whose backups carry the user's
// password: first the decrypted call-history backup, then the remaining
// data. The flow starts the second pass once cfsParseFinished is set.
class CFSEncryptedDataParser : public DataParser
{
    Q_OBJECT
public:
    using DataParser::DataParser;
    void startParse() override;
    void dataManagerProgressDidChanged(IOSDataManager *, float progress) override;
    void dataManagerDidFetchedData(IOSDataManager *, const IOSItemList &items, IOSDataType type) override;
    void dataManagerDidParseFinished(IOSDataManager *, quint64 code) override;
};
