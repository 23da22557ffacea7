/*
 * Paints a push button whose image, fill and title colour follow the mouse and enabled state. The
 * mouse handlers only set flags and ask for a repaint; paintEvent() has pickLook() turn those
 * flags into the current look, then draws face, title and focus ring in that order. In four-state
 * mode a release never reaches QPushButton: it starts a single-shot timer whose timeout emits
 * clicked(). Outside that mode the base class handles the mouse and the click.
 */
#include "VXButton.h"

#include "AppKit/FocusRing.h"
#include "AppKit/KeyActivation.h"

#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>

#include <cmath>

VXButton::VXButton(QWidget *parent)
    : QPushButton(parent)
{
    setup();
}

VXButton::VXButton(const QString &title, QWidget *parent)
    : QPushButton(title, parent)
{
    setup();
}

// Both constructors run this first, because the setters use m_sendTimer without a null test. The
// timer is a child of the button and goes with it.
void VXButton::setup()
{
    setFlat(true);
    setFocusPolicy(Qt::TabFocus);
    m_sendTimer = new QTimer(this);
    m_sendTimer->setSingleShot(true);
    m_sendTimer->setInterval(200);
    connect(m_sendTimer, &QTimer::timeout, this, &VXButton::sendAction);
}

void VXButton::setSendDelay(int msecs)
{
    // Negative delays become 0, which still sends from the event loop and not from inside the
    // release handler.
    m_sendTimer->setInterval(std::max(0, msecs));
}

void VXButton::setButtonStateImageWithNormal(
    const QPixmap &normal, const QPixmap &up, const QPixmap &down, const QPixmap &disable)
{
    m_normalImage = normal;
    m_upImage = up;
    m_downImage = down;
    m_disableImage = disable;
    m_isSet4States = true;
    update();
}

void VXButton::setButtonStateColorWithNormal(
    const QColor &normal, const QColor &up, const QColor &down, const QColor &disable)
{
    m_normalColor = normal;
    m_upColor = up;
    m_downColor = down;
    m_disableColor = disable;
    m_isSet4States = true;
    update();
}

// Title colours alone are enough to enter four-state mode, so they also make mouse clicks
// deferred.
void VXButton::setTitleColorWithNormal(
    const QColor &normal, const QColor &up, const QColor &down, const QColor &disable)
{
    m_normalTitleColor = normal;
    m_upTitleColor = up;
    m_downTitleColor = down;
    m_disableTitleColor = disable;
    m_isSet4States = true;
    update();
}

void VXButton::setButtonImage(const QPixmap &image)
{
    m_isSet4States = false;
    // Drops a send that is still pending. m_enableClick must be set again here because
    // sendAction(), which normally does it, will not run; otherwise later four-state releases
    // would be ignored.
    m_sendTimer->stop();
    m_enableClick = true;
    if (!image.isNull()) {
        m_image = image;
        update();
    }
}

void VXButton::setButtonTitle(const AttributedString &title)
{
    m_attributedTitle = title;
    update();
}

void VXButton::setButtonTitle(const QString &text, const QString &fontName, qint64 fontSize,
    const QColor &fontColor, Qt::Alignment align, bool underline, TextRange attributeRange)
{
    if (text.isEmpty()) {
        setText(QString());
        m_styledTitle = AttributedString();
        update();
        return;
    }
    setText(text);
    m_styledTitle = AttributedString(text);
    QFont font = fontName.isEmpty() ? QFont() : QFont(fontName);
    // QFont accepts only pixel sizes above 0, hence the lower bound of 1.
    font.setPixelSize(int(std::max<qint64>(1, fontSize)));
    const TextRange range = attributeRange.length == 0 ? m_styledTitle.fullRange() : attributeRange;
    m_styledTitle.setFont(font, range);
    if (fontColor.isValid())
        m_styledTitle.setForegroundColor(fontColor, range);
    if (underline)
        m_styledTitle.setUnderline(true, range);
    // The alignment is kept as a dynamic property, which drawTitle() reads; while it is unset the
    // title is centred.
    setProperty("titleAlignment", int(align));
    update();
}

