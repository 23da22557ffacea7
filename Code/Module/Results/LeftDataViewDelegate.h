#pragma once

#include <QtGlobal>

class AppDataTypeEntity;

// What the data-type list asks of the results screen.
class LeftDataViewDelegate
{
public:
    virtual ~LeftDataViewDelegate() = default;
    // state 0 or 1.
    virtual void selectAllCheckBoxDidChanged(qint64 state) = 0;
    virtual void tableViewSelectionDidChanged(AppDataTypeEntity *entity) = 0;
    virtual void tableViewCheckBoxDidChanged(qint64 state, AppDataTypeEntity *entity) = 0;
    // The DataDisplaySource of the scan.
    virtual quint64 dataDisplaySource() = 0;
};
