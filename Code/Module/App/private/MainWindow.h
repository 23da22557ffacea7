#pragma once

#include <QWidget>
#include <functional>

// The main window's widget: asks before it closes.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    void setShouldClose(std::function<bool()> shouldClose) { m_shouldClose = std::move(shouldClose); }
    // Called with true when the window is minimized, false when it comes back.
    void setMinimizedChanged(std::function<void(bool)> handler) { m_minimizedChanged = std::move(handler); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::function<bool()> m_shouldClose;
    std::function<void(bool)> m_minimizedChanged;
    bool m_minimized = false;
};
