/*
 * Keeps the cell's image a 16 by 16 square in the middle, whatever size the cell has.
 */
#include "BackupImageCellView.h"

BackupImageCellView::BackupImageCellView(QWidget *parent)
    : VXTableCellView(parent)
{
    imageView()->setAlignment(Qt::AlignCenter);
}

void BackupImageCellView::layoutSubviews()
{
    const int side = 16;
    imageView()->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
}
