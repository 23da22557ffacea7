/*
 * Shows a model's folder groups as checkable tiles and writes checks back into the groups.
 * setupData copies the groups, reloadData hands them to the collection view, and that view calls
 * back to fill the tiles. Clicks, shift selection and select all change the folder data first,
 * then the tile, and then send the delegate a combined check state. These and dragging change
 * nothing while the delegate reports parsing. A tile's index is its folder's position in
 * m_contents.
 */
#include "RightGridViewController.h"

#include "RightGridFolderCellViewController.h"
#include "private/GridCellLook.h"

#include "AppShared/KPMCommonFunction.h"
#include "Controls/GXCollectionView.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/Localizable.h"

#include <QScrollArea>
#include <QVBoxLayout>

RightGridViewController::RightGridViewController(QObject *parent)
    : ViewController(parent)
{ }

RightGridViewController::~RightGridViewController()
{
    VXLog::shared()->writeData(QStringLiteral("-[RightGridViewController dealloc]"));
}

void RightGridViewController::viewDidLoad()
{
    QWidget *root = view();
    root->setObjectName(QStringLiteral("RightGridView"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scrollView = GridCellLook::makeScrollArea(root);
    m_collectionView = new GXCollectionView;
    m_collectionView->setObjectName(QStringLiteral("folderGrid"));
    // Set before the reload below, so that the callbacks which fill the tiles reach this
    // controller.
    m_collectionView->setDelegate(this);
    // The scroll area takes ownership of the collection view, which was made without a parent.
    m_scrollView->setWidget(m_collectionView);
    layout->addWidget(m_scrollView);
    reloadData();
}

bool RightGridViewController::isParsingData()
{
    // Without a delegate the data counts as parsed.
    auto *delegate = m_delegate.get();
    return delegate && delegate->isParsingData();
}

void RightGridViewController::setupData()
{
    if (!m_model)
        return;
    const GroupItemList filtered = m_model->filteredGroupItems();
    if (filtered.isEmpty())
        return;
    m_contents = filtered;
    m_totalContents = m_model->groupItems();
}

void RightGridViewController::reloadData(bool emptyCaches)
{
    setupData();
    // Before the view is loaded only the lists are refreshed; viewDidLoad reloads once the grid
    // exists.
    if (!m_collectionView)
        return;
    QVariantList items;
    items.reserve(m_contents.size());
    for (const GroupItemPtr &folder : std::as_const(m_contents))
        items.append(QVariant::fromValue(folder));
    m_collectionView->reloadDataWithItems(items, {}, emptyCaches);
}

void RightGridViewController::updateSelectionState(qint64)
{
    // Tiles take their state from the folders when shown, so a reload is enough and the passed
    // state is unused.
    reloadData();
}

void RightGridViewController::parseDataDidFinished()
{
    reloadData();
}

void RightGridViewController::noticeDelegateSelectionDidChanged()
{
    auto *delegate = m_delegate.get();
    if (!delegate)
        return;
    // Uses all groups rather than the filtered ones, so a folder hidden by a search still counts
    // towards the check-all state.
    QList<QVariant> states;
    states.reserve(m_totalContents.size());
    for (const GroupItemPtr &folder : std::as_const(m_totalContents))
        states.append(QVariant::fromValue<qint64>(folder->state()));
    delegate->rightGridViewSelectionDidChanged(KPMCommonFunction::updateCheckAllStateWithStates(states));
}

GroupItemPtr RightGridViewController::folderAtIndex(qint64 index) const
{
    // With 5 folders the valid indexes are 0 to 4; -1 or 5 gives null, which callers test before
    // use.
    return index >= 0 && index < m_contents.size() ? m_contents.at(index) : GroupItemPtr();
}

RightGridFolderCellViewController *RightGridViewController::tileAtIndex(qint64 index) const
{
    if (!m_collectionView)
        return nullptr;
    // Null when the collection view has no folder tile at the index, so callers update the tile
    // only if there is one.
    return qobject_cast<RightGridFolderCellViewController *>(
        m_collectionView->viewControllerForItemAtIndex(index));
}

void RightGridViewController::setFolderState(const GroupItemPtr &folder, qint64 state)
{
    // Changes data only: the caller still has to update the tile and notify the delegate.
    folder->setState(state);
    for (const IOSBaseItemPtr &item : folder->items())
        item->setSelected(int(state));
}

QString RightGridViewController::folderImageName(quint64 type)
{
    switch (type) {
    case GroupItemTypePhoto:
        return QStringLiteral("photo box");
    case GroupItemTypeVideo:
        return QStringLiteral("video box");
    case GroupItemTypeAudio:
        return QStringLiteral("audio box");
    case GroupItemTypeDocument:
        return QStringLiteral("Documents box");
    case GroupItemTypeArchive:
        return QStringLiteral("Mask group");
    default:
        return QStringLiteral("other box");
    }
}

// GXCollectionViewDelegate

QSizeF RightGridViewController::cellSizeForCollectionView(GXCollectionView *)
{
    return QSizeF(
        RightGridFolderCellViewController::CellWidth, RightGridFolderCellViewController::CellHeight);
}

ViewController *RightGridViewController::reusableViewControllerForCollectionView(GXCollectionView *)
{
    // Comes without folder data; collectionViewWillShowViewController fills it.
    return new RightGridFolderCellViewController;
}

std::optional<bool> RightGridViewController::collectionViewScrollRemoveInVisibleView()
{
    return !isParsingData();
}

void RightGridViewController::collectionViewWillShowViewController(
    GXCollectionView *, ViewController *controller, const QVariant &value)
{
    auto *tile = qobject_cast<RightGridFolderCellViewController *>(controller);
    const GroupItemPtr folder = value.value<GroupItemPtr>();
    if (!tile || !folder || folder->items().isEmpty())
        return;
    // An untranslated folder name Photos with 12 items becomes Photos(12).
    const QString title
        = QStringLiteral("%1(%2)").arg(NSLocalizedString(folder->name())).arg(folder->items().size());
    tile->setCellCheckTitle(title);
    tile->setCellSelectState(folder->state());
    tile->setGroup(folder);
    tile->setFolderImage(folderImageName(folder->type()));
    const qint64 index = m_contents.indexOf(folder);
    // Any state but 0 selects the item, so a state other than 0 and 1 is selected too, although a
    // click would turn it into 1.
    if (folder->state() != 0)
        m_collectionView->selectItemAtIndex(index);
    else
        m_collectionView->deselectItemAtIndex(index);
    // Comes after setCellSelectState because false redraws the border for state 0, which the
    // earlier call would otherwise overwrite.
    tile->setLoadFinish(!isParsingData());
}

void RightGridViewController::collectionViewUpdateDataModelSelectAtIndex(GXCollectionView *view, qint64 index)
{
    const GroupItemPtr folder = folderAtIndex(index);
    if (folder && folder->state() != 0)
        view->selectItemAtIndex(index);
    else
        view->deselectItemAtIndex(index);
}

void RightGridViewController::collectionViewDidClickItem(
    GXCollectionView *view, const QVariant &, quint64 index, ViewController *)
{
    if (isParsingData()) {
        VXLog::shared()->writeData(QStringLiteral("- - - - - - 未解析完成"));
        return;
    }
    const GXIndexSet band = view->dragSelectIndex();
    // A click inside the dragged band toggles each folder of the band on its own; a click outside
    // it toggles just the clicked one. With band 2, 3, 4 and only folder 3 checked, 2 and 4 become
    // checked, while 3 is cleared and leaves the band.
    if (band.contains(qint64(index))) {
        GXIndexSet unchecked;
        for (qint64 i : band) {
            const GroupItemPtr folder = folderAtIndex(i);
            if (!folder)
                continue;
            // Read before setFolderState changes it; the indexes are taken out of the band only
            // after the loop.
            if (folder->state() == 1)
                unchecked.append(i);
            const qint64 state = folder->state() == 1 ? 0 : 1;
            setFolderState(folder, state);
            if (RightGridFolderCellViewController *tile = tileAtIndex(i))
                tile->setCellSelectState(state);
        }
        view->removeDragSelectIndexes(unchecked);
        noticeDelegateSelectionDidChanged();
        return;
    }
    const GroupItemPtr folder = folderAtIndex(qint64(index));
    if (!folder)
        return;
    const qint64 state = folder->state() == 1 ? 0 : 1;
    setFolderState(folder, state);
    if (RightGridFolderCellViewController *tile = tileAtIndex(qint64(index)))
        tile->setCellSelectState(state);
    noticeDelegateSelectionDidChanged();
}

void RightGridViewController::collectionViewShiftSelectedItemAtIndex(GXCollectionView *, qint64 index)
{
    if (isParsingData())
        return;
    const GroupItemPtr folder = folderAtIndex(index);
    if (!folder)
        return;
    // Sets 1 instead of toggling, so shift-selecting a checked folder keeps it checked.
    setFolderState(folder, 1);
    if (RightGridFolderCellViewController *tile = tileAtIndex(index))
        tile->setCellSelectState(1);
    noticeDelegateSelectionDidChanged();
}

void RightGridViewController::collectionViewOnMenuSelectAll()
{
    if (isParsingData() || !m_collectionView || m_collectionView->contentArray().isEmpty())
        return;
    // Covers the filtered folders only; others keep their state.
    for (qint64 i = 0; i < m_contents.size(); ++i) {
        setFolderState(m_contents.at(i), 1);
        if (RightGridFolderCellViewController *tile = tileAtIndex(i))
            tile->setCellSelectState(1);
        m_collectionView->selectItemAtIndex(i);
        noticeDelegateSelectionDidChanged();
    }
}

void RightGridViewController::updateMouseDragSelect(bool marked)
{
    if (isParsingData() || !m_collectionView)
        return;
    for (qint64 index : m_collectionView->selectionIndexes()) {
        const GroupItemPtr folder = folderAtIndex(index);
        // Only the pass with marked false, at the start of a drag, clears the folders and their
        // items.
        if (folder && !marked)
            setFolderState(folder, 0);
        if (RightGridFolderCellViewController *tile = tileAtIndex(index))
            tile->mouseDragSelected(marked);
        m_collectionView->deselectItemAtIndex(index);
        noticeDelegateSelectionDidChanged();
    }
}

void RightGridViewController::collectionViewRegularMouseDraggedEventBegin()
{
    updateMouseDragSelect(false);
}

void RightGridViewController::collectionViewRegularMouseDraggedEventEnd()
{
    updateMouseDragSelect(true);
}

void RightGridViewController::collectionViewDidDoubleClickViewControllerAtIndex(
    GXCollectionView *, qint64 index)
{
    auto *delegate = m_delegate.get();
    if (!delegate || index < 0 || index >= m_contents.size())
        return;
    // Hidden only after the checks, so a double click that opens nothing leaves the grid visible.
    if (m_scrollView)
        m_scrollView->hide();
    delegate->cellViewDoubleClickWithGroup(m_contents.at(index), m_model.data(), m_tableSettings);
}
