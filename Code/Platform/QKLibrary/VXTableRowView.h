#pragma once

#include "Foundation/WeakDelegate.h"

#include <QColor>
#include <QWidget>

class VXTableRowView;
class VXTableView;

class VXTableRowViewDelegate
{
public:
    virtual ~VXTableRowViewDelegate() = default;
    virtual void tableRowViewSelectedDidChange(VXTableRowView *rowView) = 0;
};

// The row of a VXTableView: the table places the row's cells in it and tells
// it whether it is selected. Draws, in order: the background (alternate
// colour, else white), the selection fill (selected colour) when selected,
// the hover fill (highlight colour) when the pointer is over an unselected
// row, and the table's grid line at the bottom. Subclasses change the look by
// overriding the draw operations. Reused by its identifier.
class VXTableRowView : public QWidget
{
    Q_OBJECT
public:
    explicit VXTableRowView(QWidget *parent = nullptr);

    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &identifier) { m_identifier = identifier; }

    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    VXTableRowViewDelegate *delegate() const { return m_delegate.get(); }

    bool isSelected() const { return m_selected; }
    // Stores the flag, reports it to the delegate and redraws (also when
    // unchanged, so an owner can refresh its look).
    virtual void setSelected(bool selected);

    QColor selectedColor() const { return m_selectedColor; }
    void setSelectedColor(const QColor &color) { m_selectedColor = color; }
    QColor highlightColor() const { return m_highlightColor; }
    void setHighlightColor(const QColor &color) { m_highlightColor = color; }
    QColor alternateRowColor() const { return m_alternateRowColor; }
    void setAlternateRowColor(const QColor &color) { m_alternateRowColor = color; }

    // Set by the owner; the table does not read it.
    qint64 row() const { return m_row; }
    void setRow(qint64 row) { m_row = row; }

    // Cells the table placed in the row.
    int numberOfColumns() const { return m_numberOfColumns; }
    // The cell of a column (display index), or nullptr.
    QWidget *viewAtColumn(int column) const;

    bool isMouseInside() const { return m_mouseInside; }
    VXTableView *tableView() const;

    // Called when the table takes the row view for reuse: clears the
    // selection (silently) and the hover.
    virtual void prepareForReuse();

protected:
    virtual void drawBackgroundInRect(QPainter *painter, const QRect &rect);
    virtual void drawSelectionInRect(QPainter *painter, const QRect &rect);
    // After background and selection: hover fill and grid line.
    virtual void drawRect(QPainter *painter, const QRect &rect);
    // The hover changed; the default redraws.
    virtual void mouseInsideDidChange() { update(); }

    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void setMouseInside(bool inside);

private:
    friend class VXTableView;
    WeakDelegate<VXTableRowViewDelegate> m_delegate;
    QString m_identifier;
    QColor m_selectedColor;
    QColor m_highlightColor;
    QColor m_alternateRowColor;
    QColor m_gridColor;
    qint64 m_row = -1;
    int m_numberOfColumns = 0;
    bool m_selected = false;
    bool m_mouseInside = false;
    QList<QWidget *> m_cells;
};
