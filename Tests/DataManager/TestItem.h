/*
 * Builds records whose properties come from a map, so a test can give a model whatever fields it
 * needs by key. makeItem() stores the name under "name", and itemName() and itemNames() read it
 * back through valueForKey(), the lookup the models see.
 */
#pragma once

#include "Sifterkit/IOSBaseItem.h"

#include <QVariantMap>

#include <memory>

// A record whose properties are a table of values, for tests of the models.
class TestItem : public IOSBaseItem
{
public:
    explicit TestItem(QVariantMap values = {}, qint64 deleted = 0)
        : m_values(std::move(values))
    {
        setIsDeleted(deleted);
    }

    QVariant valueForKey(const QString &key) const override
    {
        // The table wins; a key it lacks goes to the base class.
        auto it = m_values.constFind(key);
        if (it != m_values.constEnd())
            return *it;
        return IOSBaseItem::valueForKey(key);
    }
    const char *className() const override { return "TestItem"; }

    QString name() const { return m_values.value(QStringLiteral("name")).toString(); }

private:
    QVariantMap m_values;
};

inline IOSBaseItemPtr makeItem(const QString &name, qint64 deleted = 0, QVariantMap values = {})
{
    // Replaces a "name" already in values, so the argument wins.
    values.insert(QStringLiteral("name"), name);
    return std::make_shared<TestItem>(std::move(values), deleted);
}

inline QString itemName(const IOSBaseItemPtr &item)
{
    // A null item gives an empty name.
    return item ? item->valueForKey(QStringLiteral("name")).toString() : QString();
}

inline QStringList itemNames(const IOSItemList &items)
{
    QStringList names;
    for (const IOSBaseItemPtr &item : items)
        names.append(itemName(item));
    return names;
}
