#pragma once

#include <QString>
#include <QVariant>

// The application's own flags: one dictionary in the user defaults under
// "keyChains", and an optional property-list file chosen by the caller.
class QKProductConfig
{
public:
    QKProductConfig() = delete;

    // Invalid QVariant for a missing key.
    static QVariant valueForKey(const QString &key);
    // An invalid value removes the key.
    static void setValue(const QVariant &value, const QString &key);

    static void setUpConfigFile(const QString &path);
    static QVariant configValueForKey(const QString &key);
    static bool setConfigValue(const QVariant &value, const QString &key);
};
