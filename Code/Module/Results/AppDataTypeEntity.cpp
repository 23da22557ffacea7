/*
 * Derives a row's one-bit type mask from its flag number and compares rows by that mask.
 */
#include "AppDataTypeEntity.h"

AppDataTypeEntity::AppDataTypeEntity(QObject *parent)
    : QObject(parent)
{ }

IOSDataType AppDataTypeEntity::type() const
{
    // Flags from 64 up also give 0, which keeps the shift between 1 and 63; flag 5 gives 32.
    if (typeFlag <= 0 || typeFlag >= 64)
        return 0;
    return IOSDataType(1) << typeFlag;
}

bool AppDataTypeEntity::isEqual(const AppDataTypeEntity *other) const
{
    return other && other->type() == type();
}
