#pragma once

#include <QColor>

// Default colours of collection items.
class VXCollectionViewPalette
{
public:
    VXCollectionViewPalette() = delete;
    static QColor itemBackgroundColor();
    static QColor itemBackgroundHoverColor();
    static QColor itemBackgroundSelectionColor();
    static QColor itemSelectionRingColor();
    static QColor itemTitleColor();
    static QColor itemTitleShadowColor();
    static QColor selectionFrameColor();
};

class QWidget;

// One-level view-tree queries the collection view uses.
namespace VXViewTree {
// Whether view is one of parent's direct children.
bool isSubviewOfView(const QWidget *view, const QWidget *parent);
// Whether child is one of view's direct children.
bool containsSubView(const QWidget *view, const QWidget *child);
} // namespace VXViewTree
