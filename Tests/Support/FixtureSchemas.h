#pragma once

#include <QHash>
#include <QString>

// The schemas the fixtures build databases from, by name ("sms.db",
// "AddressBook.sqlitedb", "Photos-ios14.sqlite", ...): CREATE statements only.
class FixtureSchemas
{
public:
    static QHash<QString, QString> all();
};
