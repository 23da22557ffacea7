#pragma once

#include <QRect>
#include <QString>

#include <optional>

class QWidget;

// Where the main window opens: the size, position and maximized state it had
// when it was last closed, kept in the settings store (QKProductConfig) under
// "MainWindowFrame" as a dictionary with "x", "y", "width", "height" (the
// window's normal frame, also while it is maximized) and "maximized".
// Nothing stored (the first run): the window keeps its default size.
class MainWindowFrame
{
public:
    MainWindowFrame() = delete;

    static const QString kStoreKey;

    struct Frame
    {
        QRect normal;
        bool maximized = false;
    };

    // The stored frame; nothing when none is stored or it is unreadable.
    static std::optional<Frame> stored();
    static void store(const Frame &frame);
    // The frame of the window as it is now.
    static Frame frameOf(const QWidget *window);
    static void save(const QWidget *window) { store(frameOf(window)); }

    // Gives the window, before it shows, the stored frame: never smaller
    // than its minimum size nor larger than the screen it opens on (unless
    // the minimum is), at the stored position only where its title strip
    // (the top titleBarHeight pixels) is still on a screen, maximized when
    // it was. Answers whether a frame was stored.
    static bool restore(QWidget *window, int titleBarHeight);
};
