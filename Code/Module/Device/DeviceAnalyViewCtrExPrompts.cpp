// The scan page's questions outside the scan itself: the failure message, the
// temporary password left on a device, and the user's own password.
#include "DeviceAnalyViewCtrEx.h"

#include "BackupData.h"

#include "DeviceScreens/DeviceScreenClock.h"
#include "DeviceScreens/EnterEncryptPasswordWinCtr.h"
#include "DeviceScreens/SetBackupPasswordWinCtr.h"
#include "DeviceScreens/TemporaryBackupPassword.h"
#include "AppUI/MessageWindowController.h"
#include "AppShared/URLManager.h"

#include "Handsetlink/IOSBackupManager.h"
#include "QKBaseLib/VXLog.h"
#include "AppKit/Workspace.h"
#include "Foundation/Localizable.h"
#include "Foundation/UserDefaults.h"

#include <QUrl>
#include <QWidget>

namespace {
// Devices whose own backup password a scan took off and that left before the
// user could set it again (UDIDs only; never the password).
const char *const SetBackPendingKey = "BackupPasswordSetBackPending";

QStringList setBackPending()
{
    return UserDefaults::standard().objectForKey(QString::fromLatin1(SetBackPendingKey)).toStringList();
}

void setSetBackPending(const QString &udid, bool pending)
{
    if (udid.isEmpty())
        return;
    QStringList list = setBackPending();
    list.removeAll(udid);
    if (pending)
        list.append(udid);
    UserDefaults::standard().setObject(list, QString::fromLatin1(SetBackPendingKey));
    UserDefaults::standard().synchronize();
}
} // namespace

void DeviceAnalyViewCtrEx::enqueuePrompt(Prompt prompt)
{
    m_prompts.append(std::move(prompt));
    if (!m_promptRunning)
        runNextPrompt();
}

void DeviceAnalyViewCtrEx::runNextPrompt()
{
    if (m_promptRunning || m_prompts.isEmpty())
        return;
    m_promptRunning = true;
    Prompt prompt = m_prompts.takeFirst();
    QPointer<DeviceAnalyViewCtrEx> self(this);
    // Started from the event loop, so no question runs inside a report.
    DeviceScreenClock::current()->singleShot(0, this, [self, prompt] {
        if (!self)
            return;
        prompt([self] {
            if (!self)
                return;
            self->m_promptRunning = false;
            self->runNextPrompt();
        });
    });
}

void DeviceAnalyViewCtrEx::runEorrorBackUp()
{
    if (m_device && m_device->deviceState() != 0 && !m_deviceGone) {
        const qint64 answer
            = runMessage(NSLocalizedString(
                             QStringLiteral("Scan failed, please reconnect your device and try again. If it "
                                            "still can't scan after reconnection, please give us Feedback.")),
                NSLocalizedString(QStringLiteral("Feedback")));
        if (answer == 0)
            Workspace::openURL(QUrl(URLManager::contactUSURL()));
    }
    setInitState();
}

void DeviceAnalyViewCtrEx::backupDataTemporaryPasswordLeft(BackupData *, const QString &)
{
    enqueuePrompt([this](std::function<void()> done) {
        runMessage(NSLocalizedString(
            QStringLiteral("The temporary backup password could not be removed from your device, so its "
                           "backups stay encrypted with it. Connect the device again and you will be offered "
                           "to remove it; you need the password that was shown when the scan began.")));
        done();
    });
}

void DeviceAnalyViewCtrEx::backupDataFlowDidEnd(BackupData *flow)
{
    if (flow != m_backupData || !flow->userPasswordRemoved())
        return;
    const IOSDevicePtr device = flow->device();
    if (device)
        setSetBackPending(device->UDID(), true);
    offerSetPasswordBack();
}

void DeviceAnalyViewCtrEx::offerSetPasswordBack()
{
    QPointer<DeviceAnalyViewCtrEx> self(this);
    enqueuePrompt([self](std::function<void()> done) {
        if (!self || !self->m_device || self->m_deviceGone || self->m_device->deviceState() != 1) {
            done();
            return;
        }
        const IOSDevicePtr device = self->m_device;
        auto *window = new SetBackupPasswordWinCtr(self);
        window->setDevice(device);
        self->m_setPasswordWinCtr = window;
        const int code = window->runModal();
        VXLog::shared()->writeData(
            QStringLiteral(">>> setting the backup password again ended with %1").arg(code));
        // Set, or declined by the user: nothing more to offer. Gone: next time.
        if (code != -4)
            setSetBackPending(device->UDID(), false);
        window->deleteLater();
        done();
    });
}

void DeviceAnalyViewCtrEx::offerPendingRemoval()
{
    const IOSDevicePtr device = m_device;
    if (!device || device->deviceState() != 1 || m_removalOfferedFor == device.get())
        return;
    const bool setBack = setBackPending().contains(device->UDID());
    if (!setBack && !TemporaryBackupPassword::isRemovalPending(device->UDID()))
        return;
    m_removalOfferedFor = device.get();
    if (setBack) {
        offerSetPasswordBack();
        return;
    }
    QPointer<DeviceAnalyViewCtrEx> self(this);
    enqueuePrompt([self, device](std::function<void()> done) {
        if (!self || self->m_device != device || self->m_deviceGone) {
            done();
            return;
        }
        const QString udid = device->UDID();
        if (IOSBackupManager::shareManager()->isDeviceBackupEncrypted(device) == 0) {
            // Already gone from the device.
            TemporaryBackupPassword::setRemovalPending(udid, false);
            done();
            return;
        }
        const qint64 answer = self->runMessage(
            NSLocalizedString(QStringLiteral(
                "An earlier scan set a temporary backup password on this device and could not remove it. "
                "Remove it now? You need the password that was shown when that scan began.")),
            NSLocalizedString(QStringLiteral("Remove")));
        if (answer != 0 || !self || self->m_deviceGone) {
            done();
            return;
        }
        auto *window = new EnterEncryptPasswordWinCtr(self);
        window->setDevice(device);
        window->setRemovalNote(NSLocalizedString(
            QStringLiteral("Type the temporary password that was shown when that scan began.")));
        self->m_removalWinCtr = window;
        window->beginSheet(self->view()->window(), [self, window, udid, done](int code) {
            if (code == 0)
                TemporaryBackupPassword::setRemovalPending(udid, false);
            window->deleteLater();
            done();
        });
    });
}
