#include "SocialAppViewController.h"

SocialAppViewController::SocialAppViewController(QObject *parent)
    : DeviceModuleViewController(parent)
{
}

QWidget *SocialAppViewController::loadView()
{
    return makePlaceholderPage(QStringLiteral("Backup & Restore Social App"), QStringLiteral("SocialAppView"));
}
