/*
 * Runs the modal window that asks for a two-factor code, requests new codes and has the typed code
 * verified. Requests and verifications run on one serial queue away from the GUI thread, and their
 * results come back to the main thread, where they are dropped once the window has closed. Each of
 * the two links that ask for a code has its own countdown, which keeps it disabled for a while
 * after use. Every end of the window passes through windowWillClose, which stops the timers and
 * calls the closed handler once. How it ended is kept in the success and cancel flags.
 */
#include "DoubleWindowController.h"

#include "SecondTicker.h"
#include "private/KeyLinkField.h"

#include "AppShared/GlobalFunction.h"
#include "AppShared/URLManager.h"
#include "AppShared/UsageEvent.h"
#include "Controls/ColorManager.h"
#include "Controls/KUIView.h"
#include "Controls/QKColorButton.h"
#include "Controls/QKKeyEventTextField.h"
#include "Controls/QKUIInputView.h"
#include "iCloudClient/iCloudLoginManager.h"

#include "QKBaseLib/VXLog.h"
#include "AppKit/ImageStore.h"
#include "AppKit/Workspace.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// How long a link stays disabled after a code was requested through it.
constexpr qint64 kCountdownSeconds = 30;

QColor greyColor(int value)
{
    return QColor(value, value, value);
}

QColor errorColor()
{
    return QColor(249, 71, 71);
}

// Code requests and verifications reach the client one at a time, in order.
DispatchQueue &codeQueue()
{
    // The queue is made on first use and outlives any single window. A job can therefore finish
    // after its window is gone, which is why the jobs hold a QPointer to the controller.
    static DispatchQueue queue(QStringLiteral("iCloudCodes"), 1);
    return queue;
}

