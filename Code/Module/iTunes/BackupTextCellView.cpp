/*
 * Keeps the full string in m_text and gives the label only a copy cut to fit, so a new text or
 * leading runs layoutSubviews again to cut it afresh.
 */
#include "BackupTextCellView.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/ColorManager.h"

#include <QFontMetrics>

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

void BackupTextCellView::setCellText(const QString &text)
{
    m_text = text;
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
    // With a leading of 10 and an image, a cell 100 wide leaves 100 - 32 - 6 = 62 for the text; a
    // cell too narrow for the margins gets 0, not a negative width.
    const int available = std::max(0, width() - left - 6);
    textField()->setGeometry(left, 0, available, height());
    textField()->setText(textField()->fontMetrics().elidedText(m_text, Qt::ElideRight, available));
}
