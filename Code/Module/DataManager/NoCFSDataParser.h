#pragma once

#include "DataParser.h"

// The parser object of a scan without call history, FaceTime and Safari
// history: one pass over the files of the device backup and the exported media.
class NoCFSDataParser : public DataParser
{
    Q_OBJECT
public:
    using DataParser::DataParser;
    void startParse() override;
    void dataManagerProgressDidChanged(IOSDataManager *, float progress) override;
    void dataManagerDidFetchedData(IOSDataManager *, const IOSItemList &items, IOSDataType type) override;
    void dataManagerDidParseFinished(IOSDataManager *, quint64 code) override;
};
