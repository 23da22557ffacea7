/*
 * Lays out text segments from left to right and keeps one of them coloured as current. Labels and
 * rectangles sit in two maps under the same segment number; the rectangles serve placing, dividers
 * and hit tests. Mouse and keys both go through choose(), while setCurrentSegment() recolours
 * without telling the delegate.
 */
#include "QKSegmentedView.h"

#include "AppKit/FocusFrame.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

QKSegmentedView::QKSegmentedView(QWidget *parent)
    : KUIView(parent)
{
    m_font = font();
    m_font.setPixelSize(13);
    setFocusPolicy(Qt::StrongFocus);
    setBackGroundColor(Qt::transparent);
    // The segments are labels over the view: the ring goes over them.
    FocusFrame::attach(this);
}

QSize QKSegmentedView::getHeightBySize(const QSize &size, const QString &text, const QFont &font) const
{
    if (text.isEmpty())
        return QSize(0, 0);
    // Rounded up so the text is not cut: an advance of 29.3 gives 30, and 70 with the padding.
    const int width = int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
    return QSize(width + 40, size.height());
}

void QKSegmentedView::colour(QKSegmentedLabel *label, bool current) const
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, current ? currentTextColor() : otherTextColor());
    palette.setColor(QPalette::Window, current ? currentBackgroundColor() : QColor(Qt::transparent));
    label->setPalette(palette);
    label->setAutoFillBackground(current);
}

void QKSegmentedView::setLabel(const QString &text, qint64 segment)
{
    if (QKSegmentedLabel *label = m_labelArray.value(segment)) {
        label->setText(text);
        return;
    }
    const QSize size = getHeightBySize(this->size(), text, m_font);
    // The place comes from the segment numbered one lower, so segments are to be added in rising
    // order without gaps; with no such neighbour the label starts at 0.
    const int x = m_labelRectArray.contains(segment - 1)
        ? m_labelRectArray.value(segment - 1).itemRect.right() + 1
        : 0;
    auto *label = new QKSegmentedLabel(this);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(x, 0, size.width(), size.height());
    label->setText(text);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(m_font);
    // Lets clicks on a label reach the view, which does the hit test itself.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    colour(label, segment == m_currentSegment);
    label->show();
    m_labelArray.insert(segment, label);
    m_labelRectArray.insert(segment, QKSegmentedLayoutItem(label->geometry()));
    update();
    // right() is the last column inside the rectangle, so the width is one more.
    resize(label->geometry().right() + 1, height());
    setMinimumWidth(width());
}

void QKSegmentedView::setCurrentSegment(qint64 segment)
{
    m_currentSegment = segment;
    for (auto it = m_labelArray.cbegin(); it != m_labelArray.cend(); ++it)
        colour(it.value(), it.key() == segment);
}

void QKSegmentedView::paintEvent(QPaintEvent *event)
{
    KUIView::paintEvent(event);
    QPainter painter(this);
    for (const QKSegmentedLayoutItem &item : std::as_const(m_labelRectArray))
        painter.fillRect(QRect(item.itemRect.right() + 1, 0, 1, height()), dividerColor());
}

void QKSegmentedView::choose(qint64 segment)
{
    auto *d = m_delegate.get();
    if (!d)
        return;
    // During this call currentSegment() still gives the old segment. Without a delegate the choice
    // does not change at all.
    d->segmentedViewSelectedSegment(this, segment);
    setCurrentSegment(segment);
}

void QKSegmentedView::mousePressEvent(QMouseEvent *event)
{
    const double x = event->position().x();
    // Both edges count: a click on a shared edge matches both segments.
    for (auto it = m_labelRectArray.cbegin(); it != m_labelRectArray.cend(); ++it) {
        const QRect r = it.value().itemRect;
        // With segments 70 wide starting at 0 and 70, a press at 70 chooses the first and then the
        // second, so the higher number ends up current.
        if (x >= r.left() && x <= r.left() + r.width())
            choose(it.key());
    }
    event->accept();
}

void QKSegmentedView::keyPressEvent(QKeyEvent *event)
{
    // Map keys come sorted, so the arrows follow segment numbers. If the current segment has no
    // label, the index is -1: Right then takes the lowest segment and Left goes to the base class,
    // as do arrows at either end.
    const QList<qint64> segments = m_labelArray.keys();
    const qsizetype at = segments.indexOf(m_currentSegment);
    if (event->key() == Qt::Key_Right && at + 1 < segments.size()) {
        choose(segments.at(at + 1));
        return;
    }
    if (event->key() == Qt::Key_Left && at > 0) {
        choose(segments.at(at - 1));
        return;
    }
    KUIView::keyPressEvent(event);
}
