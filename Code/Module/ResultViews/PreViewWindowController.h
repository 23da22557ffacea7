#pragma once

#include "AppKit/WindowController.h"

#include <QPointer>
#include <QRect>

class QWidget;

// The window in which the image browser runs modally: frameless, dark, over
// the application's main window. Closing it however it is closed (its
// browser's close button, Escape) ends its modal run; the browser lives on
// with its opener.
class PreViewWindowController : public WindowController
{
    Q_OBJECT
public:
    explicit PreViewWindowController(QObject *parent = nullptr);
    ~PreViewWindowController() override;

    // Gives the window the frame of the application's main window (the
    // visible window named "MainWindow", else the active window, else the
    // middle of the screen).
    void setFrameOfMainWindow();
    static QRect mainWindowFrame();

    // Makes view the window's content, filling it, with the keyboard focus.
    void setContentView(QWidget *view);
    QWidget *contentView() const { return m_contentView; }

protected:
    QDialog *loadWindow() override;

private:
    QPointer<QWidget> m_contentView;
};
