/*
 * Opens, replaces and closes the windows through which a scan asks about backup passwords. A new
 * request for one of the sheet windows schedules the earlier one of its kind for deletion, then
 * keeps the new one in a QPointer that turns null once the window is destroyed. Answers travel
 * back through the handler the caller gave. The passcode window works differently: it opens on its
 * own, has no handler, and a second request leaves the open one in place. scanStopped and
 * deviceGone end the open windows with a code that tells the two causes apart.
 */
#include "BackupPasswordWindows.h"

#include "EnterEncryptPasswordWinCtr.h"
#include "ScreenLockWindowController.h"

#include "Backups/BackupDecryptManager.h"

#include "QKBaseLib/VXLog.h"

BackupPasswordWindows::BackupPasswordWindows(QObject *parent)
    : QObject(parent)
{ }

BackupPasswordWindows::~BackupPasswordWindows() = default;

ScreenLockWindowController *BackupPasswordWindows::screenLockWindowController() const
{
    return m_screenLockWindowController;
}

ScreenLockWindowController *BackupPasswordWindows::screenLockWindowController16_1() const
{
    return m_screenLockWindowController16_1;
}

EnterEncryptPasswordWinCtr *BackupPasswordWindows::enterEncryptPasswordWinCtr() const
{
    return m_enterEncryptPasswordWinCtr;
}

BackupDecryptManager *BackupPasswordWindows::backupDecryptManager() const
{
    return m_backupDecryptManager;
}

void BackupPasswordWindows::changeDeviceBackupPassword(
    const IOSDevicePtr &device, bool add, const QString &password, CodeHandler done)
{
    // deleteLater leaves the old window alive until the event loop runs again, so a request made
    // from inside one of its own handlers does not destroy it under the running code.
    if (m_screenLockWindowController)
        m_screenLockWindowController->deleteLater();
    auto *window = new ScreenLockWindowController(this);
    window->setShowAgain(true);
    m_screenLockWindowController = window;
    if (add)
        window->addDeviceBackupPassword(device, password, std::move(done));
    else
        window->removeDeviceBackupPassword(device, password, std::move(done));
}

void BackupPasswordWindows::askToRemoveDeviceBackupPassword(
    const IOSDevicePtr &device, const QString &note, CodeHandler done)
{
    if (m_enterEncryptPasswordWinCtr)
        m_enterEncryptPasswordWinCtr->deleteLater();
    auto *window = new EnterEncryptPasswordWinCtr(this);
    window->setDevice(device);
    window->setRemovalNote(note);
    m_enterEncryptPasswordWinCtr = window;
    // done is called unchecked, so the caller must pass a real handler.
    window->beginSheet(m_sheetWindow, [done = std::move(done)](int code) { done(code); });
}

void BackupPasswordWindows::askToDecryptBackup(const QString &path, DecryptHandler done)
{
    if (m_backupDecryptManager)
        m_backupDecryptManager->deleteLater();
    auto *manager = new BackupDecryptManager(this);
    manager->setConfirmClose(true);
    m_backupDecryptManager = manager;
    manager->startDecryptWithPath(path, m_sheetWindow, std::move(done));
}

void BackupPasswordWindows::showBackupPasscodeWindow()
{
    if (m_screenLockWindowController16_1)
        return;
    auto *window = new ScreenLockWindowController(this);
    window->setShowAgain(false);
    m_screenLockWindowController16_1 = window;
    // Not modal: Stop and the rest of the window stay usable while the
    // device asks; it goes when the device answers, the backup moves on or ends.
    QPointer<BackupPasswordWindows> self(this);
    connect(window, &WindowController::windowClosed, this, [self, window](int code) {
        if (code == -1)
            VXLog::shared()->writeData(
                QStringLiteral(">>> passcode window closed by the user; the backup goes on"));
        // closeBackupPasscodeWindow empties the field before it ends the window, and a newer
        // window may be held by then; the comparison keeps a late close from dropping the newer
        // one.
        if (self && self->m_screenLockWindowController16_1 == window)
            self->m_screenLockWindowController16_1 = nullptr;
        window->deleteLater();
    });
    window->showWindow();
}

void BackupPasswordWindows::closeBackupPasscodeWindow()
{
    if (ScreenLockWindowController *window = m_screenLockWindowController16_1) {
        m_screenLockWindowController16_1 = nullptr;
        // Code 0 differs from the -1 that the close handler logs as the user's own close.
        window->endWithCode(0);
    }
}

// The unlock window of changeDeviceBackupPassword is left open here; deviceGone is what ends it.
void BackupPasswordWindows::scanStopped()
{
    closeBackupPasscodeWindow();
    // The question goes; a removal the device may already be doing keeps its mark.
    if (m_enterEncryptPasswordWinCtr)
        m_enterEncryptPasswordWinCtr->closeWithCode(-1);
    // The decryption ends its step: nothing of it is parsed.
    if (m_backupDecryptManager)
        m_backupDecryptManager->close();
}

void BackupPasswordWindows::deviceGone()
{
    if (EnterEncryptPasswordWinCtr *window = m_enterEncryptPasswordWinCtr)
        window->closeWithCode(-4);
    if (BackupDecryptManager *manager = m_backupDecryptManager)
        manager->close();
    if (ScreenLockWindowController *window = m_screenLockWindowController) {
        // The unlock window can be up as a sheet or on its own, and each form has its own way to
        // end; both report -4.
        if (window->isSheetOpen())
            window->endSheet(-4);
        else
            window->endWithCode(-4);
    }
}
