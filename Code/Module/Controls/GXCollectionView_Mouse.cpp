// Mouse, keyboard, type-ahead and drag and drop of GXCollectionView.
#include "GXCollectionView.h"

#include "GXCollectionViewLayoutManager.h"
#include "GXDragRectView.h"

#include "AppKit/FocusFrame.h"
#include "AppKit/ViewController.h"

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace {

// Takes the corners in any order: (50, 80) and (20, 30) give x 20, y 30, width 30 and height 50. A
// band can thus be drawn in any direction.
QRectF spanned(const QPointF &a, const QPointF &b)
{
    return QRectF(
        std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y()));
}

} // namespace

void GXCollectionView::mousePressEvent(QMouseEvent *event)
{
    mouseDown(event, 1);
}

// Qt sends the first press of a double click as a normal press, so mouseDown() has already run
// with a count of 1 when this arrives.
void GXCollectionView::mouseDoubleClickEvent(QMouseEvent *event)
{
    mouseDown(event, 2);
}

// Starts a new press: resets the drag state, then acts by modifier. Control selects the cell and
// reports a click, Shift selects a run, and a plain press reports, selects and may open. A press
// outside all content rectangles changes no selection here, but its position is kept, as
// mouseMoveEvent() draws a band from it.
void GXCollectionView::mouseDown(QMouseEvent *event, int clickCount)
{
    setFocus(Qt::MouseFocusReason);
    m_isDragging = true;
    m_itemDragStarted = false;
    m_mouseDownLocation = event->position();
    m_mouseDraggedLocation = m_mouseDownLocation;
    // The right button leaves the selection alone; contextMenuEvent() finds the cell for itself.
    if (event->button() == Qt::RightButton)
        return;
    const qint64 index = m_layoutManager->indexOfItemContentRectAtPoint(m_mouseDownLocation);
    const Qt::KeyboardModifiers flags = event->modifiers();
    auto *d = m_delegate.get();
    if (flags & Qt::ControlModifier) {
        if (index == NotFound)
            return;
        selectItemAtIndex(index);
        if (d)
            d->collectionViewDidClickItem(
                this, itemAtIndex(index), quint64(index), viewControllerForItemAtIndex(index));
    } else if (flags & Qt::ShiftModifier) {
        if (index == NotFound)
            return;
        const GXIndexSet selected = selectionIndexes();
        const qint64 anchor = selected.isEmpty() ? index : selected.first();
        // The run between the first selected cell and the clicked one; a click
        // on the first selected cell itself selects just that cell.
        GXRange range {index, 1};
        // With 2 as the first selected cell and a click on 5 the range is {2, 4}, cells 2 to 5.
        // With 5 selected and a click on 2 it is {2, 3}, cells 2 to 4.
        if (anchor < index)
            range = GXRange {anchor, index - anchor + 1};
        else if (index < anchor)
            range = GXRange {index, anchor - index};
        GXIndexSet indexes;
        for (qint64 i = range.location; i < range.end(); ++i)
            indexes.append(i);
        selectItemsAtIndexes(indexes);
        // The delegate is read again after the selection call, so a change made meanwhile is seen.
        if (auto *d2 = m_delegate.get())
            for (qint64 i : std::as_const(indexes))
                d2->collectionViewShiftSelectedItemAtIndex(this, i);
    } else {
        if (index == NotFound)
            return;
        singleTap(index);
        selectItemAtIndex(index);
        if (m_currentItemFrame)
            m_currentItemFrame->follow();
        auto *d2 = m_delegate.get();
        // Only a delegate that answers double clicks gets here, and the cell is deselected before
        // it is told. Otherwise the second press counts as one more plain click.
        if (event->button() == Qt::LeftButton && clickCount == 2 && d2 && d2->answersDoubleClick()) {
            deselectItemAtIndex(index);
            d2->collectionViewDidDoubleClickViewControllerAtIndex(this, index);
        }
    }
}

