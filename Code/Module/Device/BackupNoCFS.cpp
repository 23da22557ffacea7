/*
 * Runs a device scan as a chain of steps: removal of the backup password, export, then one backup
 * without photos. Each step reports a code to a handler that starts the next step or ends the
 * flow. A parser object created at the start takes in the data as it arrives, and is told when no
 * more will come. A scan that needs only the export skips the password and backup steps.
 */
#include "BackupNoCFS.h"

#include "AppShared/GlobalFunction.h"
#include "AppShared/UsageEvent.h"
#include "DataManager/NoCFSDataParser.h"

#include "QKLibrary/ProgressManager.h"

#include <QDateTime>

namespace { }

void BackupNoCFS::prepareDataParse()
{
    log(QStringLiteral(">>> BackupNoCFS prepareDataParse"));
    auto *parser = new NoCFSDataParser(device(), selectedCategory(), this);
    parser->setDataDisplaySource(1);
    setDataParser(parser);
    if (BackupDataDelegate *d = delegate())
        d->backupDataPrepareForDataParse(this, parser);
}

void BackupNoCFS::startBackup()
{
    log(QStringLiteral(">>> BackupNoCFS startBackup"));
    // Installed before any step starts, because a step reports its end only through these
    // handlers.
    setRemovePasswordCompletionHandler([this](qint64 code) { removePasswordEnded(code); });
    setExportCompletionHandler([this](qint64 code) { exportEnded(code); });
    setBackupCompletionHandler([this](qint64 code) { backupEnded(code); });
    prepareDataParse();
    if (onlyHasExport()) {
        exportPhotoVoiceMemos();
        setStartExportTime(QDateTime::currentDateTime());
    } else {
        // The progress waits while the user is asked for the password.
        if (ProgressManager *progress = progressManager())
            progress->pause();
        showRemovePasswordAlert();
    }
    setStartBackupTime(QDateTime::currentDateTime());
}

void BackupNoCFS::removePasswordEnded(qint64 code)
{
    // Resumed for every code, since startBackup paused it before the question.
    if (ProgressManager *progress = progressManager())
        progress->resume();
    // -3 means the device had no backup password to remove, so the flow goes on as after a
    // removal.
    if (code == 0 || code == -3) {
        exportPhotoVoiceMemos();
        return;
    }
    // Cancelled, refused or the device left: nothing is exported or backed up.
    m_removePwdFailed = true;
    backupDataDidFinishedResult(2, 0);
}

void BackupNoCFS::exportEnded(qint64 code)
{
    DataParser *parser = dataParser();
    // True only for -1 without a stop or departure; a stopped export or -4 passes on and ends at
    // the check for gone below.
    if (stepFailed(code)) {
        endAfterFailure(true);
        return;
    }
    if (parser)
        parser->startParse();
    // With nothing exported the results screen is asked for with a delay of 600; backupEnded asks
    // again with 0, so a shorter backup need not wait for it.
    if (code == -3) {
        showDataDisplay(600);
    } else if (code == 0) {
        if (parser)
            parser->addExportDataPath(GlobalFunction::getBackupDir());
        showDataDisplay(0);
        setEndExportTime(QDateTime::currentDateTime());
    }
    const bool gone = isBackupStoped() || deviceDisconnected();
    if (m_removePwdFailed || onlyHasExport() || gone) {
        if (parser)
            parser->addDataFinished();
        backupDataDidFinishedResult(2, 0);
        if (parser)
            parser->parseFinished();
        finishFlow();
        gaBackupFiles();
        return;
    }
    backupDataNoPhoto();
    UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("StartBackup"));
}

void BackupNoCFS::backupEnded(qint64 code)
{
    // A stopped backup or a lost device is not a failure here, so what was already parsed is still
    // shown.
    if (stepFailed(code)) {
        // The framework's own report of the failure follows; the user is told then.
        endAfterFailure(false);
        return;
    }
    showDataDisplay(0);
    if (DataParser *parser = dataParser())
        parser->addDataFinished();
    finishFlow();
    UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("BackupComplete"));
    setEndBackupTime(QDateTime::currentDateTime());
    gaBackupFiles();
}

void BackupNoCFS::endAfterFailure(bool reportFailure)
{
    log(QStringLiteral(">>> BackupNoCFS: a step failed, the flow ends"));
    if (reportFailure) {
        if (BackupDataDelegate *d = delegate())
            d->backupDataDidFinished(this, 1, 0);
    }
    DataParser *parser = dataParser();
    if (parser)
        parser->stopParse();
    backupDataDidFinishedResult(2, 0);
    if (parser)
        parser->parseFinished();
    // Once the results are on screen they may use these folders, so they are kept.
    if (!hasShowDataDisplay())
        removeScanFolders();
    finishFlow();
}

void BackupNoCFS::backupDataDidFinishedResult(qint32 result, qint32 errorCode)
{
    // Some callers call finishFlow again afterwards; the owner still hears of the end once.
    finishFlow();
    if (BackupDataDelegate *d = delegate())
        d->backupDataDidFinished(this, result, errorCode);
}

void BackupNoCFS::backupManagerReadyBegined(IOSBackupManager *)
{
    log(QStringLiteral(">>> BackupNoCFS backup ready began"));
    UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("StartAnalysisDevice"));
}

void BackupNoCFS::backupManagerReadyCompleted(IOSBackupManager *)
{
    log(QStringLiteral(">>> BackupNoCFS backup ready completed"));
}
