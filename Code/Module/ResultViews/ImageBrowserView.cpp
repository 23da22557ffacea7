/*
 * Draws one picture centred in the widget and lets the user drag the window by it. Painting,
 * imageRect() and isShownAtOwnSize() all take the geometry from placementRect(), so they agree on
 * where the picture lies. The scaled pixmap is a cache that setting an image or resizing empties
 * and the next paint refills.
 */
#include "ImageBrowserView.h"

#include <QMouseEvent>
#include <QPainter>

ImageBrowserView::ImageBrowserView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("browserView"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ImageBrowserView::setLayerContentImage(const QImage &image)
{
    m_image = image;
    // paintEvent() compares only sizes, so without this a new picture of the same size would show
    // the old pixels.
    m_scaled = QPixmap();
    update();
}

QRectF ImageBrowserView::placementRect(const QSizeF &viewSize, const QSizeF &imageSize)
{
    if (imageSize.isEmpty() || viewSize.isEmpty())
        return {};
    QSizeF drawn = imageSize;
    // A 1600 by 900 picture in an 800 by 600 view becomes 800 by 450 at (0, 75). Equal sides also
    // come here, but the scale is then at most 1, so nothing is enlarged.
    if (!(viewSize.width() > imageSize.width() && viewSize.height() > imageSize.height()))
        drawn = imageSize.scaled(viewSize, Qt::KeepAspectRatio);
    return QRectF(
        QPointF((viewSize.width() - drawn.width()) / 2, (viewSize.height() - drawn.height()) / 2), drawn);
}

QSizeF ImageBrowserView::logicalImageSize() const
{
    if (m_image.isNull())
        return {};
    const qreal ratio = m_image.devicePixelRatio() > 0 ? m_image.devicePixelRatio() : 1.0;
    return QSizeF(m_image.size()) / ratio;
}

QRectF ImageBrowserView::imageRect() const
{
    return placementRect(size(), logicalImageSize());
}

bool ImageBrowserView::isShownAtOwnSize() const
{
    const QRectF rect = imageRect();
    return !rect.isEmpty() && rect.size() == logicalImageSize();
}

void ImageBrowserView::paintEvent(QPaintEvent *)
{
    const QRectF rect = imageRect();
    if (rect.isEmpty())
        return;
    const qreal dpr = devicePixelRatioF();
    // The pixmap is made in device pixels and tagged with the ratio, which keeps it sharp on dense
    // displays.
    const QSize pixels = (rect.size() * dpr).toSize();
    if (m_scaled.isNull() || m_scaled.size() != pixels) {
        // Scaled once per size, not at every repaint.
        m_scaled = QPixmap::fromImage(m_image.size() == pixels
                ? m_image
                : m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(dpr);
    }
    QPainter painter(this);
    painter.drawPixmap(rect.topLeft(), m_scaled);
}

void ImageBrowserView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scaled = QPixmap();
}

void ImageBrowserView::mousePressEvent(QMouseEvent *event)
{
    if (!m_drag.press(this, event))
        QWidget::mousePressEvent(event);
}

void ImageBrowserView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drag.move(this, event))
        QWidget::mouseMoveEvent(event);
}

void ImageBrowserView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_drag.release(this, event))
        QWidget::mouseReleaseEvent(event);
}
