#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// User defaults over QSettings (organisation "Brennavost", application
// "Kovamir"). Tests point the store at a file of their own.
class UserDefaults
{
public:
    static UserDefaults &standard();

    QVariant objectForKey(const QString &key) const;
    void setObject(const QVariant &value, const QString &key);
    void removeObjectForKey(const QString &key);
    bool contains(const QString &key) const;

    QString stringForKey(const QString &key) const;
    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;
    void setBool(bool value, const QString &key);
    void setInteger(qint64 value, const QString &key);

    void synchronize();

    // Tests: keep the defaults in an INI file at path (empty: the normal store).
    static void setStoreFileForTesting(const QString &path);
};
