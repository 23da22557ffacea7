/*
 * Draws a title bar button of fixed size from named images, choosing the name anew at each paint,
 * so a change of state needs only a repaint.
 */
#include "TitleBarButton.h"

#include "AppKit/ImageStore.h"

#include <QPainter>

TitleBarButton::TitleBarButton(const QString &imageBase, QWidget *parent)
    : QAbstractButton(parent)
    , m_imageBase(imageBase)
{
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(14, 14);
    setCursor(Qt::ArrowCursor);
}

QString TitleBarButton::currentImageName() const
{
    // The glyphs show while the pointer is over the group of buttons.
    const QWidget *group = parentWidget();
    // Tested first, so the pointer over the group wins even in an inactive window: "window_close"
    // then gives "window_close_hp".
    if (isDown() || (group && group->underMouse()))
        return m_imageBase + QStringLiteral("_hp");
    if (!window()->isActiveWindow() || !isEnabled())
        return m_imageBase + QStringLiteral("_d");
    return m_imageBase + QStringLiteral("_n");
}

void TitleBarButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), ImageStore::pixmap(currentImageName(), size(), devicePixelRatioF()));
}
