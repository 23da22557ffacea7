/*
 * Builds the screen that asks the user to trust this computer, and runs a background watch for the
 * moment the device does. loadView creates the widgets of both drawings, and viewDidLoad fills
 * them and hides the set that does not apply, so the two-step and refusal settings must be made
 * before the view loads. The watch runs apart from the widgets: a pool thread polls the caller's
 * condition and posts the completion to the application object. Screen and watch share one atomic
 * stop flag, which both the destructor and stopListenDeviceTrust set.
 */
#include "DeviceConnectTrustViewCtr.h"

#include "private/ConnectScreenParts.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/ColorManager.h"
#include "Controls/QKImageView.h"

#include "AppKit/LabelFactory.h"
#include "Foundation/Clock.h"
#include "Foundation/Localizable.h"
#include "Foundation/ObjCFormat.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QThreadPool>
#include <QVBoxLayout>

using namespace ConnectScreenParts;

DeviceConnectTrustViewCtr::DeviceConnectTrustViewCtr(QObject *parent)
    : ViewController(parent)
{ }

DeviceConnectTrustViewCtr::~DeviceConnectTrustViewCtr()
{
    // A watcher still running stops at its next look.
    m_stopListen->store(true);
}

bool DeviceConnectTrustViewCtr::isTwoStepForIOSVersion(const QString &iOSVersion)
{
    // An unknown version counts as new: "" and "11.0" give two steps, "10.3" gives one.
    return iOSVersion.isEmpty() || GlobalFunction::compareVersion(iOSVersion, QStringLiteral("11.0")) >= 0;
}

KUILinkTextField *DeviceConnectTrustViewCtr::lblTip() const
{
    return m_lblTip;
}

// If the condition turns false on its third call, two waits of 1 s and the settling 1.5 s have
// passed, so the completion is posted after about 3.5 s. The condition is asked before the flag is
// looked at, so it runs at least once even when the stop comes early.
void DeviceConnectTrustViewCtr::startListenDeviceState(
    std::function<bool()> condition, std::function<void()> completed)
{
    m_stopListen->store(false);
    std::shared_ptr<std::atomic<bool>> stop = m_stopListen;
    // The task captures the flag's shared pointer and not the screen, so the flag stays valid
    // after the screen is destroyed.
    QThreadPool::globalInstance()->start(
        [stop, condition = std::move(condition), completed = std::move(completed)] {
            const std::shared_ptr<Clock> clock = Clock::current(Clock::DeviceLayer);
            while (condition()) {
                if (stop->load())
                    return;
                clock->sleepFor(1000, stop.get());
            }
            // Let the device settle before the caller acts on it.
            clock->sleepFor(1500, stop.get());
            if (stop->load())
                return;
            // Posting to the application object rather than to the screen brings the call to the
            // GUI thread without needing the screen to exist.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [stop, completed] {
                    // The stop may arrive while this call waits in the event queue, so the flag is
                    // read once more just before the completion runs.
                    if (!stop->load() && completed)
                        completed();
                },
                Qt::QueuedConnection);
        });
}

// Returns at once without waiting for the worker, so a condition already being evaluated may still
// be running afterwards. What it captures must therefore stay valid on its own.
void DeviceConnectTrustViewCtr::stopListenDeviceTrust()
{
    m_stopListen->store(true);
}

