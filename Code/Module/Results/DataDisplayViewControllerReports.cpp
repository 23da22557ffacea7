// The results screen: progress estimate, scan reports, finish, stop and errors.
#include "DataDisplayViewController.h"

#include "AppDataTypeEntity.h"
#include "LeftDataViewController.h"
#include "RightDetailViewController.h"
#include "private/DataDisplayHelpers.h"
#include "private/SlicedSteps.h"

#include "AppUI/AlertManager.h"
#include "AppUI/MessageWindowController.h"
#include "AppShared/FontManager.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/UsageEvent.h"
#include "Controls/ColorManager.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXButton.h"
#include "Controls/VXProgress.h"
#include "DataManager/BackupCategory.h"
#include "DataManager/BackupDataControl.h"
#include "DataManager/DataSourceEvents.h"
#include "DataManager/IOSDataManager.h"
#include "DataManager/IOSiCloudDiskModel.h"

#include "Handsetlink/IOSBackupManager.h"
#include "Handsetlink/IOSDeviceManager.h"
#include "Sifterkit/IOSDataParser.h"
#include "Sifterkit/IOSDataParserLoss.h"
#include "QKBaseLib/VXLog.h"
#include "AppKit/ImageStore.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>

using namespace DataDisplayHelpers;

// Each chosen type adds its own share and the shares simply sum, so photos plus app videos give
// 180 + 60 = 240 and no matching type gives 0. startProgress uses the result twice for a device:
// on top of its first fixed estimate, and as the base of the size-based one.
qint64 DataDisplayViewController::deviceTypeBaseTime(IOSDataType types)
{
    qint64 base = 0;
    if (types & IOSDataTypePhoto)
        base += 180;
    if (types & IOSDataTypeVoiceMemo)
        base += 120;
    // The four app kinds cost the same and count separately, so choosing all of them adds 240.
    for (IOSDataType app :
        {IOSDataTypeAppPhoto, IOSDataTypeAppVideo, IOSDataTypeAppAudio, IOSDataTypeAppDocument}) {
        if (types & app)
            base += 60;
    }
    return base;
}

// Above 20 GiB the added time grows with the size, and below that it is a fixed step per band.
// With a base of 180, 40 GiB gives 180 + 60 * 40 / 4 = 780, while 4 GiB gives 180 + 180 = 360. The
// result is cut to a whole number.
qint64 DataDisplayViewController::estimatedTimeForSize(qint64 base, qint64 bytes)
{
    const double gib = double(bytes) / double(kGiB);
    double estimate;
    // The bounds are tested from the largest down and are strict, so the order of the branches
    // matters: exactly 10 GiB falls into the band above 5 GiB and adds 240. Sizes up to 2 GiB,
    // zero included, take the last branch.
    if (bytes > 60 * kGiB)
        estimate = base + 60.0 * gib / 3;
    else if (bytes > 30 * kGiB)
        estimate = base + 60.0 * gib / 4;
    else if (bytes > 20 * kGiB)
        estimate = base + 60.0 * gib / 5;
    else if (bytes > 10 * kGiB)
        estimate = base + 300;
    else if (bytes > 5 * kGiB)
        estimate = base + 240;
    else if (bytes > 3 * kGiB)
        estimate = base + 180;
    else if (bytes > 2 * kGiB)
        estimate = base + 120;
    else
        estimate = base + 60;
    return qint64(estimate);
}

