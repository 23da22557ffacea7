#pragma once

#include <QString>

#include <memory>

// One choice of a QKComboBox. Shared between the box and its owner (the
// owner marks the preset choice selected). Two items are equal when their
// names are.
class ComboBoxItemObject
{
public:
    static std::shared_ptr<ComboBoxItemObject> itemWithName(const QString &name);

    qint64 index = 0;
    QString name;
    bool selected = false;

    bool operator==(const ComboBoxItemObject &other) const { return name == other.name; }
};

using ComboBoxItemPtr = std::shared_ptr<ComboBoxItemObject>;
