// Selection, hover, clicks, the rubber band and the item context menu of
// VXCollectionView.
#include "VXCollectionView.h"

#include "VXCollectionViewCell.h"
#include "VXCollectionViewLayout.h"
#include "VXSelectionFrameView.h"

#include "AppKit/FocusFrame.h"
#include "AppKit/KeyActivation.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace {

QString describe(const VXIndexPath &path)
{
    return path.description();
}

// Qt maps ControlModifier to the Command key on macOS by default, so one test serves all
// platforms.
bool commandHeld(Qt::KeyboardModifiers flags)
{
    return flags & Qt::ControlModifier;
}

} // namespace

// The delegate can refuse before anything changes, and it is asked even for an item that is
// already selected. Only an item with an on-screen cell enters m_selectedItems.
void VXCollectionView::selectItem(const VXIndexPath &path)
{
    if (!collectionViewShouldSelectItemAtIndexPath(this, path))
        return;
    if (m_selectedItems.contains(path))
        return;
    if (VXCollectionViewCell *cell = onScreenCell(path)) {
        cell->setSelected(true);
        m_selectedItems.insert(path, cell);
    }
    collectionViewDidSelectItemAtIndexPath(this, path);
}

// An item missing from m_selectedItems returns before any change or notification, even if its cell
// looks selected. An off-screen item still loses its entry.
void VXCollectionView::deselectItem(const VXIndexPath &path)
{
    if (!collectionViewShouldDeselectItemAtIndexPath(this, path))
        return;
    const auto it = m_selectedItems.find(path);
    if (it == m_selectedItems.end())
        return;
    if (VXCollectionViewCell *cell = onScreenCell(path))
        cell->setSelected(false);
    m_selectedItems.erase(it);
    collectionViewDidDeselectItemAtIndexPath(this, path);
}

// Works on the whole set: single items cannot be refused here, and the will and did calls are sent
// only when something was selected.
void VXCollectionView::deselectAllItems()
{
    log(QStringLiteral(">>> deselectAllItems"));
    if (m_selectedItems.isEmpty())
        return;
    collectionViewWillDeselectAllItems(this);
    // std::as_const keeps the loop from detaching the shared container. An entry may hold a null
    // cell, hence the test.
    for (const auto &cell : std::as_const(m_selectedItems))
        if (cell)
            cell->setSelected(false);
    m_selectedItems.clear();
    collectionViewDidDeselectAllItems(this);
}

// Writes m_selectedItems directly, without asking or telling the delegate about single items. The
// items that end up selected are those with a cell on screen; entries of the others are removed.
void VXCollectionView::selectAllItems()
{
    const qint64 sections = numberOfSections();
    for (qint64 s = 0; s < sections; ++s) {
        const qint64 count = numberOfItemsInSection(s);
        for (qint64 i = 0; i < count; ++i) {
            const VXIndexPath path = VXIndexPath::indexPathForItem(i, s);
            if (VXCollectionViewCell *cell = onScreenCell(path)) {
                cell->setSelected(true);
                m_selectedItems.insert(path, cell);
            } else {
                m_selectedItems.remove(path);
            }
        }
    }
}

// Marks an item for the rubber band. The marks live in m_selectedItemsBySelectionFrame, apart from
// the real selection, until a mouse release or a later click settles them. An item already marked
// keeps its entry, but the delegate is still asked and told.
void VXCollectionView::dragSelectItem(const VXIndexPath &path)
{
    log(QStringLiteral(">>> dragSelectItem:, %1").arg(describe(path)));
    if (!collectionViewShouldDragHighlightItemAtIndexPath(this, path))
        return;
    if (!m_selectedItemsBySelectionFrame.contains(path)) {
        if (VXCollectionViewCell *cell = onScreenCell(path)) {
            cell->setDragHighlighted(true);
            m_selectedItemsBySelectionFrame.insert(path, cell);
        }
    }
    collectionViewDidDragHighlightItemAtIndexPath(this, path);
}

