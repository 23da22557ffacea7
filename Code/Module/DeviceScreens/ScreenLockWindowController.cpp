/*
 * Has a worker thread set or remove a device's backup password while a modal window asks the user
 * to answer the device. changePassword picks the road: below iOS 13 the request runs without a
 * window, otherwise runRequest starts it and runModal waits. evaluate, back on the main thread,
 * turns the result into a modal code or enables Show Again, which sends the same request once
 * more. Ending the window does not stop a request that is under way; its late result is dropped.
 */
#include "ScreenLockWindowController.h"

#include "GuardedCloseDialog.h"

#include "AppUI/MessageWindowController.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/QKColorButton.h"

#include "Handsetlink/IOSBackupManager.h"
#include "QKBaseLib/VXLog.h"
#include "AppKit/ImageStore.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {
void log(const QString &text)
{
    VXLog::shared()->writeData(text);
}
} // namespace

ScreenLockWindowController::ScreenLockWindowController(QObject *parent)
    : WindowController(parent)
{ }

QDialog *ScreenLockWindowController::loadWindow()
{
    auto *dialog = new GuardedCloseDialog;
    dialog->setObjectName(QStringLiteral("ScreenLockWindowController"));
    dialog->setWindowTitle(QString());
    dialog->setShouldClose([this] { return windowShouldClose(); });
    dialog->setAutoFillBackground(true);
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, Qt::white);
    dialog->setPalette(palette);
    dialog->setFixedWidth(460);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(32, 26, 32, 22);
    layout->setSpacing(14);
    m_titleLabel = new QLabel(dialog);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setWordWrap(true);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setFont(GlobalFunction::getFontWithSize(16, 2));
    m_titleLabel->setText(
        NSLocalizedString(QStringLiteral("Please enter the passcode to unlock your device to continue.")));
    m_imageView = new QLabel(dialog);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setAlignment(Qt::AlignCenter);
    m_imageView->setPixmap(
        ImageStore::pixmap(QStringLiteral("lock"), QSize(72, 72), dialog->devicePixelRatioF()));
    m_tipsLabel = new QLabel(dialog);
    m_tipsLabel->setObjectName(QStringLiteral("tipsLabel"));
    m_tipsLabel->setTextFormat(Qt::PlainText);
    m_tipsLabel->setWordWrap(true);
    m_tipsLabel->setAlignment(Qt::AlignCenter);
    m_tipsLabel->setFont(GlobalFunction::getFontWithSize(12, 0));
    m_buttonRow = new QWidget(dialog);
    auto *row = new QHBoxLayout(m_buttonRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_showAgainButton = new QKColorButton(NSLocalizedString(QStringLiteral("Show Again")), m_buttonRow);
    m_showAgainButton->setObjectName(QStringLiteral("showAgainButton"));
    GlobalFunction::setDefaultColorBtn(m_showAgainButton);
    m_showAgainButton->setFixedSize(140, 34);
    // Off while a request is out; evaluate enables it when the result allows another try.
    m_showAgainButton->setEnabled(false);
    row->addStretch(1);
    row->addWidget(m_showAgainButton);
    row->addStretch(1);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_imageView);
    layout->addWidget(m_tipsLabel);
    layout->addWidget(m_buttonRow);
    // The hint gets its text only in this branch, so the flag has to be set before the window
    // loads.
    if (m_showAgain) {
        m_tipsLabel->setText(
            NSLocalizedString(QStringLiteral("Didn't see the prompt for lock screen password?")));
    } else {
        m_tipsLabel->hide();
        m_buttonRow->hide();
    }
    connect(
        m_showAgainButton, &QAbstractButton::clicked, this, &ScreenLockWindowController::clickButtonAction);
    return dialog;
}

void ScreenLockWindowController::setShowAgain(bool on)
{
    m_showAgain = on;
    // Before loading there is no row yet, and the stored flag is applied by loadWindow. Once the
    // row exists the tips label does too, as it is created earlier.
    if (m_buttonRow) {
        m_buttonRow->setVisible(on);
        m_tipsLabel->setVisible(on);
    }
}

void ScreenLockWindowController::clickButtonAction()
{
    // Disabled before the block runs, so a second click cannot send a second request alongside the
    // first.
    m_showAgainButton->setEnabled(false);
    if (m_buttonDidClickBlock)
        m_buttonDidClickBlock(this, 0);
}

bool ScreenLockWindowController::windowShouldClose()
{
    const qint64 answer = MessageWindowController::showMessage(
        NSLocalizedString(QStringLiteral("Are you sure you want to cancel? If you do this, some operations "
                                         "may not continue or the scanned data may not be complete.")),
        QString(), 1, NSLocalizedString(QStringLiteral("No")), NSLocalizedString(QStringLiteral("Yes")));
    if (answer != 0)
        return false;
    // The user's close ends the run with -1.
    endModal(-1);
    // False here as well: endModal has already ended the run, so the dialog's own reject is held
    // back.
    return false;
}

