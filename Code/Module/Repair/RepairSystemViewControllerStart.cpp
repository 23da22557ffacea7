// Start Repair: the decisions that lead from a screen to the next one, and
// the firmware version look-up that runs on the thread pool meanwhile.

#include "RepairSystemViewController.h"

#include "DowngradeAlert.h"
#include "MDUpdateAlertController.h"
#include "RecoveryModelGuideWindow.h"

#include "AppUI/MessageWindowController.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/QKColorButton.h"

#include "QKLibrary/RepairConditionsManager.h"
#include "QKRestoreKit/QKRestoreManager.h"
#include "Handsetlink/IOSDeviceManager.h"
#include "QKBaseLib/VXLog.h"
#include "AppKit/ImageStore.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QLabel>

namespace {

void log(const QString &text)
{
    VXLog::shared()->writeData(text);
}

// The first parts of two dotted versions, when both have one.
bool majorVersions(const QString &a, const QString &b, int *majorA, int *majorB)
{
    // Empty parts are skipped, so an empty version or one made only of dots gives an empty list
    // and the function answers false. For "17.4.1" the first part is "17".
    const QStringList partsA = a.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QStringList partsB = b.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (partsA.isEmpty() || partsB.isEmpty())
        return false;
    bool okA = false;
    bool okB = false;
    *majorA = partsA.first().toInt(&okA);
    *majorB = partsB.first().toInt(&okB);
    // A first part that isn't a number makes the answer false, and the numbers written to majorA
    // and majorB must not be used then.
    return okA && okB;
}

} // namespace

// The button means different things by screen. On the standard and deep repair screens it only
// picks the next screen. On the firmware, trust and select-firmware screens it reports the click
// and goes on to startRepairChecks(), which does the device checks and the version look-up.
void RepairSystemViewController::repairBtnClicked()
{
    view();
    // A second click during a look-up would take a new generation in startRepairChecks() and so
    // discard the answer that is already on its way.
    if (isLookingUpFirmware())
        return;
    switch (m_type) {
    case StandardScreen:
    case DeepRepairScreen: {
        sendEvent(QStringLiteral("ClickRepair"));
        if (CurrentDeviceState() == 0)
            changeActiveDevice();
        // The state is asked again because changeActiveDevice() may have picked a device since the
        // first test. Only if it is still 0 does the guide screen follow; otherwise the iTunes
        // version decides between the reminder and the firmware screen.
        if (CurrentDeviceState() != 0)
            setType(
                RepairConditionsManager::iTunesVersionLessThan1251() ? ITunesRemindScreen : FirmwareScreen);
        else
            setType(GuideScreen);
        return;
    }
    case FirmwareScreen:
    case UntrustScreen:
        sendEvent(QStringLiteral("ClickStartRepair001"), QString());
        break;
    case SelectFirmwareScreen:
        sendEvent(QStringLiteral("SelectOtherFirmwareSituation"), QStringLiteral("ClickStartRepair"));
        break;
    default:
        return;
    }
    startRepairChecks();
}