void VXButton::setStretchable(bool stretchable)
{
    m_stretchable = stretchable;
    update();
}

// A third of the width, rounded up and at most 20: a width of 10 gives 4, a width of 90 gives 20
// instead of 30.
int VXButton::stretchCapWidth(double imageWidth)
{
    return int(std::min(std::ceil(float(imageWidth) / 3.0f), 20.0f));
}

// Copies the look for the current flags into m_image, m_color and m_titleColor, which the drawing
// code reads. Outside four-state mode they stay as they were last set.
void VXButton::pickLook()
{
    if (!m_isSet4States)
        return;
    // Disabled parts replace the look only where they were given; a missing one leaves whatever
    // was picked last.
    if (!isEnabled()) {
        if (!m_disableImage.isNull())
            m_image = m_disableImage;
        if (m_disableColor.isValid())
            m_color = m_disableColor;
        if (m_disableTitleColor.isValid())
            m_titleColor = m_disableTitleColor;
        return;
    }
    // The pressed look needs the pointer inside as well; a press flag without hover falls through
    // to the normal look.
    if (m_mouseEnterOrExit && m_mouseUpOrDown) {
        m_image = m_downImage.isNull() ? m_normalImage : m_downImage;
        m_color = m_downColor.isValid() ? m_downColor : m_normalColor;
        m_titleColor = m_downTitleColor.isValid() ? m_downTitleColor : m_normalTitleColor;
    } else if (m_mouseEnterOrExit) {
        m_image = m_upImage.isNull() ? m_normalImage : m_upImage;
        m_color = m_upColor.isValid() ? m_upColor : m_normalColor;
        m_titleColor = m_upTitleColor.isValid() ? m_upTitleColor : m_normalTitleColor;
    } else {
        m_image = m_normalImage;
        m_color = m_normalColor;
        m_titleColor = m_normalTitleColor;
    }
}

QPixmap VXButton::currentImage() const
{
    // Picks first, so the answer is right even before the next paint.
    const_cast<VXButton *>(this)->pickLook();
    return m_image;
}

QColor VXButton::currentColor() const
{
    const_cast<VXButton *>(this)->pickLook();
    return m_color;
}

QColor VXButton::currentTitleColor() const
{
    const_cast<VXButton *>(this)->pickLook();
    return m_titleColor;
}

// Does not pick by itself: the colour laid over the text is the one from the last pickLook(),
// which paintEvent() runs beforehand.
AttributedString VXButton::title() const
{
    if (m_attributedTitle)
        return *m_attributedTitle;
    // The styling holds only while its string still equals text(). After a plain setText() with
    // other words, the new text is shown unstyled.
    AttributedString title = m_styledTitle.string() == text() && !m_styledTitle.isEmpty()
        ? m_styledTitle
        : AttributedString(text());
    if (m_titleColor.isValid())
        title.setForegroundColor(m_titleColor, title.fullRange());
    return title;
}

void VXButton::paintEvent(QPaintEvent *)
{
    pickLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect bounds = rect();
    if (!m_image.isNull()) {
        if (!m_stretchable) {
            painter.drawPixmap(bounds, m_image);
        } else {
            const QSizeF size = m_image.deviceIndependentSize();
            // Source rectangles count in image pixels, so piece() scales by the ratio: at ratio 2,
            // a cap of 20 reads 40 pixels.
            const qreal ratio = m_image.devicePixelRatio();
            const int cap = stretchCapWidth(size.width());
            auto piece
                = [&](qreal x, qreal w) { return QRectF(x * ratio, 0, w * ratio, size.height() * ratio); };
            painter.drawPixmap(QRectF(0, 0, cap, bounds.height()), m_image, piece(0, cap));
            // A strip one unit wide from the image's middle is stretched between the caps. For a
            // button 30 wide with caps of 20 the width would be -10, so it stops at 0.
            painter.drawPixmap(QRectF(cap, 0, std::max(0, bounds.width() - 2 * cap), bounds.height()),
                m_image, piece(size.width() * 0.5, 1));
            painter.drawPixmap(QRectF(bounds.width() - cap, 0, cap, bounds.height()), m_image,
                piece(size.width() - cap, cap));
        }
    } else if (m_color.isValid()) {
        painter.fillRect(bounds, m_color);
    }
    const AttributedString shown = title();
    if (!shown.isEmpty())
        drawTitle(&painter, shown);
    if (FocusRing::shows(this))
        FocusRing::draw(&painter, bounds, 4, m_image.isNull() ? m_color : QColor());
}

