/*
 * Creates a folder named after the udid and writes a device.json into it that describes a
 * simulated device, then returns the folder's path.
 */
#pragma once

#include "Handsetlink/IOSDevice.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// A simulated device folder with just its description.
inline QString makeDeviceFolder(const QString &parent, const QString &udid, const QString &model, int state,
    const QString &productType = QStringLiteral("iPhone14,2"))
{
    const QString folder = parent + QLatin1Char('/') + udid;
    // Creates missing parents too and accepts an existing folder.
    QDir().mkpath(folder);
    QJsonObject json;
    json.insert(QStringLiteral("udid"), udid);
    json.insert(QStringLiteral("name"), QString(QStringLiteral("Phone ") + udid));
    json.insert(QStringLiteral("model"), model);
    json.insert(QStringLiteral("productType"), productType);
    json.insert(QStringLiteral("iOSVersion"), QStringLiteral("16.1"));
    json.insert(QStringLiteral("state"), state);
    QFile file(folder + QStringLiteral("/device.json"));
    // WriteOnly truncates, so a second call with the same udid replaces the description.
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(json).toJson());
    return folder;
}
