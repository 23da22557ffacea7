#pragma once

#include "Controls/WindowDragHelper.h"

#include <QPixmap>
#include <QWidget>

// The strip in the main window's title area: one image drawn over its whole
// bounds. A drag on it moves the window. Callers call update() after
// changing the image (setBackImage does it for them).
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

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPixmap m_backImage;
    QString m_backImageName;
    WindowDragHelper m_drag;
};
