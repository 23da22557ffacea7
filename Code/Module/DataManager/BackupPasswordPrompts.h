#pragma once

#include "Handsetlink/IOSDevice.h"

#include <QString>

#include <functional>

// What a device scan asks of the user about backup passwords. The screens
// implement it with their windows; the scan itself opens no window.
//
// GUI thread. Every request ends with exactly one call of its handler, with
// the scan's step codes: 0 done; -1 cancelled or failed; -2 refused or no
// password given; -4 the device went away.
class BackupPasswordPrompts
{
public:
    using CodeHandler = std::function<void(qint64 code)>;
    using DecryptHandler = std::function<void(const QString &folder, const QString &password, qint64 code)>;

    virtual ~BackupPasswordPrompts() = default;

    // Sets (add) or removes the device's backup password while telling the
    // user to unlock the device when it asks for its passcode.
    virtual void changeDeviceBackupPassword(
        const IOSDevicePtr &device, bool add, const QString &password, CodeHandler done)
        = 0;
    // Asks for the device's own backup password and takes it off the device;
    // note tells the user why.
    virtual void askToRemoveDeviceBackupPassword(
        const IOSDevicePtr &device, const QString &note, CodeHandler done)
        = 0;
    // Asks for the password of the encrypted backup at path and decrypts it;
    // folder is the decrypted copy.
    virtual void askToDecryptBackup(const QString &path, DecryptHandler done) = 0;

    // While a backup begins the device may ask for its passcode: a window
    // (not modal) tells the user, until the device answers or the backup
    // moves on.
    virtual void showBackupPasscodeWindow() = 0;
    virtual void closeBackupPasscodeWindow() = 0;

    // The scan stopped: the open windows that ask for a password close with -1.
    virtual void scanStopped() = 0;
    // The device went away: every open window closes with -4.
    virtual void deviceGone() = 0;
};