// Erases from m_selectedItemsBySelectionFrame, so callers that loop over the marks must loop over
// a copy.
void VXCollectionView::dragDeselectItem(const VXIndexPath &path)
{
    log(QStringLiteral(">>> dragDeselectItem:, %1").arg(describe(path)));
    if (!collectionViewShouldDragUnhighlightItemAtIndexPath(this, path))
        return;
    const auto it = m_selectedItemsBySelectionFrame.find(path);
    if (it != m_selectedItemsBySelectionFrame.end()) {
        if (it.value())
            it.value()->setDragHighlighted(false);
        m_selectedItemsBySelectionFrame.erase(it);
    }
    collectionViewDidDragUnhighlightItemAtIndexPath(this, path);
}

void VXCollectionView::highlightItemAtIndexPath(const VXIndexPath &path)
{
    if (!collectionViewShouldHighlightItemAtIndexPath(this, path))
        return;
    // Recorded only once the delegate has agreed. A refused item stays unrecorded, so mouseMoved
    // asks again on the next move over it.
    m_lastHighlightedIndexPath = path;
    if (VXCollectionViewCell *cell = onScreenCell(path))
        cell->setHighlighted(true);
    collectionViewDidHighlightItemAtIndexPath(this, path);
}

// Leaves m_lastHighlightedIndexPath alone. Callers pass that very value by reference, so they must
// reset it after this call and not before.
void VXCollectionView::unHighlightItemAtIndexPath(const VXIndexPath &path)
{
    if (VXCollectionViewCell *cell = onScreenCell(path))
        cell->setHighlighted(false);
    collectionViewDidUnhighlightItemAtIndexPath(this, path);
}

QList<VXIndexPath> VXCollectionView::indexPathsForBandMarkedItems() const
{
    return m_selectedItemsBySelectionFrame.keys();
}

bool VXCollectionView::shiftOrCommandKeyPressed() const
{
    // Reads the keyboard state as Qt knows it at the moment of the call, not the modifiers of a
    // particular event.
    const Qt::KeyboardModifiers flags = QGuiApplication::keyboardModifiers();
    return (flags & Qt::ShiftModifier) || commandHeld(flags);
}

// Turns a click into selection changes. With multiple selection, a plain or Command click toggles
// the item and leaves the others alone, while Shift extends from the last item clicked without
// Shift. With single selection, a plain click replaces the previous item.
void VXCollectionView::selectItemAtIndexPath(
    const std::optional<VXIndexPath> &path, Qt::KeyboardModifiers flags)
{
    if (!path || !onScreenCell(*path))
        return;
    const VXIndexPath p = *path;
    const bool shift = flags & Qt::ShiftModifier;
    // Decides by the flag on the cell, while selectItem and deselectItem work on m_selectedItems
    // as well.
    const auto toggle = [this, &p] {
        VXCollectionViewCell *cell = onScreenCell(p);
        if (cell && cell->isSelected())
            deselectItem(p);
        else
            selectItem(p);
    };
    if (m_allowsMultipleSelection) {
        if (commandHeld(flags)) {
            toggle();
        } else if (shift) {
            if (!m_lastSelectedIndexPath) {
                selectItem(p);
            } else {
                const VXIndexPath anchor = *m_lastSelectedIndexPath;
                if (anchor.section() == p.section()) {
                    // Covers both directions: with the anchor at item 2, a Shift click on item 5
                    // selects 2 to 5, and a following one on item 0 adds 0 and 1. Nothing is
                    // deselected on the way.
                    for (qint64 i = std::min(anchor.item(), p.item()); i <= std::max(anchor.item(), p.item());
                         ++i)
                        selectItem(VXIndexPath::indexPathForItem(i, p.section()));
                } else {
                    // Orders the two ends by section. With the anchor at section 2 item 1 and a
                    // click at section 0 item 3, this selects section 0 from item 3 on, all of
                    // section 1, and items 0 and 1 of section 2.
                    const VXIndexPath start = anchor.section() < p.section() ? anchor : p;
                    const VXIndexPath end = anchor.section() < p.section() ? p : anchor;
                    const qint64 startCount = numberOfItemsInSection(start.section());
                    for (qint64 i = start.item(); i < startCount; ++i)
                        selectItem(VXIndexPath::indexPathForItem(i, start.section()));
                    for (qint64 s = start.section() + 1; s < end.section(); ++s) {
                        const qint64 count = numberOfItemsInSection(s);
                        for (qint64 i = 0; i < count; ++i)
                            selectItem(VXIndexPath::indexPathForItem(i, s));
                    }
                    for (qint64 i = 0; i <= end.item(); ++i)
                        selectItem(VXIndexPath::indexPathForItem(i, end.section()));
                }
            }
        } else {
            toggle();
        }
    } else if (commandHeld(flags)) {
        toggle();
    } else {
        // The old item goes first, so the delegate hears of the deselection before the new
        // selection.
        if (m_lastSelectedIndexPath && *m_lastSelectedIndexPath != p)
            deselectItem(*m_lastSelectedIndexPath);
        selectItem(p);
    }
    // A Shift click leaves the anchor in place, so further Shift clicks measure from the same
    // item.
    if (!shift)
        m_lastSelectedIndexPath = p;
}

