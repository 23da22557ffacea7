/*
 * Holds what the scan flows share: it works out which category bits belong to which step, starts
 * exports and backups on the shared managers and turns their reports into completion codes. A flow
 * installs its handlers and then calls a start method; a step that is refused or has nothing to do
 * completes before that call returns. m_backupStep names the running step and decides which path,
 * handler and stop action apply. Manager reports can come on other threads, so the step is atomic,
 * the backup paths sit behind m_pathLock, and the handlers are run through Dispatch::toMain.
 */
#include "BackupData.h"

#include "Backups/BackupDecryptManager.h"
#include "DeviceScreens/PasswordShow.h"
#include "DeviceScreens/TemporaryBackupPassword.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/UsageEvent.h"
#include "DataManager/DataParser.h"

#include "QKLibrary/ProgressManager.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/DeviceFolderName.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"
#include "Foundation/NotificationCenter.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <cmath>
#include <utility>

namespace {

// Adds up the sizes of the files at every depth below path, hidden ones included. Symbolic links
// are skipped, so a file outside the folder is not counted through a link; a folder that does not
// exist gives 0.
qint64 folderSize(const QString &path)
{
    qint64 size = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        size += it.fileInfo().size();
    }
    return size;
}
} // namespace

// A temporary password is generated with each object, even for a flow such as BackupCFSEncrypted
// that does not set one on the device.
BackupData::BackupData(
    const IOSDevicePtr &device, QObject *delegateObject, BackupDataDelegate *delegate, QObject *parent)
    : QObject(parent)
    , m_device(device)
    , m_temporaryPassword(TemporaryBackupPassword::generate())
{
    m_delegate.set(delegateObject, delegate);
}

BackupData::~BackupData()
{
    // The device's reports run on its report threads: one that is being
    // handed to this object ends before anything of it goes.
    IOSBackupManager::shareManager()->releaseDelegate(this);
    IOSDeviceFileManager::shareManager()->releaseDelegate(this);
    // The password leaves memory with the scan. A temporary password that may
    // still be on the device keeps its device's marker.
    TemporaryBackupPassword::wipe(m_temporaryPassword);
    TemporaryBackupPassword::wipe(m_userPassword);
}

void BackupData::log(const QString &text) const
{
    VXLog::shared()->writeData(text);
}

void BackupData::setProgressManager(ProgressManager *manager)
{
    m_progressManager = manager;
}

ProgressManager *BackupData::progressManager() const
{
    // The cast gives null when no manager is set or the stored object is of another type, so
    // callers have to check the result.
    return qobject_cast<ProgressManager *>(m_progressManager.data());
}

void BackupData::setDataParser(DataParser *parser)
{
    m_dataParser = parser;
}

void BackupData::prepareDataParse()
{
    log(QStringLiteral(">>> BackupData prepareDataParse"));
}

bool BackupData::isBackuping() const
{
    // Loaded once, so that all four comparisons judge the same value even if another thread
    // changes the step meanwhile.
    const quint64 step = m_backupStep.load();
    return step == BackupStepExport || step == BackupStepNoPhoto || step == BackupStepCFS
        || step == BackupStepOthers;
}

// Wider than isBackuping: the password and decryption steps between the backups count as work too.
bool BackupData::isWorking() const
{
    const quint64 step = m_backupStep.load();
    return step != BackupStepIdle && step != BackupStepFinished;
}

QString BackupData::backupPath() const
{
    // backupManagerBackupBegin writes the path on the thread of the report, so the copy returned
    // here is made under the lock.
    QMutexLocker locker(&m_pathLock);
    return m_backupPath;
}

QString BackupData::backupPathCFS() const
{
    QMutexLocker locker(&m_pathLock);
    return m_backupPathCFS;
}

// A lost device outranks everything else: a backup that failed because the cable was pulled gives
// -4, not -1. A stop counts even when the step itself succeeded, so endCode(false) after
// stopBackup gives -1 and the flow does not go on.
qint64 BackupData::endCode(bool failed) const
{
    if (m_deviceDisconnected.load())
        return -4;
    return failed || m_isBackupStoped.load() ? -1 : 0;
}