// Records and reports the click but does not select; mouseDown() and clickCurrentItem() both
// select right after it.
void GXCollectionView::singleTap(qint64 index)
{
    m_clickItemsIndex = index;
    if (auto *d = m_delegate.get())
        d->collectionViewDidClickItem(
            this, itemAtIndex(index), quint64(index), viewControllerForItemAtIndex(index));
}

// What lies under the press, not under the pointer now, decides the kind of drag: a press on an
// item's content may start an item drag, any other press draws a selection band.
void GXCollectionView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (auto *d = m_delegate.get())
        if (d->collectionViewCanDragSelection(this) == false)
            return;
    const QPointF point = event->position();
    // Scrolls just far enough to show the pointer, so a band can be pulled past the visible part.
    if (auto *area = qobject_cast<QScrollArea *>(enclosingScrollView()))
        area->ensureVisible(int(point.x()), int(point.y()), 0, 0);
    if (!m_isDragging)
        return;
    const qint64 pressed = m_layoutManager->indexOfItemContentRectAtPoint(m_mouseDownLocation);
    if (pressed == NotFound) {
        regularMouseDragged(point);
        return;
    }
    auto *d = m_delegate.get();
    // m_itemDragStarted lets a press start at most one session; the next press clears it.
    if (m_itemDragStarted || m_selectionIndexes.isEmpty() || !d
        || !d->collectionViewCanDragItemsAtIndexes(this, selectionIndexes()))
        return;
    // A small tremble is no drag: a move by (2, 2) is about 2.8 long and is ignored, one by (3, 1)
    // is about 3.2 and starts the session.
    if (QLineF(point, m_mouseDownLocation).length() > 3)
        initiateDraggingSession();
}

// Builds the selection anew from the band at every move, so that cells drop out again when the
// band shrinks.
void GXCollectionView::regularMouseDragged(const QPointF &point)
{
    if (auto *d = m_delegate.get())
        if (d->collectionViewScrollRemoveInVisibleView() == false)
            return;
    if (auto *d = m_delegate.get())
        d->collectionViewRegularMouseDraggedEventBegin();
    // Stays raised for the whole deselect and reselect pass and is lowered before the end of the
    // drag step is reported. A return added in between would leave it raised.
    m_selectionChangedDisabled = true;
    deselectAllItems();
    m_drageView->setDragRect(spanned(m_mouseDownLocation, m_mouseDraggedLocation));
    // Up to here the location is that of the previous move, so the rectangle set just above is the
    // old band and the one below is the new.
    m_mouseDraggedLocation = point;
    const QRectF band = spanned(m_mouseDownLocation, m_mouseDraggedLocation);
    for (qint64 index : indexesOfItemContentRectsInRect(band)) {
        m_dragSelectIndex.insert(index);
        selectItemAtIndex(index);
    }
    m_drageView->setDragRect(band);
    update();
    m_selectionChangedDisabled = false;
    if (auto *d = m_delegate.get())
        d->collectionViewRegularMouseDraggedEventEnd();
}

// Ends the band and empties its rectangle. The selection made by it stays.
void GXCollectionView::mouseReleaseEvent(QMouseEvent *)
{
    m_mouseDownLocation = QPointF();
    m_mouseDraggedLocation = QPointF();
    m_isDragging = false;
    m_drageView->setDragRect(QRectF());
    update();
}

// The menu is asked for the cell under the pointer alone, whatever else is selected. Without a
// cell, a delegate or a menu nothing opens.
void GXCollectionView::contextMenuEvent(QContextMenuEvent *event)
{
    const qint64 index = m_layoutManager->indexOfItemContentRectAtPoint(QPointF(event->pos()));
    auto *d = m_delegate.get();
    if (index == NotFound || !d)
        return;
    if (QMenu *menu = d->collectionViewMenuForItemsAtIndexes(this, GXIndexSet {index}))
        menu->exec(event->globalPos());
}

// Keyboard.

