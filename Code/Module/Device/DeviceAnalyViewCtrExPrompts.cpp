// The scan page's questions outside the scan itself: the failure message, the
// temporary password left on a device, and the user's own password.
#include "DeviceAnalyViewCtrEx.h"

#include "BackupData.h"

#include "DeviceScreens/BackupPasswordOffer.h"
#include "DeviceScreens/EnterEncryptPasswordWinCtr.h"
#include "DeviceScreens/SetBackupPasswordWinCtr.h"
#include "DeviceScreens/TemporaryBackupPassword.h"
#include "AppUI/MessageWindowController.h"
#include "AppShared/URLManager.h"

#include "Handsetlink/BackupPasswordMarker.h"
#include "QKBaseLib/VXLog.h"
#include "AppKit/Workspace.h"
#include "Foundation/Clock.h"
#include "Foundation/Localizable.h"

#include <QUrl>
#include <QWidget>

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
    Clock::current(Clock::DeviceScreens)->after(0, this, [self, prompt] {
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
                           "backups stay encrypted with it. You will be offered to remove it when the device "
                           "is connected; you need the password that was shown when the scan began.")));
        done();
    });
}

void DeviceAnalyViewCtrEx::backupDataFlowDidEnd(BackupData *flow)
{
    if (flow != m_backupData || !flow->device())
        return;
    // The user's own password (marked before it left the device) is offered
    // back now; anything left is offered again on the next sight of the device.
    if (BackupPasswordMarker::isPending(BackupPasswordMarker::UserPasswordOff, flow->device()->UDID()))
        offerPasswordMarks();
}

void DeviceAnalyViewCtrEx::offerPasswordMarks()
{
    QPointer<DeviceAnalyViewCtrEx> self(this);
    enqueuePrompt([self](std::function<void()> done) {
        if (!self || !self->m_device || self->m_deviceGone) {
            done();
            return;
        }
        self->m_passwordOffer->start(self->m_device, self->view(), done);
    });
}

void DeviceAnalyViewCtrEx::offerPendingRemoval()
{
    const IOSDevicePtr device = m_device;
    if (!device || device->deviceState() != 1 || m_removalOfferedFor == device.get())
        return;
    if (!BackupPasswordMarker::anyPending(device->UDID()))
        return;
    // Once a connection: "Not Now" asks again on the next one.
    m_removalOfferedFor = device.get();
    offerPasswordMarks();
}
