/*
 * Gives the default item colours as fixed values and answers parent and child questions about
 * widgets. The item backgrounds are black at rising opacity, 0.05, then 0.1, then 0.25, so
 * whatever lies behind shows through.
 */
#include "VXCollectionViewPalette.h"

#include <QWidget>

QColor VXCollectionViewPalette::itemBackgroundColor()
{
    return QColor::fromRgbF(0, 0, 0, 0.05f);
}
QColor VXCollectionViewPalette::itemBackgroundHoverColor()
{
    return QColor::fromRgbF(0, 0, 0, 0.1f);
}
QColor VXCollectionViewPalette::itemBackgroundSelectionColor()
{
    return QColor::fromRgbF(0, 0, 0, 0.25f);
}
QColor VXCollectionViewPalette::itemSelectionRingColor()
{
    return QColor::fromRgbF(0.346f, 0.531f, 0.792f, 1.0f);
}
QColor VXCollectionViewPalette::itemTitleColor()
{
    return QColor::fromRgbF(0.196f, 0.2f, 0.2f, 1.0f);
}
QColor VXCollectionViewPalette::itemTitleShadowColor()
{
    return QColor::fromRgbF(1, 1, 1, 0.8f);
}
QColor VXCollectionViewPalette::selectionFrameColor()
{
    return QColor(Qt::gray);
}

bool VXViewTree::isSubviewOfView(const QWidget *view, const QWidget *parent)
{
    // Only the immediate parent is compared, so a grandchild gives false, as does a null on either
    // side.
    return view && parent && view->parentWidget() == parent;
}

bool VXViewTree::containsSubView(const QWidget *view, const QWidget *child)
{
    // The arguments swap places: the child is the view being asked about.
    return isSubviewOfView(child, view);
}
