/*
 * Lays out a table cell from two stored numbers, the text's leading offset and the icon's width.
 * The image setters and hideCellImage change them, then layoutSubviews places both children for
 * the current cell size.
 */
#include "RightImageTextCellView.h"

#include "private/RightCellWidgets.h"

RightImageTextCellView::RightImageTextCellView(QWidget *parent)
    : VXTableCellView(parent)
{
    m_cellImageView = new RightCellImageView(this);
    m_cellImageView->setObjectName(QStringLiteral("cellImageView"));
    m_cellImageView->hide();
    m_text = new RightHighlightLabel(this);
    m_text->setObjectName(QStringLiteral("cellText"));
    layoutSubviews();
}

void RightImageTextCellView::setCellImage(const QImage &image, double imageWidth)
{
    // A null image leaves the icon and its visibility as they were; the width is still applied.
    if (!image.isNull()) {
        m_cellImageView->setImage(image);
        m_cellImageView->show();
    }
    applyWidth(imageWidth);
}

void RightImageTextCellView::setCellImageNamed(const QString &name, double imageWidth)
{
    if (!name.isEmpty()) {
        m_cellImageView->setImageName(name);
        m_cellImageView->show();
    }
    applyWidth(imageWidth);
}

void RightImageTextCellView::applyWidth(double imageWidth)
{
    if (imageWidth <= 0)
        return;
    m_imageWidth = int(imageWidth);
    if (m_imageWidth == 40) {
        m_cellImageView->setCircular(true);
        m_textLeading = 50;
    } else {
        m_cellImageView->setCircular(false);
        m_textLeading = m_imageWidth + 6;
    }
    layoutSubviews();
}

void RightImageTextCellView::hideCellImage()
{
    m_cellImageView->hide();
    m_cellImageView->setCircular(false);
    m_textLeading = 4;
    layoutSubviews();
}

void RightImageTextCellView::prepareForReuse()
{
    // The tooltip belongs to the row shown before and would otherwise stay on the next one.
    VXTableCellView::prepareForReuse();
    m_text->setToolTip(QString());
}

void RightImageTextCellView::layoutSubviews()
{
    // m_text is created last, so a layout before that has no complete cell to place.
    if (!m_text)
        return;
    // Width 18 puts the text at 24 and the icon at 24 - 18 - 3 = 3.
    const int side = m_imageWidth;
    // The icon sits at the leading edge; the text after it.
    const int iconX = m_textLeading == 50 ? 4 : std::max(0, m_textLeading - side - 3);
    m_cellImageView->setGeometry(iconX, (height() - side) / 2, side, side);
    m_text->setGeometry(m_textLeading, 0, std::max(0, width() - m_textLeading - 4), height());
}
