#pragma once

#include "VXCollectionReusableView.h"

#include <QColor>
#include <QPointer>
#include <QRectF>

// A collection view cell that draws its state: background, then selection
// (when selectable and selected or band-marked) or else hover, as a rounded
// shape with an optional outline. Subclasses put their content in child
// widgets, which draw over the state. A colour that is not valid counts as
// not set.
class VXCollectionViewCell : public VXCollectionReusableView
{
    Q_OBJECT
public:
    explicit VXCollectionViewCell(QWidget *parent = nullptr);

    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool selectable);
    bool isSelected() const { return m_selected; }
    // Clearing also clears the hover highlight.
    void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    bool isDragHighlighted() const { return m_dragHighlighted; }
    // Clearing also clears the hover highlight.
    void setDragHighlighted(bool dragHighlighted);

    // Never set by the class itself.
    QWidget *contentView() const { return m_contentView; }
    QWidget *backgroundView() const { return m_backgroundView; }
    void setBackgroundView(QWidget *view) { m_backgroundView = view; }
    QWidget *selectedBackgroundView() const { return m_selectedBackgroundView; }
    void setSelectedBackgroundView(QWidget *view) { m_selectedBackgroundView = view; }

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    QColor highlightedColor() const { return m_highlightedColor; }
    void setHighlightedColor(const QColor &color);
    QColor highlightedRingColor() const { return m_highlightedRingColor; }
    void setHighlightedRingColor(const QColor &color);
    QColor selectedColor() const { return m_selectedColor; }
    void setSelectedColor(const QColor &color);
    QColor selectedRingColor() const { return m_selectedRingColor; }
    void setSelectedRingColor(const QColor &color);
    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor &color) { m_shadowColor = color; }
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);

    // Clears selected, highlighted and selectable and drops the hover and
    // selection colours; the drag flag, background colour, radius and border
    // width stay.
    void prepareForReuse() override;

    // The drawn shape: the bounds moved in by a quarter of the border width.
    QRectF shapeRect() const;
    // "<VXCollectionViewCell>{frame}"
    QString description() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selectable = false;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_dragHighlighted = false;
    QPointer<QWidget> m_contentView;
    QPointer<QWidget> m_backgroundView;
    QPointer<QWidget> m_selectedBackgroundView;
    QColor m_backgroundColor;
    QColor m_highlightedColor;
    QColor m_highlightedRingColor;
    QColor m_selectedColor;
    QColor m_selectedRingColor;
    QColor m_shadowColor;
    double m_cornerRadius = 0;
    double m_borderWidth = 0;
};
