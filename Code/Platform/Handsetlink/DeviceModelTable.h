#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// The device-model table: product type ("iPhone10,3") to model name
// ("iPhone X"). The file is a JSON object from product type to name; an array
// of {"productType", "name"} objects, or either form under "devices", is read
// too. A document without a single entry is not a table.
class DeviceModelTable
{
public:
    using Map = QHash<QString, QString>;

    static std::optional<Map> parse(const QByteArray &json);
    static std::optional<Map> load(const QString &path);
};
