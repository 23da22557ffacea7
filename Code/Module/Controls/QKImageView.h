#pragma once

#include "WindowDragHelper.h"

#include <QPixmap>
#include <QWidget>

// An image view: draws its image scaled proportionally into its bounds,
// centred. A drag on it moves the window. `rotationZ` (radians, positive
// counter-clockwise) turns the image about the view's centre; the spinning
// "working" indicators animate it.
class QKImageView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double rotationZ READ rotationZ WRITE setRotationZ)
public:
    explicit QKImageView(QWidget *parent = nullptr);

    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &image);
    // Loads the image by name from the resources (empty name: no image).
    void setImageNamed(const QString &name);
    QString imageName() const { return m_imageName; }

    double rotationZ() const { return m_rotationZ; }
    void setRotationZ(double radians);

    bool mouseDownCanMoveWindow() const { return m_movesWindow; }
    void setMouseDownCanMoveWindow(bool moves) { m_movesWindow = moves; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPixmap m_image;
    QString m_imageName;
    double m_rotationZ = 0;
    bool m_movesWindow = true;
    WindowDragHelper m_drag;
};

// The same view; named for the screens that use it as a window handle.
class DragImageView : public QKImageView
{
    Q_OBJECT
public:
    using QKImageView::QKImageView;
};