void VXCollectionView::drawSelectionFrameForMousePointerAtLocation(const QPointF &point)
{
    // The first step of a drag only records the start point and shows an empty frame; the later
    // steps size it. mouseUp nulls the pointer, which makes the next drag start here again.
    if (!m_selectionFrameView) {
        m_selectionFrameInitialPoint = point;
        m_selectionFrameView = new VXSelectionFrameView(this);
        m_selectionFrameView->setGeometry(QRect(point.toPoint(), QSize(0, 0)));
        m_selectionFrameView->show();
        m_selectionFrameView->raise();
        return;
    }
    const QRectF clip = clipViewBounds();
    const double ix = m_selectionFrameInitialPoint.x();
    const double iy = m_selectionFrameInitialPoint.y();
    const double px = point.x();
    const double py = point.y();
    const double rightEdge = std::trunc(double(x() + width()));
    // The left edge follows the smaller x but stops at the visible area. Dragging left from 100 to
    // 40 with the area starting at 60 gives left 60 and w0 = 100 - 60 = 40, so the right edge
    // stays at the start point.
    const double left = std::max(clip.x(), std::ceil(std::min(ix, px)));
    const double top = std::max(clip.y(), std::ceil(std::min(iy, py)));
    const double w0 = ix < px ? px - ix : ix - left;
    // Keeps the frame one point short of the view's right edge: with rightEdge 300, left 250 and
    // w0 90, the width becomes 49.
    const double w = rightEdge > left + w0 ? w0 : rightEdge - left - 1;
    const double h0 = iy < py ? py - iy : iy - top;
    const double clipBottom = clip.y() + clip.height();
    // The bottom is cut at the visible area, without the spare point used on the right.
    const double h = clipBottom < top + h0 ? clipBottom - top : h0;
    // The differences can be negative, for instance when the start point has been scrolled out to
    // the left and the pointer is further left still, so they are held at 0.
    m_selectionFrameView->setGeometry(QRectF(left, top, std::max(0.0, w), std::max(0.0, h)).toRect());
}

