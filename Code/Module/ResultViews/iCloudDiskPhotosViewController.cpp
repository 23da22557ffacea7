/*
 * Shows the photos of one iCloud Drive folder in the photo grid of the base class, with a back bar
 * on top and up to two titled groups, local files and account files. groupViewFromDataSource()
 * turns the folder's filtered items into the grid's flat item list and the groups' ranges over it.
 * Selection goes the other way: updateCheckAllState() derives the folder's state from its items,
 * stores it in the group and passes it to the delegate. Group and Apple ID are read while the view
 * and its groups are built, so they have to be set earlier.
 */
#include "iCloudDiskPhotosViewController.h"

#include "PreviewPlayFunction.h"
#include "QKImageBrowser.h"
#include "private/FolderBackBar.h"
#include "private/GridCheckState.h"

#include "Controls/GXCollectionViewGroup.h"
#include "Controls/VXButton.h"
#include "DataManager/IOSDataManager.h"

#include "Sifterkit/IOSiCloudDiskItem.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/Localizable.h"

#include <QLabel>
#include <QVBoxLayout>

iCloudDiskPhotosViewController::iCloudDiskPhotosViewController(QObject *parent)
    : RightPhotosViewController(parent)
{ }

iCloudDiskPhotosViewController::~iCloudDiskPhotosViewController()
{
    VXLog::shared()->writeData(QStringLiteral("iCloud Disk Photes dealloc!"));
}

QString iCloudDiskPhotosViewController::localGroupTitle()
{
    return NSLocalizedString(QStringLiteral("iCloud local directory"));
}

// The translated text must keep the xxxx, which is replaced by the Apple ID: "iCloud account:
// xxxx" with "name" gives "iCloud account: name". The folder list uses this title and the local
// one too.
QString iCloudDiskPhotosViewController::accountGroupTitle(const QString &appleID)
{
    QString title = NSLocalizedString(QStringLiteral("iCloud account: xxxx"));
    return title.replace(QStringLiteral("xxxx"), appleID);
}

// Falls back to the signed-in account only when the ID is null, not when it is merely empty.
QString iCloudDiskPhotosViewController::appleID() const
{
    return m_appleID.isNull() ? IOSDataManager::iCloudAccount() : m_appleID;
}

// The base class runs first, since the grid and the root's layout used below come from it.
void iCloudDiskPhotosViewController::viewDidLoad()
{
    RightPhotosViewController::viewDidLoad();
    QWidget *root = view();
    root->setObjectName(QStringLiteral("iCloudDiskPhotosView"));
    collectionView()->setObjectName(QStringLiteral("iCloudDiskPhotoGrid"));
    // The back bar goes above the grid the photo grid laid out.
    auto *column = static_cast<QVBoxLayout *>(root->layout());
    // The bar gets a layout of its own, so that it can be inserted at index 0, ahead of what the
    // column already holds.
    auto *top = new QVBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    const FolderBackBar bar
        = addFolderBackBar(root, top, m_group ? NSLocalizedString(m_group->name()) : QString());
    m_backView = bar.view;
    m_backButton = bar.button;
    m_backLabel = bar.label;
    connect(m_backButton, &QPushButton::clicked, this, &iCloudDiskPhotosViewController::clickBackAction);
    column->insertLayout(0, top);
}

bool iCloudDiskPhotosViewController::isParsingData()
{
    auto *delegate = m_driveDelegate.get();
    return delegate && delegate->isParsingData();
}

void iCloudDiskPhotosViewController::clickBackAction()
{
    if (auto *delegate = m_driveDelegate.get())
        delegate->backToGridView();
}

// Rebuilds the grid's contents from the group. The result always holds a list, which is empty when
// there is no group or no item passes the filter.
std::optional<QList<std::shared_ptr<GXCollectionViewGroup>>>
iCloudDiskPhotosViewController::groupViewFromDataSource(QVariantList &items)
{
    // Drops the items of the previous build, which the new ranges must not count.
    clearFlatItems();
    IOSItemList localItems;
    IOSItemList accountItems;
    const IOSItemList contents = m_group ? m_group->filteredItems() : IOSItemList();
    for (const IOSBaseItemPtr &item : contents) {
        const auto drive = item_cast<IOSiCloudDiskItem>(item);
        // Items of another class or with a nonzero type are left out here, while
        // updateCheckAllState() still counts them.
        if (!drive || drive->type() != 0)
            continue;
        (drive->isiCloudDisk() ? accountItems : localItems).append(item);
    }
    QList<std::shared_ptr<GXCollectionViewGroup>> groups;
    // The groups' items are the grid's: each counts them by its range.
    if (!localItems.isEmpty()) {
        // Local files are appended before account files, which sets their order. An empty side
        // gets no group: 0 local and 2 account items give one group.
        const GXRange range = appendFlatItems(localItems, items);
        groups.append(GXCollectionViewGroup::groupWithTitle(localGroupTitle(), range, QVariantList()));
    }
    if (!accountItems.isEmpty()) {
        const GXRange range = appendFlatItems(accountItems, items);
        groups.append(
            GXCollectionViewGroup::groupWithTitle(accountGroupTitle(appleID()), range, QVariantList()));
    }
    return groups;
}

// Uses all items of the folder, not the filtered ones, so a search does not alter the reported
// state. Without a group nothing is sent.
void iCloudDiskPhotosViewController::updateCheckAllState()
{
    if (!m_group)
        return;
    const qint64 state = gridCheckStateOfItems(m_group->items());
    m_group->setState(state);
    if (auto *delegate = m_driveDelegate.get())
        delegate->iCloudDiskPhotoViewSelectionDidChanged(state);
}

void iCloudDiskPhotosViewController::collectionViewOnMenuSelectAll()
{
    // The iCloud Drive views leave Select All of the menu alone.
    VXLog::shared()->writeData(QStringLiteral("collectionViewOnMenuSelectAll"));
}

// The index must lie within the browser session's items. An item that is not an IOSiCloudDiskItem
// has no path to read.
QImage iCloudDiskPhotosViewController::imageBrowserImageForIndex(QKImageBrowser *browser, quint64 index)
{
    const auto drive = item_cast<IOSiCloudDiskItem>(browserSession().items().at(index));
    const QString path = drive ? drive->path() : QString();
    const QImage image = PreviewPlayFunction::readImageFile(path);
    // The browser gets the path only when the file could be read as an image; otherwise its path
    // is cleared, so that none from an earlier image stays.
    if (browser)
        browser->setImagePath(image.isNull() ? QString() : path);
    return image;
}
