#include "TitleBarView.h"

#include "AppKit/ImageStore.h"

#include <QMouseEvent>
#include <QPainter>

TitleBarView::TitleBarView(QWidget *parent)
    : QWidget(parent)
{
}

void TitleBarView::setBackImage(const QPixmap &image)
{
    m_backImage = image;
    m_backImageName.clear();
    update();
}

void TitleBarView::setBackImageNamed(const QString &name)
{
    m_backImageName = name;
    m_backImage = ImageStore::pixmap(name);
    update();
}

void TitleBarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_backImageName.isEmpty()) {
        painter.drawPixmap(rect(), ImageStore::pixmap(m_backImageName, size(), devicePixelRatioF()));
    } else if (!m_backImage.isNull()) {
        painter.drawPixmap(QRectF(rect()), m_backImage, QRectF(m_backImage.rect()));
    }
}

void TitleBarView::mousePressEvent(QMouseEvent *event)
{
    if (!m_drag.press(this, event))
        QWidget::mousePressEvent(event);
}

void TitleBarView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drag.move(this, event))
        QWidget::mouseMoveEvent(event);
}

void TitleBarView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_drag.release(this, event))
        QWidget::mouseReleaseEvent(event);
}
