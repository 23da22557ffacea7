#pragma once

#include "DataManager/BackupPasswordPrompts.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class BackupDecryptManager;
class EnterEncryptPasswordWinCtr;
class ScreenLockWindowController;

// The windows a device scan asks its backup-password questions with: the
// unlock window while the device changes its backup password, the window
// that asks for the device's own password, the decryption's password window
// and the passcode window of a beginning backup. The sheets open on the
// given window.
class BackupPasswordWindows : public QObject, public BackupPasswordPrompts
{
    Q_OBJECT
public:
    explicit BackupPasswordWindows(QObject *parent = nullptr);
    ~BackupPasswordWindows() override;

    void setSheetWindow(QWidget *window) { m_sheetWindow = window; }
    QWidget *sheetWindow() const { return m_sheetWindow; }

    // BackupPasswordPrompts
    void changeDeviceBackupPassword(
        const IOSDevicePtr &device, bool add, const QString &password, CodeHandler done) override;
    void askToRemoveDeviceBackupPassword(
        const IOSDevicePtr &device, const QString &note, CodeHandler done) override;
    void askToDecryptBackup(const QString &path, DecryptHandler done) override;
    void showBackupPasscodeWindow() override;
    void closeBackupPasscodeWindow() override;
    void scanStopped() override;
    void deviceGone() override;

    // The open windows (tests, the owner).
    ScreenLockWindowController *screenLockWindowController() const;
    ScreenLockWindowController *screenLockWindowController16_1() const;
    EnterEncryptPasswordWinCtr *enterEncryptPasswordWinCtr() const;
    BackupDecryptManager *backupDecryptManager() const;

private:
    QPointer<QWidget> m_sheetWindow;
    QPointer<BackupDecryptManager> m_backupDecryptManager;
    QPointer<EnterEncryptPasswordWinCtr> m_enterEncryptPasswordWinCtr;
    QPointer<ScreenLockWindowController> m_screenLockWindowController;
    QPointer<ScreenLockWindowController> m_screenLockWindowController16_1;
};
