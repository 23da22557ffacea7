/*
 * Paints a pixmap fitted to the widget and turned about its centre. The setters only store their
 * value and ask for a repaint, and paintEvent() works out scale and position afresh. Mouse events
 * go to the drag helper first.
 */
#include "QKImageView.h"

#include "AppKit/ImageStore.h"

#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

QKImageView::QKImageView(QWidget *parent)
    : QWidget(parent)
{ }

void QKImageView::setImage(const QPixmap &image)
{
    m_image = image;
    // Cleared so that imageName() does not go on naming an image no longer shown.
    m_imageName.clear();
    updateGeometry();
    update();
}

void QKImageView::setImageNamed(const QString &name)
{
    m_image = name.isEmpty() ? QPixmap() : ImageStore::pixmap(name, devicePixelRatioF());
    m_imageName = name;
    updateGeometry();
    update();
}

void QKImageView::setRotationZ(double radians)
{
    m_rotationZ = radians;
    update();
}

QSize QKImageView::sizeHint() const
{
    if (m_image.isNull())
        return {0, 0};
    // Device pixels become logical ones: 64 x 64 at ratio 2 gives 32 x 32.
    return (QSizeF(m_image.size()) / m_image.devicePixelRatio()).toSize();
}

void QKImageView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF natural = QSizeF(m_image.size()) / m_image.devicePixelRatio();
    // A natural size of 32 x 16 in a 100 x 100 view is drawn as 100 x 50, from (-50, -25) about
    // the moved origin.
    const QSizeF drawn = natural.scaled(size(), Qt::KeepAspectRatio);
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    if (m_rotationZ != 0)
        painter.rotate(-qRadiansToDegrees(m_rotationZ));
    painter.drawPixmap(
        QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn), m_image, QRectF(m_image.rect()));
}

void QKImageView::mousePressEvent(QMouseEvent *event)
{
    if (!m_movesWindow || !m_drag.press(this, event))
        QWidget::mousePressEvent(event);
}

void QKImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_movesWindow || !m_drag.move(this, event))
        QWidget::mouseMoveEvent(event);
}

void QKImageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_movesWindow || !m_drag.release(this, event))
        QWidget::mouseReleaseEvent(event);
}
