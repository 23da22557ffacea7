#pragma once

#include <QString>

class VXFFeedbackWindow;

// Opens the feedback window (one at a time: a second show brings the open
// one to the front).
class VXFFeedback
{
public:
    static void show();
    static QString logsPath();
    // The open window, or null.
    static VXFFeedbackWindow *window();
};