// Runs an action when Return is pressed in the watched widget.
class ReturnKeyFilter : public QObject
{
public:
    // The parent owns the filter, so it goes away together with the input view it is created for.
    ReturnKeyFilter(QObject *parent, std::function<void()> action)
        : QObject(parent)
        , m_action(std::move(action))
    { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_action();
                // Returning true stops the key here. Otherwise it could travel on to the dialog,
                // which handles Return itself.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};

void setTextColor(QLabel *label, const QColor &color)
{
    // This replaces the label's whole style sheet, so any other style set that way would be lost.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}

} // namespace

DoubleWindowController::DoubleWindowController(QObject *parent)
    : WindowController(parent)
{
    // The qualified name picks the base class signal. This class has a method of the same name,
    // windowClosed(), which closes the window rather than reporting that it closed.
    connect(this, &WindowController::windowClosed, this, [this] { windowWillClose(); });
}

DoubleWindowController::~DoubleWindowController() = default;

// The accessors ask for window() first, since the widgets don't exist until the dialog has been
// built.
QLabel *DoubleWindowController::titleMessageLabel()
{
    return window() ? m_titleMessageLabel.data() : nullptr;
}
QLabel *DoubleWindowController::tipLabel()
{
    return window() ? m_tipLabel.data() : nullptr;
}
QKUIInputView *DoubleWindowController::inputView()
{
    return window() ? m_inputView.data() : nullptr;
}
QLabel *DoubleWindowController::verifyImageView()
{
    return window() ? m_verifyImageView.data() : nullptr;
}
KUILinkTextField *DoubleWindowController::sendDeviceCodeButton()
{
    return window() ? m_sendDeviceCodeButton.data() : nullptr;
}
KUILinkTextField *DoubleWindowController::sendMsgCodeButton()
{
    return window() ? m_sendMsgCodeButton.data() : nullptr;
}
KUILinkTextField *DoubleWindowController::helpButton()
{
    return window() ? m_helpButton.data() : nullptr;
}
QKColorButton *DoubleWindowController::cancelButton()
{
    return window() ? m_cancelButton.data() : nullptr;
}

bool DoubleWindowController::codeIsFromMessage() const
{
    // m_tapObj changes only after a request has succeeded. If asking for a text message fails, the
    // next code is still verified as a device code.
    return m_tapObj == Link::Message;
}

// Creates and lays out the widgets only. Their texts, callbacks and start state follow in
// windowDidLoad, which relies on every member set here.
QDialog *DoubleWindowController::loadWindow()
{
    auto *dialog = new QDialog;
    dialog->setObjectName(QStringLiteral("DoubleWindow"));
    dialog->setWindowTitle(NSLocalizedString(QStringLiteral("Two-Factor Authentication")));
    dialog->setMinimumSize(480, 300);
    dialog->setAutoFillBackground(true);
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, Qt::white);
    dialog->setPalette(palette);

    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(30, 26, 30, 20);
    layout->setSpacing(14);

    m_titleMessageLabel = new QLabel(dialog);
    m_titleMessageLabel->setObjectName(QStringLiteral("titleMessageLabel"));
    m_titleMessageLabel->setWordWrap(true);
    setTextColor(m_titleMessageLabel, greyColor(17));
    layout->addWidget(m_titleMessageLabel);

    auto *box = new QWidget(dialog);
    box->setObjectName(QStringLiteral("box"));
    auto *boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    m_inputView = new QKUIInputView(box);
    m_inputView->setObjectName(QStringLiteral("inputView"));
    boxLayout->addStretch(1);
    boxLayout->addWidget(m_inputView);
    m_verifyImageView = new QLabel(box);
    m_verifyImageView->setObjectName(QStringLiteral("verifyImageView"));
    m_verifyImageView->setFixedSize(18, 18);
    m_verifyImageView->setPixmap(ImageStore::pixmap(QStringLiteral("Group"), QSize(18, 18)));
    boxLayout->addWidget(m_verifyImageView);
    boxLayout->addStretch(1);
    layout->addWidget(box);

    m_tipLabel = new QLabel(dialog);
    m_tipLabel->setObjectName(QStringLiteral("tipLabel"));
    m_tipLabel->setAlignment(Qt::AlignCenter);
    m_tipLabel->setWordWrap(true);
    layout->addWidget(m_tipLabel);

    auto *links = new QHBoxLayout;
    links->setSpacing(10);
    m_sendDeviceCodeButton = new KeyLinkField(dialog);
    m_sendDeviceCodeButton->setObjectName(QStringLiteral("sendDeviceCodeButton"));
    m_sendMsgCodeButton = new KeyLinkField(dialog);
    m_sendMsgCodeButton->setObjectName(QStringLiteral("sendMsgCodeButton"));
    auto *verticalLine = new KUIView(dialog);
    verticalLine->setObjectName(QStringLiteral("verticalLine"));
    verticalLine->setFixedSize(1, 14);
    verticalLine->setBackGroundColor(ColorManager::mainColor());
    m_helpButton = new KeyLinkField(dialog);
    m_helpButton->setObjectName(QStringLiteral("helpButton"));
    // Wide enough for the longest countdown text on one line.
    m_sendDeviceCodeButton->setMinimumWidth(180);
    m_sendMsgCodeButton->setMinimumWidth(100);
    m_helpButton->setMinimumWidth(160);
    links->addWidget(m_sendDeviceCodeButton);
    links->addWidget(verticalLine, 0, Qt::AlignVCenter);
    links->addWidget(m_sendMsgCodeButton);
    links->addStretch(1);
    links->addWidget(m_helpButton);
    layout->addLayout(links);
    layout->addStretch(1);

    m_cancelButton = new QKColorButton(NSLocalizedString(QStringLiteral("Cancel")), dialog);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setFixedSize(110, 32);
    GlobalFunction::setBorderColorBtn(m_cancelButton);
    m_cancelButton->setFocusPolicy(Qt::StrongFocus);
    // A push button in a QDialog is an auto-default button, so Return could press Cancel while a
    // code is being typed.
    m_cancelButton->setAutoDefault(false);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancelButtonAction(); });
    layout->addWidget(m_cancelButton, 0, Qt::AlignRight);
    return dialog;
}

