#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

// The keyboard-focus mark of the views that paint themselves: a solid ring
// just inside the view's edge. It is drawn in the theme blue on light faces
// and in white on dark ones (a filled blue button), so it shows on every face.
class FocusRing
{
public:
    static constexpr double kWidth = 2.0;

    // The theme blue.
    static QColor color();
    // The ring colour that shows on a face of this colour; an invalid or
    // mostly transparent face counts as white (the window behind).
    static QColor colorOn(const QColor &face);
    // Draws the ring inside bounds, inset from the edge (so that it stands
    // apart from a border), with corners of radius less the inset.
    static void draw(QPainter *painter, const QRectF &bounds, double radius, const QColor &face = QColor(),
        double inset = 0, double width = kWidth);
    // The widget shows its ring now: it has the keyboard focus.
    static bool shows(const QWidget *widget);
};
