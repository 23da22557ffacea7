/*
 * Maps an alert type and a device to a localized message, icon and button titles, and runs the
 * result as a message box. runAlert goes through runAlertWhile, which sends the unlock-and-trust
 * type to a registered handler and takes the texts of the other types from alertText. The handler
 * is the one piece of state, shared by the whole program.
 */
#include "AlertManager.h"

#include "MessageWindowController.h"

#include "AppShared/GlobalFunction.h"

#include "Handsetlink/IOSDevice.h"
#include "Foundation/Localizable.h"
#include "Foundation/ObjCFormat.h"

namespace {

// Kept inside a function so that it exists whenever a module registers at start-up, whatever the
// order in which static objects are made.
AlertManager::LockDeviceWindowHandler &lockHandler()
{
    static AlertManager::LockDeviceWindowHandler handler;
    return handler;
}

QString secondLineForModes()
{
    return NSLocalizedString(QStringLiteral("You can try \"Fix iOS System\" feature to exit current mode."));
}

} // namespace

// The new handler replaces the former one; an empty one brings back the plain box.
void AlertManager::setLockDeviceWindowHandler(LockDeviceWindowHandler handler)
{
    lockHandler() = std::move(handler);
}

AlertManager::AlertText AlertManager::alertText(const IOSDevicePtr &device, qint32 type)
{
    // A null device is allowed and gives empty texts, so a message with "%@(%@)" then shows "()".
    const QString name = device ? device->deviceName() : QString();
    const QString model = device ? device->deviceModel() : QString();
    const QString ok = NSLocalizedString(QStringLiteral("OK"));
    const QString no = NSLocalizedString(QStringLiteral("No"));
    auto oneButton = [&](const QString &message) {
        return AlertText {message, MessageIconExclamation, ok, {}};
    };
    // "No" is the right button, which the box makes its default, so Return declines. The caller
    // must test for 0, the left button, to learn that the user agreed.
    auto question = [&](const QString &message, const QString &left) {
        return AlertText {message, MessageIconQuestion, no, NSLocalizedString(left)};
    };
    // The key is localized first and filled in afterwards, so the translation tables hold the text
    // with its %@ places.
    auto format
        = [](const char *key, const QStringList &arguments) { return formatObjC(loc(key), arguments); };

    switch (type) {
    case AlertTypeConnectDevice:
        return oneButton(NSLocalizedString(QStringLiteral("Please connect the device you want to restore.")));
    case AlertTypeNeedITunes:
        return oneButton(
            format("Restoring data to %@(%@) needs to install the latest iTunes version.", {name, model}));
    case AlertTypeExitDFU:
        return oneButton(format("%@\n%@",
            {NSLocalizedString(QStringLiteral("Please exit DFU mode first.")), secondLineForModes()}));
    case AlertTypeExitRecovery:
        return oneButton(format("%@\n%@",
            {NSLocalizedString(QStringLiteral("Please Exit Recovery Mode First.")), secondLineForModes()}));
    case AlertTypeCancelRunning:
        return question(
            NSLocalizedString(QStringLiteral("The program is running. Are you sure you want to cancel?")),
            QStringLiteral("Yes"));
    case AlertTypeQuitScan:
        return question(
            NSLocalizedString(QStringLiteral(
                "Are you sure you want to quit? The scan results will not be saved after quit and it is "
                "recommended to recover the data as soon as possible.")),
            QStringLiteral("Yes"));
    case AlertTypeDisconnected:
    case AlertTypeDisconnectedAgain:
        return oneButton(
            format("\"%@(%@)\"has been disconnected. Please reconnect the device.", {name, model}));
    case AlertTypeDisconnectedShowData: {
        const QString language = NSLocalizedString(QStringLiteral("Language"));
        QStringList arguments {name, model};
        // The English text has three places: name, model and application name. For these two
        // languages just the first two are supplied, so the wording of those translations and this
        // test must change together.
        if (language != QLatin1String("Pt") && language != QLatin1String("de"))
            arguments.append(GlobalFunction::bundelName());
        return oneButton(
            format("\"%@(%@)\" has been disconnected, %@ will only display the scanned data.", arguments));
    }
    case AlertTypeRescan:
        return question(format("\"%@(%@)\" is connected. Do you want to rescan?", {name, model}),
            QStringLiteral("Rescan"));
    default:
        return {};
    }
}

qint64 AlertManager::runAlert(const IOSDevicePtr &device, qint32 type)
{
    // With no condition given, the box starts no timer and stays until the user answers it.
    return runAlertWhile(device, type, nullptr);
}

qint64 AlertManager::runAlertWhile(
    const IOSDevicePtr &device, qint32 type, std::function<bool()> stillApplies)
{
    if (type == AlertTypeUnlockAndTrust) {
        if (lockHandler()) {
            // Runs a copy, so the function stays alive even if another handler is registered while
            // its window is open.
            const LockDeviceWindowHandler handler = lockHandler();
            handler(device);
        } else {
            MessageWindowController::showMessage(
                NSLocalizedString(QStringLiteral("Looks.UnlockAndTrustDevice")), QString(),
                MessageIconExclamation, NSLocalizedString(QStringLiteral("OK")));
        }
        return 0;
    }
    // Type 4 was dealt with above. A value outside 0 to 10, such as 11, shows no box and gives the
    // same -1 as a closed one. A new type after AlertTypeRescan needs this limit moved as well as
    // a case in alertText.
    if (type < AlertTypeConnectDevice || type > AlertTypeRescan)
        return -1;
    const AlertText text = alertText(device, type);
    return MessageWindowController::showMessageWhile(text.message, QString(), text.messageIcon,
        text.rightButton, text.leftButton, std::move(stillApplies));
}
