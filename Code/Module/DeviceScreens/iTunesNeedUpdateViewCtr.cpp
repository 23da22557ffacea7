/*
 * Builds a picture with a title, a tip and a Retry button beside it. loadView() creates and places
 * the widgets, viewDidLoad() then fills in picture and texts, and a click on the button passes
 * through retryBtnClicked() to the delegate, which does the actual check.
 */
#include "iTunesNeedUpdateViewCtr.h"

#include "private/ConnectScreenParts.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/QKColorButton.h"
#include "Controls/QKImageView.h"

#include "AppKit/LabelFactory.h"
#include "Foundation/Localizable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace ConnectScreenParts;

iTunesNeedUpdateViewCtr::iTunesNeedUpdateViewCtr(QObject *parent)
    : ViewController(parent)
{ }

void iTunesNeedUpdateViewCtr::retryBtnClicked()
{
    // With no delegate set the click does nothing; this screen neither checks nor closes by
    // itself.
    if (iTunesNeedUpdateViewCtrDelegate *delegate = m_delegate.get())
        delegate->iTunesNeedUpdateViewCtrCheckiTunes();
}

QWidget *iTunesNeedUpdateViewCtr::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("iTunesNeedUpdateViewCtr"));
    // The empty name only reserves the 150 x 250 space; viewDidLoad() sets the picture.
    m_iTunesImageView = image(root, "iTunesImageView", QString(), 150, 250);
    m_lblTitle = LabelFactory::make(root, "lblTitle",
        LabelStyle().wordWrap(true).font(GlobalFunction::getFontWithSize(16, 2)).color(textColor()));
    m_lblTip = LabelFactory::make(root, "lblTip",
        LabelStyle().wordWrap(true).font(GlobalFunction::getFontWithSize(13, 0)).color(tipColor()));
    m_retryBtn = new QKColorButton(root);
    m_retryBtn->setObjectName(QStringLiteral("retryBtn"));
    m_retryBtn->setFixedSize(120, 36);
    connect(m_retryBtn, &QAbstractButton::clicked, this, &iTunesNeedUpdateViewCtr::retryBtnClicked);
    m_lblTitle->setFixedWidth(440);
    m_lblTip->setFixedWidth(440);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(10);
    texts->addStretch(1);
    texts->addWidget(m_lblTitle);
    texts->addWidget(m_lblTip);
    texts->addSpacing(20);
    texts->addWidget(m_retryBtn, 0, Qt::AlignLeft);
    texts->addStretch(1);
    // The narrowest row is 40 + 150 + 50 + 440 + 40 = 720 wide; the stretches at both ends share
    // what the window has beyond that and so keep the block centred.
    auto *row = new QHBoxLayout(root);
    row->setContentsMargins(40, 20, 40, 20);
    row->addStretch(1);
    row->addWidget(m_iTunesImageView, 0, Qt::AlignVCenter);
    row->addSpacing(50);
    row->addLayout(texts);
    row->addStretch(1);
    return root;
}

void iTunesNeedUpdateViewCtr::viewDidLoad()
{
    m_iTunesImageView->setImageNamed(QStringLiteral("device2"));
    m_lblTitle->setText(NSLocalizedString(
        QStringLiteral("Using this feature for current device requires the latest iTunes version.")));
    m_lblTip->setText(NSLocalizedString(QStringLiteral("Please upgrade your iTunes and click Retry.")));
    m_retryBtn->setText(NSLocalizedString(QStringLiteral("Retry")));
    GlobalFunction::setDefaultColorBtn(m_retryBtn);
    // The translation of the key "Language" tells which texts are in use. For "Pt" the button
    // grows from the 120 set in loadView() to 160, so this must run after the view is built.
    if (NSLocalizedString(QStringLiteral("Language")) == QLatin1String("Pt"))
        m_retryBtn->setFixedWidth(160);
}
