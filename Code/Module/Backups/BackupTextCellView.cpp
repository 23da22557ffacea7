/*
 * Lays out a cell by hand: an optional image, a main text and an optional second line. The full
 * texts stay in m_text and m_detail, while the labels hold only what fits. Each setter ends in
 * layoutSubviews(), which shortens from the full texts again, so a wider cell gets its hidden
 * characters back.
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

void BackupTextCellView::setCellDetailText(const QString &text)
{
    m_detail = text;
    // The second label is made at the first non-empty detail and then kept, so cells without one
    // never pay for it. It needs applyColors() at once, as the selected state may have been set
    // before it existed.
    if (!m_detail.isEmpty() && !m_detailField) {
        m_detailField = new QLabel(this);
        m_detailField->setObjectName(QStringLiteral("cellDetailText"));
        m_detailField->setFont(GlobalFunction::getFontWithSize(11, 0));
        m_detailField->setTextFormat(Qt::PlainText);
        m_detailField->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        m_detailField->setAttribute(Qt::WA_TransparentForMouseEvents);
        applyColors();
    }
    if (m_detailField)
        m_detailField->setVisible(!m_detail.isEmpty());
    layoutSubviews();
}

QString BackupTextCellView::shownCellDetailText() const
{
    // The label keeps its old text after the detail is cleared, so m_detail decides.
    return m_detailField && !m_detail.isEmpty() ? m_detailField->text() : QString();
}

void BackupTextCellView::setCellWithEntity(const BackupFileEntityPtr &entity)
{
    m_selected = entity && entity->isSelected();
    applyColors();
}

void BackupTextCellView::applyColors()
{
    QPalette palette = textField()->palette();
    palette.setColor(
        QPalette::WindowText, m_selected ? QColor(Qt::white) : ColorManager::tableViewTextColor());
    textField()->setPalette(palette);
    if (m_detailField) {
        QPalette detail = m_detailField->palette();
        detail.setColor(
            QPalette::WindowText, m_selected ? QColor(255, 255, 255, 220) : QColor(0x7a, 0x85, 0x94));
        m_detailField->setPalette(detail);
    }
}

void BackupTextCellView::prepareForReuse()
{
    VXTableCellView::prepareForReuse();
    // Clearing the detail hides the second label and returns the cell to the one-line layout.
    setToolTip(QString());
    setCellDetailText(QString());
}

void BackupTextCellView::layoutSubviews()
{
    int left = m_textLeading;
    if (hasImageView() && !imageView()->pixmap().isNull()) {
        imageView()->setGeometry(left, (height() - 16) / 2, 16, 16);
        // 16 for the image and 6 for the gap. In a cell 200 wide with a leading of 10, the text
        // starts at 32 and has 162 left; without an image it starts at 10 and has 184.
        left += 22;
    }
    const int available = std::max(0, width() - left - 6);
    if (m_detail.isEmpty()) {
        textField()->setGeometry(left, 0, available, height());
    } else {
        // Two lines, the pair centred in the row.
        const int textHeight = textField()->fontMetrics().height();
        const int detailHeight = m_detailField->fontMetrics().height();
        // In a row 44 high with lines of 16 and 13, top is (44 - 16 - 13 - 2) / 2 = 6 and the
        // second line starts at 24. A row too low for both starts at 0.
        const int top = std::max(0, (height() - textHeight - detailHeight - 2) / 2);
        textField()->setGeometry(left, top, available, textHeight);
        m_detailField->setGeometry(left, top + textHeight + 2, available, detailHeight);
        m_detailField->setText(m_detailField->fontMetrics().elidedText(m_detail, Qt::ElideMiddle, available));
    }
    textField()->setText(textField()->fontMetrics().elidedText(m_text, Qt::ElideRight, available));
}
