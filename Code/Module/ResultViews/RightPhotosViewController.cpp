/*
 * Shows the model's photos as a grid in groups, with check boxes on photos and on group headers.
 * On a reload the grid calls groupViewFromDataSource(), which lays the groups' filtered items end
 * to end; that flat index is what cells, headers, clicks and the image browser share. An item's
 * own selected flag decides whether it is checked, and cells, headers, the grid's selection and
 * the delegate are brought in line after it changes. Pictures come from a loader: a cell asks when
 * it is about to show and is filled when the loader reports back. Changes of check marks are
 * refused while data is being parsed.
 */
#include "RightPhotosViewController.h"

#include "GridPhotosCellViewController.h"
#include "GridPhotosGroupViewController.h"
#include "GridThumbnailLoader.h"
#include "PreviewPlayFunction.h"
#include "QKImageBrowser.h"
#include "private/GridCellLook.h"
#include "private/GridCheckState.h"

#include "Controls/GXCollectionView.h"
#include "Controls/GXCollectionViewGroup.h"
#include "Controls/QKCheckBoxBtn.h"
#include "DataManager/DataDisplaySource.h"
#include "DataManager/IOSBaseModel.h"

#include "Sifterkit/IOSPhotoItem.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/Localizable.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

RightPhotosViewController::RightPhotosViewController(QObject *parent)
    : ViewController(parent)
{
    m_loader = new GridThumbnailLoader(
        GridPhotosCellViewController::ImageSide, GridThumbnailLoader::Naming::KeepName, this);
    connect(m_loader, &GridThumbnailLoader::pictureReady, this, &RightPhotosViewController::thumbnailReady);
}

RightPhotosViewController::~RightPhotosViewController()
{
    VXLog::shared()->writeData(QStringLiteral("-[RightPhotosViewController dealloc]"));
}

void RightPhotosViewController::viewDidLoad()
{
    QWidget *root = view();
    root->setObjectName(QStringLiteral("RightPhotosView"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scrollView = GridCellLook::makeScrollArea(root);
    m_collectionView = new GXCollectionView;
    m_collectionView->setObjectName(QStringLiteral("photoGrid"));
    m_collectionView->setDelegate(this);
    m_scrollView->setWidget(m_collectionView);
    layout->addWidget(m_scrollView);
    // The first reload runs in the next turn of the event loop: the view is
    // made and drawn in one turn and the items are handed to the grid in
    // another (for 100,000 photos each takes tens of milliseconds). A reload
    // asked for meanwhile makes it unneeded.
    const quint64 reloads = m_reloads;
    // The controller is the context object, so the queued call is dropped if the controller is
    // destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, reloads] {
            // An equal count means that no reload has run since the view was made.
            if (m_reloads == reloads)
                reloadData();
        },
        Qt::QueuedConnection);
}

// Without a delegate nothing counts as being parsed, and checking is allowed.
bool RightPhotosViewController::isParsingData()
{
    auto *delegate = m_delegate.get();
    return delegate && delegate->isParsingData();
}

// Does nothing before the view is loaded, and such a call is not counted; the reload queued by
// viewDidLoad() then shows the data.
void RightPhotosViewController::reloadData(bool emptyCaches)
{
    if (!m_collectionView)
        return;
    ++m_reloads;
    m_collectionView->reloadDataWithItemsEmptyCaches(emptyCaches);
}

// The state passed in is not used: the reload reads the flag of each item, so the caller must have
// set the flags before.
void RightPhotosViewController::updateSelectionState(qint64)
{
    reloadData();
}

// Besides new items this brings the header boxes back, which are disabled while parsing.
void RightPhotosViewController::parseDataDidFinished()
{
    reloadData();
}

// The three members describe one sequence and must be cleared together, or itemAtIndex() would
// look in the wrong run.
void RightPhotosViewController::clearFlatItems()
{
    m_flatRuns.clear();
    m_runStarts.clear();
    m_flatCount = 0;
}

