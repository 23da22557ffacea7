#include "ModuleItemBgView.h"

#include "AppKit/FocusRing.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
constexpr qreal kRadius = 5.0;
constexpr int kShadow = 4;
} // namespace

ModuleItemBgView::ModuleItemBgView(QWidget *parent)
    : QWidget(parent)
{ }

void ModuleItemBgView::setBgColor(const QColor &color)
{
    if (m_animation)
        m_animation->stop();
    const QColor from = m_drawnColor;
    m_backGroudColor = color;
    if (from == color || !isVisible()) {
        m_drawnColor = color;
        update();
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(from);
    animation->setEndValue(color);
    animation->setDuration(200);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_drawnColor = value.value<QColor>();
        update();
    });
    connect(animation, &QVariantAnimation::finished, this, [this] {
        m_drawnColor = m_backGroudColor;
        update();
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ModuleItemBgView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(kShadow, kShadow - 1, -kShadow, -kShadow - 1);
    // A soft shadow: black at 8 % spread over a few rings, one point down.
    for (int i = kShadow; i > 0; --i) {
        QPainterPath ring;
        ring.addRoundedRect(body.adjusted(-i, -i + 1, i, i + 1), kRadius + i, kRadius + i);
        painter.fillPath(ring, QColor(0, 0, 0, int(0.08 * 255 / kShadow)));
    }
    QPainterPath path;
    path.addRoundedRect(body, kRadius, kRadius);
    painter.fillPath(path, m_drawnColor);
    // The keyboard focus: a ring a little inside the tile's edge, white on
    // the blue looks and blue on the white one.
    if (FocusRing::shows(this))
        FocusRing::draw(&painter, body, kRadius + 4, m_drawnColor, 4, 2.5);
}
