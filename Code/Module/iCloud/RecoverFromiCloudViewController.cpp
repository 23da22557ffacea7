#include "RecoverFromiCloudViewController.h"

#include "QKBaseLib/VXLog.h"

RecoverFromiCloudViewController::RecoverFromiCloudViewController(QObject *parent)
    : PlaceholderModuleViewController(parent)
{
}

void RecoverFromiCloudViewController::showSetup()
{
    // The sign-in page is not built yet, so there is no page to report.
    ++m_showSetupCount;
    VXLog::shared()->writeData(QStringLiteral("iCloud showSetup"));
}

QWidget *RecoverFromiCloudViewController::loadView()
{
    return makePlaceholderPage(QStringLiteral("Recover Data from iCloud"), QStringLiteral("RecoverFromiCloudView"));
}
