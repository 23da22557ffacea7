/*
 * Shows one folder's items as a grid of checkable pictures and opens an image browser on a double
 * click. setupData() takes the group's filtered and full lists and indexes rows by item; the
 * collection view then asks for cells, which are filled just before they are displayed. Pictures
 * come from the loader's cache or arrive later through thumbnailReady(). The items hold the check
 * state: callbacks write it there, and a cell being displayed copies it into the view's selection.
 * Changes then go up to the group and the delegate.
 */
#include "AttachPhotoViewController.h"

#include "GridThumbnailLoader.h"
#include "PreviewGradientView.h"
#include "PreviewPlayFunction.h"
#include "QKImageBrowser.h"
#include "private/FolderBackBar.h"
#include "private/GridCellLook.h"

#include "AppShared/KPMCommonFunction.h"
#include "Controls/VXButton.h"
#include "Controls/VXCollectionView.h"
#include "Controls/VXCollectionViewFlowLayout.h"

#include "Sifterkit/IOSAppFileItem.h"
#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSDataType.h"
#include "QKBaseLib/VXLog.h"
#include "AppKit/ImageStore.h"
#include "Foundation/Localizable.h"
#include "Foundation/NotificationCenter.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
const QString kCellIdentifier = QStringLiteral("CellIdentifier");
} // namespace

AttachPhotoViewController::AttachPhotoViewController(QObject *parent)
    : ViewController(parent)
{
    // Made here and not with the view, so thumbnailLoader() works before the view loads. As a
    // child QObject it is deleted with the controller.
    m_loader = new GridThumbnailLoader(
        PhotoCollectionViewCell::ImageSide, GridThumbnailLoader::Naming::PicAsPng, this);
    connect(m_loader, &GridThumbnailLoader::pictureReady, this, &AttachPhotoViewController::thumbnailReady);
}

AttachPhotoViewController::~AttachPhotoViewController()
{
    VXLog::shared()->writeData(QStringLiteral("-[AttachPhotoViewController dealloc]"));
    // The observer block holds a bare this, so it has to be gone before the controller is, even if
    // viewWillDisappear() was not called.
    NotificationCenter::defaultCenter()->removeObserver(this);
}

void AttachPhotoViewController::viewDidLoad()
{
    QWidget *root = view();
    root->setObjectName(QStringLiteral("AttachPhotoView"));
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The title is read from the group once, here; a later setGroup() changes neither this label
    // nor the item lists. Without a group it is empty.
    const FolderBackBar bar
        = addFolderBackBar(root, column, m_group ? NSLocalizedString(m_group->name()) : QString());
    m_backView = bar.view;
    m_backButton = bar.button;
    m_backLabel = bar.label;
    connect(m_backButton, &QPushButton::clicked, this, &AttachPhotoViewController::clickBackAction);

    m_scrollView = GridCellLook::makeScrollArea(root);
    m_collectionView = new VXCollectionView;
    m_collectionView->setObjectName(QStringLiteral("attachmentGrid"));
    m_collectionView->registerClassForCellWithReuseIdentifier<PhotoCollectionViewCell>(kCellIdentifier);
    m_collectionView->setBackgroundColor(Qt::white);
    m_collectionView->setAllowsMultipleSelection(true);
    m_collectionView->setAllowsMultipleSelectionWithDrag(true);
    m_collectionView->setHighlightedWhenDrag(false);
    m_collectionView->setDelegate(this);
    m_collectionView->setDataSource(this);
    m_layout = std::make_shared<VXCollectionViewFlowLayout>();
    m_layout->setDelegate(this);
    m_layout->sectionInset = VXEdgeInsets {10, 10, 10, 10};
    m_layout->minimumLineSpacing = 10;
    m_layout->minimumInteritemSpacing = 10;
    m_collectionView->setCollectionViewLayout(m_layout);
    m_scrollView->setWidget(m_collectionView);
    column->addWidget(m_scrollView, 1);

    NotificationCenter::defaultCenter()->addObserver(
        this, QString::fromLatin1(SelectAllNotification), [this](const Notification &) { menuSelectAll(); });
    // Has to come last: it reloads the collection view, which by now has its data source, delegate
    // and layout.
    reloadData(true);
}

