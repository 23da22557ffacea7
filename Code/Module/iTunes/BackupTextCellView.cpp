#include "BackupTextCellView.h"

#include "ColorManager.h"
#include "GlobalFunction.h"

BackupTextCellView::BackupTextCellView(QWidget *parent)
    : VXTableCellView(parent)
{
    textField()->setFont(GlobalFunction::getFontWithSize(13, 0));
    textField()->setTextFormat(Qt::PlainText);
}

void BackupTextCellView::setTextLeadingConstraint(int leading)
{
    m_textLeading = leading;
    layoutSubviews();
}

void BackupTextCellView::setCellWithEntity(const BackupFileEntityPtr &entity)
{
    const QColor color = entity && entity->isSelected() ? QColor(Qt::white) : ColorManager::tableViewTextColor();
    QPalette palette = textField()->palette();
    palette.setColor(QPalette::WindowText, color);
    textField()->setPalette(palette);
}

void BackupTextCellView::layoutSubviews()
{
    int left = m_textLeading;
    if (hasImageView() && !imageView()->pixmap().isNull()) {
        imageView()->setGeometry(left, (height() - 16) / 2, 16, 16);
        left += 22;
    }
    textField()->setGeometry(left, 0, std::max(0, width() - left - 6), height());
}
