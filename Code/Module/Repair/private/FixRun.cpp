/*
 * Carries one repair from the firmware check through unpacking to at most three restore attempts,
 * all in sequence on a background thread. start() stops at the first stage that fails and
 * otherwise hands the unpack folder to restoreLoop(), or to the guide sheet when the device has
 * gone. Results reach the screen as closures posted to the GUI thread, while the device is looked
 * up afresh by its identify whenever its state matters. The removed flag is read only between
 * stages, so a stage that has begun runs to its end. Unpack folders are registered in a set shared
 * by all runs, which the clean-up of old folders consults.
 */
#include "FixRun.h"

#include "../FixSystemViewController.h"

#include "AppUI/MessageWindowController.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/UsageEvent.h"

#include "QKRestoreKit/FirmwareRestoreTool.h"
#include "QKRestoreKit/QKDownloadObj.h"
#include "QKRestoreKit/QKRestoreManager.h"
#include "Handsetlink/IOSDeviceManager.h"
#include "QKBaseLib/Helper.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/Clock.h"
#include "Foundation/DiskSpace.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"
#include "Foundation/StandardPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSet>

namespace {

void log(const QString &text)
{
    VXLog::shared()->writeData(QStringLiteral("[repair] ") + text);
}

// The unpack folders of runs that have not ended: nothing removes them.
QMutex g_foldersLock;
// Shared between runs and touched only with g_foldersLock held. Entries are full paths compared as
// text, so the sweep in unzipFirmware() must build its paths in the same form.
QSet<QString> g_foldersInUse;

// Bytes asked for on top of the package's own size when the disk space is checked.
constexpr qint64 UnpackReserve = 1000000000;
// What every firmware package holds at its top; without it nothing is restored.
const QLatin1String ManifestName("BuildManifest.plist");

} // namespace

// The clock is taken once here, so all the waits of a run use the same one.
FixRun::FixRun(FixSystemViewController *owner, const QString &deviceIdentify, const QString &type,
    const QString &firmware, bool importedByUser)
    : controller(owner)
    , identify(deviceIdentify)
    , productType(type)
    , firmwarePath(firmware)
    , imported(importedByUser)
    , clock(Clock::current(Clock::Repair))
{ }

void FixRun::post(std::function<void(FixSystemViewController *)> fn)
{
    // The screen is looked up on the GUI thread, where it is deleted.
    Dispatch::toMain(nullptr, [controller = controller, fn = std::move(fn)] {
        // The closure holds its own copy of the guarded pointer, so it does not depend on this run
        // still existing.
        if (controller)
            fn(controller);
    });
}

// Without a network connection the event is dropped.
void FixRun::event(const QString &action, const QString &label)
{
    if (Helper::isConnectNetwork())
        UsageEvent::send(UsageCategory::SystemRepair, action, label);
}

// Looks the device up at each call instead of keeping a pointer, so a device that drops out and
// comes back under the same identify is found again. An empty identify counts as no device.
qint32 FixRun::deviceState() const
{
    if (identify.isEmpty())
        return 0;
    const IOSDevicePtr device = IOSDeviceManager::shareManager()->deviceWithIdentify(identify);
    return device ? device->deviceState() : 0;
}

QString FixRun::folder() const
{
    // The folder is written on the run's thread while other threads may ask for it. The value is
    // kept after the folder has been removed, so a non-empty answer doesn't prove that the folder
    // still exists.
    QMutexLocker locker(&m_lock);
    return m_folder;
}

void FixRun::removeFolder(const QString &folder)
{
    if (folder.isEmpty())
        return;
    Dispatch::async([folder] {
        QDir(folder).removeRecursively();
        // The name leaves the set only after the deletion, and the lock is not held while files
        // are deleted, which can take long for an unpacked firmware.
        QMutexLocker locker(&g_foldersLock);
        g_foldersInUse.remove(folder);
    });
}