// Adds one group's items and returns the range they take. Runs of 3 and 2 give the ranges {0, 3}
// and {3, 2}, m_runStarts {0, 3} and m_flatCount 5. Ranges count from 0, so they match positions
// in items when that list comes in empty.
GXRange RightPhotosViewController::appendFlatItems(const IOSItemList &run, QVariantList &items)
{
    // The run's list is shared, not copied item by item, and the grid's list
    // is the only other one that holds the photos: a reload of 100,000 photos
    // makes one variant a photo, no index entry and no second copy.
    const GXRange range {m_flatCount, run.size()};
    for (const IOSBaseItemPtr &item : run)
        items.append(QVariant::fromValue(item));
    // An empty run gets a range of length 0 but no entry. That keeps m_runStarts strictly rising,
    // which the search in itemAtIndex() needs.
    if (!run.isEmpty()) {
        m_runStarts.push_back(m_flatCount);
        m_flatRuns.append(run);
        m_flatCount += run.size();
    }
    return range;
}

// Joins the runs into a new list at each call, in flat index order, so its cost grows with the
// number of photos.
IOSItemList RightPhotosViewController::totalGroupsArray() const
{
    IOSItemList flat;
    flat.reserve(m_flatCount);
    for (const IOSItemList &run : m_flatRuns)
        flat += run;
    return flat;
}

// Gives a null item for an index out of range, which callers test for.
IOSBaseItemPtr RightPhotosViewController::itemAtIndex(qint64 index) const
{
    if (index < 0 || index >= m_flatCount)
        return IOSBaseItemPtr();
    // Finds the first run that starts after the index; the one before it holds the item. With
    // starts {0, 3}, index 2 stops at the second run and gives run 0, position 2; index 3 reaches
    // the end and gives run 1, position 0.
    const auto after = std::upper_bound(m_runStarts.begin(), m_runStarts.end(), index);
    const auto run = qsizetype(after - m_runStarts.begin()) - 1;
    return m_flatRuns.at(run).at(index - m_runStarts[size_t(run)]);
}

// Null when the grid has no photo cell for the index, so callers set the item's flag whether or
// not there is a cell.
GridPhotosCellViewController *RightPhotosViewController::cellAtIndex(qint64 index) const
{
    if (!m_collectionView || index < 0)
        return nullptr;
    return qobject_cast<GridPhotosCellViewController *>(
        m_collectionView->viewControllerForItemAtIndex(index));
}

// Groups and headers.

std::optional<QList<std::shared_ptr<GXCollectionViewGroup>>>
RightPhotosViewController::groupViewFromDataSource(QVariantList &items)
{
    QList<std::shared_ptr<GXCollectionViewGroup>> groups;
    // Must come before any append, since ranges start at m_flatCount.
    clearFlatItems();
    // Kept in the order of the groups returned below; groupCellViewMouseDownWithTitle() pairs the
    // two by position.
    m_shownGroupItems = m_model ? m_model->filteredGroupItems() : GroupItemList();
    QList<IOSItemList> runs;
    runs.reserve(m_shownGroupItems.size());
    qsizetype total = 0;
    for (const GroupItemPtr &groupItem : std::as_const(m_shownGroupItems)) {
        // Each filtered list is fetched once and used for both the total and the items, so the
        // reserved size and the ranges agree.
        runs.append(groupItem->filteredItems());
        total += runs.constLast().size();
    }
    items.reserve(items.size() + total);
    for (qsizetype g = 0; g < m_shownGroupItems.size(); ++g) {
        const GroupItemPtr &groupItem = m_shownGroupItems.at(g);
        // The group's items are the grid's: it counts them by its range.
        const GXRange range = appendFlatItems(runs.at(g), items);
        auto group = GXCollectionViewGroup::groupWithTitle(groupItem->name(), range, QVariantList());
        // The model's flag is what this grid last set; the stored flag follows it.
        if (group->isCollapsed() != groupItem->isCollapsed())
            group->setIsCollapsed(groupItem->isCollapsed());
        groups.append(group);
    }
    return groups;
}

quint64 RightPhotosViewController::groupHeaderHeightForCollectionView(GXCollectionView *)
{
    return 30;
}

ViewController *RightPhotosViewController::collectionViewHeaderForGroup(
    GXCollectionView *, GXCollectionViewGroup *group)
{
    auto *header = new GridPhotosGroupViewController;
    // Asks for the view first, so that it is loaded before the label and the check box below are
    // used.
    header->view();
    header->setDelegate(this);
    header->setGroup(group);
    header->setExhibition(!group->isCollapsed());
    header->cellTimeLabel()->setText(group->title());
    header->setItemCount(group->itemCount());
    // Comes before setState(), because a group that is partly checked has the state -1.
    header->cellCheckBtn()->setAllowsMixedState(true);
    header->cellCheckBtn()->setEnabled(!isParsingData());
    header->cellCheckBtn()->setState(checkGroupItemSelectState(group));
    return header;
}

