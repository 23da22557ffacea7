#pragma once

#include "QKLibrary/VXTableRowView.h"
#include "Foundation/WeakDelegate.h"

class KUIView;
class QKBaseTableRowView;

class QKTableRowViewDelegate
{
public:
    virtual ~QKTableRowViewDelegate() = default;
    virtual void qk_tableRowViewSelectedDidChange(QKBaseTableRowView *rowView) = 0;
};

// The row of the system's lists: plain or alternate fill, a selection fill,
// a hover fill over unselected rows, and a 3-point bar in the theme colour
// at the leading edge (trailing in Arabic) while selected.
class QKBaseTableRowView : public VXTableRowView
{
    Q_OBJECT
public:
    explicit QKBaseTableRowView(QWidget *parent = nullptr);

    template <typename T> void setDelegate(T *delegate) { m_qkDelegate.set(delegate); }
    QKTableRowViewDelegate *delegate() const { return m_qkDelegate.get(); }

    QColor bgColor() const { return m_bgColor; }
    void setBgColor(const QColor &color) { m_bgColor = color; }
    bool notContainBarView() const { return m_notContainBarView; }
    // YES takes the bar out for the rest of the row view's life.
    void setNotContainBarView(bool notContain);
    KUIView *barView() const { return m_barView; }
    bool mouseFocus() const { return isMouseInside(); }

    void setSelected(bool selected) override;
    void selectedDidChange();
    void prepareForReuse() override;

protected:
    void drawBackgroundInRect(QPainter *painter, const QRect &rect) override;
    void drawSelectionInRect(QPainter *painter, const QRect &rect) override;
    void drawRect(QPainter *painter, const QRect &rect) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeBar();

    WeakDelegate<QKTableRowViewDelegate> m_qkDelegate;
    QColor m_bgColor;
    bool m_notContainBarView = false;
    KUIView *m_barView = nullptr;
};
