#include "GridShadowView.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr double kShadowRadius = 4;
constexpr double kCornerRadius = 4;
} // namespace

GridShadowView::GridShadowView(QWidget *parent)
    : KUIView(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GridShadowView::setMasksToBounds(bool masks)
{
    if (m_masksToBounds == masks)
        return;
    m_masksToBounds = masks;
    update();
}

void GridShadowView::paintEvent(QPaintEvent *)
{
    // The frame is drawn inside a margin of the shadow radius, where the glow
    // goes: rings of the theme blue fading outwards, half opaque at most.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF inner
        = QRectF(rect()).adjusted(kShadowRadius, kShadowRadius, -kShadowRadius, -kShadowRadius);
    if (!m_masksToBounds) {
        for (int ring = int(kShadowRadius); ring >= 1; --ring) {
            QColor colour(22, 149, 247);
            colour.setAlphaF(0.5 * (1.0 - double(ring - 1) / kShadowRadius));
            painter.setPen(QPen(colour, 1.0));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(inner.adjusted(-ring + 0.5, -ring + 0.5, ring - 0.5, ring - 0.5),
                kCornerRadius + ring, kCornerRadius + ring);
        }
    }
    QPainterPath fill;
    fill.addRoundedRect(inner, kCornerRadius, kCornerRadius);
    if (backGroundColor().alpha() == 0) {
        // A clear frame over a picture: round the picture's corners off.
        QPainterPath corners;
        corners.addRect(inner);
        painter.fillPath(corners.subtracted(fill), Qt::white);
    }
    painter.fillPath(fill, backGroundColor());
    if (borderWidth() > 0) {
        const double inset = borderWidth() / 2.0;
        painter.setPen(QPen(borderColor(), borderWidth()));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(inner.adjusted(inset, inset, -inset, -inset), kCornerRadius, kCornerRadius);
    }
}
