/*
 * Plays three services of a device, each as a loop on one channel that reads a property list, acts
 * on its command and mostly answers with another. The loops end when the server stops, when a read
 * or write fails, or on a command that closes the service. Notifications come from the registry
 * and app data from the backend's device JSON. What a host observes is kept in the loop itself and
 * is gone with the connection.
 */
#include "SmallServices.h"

#include "LoopbackChannel.h"
#include "LoopbackContext.h"
#include "LoopbackRegistry.h"

#include "Handsetlink/SimulatedDeviceBackend.h"
#include "QKBaseLib/VXLog.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

namespace SmallServices {

namespace {

bool reply(LoopbackChannel &channel, const QVariantMap &message)
{
    return channel.writePlist(message, PropertyList::Format::Xml);
}

// One installed app as the installation service lists it.
QVariantMap appEntry(const QJsonObject &app)
{
    // A key missing from the JSON gives an empty string here and 0 for the sizes below. Sizes are
    // read as doubles, which hold whole numbers exactly up to 2^53.
    const QString name = app.value(QLatin1String("name")).toString();
    const QString version = app.value(QLatin1String("version")).toString();
    return {
        {QStringLiteral("ApplicationType"), QStringLiteral("User")},
        {QStringLiteral("CFBundleIdentifier"), app.value(QLatin1String("identifier")).toString()},
        {QStringLiteral("CFBundleDisplayName"), name},
        {QStringLiteral("CFBundleName"), name},
        {QStringLiteral("CFBundleShortVersionString"), version},
        {QStringLiteral("CFBundleVersion"), version},
        {QStringLiteral("StaticDiskUsage"), qint64(app.value(QLatin1String("appSize")).toDouble())},
        {QStringLiteral("DynamicDiskUsage"), qint64(app.value(QLatin1String("documentSize")).toDouble())},
    };
}

// Keeps the identifier whether it was asked for or not, because Lookup keys its result by it. With
// the attributes CFBundleVersion and Foo the entry shrinks to identifier and version: a key the
// entry lacks is left out, not sent empty.
QVariantMap onlyAttributes(const QVariantMap &entry, const QVariantList &attributes)
{
    if (attributes.isEmpty())
        return entry;
    QVariantMap chosen {
        {QStringLiteral("CFBundleIdentifier"), entry.value(QStringLiteral("CFBundleIdentifier"))}};
    for (const QVariant &attribute : attributes) {
        const QString key = attribute.toString();
        if (entry.contains(key))
            chosen.insert(key, entry.value(key));
    }
    return chosen;
}

} // namespace

// Serves both directions in one loop: it relays what was posted since the last pass, then waits
// briefly for a request from the host.
void runNotificationProxy(LoopbackContext &context, LoopbackChannel &channel, quint32 deviceId)
{
    LoopbackRegistry &registry = *context.registry;
    QSet<QString> observed;
    // Starting at the current count leaves out what was posted before this connection.
    qint64 next = registry.notificationCount();
    // The host keeps this connection for as long as it works with the
    // device, so it has no idle limit; it ends when the host hangs up.
    while (!context.stopping.load() && !channel.isClosed()) {
        // The zero leaves the waiting to waitReadable below. A name that is not observed yet is
        // dropped for good, since the position has moved past it when the host starts to observe.
        const QStringList posted = registry.notificationsSince(deviceId, &next, 0);
        for (const QString &name : posted) {
            if (observed.contains(name)
                && !reply(channel,
                    {{QStringLiteral("Command"), QStringLiteral("RelayNotification")},
                        {QStringLiteral("Name"), name}}))
                return;
        }
        // Without a request the loop goes back to the top, so a posted notification is held up by
        // about one such wait at most.
        if (!channel.waitReadable(200))
            continue;
        QVariant value;
        // The idle timeout covers only a message that has begun to arrive, not the silence between
        // messages.
        if (!channel.readPlist(&value, context.idleTimeoutMs, context.maxMessageBytes))
            return;
        const QVariantMap request = value.toMap();
        const QString command = request.value(QStringLiteral("Command")).toString();
        const QString name = request.value(QStringLiteral("Name")).toString();
        // A command that matches none of these is passed over without an answer.
        if (command == QLatin1String("ObserveNotification")) {
            // A set, so observing a name twice still relays it once.
            observed.insert(name);
        } else if (command == QLatin1String("PostNotification")) {
            // A post by the host goes to the log only; it is neither answered nor relayed from
            // here.
            VXLog::shared()->writeData(
                QStringLiteral("loopback device %1: the host posts %2").arg(deviceId).arg(name));
        } else if (command == QLatin1String("Shutdown")) {
            // The outcome of the write does not matter, as the connection ends either way.
            reply(channel, {{QStringLiteral("Command"), QStringLiteral("ProxyDeath")}});
            return;
        }
    }
}

void runInstallationProxy(LoopbackContext &context, LoopbackChannel &channel, quint32 deviceId)
{
    // Looked up once for the whole connection. For an unknown id the loop is never entered and the
    // function returns without sending anything.
    const IOSDevicePtr device = context.registry->deviceForId(deviceId);
    while (device && !context.stopping.load()) {
        QVariant value;
        if (!channel.readPlist(&value, context.idleTimeoutMs, context.maxMessageBytes))
            return;
        const QVariantMap request = value.toMap();
        const QString command = request.value(QStringLiteral("Command")).toString();
        const QVariantMap options = request.value(QStringLiteral("ClientOptions")).toMap();
        const QVariantList attributes = options.value(QStringLiteral("ReturnAttributes")).toList();
        const QString type = options.value(QStringLiteral("ApplicationType")).toString();
        // Asked for anew with each request, not kept from one request to the next.
        const QJsonArray apps = context.backend->deviceJson(*device).value(QLatin1String("apps")).toArray();
        // Built before the command is examined because Browse and Lookup both draw on it. For
        // another ApplicationType, such as System, it stays empty, and the request still succeeds
        // with no apps.
        QVariantList list;
        // Every app of device.json is a user app.
        if (type.isEmpty() || type == QLatin1String("User") || type == QLatin1String("Any")) {
            for (const QJsonValue &app : apps)
                list.append(onlyAttributes(appEntry(app.toObject()), attributes));
        }
        bool ok = true;
        if (command == QLatin1String("Browse")) {
            // The whole list goes out as one portion, then a separate message closes the answer.
            // With three apps, CurrentAmount and Total are both 3 and CurrentIndex is 0.
            ok = reply(channel,
                     {{QStringLiteral("Status"), QStringLiteral("BrowsingApplications")},
                         {QStringLiteral("CurrentList"), list}, {QStringLiteral("CurrentIndex"), 0},
                         {QStringLiteral("CurrentAmount"), list.size()},
                         {QStringLiteral("Total"), list.size()}, {QStringLiteral("PercentComplete"), 100}})
                && reply(channel, {{QStringLiteral("Status"), QStringLiteral("Complete")}});
        } else if (command == QLatin1String("Lookup")) {
            // Without BundleIDs every listed app is returned. An identifier that is not installed
            // is simply absent from the result, and of two entries with the same identifier the
            // later one stays.
            const QVariantList wanted = options.value(QStringLiteral("BundleIDs")).toList();
            QVariantMap found;
            for (const QVariant &entry : std::as_const(list)) {
                const QString id = entry.toMap().value(QStringLiteral("CFBundleIdentifier")).toString();
                if (wanted.isEmpty() || wanted.contains(id))
                    found.insert(id, entry);
            }
            ok = reply(channel,
                {{QStringLiteral("LookupResult"), found},
                    {QStringLiteral("Status"), QStringLiteral("Complete")}});
        } else {
            // An unknown command costs the host only this error; the connection stays open for the
            // next one.
            ok = reply(channel,
                {{QStringLiteral("Error"), QStringLiteral("UnknownCommand")},
                    {QStringLiteral("Status"), QStringLiteral("Complete")}});
        }
        if (!ok)
            return;
    }
}

void runDiagnosticsRelay(LoopbackContext &context, LoopbackChannel &channel, quint32 deviceId)
{
    // As with the installation service, an unknown id ends the connection without an answer.
    const IOSDevicePtr device = context.registry->deviceForId(deviceId);
    while (device && !context.stopping.load()) {
        QVariant value;
        if (!channel.readPlist(&value, context.idleTimeoutMs, context.maxMessageBytes))
            return;
        const QString request = value.toMap().value(QStringLiteral("Request")).toString();
        if (request == QLatin1String("Restart")) {
            // The device answers, then goes away and comes back.
            reply(channel, {{QStringLiteral("Status"), QStringLiteral("Success")}});
            context.backend->restartDevice(device->UDID());
            return;
        }
        bool ok = true;
        if (request == QLatin1String("Goodbye")) {
            reply(channel, {{QStringLiteral("Status"), QStringLiteral("Success")}});
            return;
        } else if (request == QLatin1String("MobileGestalt")) {
            // Status appears on two levels: inside for the gestalt query, outside for the request
            // as a whole. The content is fixed and does not depend on the request's other fields.
            const QVariantMap gestalt {{QStringLiteral("PasswordConfigured"), true},
                {QStringLiteral("Status"), QStringLiteral("Success")}};
            ok = reply(channel,
                {{QStringLiteral("Status"), QStringLiteral("Success")},
                    {QStringLiteral("Diagnostics"),
                        QVariantMap {{QStringLiteral("MobileGestalt"), gestalt}}}});
        } else {
            // Only Restart and Goodbye close the connection; an unknown request is answered and
            // the loop goes on.
            ok = reply(channel, {{QStringLiteral("Status"), QStringLiteral("UnknownRequest")}});
        }
        if (!ok)
            return;
    }
}

} // namespace SmallServices
