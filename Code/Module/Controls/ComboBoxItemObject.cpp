/*
 * Makes a shared, unselected choice with index 0 and the given name.
 */
#include "ComboBoxItemObject.h"

std::shared_ptr<ComboBoxItemObject> ComboBoxItemObject::itemWithName(const QString &name)
{
    auto item = std::make_shared<ComboBoxItemObject>();
    item->name = name;
    return item;
}