void RightPhotosViewController::updateGroupViewCheckState(
    ViewController *controller, GXCollectionViewGroup *group)
{
    if (auto *header = qobject_cast<GridPhotosGroupViewController *>(controller)) {
        header->cellCheckBtn()->setEnabled(!isParsingData());
        header->cellCheckBtn()->setState(checkGroupItemSelectState(group));
    }
}

// Reads the flags of the group's whole range, so members that are off screen count too. The walk
// is repeated at each call and costs time in proportion to the group's size.
qint64 RightPhotosViewController::checkGroupItemSelectState(GXCollectionViewGroup *group) const
{
    if (!group)
        return 0;
    const GXRange range = group->itemRange();
    IOSItemList members;
    members.reserve(range.length);
    for (qint64 i = range.location; i < range.end(); ++i)
        if (IOSBaseItemPtr item = itemAtIndex(i))
            members.append(item);
    return gridCheckStateOfItems(members);
}

// Looks only among the headers on screen. Null for another group loses nothing:
// collectionViewHeaderForGroup() works out the state when it makes a header.
GridPhotosGroupViewController *RightPhotosViewController::headerOfGroup(GXCollectionViewGroup *group) const
{
    if (!m_collectionView || !group)
        return nullptr;
    for (ViewController *controller : m_collectionView->visibleGroupViewControllerArray())
        if (auto *header = qobject_cast<GridPhotosGroupViewController *>(controller);
            header && header->group() == group)
            return header;
    return nullptr;
}

// To be called after the item's flag has changed, as the header's state is read from the flags.
void RightPhotosViewController::refreshHeaderOfIndex(qint64 index)
{
    if (!m_collectionView)
        return;
    GXCollectionViewGroup *group = m_collectionView->groupViewControllerOfClickedIndex(index);
    if (GridPhotosGroupViewController *header = headerOfGroup(group))
        header->cellCheckBtn()->setState(checkGroupItemSelectState(group));
}

void RightPhotosViewController::updateCheckAllState()
{
    if (!m_model)
        return;
    // Taken over the model's items() and not over the flat runs, which hold only what
    // filteredGroupItems() gave.
    const qint64 state = gridCheckStateOfItems(m_model->items());
    if (auto *delegate = m_delegate.get())
        delegate->rightPhotosViewSelectionDidChanged(state);
}

// Cells.

QSizeF RightPhotosViewController::cellSizeForCollectionView(GXCollectionView *)
{
    return QSizeF(GridPhotosCellViewController::CellSide, GridPhotosCellViewController::CellSide);
}

ViewController *RightPhotosViewController::reusableViewControllerForCollectionView(GXCollectionView *)
{
    return new GridPhotosCellViewController;
}

std::optional<bool> RightPhotosViewController::collectionViewScrollRemoveInVisibleView()
{
    return !isParsingData();
}

void RightPhotosViewController::collectionViewWillShowViewController(
    GXCollectionView *, ViewController *controller, const QVariant &value)
{
    auto *cell = qobject_cast<GridPhotosCellViewController *>(controller);
    const IOSBaseItemPtr item = value.value<IOSBaseItemPtr>();
    if (!cell || !item)
        return;
    const qint64 found = m_collectionView->indexOfViewController(controller);
    const qint64 index = found == GXCollectionView::NotFound ? -1 : found;
    // Has to be read before setItem() below replaces the cell's item.
    const bool rebound = cell->item() != item;
    cell->setDelegate(this);
    cell->setIsSelected(item->isSelected() != 0);
    cell->setIsDeleteFile(item->isDeleted() != 0);
    cell->setItem(item);
    // Brings the grid's own selection in line with the item's flag.
    if (item->isSelected() != 0)
        m_collectionView->selectItemAtIndex(index);
    else
        m_collectionView->deselectItemAtIndex(index);
    // Paired with the false in collectionViewViewControllerBecameInvisible().
    m_loader->setItemVisible(item, true);
    const auto photo = item_cast<IOSPhotoItem>(item);
    // A photo of a backup whose file the backup lacks cannot be exported:
    // its tile says so (the scan counts them in the type's loss line).
    const bool fromBackup = m_model
        && (m_model->dataSource() == DataDisplaySourceITunes
            || m_model->dataSource() == DataDisplaySourceDevice);
    const bool fileMissing = fromBackup && photo && photo->localPath().isEmpty();
    cell->preGradientView()->setVisible(fileMissing);
    cell->fileName()->setText(fileMissing ? NSLocalizedString(QStringLiteral("File missing")) : QString());
    cell->fileName()->setVisible(fileMissing);
    cell->view()->setToolTip(fileMissing ? NSLocalizedString(QStringLiteral(
                                 "This file is missing from the backup and cannot be exported."))
                                         : QString());
    cell->playBtn()->setVisible(photo && photo->isVideo());
    const QImage cached = m_loader->cachedImage(item);
    // A cached picture is set at once and nothing is requested.
    if (!cached.isNull()) {
        cell->setImage(cached);
        return;
    }
    // Only a cell that changes its photo is blanked, so that the former photo is not seen under
    // the new one. A cell shown again for the same photo keeps its picture until the loader
    // answers.
    if (rebound)
        cell->showPlaceholder();
    m_loader->requestPicture(item);
}

