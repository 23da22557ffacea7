/*
 * Shows a modal warning before a repair and turns the user's choice into a number. loadWindow()
 * builds the bare widgets, windowDidLoad() styles them through setupView() and connects the
 * buttons. Every way out ends in clickCancelAction() or clickRepairAction(), which store the
 * answer in m_finishResponse and end the modal run with the same value.
 */
#include "DowngradeAlert.h"

#include "AppShared/GlobalFunction.h"
#include "AppShared/URLManager.h"
#include "Controls/ColorManager.h"
#include "Controls/QKColorButton.h"

#include "QKLibrary/VXTLinkLabelEx.h"
#include "AppKit/LabelFactory.h"
#include "Foundation/Localizable.h"

#include <QDialog>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Escape and the close button cancel; Return never continues by itself.
class DowngradeDialog : public QDialog
{
public:
    explicit DowngradeDialog(DowngradeAlert *alert)
        : m_alert(alert)
    { }
    // QDialog sends both Escape and a close request through reject(). Redirecting it to the alert
    // makes those paths record their answer just as the Cancel button does; the base version is
    // not called, as endModal() ends the run.
    void reject() override { m_alert->clickCancelAction(); }

private:
    // Not owned; the alert creates this dialog and has to outlive it.
    DowngradeAlert *m_alert;
};

QFont pointFont(int size, bool bold)
{
    QFont font;
    // The size is in pixels, despite the function's name, so it does not follow the screen's point
    // scaling.
    font.setPixelSize(size);
    font.setBold(bold);
    return font;
}

} // namespace

DowngradeAlert::DowngradeAlert(QObject *parent)
    : WindowController(parent)
{
    // Ending the window by its close code gives the same -1 as Cancel.
    setCloseCode(-1);
}

QDialog *DowngradeAlert::loadWindow()
{
    auto *dialog = new DowngradeDialog(this);
    dialog->setObjectName(QStringLiteral("DowngradeAlert"));
    dialog->setFixedWidth(520);
    auto *layout = new QVBoxLayout(dialog);
    // No side or top margin here, so the title strip reaches the dialog's edges. The texts get
    // their own margins from the body layout below.
    layout->setContentsMargins(0, 0, 0, 20);
    layout->setSpacing(0);
    titleView = new QWidget(dialog);
    titleView->setObjectName(QStringLiteral("titleView"));
    titleView->setFixedHeight(8);
    layout->addWidget(titleView);
    auto *body = new QVBoxLayout;
    // With 28 on each side of the fixed 520, the wrapped texts have 520 - 56 = 464 pixels per
    // line.
    body->setContentsMargins(28, 16, 28, 0);
    body->setSpacing(10);
    titleLabel = LabelFactory::make(dialog, "titleLabel", LabelStyle().wordWrap(true));
    tipsLabel1 = LabelFactory::make(dialog, "tipsLabel1", LabelStyle().wordWrap(true));
    tipsLabel2 = LabelFactory::make(dialog, "tipsLabel2", LabelStyle().wordWrap(true));
    tipsLabel3 = new VXTLinkLabelEx(dialog);
    tipsLabel3->setObjectName(QStringLiteral("tipsLabel3"));
    tipsLabel3->setWordWrap(true);
    body->addWidget(titleLabel);
    body->addSpacing(6);
    body->addWidget(tipsLabel1);
    body->addWidget(tipsLabel2);
    body->addWidget(tipsLabel3);
    body->addSpacing(14);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancelButton = new QKColorButton(dialog);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    repairButton = new QKColorButton(dialog);
    repairButton->setObjectName(QStringLiteral("repairButton"));
    buttons->addWidget(cancelButton);
    buttons->addWidget(repairButton);
    body->addLayout(buttons);
    layout->addLayout(body);
    return dialog;
}

void DowngradeAlert::windowDidLoad()
{
    // The widgets made in loadWindow() exist by now, which both the styling and the connections
    // rely on.
    setupView();
    connect(cancelButton, &QAbstractButton::clicked, this, &DowngradeAlert::clickCancelAction);
    connect(repairButton, &QAbstractButton::clicked, this, &DowngradeAlert::clickRepairAction);
}

void DowngradeAlert::setupView()
{
    QDialog *dialog = window();
    dialog->setAutoFillBackground(true);
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, Qt::white);
    dialog->setPalette(palette);
    dialog->setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    dialog->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    // With no blur and an offset of one pixel down, the shadow shows as a thin grey line under the
    // title strip.
    auto *shadow = new QGraphicsDropShadowEffect(titleView);
    shadow->setBlurRadius(0);
    shadow->setColor(QColor(219, 222, 233));
    shadow->setOffset(0, 1);
    titleView->setGraphicsEffect(shadow);
    // A child widget does not paint its palette's background unless told to; the strip takes the
    // same white palette as the dialog.
    titleView->setAutoFillBackground(true);
    titleView->setPalette(palette);

    GlobalFunction::setBorderColorBtn(cancelButton);
    cancelButton->setText(loc("Cancel"));
    cancelButton->setMinimumSize(100, 34);
    GlobalFunction::setDefaultColorBtn(repairButton);
    repairButton->setText(loc("Continue Repairing"));
    repairButton->setMinimumSize(150, 34);

    const QColor text(31, 51, 77);
    titleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(text.name()));
    titleLabel->setFont(pointFont(13, true));
    titleLabel->setText(loc(
        "Repairing device running iOS beta version will erase all data in you device due to the reason that "
        "Apple has changed the data layout between different iOS versions. Are you sure you want to "
        "continue?"));
    for (QLabel *tip : {tipsLabel1, tipsLabel2}) {
        tip->setStyleSheet(QStringLiteral("color: %1;").arg(text.name()));
        tip->setFont(pointFont(11, false));
    }
    tipsLabel1->setText(loc("If you want to repair iOS without data loss, we suggest you:"));
    tipsLabel2->setText(loc("Prior to repair, please go to Finder on Mac > Location, and find your device to "
                            "backup. After the repair "
                            "is completed, you can restore the backup data to your device."));
    const QString link = loc("Check out how to backup device on Mac before repairing, and then restore "
                             "device from backup after the repair?");
    // The item describes one link inside the label's text. Its "Link" entry is the same string
    // that is passed as the whole text below, so the entire sentence becomes clickable, in any
    // language, without searching for a translated phrase.
    QVariantMap item;
    item.insert(QStringLiteral("Link"), link);
    item.insert(QStringLiteral("URL"), URLManager::downgradeUrl());
    item.insert(QStringLiteral("Color"), ColorManager::themeColor());
    item.insert(QStringLiteral("UnderStyle"), 1);
    item.insert(QStringLiteral("UnderColor"), ColorManager::themeColor());
    VXTLinkLabelEx::setupLinkLabel(
        tipsLabel3, link, QColor(105, 119, 135), pointFont(11, false), {item}, 4, {});
}

void DowngradeAlert::clickCancelAction()
{
    // Stored before the modal run ends, so finishResponse() is already right when runModal()
    // returns to the caller.
    m_finishResponse = -1;
    endModal(-1);
}

void DowngradeAlert::clickRepairAction()
{
    // Only this path yields 0; m_finishResponse starts at -1, so an alert that was never answered
    // counts as cancelled.
    m_finishResponse = 0;
    endModal(0);
}
