/*
 * Asks a device to leave recovery mode and finds out by timed checks whether it did. A click sends
 * the request, shows the waiting state and books the first check; exitSuccess then reads the
 * device's state and either books another look or ends the attempt as succeeded or failed. A
 * failure brings the button back for a new attempt, while a success is shown for a moment before
 * the delegate is told to leave the screen. The exit state stops checks that come after the
 * outcome, and an attempt number carried by each timer makes those of an older attempt do nothing.
 */
#include "DeviceConnectRecoverViewCtr.h"

#include "private/ConnectScreenParts.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/QKColorButton.h"
#include "Controls/QKImageView.h"

#include "Handsetlink/IOSDeviceManager.h"
#include "QKBaseLib/VXLog.h"
#include "AppKit/LabelFactory.h"
#include "Foundation/Clock.h"
#include "Foundation/Localizable.h"
#include "Foundation/ObjCFormat.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace ConnectScreenParts;

DeviceConnectRecoverViewCtr::DeviceConnectRecoverViewCtr(QObject *parent)
    : ViewController(parent)
{ }

KUILinkTextField *DeviceConnectRecoverViewCtr::systemRepairTip() const
{
    return m_systemRepairTip;
}

// isViewLoaded is asked first so that the question does not itself load the view.
bool DeviceConnectRecoverViewCtr::isShown()
{
    // A screen the manager has replaced is out of its box.
    return isViewLoaded() && view()->parentWidget() != nullptr;
}

void DeviceConnectRecoverViewCtr::recoveryBtnClicked()
{
    // The answer is stored and judged at the first check, so a refused request also shows the
    // waiting state for kExitWaitMs before it turns into a failure.
    m_exitResult = IOSDeviceManager::shareManager()->exitRecoveryMode(m_device);
    VXLog::shared()->writeData(QStringLiteral(">>> exit recovery mode requested: %1").arg(m_exitResult));

    m_recoveryBtn->hide();
    m_lblFailedTip->hide();
    m_recoveryImageView->setImageNamed(QStringLiteral("device1"));
    m_statusImageView->setImageNamed(QStringLiteral("Recovering"));
    GlobalFunction::addAnimation(m_statusImageView, true);
    m_lblTitle->setText(NSLocalizedString(QStringLiteral("Exiting Recovery Mode, Please Wait...")));
    // Stays set through the success message too; exitFailed or gotoUnconnectedView clears it.
    m_isExitRecoverying = true;
    m_exitState = ExitState::Exiting;
    m_waitedMs = 0;
    // Each click takes a new number and its timers hold a copy. If this click makes it 5, a timer
    // still holding 4 finds the difference and returns.
    const quint64 attempt = ++m_attempt;
    Clock::current(Clock::DeviceScreens)->after(kExitWaitMs, this, [this, attempt] {
        if (attempt != m_attempt)
            return;
        m_waitedMs = kExitWaitMs;
        exitSuccess();
    });
}

// Decides the outcome of a check, despite its name. A refused request fails first, whatever the
// device's state; a device still in recovery mode fails at once; an absent one is looked for
// again.
void DeviceConnectRecoverViewCtr::exitSuccess()
{
    // On a replaced screen the chain ends quietly here: no further timer is booked and the
    // delegate is not called.
    if (!isShown() || m_exitState != ExitState::Exiting)
        return;
    if (m_exitResult != 0) {
        exitFailed(false);
        return;
    }
    // A missing device object counts as an absent device, so it is polled until the limit and then
    // reported as failed.
    const qint32 state = m_device ? m_device->deviceState() : DeviceStateNone;
    if (state == DeviceStateRecovery) {
        exitFailed(true);
        return;
    }
    if (state == DeviceStateNone) {
        // Still restarting: look again for a while before giving up.
        if (m_waitedMs >= kComeBackLimitMs) {
            // The waited time includes the first wait and is tested before another poll is booked,
            // so the last look comes at the first total that reaches kComeBackLimitMs.
            exitFailed(false);
            return;
        }
        // Polling belongs to the same attempt, so the number is copied and not raised.
        const quint64 attempt = m_attempt;
        Clock::current(Clock::DeviceScreens)->after(kComeBackPollMs, this, [this, attempt] {
            if (attempt != m_attempt)
                return;
            m_waitedMs += kComeBackPollMs;
            exitSuccess();
        });
        return;
    }
    // Any state other than absent or recovery counts as having left recovery mode.
    exitSuccessOnMain();
}

