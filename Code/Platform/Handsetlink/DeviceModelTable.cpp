#include "DeviceModelTable.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString firstString(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString())
            return value.toString().trimmed();
    }
    return {};
}

void readArray(const QJsonArray &array, DeviceModelTable::Map &map)
{
    for (const QJsonValue &entry : array) {
        const QJsonObject object = entry.toObject();
        const QString type = firstString(object, {"productType", "ProductType", "product_type"});
        const QString name = firstString(object, {"name", "Name", "modelName", "deviceName"});
        if (!type.isEmpty() && !name.isEmpty())
            map.insert(type, name);
    }
}

void readObject(const QJsonObject &object, DeviceModelTable::Map &map)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            continue;
        const QString name = it.value().toString().trimmed();
        if (!it.key().trimmed().isEmpty() && !name.isEmpty())
            map.insert(it.key().trimmed(), name);
    }
}

} // namespace

std::optional<DeviceModelTable::Map> DeviceModelTable::parse(const QByteArray &json)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;

    Map map;
    if (doc.isArray()) {
        readArray(doc.array(), map);
    } else if (doc.isObject()) {
        const QJsonObject root = doc.object();
        const QJsonValue devices = root.value(QLatin1String("devices"));
        if (devices.isArray())
            readArray(devices.toArray(), map);
        else if (devices.isObject())
            readObject(devices.toObject(), map);
        else
            readObject(root, map);
    }
    if (map.isEmpty())
        return std::nullopt;
    return map;
}

std::optional<DeviceModelTable::Map> DeviceModelTable::load(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A model table is small; refuse anything absurd rather than parse it.
    if (file.size() > 16 * 1024 * 1024)
        return std::nullopt;
    return parse(file.readAll());
}
