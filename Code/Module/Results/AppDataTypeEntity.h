#pragma once

#include "Sifterkit/IOSDataType.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

// One row of the data-type list: a group title or a data type with its count
// and check state. A QObject so a list cell can hand it back on a click.
class AppDataTypeEntity : public QObject
{
    Q_OBJECT
public:
    explicit AppDataTypeEntity(QObject *parent = nullptr);

    QString dataName;
    QString className;
    QString iconName;
    qint32 typeFlag = 0;
    bool isTitle = false;
    bool selected = false;
    qint64 count = 0;
    qint64 checkState = 0;
    QVariantMap tableSettings;
    quint64 displayType = 0;

    // 1 shifted left by typeFlag; 0 for a title row or a flag of 0 or less.
    IOSDataType type() const;
    // Rows compare by their type; all title rows are therefore equal.
    bool isEqual(const AppDataTypeEntity *other) const;
};