void DoubleWindowController::windowDidLoad()
{
    QDialog *dialog = window();
    // A close by the window's button ends the modal run with -1.
    setCloseCode(-1);
    m_titleMessageLabel->setText(
        NSLocalizedString(QStringLiteral("A message with a vertification code has been sent to your device. "
                                         "Please enter the code to continue.")));

    // Widgets and queued jobs keep the callbacks, so these hold a QPointer and do nothing once the
    // controller has been destroyed.
    const QPointer<DoubleWindowController> self(this);
    m_helpButton->showLink(
        NSLocalizedString(QStringLiteral("Get help from Apple")), ColorManager::mainColor(), [self] {
            if (!self)
                return;
            Workspace::openURL(QUrl(URLManager::appleHelperURL()));
            UsageEvent::send(UsageCategory::RecoverFromiCloud, QStringLiteral("Two-FactorAuthentication"),
                QStringLiteral("HelpFromApple"));
        });
    drawLink(Link::Device, NSLocalizedString(QStringLiteral("Send a new code")), true);
    drawLink(Link::Message, NSLocalizedString(QStringLiteral("Text me")), true);

    m_inputView->showView();
    m_inputView->enableInputField(true);
    // Any edit clears the message left by the last attempt. Filling the last box starts the
    // verification without Return.
    m_inputView->EditChanged([self](bool full) {
        if (!self)
            return;
        self->m_verifyImageView->hide();
        self->m_tipLabel->hide();
        if (full)
            self->verifyAction();
    });
    // Return in a box verifies the code as it stands.
    auto *returnKey = new ReturnKeyFilter(m_inputView, [self] {
        if (self)
            self->verifyAction();
    });
    // Key events go to the box that has the focus, not to the input view around it, so the filter
    // is installed on each box.
    for (QKKeyEventTextField *field : m_inputView->textFieldArr())
        field->installEventFilter(returnKey);

    m_isVerifySuccess = false;
    m_isCancel = false;
    m_tipLabel->clear();
    m_tipLabel->hide();
    m_inputView->clearInputValue();
    m_verifyImageView->hide();

    // The tickers are deleted again in stopTimers, so the code that uses them later tests the
    // pointers first.
    m_timer = SecondTicker::create(this);
    m_msgTimer = SecondTicker::create(this);
    connect(m_timer, &SecondTicker::tick, this, [this] { countdownTick(Link::Device); });
    connect(m_msgTimer, &SecondTicker::tick, this, [this] { countdownTick(Link::Message); });
    // The first code goes to the devices, so verification starts in device mode and just the
    // device link begins with a countdown. The text message link can be used at once.
    m_tapObj = Link::Device;
    // The sign-in has just sent a code to the devices.
    startCountdown(Link::Device);
    dialog->adjustSize();
}

void DoubleWindowController::showModelWindowWithClosedHandler(std::function<void()> handler)
{
    // Stored before the modal run starts, because windowWillClose calls it while that run is
    // ending.
    m_closedHandler = std::move(handler);
    QDialog *dialog = window();
    // Cleared before the run, since verifyAction, requestCode and the results from the queue are
    // ignored while it is true.
    m_closed = false;
    dialog->setWindowModality(Qt::ApplicationModal);
    runModal();
}

// Redraws one link, with its colour and enabled state changed together. The action is installed
// even for a disabled link, and requestCode checks the state again before it acts.
void DoubleWindowController::drawLink(Link link, const QString &text, bool enabled)
{
    KeyLinkField *field = link == Link::Device ? m_sendDeviceCodeButton.data() : m_sendMsgCodeButton.data();
    if (!field)
        return;
    const QPointer<DoubleWindowController> self(this);
    field->showLink(text, enabled ? ColorManager::mainColor() : greyColor(153), [self, link] {
        if (self)
            self->requestCode(link);
    });
    field->setEnabled(enabled);
}

void DoubleWindowController::startCountdown(Link link)
{
    // Disables the link and sets its counter to 30 but leaves the text alone. The first tick then
    // draws "Send a new code(29)".
    SecondTicker *ticker = link == Link::Device ? m_timer.data() : m_msgTimer.data();
    (link == Link::Device ? m_sendDeviceCodeButton : m_sendMsgCodeButton)->setEnabled(false);
    (link == Link::Device ? m_timerInterval : m_msgTimerInterval) = kCountdownSeconds;
    if (ticker)
        ticker->start();
}

void DoubleWindowController::countdownTick(Link link)
{
    // A reference to the counter of the given link, so that one body serves both countdowns.
    qint64 &count = link == Link::Device ? m_timerInterval : m_msgTimerInterval;
    const QString title = NSLocalizedString(
        link == Link::Device ? QStringLiteral("Send a new code") : QStringLiteral("Text me"));
    --count;
    // The thirtieth tick brings the counter to 0. The link is then enabled again unless a
    // verification is running, in which case drawLinksAfterVerify enables it later.
    if (count < 1) {
        drawLink(link, title, !m_verifying);
        if (SecondTicker *ticker = link == Link::Device ? m_timer.data() : m_msgTimer.data())
            ticker->pause();
        return;
    }
    drawLink(link, QStringLiteral("%1(%2)").arg(title).arg(count), false);
}

