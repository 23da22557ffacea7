/*
 * Fills the update library's shared configuration with this application's look, product name and
 * version comparison, then runs a check. startCheckUpdate calls configure before it makes the
 * check object, so each check starts from the current colours. The settings travel through the one
 * shared VXTConfigManager, not through the check object. For a second-brand mark, configure also
 * sets the server that secondBrandServer reads from the user defaults.
 */
#include "UpdateManager.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/ColorManager.h"

#include "Renewpane/VXTConfigManager.h"
#include "Renewpane/VXTUpdateManager.h"
#include "Foundation/MainBundle.h"
#include "Foundation/UserDefaults.h"

namespace {

const QColor kHoverBlue(8, 130, 224);
const QColor kLightGrey(221, 221, 221);
const QColor kTitleBarShadow(218, 218, 218);

} // namespace

UpdateManager::UpdateManager(QObject *parent)
    : QObject(parent)
{ }

QString UpdateManager::secondBrandServer(const QString &webMark)
{
    if (webMark.compare(QLatin1String("Pellowarden"), Qt::CaseInsensitive) == 0)
        return UserDefaults::standard().stringForKey(QStringLiteral("PellowardenUpdateCheckURL"));
    if (webMark.compare(QLatin1String("tarnvalesoft"), Qt::CaseInsensitive) == 0)
        return UserDefaults::standard().stringForKey(QStringLiteral("TarnvalesoftUpdateCheckURL"));
    return QString();
}

void UpdateManager::startCheckUpdate(bool silent)
{
    configure();
    // deleteLater keeps the previous check object alive until control is back in the event loop,
    // so a check that is still on the call stack is not destroyed under itself. Being a child of
    // this manager, the last one goes with it.
    if (m_updateManager)
        m_updateManager->deleteLater();
    m_updateManager = new VXTUpdateManager(this);
    m_updateManager->startCheckUpdate(silent);
}

void UpdateManager::configure()
{
    VXTConfigManager *config = VXTConfigManager::shared();
    const QColor theme = ColorManager::themeColor();
    const QColor grey(128, 128, 128); // the platform's grey (0.5)
    config->setThemeColor(theme);
    config->setWindowBgColor(Qt::white);
    config->setTitleColor(Qt::black);
    config->setTextColor(grey);
    config->setBorderColor(ColorManager::textFieldBorderColor());
    config->setProgressColor(theme);
    config->setProgressBackgroundColor(ColorManager::progressBackgroundColor());
    config->setWindowTitleBarColor(Qt::white);
    config->setWindowTitleBarShadowColor(kTitleBarShadow);
    config->setWindowTitleBarHeight(24);
    config->setButtonCornerRadius(2);
    const QString mark = MainBundle::stringForInfoDictionaryKey(QStringLiteral("WebMark"));
    // These are the same two marks that secondBrandServer knows. A mark added there must be added
    // here too, or its server is never handed over. For other marks the brand flag and the server
    // are left as they were.
    const bool secondBrand = mark.compare(QLatin1String("Pellowarden"), Qt::CaseInsensitive) == 0
        || mark.compare(QLatin1String("tarnvalesoft"), Qt::CaseInsensitive) == 0;
    if (secondBrand) {
        config->setIsPellowarden(true);
        config->setSeverURL(secondBrandServer(mark));
    }
    config->setLeftButtonColors({Qt::white, kHoverBlue, kHoverBlue, Qt::white});
    config->setLeftButtonBorderColors({theme, Qt::white, kHoverBlue, kLightGrey});
    config->setLeftButtonTitleColors({theme, Qt::white, Qt::white, kLightGrey});
    config->setRightButtonColors({theme, kHoverBlue, kHoverBlue, kLightGrey});
    config->setRightButtonTitleColors({Qt::white, Qt::white, Qt::white, grey});
    // The library gets the function itself, so versions are compared by the application's own
    // rule.
    config->setVersionComparator(&GlobalFunction::compareVersion);
    config->setProductName(GlobalFunction::bundelName());
}
