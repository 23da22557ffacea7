#include "NoCFSDataParser.h"

#include "DataManager/IOSDataManager.h"

void NoCFSDataParser::startParse()
{
    log(QStringLiteral(">>> NoCFSDataParser startParse"));
    if (isParsingData())
        return;
    setIsParsingData(true);
    log(QStringLiteral(">>> NoCFSDataParser: the single pass starts"));
    setParserStep(ParserStepSingle);
    dataManager()->startBackupAndParse(device(), QString(), selectedCategory());
}

void NoCFSDataParser::dataManagerProgressDidChanged(IOSDataManager *, float progress)
{
    reportProgress(progress);
}

void NoCFSDataParser::dataManagerDidFetchedData(IOSDataManager *, const IOSItemList &items, IOSDataType type)
{
    reportFetched(items, type);
}

void NoCFSDataParser::dataManagerDidParseFinished(IOSDataManager *, quint64 code)
{
    setIsParsingData(false);
    reportFinished(code);
}