void DoubleWindowController::requestCode(Link link)
{
    KeyLinkField *field = link == Link::Device ? m_sendDeviceCodeButton.data() : m_sendMsgCodeButton.data();
    // The disabled state is what blocks a second request during the countdown, so it is tested
    // here whichever way the link was activated.
    if (!field || !field->isEnabled() || m_closed)
        return;
    UsageEvent::send(UsageCategory::RecoverFromiCloud, QStringLiteral("Two-FactorAuthentication"),
        link == Link::Device ? QStringLiteral("VertificationCode") : QStringLiteral("MessagesCode"));
    // Started before the request is queued, so a quick second click finds the link disabled. The
    // countdown goes on even if the request fails.
    startCountdown(link);
    const QPointer<DoubleWindowController> self(this);
    codeQueue().async([self, link] {
        iCloudLoginManager *manager = iCloudLoginManager::shared();
        // Called on the queue's thread, so a slow answer doesn't freeze the window. Widgets and
        // members are touched only after the return to the main thread.
        const int result = link == Link::Device ? manager->sendDeviceCode() : manager->sendMessageCode();
        VXLog::shared()->writeData(QStringLiteral("%1 res:%2")
                                       .arg(link == Link::Device ? QStringLiteral("sendNewDeviceCodeAction")
                                                                 : QStringLiteral("sendNewMsgCodeAction"))
                                       .arg(result));
        Dispatch::toMain(nullptr, [self, link, result] {
            if (!self || self->m_closed)
                return;
            // Request codes overlap with verification codes, so they are mapped first. A -1 would
            // read as a wrong code in dealVerifyRes and becomes -4, too many codes; any other
            // failure, say 7, becomes -5.
            if (result == 0)
                self->m_tapObj = link;
            else
                self->dealVerifyRes(result == -1 ? -4 : -5);
        });
    });
}

void DoubleWindowController::verifyAction()
{
    // The edit callback and the Return key can both ask for the same code to be verified.
    // m_verifying lets the first one through and ignores the rest.
    if (!window() || m_closed || m_verifying)
        return;
    const QString code = m_inputView->getInputString();
    // Only an empty input is refused. A partly filled one is sent as it stands when Return is
    // pressed.
    if (code.isEmpty()) {
        VXLog::shared()->writeData(QStringLiteral("doubleVerify: empty code"));
        return;
    }
    m_verifying = true;
    m_tipLabel->setText(NSLocalizedString(QStringLiteral("Verifying... please wait.")));
    setTextColor(m_tipLabel, greyColor(17));
    m_tipLabel->show();
    m_inputView->enableInputField(false);
    m_verifyImageView->show();
    GlobalFunction::addAnimation(m_verifyImageView, false);
    const QString device = NSLocalizedString(QStringLiteral("Send a new code"));
    const QString message = NSLocalizedString(QStringLiteral("Text me"));
    // Both links are disabled during the verification but keep their remaining seconds, because
    // the tickers go on running.
    drawLink(Link::Device,
        m_timerInterval < 1 ? device : QStringLiteral("%1(%2)").arg(device).arg(m_timerInterval), false);
    drawLink(Link::Message,
        m_msgTimerInterval < 1 ? message : QStringLiteral("%1(%2)").arg(message).arg(m_msgTimerInterval),
        false);
    // Read on the main thread before queueing, so a code request that finishes later can't change
    // how this code is verified.
    const bool isMsg = codeIsFromMessage();
    const QPointer<DoubleWindowController> self(this);
    codeQueue().async([self, code, isMsg] {
        // 404 is the answer for no network and stays in place when the check below fails. The
        // callback writes to this local by reference, so it has to run before verifyWithCode
        // returns.
        int result = 404;
        if (GlobalFunction::judgeCurrentNetwork())
            iCloudLoginManager::shared()->verifyWithCode(
                code, isMsg, [&result](int answer) { result = answer; });
        Dispatch::toMain(nullptr, [self, result] {
            if (!self || self->m_closed)
                return;
            self->m_verifying = false;
            GlobalFunction::removeAnimation(self->m_verifyImageView);
            self->m_inputView->enableInputField(true);
            self->m_verifyImageView->hide();
            // The window is made usable again before the result is handled, because dealVerifyRes
            // closes it on success and otherwise leaves it open for another try.
            self->drawLinksAfterVerify();
            self->dealVerifyRes(result);
        });
    });
}

