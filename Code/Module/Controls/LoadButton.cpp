/*
 * Paints a button with an icon and a title whose look follows the pointer and a loading state, and
 * runs the owner's block on a press or an activation key. Four sets of colours and images are
 * stored, and show() copies one of them into the m_shown fields that paintEvent reads. While
 * loading, pointer looks and activation are held off, and the icon starts to turn after a short
 * delay.
 */
#include "LoadButton.h"

#include "QKBaseLib/VXLog.h"
#include "AppKit/FocusRing.h"
#include "AppKit/KeyActivation.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

namespace {
// These values index the colour and image arrays, in the same order as the setters' arguments.
enum Look { Normal = 0, Hover = 1, Disable = 2, Loading = 3 };
constexpr int IconSide = 14;
constexpr int Gap = 5;
} // namespace

LoadButton::LoadButton(QWidget *parent)
    : QWidget(parent)
{
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0); // clockwise on screen
    m_spin->setDuration(1500);
    // Turns until stopped. 0 and 360 degrees look the same, so one turn joins the next without a
    // jump.
    m_spin->setLoopCount(-1);
    m_spin->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_angle = v.toDouble();
        // Only the icon changes with the angle, so the rest of the button is not scheduled for
        // painting.
        update(iconRect());
    });
    m_spinDelay = new QTimer(this);
    // Fires once per start, so loading that ends within the delay never makes the icon turn.
    m_spinDelay->setSingleShot(true);
    m_spinDelay->setInterval(200);
    connect(m_spinDelay, &QTimer::timeout, this, [this] {
        if (m_loading)
            startSpin();
    });
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void LoadButton::setSpinDelay(int msecs)
{
    m_spinDelay->setInterval(std::max(0, msecs));
}

bool LoadButton::isSpinning() const
{
    return m_spin->state() == QAbstractAnimation::Running;
}

void LoadButton::setTitle(const QString &title)
{
    m_title = title;
    update();
}

void LoadButton::setTitleColor(
    const QColor &normal, const QColor &hover, const QColor &disable, const QColor &loading)
{
    m_titleColors[Normal] = normal;
    m_titleColors[Hover] = hover;
    m_titleColors[Disable] = disable;
    m_titleColors[Loading] = loading;
    // The normal colour shows at once, whatever the current look; the other three appear when
    // show() next picks them. The other setters for looks work the same way.
    m_shownTitle = normal;
    update();
}

void LoadButton::setBorderColor(
    const QColor &normal, const QColor &hover, const QColor &disable, const QColor &loading)
{
    m_borderColors[Normal] = normal;
    m_borderColors[Hover] = hover;
    m_borderColors[Disable] = disable;
    m_borderColors[Loading] = loading;
    m_shownBorder = normal;
    update();
}

void LoadButton::setBackgroundColor(
    const QColor &normal, const QColor &hover, const QColor &disable, const QColor &loading)
{
    m_backgroundColors[Normal] = normal;
    m_backgroundColors[Hover] = hover;
    m_backgroundColors[Disable] = disable;
    m_backgroundColors[Loading] = loading;
    m_shownBackground = normal;
    update();
}

void LoadButton::setImage(
    const QPixmap &normal, const QPixmap &hover, const QPixmap &disable, const QPixmap &loading)
{
    m_images[Normal] = normal;
    m_images[Hover] = hover;
    m_images[Disable] = disable;
    m_images[Loading] = loading;
    m_shownImage = normal;
    update();
}

void LoadButton::setBorderWidth(double width)
{
    m_borderWidth = std::max(0.0, width);
    update();
}

void LoadButton::setCornerRadius(double radius)
{
    m_cornerRadius = std::max(0.0, radius);
    update();
}

// The index must be a Look value from 0 to 3, as it is not checked here.
void LoadButton::show(int look)
{
    m_shownImage = m_images[look];
    m_shownTitle = m_titleColors[look];
    m_shownBackground = m_backgroundColors[look];
    m_shownBorder = m_borderColors[look];
    update();
}

