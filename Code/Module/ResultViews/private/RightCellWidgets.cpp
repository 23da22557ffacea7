/*
 * Paints the text and picture cells of the result lists. The label keeps the full attributed text
 * and works out the truncated form anew at each paint, fitting the highlight ranges to what is
 * left. The picture view stretches one image over its bounds, whether handed over directly or
 * fetched by name. Setters store the new state and call update(), so the drawing itself happens in
 * the paint events.
 */
#include "RightCellWidgets.h"

#include "AppKit/ImageStore.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

RightHighlightLabel::RightHighlightLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Taken once as the starting colour; after this only setTextColor() changes it.
    m_color = palette().color(QPalette::WindowText);
}

void RightHighlightLabel::setPlainText(const QString &text)
{
    KPMAttributedString plain;
    plain.string = text;
    setAttributedText(plain);
}

void RightHighlightLabel::setAttributedText(const KPMAttributedString &text)
{
    m_text = text;
    // Keeps text() and the base class's size hint in step, although paintEvent() draws from
    // m_text.
    QLabel::setText(text.string);
    update();
}

void RightHighlightLabel::setTextColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

QString RightHighlightLabel::shownText() const
{
    const QFontMetrics fm(font());
    return fm.elidedText(m_text.string, Qt::ElideRight, std::max(0, contentsRect().width()));
}

void RightHighlightLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect rect = contentsRect();
    // Line ends are replaced one character for one, so the positions in m_text.ranges still fit.
    QString shown = shownText();
    // Scanned text may hold line ends; the list shows one line.
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    shown.replace(QLatin1Char('\r'), QLatin1Char(' '));
    // The colour travels as a format of the whole text, so it holds however
    // the label is painted (also when an ancestor renders it).
    QList<QTextLayout::FormatRange> ranges;
    QTextLayout::FormatRange whole;
    whole.start = 0;
    whole.length = int(shown.size());
    whole.format.setForeground(m_color);
    ranges.append(whole);
    const bool elided = shown.size() != m_text.string.size();
    // Leaves the ellipsis out of the highlight. With 20 characters shown as 12, keep is 11: a
    // range at 8 of length 6 is cut to 3, and one starting at 11 is dropped.
    const int keep = elided ? int(shown.size()) - 1 : int(shown.size());
    for (QTextLayout::FormatRange range : m_text.ranges) {
        if (range.start >= keep)
            continue;
        range.length = std::min(range.length, keep - range.start);
        ranges.append(range);
    }
    QTextLayout layout(shown, font());
    QTextOption option(alignment());
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setFormats(ranges);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(rect.width());
    // Closes the layout before the validity check, so beginLayout() is matched on the early return
    // too.
    layout.endLayout();
    if (!line.isValid())
        return;
    const QFontMetrics fm(font());
    // The layout handles only horizontal alignment, so the vertical place is worked out here: a
    // 16-high font in a 30-high label starts 7 below the top.
    qreal y = rect.top() + (rect.height() - fm.height()) / 2.0;
    if (alignment() & Qt::AlignTop)
        y = rect.top();
    painter.setPen(m_color);
    layout.draw(&painter, QPointF(rect.left(), y));
}

RightCellImageView::RightCellImageView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RightCellImageView::setImage(const QImage &image)
{
    m_image = image;
    // The picture no longer comes from the store, so imageName() must not go on naming the former
    // one.
    m_imageName.clear();
    update();
}

void RightCellImageView::setImageName(const QString &name)
{
    // Asks for 80 × 80 whatever the widget's size; paintEvent() scales the result.
    m_image = ImageStore::image(name, QSize(80, 80));
    m_imageName = name;
    update();
}

void RightCellImageView::setCircular(bool circular)
{
    if (m_circular == circular)
        return;
    m_circular = circular;
    update();
}

void RightCellImageView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    if (m_circular) {
        QPainterPath clip;
        // The ellipse fills the bounds, so it is a true circle only when the widget is square.
        clip.addEllipse(bounds);
        painter.setClipPath(clip);
    }
    // Width and height scale independently: a 200 × 100 image in a 40 × 40 view is squeezed to a
    // square.
    painter.drawImage(bounds, m_image);
}
