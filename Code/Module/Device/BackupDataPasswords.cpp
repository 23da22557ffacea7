#include "BackupData.h"

#include "Backups/BackupDecryptManager.h"
#include "DeviceScreens/TemporaryBackupPassword.h"
#include "AppShared/UsageEvent.h"
#include "DataManager/DataParser.h"

#include "Handsetlink/BackupPasswordMarker.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QFileInfo>

#include <utility>

// The steps that set, remove or ask for a backup password, the decryption of
// the call-history backup and the departure of the device. GUI thread.

DataParser *BackupData::dataParser() const
{
    return m_dataParser;
}

BackupDecryptManager *BackupData::backupDecryptManager() const
{
    return m_backupDecryptManager;
}

void BackupData::askPrompts(
    const std::function<void(BackupPasswordPrompts *, CompletionHandler)> &ask, CompletionHandler done)
{
    if (BackupPasswordPrompts *prompts = m_prompts.get())
        ask(prompts, std::move(done));
    else if (done)
        done(-1);
}

void BackupData::addPassword(const QString &password)
{
    log(QStringLiteral(">>> addPassword"));
    m_backupStep.store(BackupStepAddPassword);
    const IOSDevicePtr d = device();
    if (!d || m_deviceDisconnected.load()) {
        complete(m_addPasswordCompletionHandler, -4);
        return;
    }
    const bool temporary = !password.isEmpty() && password == m_temporaryPassword;
    if (temporary) {
        // Marked before the device may take it: a crash or quit from here on
        // leaves the marker, so the removal is offered next time.
        TemporaryBackupPassword::setRemovalPending(d->UDID(), true);
        m_temporaryPasswordOnDevice = true;
    }
    QPointer<BackupData> self(this);
    askPrompts(
        [&](BackupPasswordPrompts *prompts, CompletionHandler done) {
            prompts->changeDeviceBackupPassword(d, true, password, std::move(done));
        },
        [self, temporary](qint64 code) {
            if (!self)
                return;
            if (temporary)
                self->temporaryPasswordAdded(code);
            self->complete(self->m_addPasswordCompletionHandler, code);
        });
}

void BackupData::temporaryPasswordAdded(qint64 code)
{
    // Refused (-2) by the device: it never took the password. A window the
    // user closed (-1) leaves the device asking, and it may take the password
    // afterwards: the mark stays and every way out tries the removal.
    if (code == -2) {
        m_temporaryPasswordOnDevice = false;
        if (const IOSDevicePtr d = device())
            TemporaryBackupPassword::setRemovalPending(d->UDID(), false);
    } else if (code == -4) {
        temporaryPasswordLeft();
    }
}

void BackupData::removePassword(const QString &password)
{
    log(QStringLiteral(">>> removePassword"));
    m_backupStep.store(BackupStepRemovePassword);
    if (password.isEmpty()) {
        complete(m_removePasswordCompletionHandler, -2);
        return;
    }
    const IOSDevicePtr d = device();
    if (!d || m_deviceDisconnected.load()) {
        complete(m_removePasswordCompletionHandler, -4);
        return;
    }
    const bool temporary = password == m_temporaryPassword;
    QPointer<BackupData> self(this);
    const QString udid = d->UDID();
    askPrompts(
        [&](BackupPasswordPrompts *prompts, CompletionHandler done) {
            prompts->changeDeviceBackupPassword(d, false, password, std::move(done));
        },
        [self, temporary, udid](qint64 code) {
            if (!self)
                return;
            if (temporary && code == 0) {
                self->m_temporaryPasswordOnDevice = false;
                TemporaryBackupPassword::setRemovalPending(udid, false);
            }
            self->complete(self->m_removePasswordCompletionHandler, code);
        });
}

void BackupData::setTemporaryBackupPassword(QString &password)
{
    if (password.isEmpty())
        return;
    TemporaryBackupPassword::wipe(m_temporaryPassword);
    m_temporaryPassword = password;
    TemporaryBackupPassword::wipe(password);
}