void BackupData::complete(const CompletionHandler &handler, qint64 code)
{
    // A copy: the handler may install another one while it runs.
    const CompletionHandler run = handler;
    if (run)
        run(code);
}

bool BackupData::fail(const QString &message, const CompletionHandler &handler)
{
    log(QStringLiteral(">>> step refused: %1").arg(message));
    // Stored before the handler runs, so the handler can already read the message. The next export
    // or backup that is started clears it.
    m_lastErrorMessage = message;
    complete(handler, -1);
    return false;
}

// ----------------------------------------------------------------- categories

int BackupData::exportKind() const
{
    // The result combines two parts, 1 for the bits 0x40006 and 2 for the bit 0x800. A selection
    // of 0x802 gives 3, or 1 where isIOS15 holds, because 0x800 is then left to the backup. 0
    // means there is nothing to export.
    const quint32 s = quint32(m_selectedCategory);
    const bool photos = s & 0x40006;
    if (GlobalFunction::isIOS15(device()))
        return photos ? 1 : 0;
    if (s & 0x800)
        return photos ? 3 : 2;
    return photos ? 1 : 0;
}

quint32 BackupData::noPhotoCategory() const
{
    // Takes out the bits 0x2 and 0x4 that the export covers, and 0x800 unless isIOS15 holds. Any
    // of 0x10, 0x20 and 0x80 brings in 0x8, and 0x40000 brings 0x2 back although the mask removed
    // it: 0x40010 becomes 0x40018 and then 0x4001A.
    const quint32 s = quint32(m_selectedCategory);
    quint32 set = s & (GlobalFunction::isIOS15(device()) ? 0xFFFFFFF9u : 0xFFFFF7F9u);
    if (s & 0xB0)
        set |= 0x8;
    if (set & 0x40000)
        set |= 0x2;
    return set;
}

quint32 BackupData::cfsCategory() const
{
    // Keeps only 0x20, 0x40 and 0x8000000, the bits that othersCategory masks out, and adds 0x8
    // when 0x20 is among them: 0x70 gives 0x60 and then 0x68.
    const quint32 s = quint32(m_selectedCategory);
    quint32 set = s & 0x8000060u;
    if (s & 0x20)
        set |= 0x8;
    return set;
}

quint32 BackupData::othersCategory() const
{
    // The complement of cfsCategory, less the bits of the export. Only 0x10 and 0x80 bring in 0x8
    // here, since 0x20 gets it in the call-history backup. A selection of 0x70 gives 0x18 here and
    // 0x68 there, so 0x8 can be part of both backups.
    const quint32 s = quint32(m_selectedCategory);
    quint32 set = s & (GlobalFunction::isIOS15(device()) ? 0xF7FFFF99u : 0xF7FFF799u);
    if (s & 0x90)
        set |= 0x8;
    return set;
}

bool BackupData::onlyHasExport() const
{
    const quint32 s = quint32(m_selectedCategory);
    // Uses the masks of noPhotoCategory. An empty selection gives true as well, while 0x40000
    // gives false, because that bit needs a backup besides the export.
    return (s & (GlobalFunction::isIOS15(device()) ? 0xFFFFFFF9u : 0xFFFFF7F9u)) == 0;
}

// --------------------------------------------------------------------- export

void BackupData::exportPhotoVoiceMemos()
{
    log(QStringLiteral(">>> exportPhotoVoiceMemos"));
    m_lastErrorMessage.clear();
    const IOSDevicePtr d = device();
    const int kind = exportKind();
    // Tested before the device, so a selection without an export gives -3 even when the device has
    // left; the next step that has work to do then reports -4.
    if (kind == 0) {
        complete(m_exportCompletionHandler, -3);
        return;
    }
    if (!d || m_deviceDisconnected.load()) {
        complete(m_exportCompletionHandler, -4);
        return;
    }
    const QString serial = d->serialNumber();
    // The serial number names a folder that is deleted further down, so it has to pass this check
    // before any path is built from it.
    if (!DeviceFolderName::isSafe(serial)) {
        fail(NSLocalizedString(QStringLiteral("The device reported a serial number that cannot be used as a "
                                              "folder name. Please reconnect the device and try again.")),
            m_exportCompletionHandler);
        return;
    }
    const QString folder = QDir(GlobalFunction::getBackupDir()).filePath(serial);
    // QFileInfo::exists follows links and is false for a link whose target is missing. The second
    // test catches such a link, which would otherwise stand in the way of the new folder.
    if (QFileInfo::exists(folder) || QFileInfo(folder).isSymLink())
        GlobalFunction::removePath(folder);
    QDir().mkpath(folder);
    // Set before the export is started, because exportEnded drops a report that finds another step
    // current.
    m_backupStep.store(BackupStepExport);
    IOSDeviceFileManager *manager = IOSDeviceFileManager::shareManager();
    manager->setDelegate(this);
    manager->exportDevice(d, kind, folder);
}

