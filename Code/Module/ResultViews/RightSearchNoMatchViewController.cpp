/*
 * Builds a white view whose layout keeps one grey label centred; loadView creates the widgets, and
 * viewDidLoad then needs that label in place to set its colour, font and localized text.
 */
#include "RightSearchNoMatchViewController.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/KPMCustomColor.h"

#include "Foundation/Localizable.h"

#include <QLabel>
#include <QVBoxLayout>

RightSearchNoMatchViewController::RightSearchNoMatchViewController(QObject *parent)
    : ViewController(parent)
{ }

QWidget *RightSearchNoMatchViewController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("RightSearchNoMatchView"));
    // A child QWidget fills itself with its palette's Window colour only when this is on;
    // otherwise the parent's background would show through the white.
    root->setAutoFillBackground(true);
    QPalette pal = root->palette();
    pal.setColor(QPalette::Window, Qt::white);
    root->setPalette(pal);
    auto *layout = new QVBoxLayout(root);
    m_tipsLabel = new QLabel(root);
    m_tipsLabel->setObjectName(QStringLiteral("tipsLabel"));
    m_tipsLabel->setTextFormat(Qt::PlainText);
    m_tipsLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_tipsLabel);
    return root;
}

void RightSearchNoMatchViewController::viewDidLoad()
{
    // Changes one role in a copy, so the label's other colours stay as they were.
    QPalette pal = m_tipsLabel->palette();
    pal.setColor(QPalette::WindowText, KPMCustomColor::getRgbWithHex(QStringLiteral("#666666")));
    m_tipsLabel->setPalette(pal);
    m_tipsLabel->setFont(GlobalFunction::getFontWithSize(12, 0));
    m_tipsLabel->setText(NSLocalizedString(QStringLiteral("No results found!")));
}
