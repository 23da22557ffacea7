#include "RepairLinkField.h"

#include <QKeyEvent>
#include <QPainter>

RepairLinkField::RepairLinkField(QWidget *parent)
    : KUILinkTextField(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void RepairLinkField::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (actionBlock() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        event->accept();
        // The block may replace this field's text or screen: run a copy.
        const std::function<void()> block = actionBlock();
        block();
        return;
    }
    KUILinkTextField::keyPressEvent(event);
}

void RepairLinkField::focusInEvent(QFocusEvent *event)
{
    KUILinkTextField::focusInEvent(event);
    update();
}

void RepairLinkField::focusOutEvent(QFocusEvent *event)
{
    KUILinkTextField::focusOutEvent(event);
    update();
}

void RepairLinkField::paintEvent(QPaintEvent *event)
{
    KUILinkTextField::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Highlight));
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
