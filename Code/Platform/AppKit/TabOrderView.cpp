#include "TabOrderView.h"

#include <QApplication>

#include <algorithm>

namespace {

bool takesTab(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isEnabled()
        && widget->isVisible() && !widget->focusProxy();
}

// The nearest ancestor of widget below top that takes Tab itself.
QWidget *focusUnitOf(QWidget *widget, QWidget *top)
{
    for (QWidget *w = widget->parentWidget(); w && w != top; w = w->parentWidget()) {
        if (takesTab(w))
            return w;
    }
    return nullptr;
}

// The controls inside container (itself not included), row by row: controls
// whose heights overlap the row so far share it; each row in reading order.
// A control that holds controls of its own (a list with a Select All box in
// its header, a grid with group boxes) comes after them.
QList<QWidget *> regionChain(QWidget *container)
{
    struct Place
    {
        QWidget *widget;
        QRect rect;
    };
    QList<Place> places;
    for (QWidget *widget : container->findChildren<QWidget *>()) {
        if (!takesTab(widget) || focusUnitOf(widget, container))
            continue;
        places.append({widget, QRect(widget->mapTo(container, QPoint(0, 0)), widget->size())});
    }
    std::stable_sort(places.begin(), places.end(),
        [](const Place &a, const Place &b) { return a.rect.top() < b.rect.top(); });
    const bool rtl = container->isRightToLeft();
    QList<QWidget *> chain;
    for (qsizetype i = 0; i < places.size();) {
        int rowBottom = places.at(i).rect.bottom();
        qsizetype end = i + 1;
        while (end < places.size() && places.at(end).rect.top() < rowBottom) {
            rowBottom = std::max(rowBottom, places.at(end).rect.bottom());
            ++end;
        }
        std::stable_sort(places.begin() + i, places.begin() + end, [rtl](const Place &a, const Place &b) {
            return rtl ? a.rect.right() > b.rect.right() : a.rect.left() < b.rect.left();
        });
        for (qsizetype k = i; k < end; ++k) {
            chain.append(regionChain(places.at(k).widget));
            chain.append(places.at(k).widget);
        }
        i = end;
    }
    return chain;
}

} // namespace

TabOrderView::TabOrderView(QWidget *parent)
    : QWidget(parent)
{ }

void TabOrderView::setRegions(const QList<QWidget *> &regions)
{
    m_regions.clear();
    for (QWidget *region : regions)
        m_regions.append(region);
}

QList<QWidget *> TabOrderView::tabChain() const
{
    QList<QWidget *> chain;
    for (const QPointer<QWidget> &region : m_regions) {
        if (!region || !region->isVisible())
            continue;
        QList<QWidget *> inRegion = regionChain(region);
        if (takesTab(region))
            inRegion.append(region);
        for (QWidget *widget : std::as_const(inRegion)) {
            if (!chain.contains(widget))
                chain.append(widget);
        }
    }
    return chain;
}

bool TabOrderView::focusNextPrevChild(bool next)
{
    const QList<QWidget *> chain = tabChain();
    if (chain.isEmpty())
        return QWidget::focusNextPrevChild(next);
    // The control that has the focus, or the one its focus sits inside.
    QWidget *focus = QApplication::focusWidget();
    qsizetype at = -1;
    for (QWidget *w = focus; w && at < 0 && w != this; w = w->parentWidget())
        at = chain.indexOf(w);
    qsizetype to = 0;
    if (at < 0)
        to = next ? 0 : chain.size() - 1;
    else
        to = (at + (next ? 1 : -1) + chain.size()) % chain.size();
    chain.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