void GXCollectionView::keyPressEvent(QKeyEvent *event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll(this);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        moveByKey(event->key(), shift);
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        deleteBackward();
        return;
    case Qt::Key_Space:
        // A click on the current item, unless it is part of a name being
        // typed ahead.
        if (!shift && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            && m_accumulatedKeyStrokes.isEmpty()) {
            clickCurrentItem();
            return;
        }
        // Leaves the switch for the text handling below: after "new" has been typed, a space
        // extends the buffer to "new ".
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        openCurrentItem();
        return;
    default:
        break;
    }
    const QString text = event->text();
    // The printable test keeps out keys such as Escape whose text is a control character.
    // Combinations with Control or Alt are passed on.
    if (!text.isEmpty() && text.at(0).isPrint()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        insertText(text);
        return;
    }
    // Page keys and the rest go on to the scroll area.
    QWidget::keyPressEvent(event);
}

void GXCollectionView::scrollRectToVisible(const QRectF &rect)
{
    // ensureVisible() takes a point and margins, so the centre and half the size stand for the
    // rectangle. For a cell of 100 by 60 the margins are 51 and 31; the extra 1 makes up for the
    // cut fractions.
    if (auto *area = qobject_cast<QScrollArea *>(enclosingScrollView()))
        area->ensureVisible(int(rect.center().x()), int(rect.center().y()), int(rect.width() / 2) + 1,
            int(rect.height() / 2) + 1);
}

void GXCollectionView::simpleSelectItemAtIndex(qint64 index)
{
    // moveUp() and moveDown() pass on what the layout answers, so with no cell in that direction
    // the selection stays as it was.
    if (index == NotFound)
        return;
    deselectAllItems();
    selectItemAtIndex(index);
    scrollRectToVisible(m_layoutManager->rectOfItemAtIndex(index));
}

// A target that is already selected means the selection is shrinking, so the rest of the range is
// deselected; otherwise the whole range is selected. With cells 3 to 5 selected and the anchor on
// 5, extending left passes {4, 2} and 4: cell 5 is dropped and 4 becomes the anchor.
void GXCollectionView::simpleExtendSelectionRange(const GXRange &range, qint64 newIndex)
{
    if (newIndex == NotFound)
        return;
    if (m_selectionIndexes.contains(newIndex)) {
        for (qint64 i = range.location; i < range.end(); ++i)
            if (i != newIndex)
                deselectItemAtIndex(i);
    } else {
        GXIndexSet indexes;
        for (qint64 i = range.location; i < range.end(); ++i)
            indexes.append(i);
        selectItemsAtIndexes(indexes);
    }
    // Set after the selection calls, so the target is the anchor for the next key in both cases.
    m_lastSelectionIndex = quint64(newIndex);
    scrollRectToVisible(m_layoutManager->rectOfItemAtIndex(newIndex));
}

void GXCollectionView::moveLeft()
{
    const qint64 a = qint64(m_lastSelectionIndex);
    if (a > 0)
        simpleSelectItemAtIndex(a - 1);
}

void GXCollectionView::moveRight()
{
    const qint64 count = m_contentArray.size();
    if (count == 0)
        return;
    // Stays on the last item at the end. The empty grid is turned away above, as the limit would
    // be -1.
    simpleSelectItemAtIndex(std::min(qint64(m_lastSelectionIndex) + 1, count - 1));
}

void GXCollectionView::moveUp()
{
    const qint64 a = qint64(m_lastSelectionIndex);
    // An index without a layout must stop here, because its position would come back as the zero
    // point and pass for the first cell. The cast makes a negative index huge, so it fails the
    // same test.
    if (size_t(a) >= m_layoutManager->itemLayouts().size())
        return;
    const QPointF position = m_layoutManager->rowAndColumnPositionOfItemAtIndex(a);
    // In row 0 the subtraction below would wrap around, as the row is unsigned.
    if (position.y() < 1)
        return;
    simpleSelectItemAtIndex(
        m_layoutManager->indexOfItemAtRow(quint64(position.y()) - 1, quint64(position.x())));
}

// When the row below is too short for this column the lookup gives NotFound and nothing changes,
// unlike the extending move, which goes to the last item.
void GXCollectionView::moveDown()
{
    const qint64 a = qint64(m_lastSelectionIndex);
    if (size_t(a) >= m_layoutManager->itemLayouts().size())
        return;
    const QPointF position = m_layoutManager->rowAndColumnPositionOfItemAtIndex(a);
    simpleSelectItemAtIndex(
        m_layoutManager->indexOfItemAtRow(quint64(position.y()) + 1, quint64(position.x())));
}