// Gives the progress manager a rough estimate at once, so that the bar can start without waiting,
// then refines it in the background from the real size of the data. Device scans call this when
// the view appears, iCloud downloads when the storage query ends.
void DataDisplayViewController::startProgress()
{
    const DataDisplaySource source = dataDisplaySource();
    const IOSDataType types = m_selectedDataType;
    // This stands until the background work replaces it, and for good when that work gives up
    // early. A device scan for photos starts at 1200 + 180 = 1380.
    m_progressManager->setEstimatedTime(
        source == DataDisplaySourceDevice ? 1200 + deviceTypeBaseTime(types) : 600);

    // The refinement reads only copies taken here; the manager's setters are
    // safe from any thread and it stays alive while this work holds it.
    const QString path = backupPath();
    const qint32 vBackupType = currentDataManager() ? currentDataManager()->selectedVBackupType() : 0;
    std::shared_ptr<ProgressManager> manager = m_progressManager;
    std::shared_ptr<std::atomic<quint64>> generation = m_generation;
    // The count of starts is remembered here and compared before an estimate is written. If
    // another scan has started meanwhile, the numbers are different and the late result is dropped
    // instead of overwriting the new scan's estimate.
    const quint64 started = generation->load();
    Dispatch::async([manager, generation, started, source, types, path, vBackupType] {
        qint64 estimate = -1;
        if (source == DataDisplaySourceDevice) {
            const QList<IOSDevicePtr> devices = IOSDeviceManager::shareManager()->devices();
            // The first device in the list is the one measured. With no device the size stays 0
            // and the estimate becomes the type base plus 60.
            IOSDevicePtr device = devices.isEmpty() ? nullptr : devices.first();
            if (device)
                device->refreshInfo();
            qint64 used = device ? device->usedCapacity() : 0;
            // The used capacity may not be known right after the refresh, so it is read again up
            // to three times, a second apart. The sleep is acceptable because this runs on a
            // background thread; it must not be moved to the GUI thread.
            for (int tries = 0; used <= 0 && tries < 3; ++tries) {
                QThread::sleep(1);
                used = device ? device->usedCapacity() : 0;
            }
            estimate = estimatedTimeForSize(deviceTypeBaseTime(types), std::max<qint64>(used, 0));
        } else if (source == DataDisplaySourceICloud) {
            const QVariantMap info = IOSDataManager::iCloudStorageInfo();
            // Without storage figures the first estimate of 600 stays in force.
            if (info.isEmpty())
                return;
            const qint64 total = info.value(QStringLiteral("totalStorageInBytes")).toLongLong();
            const qint64 backups = info.value(QStringLiteral("backups")).toLongLong();
            const qint64 photos = info.value(QStringLiteral("photos")).toLongLong();
            // What is neither backup nor photos counts if the selection has a bit of the first
            // mask, and photos count if it has a bit of the second. With a total of 50 GB, backups
            // of 20 GB and photos of 10 GB, a selection hitting both masks gives 20 + 10 = 30 GB.
            const qint64 m = (vBackupType & 0x708) ? total - (backups + photos) : 0;
            const qint64 p = (vBackupType & 6) ? photos : 0;
            // Nothing measurable to download keeps the first estimate, and the test of the start
            // count also guards the level set below.
            if (m + p <= 0 || generation->load() != started)
                return;
            manager->setLevel(-2);
            // Time is taken as bytes over a fixed rate of 512000, so 1,024,000,000 bytes give
            // 2000.
            manager->setEstimatedTime((m + p) / 512000);
            return;
        } else {
            // The remaining sources are judged by the size of the backup on disk alone, with no
            // per-type base.
            estimate = estimatedTimeForSize(0, GlobalFunction::fileSizeAtPath(path));
        }
        if (generation->load() == started)
            manager->setEstimatedTime(estimate);
    });
    // Started after the first estimate is set, so the manager does not begin with the figure of an
    // earlier run. The background work may still change the estimate while it runs.
    m_progressManager->start();
    m_progressBar->startAnimation();
}

// Sets the bar and the percent label together. When isFinished is true the progress argument is
// ignored and the display goes to 100%.
void DataDisplayViewController::updateProgress(double progress, bool isFinished)
{
    if (isFinished) {
        m_progressBar->setProgressValue(1.0);
        m_scanningProgressLabel->setText(QStringLiteral("100%"));
        m_progressBar->stopAnimation();
        return;
    }
    // A running scan is held at kHeldProgress at most, however far the estimate has run, so that
    // the full bar is left to the finish. The clamp also catches negative values. A fraction of
    // 0.4567 reads 45.7%.
    progress = std::clamp(progress, 0.0, kHeldProgress);
    m_progressBar->setProgressValue(progress);
    m_scanningProgressLabel->setText(QString::asprintf("%.1f%%", progress * 100));
}

void DataDisplayViewController::progressManagerProgressDidChanged(ProgressManager *, double progress)
{
    // The finish has already put the display at 100%; a late tick would pull it back.
    if (m_finishHandled)
        return;
    updateProgress(progress, false);
}

void DataDisplayViewController::progressManagerRemainingTimeDidChanged(ProgressManager *, double seconds)
{
    if (m_finishHandled)
        return;
    m_scanningRemainingTimeLabel->setText(QStringLiteral("%1 %2").arg(
        loc("Remaining time:"), GlobalFunction::formattedDurationTime(qint64(seconds))));
}

// Turns the orchestrator's fraction into the one the progress manager works with. Reports that
// come before the view has appeared are dropped, not stored, as the next one brings a newer
// figure.
void DataDisplayViewController::dataManagerProgressDidChanged(IOSDataManager *manager, float progress)
{
    if (!isCurrent(manager) || !m_viewDidAppeared)
        return;
    double fraction = progress;
    // Room is left at the top for the work after the parse: a report of 1.0 is passed on as 0.9.
    if (fraction > 0.9)
        fraction -= 0.1;
    // On a device scan with a backup flow the parse is half of the work, so a report of 0.8 counts
    // as 0.4 and a report of 1.0 as 0.45.
    if (dataDisplaySource() == DataDisplaySourceDevice && m_backupData)
        fraction /= 2;
    m_progressManager->update(fraction);
}

