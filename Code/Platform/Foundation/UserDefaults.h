#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// User defaults over QSettings (organisation "Brennavost", application
// "Kovamir"). Thread-safe. Tests point the store at a file of their own; when
// the environment variable KOVAMIR_TESTING is set (every registered test) and
// no file was given, a fresh per-process file is used, so tests never read or
// change the user's real defaults.
//
// Nested maps and lists keep their contents and kinds. Top-level numbers and
// booleans may come back as text from the file store: read them with the
// typed getters.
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