// Runs at each drag step: first it drops the marks that the band no longer covers, then it marks
// what the band covers now. In highlight-when-drag mode the mark is the cell's selected flag,
// otherwise its drag highlight.
void VXCollectionView::selectItemsCoveredBySelectionFrame(const QRectF &frame, Qt::KeyboardModifiers flags)
{
    // A copy, because the loop removes entries from the member.
    const auto marked = m_selectedItemsBySelectionFrame;
    for (auto it = marked.constBegin(); it != marked.constEnd(); ++it) {
        VXCollectionViewCell *cell = onScreenCell(it.key());
        if (cell && cell->isSelected())
            deselectItem(it.key());
        // A mark is dropped when its cell is gone or no longer meets the band, and the cell's flag
        // is cleared in the form the mode uses.
        if (!cell || !VXRectsIntersect(QRectF(cell->geometry()), frame)) {
            if (cell) {
                if (m_highlightedWhenDrag)
                    cell->setSelected(false);
                else
                    cell->setDragHighlighted(false);
            }
            m_selectedItemsBySelectionFrame.remove(it.key());
        }
    }
    // The first step of a drag has an empty band and ends here.
    if (!m_layout || frame.width() <= 0 || frame.height() <= 0)
        return;
    for (const VXCollectionViewLayoutAttributes &a : m_layout->layoutAttributesForElementsInRect(frame)) {
        // Asks the selection itself, since the cell's flag may already show a provisional mark
        // from an earlier step.
        const bool wasSelected = m_selectedItems.contains(a.indexPath);
        VXCollectionViewCell *cell = onScreenCell(a.indexPath);
        if (!cell)
            continue;
        m_selectedItemsBySelectionFrame.insert(a.indexPath, cell);
        // With Command held the band inverts: items that were already selected are shown unmarked,
        // new ones marked. mouseUp later reads this flag to decide what happens to each item.
        const bool mark = !(commandHeld(flags) && wasSelected);
        if (m_highlightedWhenDrag)
            cell->setSelected(mark);
        else
            cell->setDragHighlighted(mark);
    }
}

// Handles a left press with clickCount 1 and a double click with 2. Qt delivers an ordinary press
// before the double click event, so the selection step runs for both.
void VXCollectionView::mouseDown(QMouseEvent *event, int clickCount)
{
    log(QStringLiteral(">>> mouseDown:"));
    if (!m_allowsSelection)
        return;
    const std::optional<VXIndexPath> path = indexPathForItemAtViewPoint(event->position());
    if (path) {
        // The keyboard goes on from the clicked item.
        m_currentIndexPath = path;
        if (m_currentItemFrame)
            m_currentItemFrame->follow();
    }
    if (!path) {
        // A click on empty space drops the band's marks but leaves m_selectedItems as it is. The
        // keys are copied because dragDeselectItem erases entries.
        const QList<VXIndexPath> marked = m_selectedItemsBySelectionFrame.keys();
        for (const VXIndexPath &p : marked)
            dragDeselectItem(p);
        // Also drops the marks that the delegate refused to unhighlight.
        m_selectedItemsBySelectionFrame.clear();
    } else if (m_highlightedWhenDrag || m_selectedItemsBySelectionFrame.isEmpty()) {
        selectItemAtIndexPath(path, event->modifiers());
    } else {
        // Reached when an earlier band left drag highlights behind. A click on one of them turns
        // the whole marked group into a selection; a click on any other item drops the marks and
        // selects that item. Modifier keys play no part here.
        const QList<VXIndexPath> marked = m_selectedItemsBySelectionFrame.keys();
        const bool onMarked = marked.contains(*path);
        for (const VXIndexPath &p : marked) {
            dragDeselectItem(p);
            if (onMarked)
                selectItem(p);
        }
        if (!onMarked)
            selectItem(*path);
    }
    if (event->button() != Qt::LeftButton)
        return;
    // The delegate receives a null pointer for a click on empty space. Otherwise the pointer
    // refers to a local value and must not be kept after the call.
    if (clickCount == 1)
        collectionViewDidClickItemAtIndexPath(this, path ? &*path : nullptr);
    else if (clickCount == 2)
        collectionViewDidDoubleClickItemAtIndexPath(this, path ? &*path : nullptr);
}

