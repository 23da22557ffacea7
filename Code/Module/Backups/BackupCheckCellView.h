/*
 * Centres one fixed-size check box in a table cell and hands it out through an accessor.
 */
#pragma once

#include "Controls/QKCheckBoxBtn.h"

#include "QKLibrary/VXTableCellView.h"

#include <QPointer>

// A check-box cell of a backup list.
class BackupCheckCellView : public VXTableCellView
{
    Q_OBJECT
public:
    explicit BackupCheckCellView(QWidget *parent = nullptr)
        : VXTableCellView(parent)
        , m_checkBoxButton(new QKCheckBoxBtn(this))
    { }

    QKCheckBoxBtn *checkBoxButton() const { return m_checkBoxButton; }

protected:
    void layoutSubviews() override
    {
        // Integer division rounds the offsets: a 41 by 24 cell puts the box at x 13, y 5.
        m_checkBoxButton->setGeometry((width() - 14) / 2, (height() - 14) / 2, 14, 14);
    }

private:
    QPointer<QKCheckBoxBtn> m_checkBoxButton;
};
