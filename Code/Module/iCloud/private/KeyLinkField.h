#pragma once

#include "Controls/KUILinkTextField.h"

// A link field that the keyboard reaches: it takes the focus by Tab (and a
// click), shows the focus ring, and Return or Space runs its block as a
// click does.
class KeyLinkField : public KUILinkTextField
{
    Q_OBJECT
public:
    explicit KeyLinkField(QWidget *parent = nullptr);

    // Shows text as one link in color that runs block when enabled.
    void showLink(const QString &text, const QColor &color, std::function<void()> block);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
