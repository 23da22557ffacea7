/*
 * Paints the fills of a list row and keeps a narrow bar on the edge of a selected one. A change of
 * selection runs selectedDidChange(), which tells the delegate, then places and shows the bar and
 * asks for a repaint. The bar can be deleted during the row's life, so m_barView may be null.
 */
#include "QKBaseTableRowView.h"

#include "ColorManager.h"
#include "KUIView.h"

#include "Foundation/Localizable.h"

#include <QPainter>

QKBaseTableRowView::QKBaseTableRowView(QWidget *parent)
    : VXTableRowView(parent)
{
    setRow(-1);
    m_barView = new KUIView(this);
    m_barView->setBackGroundColor(ColorManager::themeColor());
    m_barView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_barView->hide();
}

void QKBaseTableRowView::setSelected(bool selected)
{
    VXTableRowView::setSelected(selected);
    selectedDidChange();
}

void QKBaseTableRowView::selectedDidChange()
{
    if (auto *d = m_qkDelegate.get())
        d->qk_tableRowViewSelectedDidChange(this);
    // Tested after the delegate has run, because the delegate may have removed the bar through
    // setNotContainBarView().
    if (m_barView) {
        placeBar();
        m_barView->setVisible(isSelected());
        m_barView->raise();
    }
    update();
}

void QKBaseTableRowView::prepareForReuse()
{
    VXTableRowView::prepareForReuse();
    if (m_barView)
        m_barView->hide();
}

void QKBaseTableRowView::setNotContainBarView(bool notContain)
{
    m_notContainBarView = notContain;
    if (notContain && m_barView) {
        delete m_barView;
        m_barView = nullptr;
    }
}

void QKBaseTableRowView::placeBar()
{
    if (!m_barView)
        return;
    // In Arabic a row 200 wide has its bar at x = 197, so a change of width has to move it.
    const int x = Localizable::isArabicLanguage() ? width() - 3 : 0;
    m_barView->setGeometry(x, 0, 3, height());
}

void QKBaseTableRowView::resizeEvent(QResizeEvent *event)
{
    VXTableRowView::resizeEvent(event);
    placeBar();
}

void QKBaseTableRowView::drawBackgroundInRect(QPainter *painter, const QRect &rect)
{
    // The alternate colour wins over the row's own colour, and white stands in when neither is
    // valid.
    const QColor fill = alternateRowColor().isValid() ? alternateRowColor()
        : m_bgColor.isValid()                         ? m_bgColor
                                                      : QColor(Qt::white);
    painter->fillRect(rect, fill);
}

void QKBaseTableRowView::drawSelectionInRect(QPainter *painter, const QRect &rect)
{
    painter->fillRect(rect, isSelected() && selectedColor().isValid() ? selectedColor() : QColor(Qt::white));
}

void QKBaseTableRowView::drawRect(QPainter *painter, const QRect &rect)
{
    placeBar();
    if (isMouseInside() && !isSelected() && highlightColor().isValid())
        painter->fillRect(rect, highlightColor());
}
