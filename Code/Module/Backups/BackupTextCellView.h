#pragma once

#include "BackupFileEntity.h"

#include "QKLibrary/VXTableCellView.h"

// A text column of the backup table: the text in the table's text colour,
// white on the selected row. An optional image sits before the text, and an
// optional second, smaller line under it (elided in the middle, so both ends
// of a folder path stay readable).
class BackupTextCellView : public VXTableCellView
{
    Q_OBJECT
public:
    explicit BackupTextCellView(QWidget *parent = nullptr);

    QLabel *cellImageView() { return imageView(); }
    // Space before the text, in points.
    int textLeadingConstraint() const { return m_textLeading; }
    void setTextLeadingConstraint(int leading);

    // The text, elided at the end when the column is too narrow for it.
    void setCellText(const QString &text);
    QString cellText() const { return m_text; }
    // The second line; empty: the text alone, centred in the row.
    void setCellDetailText(const QString &text);
    QString cellDetailText() const { return m_detail; }
    // The second line as drawn (elided to the cell's width).
    QString shownCellDetailText() const;

    // Colours the text for the record's selected state.
    void setCellWithEntity(const BackupFileEntityPtr &entity);

    void prepareForReuse() override;

protected:
    void layoutSubviews() override;

private:
    void applyColors();

    int m_textLeading = 10;
    bool m_selected = false;
    QString m_text;
    QString m_detail;
    QLabel *m_detailField = nullptr;
};
