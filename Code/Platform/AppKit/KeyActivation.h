#pragma once

class QKeyEvent;

// The keys that act on the focused control: Return and Enter (on the keypad
// too) and Space, pressed without Shift, Control, Alt or Meta.
class KeyActivation
{
public:
    // Return or Enter.
    static bool isReturn(const QKeyEvent *event);
    // Return, Enter or Space.
    static bool isActivation(const QKeyEvent *event);
};