void BackupData::IOSDeviceFileManagerExportDidBegin(IOSDeviceFileManager *)
{
    log(QStringLiteral(">>> export began"));
    UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("BeginExportPhoto"));
}

void BackupData::IOSDeviceFileManagerExportDidEnd(IOSDeviceFileManager *)
{
    log(QStringLiteral(">>> export ended"));
    UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("ExportPhotoFinish"));
    // endCode is worked out when the handler runs, not when the report arrives, so a stop or a
    // disconnection noted in between still changes the code.
    Dispatch::toMain(this, [this] { exportEnded(endCode(false)); });
}

void BackupData::IOSDeviceFileManagerExportDidStop(IOSDeviceFileManager *)
{
    log(QStringLiteral(">>> export stopped"));
    Dispatch::toMain(this, [this] { exportEnded(endCode(true)); });
}

void BackupData::IOSDeviceFileManagerExportDidFailedError(IOSDeviceFileManager *, int error)
{
    log(QStringLiteral(">>> export failed: %1").arg(error));
    Dispatch::toMain(this, [this] { exportEnded(endCode(true)); });
}

void BackupData::exportEnded(qint64 code)
{
    // A report that arrives after the flow has moved on, for instance after finishFlow set
    // BackupStepFinished, must not run the export handler again.
    if (m_backupStep.load() != BackupStepExport)
        return;
    // A failed or stopped export ends its step too, so the flow can end.
    complete(m_exportCompletionHandler, code);
}

// -------------------------------------------------------------------- backups

void BackupData::backupDataNoPhoto()
{
    log(QStringLiteral(">>> backupDataNoPhoto"));
    startBackupStep(BackupStepNoPhoto, noPhotoCategory(), m_backupCompletionHandler);
}

void BackupData::backupCFSData()
{
    log(QStringLiteral(">>> backupCFSData"));
    startBackupStep(BackupStepCFS, cfsCategory(), m_backupCFSCompletionHandler);
}

void BackupData::backupOthersData()
{
    log(QStringLiteral(">>> backupOthersData"));
    startBackupStep(BackupStepOthers, othersCategory(), m_backupOthersCompletionHandler);
}

// Common start of the three backups. A refused start leaves m_backupStep as it was and reports
// through the handler at once. Otherwise the call only hands the job to the manager, and the
// handler runs later from backupEnded.
void BackupData::startBackupStep(quint64 step, quint32 category, const CompletionHandler &handler)
{
    m_lastErrorMessage.clear();
    if (category == 0) {
        complete(handler, -3);
        return;
    }
    const IOSDevicePtr d = device();
    if (!d || m_deviceDisconnected.load()) {
        complete(handler, -4);
        return;
    }
    const QString udid = d->UDID();
    // prepareBackupFolder renames and deletes by this name, so the identifier is checked before it
    // becomes part of a path.
    if (!DeviceFolderName::isSafe(udid)) {
        fail(NSLocalizedString(QStringLiteral("The device reported an identifier that cannot be used as a "
                                              "folder name. Please reconnect the device and try again.")),
            handler);
        return;
    }
    const QString workFolder = GlobalFunction::getBackupDir();
    // Both kinds of backup use a folder named after the UDID. With a shared parent, the second
    // backup of a scan would move the first one aside and delete it.
    const QString parent
        = step == BackupStepCFS ? QDir(workFolder).filePath(QStringLiteral("CFS_Data")) : workFolder;
    QDir().mkpath(parent);
    prepareBackupFolder(parent, udid);
    // Step and delegate are set before the manager starts, since its reports read the step to
    // choose the path and the handler.
    m_backupStep.store(step);
    IOSBackupManager *manager = IOSBackupManager::shareManager();
    manager->setDelegate(this);
    manager->backupDevice(d, parent, false, category, step == BackupStepCFS);
}

