/*
 * Passes a key's final release to the stored block; the repeats of a held key are dropped.
 */
#include "QKKeyEventTextField.h"

#include <QKeyEvent>

QKKeyEventTextField::QKKeyEventTextField(QWidget *parent)
    : QLineEdit(parent)
{ }

void QKKeyEventTextField::keyReleaseEvent(QKeyEvent *event)
{
    QLineEdit::keyReleaseEvent(event);
    if (event->isAutoRepeat())
        return;
    if (m_keyUpAction)
        m_keyUpAction(this, event->key());
}