// The iCloud estimate reads the storage figures, so progress starts when their query has ended.
void DataDisplayViewController::dataManagerQueryStorageInfoEnd(IOSDataManager *manager)
{
    if (isCurrent(manager))
        startProgress();
}

// --------------------------------------------------------------- reports

void DataDisplayViewController::dataManagerDidFetchedData(
    IOSDataManager *manager, const IOSItemList &items, IOSDataType type)
{
    // Counts are kept current even before the view appears; what waits for the appearance is the
    // reload of the right pane further down.
    if (!isCurrent(manager))
        return;
    IOSBaseModel *model = manager->modelForType(type);
    if (!model)
        return;
    // For attachment types the number of items in this report is the count; other types are asked
    // for their model's own count.
    const qint64 count = model->isAttachmentType() ? qint64(items.size()) : model->count();
    m_leftDataViewController->updateDataCount(count, type);
    // The list on the left owns the sum. The copy here must follow each count update, since
    // hasNoData and the finish report read it.
    m_total = m_leftDataViewController->total();
    // The right pane is reloaded just for the type it shows. The entity is held weakly and may be
    // null when nothing is selected or the list has dropped it.
    if (!m_viewDidAppeared || !m_currentDataTypeEntity || m_currentDataTypeEntity->type() != type)
        return;
    // These are the kinds whose items are shown while they arrive; for other types the pane is
    // left alone until the finish.
    if (model->isAppType() || model->isAttachmentType() || model->isOneByOneParseDataType())
        m_rightDetailViewController->reloadData();
}

// Records how the scan ended and then either runs the end or puts it off. The codes are stored
// before the test for the view, so an end that is put off still has them when viewDidAppear picks
// it up.
void DataDisplayViewController::dataManagerDidParseFinished(IOSDataManager *manager, quint64 code)
{
    if (!isCurrent(manager))
        return;
    // A scan that could read nothing ends with the parse-error message.
    if (code == IOSDataParserResultFailed)
        m_parseErrorCode = qint32(code);
    // Kept for hasiCloudDownloadToKeep, which decides by this code whether the download is worth
    // saving.
    if (manager && manager->dataSource() == DataDisplaySourceICloud)
        m_iCloudEndCode = qint64(code);
    if (!m_viewDidAppeared) {
        m_pendingParseFinished = true;
        return;
    }
    handleScanEnded(manager, true);
}

// Queues the end in a fixed order: the counts of all types, the usage reports, the source's own
// reports, then the finish. Counts go first because the finish takes the total from the list. With
// a null manager there are no model steps, but the rest still runs.
void DataDisplayViewController::handleScanEnded(IOSDataManager *manager, bool sliced)
{
    // Steps left from an earlier end are thrown away, or they would run mixed with the new ones.
    m_endSteps->clear();
    // A new start drops what is left of this end (resetBackupAndParseState);
    // the models are held weakly all the same.
    QList<QPointer<IOSBaseModel>> models;
    if (manager) {
        for (IOSBaseModel *model : manager->dataModels())
            models.append(model);
    }
    // One type a step: its count in the list (types whose count comes only
    // now), then its usage report.
    for (const QPointer<IOSBaseModel> &model : std::as_const(models)) {
        m_endSteps->add([this, model] {
            // The model may have been deleted between queuing and running, hence the test inside
            // the step.
            if (model && (model->isOneByOneParseDataType() || model->isSocialMessage()))
                m_leftDataViewController->updateDataCount(model->count(), model->type());
        });
    }
    for (const QPointer<IOSBaseModel> &model : std::as_const(models)) {
        m_endSteps->add([this, model] {
            if (model)
                collectionGAWhileParserFinesherWithModel(model);
        });
    }
    log(QStringLiteral(">>> LINE:%1, %2").arg(__LINE__).arg(QLatin1String(Q_FUNC_INFO)));
    m_endSteps->add([this] { sendScanEndReports(); });
    // The finish last: its last step tells the owner, with the screen done.
    if (!m_canceled && !m_finishHandled) {
        for (std::function<void()> &step : finishSteps())
            m_endSteps->add(std::move(step));
    } else if (!m_canceled) {
        // The finish ran at an earlier pass's end (a device's photos before
        // its backup); a type chosen since then turned the buttons off.
        m_endSteps->add([this] { updateButtonState(!isParsing()); });
    }
    // Runs the whole queue before returning, for an end that had to wait for the view.
    if (!sliced)
        m_endSteps->finishNow();
}

