/*
 * Shows a picture, a title and an explaining text for one of two repair steps, chosen by the Step
 * given at construction. loadView creates the widgets and viewDidLoad fills them with what the
 * main controller knows about device, firmware and mode. The firmware step also has a link that
 * leads to the screen for selecting a firmware file. Back and a disconnected device both return to
 * the intro screen of the current mode.
 */
#include "RepairStepPlaceholderController.h"

#include "RepairLinkField.h"
#include "RepairSystemBaseView.h"
#include "RepairSystemViewController.h"

#include "AppShared/GlobalFunction.h"
#include "AppShared/MainWindowCtrProtocol.h"
#include "Controls/ColorManager.h"
#include "Controls/KUILinkTextField.h"

#include "AppKit/ImageStore.h"
#include "Foundation/Localizable.h"

#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QString loc(const char *key)
{
    return NSLocalizedString(QString::fromUtf8(key));
}

} // namespace

RepairStepPlaceholderController::RepairStepPlaceholderController(Step step, QObject *parent)
    : RepairSystemBaseController(parent)
    , m_step(step)
{ }

QWidget *RepairStepPlaceholderController::loadView()
{
    auto *view = new RepairSystemBaseView;
    // The object name differs by step, so the two uses of this class can be told apart in the
    // widget tree.
    view->setObjectName(
        m_step == FirmwareStep ? QStringLiteral("firmwareStepView") : QStringLiteral("repairRunStepView"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(60, 40, 60, 20);
    layout->setSpacing(14);
    auto *image = new QLabel(view);
    image->setAlignment(Qt::AlignCenter);
    image->setPixmap(
        ImageStore::pixmap(QStringLiteral("iOS system_n"), QSize(96, 96), image->devicePixelRatioF()));
    m_titleLabel = new QLabel(view);
    m_titleLabel->setObjectName(QStringLiteral("stepTitleLabel"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setWordWrap(true);
    m_infoLabel = new QLabel(view);
    m_infoLabel->setObjectName(QStringLiteral("stepInfoLabel"));
    m_infoLabel->setTextFormat(Qt::PlainText);
    m_infoLabel->setAlignment(Qt::AlignCenter);
    m_infoLabel->setWordWrap(true);
    // Together with the stretch of 2 at the end, this puts one third of the spare height above the
    // content and two thirds below.
    layout->addStretch(1);
    layout->addWidget(image);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_infoLabel);
    // m_importLink stays null in the repair run step, so code using it must check the step or the
    // pointer first.
    if (m_step == FirmwareStep) {
        m_importLink = new RepairLinkField(view);
        m_importLink->setObjectName(QStringLiteral("importFirmwareLink"));
        m_importLink->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_importLink->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(m_importLink);
    }
    layout->addStretch(2);
    return view;
}

void RepairStepPlaceholderController::viewDidLoad()
{
    m_titleLabel->setFont(GlobalFunction::getFontWithSize(16, 2));
    // Both the module and its device may be missing. The texts then get an empty name and model,
    // and the mode falls back to standard repair.
    RepairSystemViewController *module = mainController();
    const IOSDevicePtr device = module ? module->device() : IOSDevicePtr();
    const QString name = device ? device->deviceName() : QString();
    const QString model = device ? device->deviceModel() : QString();
    const QString mode = module && module->isDeepRepair() ? loc("Deep Repair") : loc("Standard Repair");
    if (m_step == FirmwareStep) {
        m_titleLabel->setText(loc("Download Firmware"));
        // The arg call with several strings replaces all places in one pass, so a device name that
        // itself contains "%2" is shown as it is and does not swallow the model.
        m_infoLabel->setText(loc("The firmware download for %1 (%2) is not available in this version. "
                                 "If you already have its firmware package, import it to continue with %3.")
                                 .arg(name, model, mode));
        m_importLink->drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithBlock(
            AttributedString(loc("Import the Firmware Package Manually>>")),
            loc("Import the Firmware Package Manually>>"), ColorManager::themeColor(), Qt::transparent,
            QFont(QFont().family(), 14), [this] {
                // The module is looked up again at the click, since it is held weakly and may be
                // gone by then.
                if (RepairSystemViewController *m = mainController())
                    m->setType(RepairSystemViewController::SelectFirmwareScreen);
            });
    } else {
        m_titleLabel->setText(loc("Ready to Repair"));
        // Only the file name is shown: "/tmp/a.ipsw" becomes "a.ipsw". An empty path gives an
        // empty name, which the text below replaces with a general wording.
        const QString firmware = module ? QFileInfo(module->firmwarePath()).fileName() : QString();
        m_infoLabel->setText(
            loc("All checks passed. %1 would now be repaired with %2 (%3). "
                "The repair itself is not available in this version; nothing was changed on the device.")
                .arg(name, firmware.isEmpty() ? loc("the downloaded firmware") : firmware, mode));
    }
}

// Without a module there is no screen to switch to, so nothing happens.
void RepairStepPlaceholderController::backToIntro()
{
    if (RepairSystemViewController *m = mainController())
        m->setType(m->isDeepRepair() ? RepairSystemViewController::DeepRepairScreen
                                     : RepairSystemViewController::StandardScreen);
}

void RepairStepPlaceholderController::backButtonAction()
{
    backToIntro();
}

void RepairStepPlaceholderController::homeButtonAction()
{
    // The main window is checked as well as the module, as either may be null.
    if (RepairSystemViewController *m = mainController(); m && m->mainWindowCtr())
        m->mainWindowCtr()->backHome();
}

void RepairStepPlaceholderController::deviceDisconnectedAction()
{
    backToIntro();
}