bool BackupData::prepareBackupFolder(const QString &parent, const QString &udid)
{
    // The previous backup of the device is moved aside and deleted in the
    // background; the UDID was checked, so both paths stay inside parent.
    const QString old = QDir(parent).filePath(udid);
    const QFileInfo info(old);
    // A link with a missing target does not count as existing, so it is tested for separately and
    // moved aside like a folder.
    if (!info.exists() && !info.isSymLink())
        return true;
    const QString aside = old + QStringLiteral("_bak");
    // What an earlier run left under the "_bak" name goes first, as it could make the rename fail.
    // The rename frees the original name at once, while the slow deletion is left to the
    // background.
    GlobalFunction::removePath(aside);
    if (!QDir().rename(old, aside)) {
        log(QStringLiteral(">>> could not move the previous backup aside"));
        return false;
    }
    Dispatch::async([aside] { GlobalFunction::removePath(aside); });
    return true;
}

void BackupData::backupManagerReadyBegined(IOSBackupManager *)
{
    log(QStringLiteral(">>> backup ready began"));
}

void BackupData::backupManagerBackupBegin(IOSBackupManager *, const QString &backupFolder)
{
    log(QStringLiteral(">>> backup began: %1").arg(backupFolder));
    // Read on the thread of the report and carried into the main-thread part, so the parser gets
    // the path under the right kind even if the step has changed by then.
    const quint64 step = m_backupStep.load();
    {
        QMutexLocker locker(&m_pathLock);
        if (step == BackupStepCFS)
            m_backupPathCFS = backupFolder;
        else
            m_backupPath = backupFolder;
    }
    const IOSDevicePtr d = device();
    const QString version = d ? d->iOSVersion() : QString();
    log(QStringLiteral(">>> iOSVersion %1").arg(version));
    Dispatch::toMain(this, [this, step, backupFolder, version] {
        if (DataParser *parser = m_dataParser) {
            if (step == BackupStepCFS)
                parser->setCfsBackupPath(backupFolder);
            else
                parser->setBackupPath(backupFolder);
        }
        // The stop and disconnect flags are tested on the main thread just before the window
        // opens, so a scan stopped after the report was sent does not bring it up.
        if (PasswordShow::needShowPasswordWindow(version) && !m_isBackupStoped.load()
            && !m_deviceDisconnected.load()) {
            if (BackupPasswordPrompts *prompts = m_prompts.get()) {
                // Set before the window is shown, so that the first file reported afterwards finds
                // the flag and closes it.
                m_passcodeWindowUp.store(true);
                prompts->showBackupPasscodeWindow();
            }
        }
    });
}

void BackupData::backupManagerPasscodeShowed(IOSBackupManager *)
{
    Dispatch::toMain(this, [this] { closePasswordWindow(); });
}

// Also called when no window is open, for example by stopBackup and at the end of every backup, so
// the prompts object has to cope with a close that has nothing to close.
void BackupData::closePasswordWindow()
{
    m_passcodeWindowUp.store(false);
    if (BackupPasswordPrompts *prompts = m_prompts.get())
        prompts->closeBackupPasscodeWindow();
}

void BackupData::backupManagerDidCompleteOneFile(
    IOSBackupManager *, const QString &deviceFileName, const QString &localFileName)
{
    // Files come: the device no longer asks for its passcode.
    if (m_passcodeWindowUp.exchange(false))
        Dispatch::toMain(this, [this] { closePasswordWindow(); });
    // On the framework's thread, at once: the parser takes files from any thread.
    if (DataParser *parser = m_dataParser.data())
        parser->addDeviceBackupFile(deviceFileName, localFileName);
}