// Sends reports for the two iCloud sources and does nothing for the others. A stopped download
// still reports its end but not its size.
void DataDisplayViewController::sendScanEndReports()
{
    const DataDisplaySource source = dataDisplaySource();
    if (source == DataDisplaySourceICloud)
        UsageEvent::send(
            UsageCategory::RecoverFromiCloud, QStringLiteral("DownloadiCloudFinsh"), QStringLiteral("Finsh"));
    else if (source == DataDisplaySourceICloudBackup)
        UsageEvent::reportCoreFunction(QString(), QStringLiteral("iCloud"), 0, UsageCategory::ScanRecord,
            QStringLiteral("ResultLoad"), {QStringLiteral("Success"), QStringLiteral("null")});
    if ((source == DataDisplaySourceICloud || source == DataDisplaySourceICloudBackup) && !m_canceled) {
        const QString folder
            = source == DataDisplaySourceICloud ? IOSDataManager::iCloudTempBackupPath() : backupPath();
        // Measuring a large folder can take long, so it is done in the background. The path is
        // worked out beforehand because the work must not touch the screen, which may be gone by
        // then.
        Dispatch::async([folder] {
            const QString size = QLocale::system().formattedDataSize(GlobalFunction::fileSizeAtPath(folder));
            UsageEvent::send(UsageCategory::RecoverFromiCloud, QStringLiteral("iCloudDataSize"), size);
        });
    }
}

// Acts on the first appearance; later ones return at once, so progress is not restarted when the
// user comes back to the screen. The flag is set before the calls below because handlers reached
// from them test it.
void DataDisplayViewController::viewDidAppear()
{
    if (m_viewDidAppeared)
        return;
    m_viewDidAppeared = true;
    m_leftDataViewController->viewDidAppear();
    // The keyboard starts on the data-type list (its focus ring shows it).
    if (QWidget *types = m_leftDataViewController->tableView())
        types->setFocus(Qt::OtherFocusReason);
    // A device scan may have started, or even ended, before its screen came up. Running, it gets
    // its progress now; ended, its finish.
    if (dataDisplaySource() == DataDisplaySourceDevice) {
        if (isParsing())
            startProgress();
        else
            handleParseFinished();
    }
    // An end that came before the view appeared is handled now, at once, on
    // every source; otherwise the screen would stay in its scanning state.
    if (m_pendingParseFinished) {
        // Cleared first so that the end cannot be handled twice. If the device branch above has
        // already run the finish, m_finishHandled limits this call to the counts, the reports and
        // the buttons.
        m_pendingParseFinished = false;
        handleScanEnded(currentDataManager(), false);
    }
}

// Safe to call repeatedly: the stop, the first appearance and a declined stop question all come
// here, and m_finishHandled lets the finish run once per start.
void DataDisplayViewController::handleParseFinished()
{
    // A scan's end being handed to the views step by step is completed now.
    if (!m_endSteps->isEmpty()) {
        // The queued steps already hold the finish or follow one that has run, so nothing more is
        // needed after them.
        m_endSteps->finishNow();
        return;
    }
    if (m_finishHandled)
        return;
    for (const std::function<void()> &step : finishSteps())
        step();
}

// Only builds the list; nothing happens until the caller runs the steps in order. handleScanEnded
// spreads them over the event loop and handleParseFinished runs them in one go.
QList<std::function<void()>> DataDisplayViewController::finishSteps()
{
    QList<std::function<void()>> steps;
    steps.append([this] {
        // Set before the manager is stopped, so that a progress or remaining-time report arriving
        // from here on is ignored.
        m_finishHandled = true;
        view();
        m_progressManager->stop();
        updateProgress(1.0, true);
        showTopScaningView(false);
        setRightContentView();
    });
    steps.append([this] { m_leftDataViewController->parseDataDidFinished(); });
    // The right pane supplies its own steps, since its final reload can be the longest part.
    steps += m_rightDetailViewController->parseDataDidFinishedSteps();
    steps.append([this] {
        handleShowOtherRecoverMethod();
        // Read again after both panes have finished, and before sendFinishReport, which sends it.
        m_total = m_leftDataViewController->total();
        updateButtonState(true);
        const quint64 generation = m_generation->load();
        // Errors are told a moment later, so that the finished screen is in place before a message
        // covers it. A new scan started in that time changes the count and the old scan's message
        // is dropped.
        Dispatch::after(500, this, [this, generation] {
            if (m_generation->load() == generation)
                handleBackupAndParseError();
        });
        sendFinishReport();
        // A fresh iCloud download is kept only when the user asks for it (the
        // owner's saveiCloudDownload).
        if (auto *owner = m_delegate.get())
            owner->parsingEnd();
    });
    return steps;
}

