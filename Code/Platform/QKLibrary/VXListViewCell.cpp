/*
 * Holds what one list cell shows and paints it. The setters only store a value and request a
 * repaint; paintEvent() works out the whole layout from those fields and the current widget size,
 * so nothing computed needs to be kept in step.
 */
#include "VXListViewCell.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

VXListViewCell::VXListViewCell(QWidget *parent)
    : QWidget(parent)
{
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);
}

void VXListViewCell::setText(const QString &text)
{
    m_text = text;
    update();
}

void VXListViewCell::setImage(const QPixmap &image)
{
    m_image = image;
    update();
}

void VXListViewCell::setTextColor(const QColor &color)
{
    m_textColor = color;
    update();
}

void VXListViewCell::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void VXListViewCell::setHighlightedColor(const QColor &color)
{
    m_highlightedColor = color;
    update();
}

void VXListViewCell::setCornerRadius(double radius)
{
    m_cornerRadius = std::max(0.0, radius);
    update();
}

void VXListViewCell::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

// Colours, corner radius, font and reuse identifier survive, so a data source that varies them per
// item must set them on every dequeue. An index of -1 means the cell stands for no item.
void VXListViewCell::prepareForReuse()
{
    m_highlighted = false;
    m_text.clear();
    m_image = QPixmap();
    m_index = -1;
}

void VXListViewCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill
        = m_highlighted && m_highlightedColor.isValid() ? m_highlightedColor : m_backgroundColor;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(path, fill);
    const QFontMetrics metrics(font());
    const int textHeight = metrics.height();
    int top = 0;
    if (!m_image.isNull()) {
        // Logical size: an 80x80 pixmap with pixel ratio 2 takes up 40x40 here.
        const QSize size = m_image.deviceIndependentSize().toSize();
        // Image, gap of 10 and text are centred as one block: height 100, image 40 and text 16
        // give total 66, top 17 and text at 67.
        const int total = size.height() + (m_text.isEmpty() ? 0 : 10 + textHeight);
        top = (height() - total) / 2;
        painter.drawPixmap(QRect((width() - size.width()) / 2, top, size.width(), size.height()), m_image);
        top += size.height() + 10;
    } else {
        top = (height() - textHeight) / 2;
    }
    if (!m_text.isEmpty()) {
        painter.setPen(m_textColor);
        // The text keeps 6 pixels free at each side; the clamp covers cells narrower than 12.
        const QString shown = metrics.elidedText(m_text, Qt::ElideRight, std::max(0, width() - 12));
        painter.drawText(
            QRect(6, top, width() - 12, textHeight), Qt::AlignCenter | Qt::TextSingleLine, shown);
    }
}
