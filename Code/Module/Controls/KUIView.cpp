/*
 * Paints a filled rectangle, rounded when a radius is set, and strokes a border over it when the
 * border width is positive. Setters store a value and schedule a repaint, and paintEvent works
 * from the stored values alone, so they can be called in any order.
 */
#include "KUIView.h"

#include <QPainter>
#include <QPainterPath>

KUIViewError::KUIViewError(const QString &name, const QString &reason)
    : std::invalid_argument(reason.toStdString())
    , m_name(name)
{ }

KUIView::KUIView(QWidget *parent)
    : QWidget(parent)
{
    // paintEvent draws the whole background itself, so style sheet background drawing stays off.
    setAttribute(Qt::WA_StyledBackground, false);
}

void KUIView::setCornerRadius(const QSizeF &radius)
{
    // Both checks come before the assignment, so a throw leaves the old radius in place. Zero
    // passes and gives square corners.
    if (radius.width() < 0)
        throw KUIViewError(
            QStringLiteral("CornerRadius Error"), QStringLiteral("CornerRadius.width value must > 0"));
    if (radius.height() < 0)
        throw KUIViewError(
            QStringLiteral("CornerRadius Error"), QStringLiteral("CornerRadius.height value must > 0"));
    m_cornerRadius = radius;
    update();
}

void KUIView::setBackGroundColor(const QColor &color)
{
    m_backGroundColor = color;
    update();
}

void KUIView::setUseCoreLayer(bool use)
{
    m_useCoreLayer = use;
    update();
}

void KUIView::setBorderWidth(double width)
{
    if (width < 0) {
        throw KUIViewError(QStringLiteral("NSInvalidArgumentException"),
            QStringLiteral("%1 borderWidth < 0 %2")
                .arg(QStringLiteral("setBorderWidth:"), QString::fromLatin1(metaObject()->className())));
    }
    m_borderWidth = width;
    update();
}

void KUIView::setBorderColor(const QColor &color)
{
    m_borderColor = color;
    update();
}

void KUIView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Square corners need no smoothing, which keeps the fill's edges sharp.
    painter.setRenderHint(QPainter::Antialiasing, m_cornerRadius.width() > 0 || m_cornerRadius.height() > 0);
    const QRectF bounds = rect();
    QPainterPath fill;
    fill.addRoundedRect(bounds, m_cornerRadius.width(), m_cornerRadius.height());
    painter.fillPath(fill, m_backGroundColor);

    if (m_borderWidth > 0) {
        // The border path lies a third of the width inside the bounds.
        const double inset = m_borderWidth / 3.0;
        // The stroke is centred on this path: a width of 3 gives an inset of 1 and covers -0.5 to
        // 2.5, and the widget's edge cuts off the outer 0.5.
        QPainterPath border;
        border.addRoundedRect(
            bounds.adjusted(inset, inset, -inset, -inset), m_cornerRadius.width(), m_cornerRadius.height());
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(m_borderColor, m_borderWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(border);
    }
}