void BackupData::backupManagerResultPathError(IOSBackupManager *, int result, const QString &path, int error)
{
    const QString name = result == 0 ? QStringLiteral("Backup_Success")
        : result == 1                ? QStringLiteral("Backup_Failed")
        : result == 2                ? QStringLiteral("Backup_Stop")
                                     : QStringLiteral("Other");
    log(QStringLiteral(">>> backup ended: %1, error %2").arg(name).arg(error));
    if (!path.isEmpty()) {
        // Adding up a large backup takes time and only serves the log, so it runs in the
        // background. The lambda holds its own copy of the path and does not touch this object.
        Dispatch::async([path] {
            VXLog::shared()->writeData(QStringLiteral(">>> backup size: %1").arg(folderSize(path)));
        });
    }
    // Fixed before the switch of threads, because backupEnded picks the handler by the step that
    // ended and not by the one current when it runs.
    const quint64 step = m_backupStep.load();
    Dispatch::toMain(this, [this, step, result, path, error] { backupEnded(step, result, path, error); });
}

void BackupData::backupEnded(quint64 step, int result, const QString &path, int error)
{
    // Closed whatever the end: the device no longer asks.
    closePasswordWindow();
    // Every result other than 0 counts as failed here; endCode then puts a lost device or a stop
    // on top.
    const qint64 code = endCode(result != 0);
    log(QStringLiteral(">>> backup of step %1 in %2 completes with %3").arg(step).arg(path).arg(code));
    if (step == BackupStepNoPhoto)
        complete(m_backupCompletionHandler, code);
    else if (step == BackupStepOthers)
        complete(m_backupOthersCompletionHandler, code);
    else if (step == BackupStepCFS)
        complete(m_backupCFSCompletionHandler, code);
    // After the device left the owner has closed the scan, unless the results show.
    if (m_deviceDisconnected.load() && !m_hasShowDataDisplay.load())
        return;
    // Keeps the last error with a number; a later backup that succeeds does not clear it.
    if (result != 0 && error != 0)
        m_lastBackupError = error;
    // The owner hears of each backup only after the handler has run, so the next step may already
    // be under way or the flow ended by then.
    if (BackupDataDelegate *d = delegate())
        d->backupDataDidFinished(this, result, error);
}

// ------------------------------------------------------ results, stop, device

void BackupData::showDataDisplay(qint64 delaySeconds)
{
    log(QStringLiteral(">>> %1, delay: %2").arg(QLatin1String(Q_FUNC_INFO)).arg(delaySeconds));
    if (!delegate())
        return;
    // The cap of one day keeps the milliseconds within an int: 600 seconds become 600000, and the
    // largest value is 86400000. Uncapped, a delay above 2147483 seconds would not fit.
    Dispatch::after(int(qMin<qint64>(delaySeconds, 24 * 3600) * 1000), this, [this] {
        // Tested when the delay ends, not when the display is asked for. Several requests can
        // therefore be pending, and the first to come due shows the results while the others do
        // nothing.
        if (m_deviceDisconnected.load() || m_hasShowDataDisplay.load())
            return;
        log(QStringLiteral(">>> showing the results"));
        m_hasShowDataDisplay.store(true);
        if (BackupDataDelegate *d = delegate())
            d->backupDataShowDataDisplay(this, m_dataParser);
    });
}

void BackupData::stopBackup()
{
    log(QStringLiteral(">>> stopBackup"));
    // Set before the managers are told to stop, so the report that the stop brings about already
    // gets -1 from endCode.
    m_isBackupStoped.store(true);
    Dispatch::toMain(this, [this] { closePasswordWindow(); });
    const quint64 step = m_backupStep.load();
    if (step == BackupStepNoPhoto || step == BackupStepCFS || step == BackupStepOthers)
        IOSBackupManager::shareManager()->stopBackUp();
    else if (step == BackupStepExport)
        IOSDeviceFileManager::shareManager()->stopExport();
    else if (step == BackupStepAskPassword || step == BackupStepDecryptCFSWithUserPassword) {
        // The question goes (a removal the device may already be doing keeps
        // its mark); a decryption ends its step (-4), so the flow ends and
        // nothing of it is parsed.
        QPointer<BackupData> self(this);
        Dispatch::toMain(this, [self] {
            if (self)
                if (BackupPasswordPrompts *prompts = self->m_prompts.get())
                    prompts->scanStopped();
        });
    } else if (step == BackupStepDecryptCFS) {
        // The decrypt manager is used on the main thread only after the guard shows that this
        // object still exists, since it may be destroyed before the posted call runs.
        QPointer<BackupData> self(this);
        Dispatch::toMain(this, [self] {
            if (self && self->m_backupDecryptManager)
                self->m_backupDecryptManager->close();
        });
    }
}

