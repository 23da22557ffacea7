#pragma once

class MainWindowCtr;

// Developer aid: with KOVAMIR_SCREENSHOT=<file.png>[,<what>] in the
// environment the main window is saved to the file once it shows and the
// application quits. <what>: a module type (its tile is opened first),
// "menu" (the application menu open), "about", "update" (the update dialog with a
// sample version), "feedback" (the feedback window with sample text) or
// "desktop" (the screen around the window, window-manager frame included),
// "keyboard-home" (a tile focused from the keyboard) or "keyboard-message"
// (a question box over the window, its left button focused by Shift+Tab).
class ScreenshotRunner
{
public:
    // False when the variable is not set.
    static bool startFromEnvironment(MainWindowCtr *mainCtr);
};
