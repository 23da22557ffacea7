/*
 * Runs a scan as a chain of completion handlers in which the handler of each step picks the next
 * one. startBackup installs the five handlers and starts the export; from there the path is
 * call-history backup, decryption, removal of the password and backup of the remaining categories.
 * One parser collects what the steps yield, and its call-history pass must be over before the
 * remaining categories are backed up. A code of 0 means success, -1 failed or stopped, -3 nothing
 * selected for the step, and -4 that the device left or the user's decryption was stopped. Early
 * exits go through endFlow or backupDataDidFinishedResult.
 */
#include "BackupCFSEncrypted.h"

#include "AppShared/GlobalFunction.h"
#include "AppShared/UsageEvent.h"
#include "DataManager/CFSEncryptedDataParser.h"

#include "QKLibrary/ProgressManager.h"
#include "Foundation/Clock.h"

#include <QDateTime>

namespace {
// How often the wait for the call-history pass looks again.
constexpr int ParseCheckMs = 5000;
} // namespace

// Has to run before the first step, because the later handlers reach the parser only through
// dataParser(). The owner gets the parser last, when its work folder and display source are
// already set.
void BackupCFSEncrypted::prepareDataParse()
{
    log(QStringLiteral(">>> BackupCFSEncrypted prepareDataParse"));
    auto *parser = new CFSEncryptedDataParser(device(), selectedCategory(), this);
    parser->setWorkFolder(GlobalFunction::getBackupDir());
    parser->setDataDisplaySource(1);
    setDataParser(parser);
    if (BackupDataDelegate *d = delegate())
        d->backupDataPrepareForDataParse(this, parser);
}

void BackupCFSEncrypted::startBackup()
{
    log(QStringLiteral(">>> BackupCFSEncrypted startBackup"));
    // The handlers go in before the export starts: with nothing to export, exportPhotoVoiceMemos
    // completes with -3 before it returns, and exportEnded then starts the call-history backup
    // from inside that call.
    setExportCompletionHandler([this](qint64 code) { exportEnded(code); });
    setBackupCFSCompletionHandler([this](qint64 code) { cfsEnded(code); });
    setDecryptCFSCompletionHandler([this](qint64 code) { decryptEnded(code); });
    setRemovePasswordCompletionHandler([this](qint64 code) { passwordRemoved(code); });
    setBackupOthersCompletionHandler([this](qint64 code) { othersEnded(code); });
    prepareDataParse();
    exportPhotoVoiceMemos();
    setStartExportTime(QDateTime::currentDateTime());
    setStartBackupTime(QDateTime::currentDateTime());
}

void BackupCFSEncrypted::exportEnded(qint64 code)
{
    if (code == -1 || code == -4) {
        endFlow(stepFailed(code), true);
        return;
    }
    // With -3 nothing was exported, so there is nothing to show yet and the results are put off by
    // 600 seconds. A later showDataDisplay(0) brings them sooner, and the delayed request then
    // finds them shown and does nothing.
    if (code == -3) {
        showDataDisplay(600);
    } else {
        showDataDisplay(0);
        setEndExportTime(QDateTime::currentDateTime());
    }
    // The parser object reads the export folder itself when its second pass starts.
    backupCFSData();
    UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("StartBackup"));
}

void BackupCFSEncrypted::cfsEnded(qint64 code)
{
    if (code == -4 || isBackupStoped() || stepFailed(code)) {
        // A failed call-history backup is never offered for decryption.
        endFlow(stepFailed(code), false);
        return;
    }
    showDataDisplay(0);
    // The progress stands still while the user is being asked; decryptEnded and passwordRemoved
    // set it going again.
    pauseProgress();
    if (code == 0) {
        showDecryptCFSDataAlert();
    } else {
        // No decryption follows on this branch, so no call-history pass will set this flag.
        // Without it continueBackupOthers would go on waiting for that pass.
        if (DataParser *parser = dataParser())
            parser->setCfsParseFinished(true);
        showRemovePasswordAlert();
    }
    UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("BackupComplete"));
}

void BackupCFSEncrypted::decryptEnded(qint64 code)
{
    resumeProgress();
    DataParser *parser = dataParser();
    if (code == -4) {
        endFlow(false, false);
        return;
    }
    if (code != 0) {
        // Cancelled or failed: the call-history part is given up and nothing
        // of it is parsed; the remaining categories are not backed up.
        if (parser) {
            parser->setParserStep(DataParser::ParserStepCFS);
            parser->parseFinished();
        }
        backupDataDidFinishedResult(2, 0);
        return;
    }
    if (parser) {
        parser->addCFSData(decryptedPathCFS());
        parser->startParse();
    }
    if (othersCategory() != 0) {
        // Queued, so that this completion handler returns to its caller before the question about
        // the removal is prepared.
        QMetaObject::invokeMethod(this, &BackupCFSEncrypted::removePasswordOnMain, Qt::QueuedConnection);
        return;
    }
    if (parser)
        parser->setIsParsingStoped(true);
    finishFlow();
    showDataDisplay(0);
}