void BackupData::pauseProgress()
{
    NotificationCenter::defaultCenter()->postNotification(
        QString::fromLatin1(ProgressManagerPauseNotification), this);
}

void BackupData::resumeProgress()
{
    NotificationCenter::defaultCenter()->postNotification(
        QString::fromLatin1(ProgressManagerResumeNotification), this);
}

// May be called more than once, and the flows do so on several of their exits. Each call marks the
// step finished, which turns isWorking false, but only the first one tells the owner.
void BackupData::finishFlow()
{
    m_backupStep.store(BackupStepFinished);
    if (std::exchange(m_flowEnded, true))
        return;
    log(QStringLiteral(">>> the flow ended"));
    if (BackupDataDelegate *d = delegate())
        d->backupDataFlowDidEnd(this);
}

void BackupData::removeScanFolders()
{
    // Only what this scan wrote, below the working folder (names checked).
    const IOSDevicePtr d = device();
    if (!d)
        return;
    const QDir work(GlobalFunction::getBackupDir());
    // Each name is checked again before it becomes a path to delete, because a step that refuses
    // an unusable name does not keep the scan from getting here.
    if (DeviceFolderName::isSafe(d->serialNumber()))
        GlobalFunction::removePath(work.filePath(d->serialNumber()));
    if (DeviceFolderName::isSafe(d->UDID())) {
        GlobalFunction::removePath(work.filePath(d->UDID()));
        GlobalFunction::removePath(work.filePath(QStringLiteral("CFS_Data/") + d->UDID()));
    }
    // The folders the device reported for this scan's backups (the
    // call-history one is "CFS_Data/<UDID>-<date>"), when below the working folder.
    const QString root = QFileInfo(work.absolutePath()).canonicalFilePath();
    for (const QString &path : {backupPath(), backupPathCFS()}) {
        // canonicalFilePath resolves links and "..", and is empty for a path that does not exist.
        // The slash added to the root keeps a neighbour out: with a root of /work, /work/a is
        // deleted but /work2/a is not.
        const QString real = QFileInfo(path).canonicalFilePath();
        if (!root.isEmpty() && !real.isEmpty() && real.startsWith(root + QLatin1Char('/')))
            GlobalFunction::removePath(real);
    }
    if (!m_decryptedPathCFS.isEmpty())
        GlobalFunction::removePath(m_decryptedPathCFS);
}

void BackupData::gaBackupFiles()
{
    // The lambda captures nothing, so the measuring can outlast the scan object.
    Dispatch::async([] {
        const qint64 size = GlobalFunction::fileSizeAtPath(GlobalFunction::getBackupDir());
        // The division drops the fraction: 2700000000 bytes are sent as 2, and anything below
        // 1000000000 as 0.
        UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("BackupSpace"),
            QString::number(int(size / 1000000000)));
    });
}

void BackupData::setEndExportTime(const QDateTime &time)
{
    // Nothing is sent without a start time, or when the clock was set back so that the end does
    // not lie after the start.
    if (m_startExportTime.isValid() && time > m_startExportTime) {
        // Rounds to the nearest minute: 89 seconds give 1, 90 give 2, and 29 give 0.
        const int minutes = int(std::lround(m_startExportTime.secsTo(time) / 60.0));
        UsageEvent::send(
            UsageCategory::RecoverFormDevice, QStringLiteral("ExportPhotoTime"), QString::number(minutes));
    }
}

void BackupData::setEndBackupTime(const QDateTime &time)
{
    if (m_startBackupTime.isValid() && time > m_startBackupTime) {
        // Same rounding as for the export, so 150 seconds give 3. Both call-history flows set the
        // start time in startBackup, so the span also covers the steps and questions between the
        // backups.
        const int minutes = int(std::lround(m_startBackupTime.secsTo(time) / 60.0));
        UsageEvent::send(
            UsageCategory::RecoverFormDevice, QStringLiteral("iOS13BackupTime"), QString::number(minutes));
    }
}