void BackupData::removeTemporaryPassword(CompletionHandler completion)
{
    const IOSDevicePtr d = device();
    if (!m_temporaryPasswordOnDevice) {
        if (completion)
            completion(0);
        return;
    }
    if (!d || m_deviceDisconnected.load() || d->deviceState() == 0) {
        temporaryPasswordLeft();
        if (completion)
            completion(-4);
        return;
    }
    // The removal runs as step 8 with its own end, so the flow's handler is not called.
    CompletionHandler flowHandler = std::exchange(m_removePasswordCompletionHandler, nullptr);
    QPointer<BackupData> self(this);
    m_removePasswordCompletionHandler = [self, flowHandler, completion](qint64 code) {
        // Locals first: putting the flow's handler back destroys this closure.
        const QPointer<BackupData> owner = self;
        const CompletionHandler done = completion;
        if (!owner)
            return;
        owner->m_removePasswordCompletionHandler = flowHandler;
        if (code != 0)
            owner->temporaryPasswordLeft();
        if (done)
            done(code);
    };
    removePassword(m_temporaryPassword);
}

void BackupData::temporaryPasswordLeft()
{
    const IOSDevicePtr d = device();
    const QString udid = d ? d->UDID() : QString();
    TemporaryBackupPassword::setRemovalPending(udid, true);
    if (std::exchange(m_temporaryPasswordLeftReported, true))
        return;
    log(QStringLiteral(">>> the temporary backup password may still be on %1").arg(udid));
    if (BackupDataDelegate *delegate = this->delegate())
        delegate->backupDataTemporaryPasswordLeft(this, udid);
}

void BackupData::showRemovePasswordAlert()
{
    log(QStringLiteral(">>> showRemovePasswordAlert"));
    m_backupStep.store(BackupStepAskPassword);
    const IOSDevicePtr d = device();
    if (!d || m_deviceDisconnected.load()) {
        complete(m_removePasswordCompletionHandler, -4);
        return;
    }
    if (IOSBackupManager::shareManager()->isDeviceBackupEncrypted(d) == 0) {
        complete(m_removePasswordCompletionHandler, -3);
        return;
    }
    if (!m_userPassword.isEmpty()) {
        removeUserPasswordTyped(d);
        return;
    }
    const QString note = NSLocalizedString(
        QStringLiteral("To read this device's data, its backup password will be removed from the device for "
                       "the scan. When the scan ends, you will be offered to set it again."));
    UsageEvent::send(UsageCategory::AnalyzingDevice, QStringLiteral("DeviceBackupEncrypt13"));
    QPointer<BackupData> self(this);
    askPrompts(
        [&](BackupPasswordPrompts *prompts, CompletionHandler done) {
            prompts->askToRemoveDeviceBackupPassword(d, note, std::move(done));
        },
        [self](qint64 code) {
            if (!self)
                return;
            if (code == 0) {
                self->m_userPasswordRemoved = true;
                UsageEvent::send(
                    UsageCategory::AnalyzingDevice, QStringLiteral("DeviceBackupEncryptSucces13"));
            }
            self->complete(self->m_removePasswordCompletionHandler, code);
        });
}

