#include "RepairLinkField.h"

#include <QKeyEvent>

RepairLinkField::RepairLinkField(QWidget *parent)
    : KUILinkTextField(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void RepairLinkField::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (actionBlock() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        event->accept();
        // The block may replace this field's text or screen: run a copy.
        const std::function<void()> block = actionBlock();
        block();
        return;
    }
    KUILinkTextField::keyPressEvent(event);
}