void AttachPhotoViewController::viewWillDisappear()
{
    // The drag mark is kept on the attachment as well as on the cell, so it would outlast this
    // grid if it were not cleared here.
    for (const IOSBaseItemPtr &item : std::as_const(m_contents))
        if (auto attachment = item_cast<IOSAttachmentItem>(item))
            attachment->setDragHighlighted(false);
    NotificationCenter::defaultCenter()->removeObserver(this);
}

bool AttachPhotoViewController::isParsingData()
{
    // Without a delegate the answer is false, so checking stays allowed.
    auto *delegate = m_delegate.get();
    return delegate && delegate->isParsingData();
}

// Fetches both lists and rebuilds the row index from the filtered one, so that rows match what the
// grid shows. With filtered items A, B and C it maps A to 0, B to 1 and C to 2; without a group
// everything is empty.
void AttachPhotoViewController::setupData()
{
    m_contents = m_group ? m_group->filteredItems() : IOSItemList();
    m_totalContents = m_group ? m_group->items() : IOSItemList();
    m_rowOfItem.clear();
    for (qsizetype i = 0; i < m_contents.size(); ++i)
        m_rowOfItem.insert(m_contents.at(i).get(), i);
}

void AttachPhotoViewController::reloadData(bool refill)
{
    if (refill)
        setupData();
    // There is no collection view before the view has loaded; a refill still takes effect then.
    if (m_collectionView)
        m_collectionView->reloadData();
}

// The argument is not used: cells take their state from the items when they are displayed again.
void AttachPhotoViewController::updateSelectionState(qint64)
{
    reloadData();
}

void AttachPhotoViewController::parseDataDidFinished()
{
    reloadData();
}

// Works out the check state upwards, from items to folder and from folders to one overall state.
// With no delegate it returns at once, and the folder's state is not updated either.
void AttachPhotoViewController::noticeDelegateSelectionDidChanged()
{
    auto *delegate = m_delegate.get();
    if (!delegate)
        return;
    // Uses the full list because filtered-out items count too: if 4 of 10 items are shown and only
    // those 4 are checked, the folder is judged on 4 of 10. It comes before the loop below, which
    // reads the folders' states, this one's included when the model holds it.
    if (m_group)
        m_group->setState(KPMCommonFunction::updateCheckAllStateWithStateArray(m_totalContents));
    QList<QVariant> states;
    const GroupItemList folders = m_model ? m_model->groupItems() : GroupItemList();
    states.reserve(folders.size());
    for (const GroupItemPtr &folder : folders)
        states.append(QVariant::fromValue<qint64>(folder->state()));
    delegate->attachPhotoViewSelectionDidChanged(KPMCommonFunction::updateCheckAllStateWithStates(states));
}

void AttachPhotoViewController::clickBackAction()
{
    if (auto *delegate = m_delegate.get())
        delegate->backToGridView();
}

// Checks just the items that pass the filter and leaves the rest as they were. The flags are set
// first, so the grid is reloaded and the delegate told once, not per item.
void AttachPhotoViewController::menuSelectAll()
{
    if (isParsingData())
        return;
    for (const IOSBaseItemPtr &item : std::as_const(m_contents))
        item->setSelected(1);
    if (m_collectionView)
        m_collectionView->reloadData();
    noticeDelegateSelectionDidChanged();
}

IOSBaseItemPtr AttachPhotoViewController::itemAt(qint64 row) const
{
    // A row outside the list gives a null item, which the callers test; with 3 items, rows 0 to 2
    // are valid.
    return row >= 0 && row < m_contents.size() ? m_contents.at(row) : IOSBaseItemPtr();
}