void VXCollectionView::mouseDragged(QMouseEvent *event)
{
    log(QStringLiteral(">>> mouseDragged:"));
    if (!m_allowsMultipleSelection || !m_allowsMultipleSelectionWithDrag)
        return;
    // Set before the delegate is asked, so mouseUp still runs its end-of-drag work when the band
    // is refused or cancelled.
    m_mouseHasDragged = true;
    if (!collectionViewCanDragSelection(this) || m_abortSelection)
        return;
    // Has to come first, as it creates the frame view whose geometry the next line reads.
    drawSelectionFrameForMousePointerAtLocation(event->position());
    selectItemsCoveredBySelectionFrame(QRectF(m_selectionFrameView->geometry()), event->modifiers());
}

void VXCollectionView::mouseUp(QMouseEvent *)
{
    log(QStringLiteral(">>> mouseUp:"));
    // Escape stops the band only until the button is released.
    m_abortSelection = false;
    if (m_allowsMultipleSelectionWithDrag && m_mouseHasDragged) {
        m_mouseHasDragged = false;
        if (m_selectionFrameView) {
            m_selectionFrameView->hide();
            // The frame vanishes at once through hide(), while the object is deleted after control
            // returns to the event loop.
            m_selectionFrameView->deleteLater();
            m_selectionFrameView = nullptr;
        }
        // A copy again, because dragDeselectItem erases from the member.
        const auto marked = m_selectedItemsBySelectionFrame;
        for (auto it = marked.constBegin(); it != marked.constEnd(); ++it) {
            const VXCollectionViewCell *cell = it.value();
            // Here the cell's selected flag was only provisional. selectItem and deselectItem now
            // ask the delegate and bring m_selectedItems into line: a selected item swept with
            // Command held has its flag off and is removed.
            if (m_highlightedWhenDrag) {
                if (cell && cell->isSelected())
                    selectItem(it.key());
                else
                    deselectItem(it.key());
            } else if (cell && cell->isDragHighlighted()) {
                // The item is already marked, so this call serves to ask and notify the delegate.
                dragSelectItem(it.key());
            } else {
                dragDeselectItem(it.key());
            }
        }
        // In this mode the marks have been turned into selection and are spent. In the other mode
        // they stay, and the next mouseDown decides what becomes of them.
        if (m_highlightedWhenDrag)
            m_selectedItemsBySelectionFrame.clear();
    }
    QStringList marked;
    for (const VXIndexPath &p : m_selectedItemsBySelectionFrame.keys())
        marked.append(p.description());
    log(QStringLiteral(">>>selectedItemsBySelectionFrame (%1)\n").arg(marked.join(QStringLiteral(", "))));
}

void VXCollectionView::mouseMoved(QMouseEvent *event)
{
    if (!m_allowsHighlight)
        return;
    const std::optional<VXIndexPath> hovered = indexPathForItemAtViewPoint(event->position());
    // Moves within one item, or within empty space, end here, so the delegate is not called for
    // every pixel.
    if (hovered == m_lastHighlightedIndexPath)
        return;
    // The old item is released before the new one is highlighted, so at most one is recorded.
    // Moving into a gap only releases.
    if (m_lastHighlightedIndexPath) {
        unHighlightItemAtIndexPath(*m_lastHighlightedIndexPath);
        m_lastHighlightedIndexPath.reset();
    }
    if (hovered)
        highlightItemAtIndexPath(*hovered);
}

void VXCollectionView::rightMouseDown(QMouseEvent *event)
{
    log(QStringLiteral(">>> rightMouseDown:"));
    const std::optional<VXIndexPath> path = indexPathForItemAtViewPoint(event->position());
    if (!path) {
        deselectAllItems();
        return;
    }
    // A right click inside the selection keeps it, so the menu can act on the whole group;
    // outside, the clicked item replaces the selection.
    if (!m_selectedItems.contains(*path)) {
        deselectAllItems();
        selectItem(*path);
    }
    if (m_itemContextMenu) {
        // Each action carries the clicked index path, which its handler can read from data(). Data
        // set on the action earlier is overwritten.
        for (QAction *action : m_itemContextMenu->actions())
            action->setData(QVariant::fromValue(*path));
        // exec() runs its own event loop and returns when the menu closes, so the delegate is told
        // afterwards, with the selection as it stands by then.
        m_itemContextMenu->exec(event->globalPosition().toPoint());
        collectionViewDidActivateContextMenuWithIndexPaths(this, m_selectedItems.keys());
    }
}

