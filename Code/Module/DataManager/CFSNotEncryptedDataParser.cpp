/*
 * Runs the two passes in the opposite order to an encrypted scan: remaining data first, call
 * history second. The end of the first pass calls startParse itself, which begins the second if
 * its folder is ready. Otherwise the object stays idle until startParse is called again.
 */
#include "CFSNotEncryptedDataParser.h"

#include "DataManager/IOSDataManager.h"

#include <QDir>
#include <QFileInfo>

void CFSNotEncryptedDataParser::startParse()
{
    log(QStringLiteral(">>> CFSNotEncryptedDataParser startParse"));
    if (isParsingData())
        return;
    const quint64 step = parserStep();
    if (step == ParserStepNone) {
        log(QStringLiteral(">>> the pass over the remaining data starts"));
        setParserStep(ParserStepRemaining);
        setIsParsingData(true);
        dataManager()->setDeviceBackup(true);
        startBackupPass();
    } else if (step == ParserStepRemaining) {
        const QString folder = cfsBackupPath();
        // Without a folder holding Manifest.db the step stays at ParserStepRemaining, so a further
        // call after the folder is set still reaches this branch.
        if (folder.isEmpty() || !QFileInfo(folder).isDir()
            || !QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Manifest.db"))))
            return;
        log(QStringLiteral(">>> the call-history pass starts"));
        setParserStep(ParserStepCFS);
        setIsParsingData(true);
        dataManager()->setDeviceBackup(true);
        startCFSPass(folder);
    }
}

void CFSNotEncryptedDataParser::dataManagerProgressDidChanged(IOSDataManager *, float progress)
{
    const quint64 step = parserStep();
    reportProgress(step == ParserStepNone ? progress * 0.3f
            : step == ParserStepRemaining ? progress * 0.7f
                                          : progress);
}

void CFSNotEncryptedDataParser::dataManagerDidFetchedData(
    IOSDataManager *, const IOSItemList &items, IOSDataType type)
{
    reportFetched(items, type);
}

void CFSNotEncryptedDataParser::dataManagerDidParseFinished(IOSDataManager *, quint64 code)
{
    log(QStringLiteral(">>> CFSNotEncryptedDataParser job ended: %1").arg(code));
    // The exported media of a pass end before its backup: not the pass's end.
    if (!passJobEnded(code))
        return;
    if (parserStep() == ParserStepRemaining && !isParsingStoped()) {
        // The call-history pass follows, now or when the flow hands its folder over.
        setIsParsingData(false);
        // The flag had to be cleared first, since startParse returns at once while a pass is
        // marked as running.
        startParse();
        return;
    }
    setIsParsingData(false);
    // Reached after the call-history pass or a stop. passJobEnded has put the combined outcome of
    // the pass's jobs into code: one ending with 0 and another with 2 give 3.
    reportFinished(code);
}