void BackupData::removeUserPasswordTyped(const IOSDevicePtr &d)
{
    // The password the user typed for the decryption takes it off the device;
    // marked before the device is asked, as the window does.
    const QString udid = d->UDID();
    const bool marked = !BackupPasswordMarker::isPending(BackupPasswordMarker::UserPasswordOff, udid);
    BackupPasswordMarker::setPending(BackupPasswordMarker::UserPasswordOff, udid, true);
    QString password = std::exchange(m_userPassword, QString());
    QPointer<BackupData> self(this);
    askPrompts(
        [&](BackupPasswordPrompts *prompts, CompletionHandler done) {
            prompts->changeDeviceBackupPassword(d, false, password, std::move(done));
        },
        [self, udid, marked](qint64 code) {
            if (!self)
                return;
            if (code == 0) {
                self->m_userPasswordRemoved = true;
                UsageEvent::send(
                    UsageCategory::AnalyzingDevice, QStringLiteral("DeviceBackupEncryptSucces13"));
                self->complete(self->m_removePasswordCompletionHandler, 0);
                return;
            }
            if (code == -2 && marked)
                BackupPasswordMarker::setPending(BackupPasswordMarker::UserPasswordOff, udid, false);
            // Refused or not answered: the user is asked in the window, as without it.
            if (code == -2 || code == -1) {
                self->showRemovePasswordAlert();
                return;
            }
            self->complete(self->m_removePasswordCompletionHandler, code);
        });
    TemporaryBackupPassword::wipe(password);
}

void BackupData::decryptCFSData()
{
    log(QStringLiteral(">>> decryptCFSData"));
    m_backupStep.store(BackupStepDecryptCFS);
    if (m_backupDecryptManager)
        m_backupDecryptManager->deleteLater();
    auto *manager = new BackupDecryptManager(this);
    m_backupDecryptManager = manager;
    QByteArray password = m_temporaryPassword.toUtf8();
    QPointer<BackupData> self(this);
    manager->startDecryptInBackground(backupPathCFS(), password, [self](const QString &folder, qint64 code) {
        Dispatch::onMain(self, [self, folder, code] {
            if (!self)
                return;
            const bool done = code == 0 && !folder.isEmpty() && QFileInfo::exists(folder);
            if (done)
                self->m_decryptedPathCFS = folder;
            // No window shows this run: the results say what it skipped.
            self->m_decryptSkippedDamagedFiles
                = done && self->m_backupDecryptManager && self->m_backupDecryptManager->skippedDamagedFiles();
            // Refused for want of space: the results say the disk is full.
            if (!done && self->m_backupDecryptManager && self->m_backupDecryptManager->refusedForSpace())
                self->m_lastBackupError = 33;
            // A failed decryption ends the step too, so the flow can end.
            self->complete(self->m_decryptCFSCompletionHandler, self->endCode(!done));
        });
    });
    password.fill('\0');
}

void BackupData::showDecryptCFSDataAlert()
{
    log(QStringLiteral(">>> showDecryptCFSDataAlert"));
    m_backupStep.store(BackupStepDecryptCFSWithUserPassword);
    QPointer<BackupData> self(this);
    BackupPasswordPrompts::DecryptHandler done
        = [self](const QString &folder, const QString &password, qint64 code) {
              if (!self)
                  return;
              // Kept in memory only until the removal from the device (step 9)
              // used it, so the user is asked once a scan.
              TemporaryBackupPassword::wipe(self->m_userPassword);
              if (code == 0)
                  self->m_userPassword = password;
              if (!folder.isEmpty() && QFileInfo::exists(folder))
                  self->m_decryptedPathCFS = folder;
              qint64 result = code;
              if (code == 0 && self->m_decryptedPathCFS.isEmpty())
                  result = -1;
              if (result == 0 && (self->m_deviceDisconnected.load() || self->m_isBackupStoped.load()))
                  result = self->endCode(true);
              self->complete(self->m_decryptCFSCompletionHandler, result);
          };
    if (BackupPasswordPrompts *prompts = m_prompts.get())
        prompts->askToDecryptBackup(backupPathCFS(), std::move(done));
    else
        done(QString(), QString(), -1);
}

void BackupData::deviceDisConnect()
{
    m_deviceDisconnected.store(true);
    if (BackupDecryptManager *manager = m_backupDecryptManager)
        manager->close();
    if (BackupPasswordPrompts *prompts = m_prompts.get())
        prompts->deviceGone();
    // The device cannot take the temporary password off any more.
    if (m_temporaryPasswordOnDevice)
        temporaryPasswordLeft();
}
