#pragma once

#include "BackupFileEntity.h"

#include "QKLibrary/VXTableCellView.h"

// A text column of the backup table: the text in the table's text colour,
// white on the selected row. An optional image sits before the text.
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

    // Colours the text for the record's selected state.
    void setCellWithEntity(const BackupFileEntityPtr &entity);

protected:
    void layoutSubviews() override;

private:
    int m_textLeading = 10;
    QString m_text;
};