// A downloaded package must have the checksum the catalogue gives. A package
// the user imported, or one the catalogue gives no checksum for, must say in
// its build manifest that it is made for the device's product type.
bool FixRun::checkFirmware()
{
    event(QStringLiteral("EnterFirmwareCheckPage"));
    // An imported package leaves this empty and so goes straight to the manifest check. Both
    // checksums are put in lower case because hex digits may come in either.
    const QString expected
        = imported ? QString() : QKRestoreManager::getDeviceFirmwareSHA1Of(productType).toLower();
    if (!expected.isEmpty()) {
        const QString actual = QKRestoreManager::getFirmwareSHA1From(firmwarePath).toLower();
        log(QStringLiteral("firmware check of %1 for %2: %3")
                .arg(firmwarePath, productType,
                    expected == actual ? QStringLiteral("matches") : QStringLiteral("differs")));
        // An empty checksum for the file counts as a mismatch.
        return !actual.isEmpty() && expected == actual;
    }
    QStringList types;
    QString version;
    const bool readable = QKRestoreManager::getFirmwareManifestInfo(firmwarePath, &types, &version);
    const bool fits = readable && types.contains(productType);
    log(QStringLiteral("firmware check of %1 for %2 by its manifest (%3 %4): %5")
            .arg(firmwarePath, productType, types.join(QLatin1Char(',')), version,
                fits ? QStringLiteral("fits") : QStringLiteral("does not fit")));
    return fits;
}