// The duration is in whole seconds, and 0 when no start time was recorded: a scan from 10:00:00 to
// 10:02:05 reports 125.
void DataDisplayViewController::sendFinishReport()
{
    m_endTime = QDateTime::currentDateTime();
    const DataDisplaySource source = dataDisplaySource();
    const QString duration = QString::number(m_startTime.isValid() ? m_startTime.secsTo(m_endTime) : 0);
    const QString state = m_canceled ? QStringLiteral("Stopped") : QStringLiteral("Finish");
    const QString module = DataSourceEvents::module(source);
    if (source == DataDisplaySourceDevice)
        UsageEvent::send(DataSourceEvents::category(source), QStringLiteral("ScanDeviceComplete"));
    else if (source == DataDisplaySourceITunes)
        UsageEvent::send(DataSourceEvents::category(source), QStringLiteral("iTunesBackupScanComplete"));
    // Sources without a module name send no core report.
    if (!module.isEmpty())
        UsageEvent::reportCoreFunction(QStringLiteral("null"), module, 0, UsageCategory::iCloud,
            QStringLiteral("TriggerScanEnd"),
            {duration, state, QString::number(m_total), QStringLiteral("Success"), QStringLiteral("null")});
}

void DataDisplayViewController::showMessage(const QString &message)
{
    MessageWindowController::showMessage(message, QString(), 1, loc("OK"));
}

// Shows at most one message, the most specific cause first: full computer disk, full device,
// failed parse, then partial losses. With code 33 and a parse error together, the user sees just
// the disk message.
void DataDisplayViewController::handleBackupAndParseError()
{
    // The device's own error names a full device or disk, whatever result code reached here.
    if (m_backupData && m_backupData->lastBackupError() != 0)
        m_backupErrorCode = m_backupData->lastBackupError();
    if (dataDisplaySource() == DataDisplaySourceDevice && m_backupErrorCode == 33) {
        UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("ScanDeviceProgress"),
            QStringLiteral("NoEnoughPCSpace"));
        showMessage(
            loc("This computer's disk is full, so no more data can be scanned. Free up space on the disk "
                "and scan again; what is shown was found before the disk filled."));
        return;
    }
    if (dataDisplaySource() == DataDisplaySourceDevice && m_backupErrorCode == 23) {
        showMessage(
            loc("The device is out of storage, so it could not back up more data. Free up at least 100 MB "
                "on the device and scan again; what is shown was found before."));
        return;
    }
    // The device road's decryption runs without a window: what it skipped
    // is said here, with what the scan could not read.
    if (m_backupData && m_backupData->decryptionSkippedDamagedFiles())
        m_lossReports.addDecryptionSkipped();
    // This comes before the test for a stopped scan or a hidden screen, so a failed parse is told
    // in those cases too.
    if (m_parseErrorCode != 0) {
        // What made the scan fail, when it is a loss (a damaged list of files).
        QString text = loc("There was an error during scanning and it was unable to scan more data.");
        if (!m_lossReports.isEmpty())
            text += QStringLiteral("\n\n") + m_lossReports.lines().join(QLatin1Char('\n'));
        showMessage(text);
        return;
    }
    // A scan that completed with damaged or unreadable files says which
    // types are not whole, so nothing lost passes for a complete result.
    // Not for a scan the user stopped or a device ended (what is missing is
    // then said by that), nor from a results screen that is not in front.
    if (m_canceled || m_backupErrorCode != 0 || !m_viewDidAppeared || !isViewLoaded() || !view()->isVisible())
        return;
    // An empty summary means nothing was lost, and the scan ends without a message.
    if (const QString summary = lossSummary(); !summary.isEmpty())
        showMessage(summary);
}

// A loss does not end the scan and shows nothing now; it is collected for
// handleBackupAndParseError, which tells everything in one message.
void DataDisplayViewController::dataManagerDidParseError(IOSDataManager *manager, quint64 error)
{
    if (!isCurrent(manager))
        return;
    m_lossReports.add(error);
}

QString DataDisplayViewController::lossSummary() const
{
    return m_lossReports.summary();
}