void VXCollectionView::mousePressEvent(QMouseEvent *event)
{
    // Takes the focus on any button, as key presses go to the focused widget.
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::RightButton)
        rightMouseDown(event);
    else if (event->button() == Qt::LeftButton)
        mouseDown(event, 1);
}

// Qt sends this event in place of the second press, so mousePressEvent does not count clicks.
void VXCollectionView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        mouseDown(event, 2);
}

void VXCollectionView::mouseMoveEvent(QMouseEvent *event)
{
    // Uses buttons(), the set held down, because button() is NoButton for move events. Moves
    // without a button arrive only while mouse tracking is on.
    if (event->buttons() & Qt::LeftButton)
        mouseDragged(event);
    else if (event->buttons() == Qt::NoButton)
        mouseMoved(event);
}

void VXCollectionView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        mouseUp(event);
}

void VXCollectionView::leaveEvent(QEvent *event)
{
    log(QStringLiteral(">>> mouseExited:"));
    // No move event follows once the pointer is outside, so the highlight has to be released here.
    if (m_lastHighlightedIndexPath) {
        unHighlightItemAtIndexPath(*m_lastHighlightedIndexPath);
        m_lastHighlightedIndexPath.reset();
    }
    QWidget::leaveEvent(event);
}

void VXCollectionView::keyPressEvent(QKeyEvent *event)
{
    // Only sets the flag that mouseDragged checks. The key is not accepted and goes on to the base
    // class.
    if (event->key() == Qt::Key_Escape)
        m_abortSelection = true;
    if (event->matches(QKeySequence::SelectAll) && m_allowsSelection && m_allowsMultipleSelection) {
        selectAllItems();
        event->accept();
        return;
    }
    // The keypad modifier is masked out because keypad arrows carry it, as do the ordinary arrow
    // keys on macOS.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (plain) {
            moveCurrentItem(event->key());
            event->accept();
            return;
        }
        // An arrow with a modifier is left to the base class, which ignores it so that a parent
        // can use it.
        break;
    case Qt::Key_Space:
        if (plain) {
            clickCurrentItem();
            event->accept();
            return;
        }
        break;
    default:
        if (KeyActivation::isReturn(event)) {
            openCurrentItem();
            event->accept();
            return;
        }
        break;
    }
    // Page keys go on to the scroll area.
    QWidget::keyPressEvent(event);
}

// Keyboard.

QList<VXIndexPath> VXCollectionView::allIndexPaths()
{
    // Ordered by section, then by item. moveCurrentItem depends on this order for its left and
    // right steps.
    QList<VXIndexPath> paths;
    const qint64 sections = numberOfSections();
    for (qint64 s = 0; s < sections; ++s) {
        const qint64 items = numberOfItemsInSection(s);
        for (qint64 i = 0; i < items; ++i)
            paths.append(VXIndexPath::indexPathForItem(i, s));
    }
    return paths;
}

bool VXCollectionView::isValidIndexPath(const VXIndexPath &path) const
{
    return layoutAttributesForItemAtIndexPath(path).has_value();
}

QRect VXCollectionView::currentItemRect() const
{
    if (!m_currentIndexPath)
        return {};
    const std::optional<VXCollectionViewLayoutAttributes> attributes
        = layoutAttributesForItemAtIndexPath(*m_currentIndexPath);
    // toAlignedRect gives the smallest whole-number rectangle that contains the frame, so
    // fractional edges are not cut off.
    return attributes ? attributes->frame.toAlignedRect() : QRect();
}

