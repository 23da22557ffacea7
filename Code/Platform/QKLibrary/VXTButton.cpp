/*
 * Draws a push button entirely by itself from three tables of four colours, indexed by State.
 * Mouse and enabled changes feed currentState(), and paintEvent() uses that one state to look up
 * fill, border and title colour. Painting goes from background to border to drawContent(), which
 * subclasses replace, and ends with the focus ring.
 */
#include "VXTButton.h"

#include "AppKit/FocusRing.h"
#include "AppKit/KeyActivation.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

VXTButton::VXTButton(QWidget *parent)
    : VXTButton(QString(), parent)
{ }

VXTButton::VXTButton(const QString &title, QWidget *parent)
    : QPushButton(title, parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // Tab focus only: a mouse click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);
    // Only the normal slots are filled; the others stay invalid, so pick() gives every state the
    // same look.
    m_fill[0] = QColor(0x16, 0x95, 0xF7);
    m_title[0] = Qt::white;
    m_border[0] = QColor(0x16, 0x95, 0xF7);
}

// The enumerator's value is the array index, so the order of State must match the order of the
// colour setters' parameters. With colours {blue, invalid, navy, invalid}, Hover gives blue and
// Pressed navy. If the normal colour is invalid too, the result is invalid and paintEvent() skips
// that fill or border.
QColor VXTButton::pick(const QColor (&colors)[4], State state)
{
    const QColor &c = colors[int(state)];
    return c.isValid() ? c : colors[0];
}

void VXTButton::setFillColors(
    const QColor &normal, const QColor &hover, const QColor &pressed, const QColor &disabled)
{
    m_fill[0] = normal;
    m_fill[1] = hover;
    m_fill[2] = pressed;
    m_fill[3] = disabled;
    update();
}

void VXTButton::setBorderColors(
    const QColor &normal, const QColor &hover, const QColor &pressed, const QColor &disabled)
{
    m_border[0] = normal;
    m_border[1] = hover;
    m_border[2] = pressed;
    m_border[3] = disabled;
    update();
}

void VXTButton::setTitleColors(
    const QColor &normal, const QColor &hover, const QColor &pressed, const QColor &disabled)
{
    m_title[0] = normal;
    m_title[1] = hover;
    m_title[2] = pressed;
    m_title[3] = disabled;
    update();
}

void VXTButton::setCornerRadius(double radius)
{
    m_cornerRadius = std::max(0.0, radius);
    update();
}

void VXTButton::setBorderWidth(double width)
{
    m_borderWidth = std::max(0.0, width);
    update();
}

void VXTButton::setTitleFont(const QFont &f)
{
    setFont(f);
    // The size hint depends on the font, so layouts have to ask for it again.
    updateGeometry();
    update();
}

// The order is the priority: a disabled button under the pointer is Disabled, and a held one is
// Pressed although it is also hovered.
VXTButton::State VXTButton::currentState() const
{
    if (!isEnabled())
        return State::Disabled;
    if (isDown())
        return State::Pressed;
    if (m_hovered)
        return State::Hover;
    return State::Normal;
}

void VXTButton::enterEvent(QEnterEvent *event)
{
    QPushButton::enterEvent(event);
    m_hovered = true;
    update();
}

void VXTButton::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    m_hovered = false;
    update();
}

void VXTButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const State state = currentState();
    // A pen is centred on its path, so the path moves in by half the border: with width 2 it lies
    // 1 pixel inside and the stroke ends exactly at the widget's edge.
    const double inset = m_borderWidth / 2;
    QPainterPath path;
    path.addRoundedRect(
        QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_cornerRadius, m_cornerRadius);
    const QColor fill = fillColor(state);
    if (fill.isValid())
        painter.fillPath(path, fill);
    if (m_borderWidth > 0 && borderColor(state).isValid()) {
        painter.setPen(QPen(borderColor(state), m_borderWidth));
        painter.drawPath(path);
    }
    drawContent(&painter, state);
    // Comes after the content so that the title or an icon can't cover the ring.
    if (FocusRing::shows(this))
        FocusRing::draw(&painter, rect(), m_cornerRadius + 2, fill, m_borderWidth > 0 ? 2 : 0);
}

void VXTButton::keyPressEvent(QKeyEvent *event)
{
    // Outside dialogs Return acts on the focused button, as Space does. In a
    // dialog the push button's own rule stands: Return presses the focused
    // button unless it was made no default candidate (a button that cannot
    // be undone), and then the dialog's default button.
    if (KeyActivation::isReturn(event) && !qobject_cast<QDialog *>(window())) {
        // Auto-repeats are accepted as well, so holding Return clicks once and the repeats don't
        // travel on to the parent widget.
        event->accept();
        if (isEnabled() && !event->isAutoRepeat())
            click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void VXTButton::drawContent(QPainter *painter, State state)
{
    painter->setPen(titleColor(state));
    painter->setFont(font());
    painter->drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}
