#include "FocusRing.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

QColor FocusRing::color()
{
    return QColor(22, 149, 247);
}

QColor FocusRing::colorOn(const QColor &face)
{
    if (!face.isValid() || face.alpha() < 128)
        return color();
    // Relative luminance of the face: the blue of the theme is dark enough
    // for white to show on it, white and light greys are not.
    const double luminance = 0.299 * face.redF() + 0.587 * face.greenF() + 0.114 * face.blueF();
    return luminance < 0.6 ? QColor(Qt::white) : color();
}

void FocusRing::draw(
    QPainter *painter, const QRectF &bounds, double radius, const QColor &face, double inset, double width)
{
    const double half = width / 2.0;
    const QRectF ring = bounds.adjusted(inset + half, inset + half, -inset - half, -inset - half);
    if (ring.width() <= 0 || ring.height() <= 0)
        return;
    const double r = std::max(0.0, radius - inset - half);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(colorOn(face), width));
    painter->setBrush(Qt::NoBrush);
    QPainterPath path;
    path.addRoundedRect(ring, r, r);
    painter->drawPath(path);
    painter->restore();
}

bool FocusRing::shows(const QWidget *widget)
{
    return widget && widget->hasFocus();
}
