/*
 * Shows a fixed request to unlock the device, with a picture beside the texts and a link for a
 * forgotten passcode. loadView creates and arranges the widgets without content, and viewDidLoad
 * then fills in the picture and the translated texts. The screen keeps no device and no progress
 * of its own, and its one action is opening the link's page.
 */
#include "DeviceConnectPasswordViewCtr.h"

#include "private/ConnectScreenParts.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/QKImageView.h"

#include "AppKit/LabelFactory.h"
#include "Foundation/Localizable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace ConnectScreenParts;

DeviceConnectPasswordViewCtr::DeviceConnectPasswordViewCtr(QObject *parent)
    : ViewController(parent)
{ }

KUILinkTextField *DeviceConnectPasswordViewCtr::lblTip() const
{
    return m_lblTip;
}

QWidget *DeviceConnectPasswordViewCtr::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("DeviceConnectPasswordViewCtr"));
    m_passwordImageView = image(root, "passwordImageView", QString(), 150, 250);
    m_lblTitle = LabelFactory::make(root, "lblTitle",
        LabelStyle().wordWrap(true).font(GlobalFunction::getFontWithSize(16, 2)).color(textColor()));
    m_lblNote = LabelFactory::make(root, "lblNote",
        LabelStyle().wordWrap(true).font(GlobalFunction::getFontWithSize(12, 2)).color(textColor()));
    m_lblTip = linkField(root, "lblTip");
    // Wrapped text takes its height from its width, so the title and the link get the same fixed
    // width to break their lines at. The casts give the list one element type, as the two members
    // point to different classes.
    for (QWidget *field : {static_cast<QWidget *>(m_lblTitle), static_cast<QWidget *>(m_lblTip)})
        field->setFixedWidth(440);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    // This stretch and the one after the link share the spare height, which keeps the texts
    // centred beside the picture.
    texts->addStretch(1);
    texts->addWidget(m_lblTitle);
    texts->addSpacing(24);
    texts->addWidget(m_lblNote);
    texts->addWidget(m_lblTip);
    texts->addStretch(1);

    auto *row = new QHBoxLayout(root);
    row->setContentsMargins(40, 20, 40, 20);
    row->addStretch(1);
    row->addWidget(m_passwordImageView, 0, Qt::AlignVCenter);
    row->addSpacing(60);
    row->addLayout(texts);
    row->addStretch(1);
    return root;
}

void DeviceConnectPasswordViewCtr::viewDidLoad()
{
    m_passwordImageView->setImageNamed(QStringLiteral("phone2-2"));
    m_lblTitle->setText(
        NSLocalizedString(QStringLiteral("Please Enter Screen Passcode to Unlock the Device")));
    m_lblNote->setText(NSLocalizedString(QStringLiteral("Notes:")));
    // The link's action captures nothing from the screen, so it needs neither a delegate nor the
    // device.
    drawThemeLink(
        m_lblTip,
        NSLocalizedString(
            QStringLiteral("If you forgot the lock screen passcode, then you can try Zenoa >>")),
        NSLocalizedString(QStringLiteral("Zenoa >>")), [] { openZenoa(); },
        GlobalFunction::getFontWithSize(12, 1));
}
