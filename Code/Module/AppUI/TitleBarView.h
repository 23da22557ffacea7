#pragma once

#include "Controls/WindowDragHelper.h"

#include <QPixmap>
#include <QWidget>

// The strip in the main window's title area: one image drawn over its whole
// bounds. A drag on it moves the window; the move starts once the pointer has
// travelled the drag distance, so a press alone leaves the window system's
// click handling alone and a double click arrives. A double click maximizes
// the window and a second one restores it, as title bars do. Callers call
// update() after changing the image (setBackImage does it for them).
class TitleBarView : public QWidget
{
    Q_OBJECT
public:
    explicit TitleBarView(QWidget *parent = nullptr);

    QPixmap backImage() const { return m_backImage; }
    void setBackImage(const QPixmap &image);
    // The image by name, drawn sharp at the strip's size.
    void setBackImageNamed(const QString &name);
    QString backImageName() const { return m_backImageName; }

    static constexpr bool mouseDownCanMoveWindow() { return true; }
    // Maximizes the strip's window, or restores it when it is maximized.
    void toggleMaximized();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QPixmap m_backImage;
    QString m_backImageName;
    WindowDragHelper m_drag;
    QPoint m_pressed; // where the left button went down (global)
    bool m_armed = false; // pressed, not moving the window yet
};