// A shorter finish for a scan that ran out of disk space. It sends no finish report and does not
// call the owner's parsingEnd; setting m_finishHandled first keeps the usual finish from running
// afterwards.
void DataDisplayViewController::handlePreParseLackOfSpace()
{
    m_finishHandled = true;
    showTopScaningView(false);
    handleShowOtherRecoverMethod();
    updateButtonState(true);
    setRightContentView();
    m_leftDataViewController->parseDataDidFinished();
    m_rightDetailViewController->parseDataDidFinished();
    // Shown last, so the screen behind the message is already in its finished state.
    showMessage(loc("Insufficient disk space! No more data can be scanned."));
}

// The tip names the other ways to recover, so it depends on the source in use: a device scan
// points to the backups, while a backup scan points to the device and iCloud. The iCloud and
// social app sources show no tip.
void DataDisplayViewController::handleShowOtherRecoverMethod()
{
    const DataDisplaySource source = dataDisplaySource();
    if (source == DataDisplaySourceICloud || source == DataDisplaySourceICloudBackup
        || source == DataDisplaySourceSocialApp) {
        m_otherTipsView->hide();
        return;
    }
    QString sentence;
    QStringList bold;
    if (source == DataDisplaySourceDevice) {
        sentence
            = loc("If you don't find the data you want, please use \"Recover Data from iTunes Backup\" or "
                  "\"Recover Data from iCloud Backup\".");
        bold = {loc("Recover Data from Backup"), loc("Recover Data from iCloud")};
    } else {
        sentence = loc("If you don't find the data you want, please use \"Recover Data from iOS Devices\" or "
                       "\"Recover Data from iCloud Backup\".");
        bold = {loc("Recover Data from iOS Devices"), loc("Recover Data from iCloud")};
    }
    // The phrases are made bold with markup, which the label has to read as rich text.
    m_otherTipsLabel->setTextFormat(Qt::RichText);
    m_otherTipsLabel->setText(boldPhrases(sentence, bold));
    m_otherTipsView->show();
}

// -------------------------------------------------------- stop and buttons

void DataDisplayViewController::clickStopScanAction()
{
    // The question follows the scan: one that ends while it is up takes it
    // away, and the finished scan is not marked as stopped.
    QPointer<DataDisplayViewController> self(this);
    const qint64 answer = AlertManager::runAlertWhile(
        nullptr, AlertTypeCancelRunning, [self] { return self && self->isParsing(); });
    // The question runs while events are still handled, so the screen may have been deleted before
    // the answer; no member may be touched before this test.
    if (!self)
        return;
    // Any answer but 0 leaves the scan alone. If it ended while the question was up, the finish is
    // completed here; the call does nothing when that has already happened.
    if (answer != 0) {
        if (!isParsing())
            handleParseFinished();
        return;
    }
    // Must be set before stopParse, which runs the finish: the finish report then says Stopped,
    // and the later error check leaves out the loss summary.
    m_canceled = true;
    log(QStringLiteral("手动停止"));
    stopParse();
    showTopScaningView(false);
    switch (dataDisplaySource()) {
    case DataDisplaySourceDevice:
        UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("ScanDeviceProgress"),
            QStringLiteral("ScanClickStop"));
        break;
    case DataDisplaySourceITunes:
        UsageEvent::send(UsageCategory::RecoverFromiTunes, QStringLiteral("ScaniTunesProgress"),
            QStringLiteral("ScanClickStop001"));
        break;
    case DataDisplaySourceICloud:
        UsageEvent::send(
            UsageCategory::RecoverFromiCloud, QStringLiteral("DownloadiCloudFinsh"), QStringLiteral("Stop"));
        break;
    default:
        break;
    }
}

// Stops whatever may be feeding the scan, then finishes the screen without waiting for the scan to
// report its end.
void DataDisplayViewController::stopParse()
{
    // Each stop only raises a flag, so they run here: the orchestrator's
    // later reports are then dropped for certain, and nothing reaches an
    // object the screen may have let go meanwhile.
    if (!m_hasBackupFinished)
        IOSBackupManager::shareManager()->stopBackUp();
    // Every step of a device flow hears the stop (backup, export, decryption,
    // the wait for the call-history pass), so the flow ends.
    if (m_backupData && m_backupData->isWorking())
        m_backupData->stopBackup();
    // Uses currentDataManager and not dataManager, which would create an orchestrator just to stop
    // it.
    if (IOSDataManager *manager = currentDataManager())
        manager->stopParse();
    // Called for every source, as it belongs to no particular orchestrator.
    IOSDataManager::stopiCloud();
    // Last, so that the sources have been told to stop before the results are shown as final.
    handleParseFinished();
}

