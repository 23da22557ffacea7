#pragma once

#include "QKLibrary/VXTableCellView.h"

class QKCheckBoxBtn;

// The cell of a list's check column: one check box, 14 by 14 points,
// vertically centred at leadingConstraint from the leading edge. The list
// configures the box for each row.
class RightCheckCellView : public VXTableCellView
{
    Q_OBJECT
public:
    explicit RightCheckCellView(QWidget *parent = nullptr);

    QKCheckBoxBtn *checkButton() const { return m_checkButton; }
    int leadingConstraint() const { return m_leading; }
    void setLeadingConstraint(int leading);

protected:
    void layoutSubviews() override;

private:
    QKCheckBoxBtn *m_checkButton = nullptr;
    int m_leading = 14;
};
