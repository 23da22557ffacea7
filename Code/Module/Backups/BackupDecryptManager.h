#pragma once

#include "BackupFileEntity.h"
#include "PasswordValidationWindowController.h"
#include "iTunesBackUpDecryptDelegate.h"

#include "AppUI/VXProgressWindowController.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Turns an encrypted backup into a decrypted copy the parser can read: checks
// the free space, asks for the password in a sheet, shows the decryption's
// progress in a second sheet and reports one result code; or, with a known
// password, decrypts silently after the same space check. Every road checks
// the space before the library writes anything, with the size of the
// record's one measurement. The copy goes into "DecryptedBackup" of the
// temporary root as "<UDID>-<strTime>". Each decryption uses a new manager.
//
// Codes: 0 decrypted (the copy is in the record's decryptedPath); -1 missing
// or unencrypted backup, an identifier that is not a device UDID, not enough
// space, cancelled, library error or stop; -4 closed by close().
//
// Every road tells its caller exactly once. When a road ends while the
// library still runs, the manager stops it and waits for the library's end
// report before it removes the copy it made and tells the caller. A folder
// the manager did not make is never removed. The password is held in memory
// only while the road runs, never logged or stored, and wiped at the end.
class BackupDecryptManager : public QObject, public iTunesBackUpDecryptDelegate
{
    Q_OBJECT
public:
    using CodeHandler = std::function<void(qint64 code)>;
    using PathHandler
        = std::function<void(const QString &decryptedPath, const QString &password, qint64 code)>;
    using BackgroundHandler = std::function<void(const QString &folder, qint64 code)>;

    explicit BackupDecryptManager(QObject *parent = nullptr);
    ~BackupDecryptManager() override;

    bool confirmClose() const { return m_confirmClose; }
    void setConfirmClose(bool on) { m_confirmClose = on; }
    bool isValidPassword() const { return m_isValidPassword; }
    VXProgressWindowController *progressWindowController() const { return m_progressWindowController; }
    PasswordValidationWindowController *validationWindowController() const
    {
        return m_validationWindowController;
    }
    QWidget *sheetWindow() const { return m_sheetWindow; }
    // The last run ended done but skipped damaged files (the library's report).
    bool skippedDamagedFiles() const { return m_skippedDamagedFiles; }
    // The last road was refused for want of free space (nothing was written).
    bool refusedForSpace() const { return m_refusedForSpace; }
    // The password last sent to the library; empty once the road has ended
    // (startDecryptWithPath hands it to its caller first).
    QString password() const { return m_password; }

    // Identifiers the copy may be named after: a device UDID (40 hex digits,
    // or 8 and 16 hex digits joined by a hyphen).
    static bool isDeviceIdentifier(const QString &identifier);

    void startDecrypt(const BackupFileEntityPtr &entity, QWidget *sheetWindow, CodeHandler completionHandler);
    void startDecryptWithPath(const QString &path, QWidget *sheetWindow, PathHandler completionHandler);
    // Silent road: handler(folder, 0) for an unencrypted folder (at once) or
    // once decrypted; handler("", -1) on an error, a stop or a refusal (too
    // little space: refusedForSpace, no message).
    void startDecryptInBackground(
        const QString &path, const QByteArray &password, BackgroundHandler completionHandler);
    // Window road: the same steps with windows of their own run modally
    // instead of sheets (space check, password, progress); returns
    // the road's code. It decrypts into the record's decryptedPath, which the
    // caller sets first (-1 without one). The caller keeps the manager until
    // it returns.
    qint64 startDecryptWithBackupEntity(const BackupFileEntityPtr &entity);
    // Closes the windows; the road ends with -4.
    void close();

    // iTunesBackUpDecryptDelegate
    void iTunesBackUpDecryptDidBegin() override;
    void iTunesBackUpDecryptSuccess() override;
    void iTunesBackUpDecryptDidStop() override;
    void iTunesBackUpDecryptProgress(float percent) override;
    void iTunesBackUpDecryptError(const QString &message) override;

Q_SIGNALS:
    // A wrong password was reported and the password sheet is back to input.
    void wrongPassword();

private:
    QString destinationFor(const BackupFileEntityPtr &entity) const;
    // Checks the space for the record's size (waiting for its measurement
    // off the GUI thread), then runs next on the GUI thread; too little
    // space ends the road with -1. Nothing runs once the road has ended.
    void validSystemFreeSpace(std::function<void()> next);
    void inputPassword();
    // The password step has ended with code: on to the next step, or done.
    void passwordStepEnded(int code);
    void decryptWithProgress();
    // Asks the cancel question that fits; true on Yes. The question goes
    // away unanswered (false) when the step's window goes while it is up.
    bool askCancel(WindowController *step);
    qint32 startLibrary(const QByteArray &password);
    void finish(qint64 code);
    void wipePassword();

    bool m_confirmClose = false;
    // The running road shows windows run modally instead of sheets.
    bool m_windowForm = false;
    bool m_isValidPassword = false;
    QPointer<VXProgressWindowController> m_progressWindowController;
    QPointer<PasswordValidationWindowController> m_validationWindowController;
    QPointer<QWidget> m_sheetWindow;
    bool m_skippedDamagedFiles = false;
    bool m_refusedForSpace = false;
    // The running road is the silent one: no window, no message.
    bool m_silent = false;
    std::function<void(qint64)> m_decryptedCompletionHandler;
    QString m_password;
    // The password handed to the caller of startDecryptWithPath, wiped after.
    QString m_handedPassword;

    BackupFileEntityPtr m_entity;
    QString m_destination;
    bool m_createdDestination = false;
    bool m_runActive = false;
    bool m_passwordRejected = false;
    // What the library reported of the run (files it skipped, when the run
    // still ends done).
    QString m_runError;
    bool m_roadRunning = false;
    std::optional<qint64> m_pendingCode;
    CodeHandler m_handler;
};