void DeviceConnectRecoverViewCtr::exitSuccessOnMain()
{
    GlobalFunction::removeAnimation(m_statusImageView);
    // Stopping the animation can leave the icon at an angle, so it is set upright before the
    // result picture goes in. exitFailed does the same.
    m_statusImageView->setRotationZ(0);
    m_statusImageView->setImageNamed(QStringLiteral("Recover_Success"));
    m_statusImageView->show();
    m_lblTitle->setText(NSLocalizedString(QStringLiteral("Exited Recovery Mode Successfully")));
    m_systemRepairTip->hide();
    m_exitState = ExitState::Succeeded;
    const quint64 attempt = m_attempt;
    Clock::current(Clock::DeviceScreens)->after(kSuccessShownMs, this, [this, attempt] {
        if (attempt == m_attempt)
            gotoUnconnectedView();
    });
}

// cameBack changes the log line and nothing on the screen. A refused request also passes false;
// its nonzero request number in the log tells it from a device that stayed away.
void DeviceConnectRecoverViewCtr::exitFailed(bool cameBack)
{
    VXLog::shared()->writeData(
        QStringLiteral("[warning] exit recovery mode failed: request %1, device %2")
            .arg(m_exitResult)
            .arg(cameBack ? QStringLiteral("still in recovery mode") : QStringLiteral("not back")));
    GlobalFunction::removeAnimation(m_statusImageView);
    m_statusImageView->setRotationZ(0);
    m_statusImageView->setImageNamed(QStringLiteral("icon_error"));
    m_statusImageView->show();
    m_recoveryImageView->setImageNamed(QStringLiteral("device3"));
    m_lblTitle->setText(NSLocalizedString(QStringLiteral("Failed to Exit Recovery Mode")));
    m_lblFailedTip->setText(
        NSLocalizedString(QStringLiteral("Please click \"Exit Recovery Mode\" to try again. If it still "
                                         "fails, re-plug the USB cable and try again, "
                                         "or go to \"Fix iOS System\" to repair the device.")));
    m_lblFailedTip->show();
    m_systemRepairTip->show();
    m_recoveryBtn->show();
    m_recoveryBtn->setFocus();
    // The exit is over: a departure of the device counts again.
    m_isExitRecoverying = false;
    // From here a check that still arrives returns at once, until a new click sets Exiting again.
    m_exitState = ExitState::Failed;
}

void DeviceConnectRecoverViewCtr::gotoUnconnectedView()
{
    if (!isShown())
        return;
    // The exit has run its course: a later departure of the device counts again.
    m_isExitRecoverying = false;
    // Comes last because the delegate may replace this screen during the call.
    if (DeviceConnectRecoverViewCtrDelegate *delegate = m_delegate.get())
        delegate->deviceConnectRecoverViewCtrGotoUnconnectedView();
}

// Queued, so the caller finishes before the delegate can replace the screen. If the screen is
// destroyed first, Qt drops the call.
void DeviceConnectRecoverViewCtr::backView()
{
    QMetaObject::invokeMethod(
        this, [this] { gotoUnconnectedView(); }, Qt::QueuedConnection);
}

