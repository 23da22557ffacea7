/*
 * Lays out and paints an icon and a title inside a VXTButton. sizeHint() measures the two,
 * fitToContent() resizes the button to that measure, and imageRect() and titleRect() split the
 * resulting area again for drawContent(). These share the same rules for style, gap and insets, so
 * a change to one must be made in the others.
 */
#include "VXTButtonEx.h"

#include <QFontMetrics>
#include <QPainter>

VXTButtonEx::VXTButtonEx(QWidget *parent)
    : VXTButton(parent)
{
    // Transparent is a valid colour, so the invalid ones fall back to it and no state shows a
    // fill.
    setFillColors(Qt::transparent, QColor(), QColor(), QColor());
    setTitleColors(QColor(0x55, 0x57, 0x5A), QColor(), QColor(), QColor());
    setBorderWidth(0);
}

void VXTButtonEx::setImages(
    const QPixmap &normal, const QPixmap &hover, const QPixmap &pressed, const QPixmap &disabled)
{
    m_images[0] = normal;
    m_images[1] = hover;
    m_images[2] = pressed;
    m_images[3] = disabled;
    update();
}

// The normal image stands in for a state without its own. It also decides whether there is an icon
// at all: while it is null, sizeHint() and imageRect() reserve no room.
QPixmap VXTButtonEx::image(State state) const
{
    const QPixmap &p = m_images[int(state)];
    return p.isNull() ? m_images[0] : p;
}

// 0 stacks the icon over the title; every other value puts them side by side.
void VXTButtonEx::setButtonStyle(int style)
{
    m_style = style;
    fitToContent();
}

void VXTButtonEx::setInsets(const QMargins &insets)
{
    m_insets = insets;
    fitToContent();
}

void VXTButtonEx::setSpace(int space)
{
    m_space = std::max(0, space);
    fitToContent();
}

void VXTButtonEx::setImageSize(const QSize &size)
{
    m_imageSize = size;
    fitToContent();
}

void VXTButtonEx::setUnderline(bool underline)
{
    m_underline = underline;
    QFont f = font();
    f.setUnderline(underline);
    setFont(f);
    fitToContent();
}

void VXTButtonEx::setTitleAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    // Alignment moves the title within its rectangle without changing the size, so a repaint is
    // enough. Style 0 ignores it and centres.
    update();
}

void VXTButtonEx::setTitle(const QString &title)
{
    setText(title);
    fitToContent();
}

// Example with an 18x18 icon, gap 3, a title 40 wide and 16 high and no insets: side by side gives
// 61x18, stacked gives 40x37. The gap counts only when both icon and title are present.
QSize VXTButtonEx::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    const bool hasImage = !m_images[0].isNull() && m_imageSize.isValid();
    const QSize image = hasImage ? m_imageSize : QSize(0, 0);
    const int gap = hasImage && !text().isEmpty() ? m_space : 0;
    QSize content;
    if (m_style == 0)
        content = QSize(std::max(image.width(), textWidth), image.height() + gap + metrics.height());
    else
        content = QSize(image.width() + gap + textWidth, std::max(image.height(), metrics.height()));
    return content + QSize(m_insets.left() + m_insets.right(), m_insets.top() + m_insets.bottom());
}

void VXTButtonEx::fitToContent()
{
    const QSize hint = sizeHint();
    // The width follows the content both ways, while the height only grows, so a taller height set
    // by the owner is kept.
    resize(hint.width(), std::max(height(), hint.height()));
    updateGeometry();
    update();
}

QRect VXTButtonEx::imageRect() const
{
    if (m_images[0].isNull() || !m_imageSize.isValid())
        return {};
    const QRect area = rect().marginsRemoved(m_insets);
    if (m_style == 0)
        return QRect(area.left() + (area.width() - m_imageSize.width()) / 2, area.top(), m_imageSize.width(),
            m_imageSize.height());
    return QRect(area.left(), area.top() + (area.height() - m_imageSize.height()) / 2, m_imageSize.width(),
        m_imageSize.height());
}

QRect VXTButtonEx::titleRect() const
{
    const QRect area = rect().marginsRemoved(m_insets);
    const QRect image = imageRect();
    const int gap = image.isValid() && !text().isEmpty() ? m_space : 0;
    if (m_style == 0) {
        // QRect::bottom() and right() name the last pixel inside, hence the + 1 to reach the first
        // one after the icon.
        const int top = image.isValid() ? image.bottom() + 1 + gap : area.top();
        return QRect(area.left(), top, area.width(), area.bottom() + 1 - top);
    }
    // In an area 61 wide with an 18 wide icon and gap 3, right() is 17, left becomes 21 and 40
    // pixels remain for the title.
    const int left = image.isValid() ? image.right() + 1 + gap : area.left();
    return QRect(left, area.top(), area.right() + 1 - left, area.height());
}

void VXTButtonEx::drawContent(QPainter *painter, State state)
{
    const QRect image = imageRect();
    // Qualified because the local rectangle hides the method image(). The pixmap is scaled to the
    // rectangle, whatever its own size.
    if (image.isValid())
        painter->drawPixmap(image, VXTButtonEx::image(state));
    painter->setPen(titleColor(state));
    painter->setFont(font());
    const Qt::Alignment horizontal
        = m_style == 0 ? Qt::AlignHCenter : (m_alignment & Qt::AlignHorizontal_Mask);
    const QRect title = titleRect();
    painter->drawText(title, horizontal | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetrics(font()).elidedText(text(), Qt::ElideRight, title.width()));
}