void RightPhotosViewController::collectionViewDidShowViewController(
    GXCollectionView *, ViewController *controller, const QVariant &)
{
    if (auto *cell = qobject_cast<GridPhotosCellViewController *>(controller); cell && !cell->hasImage())
        cell->showPlaceholder();
}

void RightPhotosViewController::collectionViewViewControllerBecameInvisible(
    GXCollectionView *, ViewController *controller)
{
    auto *cell = qobject_cast<GridPhotosCellViewController *>(controller);
    if (!cell)
        return;
    // The cell lets go of its picture but keeps its item, which the lines below still need.
    cell->showPlaceholder();
    if (IOSBaseItemPtr item = cell->item()) {
        m_loader->setItemVisible(item, false);
        // The in-memory picture goes once a cached file keeps it.
        if (auto photo = item_cast<IOSPhotoItem>(item); photo && !photo->thumb().isNull()
            && QFileInfo(GridThumbnailLoader::resolvedThumbPath(item)).isFile())
            photo->setThumb(QImage());
    }
}

// The answer can come after the cell was given another photo, hence the comparison of items. A
// picture whose cell has gone is not lost to the view: the next showing asks the loader again.
void RightPhotosViewController::thumbnailReady(const IOSBaseItemPtr &item, const QImage &image)
{
    if (!m_collectionView)
        return;
    // Only a cell that still shows the item takes it (a few dozen are alive).
    for (ViewController *controller : m_collectionView->visibleViewControllerArray()) {
        auto *cell = qobject_cast<GridPhotosCellViewController *>(controller);
        if (cell && cell->item() == item) {
            cell->setImage(image);
            return;
        }
    }
}

// Copies the item's flag to the grid's selection; an index without an item is deselected.
void RightPhotosViewController::collectionViewUpdateDataModelSelectAtIndex(
    GXCollectionView *view, qint64 index)
{
    const IOSBaseItemPtr item = itemAtIndex(index);
    if (item && item->isSelected() != 0)
        view->selectItemAtIndex(index);
    else
        view->deselectItemAtIndex(index);
}

// Checking.

void RightPhotosViewController::collectionViewDidClickItem(
    GXCollectionView *view, const QVariant &value, quint64 index, ViewController *controller)
{
    if (isParsingData())
        return;
    // The photos marked by the last drag. A click inside this band acts on all of it, a click
    // elsewhere on one photo.
    const GXIndexSet band = view->dragSelectIndex();
    if (band.contains(qint64(index))) {
        GXIndexSet unchecked;
        for (qint64 i : band) {
            const IOSBaseItemPtr item = itemAtIndex(i);
            if (!item)
                continue;
            // Each photo is flipped on its own, not set to one common value. In a band of 4, 5 and
            // 6 with 5 checked, the click checks 4 and 6 and unchecks 5.
            const bool wasChecked = item->isSelected() != 0;
            if (wasChecked)
                unchecked.append(i);
            item->setSelected(wasChecked ? 0 : 1);
            if (GridPhotosCellViewController *cell = cellAtIndex(i))
                cell->setIsSelected(!wasChecked);
            // After setSelected(), so the header counts the new flag.
            refreshHeaderOfIndex(i);
        }
        updateCheckAllState();
        // Photos that were just unchecked leave the band, 5 in the example above; the others stay
        // in it for the next click.
        view->removeDragSelectIndexes(unchecked);
        return;
    }
    updateGroupCheckState(
        value.value<IOSBaseItemPtr>(), qobject_cast<GridPhotosCellViewController *>(controller));
}

