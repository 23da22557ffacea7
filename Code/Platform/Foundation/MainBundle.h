#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// The application's own Info.plist (":/Info.plist", compiled in from Resources)
// and its other resources by name and type.
class MainBundle
{
public:
    static QVariantMap infoDictionary();
    static QVariant objectForInfoDictionaryKey(const QString &key);
    static QString stringForInfoDictionaryKey(const QString &key);
    // "CFBundleName", "CFBundleShortVersionString", "CFBundleVersion", "CFBundleIdentifier".
    static QString bundleName();
    static QString shortVersion();
    static QString bundleVersion();
    static QString bundleIdentifier();
    // Path of a resource such as ("AppleDevicesInfo", "json"): ":/AppleDevicesInfo.json",
    // empty when there is none.
    static QString pathForResource(const QString &name, const QString &type);

    // Tests: replace (or with an empty map, restore) the Info.plist values.
    static void setInfoDictionaryForTesting(const QVariantMap &info);
};