void GXCollectionView::moveLeftAndModifySelection()
{
    const qint64 a = qint64(m_lastSelectionIndex);
    // The range holds both the anchor and its left neighbour, so the same call can grow the
    // selection or take the old anchor out of it.
    if (a > 0)
        simpleExtendSelectionRange(GXRange {a - 1, 2}, a - 1);
}

void GXCollectionView::moveRightAndModifySelection()
{
    const qint64 a = qint64(m_lastSelectionIndex);
    const qint64 count = m_contentArray.size();
    if (count == 0)
        return;
    simpleExtendSelectionRange(GXRange {a, 2}, std::min(a + 1, count - 1));
}

void GXCollectionView::moveUpAndModifySelection()
{
    const qint64 a = qint64(m_lastSelectionIndex);
    if (size_t(a) >= m_layoutManager->itemLayouts().size())
        return;
    const QPointF position = m_layoutManager->rowAndColumnPositionOfItemAtIndex(a);
    qint64 b = position.y() < 1
        ? NotFound
        : m_layoutManager->indexOfItemAtRow(quint64(position.y()) - 1, quint64(position.x()));
    // From the first row the selection extends to the first item instead.
    if (b == NotFound)
        b = 0;
    // With three columns and the anchor on 7, b is 4. If 4 is not selected the range is {4, 3} and
    // cells 4 to 6 join 7; if it is, {5, 3} takes cells 5 to 7 out and leaves 4.
    simpleExtendSelectionRange(GXRange {m_selectionIndexes.contains(b) ? b + 1 : b, a - b}, b);
}

void GXCollectionView::moveDownAndModifySelection()
{
    const qint64 a = qint64(m_lastSelectionIndex);
    if (size_t(a) >= m_layoutManager->itemLayouts().size())
        return;
    const QPointF position = m_layoutManager->rowAndColumnPositionOfItemAtIndex(a);
    qint64 b = m_layoutManager->indexOfItemAtRow(quint64(position.y()) + 1, quint64(position.x()));
    if (b == NotFound)
        b = m_contentArray.size() - 1;
    // With three columns and the anchor on 4, b is 7. If 7 is not selected the range is {4, 4},
    // cells 4 to 7; if it is, {4, 3} takes cells 4 to 6 out and leaves 7.
    simpleExtendSelectionRange(GXRange {a, m_selectionIndexes.contains(b) ? b - a : b - a + 1}, b);
}

void GXCollectionView::moveByKey(int key, bool extend)
{
    switch (key) {
    case Qt::Key_Left:
        extend ? moveLeftAndModifySelection() : moveLeft();
        break;
    case Qt::Key_Right:
        extend ? moveRightAndModifySelection() : moveRight();
        break;
    case Qt::Key_Up:
        extend ? moveUpAndModifySelection() : moveUp();
        break;
    // Stands for the Down key, since keyPressEvent() passes only the four arrows.
    default:
        extend ? moveDownAndModifySelection() : moveDown();
        break;
    }
    // The current item's ring follows the keyboard anchor.
    if (m_currentItemFrame)
        m_currentItemFrame->follow();
}

void GXCollectionView::clickCurrentItem()
{
    const qint64 index = qint64(m_lastSelectionIndex);
    // The anchor is unsigned and may lie outside the content, so both ends are checked before it
    // is used.
    if (index < 0 || index >= m_contentArray.size())
        return;
    // As a plain click on the item.
    singleTap(index);
    selectItemAtIndex(index);
    if (m_currentItemFrame)
        m_currentItemFrame->follow();
}

// Does nothing unless the delegate answers double clicks; like the mouse, it deselects the item
// before telling the delegate.
void GXCollectionView::openCurrentItem()
{
    const qint64 index = qint64(m_lastSelectionIndex);
    auto *d = m_delegate.get();
    if (index < 0 || index >= m_contentArray.size() || !d || !d->answersDoubleClick())
        return;
    // As a double click on the item.
    deselectItemAtIndex(index);
    d->collectionViewDidDoubleClickViewControllerAtIndex(this, index);
}