// Unpacks into a new folder of this run below the unpack root; answers it, or
// empty after saying why (nothing is left behind then).
QString FixRun::unzipFirmware()
{
    const QString root = FixSystemViewController::unpackRoot();
    QDir().mkpath(root);
    {
        // Folders left by runs that ended without cleaning up (a crash) go.
        QMutexLocker locker(&g_foldersLock);
        // Only names with the prefix given to makePrivateFolder() below are considered; anything
        // else under the root is left alone.
        const QStringList stale
            = QDir(root).entryList({QStringLiteral("run-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &name : stale) {
            const QString path = QDir(root).filePath(name);
            // A registered folder belongs to a run that has not finished removing it yet.
            if (!g_foldersInUse.contains(path))
                QDir(path).removeRecursively();
        }
    }
    const QString folder = StandardPaths::makePrivateFolder(root, QStringLiteral("run-"));
    if (folder.isEmpty()) {
        log(QStringLiteral("the unpack folder could not be made below %1").arg(root));
        post([](FixSystemViewController *) {
            MessageWindowController::showMessage(
                loc("The firmware package could not be unpacked: the folder for it could not be created."),
                QString(), MessageIconExclamation, loc("OK"));
        });
        return {};
    }
    {
        QMutexLocker locker(&g_foldersLock);
        g_foldersInUse.insert(folder);
    }
    {
        QMutexLocker locker(&m_lock);
        m_folder = folder;
    }
    // The need is the package size plus the reserve: a package of 6,000,000,000 bytes asks for
    // 7,000,000,000.
    const qint64 needed = GlobalFunction::fileSizeWithPath(firmwarePath) + UnpackReserve;
    // Despite its name the call answers the number of missing bytes, so a value above 0 means too
    // little space.
    const qint64 shortfall = GlobalFunction::isSpaceEnough(needed, folder);
    if (shortfall > 0) {
        double freeBytes = 0;
        QString error;
        // If the free space can't be read it counts as 0, and the message then names the whole
        // need.
        if (!DiskSpace::volumeFreeBytes(folder, &freeBytes, &error))
            freeBytes = 0;
        // Free space at least the need while its usable part is not: name
        // what the usable part lacks.
        qint64 missing = needed - qint64(freeBytes);
        // With a need of 7.0 GB and 5.5 GB free, 1.5 GB is named. With 7.2 GB free the difference
        // is negative, and the shortfall reported by isSpaceEnough() is used instead.
        if (missing <= 0)
            missing = shortfall;
        removeFolder(folder);
        post([missing](FixSystemViewController *) {
            if (Helper::isConnectNetwork())
                UsageEvent::send(UsageCategory::SystemRepair, QStringLiteral("BeforeVertifyFirmware"),
                    QStringLiteral("UnpackNoEnoughPCSpace"));
            MessageWindowController::showMessage(
                loc("Sorry. Firmware unpacking failed due to insufficient disk space. Please release enough "
                    "space "
                    "(about %@) in your disk and then download again.")
                    .replace(QLatin1String("%@"), QKDownloadObj::fileSizeText(missing)),
                QString(), MessageIconExclamation, loc("OK"));
        });
        return {};
    }
    const bool unpacked = QKRestoreManager::unzipFirmwareFile(firmwarePath, folder);
    // A successful unzip is not enough: any archive could be unpacked, so the manifest must also
    // lie as a file at the top of the folder.
    if (!unpacked || !QFileInfo(QDir(folder).filePath(ManifestName)).isFile()) {
        log(QStringLiteral("unpacking %1 failed (%2)")
                .arg(firmwarePath, unpacked ? QStringLiteral("no manifest") : QStringLiteral("unreadable")));
        removeFolder(folder);
        post([](FixSystemViewController *) {
            MessageWindowController::showMessage(loc("The firmware package could not be unpacked: it is "
                                                     "damaged or not a firmware package. Please "
                                                     "download it again or select another one."),
                QString(), MessageIconExclamation, loc("OK"));
        });
        return {};
    }
    return folder;
}

// Each stage that ends the run early also has to bring the screen out of its checking state, hence
// the posted checkAndUnzipFirmwareStop() on every path. Failures of the check or the unpacking
// also enable the module buttons, show the fail view and report -1 through runFinished.
void FixRun::start(bool deep)
{
    if (!checkFirmware()) {
        post([](FixSystemViewController *self) { self->checkAndUnzipFirmwareStop(); });
        // A removed run ends without a message or a fail view.
        if (removed)
            return;
        post([](FixSystemViewController *self) {
            MessageWindowController::showMessage(
                loc("The firmware package doesn't match your device model. Please select the matching "
                    "firmware or download the latest one online."),
                QString(), MessageIconExclamation, loc("OK"));
            self->setModuleButtonsEnabled(true);
            self->showFailView();
            Q_EMIT self->runFinished(-1);
        });
        return;
    }
    event(QStringLiteral("FirmwareCheckSuccess"));
    if (removed) {
        post([](FixSystemViewController *self) { self->checkAndUnzipFirmwareStop(); });
        return;
    }
    post([](FixSystemViewController *self) {
        self->m_duration = 0.4;
        self->fixingMind->setText(loc("Unpacking, please wait…"));
    });
    const QString folder = unzipFirmware();
    post([](FixSystemViewController *self) { self->checkAndUnzipFirmwareStop(); });
    // unzipFirmware() has already posted the reason and removed what it made, so only the screen
    // is left to update.
    if (folder.isEmpty()) {
        post([](FixSystemViewController *self) {
            self->setModuleButtonsEnabled(true);
            self->showFailView();
            Q_EMIT self->runFinished(-1);
        });
        return;
    }
    if (removed) {
        // restoreLoop() won't be reached, so its clean-up has to be done here.
        removeFolder(folder);
        return;
    }
    if (deviceState() == 0) {
        // The folder goes to the guide sheet with the firmware still in it. It is not removed here
        // and stays registered, so the sweep of another run spares it.
        post([folder](FixSystemViewController *self) { self->showRecoveryModelGuideWindow(folder); });
        return;
    }
    post([](FixSystemViewController *self) {
        self->m_restoring = true;
        self->fixingMind->setText(loc("Repairing system, please wait…"));
        self->updateProgressPercent(0);
    });
    restoreLoop(folder, deep);
}

// Answers true once the device is in state 2 or 3, and false at once if it can't be found or the
// request is refused.
bool FixRun::setDeviceIntoRecoveryMode()
{
    log(QStringLiteral("asking the device to enter recovery mode"));
    const IOSDevicePtr device = IOSDeviceManager::shareManager()->deviceWithIdentify(identify);
    if (!device || IOSDeviceManager::shareManager()->enterRecoveryMode(device) != 0)
        return false;
    // Counts from 10 down to 0, so the state is asked 11 times with 3 s after each: about 33 s
    // before giving up.
    for (int countdown = 10; countdown >= 0; --countdown) {
        log(QStringLiteral("waiting for recovery mode: %1").arg(countdown));
        const qint32 state = deviceState();
        if (state == 2 || state == 3)
            return true;
        clock->sleepFor(3000, nullptr);
    }
    // The restore needs recovery or DFU mode: without it no attempt starts.
    log(QStringLiteral("the device did not reach recovery mode"));
    return false;
}

// Passes on the restore's progress and answers its result code. The second callback lets the
// reader ask for the current device state as it goes.
int FixRun::runProgressPipe(int attempt)
{
    return QKRestoreManager::getRootProgress(
        [this, attempt](int percent) {
            // Values of 0 or less are not progress and would set the display back. mapProgress()
            // also gets the attempt, counted from 0, while the log counts from 1.
            if (percent <= 0)
                return;
            post([attempt, percent](FixSystemViewController *self) {
                const double value = FixSystemViewController::mapProgress(attempt, percent);
                if (value > 0)
                    self->updateProgressPercent(value);
            });
        },
        [this] { return deviceState(); });
}

// Makes up to three attempts, each of which needs the device in state 2 or 3. Whatever the
// outcome, the result is posted once and the folder is removed at the end.
void FixRun::restoreLoop(const QString &folder, bool deep)
{
    event(QStringLiteral("StartRepair"));
    // Stays -1 when all attempts are skipped. restoreStarted then tells showResult() that no
    // restore was begun, as opposed to one that failed.
    int result = -1;
    bool restoreStarted = false;
    for (int i = 0; i < 3; ++i) {
        const qint32 state = deviceState();
        log(QStringLiteral("restore attempt %1, device state %2").arg(i + 1).arg(state));
        // State 2 starts the watchdog and goes on, and state 3 goes on directly. Any other state
        // must first be brought to recovery mode.
        if (state == 2) {
            post([](FixSystemViewController *self) { self->scheduleWatchdog(); });
        } else if (state != 3 && !setDeviceIntoRecoveryMode()) {
            log(QStringLiteral("attempt %1 skipped: no recovery mode").arg(i + 1));
            // Skips the pause at the end of the loop too. The result of an earlier attempt is
            // kept: if the first one failed and the next two are skipped, the first one's code is
            // shown.
            continue;
        }
        restoreStarted = true;
        const QString chosen = identify;
        // The restore runs on another pool thread because this one has to follow its progress
        // meanwhile. It gets copies only and doesn't touch the run.
        Dispatch::async(
            [folder, deep, chosen] { QKRestoreManager::startRepairSystem(folder, deep, chosen); });
        // Gives the restore just started 5 s before its progress is read.
        clock->sleepFor(5000, nullptr);
        result = runProgressPipe(i);
        log(QStringLiteral("restore attempt %1 answered %2").arg(i + 1).arg(result));
        // Done, stopped, or no restore tool to run: another attempt changes nothing.
        if (result == 0 || result == FirmwareRestoreTool::Stopped
            || result == FirmwareRestoreTool::ToolMissing)
            break;
        // Lets 10 s pass before the device is asked again. The pause also follows a failed third
        // attempt, so the result is shown that much later.
        clock->sleepFor(10000, nullptr);
    }
    if (result == 0)
        event(QStringLiteral("RepairSuccess"));
    post([result, restoreStarted](
             FixSystemViewController *self) { self->showResult(result, restoreStarted); });
    removeFolder(folder);
}