// The owner may refuse first. The iCloud sources then leave without a question and tell the jump
// block 1; the others ask, and go on when the answer is 0, which stands for the last title, Yes.
void DataDisplayViewController::clickHomeAction()
{
    if (auto *owner = m_delegate.get(); owner && !owner->shouldLeaveResults())
        return;
    const DataDisplaySource source = dataDisplaySource();
    if (source == DataDisplaySourceICloud || source == DataDisplaySourceICloudBackup) {
        if (m_jumpVcBlock)
            m_jumpVcBlock(1);
    } else if (MessageWindowController::showMessage(
                   loc("Are you sure you want to return?"), QString(), 1, loc("No"), loc("Yes"))
        != 0) {
        return;
    }
    // The owner is fetched again because it is held weakly and may have gone while the question
    // was open. The screen's own orchestrator is dropped after the owner has been told to leave.
    if (auto *owner = m_delegate.get()) {
        owner->backToHomePage();
        dropOwnDataManager();
    }
}

// Follows the same path as clickHomeAction, except that the iCloud sources go back without calling
// the jump block.
void DataDisplayViewController::clickBackAction()
{
    if (auto *owner = m_delegate.get(); owner && !owner->shouldLeaveResults())
        return;
    const DataDisplaySource source = dataDisplaySource();
    if (source != DataDisplaySourceICloud && source != DataDisplaySourceICloudBackup
        && MessageWindowController::showMessage(
               loc("Are you sure you want to return?"), QString(), 1, loc("No"), loc("Yes"))
            != 0)
        return;
    if (auto *owner = m_delegate.get()) {
        owner->backToPreviousPage();
        dropOwnDataManager();
    }
}

// The number tells the block where to go: 2 retries the download, 0 asks for a new login and 1 is
// sent by the Home button.
void DataDisplayViewController::retryParseriCloudData()
{
    if (m_jumpVcBlock)
        m_jumpVcBlock(2);
}

// ----------------------------------------------------------- iCloud boxes

void DataDisplayViewController::dataManagerAndNotEnoughSpaceDownload(IOSDataManager *manager, qint64 bytes)
{
    if (!isCurrent(manager))
        return;
    // The size is put in after translation, so each language can place the %@ mark where it needs
    // it.
    showMessage(loc(
        "Insufficient disk space! iCloud backup downloading needs about %@, please release the disk space "
        "and try again.")
                    .replace(QStringLiteral("%@"), QLocale::system().formattedDataSize(bytes)));
}

void DataDisplayViewController::dataManagerDealQueryInfoFaild(IOSDataManager *manager)
{
    if (!isCurrent(manager))
        return;
    const qint64 answer = MessageWindowController::showMessage(
        loc("Data download failed!\nPlease try again or log in to your Apple ID again."), QString(), 1,
        loc("Retry"), loc("Re-login"));
    // Here 1 is Retry and 0 is Re-login, the last title; any other answer leaves the screen as it
    // is.
    if (answer == 1)
        retryParseriCloudData();
    else if (answer == 0 && m_jumpVcBlock)
        m_jumpVcBlock(0);
}

bool DataDisplayViewController::hasiCloudDownloadToKeep() const
{
    IOSDataManager *manager = currentDataManager();
    // A download whose queries failed as a whole (end code 3) holds nothing
    // worth keeping; one the user stopped keeps what arrived.
    return manager && manager->dataSource() == DataDisplaySourceICloud && !isParsing()
        && (m_canceled || (m_iCloudEndCode >= 0 && m_iCloudEndCode != 3));
}

QString DataDisplayViewController::saveiCloudDownload(QStringList *notCopied)
{
    IOSDataManager *manager = currentDataManager();
    // Returns before notCopied is written, so the caller's list keeps its old content in this
    // case.
    if (!manager || manager->dataSource() != DataDisplaySourceICloud || isParsing())
        return QString();
    // The cloud-drive files to keep are read from the model here; the save
    // and the copies run on a worker while this loop keeps the window drawn.
    QList<IOSiCloudDiskModel::BackupFile> files;
    // The cast gives null when there is no iCloud Drive model, and the list of files stays empty.
    if (auto *drive = dynamic_cast<IOSiCloudDiskModel *>(manager->iCloudModel()))
        files = drive->backupFiles();
    // Shared with the worker, so its results have a valid place to go even if this function has
    // returned.
    auto path = std::make_shared<QString>();
    auto failed = std::make_shared<QStringList>();
    QEventLoop loop;
    // The loop lives on this stack, so the worker's reply checks on the main thread that it still
    // exists before ending it.
    QPointer<QEventLoop> waiting(&loop);
    Dispatch::async([files, path, failed, waiting] {
        *path = IOSDataManager::saveiCloudBackup();
        // An empty path means the save failed; there is no folder to copy into, and no file is
        // listed as failed.
        if (!path->isEmpty())
            *failed = IOSiCloudDiskModel::copyBackupFiles(files, *path);
        VXLog::shared()->writeData(QStringLiteral("[info] 备份结束: path:%1").arg(*path));
        Dispatch::toMain(nullptr, [waiting] {
            if (waiting)
                waiting->quit();
        });
    });
    // The worker's reply is what normally ends this loop, after both results are written, so they
    // can be read below. Leaving out user input keeps clicks from starting another action in the
    // middle of the save.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (notCopied)
        *notCopied = *failed;
    return *path;
}

