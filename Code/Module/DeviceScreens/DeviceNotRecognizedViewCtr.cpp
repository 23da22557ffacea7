/*
 * Builds a screen of four numbered remedies with pictures, a link line below them and a separate
 * Back area. loadView creates and lays out the widgets, and viewDidLoad then gives them their
 * pictures, translated texts and link, so it relies on loadView having run. Clicks on Back and on
 * the link both go to the delegate, if there is one. The Back area is not a child of the root
 * widget, which is why the destructor deletes it separately.
 */
#include "DeviceNotRecognizedViewCtr.h"

#include "private/ConnectScreenParts.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/QKColorButton.h"
#include "Controls/QKImageView.h"

#include "AppKit/LabelFactory.h"
#include "Foundation/Localizable.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace ConnectScreenParts;

DeviceNotRecognizedViewCtr::DeviceNotRecognizedViewCtr(QObject *parent)
    : ViewController(parent)
{ }

DeviceNotRecognizedViewCtr::~DeviceNotRecognizedViewCtr()
{
    // The Back area lives in the owner's box while this screen is open; it
    // goes with the screen.
    delete m_backView.data();
}

KUILinkTextField *DeviceNotRecognizedViewCtr::systemRepairTip() const
{
    return m_systemRepairTip;
}

QWidget *DeviceNotRecognizedViewCtr::leftBottomView()
{
    // Loading the view is what creates m_backView; without this call an owner that asks for the
    // area first would get null.
    view();
    return m_backView;
}

void DeviceNotRecognizedViewCtr::backBtnClicked()
{
    // The delegate is looked up at the click, so one set after the view was loaded is still
    // reached; with none the click does nothing.
    if (DeviceNotRecognizedViewCtrDelegate *delegate = m_delegate.get())
        delegate->deviceNotRecognizedViewCtrBack();
}

QWidget *DeviceNotRecognizedViewCtr::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("DeviceNotRecognizedViewCtr"));
    m_notRecognizedTitle = LabelFactory::make(root, "notRecognizedTitle",
        LabelStyle().wordWrap(true).font(GlobalFunction::getFontWithSize(16, 2)).color(textColor()));
    m_notRecognizedTitle->setAlignment(Qt::AlignCenter);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(30);
    grid->setVerticalSpacing(10);
    const QFont tipFont = GlobalFunction::getFontWithSize(12, 0);
    // Makes one column of the grid, picture in row 0 and tip in row 1, and stores both widgets
    // through the QPointer references, so that viewDidLoad can fill them later.
    auto remedy = [&](int column, const char *imageName, const char *tipName,
                      QPointer<QKImageView> &imageView, QPointer<QLabel> &tip) {
        imageView = image(root, imageName, QString(), 96, 96);
        tip = LabelFactory::make(root, tipName, LabelStyle().wordWrap(true).font(tipFont).color(tipColor()));
        tip->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // Four tips of 170 and three gaps of 30 make the grid 4 * 170 + 3 * 30 = 770 wide; with
        // the side margins of 30 the screen needs 830.
        tip->setFixedWidth(170);
        grid->addWidget(imageView, 0, column, Qt::AlignHCenter);
        grid->addWidget(tip, 1, column, Qt::AlignHCenter | Qt::AlignTop);
    };
    remedy(0, "unlockedImageView", "unlockedTip", m_unlockedImageView, m_unlockedTip);
    remedy(1, "itunesImageView", "itunesTip", m_itunesImageView, m_itunesTip);
    remedy(2, "usbImageView", "usbTip", m_usbImageView, m_usbTip);
    remedy(3, "usbLineImageView", "usbLineTip", m_usbLineImageView, m_usbLineTip);

    m_systemRepairTip = linkField(root, "systemRepairTip");
    m_systemRepairTip->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_systemRepairTip->setFixedWidth(620);

    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(30, 20, 30, 20);
    // This stretch and the equal one at the end share the spare height, which keeps the content
    // centred vertically.
    column->addStretch(1);
    column->addWidget(m_notRecognizedTitle);
    column->addSpacing(30);
    auto *gridRow = new QHBoxLayout;
    gridRow->addStretch(1);
    gridRow->addLayout(grid);
    gridRow->addStretch(1);
    column->addLayout(gridRow);
    column->addSpacing(30);
    // Centred horizontally in its superview.
    column->addWidget(m_systemRepairTip, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // The Back area, shown in the owner's bottom-left box.
    m_backView = new QWidget;
    // Has no parent until the owner places it, so an area that was never placed is still deleted
    // by the destructor.
    m_backView->setObjectName(QStringLiteral("backView"));
    auto *backLayout = new QHBoxLayout(m_backView);
    backLayout->setContentsMargins(0, 0, 0, 0);
    m_backBtn = new QKColorButton(m_backView);
    m_backBtn->setObjectName(QStringLiteral("backBtn"));
    m_backBtn->setFixedSize(100, 32);
    backLayout->addWidget(m_backBtn);
    connect(m_backBtn, &QAbstractButton::clicked, this, &DeviceNotRecognizedViewCtr::backBtnClicked);
    return root;
}

void DeviceNotRecognizedViewCtr::viewDidLoad()
{
    m_unlockedImageView->setImageNamed(QStringLiteral("unlocked"));
    m_unlockedTip->setText(
        NSLocalizedString(QStringLiteral("1. Please enter the passcode to unlock your device.")));
    m_itunesImageView->setImageNamed(QStringLiteral("iTunes"));
    m_itunesTip->setText(NSLocalizedString(QStringLiteral(
        "2. Make sure the device is plugged into this computer directly (not through a hub) and shows no "
        "message asking you to trust this computer.")));
    m_usbImageView->setImageNamed(QStringLiteral("Reconnect"));
    m_usbTip->setText(
        NSLocalizedString(QStringLiteral("3. Change another USB interface and reconnect your device.")));
    m_usbLineImageView->setImageNamed(QStringLiteral("USB"));
    m_usbLineTip->setText(NSLocalizedString(QStringLiteral("4. Replace with a new USB cable.")));
    m_notRecognizedTitle->setText(
        NSLocalizedString(QStringLiteral("No Device Detected! Please Follow the Steps Below to Try Again")));
    m_backBtn->setText(NSLocalizedString(QStringLiteral("Back")));
    GlobalFunction::setBorderColorBtn(m_backBtn);

    // The second text is the part of the sentence that becomes the link, so a translation has to
    // use the same wording in both strings.
    drawThemeLink(m_systemRepairTip,
        NSLocalizedString(
            QStringLiteral("If the device still does not connect after these steps, try to repair it "
                           "with Fix iOS System.")),
        NSLocalizedString(QStringLiteral("Fix iOS System")), [this] {
            if (DeviceNotRecognizedViewCtrDelegate *delegate = m_delegate.get())
                delegate->deviceNotRecognizedViewCtrGoToSystemRepair();
        });
}
