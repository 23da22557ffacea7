/*
 * Draws one image over the strip and tells a window drag from a click or double click. A press
 * only records its point and arms the strip; the first move past the drag distance disarms it and
 * hands the recorded point to the drag helper, which is then offered the later moves and the
 * release. The image is held either as a pixmap or by name, and painting prefers the name.
 */
#include "TitleBarView.h"

#include "AppKit/ImageStore.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

TitleBarView::TitleBarView(QWidget *parent)
    : QWidget(parent)
{ }

void TitleBarView::setBackImage(const QPixmap &image)
{
    m_backImage = image;
    // Painting looks at the name first, so a name left here would keep the earlier named image on
    // screen.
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
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = event->globalPosition().toPoint();
    m_armed = true;
    event->accept();
}

void TitleBarView::mouseMoveEvent(QMouseEvent *event)
{
    const int travelled = (event->globalPosition().toPoint() - m_pressed).manhattanLength();
    if (m_armed && (event->buttons() & Qt::LeftButton) && travelled >= QApplication::startDragDistance()) {
        // Disarmed first, so one press starts at most one drag.
        m_armed = false;
        m_drag.start(this, m_pressed);
    }
    if (!m_drag.move(this, event))
        QWidget::mouseMoveEvent(event);
}

void TitleBarView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_armed = false;
    if (!m_drag.release(this, event))
        QWidget::mouseReleaseEvent(event);
}

void TitleBarView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The button is still down here; moving it must not drag the window that is being maximized or
    // restored.
    m_armed = false;
    toggleMaximized();
    event->accept();
}

void TitleBarView::toggleMaximized()
{
    QWidget *top = window();
    if (top->isMaximized())
        top->showNormal();
    else
        top->showMaximized();
}