void ScreenLockWindowController::endWithCode(int code)
{
    endModal(code);
}

void ScreenLockWindowController::addDeviceBackupPassword(
    const IOSDevicePtr &device, const QString &password, Completion completion)
{
    changePassword(true, device, password, std::move(completion));
}

void ScreenLockWindowController::removeDeviceBackupPassword(
    const IOSDevicePtr &device, const QString &password, Completion completion)
{
    changePassword(false, device, password, std::move(completion));
}

void ScreenLockWindowController::changePassword(
    bool add, const IOSDevicePtr &device, const QString &password, Completion completion)
{
    // The two roads differ for the caller. Here the call returns at once and completion comes
    // later with the raw result, such as -35; from iOS 13 the call blocks, and completion runs
    // before it returns with a modal code, such as -1 for that same -35.
    if (!GlobalFunction::isIOS13(device)) {
        // Below iOS 13 the device asks nothing: no window, the result unchanged.
        Dispatch::async([add, device, password, completion] {
            IOSBackupManager *manager = IOSBackupManager::shareManager();
            const int result = add ? manager->addDeviceBackupPassword(device, password)
                                   : manager->removeDeviceBackupPassword(device, password);
            // No receiver is given and the controller is not captured, so completion does not
            // depend on this object still existing.
            Dispatch::toMain(nullptr, [result, completion] {
                if (completion)
                    completion(result);
            });
        });
        return;
    }
    // Replaces a block set through setButtonDidClickBlock. It holds its own copies of the device
    // and password, which Show Again needs to repeat the request.
    m_buttonDidClickBlock = [add, device, password](ScreenLockWindowController *controller, qint64) {
        controller->runRequest(add, device, password);
    };
    // Called to have the window built before the request starts, so that runRequest and evaluate
    // find their button.
    window();
    // Must come before runModal, which blocks; the result is delivered to the main thread while
    // the modal loop runs.
    runRequest(add, device, password);
    const int code = runModal();
    // The password lives only as long as the window may repeat the request.
    m_buttonDidClickBlock = nullptr;
    if (completion)
        completion(code);
}

void ScreenLockWindowController::runRequest(bool add, const IOSDevicePtr &device, const QString &password)
{
    m_requestPending = true;
    if (m_showAgainButton)
        m_showAgainButton->setEnabled(false);
    // The controller may be deleted while the worker is busy. The worker only passes this pointer
    // on, and it is tested on the main thread.
    QPointer<ScreenLockWindowController> self(this);
    // Used for the log lines only; a null device gives an empty string.
    const QString udid = device ? device->UDID() : QString();
    Dispatch::async([self, add, device, password, udid] {
        log(QStringLiteral(">>> %1 backup password on %2")
                .arg(add ? QStringLiteral("set") : QStringLiteral("remove"), udid));
        IOSBackupManager *manager = IOSBackupManager::shareManager();
        const int result = add ? manager->addDeviceBackupPassword(device, password)
                               : manager->removeDeviceBackupPassword(device, password);
        log(QStringLiteral(">>> backup password change on %1 answered %2").arg(udid).arg(result));
        Dispatch::toMain(self, [self, add, result] {
            if (self)
                self->evaluate(add, result);
        });
    });
}

void ScreenLockWindowController::evaluate(bool add, int result)
{
    // Cleared ahead of the early return, so isRequestPending is also right when the window has
    // already ended.
    m_requestPending = false;
    if (!isWindowLoaded() || !window()->isVisible()) {
        // The run ended meanwhile (the owner or the user): nothing to show.
        return;
    }
    // The device result -1 counts as done, just like 0. It is not the modal code -1, which stands
    // for cancelled or missed.
    if (result == 0 || result == -1) {
        endModal(0);
        return;
    }
    if (result == -5) {
        // The device is gone: nothing to show again.
        endModal(-4);
        return;
    }
    const bool missed = result == -35 || result == -2;
    const bool refused = result == -31;
    // A refused removal ends the window even when Show Again is offered, so the caller can ask for
    // another password; a refused add can be repeated with the button.
    if (refused && !add) {
        endModal(-2);
        return;
    }
    // With Show Again the window stays open for another try. Without it the run ends: -35 or -2
    // gives -1, and -31 gives -2.
    if (missed || refused) {
        if (m_showAgain)
            m_showAgainButton->setEnabled(true);
        else
            endModal(missed ? -1 : -2);
        return;
    }
    // A result without a meaning here: logged; the user may ask again or close.
    log(QStringLiteral(">>> backup password change: unexpected result %1").arg(result));
    if (m_showAgain)
        m_showAgainButton->setEnabled(true);
}