void VXButton::drawTitle(QPainter *painter, const AttributedString &shown)
{
    const QRect bounds = rect();
    QTextLayout layout(shown.string(), font());
    layout.setFormats(shown.formats());
    QTextOption option;
    const int align
        = property("titleAlignment").isValid() ? property("titleAlignment").toInt() : int(Qt::AlignHCenter);
    option.setAlignment(Qt::Alignment(align) & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(bounds.width());
    layout.endLayout();
    // The pen colours just the text that has no foreground of its own in the formats.
    painter->setPen(
        m_titleColor.isValid() && !m_attributedTitle ? m_titleColor : palette().color(QPalette::ButtonText));
    layout.draw(painter, QPointF(0, (bounds.height() - line.height()) / 2));
}

void VXButton::keyPressEvent(QKeyEvent *event)
{
    // Outside dialogs Return acts on the focused button, as Space does. In a
    // dialog the push button's own rule stands: Return presses the focused
    // button unless it was made no default candidate (a button that cannot
    // be undone), and then the dialog's default button.
    if (KeyActivation::isReturn(event) && !qobject_cast<QDialog *>(window())) {
        event->accept();
        // A held key repeats, but only its first press clicks. The event is accepted either way,
        // and click() does not pass through the send timer.
        if (isEnabled() && !event->isAutoRepeat())
            click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void VXButton::enterEvent(QEnterEvent *event)
{
    if (!m_isSet4States) {
        QPushButton::enterEvent(event);
        return;
    }
    m_mouseEnterOrExit = true;
    update();
}

void VXButton::leaveEvent(QEvent *event)
{
    if (!m_isSet4States) {
        QPushButton::leaveEvent(event);
        return;
    }
    m_mouseEnterOrExit = false;
    // The press is forgotten too, so coming back in shows the hover look and not the pressed one.
    m_mouseUpOrDown = false;
    update();
}

void VXButton::mousePressEvent(QMouseEvent *event)
{
    // A first press starts a new sequence, so its release must not count as the second of a double
    // click.
    m_lastPressMultiple = false;
    if (!isEnabled())
        return;
    if (!m_isSet4States) {
        QPushButton::mousePressEvent(event);
        update();
        return;
    }
    m_mouseUpOrDown = true;
    event->accept();
    update();
}

void VXButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click (click count 2).
    m_lastPressMultiple = true;
    // With multiple clicks off the second press is swallowed here, and m_lastPressMultiple makes
    // mouseReleaseEvent() drop its release as well.
    if (!isEnabled() || !m_multipleClicks) {
        event->accept();
        return;
    }
    if (!m_isSet4States) {
        QPushButton::mousePressEvent(event);
        update();
        return;
    }
    m_mouseUpOrDown = true;
    event->accept();
    update();
}

void VXButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Reads and clears the mark in one step, so it affects one release only.
    const bool multiple = std::exchange(m_lastPressMultiple, false);
    if (!isEnabled() || (multiple && !m_multipleClicks))
        return;
    if (!m_isSet4States) {
        QPushButton::mouseReleaseEvent(event);
        return;
    }
    m_mouseUpOrDown = false;
    event->accept();
    update();
    // Releases during a pending send are dropped. With 200 ms, releases at 0 and 150 ms give one
    // clicked() at 200 ms; one at 250 ms gives the next at 450 ms.
    if (m_enableClick) {
        m_enableClick = false;
        m_sendTimer->start();
    }
}

void VXButton::sendAction()
{
    // The gate opens before the signal, so nothing in the button is touched after slots have run.
    // The signal is emitted directly, so a checkable button does not toggle here.
    m_enableClick = true;
    Q_EMIT clicked(isChecked());
}
