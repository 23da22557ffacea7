#include "RecoverFromiCloudViewController.h"

#include "LoginViewController.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/Localizable.h"

#include <QPushButton>
#include <QVBoxLayout>

RecoverFromiCloudViewController::RecoverFromiCloudViewController(QObject *parent)
    : PlaceholderModuleViewController(parent)
{ }

void RecoverFromiCloudViewController::showSetup()
{
    ++m_showSetupCount;
    VXLog::shared()->writeData(QStringLiteral("iCloud showSetup"));
}

LoginViewController *RecoverFromiCloudViewController::loginViewController() const
{
    return m_login.data();
}

void RecoverFromiCloudViewController::setHomeButtonEnabled(bool enabled)
{
    if (m_homeButton)
        m_homeButton->setEnabled(enabled);
}

QWidget *RecoverFromiCloudViewController::loadView()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("RecoverFromiCloudView"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_homeButton = new QPushButton(NSLocalizedString(QStringLiteral("Module-Home")), page);
    m_homeButton->setObjectName(QStringLiteral("homeButton"));
    m_homeButton->setCursor(Qt::PointingHandCursor);
    connect(m_homeButton, &QPushButton::clicked, this, [this] { goHome(); });
    auto *top = new QHBoxLayout;
    top->setContentsMargins(40, 20, 40, 0);
    top->addWidget(m_homeButton);
    top->addStretch(1);
    layout->addLayout(top);

    m_login = new LoginViewController(this);
    m_login->setBackActionBlock([this] { goHome(); });
    layout->addWidget(m_login->view(), 1);
    m_login->changeParentVCUI(this);
    return page;
}
