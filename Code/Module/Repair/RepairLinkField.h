#pragma once

#include "Controls/KUILinkTextField.h"

// A link field of the repair screens that the keyboard reaches: it takes
// focus with Tab (and a click), shows the focus ring, and Return, Enter or
// Space run its action block.
class RepairLinkField : public KUILinkTextField
{
    Q_OBJECT
public:
    explicit RepairLinkField(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
