#pragma once

#include "Controls/WindowDragHelper.h"

#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

// The picture of the image browser. A picture smaller than the view in both
// directions is drawn at its own size, centred; any other is scaled down to
// fit, keeping its proportions. Dragging on the picture moves the window.
class ImageBrowserView : public QWidget
{
    Q_OBJECT
public:
    explicit ImageBrowserView(QWidget *parent = nullptr);

    // A null image empties the view.
    void setLayerContentImage(const QImage &image);
    QImage layerContentImage() const { return m_image; }

    bool mouseDownCanMoveWindow() const { return true; }

    // Where a picture of imageSize is drawn in a view of viewSize (both in
    // logical pixels): centred at its own size when the view is strictly
    // wider and taller, else scaled to fit, centred.
    static QRectF placementRect(const QSizeF &viewSize, const QSizeF &imageSize);
    // Whether the picture is shown at its own size now.
    bool isShownAtOwnSize() const;
    // The picture's rectangle in the view (empty without a picture).
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QSizeF logicalImageSize() const;

    QImage m_image;
    QPixmap m_scaled; // the picture at its drawn size, made on demand
    WindowDragHelper m_drag;
};
