/*
 * Classifies key presses; isActivation() extends isReturn() with Space, and a null event matches
 * neither.
 */
#include "KeyActivation.h"

#include <QKeyEvent>

namespace {
// The keypad's Enter carries KeypadModifier, so that bit is ignored.
bool plain(const QKeyEvent *event)
{
    return (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}
} // namespace

bool KeyActivation::isReturn(const QKeyEvent *event)
{
    return event && plain(event) && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
}

bool KeyActivation::isActivation(const QKeyEvent *event)
{
    return event && (isReturn(event) || (plain(event) && event->key() == Qt::Key_Space));
}
