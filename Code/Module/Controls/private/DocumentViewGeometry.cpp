/*
 * Works out how much of a widget shows through the scroll area around it and keeps an event filter
 * on that area's viewport. The other functions all rely on enclosingScrollArea, so a view placed
 * elsewhere counts as unclipped and unwatched.
 */
#include "DocumentViewGeometry.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include <algorithm>

QAbstractScrollArea *DocumentViewGeometry::enclosingScrollArea(const QWidget *view)
{
    QWidget *viewport = view->parentWidget();
    auto *area = viewport ? qobject_cast<QAbstractScrollArea *>(viewport->parentWidget()) : nullptr;
    // Being a grandchild of a scroll area is not enough; the parent must be its current viewport.
    return area && area->viewport() == viewport ? area : nullptr;
}

QRectF DocumentViewGeometry::clipBounds(const QWidget *view)
{
    const QAbstractScrollArea *area = enclosingScrollArea(view);
    if (!area)
        return QRectF();
    // Scrolling makes the position negative: a view at y -300 gives a clip starting at 300.
    return QRectF(QPointF(-view->pos()), QSizeF(area->viewport()->size()));
}

QRectF DocumentViewGeometry::visibleRect(const QWidget *view)
{
    if (!enclosingScrollArea(view))
        return QRectF(QPointF(0, 0), QSizeF(view->size()));
    const QRectF clip = clipBounds(view);
    const double left = std::max(0.0, clip.x());
    const double top = std::max(0.0, clip.y());
    const double right = std::min(double(view->width()), clip.x() + clip.width());
    const double bottom = std::min(double(view->height()), clip.y() + clip.height());
    // A view scrolled wholly out of sight would give negative sizes, hence the floor of 0.
    return QRectF(left, top, std::max(0.0, right - left), std::max(0.0, bottom - top));
}

QWidget *DocumentViewGeometry::watchViewport(QWidget *view, QPointer<QWidget> &watched)
{
    QAbstractScrollArea *area = enclosingScrollArea(view);
    QWidget *viewport = area ? area->viewport() : nullptr;
    if (viewport == watched)
        return nullptr;
    // Without this the view would go on receiving events from its former viewport.
    if (watched)
        watched->removeEventFilter(view);
    watched = viewport;
    if (viewport)
        viewport->installEventFilter(view);
    return viewport;
}