void DoubleWindowController::drawLinksAfterVerify()
{
    const QString device = NSLocalizedString(QStringLiteral("Send a new code"));
    const QString message = NSLocalizedString(QStringLiteral("Text me"));
    // A countdown may have run out during the verification, and its link is enabled here. With 12
    // seconds left for the devices and 0 for text messages, the first stays grey with "(12)" and
    // the second can be clicked.
    if (m_timerInterval < 1)
        drawLink(Link::Device, device, true);
    else
        drawLink(Link::Device, QStringLiteral("%1(%2)").arg(device).arg(m_timerInterval), false);
    if (m_msgTimerInterval < 1)
        drawLink(Link::Message, message, true);
    else
        drawLink(Link::Message, QStringLiteral("%1(%2)").arg(message).arg(m_msgTimerInterval), false);
}

// Handles the results of verifications and of failed code requests. 0 arrives from a verification
// only, since requestCode deals with its own success.
void DoubleWindowController::dealVerifyRes(int result)
{
    if (m_closed)
        return;
    if (result == 0) {
        // Set before closing, because closing leads to the closed handler, which may want to know
        // how the window ended.
        m_isVerifySuccess = true;
        windowClosed();
        return;
    }
    QString tip;
    switch (result) {
    case -1:
        tip = QStringLiteral("Wrong verification code.");
        break;
    case -2:
        tip = QStringLiteral("Too many incorrect verification codes attempts.");
        break;
    // -3 is a failed verification and -5 a failed code request as mapped by requestCode. Both get
    // the same advice.
    case -3:
    case -5:
        tip = QStringLiteral("The operation failed. Please try again or login again.");
        break;
    case -4:
        tip = QStringLiteral("You have sent too many codes!");
        break;
    case 404:
        tip = QStringLiteral("Network Abnormal!");
        break;
    default:
        break;
    }
    m_isVerifySuccess = false;
    VXLog::shared()->writeData(
        QStringLiteral("dealVerifyRes:%1 doubleVerify tipMsg:%2").arg(result).arg(tip));
    m_tipLabel->setText(tip.isEmpty() ? QString() : NSLocalizedString(tip));
    setTextColor(m_tipLabel, errorColor());
    m_tipLabel->show();
    m_verifyImageView->hide();
}

// Runs twice when the window closes itself, from windowClosed and again from windowWillClose. The
// pointers are null after the first pass, and deleting null does nothing.
void DoubleWindowController::stopTimers()
{
    if (m_timer)
        m_timer->pause();
    if (m_msgTimer)
        m_msgTimer->pause();
    delete m_timer.data();
    delete m_msgTimer.data();
}

void DoubleWindowController::windowClosed()
{
    stopTimers();
    // The modal run is ended with 0 before close(), which would otherwise end it with the close
    // code of -1. Success and Cancel both come through here, so only the flags tell them apart.
    endModal(0);
    close();
}

void DoubleWindowController::cancelButtonAction()
{
    // Set before windowClosed, so the closed handler already sees the cancel.
    m_isCancel = true;
    // The device ticker goes first, so no further tick can redraw the link while the window is put
    // back to its empty state.
    delete m_timer.data();
    m_timerInterval = 0;
    drawLink(Link::Device, NSLocalizedString(QStringLiteral("Send a new code")), true);
    drawLink(Link::Message, NSLocalizedString(QStringLiteral("Text me")), true);
    m_tipLabel->clear();
    m_tipLabel->hide();
    m_inputView->clearInputValue();
    m_verifyImageView->hide();
    m_inputView->enableInputField(true);
    m_inputView->showView();
    windowClosed();
}

void DoubleWindowController::windowWillClose()
{
    // Lets the handler run once even if the close is reported again.
    if (m_closed)
        return;
    // Set before the handler runs, so queued results that reach the main thread from now on are
    // dropped.
    m_closed = true;
    stopTimers();
    // Called through a local copy, so the handler may replace m_closedHandler, or delete this
    // controller, while it is running.
    if (std::function<void()> handler = m_closedHandler)
        handler();
}