PhotoCollectionViewCell *AttachPhotoViewController::cellAt(const VXIndexPath &path) const
{
    return m_collectionView
        ? qobject_cast<PhotoCollectionViewCell *>(m_collectionView->cellForItemAtIndexPath(path))
        : nullptr;
}

// Data source and layout.

qint64 AttachPhotoViewController::collectionViewNumberOfItemsInSection(VXCollectionView *, qint64)
{
    return m_contents.size();
}

VXCollectionViewCell *AttachPhotoViewController::collectionViewCellForItemAtIndexPath(
    VXCollectionView *view, const VXIndexPath &path)
{
    auto *cell = qobject_cast<PhotoCollectionViewCell *>(
        view->dequeueReusableCellWithReuseIdentifier(kCellIdentifier, path));
    // Cells are reused, so the callback is set once per cell. The guarded pointer covers a cell
    // that outlives the loader.
    if (cell && !cell->itemLeft)
        cell->itemLeft = [loader = QPointer<GridThumbnailLoader>(m_loader)](const IOSBaseItemPtr &item) {
            if (loader)
                loader->setItemVisible(item, false);
        };
    return cell;
}

std::optional<QSizeF> AttachPhotoViewController::collectionViewLayoutSizeForItemAtIndexPath(
    VXCollectionView *, VXCollectionViewLayout *, const VXIndexPath &)
{
    return QSizeF(PhotoCollectionViewCell::CellSide, PhotoCollectionViewCell::CellSide);
}

void AttachPhotoViewController::collectionViewWillDisplayCell(
    VXCollectionView *view, VXCollectionViewCell *baseCell, const VXIndexPath &path)
{
    auto *cell = qobject_cast<PhotoCollectionViewCell *>(baseCell);
    const IOSBaseItemPtr item = itemAt(path.item());
    if (!cell || !item)
        return;
    cell->setBackgroundColor(Qt::white);
    cell->setBorderWidth(2);
    cell->setCornerRadius(4);
    cell->setHighlightedRingColor(ColorManager::photoHoverBorderColor());
    cell->setSelectedRingColor(ColorManager::photoSelectedBorderColor());
    cell->setSelectable(true);
    // The item decides, not the view: its flag goes to the cell and then to the view's selection,
    // so that the three agree. A nonzero state counts as checked.
    const bool checked = item->isSelected() != 0;
    cell->setSelected(checked);
    cell->setItem(item);
    if (checked)
        view->selectItem(path);
    else
        view->deselectItem(path);
    m_loader->setItemVisible(item, true);

    QString name;
    // An item of neither type has no name, so its label and gradient view are hidden below.
    if (auto attachment = item_cast<IOSAttachmentItem>(item))
        name = attachment->name();
    else if (auto file = item_cast<IOSAppFileItem>(item))
        name = file->name();
    cell->playBtn()->hide();
    cell->fileName()->setVisible(!name.isEmpty());
    cell->preGradientView()->setVisible(!name.isEmpty());
    cell->fileName()->setToolTip(name);
    // The plain name is shortened first and highlighted afterwards, since the highlighted text
    // becomes HTML, whose tags would be measured and cut like text. Cutting in the middle keeps
    // the start and the extension, as in IMG_20…01.jpg.
    const QString shown
        = QFontMetrics(cell->fileName()->font()).elidedText(name, Qt::ElideMiddle, cell->fileName()->width());
    cell->fileName()->setText(
        KPMCommonFunction::setupSearchConditionHighlight(shown, [](KPMParagraphStyle &style) {
            style.lineBreakMode = 5;
            style.alignment = Qt::AlignCenter;
        }).toHtml());

    // A cached picture is shown at once and no load is requested. Otherwise the placeholder
    // replaces what a reused cell showed before; items that are neither attachments nor app files
    // stay with it.
    const QImage cached = m_loader->cachedImage(item);
    if (!cached.isNull()) {
        cell->setImage(cached);
        return;
    }
    cell->showPlaceholder();
    if (item_cast<IOSAttachmentItem>(item) || item_cast<IOSAppFileItem>(item))
        m_loader->requestPicture(item);
}