QWidget *DeviceConnectRecoverViewCtr::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("DeviceConnectRecoverViewCtr"));
    // A plain box without a layout, so the status icon can lie over the device picture. The
    // picture is 150 by 250 at (0, 5), which puts its centre at (75, 130); the 48-pixel icon at
    // (51, 106) has its centre at 51 + 24 and 106 + 24, the same point.
    auto *picture = new QWidget(root);
    picture->setFixedSize(200, 260);
    m_recoveryImageView = image(picture, "recoveryImageView", QString(), 150, 250);
    m_recoveryImageView->move(0, 5);
    m_statusImageView = image(picture, "statusImageView", QString(), 48, 48);
    m_statusImageView->move(51, 106);
    m_statusImageView->hide();

    m_lblTitle = LabelFactory::make(root, "lblTitle",
        LabelStyle().wordWrap(true).font(GlobalFunction::getFontWithSize(16, 2)).color(textColor()));
    m_lblFailedTip = LabelFactory::make(root, "lblFailedTip",
        LabelStyle().wordWrap(true).font(GlobalFunction::getFontWithSize(13, 0)).color(tipColor()));
    m_lblFailedTip->hide();
    m_recoveryBtn = new QKColorButton(root);
    m_recoveryBtn->setObjectName(QStringLiteral("recoveryBtn"));
    m_recoveryBtn->setFixedHeight(36);
    connect(m_recoveryBtn, &QAbstractButton::clicked, this, &DeviceConnectRecoverViewCtr::recoveryBtnClicked);
    m_systemRepairTip = linkField(root, "systemRepairTip");
    for (QWidget *field : {static_cast<QWidget *>(m_lblTitle), static_cast<QWidget *>(m_lblFailedTip),
             static_cast<QWidget *>(m_systemRepairTip)})
        field->setFixedWidth(440);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(10);
    texts->addStretch(1);
    texts->addWidget(m_lblTitle);
    texts->addWidget(m_lblFailedTip);
    texts->addSpacing(14);
    texts->addWidget(m_recoveryBtn, 0, Qt::AlignLeft);
    texts->addSpacing(14);
    texts->addWidget(m_systemRepairTip);
    texts->addStretch(1);

    auto *row = new QHBoxLayout(root);
    row->setContentsMargins(40, 20, 40, 20);
    row->addStretch(1);
    row->addWidget(picture, 0, Qt::AlignVCenter);
    row->addSpacing(40);
    row->addLayout(texts);
    row->addStretch(1);
    return root;
}

void DeviceConnectRecoverViewCtr::viewDidLoad()
{
    m_recoveryImageView->setImageNamed(QStringLiteral("device3"));
    // The translation table itself names the language under this key, and the comparisons below
    // are case-sensitive.
    const QString language = NSLocalizedString(QStringLiteral("Language"));
    if (language == QLatin1String("de") || language == QLatin1String("ru"))
        m_lblTitle->setMinimumHeight(m_lblTitle->sizeHint().height() + 20);
    m_lblTitle->setText(formatObjC(
        NSLocalizedString(QStringLiteral("%@ is in Recovery Mode, Please Exit Recovery Mode First")),
        {m_device ? m_device->deviceModel() : QString()}));
    GlobalFunction::setDefaultColorBtn(m_recoveryBtn);
    m_recoveryBtn->setText(NSLocalizedString(QStringLiteral("Exit Recovery Mode")));

    // The button's size follows the language's text length.
    int width = 150;
    if (language == QLatin1String("Ar"))
        width = 180;
    else if (language == QLatin1String("Pt") || language == QLatin1String("de")
        || language == QLatin1String("Fr"))
        width = 210;
    // The language's width is a minimum: with 210, a size hint of 120 gives 210 and one of 230
    // gives 230. The hint depends on the text, so the text must be set before this.
    m_recoveryBtn->setFixedWidth(qMax(width, m_recoveryBtn->sizeHint().width()));

    drawThemeLink(m_systemRepairTip,
        NSLocalizedString(
            QStringLiteral("If your device can't exit Recovery mode or does not start properly, "
                           "you can go to page \"Fix iOS System\" to repair.")),
        NSLocalizedString(QStringLiteral("Fix iOS System")), [this] {
            VXLog::shared()->writeData(QStringLiteral(">>> recovery mode screen: Fix iOS System"));
            // The delegate is fetched at the click, so a link used after it has gone writes the
            // log line and does nothing more.
            if (DeviceConnectRecoverViewCtrDelegate *delegate = m_delegate.get())
                delegate->deviceConnectRecoverViewCtrGoToSystemRepair();
        });
}