QWidget *DeviceConnectTrustViewCtr::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("DeviceConnectTrustViewCtr"));
    const QFont captionFont = GlobalFunction::getFontWithSize(13, 0);
    m_lblTitle = LabelFactory::make(root, "lblTitle",
        LabelStyle().wordWrap(true).font(GlobalFunction::getFontWithSize(16, 2)).color(textColor()));
    m_lblTitle->setAlignment(Qt::AlignCenter);

    // Two steps: Trust prompt, arrow, passcode; one step: the Trust prompt alone.
    auto step = [&](const char *imageName, const char *captionName, QPointer<QKImageView> &imageView,
                    QPointer<QLabel> &caption) {
        // One step is a picture above its caption. The caption's fixed width of 230 sets where its
        // text wraps and keeps the columns equally wide.
        auto *box = new QVBoxLayout;
        imageView = image(root, imageName, QString(), 130, 220);
        caption = LabelFactory::make(
            root, captionName, LabelStyle().wordWrap(true).font(captionFont).color(textColor()));
        caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        caption->setFixedWidth(230);
        box->addWidget(imageView, 0, Qt::AlignHCenter);
        box->addWidget(caption, 0, Qt::AlignHCenter);
        return box;
    };
    auto *steps = new QHBoxLayout;
    steps->addStretch(1);
    steps->addLayout(step("trustImageView", "lblTrustTitle", m_trustImageView, m_lblTrustTitle));
    m_arrowImageView = image(root, "arrowImageView", QString(), 60, 30);
    steps->addWidget(m_arrowImageView, 0, Qt::AlignVCenter);
    steps->addLayout(step("passwordImageView", "lblPasswordTitle", m_passwordImageView, m_lblPasswordTitle));
    // The single-step drawing sits in the same row as the two-step one. Both exist until
    // viewDidLoad hides one of them.
    steps->addLayout(step("trustImageView2", "lblTrustTitle2", m_trustImageView2, m_lblTrustTitle2));
    steps->addStretch(1);

    m_lblTip = linkField(root, "lblTip");
    m_lblTip->setFixedWidth(520);

    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(30, 16, 30, 16);
    column->addStretch(1);
    column->addWidget(m_lblTitle);
    column->addSpacing(16);
    column->addLayout(steps);
    column->addSpacing(16);
    column->addWidget(m_lblTip, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return root;
}

void DeviceConnectTrustViewCtr::viewDidLoad()
{
    m_trustImageView->setImageNamed(QStringLiteral("phone1"));
    m_trustImageView2->setImageNamed(QStringLiteral("phone1"));
    m_passwordImageView->setImageNamed(QStringLiteral("phone2"));
    m_arrowImageView->setImageNamed(QStringLiteral("Arrow"));
    m_lblTrustTitle->setText(NSLocalizedString(QStringLiteral("Please trust this computer.")));
    m_lblPasswordTitle->setText(
        NSLocalizedString(QStringLiteral("Unlock your device to trust this computer.")));
    m_lblTrustTitle2->setText(NSLocalizedString(QStringLiteral("Please Unlock the Device and Tap Trust")));
    m_lblTitle->setText(
        NSLocalizedString(QStringLiteral("Please follow the steps below to trust this computer.")));

    // The five placeholders produce three lines: the heading, then "1. " and "2. " each followed
    // by its note.
    const QString tip = formatObjC(QStringLiteral("%@\n%@. %@\n%@. %@"),
        {NSLocalizedString(QStringLiteral("Notes:")), QStringLiteral("1"),
            NSLocalizedString(
                QStringLiteral("If you forgot the lock screen passcode, then you can try Zenoa >>")),
            QStringLiteral("2"),
            NSLocalizedString(
                QStringLiteral("If you don't see the Trust prompt, please re-plug your phone."))});
    drawThemeLink(m_lblTip, tip, NSLocalizedString(QStringLiteral("Zenoa >>")), [] { openZenoa(); });
    // This must come after the normal title was set above, because it replaces that text.
    if (m_trustRefused) {
        // The device does not ask again on its own: only a new connection does.
        m_lblTitle->setText(NSLocalizedString(QStringLiteral(
            "\"Don't Trust\" was chosen on the device. To trust this computer, unplug the device, plug it in "
            "again, unlock it and tap Trust. If it does not ask, reset Location & Privacy in its Settings "
            "(General > Transfer or Reset > Reset), then plug it in again.")));
        m_lblTitle->setStyleSheet(
            QStringLiteral("color: %1;").arg(ColorManager::tableViewTextDeleteColor().name()));
    }

    // Qt's box layouts give hidden widgets no room, so the remaining step is centred between the
    // two stretches.
    if (m_isTwoStep) {
        m_trustImageView2->hide();
        m_lblTrustTitle2->hide();
    } else {
        for (QWidget *view : {static_cast<QWidget *>(m_trustImageView),
                 static_cast<QWidget *>(m_lblTrustTitle), static_cast<QWidget *>(m_arrowImageView),
                 static_cast<QWidget *>(m_lblPasswordTitle), static_cast<QWidget *>(m_passwordImageView)})
            view->hide();
    }
}
