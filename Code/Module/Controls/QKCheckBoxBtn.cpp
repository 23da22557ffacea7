/*
 * Draws a check box from named images and keeps the state that clicks move apart from the state
 * that is drawn. nextCheckState() moves only m_state, while setState() writes both it and
 * m_stateValue, from which the image name is picked. Qt's checked flag follows m_state and is on
 * for mixed as well.
 */
#include "QKCheckBoxBtn.h"

#include "private/CheckBoxCycle.h"

#include "AppKit/FocusRing.h"
#include "AppKit/ImageStore.h"

#include <QEvent>
#include <QPainter>

QKCheckBoxBtn::QKCheckBoxBtn(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    resize(14, 14);
}

QString QKCheckBoxBtn::imageNameFor(qint64 stateValue, bool hover, bool enabled)
{
    if (enabled) {
        if (stateValue == 0)
            return QStringLiteral("CheckBox_Off");
        if (stateValue == 1)
            return hover ? QStringLiteral("CheckBox_OnHighlighted") : QStringLiteral("CheckBox_On");
        return QStringLiteral("CheckBox_Mix");
    }
    if (stateValue == 0)
        return QStringLiteral("CheckBox_OffUnabled");
    if (stateValue == 1)
        return QStringLiteral("CheckBox_OnUnabled");
    return QStringLiteral("CheckBox_MixUnabled");
}

QString QKCheckBoxBtn::stateImageName() const
{
    return imageNameFor(m_stateValue, m_isHover, isEnabled());
}

void QKCheckBoxBtn::setState(qint64 state)
{
    // A value of 5 gives m_state -1 but stays 5 in m_stateValue; both count as mixed.
    m_state = state == 0 || state == 1 ? int(state) : -1;
    m_stateValue = state;
    {
        // Keeps toggled() from being sent, so a state set by code is not heard as a user's change.
        const QSignalBlocker block(this);
        setChecked(m_state != 0);
    }
    update();
}

void QKCheckBoxBtn::setIsHover(bool hover)
{
    m_isHover = hover;
    update();
}

void QKCheckBoxBtn::setEnabled(bool enabled)
{
    QAbstractButton::setEnabled(enabled);
    update();
}

void QKCheckBoxBtn::changeEvent(QEvent *event)
{
    // QWidget::setEnabled() is not virtual, so a change made through a base pointer or by a parent
    // reaches the box only as this event.
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

void QKCheckBoxBtn::nextCheckState()
{
    // The image waits for setState().
    m_state = nextCheckBoxState(m_state, m_allowsMixed);
    // Holds back toggled() only: the button sends clicked() after this method has returned and the
    // blocker is gone.
    const QSignalBlocker block(this);
    setChecked(m_state != 0);
}

QSize QKCheckBoxBtn::sizeHint() const
{
    return QSize(14, 14);
}

void QKCheckBoxBtn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The box is the largest centred square: in a widget of 20 x 14 the side is 14 and x is 3.
    const int side = std::min(width(), height());
    const QRectF frame
        = m_cell.drawFrame(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side));
    painter.drawPixmap(
        frame, ImageStore::pixmap(stateImageName(), QSize(side, side), devicePixelRatioF()), QRectF());
    // On the box's edge: blue round a white box, white inside a filled one.
    if (FocusRing::shows(this)) {
        const QColor face = m_stateValue == 0 || !isEnabled() ? QColor(Qt::white) : FocusRing::color();
        FocusRing::draw(&painter, frame, 3, face, m_stateValue == 0 ? 0 : 1.5, 1.5);
    }
}
