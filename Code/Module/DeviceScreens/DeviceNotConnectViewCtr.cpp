/*
 * Shows the prompt to plug in a device: a marked phone picture on the left, instructions, notes
 * and a help link on the right. loadView lays out empty widgets and viewDidLoad fills in pictures
 * and texts. The line about a host service problem is the one part that changes later: it is read
 * once at load and again at each hostServiceChanged signal. A click on the link goes to the
 * delegate, which decides what to show next.
 */
#include "DeviceNotConnectViewCtr.h"

#include "private/ConnectScreenParts.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/ColorManager.h"
#include "Controls/QKImageView.h"

#include "Handsetlink/IOSDeviceManager.h"
#include "AppKit/LabelFactory.h"
#include "Foundation/Localizable.h"
#include "Foundation/ObjCFormat.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace ConnectScreenParts;

DeviceNotConnectViewCtr::DeviceNotConnectViewCtr(QObject *parent)
    : ViewController(parent)
{ }

KUILinkTextField *DeviceNotConnectViewCtr::notRecognizeURL() const
{
    return m_notRecognizeURL;
}

QWidget *DeviceNotConnectViewCtr::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("DeviceNotConnectViewCtr"));

    // The phone with the "not recognised" mark on its lower right corner.
    auto *picture = new QWidget(root);
    // This box has no layout, so its children are placed by hand. The phone covers x 0 to 150 and
    // y 5 to 255, the mark x 124 to 180 and y 190 to 246, so both fit into 190 by 260.
    picture->setFixedSize(190, 260);
    m_iphoneImageView = image(picture, "iphoneImageView", QString(), 150, 250);
    m_iphoneImageView->move(0, 5);
    // Created after the phone because later siblings are drawn on top in Qt; the other order would
    // put the mark behind the picture.
    m_markImageView = image(picture, "markImageView", QString(), 56, 56);
    m_markImageView->move(124, 190);

    m_lblTitle = LabelFactory::make(root, "lblTitle",
        LabelStyle().wordWrap(true).font(GlobalFunction::getFontWithSize(16, 2)).color(textColor()));
    m_lblTitleTip = LabelFactory::make(root, "lblTitleTip",
        LabelStyle().wordWrap(true).font(GlobalFunction::getFontWithSize(13, 0)).color(tipColor()));
    m_lblWarning = LabelFactory::make(root, "lblWarning",
        LabelStyle().wordWrap(true).font(GlobalFunction::getFontWithSize(12, 2)).color(textColor()));
    m_lblWarningTip = LabelFactory::make(root, "lblWarningTip",
        LabelStyle().wordWrap(true).font(GlobalFunction::getFontWithSize(12, 0)).color(tipColor()));
    m_notRecognizeURL = linkField(root, "notRecognizeURL");
    m_lblService = LabelFactory::make(root, "lblService",
        LabelStyle()
            .wordWrap(true)
            .font(GlobalFunction::getFontWithSize(13, 2))
            .color(ColorManager::tableViewTextDeleteColor()));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addStretch(1);
    texts->addWidget(m_lblTitle);
    texts->addWidget(m_lblTitleTip);
    texts->addSpacing(18);
    texts->addWidget(m_lblWarning);
    texts->addWidget(m_lblWarningTip);
    texts->addSpacing(18);
    texts->addWidget(m_notRecognizeURL, 0, Qt::AlignLeft);
    texts->addSpacing(12);
    texts->addWidget(m_lblService);
    texts->addStretch(1);

    auto *row = new QHBoxLayout(root);
    row->setContentsMargins(40, 20, 40, 20);
    row->addStretch(1);
    row->addWidget(picture, 0, Qt::AlignVCenter);
    row->addSpacing(50);
    row->addLayout(texts);
    row->addStretch(1);
    // The word-wrapped texts share one width, so a long translation grows downwards instead of
    // widening the row. The short "Notes:" heading is left without one.
    m_lblTitle->setFixedWidth(440);
    m_lblTitleTip->setFixedWidth(440);
    m_lblWarningTip->setFixedWidth(440);
    m_notRecognizeURL->setFixedWidth(440);
    m_lblService->setFixedWidth(440);
    return root;
}

void DeviceNotConnectViewCtr::viewDidLoad()
{
    m_iphoneImageView->setImageNamed(QStringLiteral("device1"));
    m_markImageView->setImageNamed(QStringLiteral("notRec"));
    m_lblTitle->setText(NSLocalizedString(QStringLiteral("Connect your Device to PC")));
    m_lblTitleTip->setText(formatObjC(
        NSLocalizedString(QStringLiteral(
            "%@ supports scanning SMS, contacts, pictures, WhatsApp and other data from the device…")),
        {GlobalFunction::bundelName()}));
    // Without usbmuxd no device can be reached: the screen says so, and
    // forgets it once the service answers.
    updateServiceProblem();
    // The signal only announces later changes, which is why the direct call above is needed for
    // the present state. With this screen as the receiver, Qt drops the connection when the screen
    // is destroyed.
    connect(IOSDeviceManager::shareManager(), &IOSDeviceManager::hostServiceChanged, this,
        &DeviceNotConnectViewCtr::updateServiceProblem);
    m_lblWarning->setText(NSLocalizedString(QStringLiteral("Notes:")));
    m_lblWarningTip->setText(formatObjC(QStringLiteral("%@\n%@"),
        {NSLocalizedString(QStringLiteral("1. Make sure your device's screen is unlocked;")),
            NSLocalizedString(QStringLiteral("2. Make sure the USB is connected."))}));

    // The whole line is the link.
    const QString linkText = NSLocalizedString(QStringLiteral("Device is connected but unrecognized?"));
    // The same string is passed as the full text and as the part to link.
    drawThemeLink(
        m_notRecognizeURL, linkText, linkText,
        [this] {
            // The delegate is looked up at the click, not at load, so one set later still works
            // and a missing one makes the click do nothing.
            if (DeviceNotConnectViewCtrDelegate *delegate = m_delegate.get())
                delegate->deviceNotConnectViewCtrGoToNotRecognizedView();
        },
        GlobalFunction::getFontWithSize(13, 0));
}

void DeviceNotConnectViewCtr::updateServiceProblem()
{
    // The signal is tied to the controller and not to the label, so this can be called when there
    // is no label.
    if (!m_lblService)
        return;
    const QString problem = IOSDeviceManager::shareManager()->hostServiceProblem();
    // The problem text serves as the lookup key for its translation. An empty one means no
    // problem: the old text is cleared, and hiding the label frees its room in the column.
    m_lblService->setText(problem.isEmpty() ? QString() : NSLocalizedString(problem));
    m_lblService->setVisible(!problem.isEmpty());
}
