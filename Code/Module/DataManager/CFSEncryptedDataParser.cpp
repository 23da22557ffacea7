/*
 * Runs a scan in two passes, with parserStep recording how far it got. The first startParse reads
 * the call-history backup; when that pass ends, cfsParseFinished is set and nothing is reported. A
 * second startParse call then reads the remaining data, whose end goes to the delegate.
 */
#include "CFSEncryptedDataParser.h"

#include "DataManager/IOSDataManager.h"

#include <QFileInfo>

void CFSEncryptedDataParser::startParse()
{
    log(QStringLiteral(">>> CFSEncryptedDataParser startParse"));
    if (isParsingData()) {
        log(QStringLiteral(">>> a pass is running"));
        return;
    }
    const quint64 step = parserStep();
    const QString folder = cfsBackupPath();
    // If the folder is not there yet, nothing changes and the step stays at none, so a later call
    // can try again.
    if (step == ParserStepNone && !folder.isEmpty() && QFileInfo(folder).isDir()) {
        log(QStringLiteral(">>> the call-history pass starts"));
        setParserStep(ParserStepCFS);
        setIsParsingData(true);
        dataManager()->setDeviceBackup(true);
        startCFSPass(folder);
    } else if (step == ParserStepCFS) {
        log(QStringLiteral(">>> the pass over the remaining data starts"));
        setParserStep(ParserStepRemaining);
        setIsParsingData(true);
        startBackupPass();
        // Comes after startBackupPass, which marks the backup as awaited; a media job that ends
        // early therefore cannot close the pass.
        addExportDataPath(workFolder());
    }
}

void CFSEncryptedDataParser::dataManagerProgressDidChanged(IOSDataManager *, float progress)
{
    const quint64 step = parserStep();
    reportProgress(step == ParserStepNone ? progress * 0.3f
            : step == ParserStepRemaining ? progress * 0.7f
                                          : progress);
}

void CFSEncryptedDataParser::dataManagerDidFetchedData(
    IOSDataManager *, const IOSItemList &items, IOSDataType type)
{
    log(QStringLiteral(">>> CFSEncryptedDataParser fetched type %1").arg(quint64(type)));
    reportFetched(items, type);
}

void CFSEncryptedDataParser::dataManagerDidParseFinished(IOSDataManager *, quint64 code)
{
    log(QStringLiteral(">>> CFSEncryptedDataParser job ended: %1").arg(code));
    // The exported media of a pass end before its backup: not the pass's end.
    if (!passJobEnded(code))
        return;
    setIsParsingData(false);
    // The step is left at ParserStepCFS because startParse uses it to choose the second pass. A
    // stopped scan has no second pass, so its end is reported below.
    if (parserStep() == ParserStepCFS && !isParsingStoped()) {
        setCfsParseFinished(true);
        return;
    }
    reportFinished(code);
}