QRect GXCollectionView::currentItemRect() const
{
    const qint64 index = qint64(m_lastSelectionIndex);
    if (index < 0 || index >= m_contentArray.size())
        return {};
    // Rounds outwards, so the whole cell is covered even when its size has fractions: 10 to 30.5
    // becomes 10 to 31.
    return m_layoutManager->rectOfItemAtIndex(index).toAlignedRect();
}

// Only hands the selection to the delegate; the grid removes nothing here itself.
void GXCollectionView::deleteBackward()
{
    if (auto *d = m_delegate.get())
        d->collectionViewDeleteItemsAtIndexes(this, selectionIndexes());
}

// Ends the typed name: the next letter starts a new one, and Space clicks the current item again.
void GXCollectionView::clearAccumulatedBuffer()
{
    m_accumulatedKeyStrokes.clear();
}

void GXCollectionView::insertText(const QString &text)
{
    auto *d = m_delegate.get();
    if (!d || m_contentArray.isEmpty())
        return;
    // Only a delegate that answers the name test takes typed text.
    if (!d->collectionViewNameOfItemStartsWith(this, m_contentArray.first(), QString()).has_value())
        return;
    // Started again by each typed text, so the time counts from the last key.
    m_clearBufferTimer.start();
    // Kept in lower case, so "R" and then "e" ask the delegate for names that start with "re".
    m_accumulatedKeyStrokes = (m_accumulatedKeyStrokes + text).toLower();
    qint64 match = NotFound;
    // The first match in content order wins, and an item for which the delegate gives no answer
    // counts as no match.
    for (qint64 i = 0; i < m_contentArray.size() && match == NotFound; ++i)
        if (d->collectionViewNameOfItemStartsWith(this, m_contentArray.at(i), m_accumulatedKeyStrokes)
                .value_or(false))
            match = i;
    // The buffer is kept even without a match, so further letters still extend it.
    if (match == NotFound)
        return;
    deselectAllItems();
    selectItemAtIndex(match);
    const QRectF visible = visibleRect();
    QAbstractScrollArea *area = enclosingScrollView();
    if (area && height() > visible.height()) {
        // Brings the item's top to the top of the view, but not past the end of the grid: with a
        // height of 2000, 600 visible and an item at 1700, the value is 1400.
        const double y
            = std::min(double(height()) - visible.height(), m_layoutManager->rectOfItemAtIndex(match).y());
        area->verticalScrollBar()->setValue(int(y));
    }
}

// Dragging items out and dropping onto cells.

void GXCollectionView::initiateDraggingSession()
{
    // Set before anything can return or the drag can run, so further moves of the same press do
    // not start another session.
    m_itemDragStarted = true;
    const qint64 index = m_layoutManager->indexOfItemAtPoint(m_mouseDownLocation);
    if (index == NotFound)
        return;
    selectItemAtIndex(index);
    const QRectF rect = m_layoutManager->rectOfItemAtIndex(index);
    auto *mime = new QMimeData;
    if (auto *d = m_delegate.get())
        d->collectionViewWriteItemsAtIndexes(this, selectionIndexes(), mime);
    auto *drag = new QDrag(this);
    // The drag takes ownership of the data, which the delegate has filled by now.
    drag->setMimeData(mime);
    ViewController *controller = viewControllerForItemAtIndex(index);
    // The picture is optional: without a controller or with an empty cell the drag runs without
    // one.
    if (controller && rect.width() > 0 && rect.height() > 0) {
        const QPixmap cell = controller->view()->grab();
        QPixmap image(cell.size());
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setOpacity(0.5);
        painter.drawPixmap(0, 0, cell);
        // The painter must be finished before the image it draws on is handed over.
        painter.end();
        drag->setPixmap(image);
        // Keeps the picture under the pointer as it was pressed: a press at (130, 250) on a cell
        // at (100, 200) gives (30, 50).
        drag->setHotSpot((m_mouseDownLocation - rect.topLeft()).toPoint());
    }
    drag->exec(Qt::CopyAction | Qt::MoveAction);
}