// The grid may have changed while the picture loaded. An item no longer indexed gives -1 and is
// ignored, and the cell at its row is painted only if it still holds the same item.
void AttachPhotoViewController::thumbnailReady(const IOSBaseItemPtr &item, const QImage &image)
{
    const qint64 row = m_rowOfItem.value(item.get(), -1);
    if (row < 0)
        return;
    PhotoCollectionViewCell *cell = cellAt(VXIndexPath::indexPathForItem(row, 0));
    if (cell && cell->item() == item)
        cell->setImage(image);
}

// Checking.

bool AttachPhotoViewController::collectionViewShouldSelectItemAtIndexPath(
    VXCollectionView *, const VXIndexPath &)
{
    return !isParsingData();
}

bool AttachPhotoViewController::collectionViewShouldDragHighlightItemAtIndexPath(
    VXCollectionView *, const VXIndexPath &)
{
    return !isParsingData();
}

bool AttachPhotoViewController::collectionViewCanDragSelection(VXCollectionView *)
{
    return !isParsingData();
}

// Common end of the four selection callbacks. A check comes as (true, nullopt) and an uncheck as
// (false, nullopt), and both item and cell take that state. The drag callbacks pass (false, true)
// or (false, false): the item's check is cleared, and the cell changes its drag highlight, not its
// selection.
void AttachPhotoViewController::setItemFlag(
    const VXIndexPath &path, bool selected, std::optional<bool> dragHighlighted)
{
    const IOSBaseItemPtr item = itemAt(path.item());
    if (!item)
        return;
    item->setSelected(selected ? 1 : 0);
    auto attachment = item_cast<IOSAttachmentItem>(item);
    if (attachment && dragHighlighted)
        attachment->setDragHighlighted(*dragHighlighted);
    // The item is already updated, so one without a cell skips this and shows its state when next
    // displayed.
    if (PhotoCollectionViewCell *cell = cellAt(path)) {
        if (dragHighlighted)
            cell->setDragHighlighted(*dragHighlighted);
        else
            cell->setSelected(item->isSelected() != 0);
    }
    noticeDelegateSelectionDidChanged();
}

void AttachPhotoViewController::collectionViewDidSelectItemAtIndexPath(
    VXCollectionView *, const VXIndexPath &path)
{
    setItemFlag(path, true, std::nullopt);
}

void AttachPhotoViewController::collectionViewDidDeselectItemAtIndexPath(
    VXCollectionView *, const VXIndexPath &path)
{
    setItemFlag(path, false, std::nullopt);
}

void AttachPhotoViewController::collectionViewDidDragHighlightItemAtIndexPath(
    VXCollectionView *, const VXIndexPath &path)
{
    setItemFlag(path, false, true);
}

void AttachPhotoViewController::collectionViewDidDragUnhighlightItemAtIndexPath(
    VXCollectionView *, const VXIndexPath &path)
{
    setItemFlag(path, false, false);
}

// Browser.

void AttachPhotoViewController::collectionViewDidDoubleClickItemAtIndexPath(
    VXCollectionView *, const VXIndexPath *path)
{
    // Tested before the cast below, which would turn row -1 into a huge unsigned index.
    if (!path || path->item() < 0 || path->item() >= m_contents.size())
        return;
    m_browserSession.open(
        this, m_contents, m_model ? m_model->dataSource() : DataDisplaySourceNone, quint64(path->item()));
}

quint64 AttachPhotoViewController::numberOfImagesInBrowser(QKImageBrowser *)
{
    // The browser's indexes refer to the session's items, not to m_contents.
    return m_browserSession.items().count();
}

QImage AttachPhotoViewController::imageBrowserImageForIndex(QKImageBrowser *browser, quint64 index)
{
    return m_browserSession.pictureAt(browser, index);
}

void AttachPhotoViewController::closeButtonClick()
{
    m_browserSession.close();
}

void AttachPhotoViewController::exportImageAction()
{
    m_browserSession.exportShown();
}
