#pragma once

#include <QWidget>

#include <functional>

class WindowFrame;

// The main window's widget: without the system's title bar (the title strip
// takes its place), with the close and minimize buttons in the strip, edges
// that resize it; asks before it closes.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(int titleBarHeight, QWidget *parent = nullptr);
    WindowFrame *frame() const { return m_frame; }
    void setShouldClose(std::function<bool()> shouldClose) { m_shouldClose = std::move(shouldClose); }
    // Called when a close is accepted, before the window hides.
    void setWillClose(std::function<void()> willClose) { m_willClose = std::move(willClose); }
    // Called with true when the window is minimized, false when it comes back.
    void setMinimizedChanged(std::function<void(bool)> handler) { m_minimizedChanged = std::move(handler); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    WindowFrame *m_frame = nullptr;
    std::function<bool()> m_shouldClose;
    std::function<void()> m_willClose;
    std::function<void(bool)> m_minimizedChanged;
    bool m_minimized = false;
};
