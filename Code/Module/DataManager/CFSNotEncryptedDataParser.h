#pragma once

#include "DataParser.h"

// The parser object of a scan of a device without backup password that
// wants call history, FaceTime or Safari history: first the remaining data
// (files as the device backup delivers them, and the exported media), then
// the decrypted call-history backup once the flow hands it over. Only the
// end of the last pass is reported.
class CFSNotEncryptedDataParser : public DataParser
{
    Q_OBJECT
public:
    using DataParser::DataParser;
    void startParse() override;
    void dataManagerProgressDidChanged(IOSDataManager *, float progress) override;
    void dataManagerDidFetchedData(IOSDataManager *, const IOSItemList &items, IOSDataType type) override;
    void dataManagerDidParseFinished(IOSDataManager *, quint64 code) override;
};
