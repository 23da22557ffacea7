/*
 * Chains the steps of a scan that puts its own password on the device for a single backup. The
 * export and the backup of the remaining categories come first and feed the parser while they run;
 * then the password is set, the call-history backup made, the password removed and the backup
 * decrypted and parsed. Each handler starts the next step or ends the flow. Ending through endFlow
 * is asynchronous, since the owner and the parser are told only in the callback of the password
 * removal.
 */
#include "BackupCFSNoEncrypted.h"

#include "AppShared/GlobalFunction.h"
#include "AppShared/UsageEvent.h"
#include "DataManager/CFSNotEncryptedDataParser.h"

#include <QDateTime>
#include <QPointer>

namespace { }

void BackupCFSNoEncrypted::prepareDataParse()
{
    log(QStringLiteral(">>> BackupCFSNoEncrypted prepareDataParse"));
    auto *parser = new CFSNotEncryptedDataParser(device(), selectedCategory(), this);
    parser->setDataDisplaySource(1);
    setDataParser(parser);
    if (BackupDataDelegate *d = delegate())
        d->backupDataPrepareForDataParse(this, parser);
}

void BackupCFSNoEncrypted::startBackup()
{
    log(QStringLiteral(">>> BackupCFSNoEncrypted startBackup"));
    // The handlers must be in place before the export, which can complete before its call returns.
    // None is installed for the removal of the password: cfsEnded and endFlow pass their own
    // callback to removeTemporaryPassword.
    setExportCompletionHandler([this](qint64 code) { exportEnded(code); });
    setBackupOthersCompletionHandler([this](qint64 code) { othersEnded(code); });
    setAddPasswordCompletionHandler([this](qint64 code) { passwordAdded(code); });
    setBackupCFSCompletionHandler([this](qint64 code) { cfsEnded(code); });
    setDecryptCFSCompletionHandler([this](qint64 code) { decryptEnded(code); });
    prepareDataParse();
    exportPhotoVoiceMemos();
    setStartExportTime(QDateTime::currentDateTime());
    setStartBackupTime(QDateTime::currentDateTime());
}

void BackupCFSNoEncrypted::exportEnded(qint64 code)
{
    if (code == -1 || code == -4) {
        endFlow(stepFailed(code), true);
        return;
    }
    DataParser *parser = dataParser();
    // Parsing starts ahead of the backup, because backupManagerDidCompleteOneFile hands each file
    // to the parser as it arrives.
    if (parser)
        parser->startParse();
    if (code == -3) {
        showDataDisplay(600);
    } else if (code == 0) {
        if (parser)
            parser->addExportDataPath(GlobalFunction::getBackupDir());
        showDataDisplay(0);
        setEndExportTime(QDateTime::currentDateTime());
    }
    backupOthersData();
    UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("StartBackup"));
}

void BackupCFSNoEncrypted::othersEnded(qint64 code)
{
    UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("BackupComplete"));
    if (code == -4 || isBackupStoped() || stepFailed(code)) {
        // A failed backup never goes on to set the temporary password.
        endFlow(stepFailed(code), false);
        return;
    }
    // With -3 no backup was made here, so a display put off by exportEnded keeps its delay. A
    // selection of 0x40 alone shows this: the export and this step both end with -3, and
    // decryptEnded is the first to ask for the results at once.
    if (code != -3)
        showDataDisplay(0);
    // Closes the input of the first pass. The call-history data come later through addCFSData,
    // with a startParse of their own.
    if (DataParser *parser = dataParser())
        parser->addDataFinished();
    addPassword(temporaryBackupPassword());
}

void BackupCFSNoEncrypted::passwordAdded(qint64 code)
{
    if (code == 0) {
        backupCFSData();
        UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("SecondBeginBackup"));
        return;
    }
    // Cancelled, refused or the device left: no call-history backup.
    endFlow(false, false);
}