// Passes a series of gates, each of which ends the method: no connected device, no usable chosen
// device, a device in state 4. Only then is a worker started, whose answer goes to manifestRead()
// for an imported package or to lookupFinished() otherwise.
void RepairSystemViewController::startRepairChecks()
{
    const QList<IOSDevicePtr> devices = IOSDeviceManager::shareManager()->devices();
    if (devices.isEmpty()) {
        sendEvent(QStringLiteral("BeforeVertifyFirmware"), QStringLiteral("ConnectDeviceTip"));
        // A repeated click replaces the earlier sheet. deleteLater() puts off the deletion to the
        // event loop, so a window still handling an event isn't destroyed under it.
        if (m_guideWindow)
            m_guideWindow->deleteLater();
        m_guideWindow = RecoveryModelGuideWindow::initWithDeviceInfo(
            loc("Device is disconnected! Please connect your device and unlock it."), this);
        m_guideWindow->beginSheet(view()->window(), [](int) {});
        return;
    }
    // Another device is taken only when none was chosen. A chosen device that has gone (state 0)
    // is not swapped silently: the message below names both devices, because the firmware on
    // screen was meant for the earlier one.
    if (!m_device)
        changeActiveDevice();
    if (!m_device || m_device->deviceState() == 0) {
        sendEvent(QStringLiteral("BeforeVertifyFirmware"), QStringLiteral("NoMatchFirmware"));
        // The first listed device with a state other than 0. If there is none, its name and model
        // stay empty in the message.
        IOSDevicePtr other;
        for (const IOSDevicePtr &device : devices) {
            if (device && device->deviceState() != 0) {
                other = device;
                break;
            }
        }
        const QString message
            = loc("The currently connected %@ (%@) is not the same device with previously connected %@ (%@), "
                  " we need to re-acquire the correct firmware version to repair it.");
        // The order must match the four placeholders: name and model of the device now connected,
        // then name and model of the earlier one.
        QStringList values {other ? other->deviceName() : QString(), other ? other->deviceModel() : QString(),
            m_device ? m_device->deviceName() : QString(), m_device ? m_device->deviceModel() : QString()};
        QString text;
        qsizetype from = 0;
        // Fills the placeholders from left to right in one pass. For "A %@ B", the mark is at 2:
        // "A " and the value are appended, and from becomes 4, so " B" is left for the last step.
        // Inserted values are never searched, so a device name that itself contains the mark does
        // not shift the later values.
        for (const QString &value : values) {
            const qsizetype at = message.indexOf(QLatin1String("%@"), from);
            if (at < 0)
                break;
            text += message.mid(from, at - from) + value;
            from = at + 2;
        }
        text += message.mid(from);
        MessageWindowController::showMessage(text, QString(), MessageIconExclamation, loc("OK"));
        return;
    }
    // Pressing the button on the trust screen comes through here again, so the trust screen is
    // chosen again for as long as the state is 4.
    if (m_device->deviceState() == 4) {
        setType(UntrustScreen);
        return;
    }
    const QString productType = m_device->deviceType();
    // Each look-up gets a number of its own. An answer is taken only while m_lookupGeneration
    // still holds that number, so a later look-up makes an earlier answer void even if it arrives
    // last.
    const quint64 generation = ++m_lookupCounter;
    m_lookupGeneration = generation;
    showRepairBusy(true);
    if (m_type == SelectFirmwareScreen && m_firmwareImported) {
        // An imported package says what it is in its build manifest: that,
        // not the catalogue, decides whether it fits (it works offline).
        const QString path = m_firmwarePath;
        Dispatch::async([self = QPointer<RepairSystemViewController>(this), path, generation] {
            QStringList types;
            QString version;
            const bool readable = QKRestoreManager::getFirmwareManifestInfo(path, &types, &version);
            Dispatch::toMain(nullptr, [self, readable, types, version, generation] {
                // The screen may have been deleted or a newer look-up begun in the meantime. The
                // pointer is tested here and not in the worker, since widgets are deleted on the
                // GUI thread.
                if (!self || self->m_lookupGeneration != generation)
                    return;
                // Cleared before the answer is handled, so the look-up no longer counts as running
                // while the messages that may follow are open.
                self->m_lookupGeneration = 0;
                self->showRepairBusy(false);
                self->manifestRead(readable, types, version);
            });
        });
        return;
    }
    // The catalogue look-up may take up to its network time-out: it runs on
    // the thread pool, and only its answer comes back here.
    Dispatch::async([self = QPointer<RepairSystemViewController>(this), productType, generation] {
        const QString version = QKRestoreManager::getDeviceFirmwareVersion(productType);
        Dispatch::toMain(nullptr, [self, version, generation] {
            if (!self || self->m_lookupGeneration != generation)
                return;
            // Same order as for the imported package: end the look-up, take down the busy row,
            // then act on the version.
            self->m_lookupGeneration = 0;
            self->showRepairBusy(false);
            self->lookupFinished(version);
        });
    });
}

// Going busy disables the repair button, but going idle does not enable it again. manifestRead()
// and lookupFinished() do that after their device check.
void RepairSystemViewController::showRepairBusy(bool busy)
{
    if (!m_busyLabel)
        return;
    if (busy) {
        const QString name = m_device ? m_device->deviceName() : QString();
        m_busyLabel->setText(loc("Looking up the firmware for %1...").arg(name));
        m_busySpinner->setPixmap(ImageStore::pixmap(
            QStringLiteral("loading52"), QSize(24, 24), m_busySpinner->devicePixelRatioF()));
        m_busySpinner->show();
        GlobalFunction::addAnimation(m_busySpinner, false);
        m_busyLabel->show();
        m_repairBtn->setEnabled(false);
    } else {
        if (m_busySpinner->isVisible())
            GlobalFunction::removeAnimation(m_busySpinner);
        m_busySpinner->hide();
        m_busyLabel->hide();
    }
}