// Reports the cell left and then the cell entered, with a null controller where there is none, and
// repaints both. Moves within one cell return at once, so the delegate hears only of changes.
void GXCollectionView::setDragHoverIndex(qint64 index)
{
    if (index == m_dragHoverIndex)
        return;
    auto *d = m_delegate.get();
    if (m_dragHoverIndex != NotFound)
        update(m_layoutManager->rectOfItemAtIndex(m_dragHoverIndex).toRect());
    if (d)
        d->collectionViewDragExitedViewController(
            this, m_dragHoverIndex == NotFound ? nullptr : viewControllerForItemAtIndex(m_dragHoverIndex));
    m_dragHoverIndex = index;
    if (d)
        d->collectionViewDragEnteredViewController(
            this, index == NotFound ? nullptr : viewControllerForItemAtIndex(index));
    if (index != NotFound)
        update(m_layoutManager->rectOfItemAtIndex(index).toRect());
}

void GXCollectionView::updateDragHover(QDropEvent *event, bool fromThisGrid)
{
    const qint64 index = m_layoutManager->indexOfItemAtPoint(event->position());
    auto *d = m_delegate.get();
    const bool valid = index != NotFound && d && d->collectionViewValidateDrop(this, event, index);
    if (fromThisGrid) {
        // Dragged items cannot be dropped on a cell that is itself selected, whatever the delegate
        // answered.
        if (index != NotFound && m_selectionIndexes.contains(index)) {
            setDragHoverIndex(NotFound);
            event->ignore();
        } else if (valid) {
            setDragHoverIndex(index);
            event->setDropAction(Qt::MoveAction);
            event->accept();
        } else {
            setDragHoverIndex(NotFound);
            event->ignore();
        }
    } else if (valid) {
        setDragHoverIndex(index);
        // A drag from elsewhere copies, while one from this grid moves. accept() is used instead
        // of acceptProposedAction(), which would put the proposed action back.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void GXCollectionView::dragEnterEvent(QDragEnterEvent *event)
{
    if (auto *d = m_delegate.get()) {
        // When the delegate answers, its answer settles the enter and no cell is highlighted yet;
        // the moves that follow do that.
        if (auto actions = d->collectionViewDraggingEntered(this, event)) {
            if (*actions != Qt::IgnoreAction)
                event->acceptProposedAction();
            else
                event->ignore();
            return;
        }
    }
    // Accept the enter so that moves over cells are reported.
    event->accept();
    updateDragHover(event, event->source() == this);
    // Needed again because updateDragHover() ignores the event when the pointer enters over a gap,
    // and Qt sends no moves to a widget that refused the enter.
    event->accept();
}

void GXCollectionView::dragMoveEvent(QDragMoveEvent *event)
{
    updateDragHover(event, event->source() == this);
}

void GXCollectionView::dragLeaveEvent(QDragLeaveEvent *)
{
    setDragHoverIndex(NotFound);
    if (auto *d = m_delegate.get()) {
        d->collectionViewDraggingExited(this);
        d->collectionViewDraggingEnded(this);
    }
}

void GXCollectionView::dropEvent(QDropEvent *event)
{
    const qint64 hover = m_dragHoverIndex;
    // NotFound is larger than any size, so a drop beside the cells passes an invalid item.
    const QVariant item = hover >= 0 && hover < m_contentArray.size() ? m_contentArray.at(hover) : QVariant();
    bool accepted = false;
    if (auto *d = m_delegate.get())
        accepted
            = d->collectionViewPerformDragOperation(this, event, viewControllerForItemAtIndex(hover), item)
                  .value_or(false);
    // A delegate that gives no answer refuses the drop, just like one that answers false.
    accepted ? event->acceptProposedAction() : event->ignore();
    // Cleared only after the delegate has handled the drop, and before it is told that the drag
    // ended.
    setDragHoverIndex(NotFound);
    if (auto *d = m_delegate.get())
        d->collectionViewDraggingEnded(this);
}