void BackupCFSEncrypted::removePasswordOnMain()
{
    // The password typed for the decryption is not kept: the removal asks for it.
    QPointer<BackupCFSEncrypted> self(this);
    // The flow can be destroyed during the delay; the QPointer is null then and no question is
    // asked.
    Clock::current(Clock::DeviceScreens)->after(100, this, [self] {
        if (self)
            self->showRemovePasswordAlert();
    });
}

void BackupCFSEncrypted::passwordRemoved(qint64 code)
{
    resumeProgress();
    if (code == -4) {
        endFlow(false, false);
        return;
    }
    // Also when the removal failed: the device keeps its password.
    continueBackupOthers();
}

// Polls instead of blocking: while the call-history pass is unfinished it arms a 5000 ms timer for
// itself and returns. Each round repeats the stop and disconnect checks first, so a scan that ends
// during the wait is noticed at the next round.
void BackupCFSEncrypted::continueBackupOthers()
{
    if (isBackupStoped() || deviceDisconnected()) {
        // Stopped or unplugged while waiting for the call-history pass: the
        // flow ends here, so the results screen and the parser hear of it.
        log(QStringLiteral(">>> continueBackupOthers gives up"));
        endFlow(false, false);
        return;
    }
    DataParser *parser = dataParser();
    if (parser && !parser->cfsParseFinished()) {
        log(QStringLiteral(">>> continueBackupOthers waits for the call-history pass"));
        QPointer<BackupCFSEncrypted> self(this);
        Clock::current(Clock::DeviceScreens)->after(ParseCheckMs, this, [self] {
            if (self)
                self->continueBackupOthers();
        });
        return;
    }
    // After a decryption this is the second startParse of the flow. It comes before the backup, so
    // the files that backupManagerDidCompleteOneFile hands over reach a parser already started.
    if (parser)
        parser->startParse();
    // With no remaining category selected this completes with -3 before it returns, so othersEnded
    // has already finished the flow when the results are asked for below.
    backupOthersData();
    showDataDisplay(0);
    UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("SecondBeginBackup"));
}

void BackupCFSEncrypted::othersEnded(qint64 code)
{
    if (isBackupStoped()) {
        finishFlow();
        return;
    }
    DataParser *parser = dataParser();
    if (code == -3 && parser)
        parser->setIsParsingStoped(true);
    if (parser) {
        parser->setBackupPath(backupPath());
        if (parser->parserStep() == DataParser::ParserStepRemaining)
            parser->addDataFinished();
    }
    finishFlow();
    UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("SecondBackupComplete"));
    setEndBackupTime(QDateTime::currentDateTime());
    gaBackupFiles();
}

void BackupCFSEncrypted::endFlow(bool failed, bool reportFailure)
{
    log(QStringLiteral(">>> BackupCFSEncrypted ends the flow%1")
            .arg(failed ? QStringLiteral(" after a failure") : QString()));
    DataParser *parser = dataParser();
    if (failed) {
        if (reportFailure) {
            if (BackupDataDelegate *d = delegate())
                d->backupDataDidFinished(this, 1, 0);
        }
        if (parser)
            parser->stopParse();
        finishFlow();
        if (BackupDataDelegate *d = delegate())
            d->backupDataDidFinished(this, 2, 0);
        // The folders are deleted only when the results were not shown; once they are on screen
        // the scan's files stay.
        if (!hasShowDataDisplay())
            removeScanFolders();
    } else {
        backupDataDidFinishedResult(2, 0);
    }
    if (parser)
        parser->parseFinished();
    // Both branches have called finishFlow already; the repeat does not reach the owner, who is
    // told of the end once.
    finishFlow();
}

void BackupCFSEncrypted::backupDataDidFinishedResult(qint32 result, qint32 errorCode)
{
    finishFlow();
    showDataDisplay(0);
    if (BackupDataDelegate *d = delegate())
        d->backupDataDidFinished(this, result, errorCode);
}

void BackupCFSEncrypted::backupManagerReadyBegined(IOSBackupManager *)
{
    log(QStringLiteral(">>> BackupCFSEncrypted backup ready began"));
    // The call-history backup comes first in this flow, so it counts as the first analysis and the
    // remaining categories as the second. BackupCFSNoEncrypted has the two the other way round.
    const quint64 step = backupStep();
    if (step == BackupStepCFS)
        UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("StartAnalysisDevice"));
    else if (step == BackupStepOthers)
        UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("SecondAnalyDevice"));
}

void BackupCFSEncrypted::backupManagerReadyCompleted(IOSBackupManager *)
{
    log(QStringLiteral(">>> BackupCFSEncrypted backup ready completed"));
}