// Takes the answer for an imported package. An unreadable manifest or a product type not in its
// list ends with a message; otherwise the manifest's version goes through lookupFinished(), so the
// downgrade question is asked for imported packages too.
void RepairSystemViewController::manifestRead(
    bool readable, const QStringList &productTypes, const QString &version)
{
    if (!m_device)
        return;
    m_repairBtn->setEnabled(true);
    const QString productType = m_device->deviceType();
    log(QStringLiteral("[repair] imported firmware %1 for %2, version %3")
            .arg(productTypes.join(QLatin1Char(',')), productType, version));
    if (!readable) {
        MessageWindowController::showMessage(
            loc("The selected file is not a firmware package that can be used: it holds no readable build "
                "manifest. Please select another firmware package."),
            QString(), MessageIconExclamation, loc("OK"));
        return;
    }
    // The whole string must match, including case: a package listing only "iPhone14,4" is refused
    // for a device of type "iPhone14,5".
    if (!productTypes.contains(productType)) {
        MessageWindowController::showMessage(
            loc("The firmware package doesn't match your device model: it is made for %1, and your %2 is "
                "%3. Please select the firmware package for your device.")
                .arg(productTypes.join(QStringLiteral(", ")), m_device->deviceModel(), productType),
            QString(), MessageIconExclamation, loc("OK"));
        return;
    }
    lookupFinished(version);
}

// Both look-up paths meet here, with the version from the catalogue or from the manifest. Each
// question can end the repair attempt; runChecks() is reached only when none did.
void RepairSystemViewController::lookupFinished(const QString &version)
{
    if (!m_device)
        return;
    const QString productType = m_device->deviceType();
    log(QStringLiteral(">>> Repair version: %1, Device Type: %2").arg(version, productType));
    m_repairBtn->setEnabled(true);
    if (version.isEmpty()) {
        // Without the catalogue's version the downgrade cannot be checked:
        // say so and let the user decide.
        const QString text
            = loc("The firmware version for %1 (%2) could not be looked up: the firmware catalogue "
                  "could not be reached or does not list this device. Without it, the device's iOS version "
                  "cannot be checked against the firmware.\n\nContinue the repair anyway?")
                  .arg(m_device->deviceName(), m_device->deviceModel());
        const qint64 answer = MessageWindowController::showMessage(
            text, QString(), MessageIconExclamation, loc("Continue"), loc("Cancel"));
        // Only the answer 1 goes on, and then with an empty version: majorVersions() answers false
        // for it, so the downgrade question is skipped and runChecks() is handed the empty
        // version.
        if (answer != 1)
            return;
    }
    int deviceMajor = 0;
    int firmwareMajor = 0;
    // Only the major numbers are compared. A device on 17.4 with firmware 16.7 gives 17 > 16 and
    // asks; 17.4 with 17.1 gives 17 > 17, which is false, and goes on without asking.
    if (majorVersions(m_device->iOSVersion(), version, &deviceMajor, &firmwareMajor)
        && deviceMajor > firmwareMajor) {
        log(QStringLiteral("[repair] device iOS %1 is newer than the firmware %2: downgrade")
                .arg(m_device->iOSVersion(), version));
        DowngradeAlert alert;
        // Any answer but 0 leaves before setType(), so the current screen stays. Accepting moves
        // to the deep repair screen before the environment is checked.
        if (alert.runModal() != 0)
            return;
        setType(DeepRepairScreen);
    }
    runChecks(version, productType);
}

// Hands the version and product type to the conditions manager with a callback for each obstacle.
// The callbacks only report to the user; which screen comes next depends on the returned flag
// alone.
void RepairSystemViewController::runChecks(const QString &version, const QString &productType)
{
    RepairConditionsManager conditions;
    conditions.setDeviceConnected(true);
    conditions.setProductType(productType);
    conditions.setFirmwareVersion(version);
    const bool failed = conditions.checkEnvironmentWithMacOSVersionBlock(
        [this] {
            sendEvent(QStringLiteral("BeforeVertifyFirmware"), QStringLiteral("UpgradeMac"));
            MessageWindowController::showMessage(loc("For successful iOS system repairing, please upgrade "
                                                     "your macOS to the latest version first."),
                QString(), MessageIconExclamation, loc("OK"));
        },
        [this] {
            sendEvent(QStringLiteral("BeforeVertifyFirmware"), QStringLiteral("UpgradeiTunes"));
            MessageWindowController::showMessage(
                loc("The repair of current device requires to upgrade iTunes to the latest version."),
                QString(), MessageIconExclamation, loc("OK"));
        },
        [] {
            MDUpdateAlertController alert;
            alert.runModal();
        },
        [] {});
    if (!failed) {
        setType(FixScreen);
        return;
    }
    // After a failed check the firmware screen simply stays, so the button can be pressed again.
    if (m_type == FirmwareScreen)
        return;
    if (m_type == UntrustScreen) {
        // The trust screen is only a stop on the way, so a failed check leads back to the screen
        // before it. The firmware screen has its own way back through
        // showDownloadedFirmwarePage().
        if (m_lastType == FirmwareScreen)
            showDownloadedFirmwarePage();
        else
            setType(m_lastType);
        return;
    }
    setType(m_type);
}
