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
    startBackupPass();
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
    // The exported media end before the backup: the scan ends with the last.
    if (!passJobEnded(code))
        return;
    setIsParsingData(false);
    reportFinished(code);
}
