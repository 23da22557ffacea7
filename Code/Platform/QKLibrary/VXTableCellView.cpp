/*
 * Provides a table cell whose text and image labels come into being when their accessors are first
 * called. Each creation runs layoutSubviews() again, as does a resize, so the text makes room for
 * the image whichever is made first. Text that is too wide is shortened only while painting, so
 * text() still returns it in full.
 */
#include "VXTableCellView.h"

#include <QPainter>
#include <QStyle>

namespace {
// A cell's text that does not fit ends in "…" rather than being cut off.
class ElidingLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const QRect box = contentsRect();
        const QFontMetrics metrics(font());
        // Eliding works on one line of plain text; rich, wrapped or multi-line text, and text that
        // fits, is left to QLabel.
        if (textFormat() != Qt::PlainText || wordWrap() || text().contains(QLatin1Char('\n'))
            || metrics.horizontalAdvance(text()) <= box.width()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        const QString shown = metrics.elidedText(text(), Qt::ElideRight, box.width());
        style()->drawItemText(
            &painter, box, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
    }
};
} // namespace

VXTableCellView::VXTableCellView(QWidget *parent)
    : QWidget(parent)
{ }

QLabel *VXTableCellView::textField()
{
    if (!m_textField) {
        m_textField = new ElidingLabel(this);
        m_textField->setTextFormat(Qt::PlainText);
        m_textField->setAlignment(Qt::AlignVCenter | Qt::AlignLeading);
        // Mouse events pass through the label to the cell beneath it.
        m_textField->setAttribute(Qt::WA_TransparentForMouseEvents);
        layoutSubviews();
    }
    return m_textField;
}

QLabel *VXTableCellView::imageView()
{
    if (!m_imageView) {
        m_imageView = new QLabel(this);
        m_imageView->setAlignment(Qt::AlignCenter);
        m_imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
        layoutSubviews();
    }
    return m_imageView;
}

void VXTableCellView::prepareForReuse()
{
    // Tests the member because textField() would create the label. The text and picture stay as
    // they were.
    if (m_textField)
        m_textField->setToolTip(QString());
}

void VXTableCellView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void VXTableCellView::layoutSubviews()
{
    int x = 4;
    if (m_imageView) {
        // A missing or small picture still takes 16. In a cell of 100 x 24 it sits at (4, 4), and
        // the text starts at 24 with a width of 72.
        const int side = std::max(16, m_imageView->pixmap().width());
        m_imageView->setGeometry(x, (height() - side) / 2, side, side);
        x += side + 4;
    }
    if (m_textField)
        m_textField->setGeometry(x, 0, std::max(0, width() - x - 4), height());
}