void LoadButton::setLoading(bool loading)
{
    m_loading = loading;
    if (loading) {
        show(Loading);
        // Until this timer fires the loading look is shown but isSpinning() is still false.
        m_spinDelay->start();
    } else {
        // Loading may end during the delay or during a turn, so both the timer and the animation
        // are stopped.
        m_spinDelay->stop();
        m_spin->stop();
        // Without this the normal image would stay tilted at the last angle.
        m_angle = 0;
        show(Normal);
    }
}

void LoadButton::startSpin()
{
    // A repeated setLoading(true) lets a running turn go on.
    if (m_spin->state() != QAbstractAnimation::Running)
        m_spin->start();
}

// Centres icon, gap and title as one group. With a button 100 by 30 and a title 41 wide, the group
// is 14 + 5 + 41 = 60, so the icon sits at (20, 8). The icon's room is kept without an image too,
// so the title does not shift.
QRect LoadButton::iconRect() const
{
    const int textWidth = QFontMetrics(font()).horizontalAdvance(m_title);
    const int width = IconSide + Gap + textWidth;
    return QRect((this->width() - width) / 2, (height() - IconSide) / 2, IconSide, IconSide);
}

QRect LoadButton::titleRect() const
{
    const QRect icon = iconRect();
    const int textWidth = QFontMetrics(font()).horizontalAdvance(m_title);
    const int h = QFontMetrics(font()).height();
    // QRect::right() is the last column inside the icon, hence the + 1: an icon at 20 ends at 33
    // and the title starts at 39.
    return QRect(icon.right() + 1 + Gap, (height() - h) / 2, textWidth, h);
}

void LoadButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the path, so half its width as inset keeps the whole border inside the
    // widget.
    const double inset = m_borderWidth / 2;
    QPainterPath path;
    path.addRoundedRect(
        QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_cornerRadius, m_cornerRadius);
    if (m_shownBackground.isValid())
        painter.fillPath(path, m_shownBackground);
    if (m_borderWidth > 0 && m_shownBorder.isValid()) {
        painter.setPen(QPen(m_shownBorder, m_borderWidth));
        painter.drawPath(path);
    }
    const QRect icon = iconRect();
    if (!m_shownImage.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Moving the origin to the icon's centre makes it turn in place. QRectF gives the exact
        // centre, which QRect would round for an even side.
        painter.translate(QRectF(icon).center());
        painter.rotate(m_angle);
        painter.drawPixmap(
            QRectF(-IconSide / 2.0, -IconSide / 2.0, IconSide, IconSide), m_shownImage, QRectF());
        // Undoes the shift and rotation, or the title would be drawn turned as well.
        painter.restore();
    }
    painter.setPen(m_shownTitle.isValid() ? m_shownTitle : palette().color(QPalette::WindowText));
    painter.drawText(titleRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_title);
    if (FocusRing::shows(this))
        FocusRing::draw(&painter, rect(), m_cornerRadius + 2, m_shownBackground, m_borderWidth > 0 ? 2 : 0);
}

void LoadButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    VXLog::shared()->writeData(QStringLiteral("Mouse entered"));
    // The loading look must outlast pointer movement, so entering and leaving change nothing until
    // loading ends.
    if (!m_loading)
        show(Hover);
}

void LoadButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    VXLog::shared()->writeData(QStringLiteral("Mouse exited"));
    if (!m_loading)
        show(Normal);
}

void LoadButton::mousePressEvent(QMouseEvent *event)
{
    VXLog::shared()->writeData(QStringLiteral("Mouse clicked"));
    event->accept();
    // Runs on the press, not the release. A block that calls setLoading(true) shuts out further
    // presses until loading ends.
    if (!m_loading && m_actionBlock)
        m_actionBlock();
}

void LoadButton::keyPressEvent(QKeyEvent *event)
{
    if (!KeyActivation::isActivation(event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // A held key runs the block once; its repeats are accepted but do nothing.
    if (!event->isAutoRepeat() && !m_loading && m_actionBlock)
        m_actionBlock();
}
