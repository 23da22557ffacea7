/*
 * Shows the trust instructions for one device and polls a caller's condition until it turns false.
 * Each round starts from the repair clock, asks the condition on the thread pool and brings the
 * answer back to the GUI thread, which either plans the next round or waits for the settle time
 * and runs the completion. A generation number ties the steps of one watch together: starting,
 * stopping, finishing or destroying raises it, and steps that carry an older number do nothing.
 * The widget is built on the first call of view(), and the texts can be changed before or after
 * that.
 */
#include "RepairTrustStandInScreen.h"

#include "RepairSystemBaseView.h"

#include "AppShared/GlobalFunction.h"

#include "AppKit/ImageStore.h"
#include "Foundation/Clock.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QLabel>
#include <QVBoxLayout>

RepairTrustStandInScreen::RepairTrustStandInScreen(const IOSDevicePtr &device, QObject *parent)
    : RepairTrustScreen(parent)
    , m_device(device)
{ }

RepairTrustStandInScreen::~RepairTrustStandInScreen()
{
    // Makes the number held by outstanding steps out of date.
    ++m_generation;
    // A view placed in a parent widget is deleted by that parent, as Qt does for children. Only a
    // view that was never placed, or was taken out again, is deleted here.
    if (m_view && !m_view->parent())
        delete m_view;
}

QWidget *RepairTrustStandInScreen::view()
{
    if (m_view)
        return m_view;
    m_view = new RepairSystemBaseView;
    m_view->setObjectName(QStringLiteral("untrustView"));
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(60, 40, 60, 20);
    layout->setSpacing(16);
    auto *image = new QLabel(m_view);
    image->setObjectName(QStringLiteral("trustImageView"));
    image->setAlignment(Qt::AlignCenter);
    image->setPixmap(
        ImageStore::pixmap(QStringLiteral("device_n"), QSize(96, 96), image->devicePixelRatioF()));
    m_titleLabel = new QLabel(m_view);
    m_titleLabel->setObjectName(QStringLiteral("trustTitleLabel"));
    // Plain text, so that a device name containing markup characters is shown as it is.
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setWordWrap(true);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setFont(GlobalFunction::getFontWithSize(16, 2));
    m_stepsLabel = new QLabel(m_view);
    m_stepsLabel->setObjectName(QStringLiteral("trustStepsLabel"));
    m_stepsLabel->setTextFormat(Qt::PlainText);
    m_stepsLabel->setWordWrap(true);
    m_stepsLabel->setAlignment(Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(image);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_stepsLabel);
    layout->addStretch(2);
    fillTexts();
    return m_view;
}

void RepairTrustStandInScreen::fillTexts()
{
    // Before view() has run there are no labels. setIsTwoStep() then only stores its flag, and
    // view() fills the texts from it at its end.
    if (!m_titleLabel)
        return;
    const QString name = m_device ? m_device->deviceName() : QString();
    m_titleLabel->setText(NSLocalizedString(QStringLiteral("Please trust this computer on %@"))
                              .replace(QStringLiteral("%@"),
                                  name.isEmpty() ? NSLocalizedString(QStringLiteral("your device")) : name));
    m_stepsLabel->setText(m_twoStep
            ? QStringLiteral("%1\n%2").arg(NSLocalizedString(QStringLiteral("1. Unlock your device.")),
                NSLocalizedString(QStringLiteral("2. Tap \"Trust\" on your device and enter its passcode.")))
            : NSLocalizedString(QStringLiteral("Unlock your device and tap \"Trust\" on it.")));
}

void RepairTrustStandInScreen::setIsTwoStep(bool twoStep)
{
    m_twoStep = twoStep;
    fillTexts();
}

// Starting again replaces a running watch: its condition and completion are overwritten and its
// steps become out of date. The first poll comes after one interval, not at once.
void RepairTrustStandInScreen::startListenDeviceState(
    std::function<bool()> condition, std::function<void()> completed)
{
    m_condition = std::move(condition);
    m_completed = std::move(completed);
    m_listening = true;
    const quint64 generation = ++m_generation;
    Clock::current(Clock::Repair)->after(PollIntervalMs, this, [this, generation] { poll(generation); });
}

void RepairTrustStandInScreen::stopListenDeviceTrust()
{
    // A condition already running on the pool is not interrupted, but its answer is dropped and
    // the completion isn't called.
    ++m_generation;
    m_listening = false;
}

// One poll: the condition is asked on the thread pool (it may block on the
// device); while it holds, the next poll follows a second later.
void RepairTrustStandInScreen::poll(quint64 generation)
{
    if (generation != m_generation || !m_condition)
        return;
    QPointer<RepairTrustStandInScreen> self(this);
    // The worker gets its own copy, so a new watch can replace m_condition while the old one is
    // still being asked.
    std::function<bool()> condition = m_condition;
    Dispatch::async([self, condition, generation] {
        const bool still = condition();
        Dispatch::toMain(nullptr, [self, still, generation] {
            if (!self || generation != self->m_generation)
                return;
            if (still) {
                Clock::current(Clock::Repair)->after(PollIntervalMs, self, [self, generation] {
                    self->poll(generation);
                });
                return;
            }
            // The condition isn't asked again during the settle time, but a stop or a new start
            // within it still cancels the completion.
            Clock::current(Clock::Repair)->after(SettleMs, self, [self, generation] {
                if (generation != self->m_generation)
                    return;
                // The watch is closed before the completion runs, so a completion that starts a
                // new watch does not have its flag or generation overwritten afterwards.
                self->m_listening = false;
                ++self->m_generation;
                if (self->m_completed)
                    self->m_completed();
            });
        });
    });
}