// Flips a single photo. The header is found through the grid's last clicked index, so the item
// must be the one just clicked.
void RightPhotosViewController::updateGroupCheckState(
    const IOSBaseItemPtr &item, GridPhotosCellViewController *cell)
{
    if (!item)
        return;
    const bool checked = item->isSelected() == 0;
    if (cell)
        cell->setIsSelected(checked);
    item->setSelected(checked ? 1 : 0);
    refreshHeaderOfIndex(m_collectionView->clickItemsIndex());
    updateCheckAllState();
}

// Sets the same state in the cell, the item and the grid's selection. The header and the overall
// state come last because both are computed from the item flags.
void RightPhotosViewController::selectItemAtIndex(qint64 index, bool selected)
{
    const IOSBaseItemPtr item = itemAtIndex(index);
    if (!item)
        return;
    if (GridPhotosCellViewController *cell = cellAtIndex(index))
        cell->setIsSelected(selected);
    item->setSelected(selected ? 1 : 0);
    if (selected)
        m_collectionView->selectItemAtIndex(index);
    else
        m_collectionView->deselectItemAtIndex(index);
    refreshHeaderOfIndex(index);
    updateCheckAllState();
}

// Can only check, never uncheck.
void RightPhotosViewController::collectionViewShiftSelectedItemAtIndex(GXCollectionView *, qint64 index)
{
    if (isParsingData())
        return;
    selectItemAtIndex(index, true);
}

// Runs at both ends of a drag and unchecks whatever the grid has selected at that time; the
// argument only tells the cells whether to look marked. A drag therefore checks nothing itself: it
// is a later click in the band that does.
void RightPhotosViewController::updateMouseDragSelect(bool marked)
{
    if (isParsingData() || !m_collectionView)
        return;
    for (qint64 index : m_collectionView->selectionIndexes()) {
        if (GridPhotosCellViewController *cell = cellAtIndex(index))
            cell->mouseDragSelected(marked);
        if (IOSBaseItemPtr item = itemAtIndex(index))
            item->setSelected(0);
        m_collectionView->deselectItemAtIndex(index);
    }
    // Headers are refreshed once after the loop, not for each photo, since each refresh walks a
    // whole group.
    for (ViewController *controller : m_collectionView->visibleGroupViewControllerArray())
        if (auto *header = qobject_cast<GridPhotosGroupViewController *>(controller))
            header->cellCheckBtn()->setState(checkGroupItemSelectState(header->group()));
    updateCheckAllState();
}

void RightPhotosViewController::collectionViewRegularMouseDraggedEventBegin()
{
    updateMouseDragSelect(false);
}

void RightPhotosViewController::collectionViewRegularMouseDraggedEventEnd()
{
    updateMouseDragSelect(true);
}

void RightPhotosViewController::collectionViewOnMenuSelectAll()
{
    if (isParsingData() || !m_collectionView)
        return;
    // Setting flags is cheap, so the walk runs here in one pass; the views
    // follow for what is on screen.
    GXIndexSet all;
    all.reserve(m_flatCount);
    // Goes through the runs and not the grid's cells, so photos of collapsed groups are checked
    // too.
    for (const IOSItemList &run : std::as_const(m_flatRuns)) {
        for (const IOSBaseItemPtr &item : run) {
            item->setSelected(1);
            // The count so far is the next flat index, as the runs are walked in flat order: 0, 1,
            // 2 and so on.
            all.append(all.size());
        }
    }
    m_collectionView->selectItemsAtIndexes(all);
    // Other cells take the flag in collectionViewWillShowViewController() when they come on
    // screen.
    for (ViewController *controller : m_collectionView->visibleViewControllerArray())
        if (auto *cell = qobject_cast<GridPhotosCellViewController *>(controller))
            cell->setIsSelected(true);
    for (ViewController *controller : m_collectionView->visibleGroupViewControllerArray())
        if (auto *header = qobject_cast<GridPhotosGroupViewController *>(controller))
            header->cellCheckBtn()->setState(checkGroupItemSelectState(header->group()));
    updateCheckAllState();
}

// Headers.

bool RightPhotosViewController::collectionViewIsParsingData()
{
    return isParsingData();
}

