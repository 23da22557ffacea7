#pragma once

#include "QKLibrary/VXTableCellView.h"
#include "Sifterkit/IOSBaseItem.h"

class QLabel;
class RightCellImageView;
class RightHighlightLabel;

// The row of a conversation or a note: a round picture, the name with the
// time at its right, and a line of contents below.
class RightMessageCellView : public VXTableCellView
{
    Q_OBJECT
public:
    explicit RightMessageCellView(QWidget *parent = nullptr);

    RightCellImageView *cellImageView() const { return m_cellImageView; }
    RightHighlightLabel *cellName() const { return m_cellName; }
    RightHighlightLabel *cellContents() const { return m_cellContents; }
    QLabel *cellTime() const { return m_cellTime; }
    int nameLeadingConstraint() const { return m_nameLeading; }

    void setCellTextColorWithIsDeleted(bool isDeleted);
    // The conversation's picture, else "message_group" for a group and
    // "message_user" for any other.
    void setCellCircularImage(const IOSBaseItemPtr &conversation);
    // Hidden: the name starts at the leading edge; shown: 60 points in.
    void setCellImageViewHidden(bool hidden);

protected:
    void layoutSubviews() override;

private:
    RightCellImageView *m_cellImageView = nullptr;
    RightHighlightLabel *m_cellName = nullptr;
    RightHighlightLabel *m_cellContents = nullptr;
    QLabel *m_cellTime = nullptr;
    int m_nameLeading = 60;
};