void BackupCFSNoEncrypted::cfsEnded(qint64 code)
{
    // The temporary password is on the device by now, so this exit must go through endFlow, which
    // begins with its removal.
    if (code == -4 || isBackupStoped() || stepFailed(code)) {
        endFlow(stepFailed(code), false);
        return;
    }
    // The flow's own removal step: when it fails the owner is told and the
    // device keeps its marker; the backup is decrypted all the same.
    QPointer<BackupCFSNoEncrypted> self(this);
    // The answer may come after the flow object is gone, hence the QPointer check before any
    // member is used.
    removeTemporaryPassword([self](qint64 removed) {
        if (self)
            self->passwordRemoved(removed);
    });
    UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("SecondBackupComplete"));
    // Taken outside the callback, so the measured time does not wait for the removal to report.
    setEndBackupTime(QDateTime::currentDateTime());
    gaBackupFiles();
}

// Continues the flow from the removal callback of cfsEnded. It ends the scan directly instead of
// through endFlow, which would ask for the removal a second time.
void BackupCFSNoEncrypted::passwordRemoved(qint64 code)
{
    if (code == -4 || deviceDisconnected()) {
        backupDataDidFinishedResult(2, 0);
        if (DataParser *parser = dataParser())
            parser->parseFinished();
        finishFlow();
        return;
    }
    decryptCFSData();
}

// Closes the flow without endFlow, because the removal of the password was already tried before
// the decryption started.
void BackupCFSNoEncrypted::decryptEnded(qint64 code)
{
    DataParser *parser = dataParser();
    if (code == 0) {
        if (parser) {
            parser->addCFSData(decryptedPathCFS());
            parser->startParse();
        }
        showDataDisplay(0);
    } else {
        // A failed or stopped decryption is not parsed: the scan ends with
        // what the other passes found.
        backupDataDidFinishedResult(2, 0);
        if (parser)
            parser->parseFinished();
    }
    finishFlow();
}

void BackupCFSNoEncrypted::endFlow(bool failed, bool reportFailure)
{
    log(QStringLiteral(">>> BackupCFSNoEncrypted ends the flow%1")
            .arg(failed ? QStringLiteral(" after a failure") : QString()));
    QPointer<BackupCFSNoEncrypted> self(this);
    // The two flags are captured by value, since the callback can run after endFlow has returned.
    // Nothing of the ending happens before it: until the removal reports, the step is not marked
    // finished and the owner has heard nothing.
    removeTemporaryPassword([self, failed, reportFailure](qint64) {
        if (!self)
            return;
        DataParser *parser = self->dataParser();
        if (failed) {
            if (reportFailure) {
                if (BackupDataDelegate *d = self->delegate())
                    d->backupDataDidFinished(self, 1, 0);
            }
            if (parser)
                parser->stopParse();
            self->finishFlow();
            if (BackupDataDelegate *d = self->delegate())
                d->backupDataDidFinished(self, 2, 0);
            // Checked after the owner was told; folders whose results are already on screen are
            // kept.
            if (!self->hasShowDataDisplay())
                self->removeScanFolders();
        } else {
            self->backupDataDidFinishedResult(2, 0);
        }
        if (parser)
            parser->parseFinished();
        self->finishFlow();
    });
}

void BackupCFSNoEncrypted::backupDataDidFinishedResult(qint32 result, qint32 errorCode)
{
    finishFlow();
    showDataDisplay(0);
    if (BackupDataDelegate *d = delegate())
        d->backupDataDidFinished(this, result, errorCode);
}

void BackupCFSNoEncrypted::backupManagerReadyBegined(IOSBackupManager *)
{
    log(QStringLiteral(">>> BackupCFSNoEncrypted backup ready began"));
    // The step tells the two backups apart. Here the remaining categories are backed up first, so
    // they give the first analysis event and the call history the second.
    const quint64 step = backupStep();
    if (step == BackupStepOthers)
        UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("StartAnalysisDevice"));
    else if (step == BackupStepCFS)
        UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("SecondAnalyDevice"));
}

void BackupCFSNoEncrypted::backupManagerReadyCompleted(IOSBackupManager *)
{
    log(QStringLiteral(">>> BackupCFSNoEncrypted backup ready completed"));
}