// Folds or unfolds the groups with this title and stores the choice in the model's groups, where
// the next reload reads it.
void RightPhotosViewController::groupCellViewMouseDownWithTitle(const QString &title)
{
    if (!m_collectionView)
        return;
    const auto groups = m_collectionView->groups();
    std::optional<bool> collapsed;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const auto &group = groups.at(i);
        if (group->title() != title)
            continue;
        // Groups of one title share one stored flag: decide once, set all.
        if (!collapsed)
            collapsed = !group->isCollapsed();
        m_collectionView->setCurClickGroupRange(group->itemRange());
        group->setIsCollapsed(*collapsed);
        // Position i means the same group in both lists, as groupViewFromDataSource() filled them
        // together.
        if (i < m_shownGroupItems.size())
            m_shownGroupItems.at(i)->setIsCollapsed(*collapsed);
    }
    // "Exhibition" is the opposite of collapsed. If no group had the title, collapsed is empty and
    // no header is touched.
    for (ViewController *controller : m_collectionView->visibleGroupViewControllerArray())
        if (auto *header = qobject_cast<GridPhotosGroupViewController *>(controller);
            header && header->group() && header->group()->title() == title && collapsed)
            header->setExhibition(!*collapsed);
}

void RightPhotosViewController::groupCellViewCheckBtnChange(
    GridPhotosGroupViewController *, QKCheckBoxBtn *checkBox, GXCollectionViewGroup *group)
{
    if (isParsingData() || !checkBox || !group)
        return;
    qint64 state = checkBox->state();
    // A partly checked group becomes fully checked, so the box never stays in the mixed state
    // after a click.
    if (state == -1) {
        checkBox->setState(1);
        state = 1;
    }
    const bool checked = state != 0;
    const GXRange range = group->itemRange();
    // Covers the whole range of the group; a photo without a cell still gets its flag. The header
    // needs no refresh, as its box already shows the new state.
    for (qint64 i = range.location; i < range.end(); ++i) {
        if (GridPhotosCellViewController *cell = cellAtIndex(i))
            cell->setIsSelected(checked);
        if (IOSBaseItemPtr item = itemAtIndex(i))
            item->setSelected(checked ? 1 : 0);
    }
    updateCheckAllState();
}

// View and play.

void RightPhotosViewController::centerPlayButtonDidClicked(const IOSBaseItemPtr &item)
{
    // The model supplies the data source for the player, so without a model nothing plays.
    if (item && m_model)
        PreviewPlayFunction::playAudioVideoWithItem(item, m_model->dataSource());
}

void RightPhotosViewController::collectionViewDidDoubleClickViewControllerAtIndex(
    GXCollectionView *, qint64 index)
{
    const IOSBaseItemPtr item = itemAtIndex(index);
    if (!item)
        return;
    // Videos go to the player; anything else opens in the image browser.
    if (const auto photo = item_cast<IOSPhotoItem>(item); photo && photo->isVideo()) {
        centerPlayButtonDidClicked(item);
        return;
    }
    openBrowserAtIndex(index);
}

void RightPhotosViewController::openBrowserAtIndex(qint64 index)
{
    // totalGroupsArray() keeps the grid's order, so the flat index can be used as the browser's
    // index. Videos stay in the list; leaving them out would shift the indexes after them.
    m_browserSession.open(
        this, totalGroupsArray(), m_model ? m_model->dataSource() : DataDisplaySourceNone, quint64(index));
}

quint64 RightPhotosViewController::numberOfImagesInBrowser(QKImageBrowser *)
{
    return m_browserSession.items().count();
}

QImage RightPhotosViewController::imageBrowserImageForIndex(QKImageBrowser *browser, quint64 index)
{
    const IOSBaseItemPtr item = m_browserSession.items().at(index);
    const auto photo = item_cast<IOSPhotoItem>(item);
    // An item of another type gives a null image.
    if (!photo)
        return QImage();
    // An edited photo shows its rendered version when this computer has it.
    if (photo->isAdjustments() && m_browserSession.items().dataSource() != DataDisplaySourceDevice) {
        const QString path = photo->adjusLocalPath();
        // If the rendered file cannot be read, the photo falls through to pictureAt() below.
        if (const QImage image = PreviewPlayFunction::readImageFile(path); !image.isNull()) {
            // This branch does not go through pictureAt(), so the path that belongs to the picture
            // is given to the browser here.
            if (browser)
                browser->setImagePath(path);
            return image;
        }
    }
    return m_browserSession.pictureAt(browser, index);
}

void RightPhotosViewController::closeButtonClick()
{
    m_browserSession.close();
}

void RightPhotosViewController::exportImageAction()
{
    m_browserSession.exportShown();
}
