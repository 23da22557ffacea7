#include "BackupDecryptManager.h"

#include "BackupFileManager.h"
#include "PasswordValidationWindowController.h"
#include "iTunesBackUpDecrypt.h"

#include "AppUI/AlertManager.h"
#include "AppUI/MessageWindowController.h"
#include "AppUI/QKShakeWindow.h"
#include "AppUI/VXProgressWindowController.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/URLManager.h"
#include "Controls/ColorManager.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXProgress.h"

#include "QKBaseLib/VXLog.h"
#include "AppKit/ImageStore.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <openssl/crypto.h>

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include <memory>

namespace {

void logLine(const QString &text)
{
    VXLog::shared()->writeData(text);
}

// Removes a copy this manager made, off the GUI thread: the folder is first
// renamed to a hidden name (so lists skip it at once), then deleted.
void removeCopy(const QString &path)
{
    const QFileInfo info(path);
    const QString aside
        = GlobalFunction::uniquePath(info.absolutePath() + QStringLiteral("/.removing-") + info.fileName());
    const QString target = QDir().rename(path, aside) ? aside : path;
    Dispatch::async([target] { QDir(target).removeRecursively(); });
}

// A step's window is open: a sheet, or a window in its modal run.
bool isStepOpen(WindowController *window)
{
    return window && (window->isSheetOpen() || (window->isWindowLoaded() && window->window()->isVisible()));
}

// Ends a step's window with code: a sheet on its parent, a window's modal run.
void endStep(WindowController *window, int code)
{
    if (!window)
        return;
    if (window->isSheetOpen())
        window->endSheet(code);
    else if (window->isWindowLoaded() && window->window()->isVisible())
        window->endModal(code);
}

void cleanse(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

} // namespace

BackupDecryptManager::BackupDecryptManager(QObject *parent)
    : QObject(parent)
{
    iTunesBackUpDecrypt::shareManager()->setDelegate(this);
}

BackupDecryptManager::~BackupDecryptManager()
{
    // A run still going is asked to stop; its reports then find no receiver.
    // The copy it began is removed once it has ended (no new run starts
    // before that, so the next end is its own).
    if (m_runActive) {
        iTunesBackUpDecrypt *wrapper = iTunesBackUpDecrypt::shareManager();
        wrapper->stopDescrpt();
        if (m_roadRunning && m_createdDestination && !m_destination.isEmpty()) {
            const QString copy = m_destination;
            auto once = std::make_shared<QMetaObject::Connection>();
            *once = connect(wrapper, &iTunesBackUpDecrypt::runEnded, wrapper, [once, copy] {
                QObject::disconnect(*once);
                if (QFileInfo(copy).isDir())
                    removeCopy(copy);
            });
        }
    }
    wipePassword();
    delete m_validationWindowController;
    delete m_progressWindowController;
}

bool BackupDecryptManager::isDeviceIdentifier(const QString &identifier)
{
    static const QRegularExpression udid(
        QStringLiteral("^(?:[0-9A-Fa-f]{40}|[0-9A-Fa-f]{8}-[0-9A-Fa-f]{16})$"));
    return udid.match(identifier).hasMatch();
}

QString BackupDecryptManager::destinationFor(const BackupFileEntityPtr &entity) const
{
    const QString name = QStringLiteral("%1-%2").arg(entity->identifier(), entity->strTime());
    return GlobalFunction::getDecryptedDir() + QLatin1Char('/') + name;
}

void BackupDecryptManager::wipePassword()
{
    if (!m_password.isEmpty())
        m_password.fill(QChar(0));
    m_password.clear();
}

void BackupDecryptManager::startDecrypt(
    const BackupFileEntityPtr &entity, QWidget *sheetWindow, CodeHandler completionHandler)
{
    m_windowForm = false;
    m_sheetWindow = sheetWindow;
    m_handler = std::move(completionHandler);
    m_entity = entity;
    m_pendingCode.reset();
    m_passwordRejected = false;
    m_roadRunning = true;
    m_destination.clear();
    m_createdDestination = false;
    m_refusedForSpace = false;
    m_silent = false;
    if (!entity || !QFileInfo(entity->path()).isDir() || !entity->isEncrypted()) {
        finish(-1);
        return;
    }
    if (!isDeviceIdentifier(entity->identifier()) || entity->strTime().isEmpty()) {
        logLine(QStringLiteral("[warning] Decryption refused: the backup names no device identifier: %1")
                    .arg(entity->path()));
        finish(-1);
        return;
    }
    // A copy of the same name from earlier is kept: the new copy gets a free
    // name of its own.
    m_destination = GlobalFunction::uniquePath(destinationFor(entity));
    entity->setDecryptedPath(m_destination);
    validSystemFreeSpace([this] { inputPassword(); });
}

void BackupDecryptManager::startDecryptWithPath(
    const QString &path, QWidget *sheetWindow, PathHandler completionHandler)
{
    BackupFileManager files;
    const BackupFileEntityPtr entity = files.createEntityWithPath(path);
    if (!entity) {
        if (completionHandler)
            completionHandler(QString(), QString(), -1);
        return;
    }
    startDecrypt(entity, sheetWindow, [this, entity, completionHandler](qint64 code) {
        // The road has wiped its own copy; the caller gets the password once.
        if (completionHandler)
            completionHandler(code == 0 ? entity->decryptedPath() : QString(),
                code == 0 ? m_handedPassword : QString(), code);
        if (!m_handedPassword.isEmpty())
            m_handedPassword.fill(QChar(0));
        m_handedPassword.clear();
    });
}

void BackupDecryptManager::startDecryptInBackground(
    const QString &path, const QByteArray &password, BackgroundHandler completionHandler)
{
    BackupFileManager files;
    const BackupFileEntityPtr entity = files.createEntityWithPath(path);
    if (!entity || !entity->isEncrypted()) {
        if (completionHandler)
            completionHandler(entity ? entity->path() : QString(), 0);
        return;
    }
    m_entity = entity;
    m_pendingCode.reset();
    m_roadRunning = true;
    m_windowForm = false;
    m_sheetWindow = nullptr; // no window: the outcome goes to the caller only
    m_destination.clear();
    m_createdDestination = false;
    m_refusedForSpace = false;
    m_silent = true;
    if (!isDeviceIdentifier(entity->identifier()) || entity->strTime().isEmpty()) {
        logLine(QStringLiteral("[warning] Decryption refused: the backup names no device identifier: %1")
                    .arg(path));
        m_roadRunning = false;
        if (completionHandler)
            completionHandler(QString(), -1);
        return;
    }
    m_destination = GlobalFunction::uniquePath(destinationFor(entity));
    entity->setDecryptedPath(m_destination);
    const QString destination = m_destination;
    m_handler = [completionHandler, destination](qint64 code) {
        if (completionHandler)
            completionHandler(code == 0 ? destination : QString(), code == 0 ? 0 : -1);
    };
    // Held until the space check has passed; wiped when the road ends.
    wipePassword();
    m_password = QString::fromUtf8(password);
    validSystemFreeSpace([this] {
        QByteArray bytes = m_password.toUtf8();
        const qint32 result = startLibrary(bytes);
        cleanse(bytes);
        if (result != 0 || !m_runActive)
            finish(-1);
    });
}

qint64 BackupDecryptManager::startDecryptWithBackupEntity(const BackupFileEntityPtr &entity)
{
    if (m_roadRunning)
        return -1;
    m_windowForm = true;
    m_sheetWindow = nullptr;
    m_entity = entity;
    m_pendingCode.reset();
    m_passwordRejected = false;
    m_destination.clear();
    m_createdDestination = false;
    m_refusedForSpace = false;
    m_silent = false;
    std::optional<qint64> result;
    QEventLoop loop;
    m_handler = [&result, &loop](qint64 code) {
        result = code;
        loop.quit();
    };
    m_roadRunning = true;
    if (!entity || !QFileInfo(entity->path()).isDir() || !entity->isEncrypted()
        || entity->decryptedPath().isEmpty()) {
        finish(-1);
    } else {
        m_destination = entity->decryptedPath();
        // The space check comes first: the password check already decrypts.
        // The password window then runs modally; the later steps follow from
        // its end and the library's reports.
        QPointer<BackupDecryptManager> guard(this);
        connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        validSystemFreeSpace([this] { inputPassword(); });
        if (!result)
            loop.exec();
        if (!guard)
            return -1;
    }
    m_windowForm = false;
    return result.value_or(-1);
}

qint32 BackupDecryptManager::startLibrary(const QByteArray &password)
{
    iTunesBackUpDecrypt *wrapper = iTunesBackUpDecrypt::shareManager();
    wrapper->setDelegate(this);
    m_runError.clear();
    m_skippedDamagedFiles = false;
    const bool existed = QFileInfo::exists(m_destination);
    const qint32 result = wrapper->startDescrpt(m_entity->path(), m_destination, password);
    m_runActive = result == 0 && wrapper->isRunning();
    if (!existed && QFileInfo::exists(m_destination))
        m_createdDestination = true;
    return result;
}

void BackupDecryptManager::validSystemFreeSpace(std::function<void()> next)
{
    const BackupFileEntityPtr entity = m_entity;
    const QString target = GlobalFunction::getDecryptedDir();
    // The message shows on every road but the silent one, whose caller reads
    // refusedForSpace.
    const bool tell = !m_silent;
    // The manager may go (Next pressed again) while the record is measured:
    // the answer is dropped when it is gone.
    QPointer<BackupDecryptManager> guard(this);
    const auto judge = [guard, entity, target, tell, next = std::move(next)](qint64 need) {
        const qint64 shortfall = GlobalFunction::isSpaceEnough(need, target);
        Dispatch::toMain(nullptr, [guard, entity, shortfall, tell, next] {
            // The road may have ended meanwhile (closed, the manager gone).
            if (!guard || !guard->m_roadRunning)
                return;
            if (shortfall == 0) {
                next();
                return;
            }
            guard->m_refusedForSpace = true;
            logLine(QStringLiteral("[warning] Decryption refused: %1 more bytes needed for %2")
                        .arg(shortfall)
                        .arg(entity->path()));
            if (tell) {
                const QString message
                    = loc("Insufficient disk space! iTunes backup decryption needs about %@, "
                          "please release the disk space and try again.")
                          .replace(QStringLiteral("%@"), entity->strSize());
                MessageWindowController::showMessage(message, QString(), 1, loc("OK"));
            }
            if (guard)
                guard->finish(-1);
        });
    };
    // A known size is the need. Otherwise the record's one measurement gives
    // it: the list's measurement when one runs or waits, never a second walk
    // beside it. Measuring runs off the GUI thread.
    if (const qint64 size = entity->size(); size > 0)
        judge(size);
    else
        entity->whenSizeKnown(judge);
}

bool BackupDecryptManager::askCancel(WindowController *step)
{
    // The question follows its step: when the step's window goes while it is
    // up (the password accepted, the decryption done), it goes too.
    QPointer<WindowController> window(step);
    const auto stillApplies = [window] { return isStepOpen(window); };
    if (m_confirmClose) {
        const qint64 answer = MessageWindowController::showMessageWhile(
            loc("Are you sure you want to cancel? If you do this, some operations may not continue or the "
                "scanned data may not be complete."),
            QString(), 1, loc("No"), loc("Yes"), stillApplies);
        return answer == 0;
    }
    return AlertManager::runAlertWhile(nullptr, AlertTypeCancelRunning, stillApplies) == 0;
}

void BackupDecryptManager::inputPassword()
{
    m_isValidPassword = true;
    delete m_validationWindowController;
    auto *window = new PasswordValidationWindowController(this);
    m_validationWindowController = window;
    window->setWindowDidLoadBlock([](PasswordValidationWindowController *w) {
        w->titleLabel()->setText(
            loc("It is detected that your iTunes backup is encrypted. Please enter the password to unlock."));
        w->errorLabel()->setText(loc("Wrong Password!"));
        w->bottomTipsLabel()->setText(loc("Verifying password, please wait…"));
        w->encrytPasswordBtn()->setText(loc("Decrypt"));
        if (w->isSheet())
            w->cancelBtn()->setText(loc("Cancel"));
        w->passwordEnter()->setPlaceholderText(loc("Enter Password"));
        QPalette palette = w->passwordEnter()->palette();
        palette.setColor(QPalette::PlaceholderText, ColorManager::textFieldBorderColor().darker(130));
        w->passwordEnter()->setPalette(palette);
        QString hint = loc("Forgot iTunes backup password? Use Zenoa - iTunes Backup to recover.");
        QString link = loc("Zenoa - iTunes Backup");
        if (GlobalFunction::brandName() == 4) {
            hint.replace(link, QStringLiteral("Keldrusk"));
            link = QStringLiteral("Keldrusk");
        }
        w->lblSuggest()->drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithURL(
            AttributedString(hint), link, ColorManager::themeColor(), ColorManager::themeColor(),
            GlobalFunction::getFontWithSize(12, 0), QUrl(URLManager::keldruskURL()));
    });
    window->setButtonDidClickBlock([this](PasswordValidationWindowController *w, qint64 tag) {
        if (tag == PasswordValidationWindowController::DecryptTag) {
            QByteArray bytes = w->takePassword();
            wipePassword();
            m_password = QString::fromUtf8(bytes);
            m_passwordRejected = false;
            const qint32 result = startLibrary(bytes);
            cleanse(bytes);
            if (result != 0 || !m_runActive) {
                // Nothing was started (another decryption runs, or the
                // folder is not encrypted after all): back to input, saying
                // which.
                logLine(QStringLiteral(">>> Decrypt not started: %1").arg(result));
                const bool busy = result != 0 && iTunesBackUpDecrypt::shareManager()->isRunning();
                w->errorLabel()->setText(busy
                        ? loc("Another decryption is still ending. Please try again in a moment.")
                        : loc("Wrong Password!"));
                w->showWrongPassword();
            }
            return;
        }
        // Cancel, also while a password is being checked: the sheet goes at
        // once and a running check is stopped (the road ends, and the copy
        // it began is removed, once the library has stopped). Nothing of the
        // backup itself is touched. Only a caller that set confirmClose asks
        // first, since cancelling also ends its scan.
        if (m_confirmClose && !askCancel(w))
            return;
        endStep(w, -1);
    });
    // The window's close button (and Escape) does what Cancel does.
    window->setWindowWillCloseBlock(
        [this](PasswordValidationWindowController *w) { return !m_confirmClose || askCancel(w); });
    if (m_windowForm) {
        window->passwordEnter()->setFocus();
        QPointer<BackupDecryptManager> guard(this);
        const int code = window->runModal();
        if (guard)
            passwordStepEnded(code);
        return;
    }
    window->beginSheet(m_sheetWindow, [this](int code) { passwordStepEnded(code); });
    window->passwordEnter()->setFocus();
}

void BackupDecryptManager::passwordStepEnded(int code)
{
    logLine(QStringLiteral("_inputPasswordForEntity returnCode:%1").arg(code));
    // Only the library's first progress report accepts the password; a
    // window ended otherwise with 0 (Escape) is a cancel.
    if (code == 0 && m_isValidPassword)
        code = -1;
    if (code != 0 || m_pendingCode || !m_roadRunning) {
        m_isValidPassword = false;
        finish(m_pendingCode.value_or(code));
        return;
    }
    decryptWithProgress();
}

void BackupDecryptManager::decryptWithProgress()
{
    delete m_progressWindowController;
    auto *window = new VXProgressWindowController(this);
    m_progressWindowController = window;
    window->setWindowDidLoadBlock([](VXProgressWindowController *w) {
        w->titleLabel()->setText(
            loc("Decrypting iTunes backup is in progress. This process will take some time."));
        w->imageView()->setPixmap(
            ImageStore::pixmap(QStringLiteral("lock"), QSize(48, 48), w->imageView()->devicePixelRatioF()));
        w->rightButton()->setText(loc("Cancel"));
        w->progressIndicator()->setProgressColor(ColorManager::themeColor());
        w->progressIndicator()->setBackgroundColor(ColorManager::progressBackgroundColor());
        w->progressLabel()->setText(QStringLiteral("%1%").arg(0.0, 0, 'f', 1));
    });
    const auto cancel = [this](VXProgressWindowController *w) {
        if (!askCancel(w))
            return false;
        // The sheet stays until the library has ended the run.
        w->rightButton()->setEnabled(false);
        m_pendingCode = -1;
        if (m_runActive)
            iTunesBackUpDecrypt::shareManager()->stopDescrpt();
        else
            endStep(w, -1);
        return false;
    };
    window->setButtonDidClickBlock([cancel](VXProgressWindowController *w, qint64 tag) {
        if (tag == VXProgressWindowController::RightButtonTag)
            cancel(w);
    });
    window->setWindowWillCloseBlock([cancel](VXProgressWindowController *w) { return cancel(w); });
    if (m_windowForm) {
        QPointer<BackupDecryptManager> guard(this);
        const int code = window->runModal();
        if (guard)
            finish(code);
        return;
    }
    window->beginSheet(m_sheetWindow, [this](int code) { finish(code); });
}

void BackupDecryptManager::close()
{
    if (!m_roadRunning)
        return;
    m_pendingCode = -4;
    if (m_runActive) {
        // The windows go now; the road ends when the library has stopped.
        iTunesBackUpDecrypt::shareManager()->stopDescrpt();
        if (m_validationWindowController)
            m_validationWindowController->window()->hide();
        if (m_progressWindowController)
            m_progressWindowController->window()->hide();
        return;
    }
    finish(-4);
}

void BackupDecryptManager::finish(qint64 code)
{
    if (!m_roadRunning)
        return;
    if (m_runActive) {
        // Ends once the library has ended the run (see the end reports).
        if (!m_pendingCode)
            m_pendingCode = code;
        iTunesBackUpDecrypt::shareManager()->stopDescrpt();
        return;
    }
    m_roadRunning = false;
    m_isValidPassword = false;
    if (isStepOpen(m_validationWindowController))
        endStep(m_validationWindowController, int(code));
    if (isStepOpen(m_progressWindowController))
        endStep(m_progressWindowController, int(code));
    if (code != 0 && !m_destination.isEmpty()) {
        if (m_createdDestination && QFileInfo(m_destination).isDir())
            removeCopy(m_destination);
        if (m_entity)
            m_entity->setDecryptedPath(QString());
    }
    m_handedPassword = code == 0 ? m_password : QString();
    wipePassword();
    if (code == 0 && m_skippedDamagedFiles && !m_silent) {
        MessageWindowController::showMessage(loc("The backup was decrypted, but some of its files were "
                                                 "damaged and could not be decrypted. They were skipped."),
            QString(), 1, loc("OK"));
    }
    CodeHandler handler = std::exchange(m_handler, nullptr);
    if (handler)
        handler(code);
}

void BackupDecryptManager::iTunesBackUpDecryptDidBegin()
{
    logLine(QStringLiteral(">>> Decrypt start"));
}

void BackupDecryptManager::iTunesBackUpDecryptProgress(float percent)
{
    if (m_pendingCode)
        return;
    if (m_validationWindowController && m_isValidPassword) {
        // The first progress: the library accepted the password.
        PasswordValidationWindowController *window = m_validationWindowController;
        m_isValidPassword = false;
        window->stopSpinner();
        endStep(window, 0);
        // A window's modal run is still on the stack: the next road or the
        // manager deletes it.
        if (!m_windowForm)
            window->deleteLater();
    }
    if (VXProgressWindowController *window = m_progressWindowController) {
        window->progressLabel()->setText(QStringLiteral("%1%").arg(double(percent), 0, 'f', 1));
        window->progressIndicator()->setProgressValue(percent / 100.0);
    }
}

void BackupDecryptManager::iTunesBackUpDecryptError(const QString &message)
{
    logLine(QStringLiteral(">>> Decrypt error: %1").arg(message));
    m_runError = message;
    if (m_isValidPassword)
        m_passwordRejected = true;
}

void BackupDecryptManager::iTunesBackUpDecryptSuccess()
{
    logLine(QStringLiteral(">>> Decrypt success"));
    m_runActive = false;
    // Done with an error report: the library skipped files it could not read
    // or decrypt.
    m_skippedDamagedFiles = !m_runError.isEmpty();
    if (m_skippedDamagedFiles)
        logLine(QStringLiteral("[warning] Decrypted with damaged files skipped: %1").arg(m_runError));
    if (m_pendingCode) {
        finish(*m_pendingCode);
        return;
    }
    if (VXProgressWindowController *window = m_progressWindowController; isStepOpen(window)) {
        window->progressIndicator()->setProgressValue(1.0);
        endStep(window, 0);
        return;
    }
    finish(0);
}

void BackupDecryptManager::iTunesBackUpDecryptDidStop()
{
    logLine(QStringLiteral(">>> Decrypt stoped"));
    m_runActive = false;
    if (m_pendingCode) {
        finish(*m_pendingCode);
        return;
    }
    if (m_isValidPassword) {
        // The library refused the password (or ended while testing it): the
        // sheet goes back to input for another try.
        if (PasswordValidationWindowController *window = m_validationWindowController) {
            window->errorLabel()->setText(loc("Wrong Password!"));
            window->showWrongPassword();
            if (QKShakeWindow *shake = window->shakeWindow())
                shake->beginShakeAnimation();
            Q_EMIT wrongPassword();
        }
        wipePassword();
        return;
    }
    if (VXProgressWindowController *window = m_progressWindowController; isStepOpen(window)) {
        endStep(window, -1);
        return;
    }
    finish(-1);
}
