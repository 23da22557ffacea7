/*
 * Writes localised texts, fonts and button sizes into widgets the controller has already built,
 * and wires the two links that switch between the standard and deep intros. The controller calls
 * initLocalString after its view has loaded and again on entering the import screen, so a second
 * run simply overwrites the first. Device details are read from the controller at the time of the
 * call and do not follow later changes.
 */
#include "RepairSystemPresenter.h"

#include "RepairSystemViewController.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/ColorManager.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"

#include "Foundation/Localizable.h"

#include <QLabel>
#include <QLineEdit>

namespace {

QFont linkFont()
{
    QFont font;
    font.setPixelSize(14);
    return font;
}

} // namespace

RepairSystemPresenter::RepairSystemPresenter(RepairSystemViewController *controller)
    : QObject(controller)
    , m_controller(controller)
{ }

// Builds one HTML block for a label set to rich text. Three input lines give a bold first line and
// two plain ones, each opened by a line break; an empty list gives an empty block.
QString RepairSystemPresenter::noteText(const QStringList &lines)
{
    QString html = QStringLiteral("<div style=\"line-height: 130%;\">");
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Escaping comes before the tags are added, so an ampersand or angle bracket in a
        // translation shows as text and cannot break the markup.
        const QString line = lines.at(i).toHtmlEscaped();
        html += i == 0 ? QStringLiteral("<b>%1</b>").arg(line) : QStringLiteral("<br>%1").arg(line);
    }
    return html + QStringLiteral("</div>");
}

// Needs the controller's loadView to have run: the labels and buttons used below are null until
// then and are not checked.
void RepairSystemPresenter::initLocalString()
{
    RepairSystemViewController *c = m_controller;
    if (!c)
        return;
    GlobalFunction::setDefaultColorBtn(c->repairBtn());
    c->repairBtn()->setText(loc("Start Repair"));
    c->repairBtn()->setMinimumSize(130, 36);
    c->backBtn()->setText(loc("Back"));
    c->backBtn()->setMinimumSize(100, 36);
    const QFont medium16 = GlobalFunction::getFontWithSize(16, 2);

    c->SVTitle_1->setFont(medium16);
    c->SVTitle_1->setText(
        loc("Repair iOS System feature supports to fix the following issues without data loss."));
    c->SVTitle_2->setText(
        loc("Stuck on Apple logo, recovery mode loop, black screen, 50+ stuck solutions …"));
    c->SVNote->setText(noteText(
        {loc("Notes:"), loc("1. This software doesn't support to repair hardware failure on your device."),
            loc("2. iOS will be updated to the latest version after repair."),
            loc("3. Device will be restored to non-jailbroken state after repair."),
            loc("4. Please ensure the device has enough power.")}));
    const QString deep = loc("%@>>").replace(QStringLiteral("%@"), loc("Deep Repair"));
    // The link callbacks hold this guarded pointer, which turns null when the controller is
    // destroyed, so a late click does nothing.
    QPointer<RepairSystemViewController> self(c);
    c->intoDeepText->drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithBlock(
        AttributedString(deep), deep, ColorManager::themeColor(), Qt::transparent, linkFont(), [self] {
            if (self)
                self->setType(RepairSystemViewController::DeepRepairScreen);
        });

    c->DPVTitle_1->setFont(medium16);
    c->DPVTitle_1->setText(loc("Fix All iOS Problems - Deep Repair"));
    c->DPVTitle_2->setText(QStringLiteral("%1 %2").arg(
        loc("If system repair does not work under Standard Mode, please try Deep Repair."),
        loc("Click \"Start Repair\" to continue.")));
    c->DPVWarning->setText(loc("Using Deep Repair will completely erase all data on your device."));
    c->DVPWarnTip->setText(noteText({loc("Warning:"), loc("1. Please ensure the device has enough power.")}));
    const QString standard = loc("Standard Repair>>");
    c->intoStandardText->drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithBlock(
        AttributedString(standard), standard, ColorManager::themeColor(), Qt::transparent, linkFont(),
        [self] {
            if (self)
                self->setType(RepairSystemViewController::StandardScreen);
        });

    c->iTunesRemindText_1->setFont(medium16);
    c->iTunesRemindText_1->setText(loc("The latest iTunes version is necessary for the device repairing."));
    c->iTunesRemindText_2->setText(loc("Please upgrade iTunes before using."));

    c->SFTitle->setFont(medium16);
    c->SFTitle->setText(loc("Import the Firmware Package Manually"));
    const IOSDevicePtr device = c->device();
    // Without a device the state counts as 0, which selects the second wording below, with an
    // empty name and model.
    const qint64 state = device ? device->deviceState() : 0;
    const QString name = device ? device->deviceName() : QString();
    const QString model = device ? device->deviceModel() : QString();
    // States 2 and 3 name the device by model alone. Otherwise the Cocoa placeholders are turned
    // into numbered ones and filled by a single arg call, so a device name that itself contains %2
    // is not expanded again. Translations must keep the exact sequence %@ (%@) for the replacement
    // to match.
    if (state == 2 || state == 3)
        c->SFInfo->setText(loc("If you already got the firmware of %@, please manually import it.")
                               .replace(QStringLiteral("%@"), model));
    else
        c->SFInfo->setText(loc("If you already got the firmware of %@ (%@), please manually import it.")
                               .replace(QStringLiteral("%@ (%@)"), QStringLiteral("%1 (%2)"))
                               .arg(name, model));
    c->SFPath->setText(loc("Path:"));
    c->selectFirmwareBtn->setText(loc("Select"));
    c->selectFirmwareBtn->setMinimumSize(100, 32);
}
