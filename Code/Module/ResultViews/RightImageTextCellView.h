#pragma once

#include "QKLibrary/VXTableCellView.h"

#include <QImage>

class RightCellImageView;
class RightHighlightLabel;

// A text cell with an optional icon before the text. The text is plain (the
// search term highlighted) and truncated at the tail.
class RightImageTextCellView : public VXTableCellView
{
    Q_OBJECT
public:
    explicit RightImageTextCellView(QWidget *parent = nullptr);

    RightCellImageView *cellImageView() const { return m_cellImageView; }
    RightHighlightLabel *cellText() const { return m_text; }
    int textLeadingConstraint() const { return m_textLeading; }
    int cellImageWidthConstraint() const { return m_imageWidth; }

    // With an image: shows it. A width above 0 sizes the icon; 40 makes it a
    // circle with the text 50 points in, any other width puts the text at the
    // width plus 6. A width of 0 or less keeps the layout.
    void setCellImage(const QImage &image, double imageWidth);
    // The same with an image of the image store.
    void setCellImageNamed(const QString &name, double imageWidth);
    // No icon; the text starts 4 points in.
    void hideCellImage();

    void prepareForReuse() override;

protected:
    void layoutSubviews() override;

private:
    void applyWidth(double imageWidth);

    RightCellImageView *m_cellImageView = nullptr;
    RightHighlightLabel *m_text = nullptr;
    int m_textLeading = 4;
    int m_imageWidth = 18;
};