void VXCollectionView::showCurrentItem()
{
    const QRect rect = currentItemRect();
    // ensureVisible takes a centre point and margins. Half the size plus 4 brings the whole item
    // and a 4 point border into view; for an 80 by 80 item both margins are 44.
    if (auto *area = qobject_cast<QScrollArea *>(enclosingScrollView()); area && !rect.isEmpty())
        area->ensureVisible(
            rect.center().x(), rect.center().y(), rect.width() / 2 + 4, rect.height() / 2 + 4);
    if (m_currentItemFrame)
        m_currentItemFrame->follow();
}

void VXCollectionView::moveCurrentItem(int key)
{
    const QList<VXIndexPath> paths = allIndexPaths();
    if (paths.isEmpty())
        return;
    // A current path that has left the list gives -1, like having none, and the first item becomes
    // current.
    const qsizetype at = m_currentIndexPath ? paths.indexOf(*m_currentIndexPath) : -1;
    if (at < 0) {
        m_currentIndexPath = paths.first();
    } else if (key == Qt::Key_Left || key == Qt::Key_Right) {
        // Steps through the flat list, so the last item of one section leads to the first item of
        // the next. At either end the position stays put.
        const qsizetype to = std::clamp<qsizetype>(at + (key == Qt::Key_Left ? -1 : 1), 0, paths.size() - 1);
        m_currentIndexPath = paths.at(to);
    } else {
        // The nearest row above or below, and in it the item nearest across.
        const QRectF from = QRectF(currentItemRect());
        const bool down = key == Qt::Key_Down;
        std::optional<VXIndexPath> best;
        double bestRow = 0;
        double bestAcross = 0;
        for (const VXIndexPath &path : paths) {
            const std::optional<VXCollectionViewLayoutAttributes> a
                = layoutAttributesForItemAtIndexPath(path);
            if (!a)
                continue;
            const QRectF r = a->frame;
            // currentItemRect rounds outwards by less than one point per edge; the slack of 1
            // keeps an adjoining row from being missed for that.
            const bool beyond = down ? r.top() >= from.bottom() - 1 : r.bottom() <= from.top() + 1;
            if (!beyond)
                continue;
            // Negating the bottom makes the smaller value the nearer row in both directions. Going
            // up from a top of 175, bottoms of 170 and 85 give -170 and -85, so the row ending at
            // 170 wins.
            const double row = down ? r.top() : -r.bottom();
            const double across = std::abs(r.center().x() - from.center().x());
            // Rows within 0.5 of each other count as the same, and there the smaller horizontal
            // distance between centres decides. On an exact tie the earlier item stays.
            if (!best || row < bestRow - 0.5 || (std::abs(row - bestRow) <= 0.5 && across < bestAcross)) {
                best = path;
                bestRow = row;
                bestAcross = across;
            }
        }
        // With no row beyond, the current item does not change.
        if (best)
            m_currentIndexPath = best;
    }
    showCurrentItem();
}

void VXCollectionView::clickCurrentItem()
{
    if (!m_allowsSelection || !m_currentIndexPath || !isValidIndexPath(*m_currentIndexPath))
        return;
    // Scrolls first, because selectItemAtIndexPath ignores an item that has no cell on screen.
    showCurrentItem();
    // As a plain click on the item.
    const VXIndexPath path = *m_currentIndexPath;
    selectItemAtIndexPath(path, Qt::NoModifier);
    // Points at the local copy, so the value holds even if m_currentIndexPath changes during the
    // calls.
    collectionViewDidClickItemAtIndexPath(this, &path);
}

// Reports a double click without touching the selection, and does so even where selection is not
// allowed.
void VXCollectionView::openCurrentItem()
{
    if (!m_currentIndexPath || !isValidIndexPath(*m_currentIndexPath))
        return;
    const VXIndexPath path = *m_currentIndexPath;
    collectionViewDidDoubleClickItemAtIndexPath(this, &path);
}
