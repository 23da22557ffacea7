/*
 * Paints a flat text button itself and leaves the click handling to QPushButton. Both constructors
 * run setup(), which stores the font and one set of colours per look. Pointer and enabled changes
 * only lead to a repaint, in which currentLook() picks the colours and titleRect() the place of
 * the text. Return and Enter are handled here only when the button is not in a dialog.
 */
#include "QKColorButton.h"

#include "KPMCustomColor.h"

#include "AppKit/FocusRing.h"
#include "AppKit/KeyActivation.h"

#include <QDialog>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr double kBorderWidth = 1.5;
constexpr double kCornerRadius = 2.0;
} // namespace

QKColorButton::QKColorButton(QWidget *parent)
    : QPushButton(parent)
{
    setup();
}

QKColorButton::QKColorButton(const QString &title, QWidget *parent)
    : QPushButton(title, parent)
{
    setup();
}

void QKColorButton::setup()
{
    setFlat(true);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover, true);
    setCursor(Qt::ArrowCursor);
    QFont font = QGuiApplication::font();
    font.setPixelSize(14);
    font.setWeight(QFont::Bold);
    setTitleFont(font);
    m_hasBorder = true;
    // By default the normal look is a blue title and border on no fill, highlight is white on the
    // same blue, and disabled is white on grey.
    m_normalBorderColor = KPMCustomColor::getRgbWithRed(22, 149, 247);
    m_unEnableBorderColor = KPMCustomColor::getRgbWithRed(221, 221, 221);
    m_hightlightBorderColor = KPMCustomColor::getRgbWithRed(22, 149, 247);
    m_normalFillColor = Qt::transparent;
    m_unEnabledFillColor = KPMCustomColor::getRgbWithRed(221, 221, 221);
    m_highlightFillColor = KPMCustomColor::getRgbWithRed(22, 149, 247);
    m_normalTitleColor = KPMCustomColor::getRgbWithRed(22, 149, 247);
    m_unEnabledTitleColor = KPMCustomColor::getRgbWithRed(255, 255, 255);
    m_highlightTitleColor = KPMCustomColor::getRgbWithRed(255, 255, 255);
}

void QKColorButton::setTitleFont(const QFont &font)
{
    m_titleFont = font;
    setFont(font);
    update();
}

void QKColorButton::setHasBorder(bool hasBorder)
{
    m_hasBorder = hasBorder;
    update();
}

QKColorButton::Look QKColorButton::currentLook() const
{
    Look look;
    // Tested first, so a button disabled under the pointer looks disabled although m_hovered is
    // still true.
    if (!isEnabled()) {
        look.fill = m_unEnabledFillColor;
        look.title = m_unEnabledTitleColor;
        look.border = m_unEnableBorderColor;
        look.borderWidth = m_hasBorder ? kBorderWidth : 0;
    } else if (m_hovered && !isDown()) {
        // The highlight look always shows a border, even without hasBorder.
        look.fill = m_highlightFillColor;
        look.title = m_highlightTitleColor;
        look.border = m_hightlightBorderColor;
        look.borderWidth = kBorderWidth;
    } else {
        look.fill = m_normalFillColor;
        look.title = m_normalTitleColor;
        look.border = m_normalBorderColor;
        look.borderWidth = m_hasBorder ? kBorderWidth : 0;
    }
    return look;
}

QRect QKColorButton::titleRect() const
{
    const QFontMetricsF metrics(m_titleFont);
    const double tw = metrics.horizontalAdvance(text());
    const double th = metrics.height();
    // Rounded so that the text starts on a whole pixel: a title 60.4 wide in a button of 100 gives
    // 19.8, so x is 20. The rectangle is then 61 + 2 wide; the 2 pixels are slack, as drawText()
    // clips to it.
    const int x = int(std::round((width() - tw) / 2.0));
    const int y = int(std::round((height() - th) / 2.0));
    return QRect(x, y, int(std::ceil(tw)) + 2, int(std::ceil(th)));
}

QSize QKColorButton::sizeHint() const
{
    const QFontMetricsF metrics(m_titleFont);
    // Leaves 12 pixels at each side of the title and 6 above and below: a title of 60.4 x 17 asks
    // for 85 x 29.
    return QSize(
        int(std::ceil(metrics.horizontalAdvance(text()))) + 24, int(std::ceil(metrics.height())) + 12);
}

void QKColorButton::paintEvent(QPaintEvent *)
{
    const Look look = currentLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath background;
    background.addRoundedRect(bounds, kCornerRadius, kCornerRadius);
    painter.fillPath(background, look.fill);
    if (look.borderWidth > 0) {
        // The border lies inside the bounds, like a layer border.
        const double half = look.borderWidth / 2.0;
        // A pen is centred on its path, so a 1.5 wide border is drawn on a path 0.75 inside the
        // bounds and its outer edge meets them.
        QPainterPath border;
        border.addRoundedRect(bounds.adjusted(half, half, -half, -half), kCornerRadius, kCornerRadius);
        painter.setPen(QPen(look.border, look.borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(border);
    }
    painter.setFont(m_titleFont);
    painter.setPen(look.title);
    // Aligned left because titleRect() has already centred the text.
    painter.drawText(titleRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    // Inside the border, apart from it, in a colour that shows on the fill.
    if (FocusRing::shows(this))
        FocusRing::draw(&painter, bounds, kCornerRadius + 3, look.fill, 3);
}

void QKColorButton::keyPressEvent(QKeyEvent *event)
{
    // Outside dialogs Return acts on the focused button, as Space does. In a
    // dialog the push button's own rule stands: Return presses the focused
    // button unless it was made no default candidate (a button that cannot
    // be undone), and then the dialog's default button.
    if (KeyActivation::isReturn(event) && !qobject_cast<QDialog *>(window())) {
        // Accepted even when nothing is clicked, so the key does not travel on to the parent.
        // Auto-repeat is left out so that holding Return clicks once.
        event->accept();
        if (isEnabled() && !event->isAutoRepeat())
            click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void QKColorButton::enterEvent(QEnterEvent *event)
{
    QPushButton::enterEvent(event);
    m_hovered = true;
    update();
}

void QKColorButton::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    m_hovered = false;
    update();
}

void QKColorButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    // currentLook() depends on isEnabled(), which also changes when a parent is enabled or
    // disabled.
    if (event->type() == QEvent::EnabledChange)
        update();
}
