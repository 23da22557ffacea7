#pragma once

#include <QList>
#include <QObject>

class QAbstractButton;
class QWidget;

// The frame of a window without the system's title bar: the three standard
// buttons (close, minimize, zoom/full screen) in the upper left corner of
// the title area, and, for resizable windows, thin grips along the edges
// and corners that resize it. The window system moves and resizes the
// window where it can (QWindow::startSystemResize); elsewhere the window
// follows the pointer.
class WindowFrame : public QObject
{
    Q_OBJECT
public:
    enum StandardButton { CloseButton, MiniaturizeButton, ZoomButton };
    static constexpr int kGripWidth = 5;

    // titleBarHeight: the buttons are centred vertically in it.
    WindowFrame(QWidget *window, int titleBarHeight);

    QAbstractButton *button(StandardButton which) const { return m_buttons[which]; }
    void setButtonHidden(StandardButton which, bool hidden);
    void setResizable(bool resizable);
    bool isResizable() const { return !m_grips.isEmpty(); }
    QList<QWidget *> grips() const { return m_grips; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QWidget *m_window = nullptr;
    QWidget *m_buttonBox = nullptr;
    QAbstractButton *m_buttons[3] = {nullptr, nullptr, nullptr};
    QList<QWidget *> m_grips;
    int m_titleBarHeight = 28;
};