// Builds one message from two parts: a line for each kind that failed as a whole with its reason,
// then one line with the counts and names of single files.
void DataDisplayViewController::dataManagerFilesNotDownloaded(
    IOSDataManager *manager, const iCloudMissingFiles &missing)
{
    if (!isCurrent(manager) || missing.total() == 0)
        return;
    // Each chosen kind that failed, with the reason; then the files.
    QStringList lines;
    const std::pair<qint32, const char *> kinds[] = {{BackupCategoryContact, "Contacts"},
        {BackupCategoryCalendar, "Calendar"}, {BackupCategoryNote, "Notes"},
        {BackupCategoryReminder, "Reminders"}, {BackupCategoryPhoto | BackupCategoryVideo, "Photos"},
        {BackupCategoryICloudDrive, "iCloud Drive"}};
    for (const auto &[kind, reason] : missing.failedKinds) {
        QString name;
        for (const auto &[bits, title] : kinds) {
            // The whole value is compared, not single bits: photos and videos share one title
            // under their combined value, and a value not in the table is shown as Data.
            if (bits == kind)
                name = loc(title);
        }
        const QString line
            = (name.isEmpty() ? loc("Data") : name) + QStringLiteral(": ") + NSLocalizedString(reason);
        // Kinds that end up with the same title and reason are told once.
        if (!lines.contains(line))
            lines.append(line);
    }
    QStringList parts;
    // A count of zero adds nothing and one takes the singular text. One photo and three contact
    // pictures give "1 photo or video, 3 contact pictures".
    const auto add = [&parts](int count, const char *one, const char *many) {
        if (count > 0)
            parts.append(loc(count == 1 ? one : many).replace(QStringLiteral("%d"), QString::number(count)));
    };
    add(missing.photos, "%d photo or video", "%d photos and videos");
    add(missing.contactPictures, "%d contact picture", "%d contact pictures");
    add(missing.attachments, "%d note attachment", "%d note attachments");
    add(missing.driveFiles, "%d iCloud Drive file", "%d iCloud Drive files");
    if (!parts.isEmpty()) {
        QString files
            = loc("Files not downloaded: %@").replace(QStringLiteral("%@"), parts.join(QStringLiteral(", ")));
        // The names may cover just some of the files. With five files missing and two names known,
        // the list ends in ", ..." to show that there are more.
        if (!missing.fileNames.isEmpty())
            files += QStringLiteral(" (") + missing.fileNames.join(QStringLiteral(", "))
                + (missing.fileNames.size() < missing.photos + missing.contactPictures + missing.attachments
                                + missing.driveFiles
                        ? QStringLiteral(", ...")
                        : QString())
                + QLatin1Char(')');
        lines.append(files);
    }
    showMessage(
        loc("The download has ended, but not everything could be downloaded. Everything else is shown; "
            "download again to try the rest once more.")
        + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')));
}

void DataDisplayViewController::dataManagerTipNoNetwork(IOSDataManager *manager)
{
    if (isCurrent(manager))
        showMessage(loc("iCloud data download failed! Please check your network connection and try again."));
}

// ------------------------------------------------------- parser object

void DataDisplayViewController::dataParserProgressDidChanged(DataParser *parser, float progress)
{
    // A parser object's reports are passed to the orchestrator handlers with its own data manager,
    // so both roads share one logic. A report from a parser that has since been replaced is
    // dropped here.
    if (parser && parser == m_dataParser)
        dataManagerProgressDidChanged(parser->dataManager(), progress);
}

void DataDisplayViewController::dataParserDidFetchedData(
    DataParser *parser, const IOSItemList &items, IOSDataType type)
{
    if (parser && parser == m_dataParser)
        dataManagerDidFetchedData(parser->dataManager(), items, type);
}

void DataDisplayViewController::dataParserDidParseFinished(DataParser *parser, quint64 code)
{
    log(QStringLiteral(">>> 解析完成 %1, %2").arg(QLatin1String(Q_FUNC_INFO)).arg(code));
    // Takes the same path as an orchestrator's own end, including the wait for the view to appear.
    if (parser && parser == m_dataParser)
        dataManagerDidParseFinished(parser->dataManager(), code);
}
