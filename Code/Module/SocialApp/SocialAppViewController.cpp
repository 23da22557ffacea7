#include "SocialAppViewController.h"

#include "AppShared/MainWindowCtrProtocol.h"

#include "QKDataAnalysis/VXGALogManager.h"

SocialAppViewController::SocialAppViewController(QObject *parent)
    : DeviceModuleViewController(parent)
{
}

QWidget *SocialAppViewController::loadView()
{
    return makePlaceholderPage(QStringLiteral("Backup & Restore Social App"), QStringLiteral("SocialAppView"));
}

void SocialAppViewController::backToPreviousPage()
{
    Q_EMIT showPage(m_lastViewType == 5 ? 5 : 1);
}

void SocialAppViewController::backToHomePage()
{
    if (MainWindowCtrProtocol *main = mainWindowCtr())
        main->backHome();
}

void SocialAppViewController::restoreSocialAppToDevice()
{
    VXAsyncGALog(QStringLiteral("AppSituation"), QStringLiteral("ShowDataToRestore"));
    m_beforeRestoreViewType = 6;
    Q_EMIT startRestoreWithEntity(m_entityWillRestore);
}
