/*
 * Prepares the feedback library's shared configuration with colours, sizes, addresses and facts
 * about the product and the connected device, then opens its window. Nothing is kept here: the
 * values are gathered afresh on each call, so a device connected since the last call is taken into
 * account. The configuration has to be complete before the window is shown.
 */
#include "Feedback.h"

#include "AppShared/GlobalFunction.h"
#include "AppShared/URLManager.h"
#include "Controls/ColorManager.h"

#include "QKFeedback/VXFConfigManager.h"
#include "QKFeedback/VXFFeedback.h"
#include "Handsetlink/IOSDeviceManager.h"
#include "Foundation/MainBundle.h"

#include <QGuiApplication>
#include <QPalette>

void Feedback::show()
{
    const QColor theme = ColorManager::themeColor();
    const QColor hoverBlue(8, 130, 224);
    const QColor lightGrey(221, 221, 221);
    // A dark grey: 0.2 * 255 = 51 in each channel.
    const QColor darkText = QColor::fromRgbF(0.2f, 0.2f, 0.2f);
    // Needed for one value only, the Midlight border of the add-image button, which therefore
    // follows the desktop's palette while the other colours do not.
    const QPalette palette = QGuiApplication::palette();
    const QColor grey(128, 128, 128); // the platform's grey (0.5)

    VXFConfigManager *config = VXFConfigManager::shared();
    config->setProductID(MainBundle::stringForInfoDictionaryKey(QStringLiteral("pid")));
    config->setLogsPath(GlobalFunction::logsPath()); // the folder of the log file
    config->setThemeColor(theme);
    config->setTitleColor(darkText);
    config->setSubtitleColor(darkText);
    config->setTextColor(darkText);
    config->setErrorColor(QColor(255, 132, 27));
    config->setBorderColor(ColorManager::textFieldBorderColor());
    config->setPlaceHolderColor(grey);
    config->setWindowBgColor(Qt::white);
    config->setWindowTitleBarColor(Qt::white);
    config->setWindowTitleBarShadowColor(QColor(218, 218, 218));
    config->setWindowTitleBarHeight(28);
    config->setButtonCornerRadius(2);
    config->setCircleProgressBgColor(ColorManager::progressBackgroundColor());
    config->setCircleProgressColor(theme);
    config->setTitleFontSize(14);
    config->setSubtitleFontSize(12);
    config->setTextFontSize(12);
    config->setOkImageName(QStringLiteral("ok"));
    config->setExclamationImageName(QStringLiteral("exclamation"));
    config->setCheckBoxImageName(QStringLiteral("feedback"));
    config->setProductSupportUrl(URLManager::supportURL());
    config->setIsSablewynSite(GlobalFunction::brandName() == 4);
    // Only the first device in the list is described. With none connected both setters are
    // skipped, so this call adds no model or iOS version.
    const QList<IOSDevicePtr> devices = IOSDeviceManager::shareManager()->devices();
    if (!devices.isEmpty()) {
        config->setDeviceType(devices.first()->deviceModel());
        config->setIOSVersion(devices.first()->iOSVersion());
    }
    // The button lists pair up by position: in the left button's lists, for example, the second
    // entries put a white title on the blue fill.
    config->setSubmitButtonColors({theme, hoverBlue, hoverBlue, lightGrey});
    config->setSubmitButtonTitleColors({Qt::white});
    config->setLeftButtonColors({Qt::white, hoverBlue, hoverBlue, Qt::white});
    config->setLeftButtonBorderColors({theme, Qt::white, hoverBlue, lightGrey});
    config->setLeftButtonTitleColors({theme, Qt::white, Qt::white, lightGrey});
    config->setRightButtonColors({theme, hoverBlue, hoverBlue, lightGrey});
    config->setRightButtonTitleColors({Qt::white});
    config->setAddImgButtonTitleColors({Qt::black, Qt::white, Qt::white, lightGrey});
    config->setAddImgButtonColors({Qt::transparent, theme, hoverBlue, lightGrey});
    config->setAddImgButtonBorderColors({palette.color(QPalette::Midlight), theme, hoverBlue, lightGrey});
    config->setTempPath(GlobalFunction::getTempDir());
    // Comes last, after every setter above has run.
    VXFFeedback::show();
}
