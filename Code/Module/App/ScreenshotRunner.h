#pragma once

class MainWindowCtr;

// Developer aid: with KOVAMIR_SCREENSHOT=<file.png>[,<module type>] in the
// environment the main window is saved to the file once it shows (after
// opening that module's tile, when given) and the application quits.
class ScreenshotRunner
{
public:
    // False when the variable is not set.
    static bool startFromEnvironment(MainWindowCtr *mainCtr);
};
