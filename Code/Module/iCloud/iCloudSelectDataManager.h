#pragma once

#include "iCloudSelectViewController.h"

#include <QPointer>

// Tells the iCloud module from which page a download starts: the data-type
// picker's choice when it was the page before, else nothing.
class iCloudSelectDataManager
{
public:
    void setPreviousVC(QObject *page) { m_previousVC = page; }
    QObject *previousVC() const { return m_previousVC; }
    qint32 selectType() const
    {
        if (auto *picker = qobject_cast<iCloudSelectViewController *>(m_previousVC.data()))
            return picker->selectType();
        return 0;
    }

private:
    QPointer<QObject> m_previousVC;
};
