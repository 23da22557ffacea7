#pragma once

#include <QPointer>
#include <QRectF>

class QAbstractScrollArea;
class QWidget;

// Geometry of a view placed as the document view of a scroll area (the
// widget of its viewport), shared by the two collection views.
namespace DocumentViewGeometry {
// The scroll area whose viewport is view's parent, or nullptr.
QAbstractScrollArea *enclosingScrollArea(const QWidget *view);
// The viewport's rectangle in view coordinates; empty without a scroll area.
QRectF clipBounds(const QWidget *view);
// The part of view inside the viewport (the whole view without a scroll area).
QRectF visibleRect(const QWidget *view);
// Moves view's event filter to the viewport of its scroll area (watched holds
// the one watched so far). Answers the viewport when it is newly watched,
// nullptr when nothing changed or there is no scroll area.
QWidget *watchViewport(QWidget *view, QPointer<QWidget> &watched);
} // namespace DocumentViewGeometry
