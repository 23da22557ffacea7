/*
 * Splits one folder's filtered items into two tables, by whether isiCloudDisk() is set, and keeps
 * the check boxes of rows, sections and folder in step. reloadData() fills the two item lists; the
 * cells, the check handlers and the double clicks index into them, so a row number only has
 * meaning against the lists of the latest reload. A click on a box first writes the items'
 * selected state, then recomputes the folder's state, stores it in the group and sends it to the
 * delegate. Settings and group must be set before the view loads, because loadView() and
 * viewDidLoad() read them.
 */
#include "iCloudDiskListViewController.h"

#include "PreviewPlayFunction.h"
#include "RightCheckCellView.h"
#include "RightImageTextCellView.h"
#include "RightListViewController.h"
#include "iCloudDiskPhotosViewController.h"
#include "private/FolderBackBar.h"
#include "private/GridCheckState.h"
#include "private/RightCellWidgets.h"
#include "private/RightListColumns.h"

#include "AppShared/FontManager.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/KPMCommonFunction.h"
#include "Controls/ColorManager.h"
#include "Controls/QKCheckBoxBtn.h"
#include "Controls/VXButton.h"
#include "DataManager/IOSDataManager.h"

#include "QKLibrary/VXTableColumn.h"
#include "Sifterkit/IOSiCloudDiskItem.h"
#include "Foundation/Localizable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int BarHeight = 34;
// Height of the whole local section, bar included: 215 - 34 leaves 181 for its table's header and
// rows.
constexpr int BothLocalHeight = 215;

// A mixed box counts as on.
qint64 clickedState(const QKCheckBoxBtn *box)
{
    // The result goes back into the box and on to setSelected(), so neither gets the mixed value
    // from a click.
    return box->state() == 0 ? 0 : 1;
}

} // namespace

iCloudDiskListViewController::iCloudDiskListViewController(QObject *parent)
    : ViewController(parent)
{ }

// Both tables are held by QPointer, so they read as null when the view never loaded or its widgets
// are already gone.
iCloudDiskListViewController::~iCloudDiskListViewController()
{
    // The tables may still ask for cells while they go.
    if (m_tableView1)
        m_tableView1->clearDataSourceAndDelegate();
    if (m_tableView2)
        m_tableView2->clearDataSourceAndDelegate();
}

// Only builds widgets; columns, titles and rows follow in viewDidLoad(). The root's layout must
// stay a QVBoxLayout, because layoutSections() casts it back to one.
QWidget *iCloudDiskListViewController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("iCloudDiskListView"));
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const FolderBackBar bar
        = addFolderBackBar(root, column, m_groupItem ? NSLocalizedString(m_groupItem->name()) : QString());
    m_backView = bar.view;
    m_backButton = bar.button;
    m_backLabel = bar.label;
    connect(m_backButton, &QPushButton::clicked, this, &iCloudDiskListViewController::backButton);
    m_localView = makeSection(root, true);
    m_iCloudView = makeSection(root, false);
    column->addWidget(m_localView);
    column->addWidget(m_iCloudView, 1);
    return root;
}

// Builds one section, a bar with select-all box and title above a table, and stores the widgets in
// the members of the side that local picks.
QWidget *iCloudDiskListViewController::makeSection(QWidget *parent, bool local)
{
    auto *section = new QWidget(parent);
    section->setObjectName(local ? QStringLiteral("localView") : QStringLiteral("iCloudView"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(section);
    bar->setFixedHeight(BarHeight);
    // A plain child widget does not paint its palette's Window colour unless this is on.
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, QColor(0xf4, 0xf6, 0xf8));
    bar->setPalette(palette);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 0, 10, 0);
    row->setSpacing(10);
    auto *box = new QKCheckBoxBtn(bar);
    box->setObjectName(local ? QStringLiteral("selectAllButton1") : QStringLiteral("selectAllButton2"));
    // Lets updateCheckAllStates() show a section that is only partly selected; clickedState()
    // turns a click into plain on or off.
    box->setAllowsMixedState(true);
    box->setFixedSize(14, 14);
    auto *label = new QLabel(bar);
    label->setObjectName(local ? QStringLiteral("localLabel") : QStringLiteral("iCloudDiskLabel"));
    // The account title contains the Apple ID, which the label's default format could take for
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(FontManager::fontWithSize(13, 2));
    row->addWidget(box);
    row->addWidget(label, 1);
    column->addWidget(bar);
    auto *table = new VXTableView(section);
    table->setObjectName(local ? QStringLiteral("tableView1") : QStringLiteral("tableView2"));
    column->addWidget(table, 1);
    if (local) {
        m_localBar = bar;
        m_selectAllButton1 = box;
        m_localLabel = label;
        m_tableView1 = table;
        connect(box, &QKCheckBoxBtn::clicked, this, &iCloudDiskListViewController::localSelectAllAction);
    } else {
        m_iCloudBar = bar;
        m_selectAllButton2 = box;
        m_iCloudDiskLabel = label;
        m_tableView2 = table;
        connect(box, &QKCheckBoxBtn::clicked, this, &iCloudDiskListViewController::iCloudSelectAllAction);
    }
    return section;
}

// The tables get their columns, data source and delegate before reloadData() asks them for rows.
void iCloudDiskListViewController::viewDidLoad()
{
    setupTable(m_tableView1);
    setupTable(m_tableView2);
    m_tableView1->setDoubleAction([this](VXTableView *table) { tableView1DoubleAction(table); });
    m_tableView2->setDoubleAction([this](VXTableView *table) { tableView2DoubleAction(table); });
    m_localLabel->setText(iCloudDiskPhotosViewController::localGroupTitle());
    // Only a null Apple ID falls back to the signed-in account; one set to an empty, non-null
    // string is used as it is.
    m_iCloudDiskLabel->setText(iCloudDiskPhotosViewController::accountGroupTitle(
        m_appleID.isNull() ? IOSDataManager::iCloudAccount() : m_appleID));
    reloadData();
}

void iCloudDiskListViewController::setupTable(VXTableView *table)
{
    table->setHeaderBottomBorder(true);
    const bool rtl = GlobalFunction::isArabicLanguage();
    table->setupTableView(m_tableSettings, rtl);
    RightListViewController::setupFolderColumnsTitle(
        table, m_groupItem ? m_groupItem->type() : GroupItemTypeNone);
    addCheckColumn(table, rtl);
    table->setDataSource(this);
    table->setDelegate(this);
    styleListHeader(table);
    table->setGridColor(Qt::transparent);
    // Same value as tableViewHeightOfRow() returns; change both together.
    table->setRowHeight(30);
    table->drawTableViewHeader();
}

// Without a delegate the answer is false, which leaves the row boxes enabled.
bool iCloudDiskListViewController::isParsingData()
{
    auto *delegate = m_delegate.get();
    return delegate && delegate->isParsingData();
}

// May run before the view is loaded: the lists are then filled and the widgets left alone, and
// viewDidLoad() calls it again. It does not report to the delegate, so updateSelectionState() can
// come here without sending a state back.
void iCloudDiskListViewController::reloadData()
{
    m_localItems.clear();
    m_iCloudItems.clear();
    const IOSItemList items = m_groupItem ? m_groupItem->filteredItems() : IOSItemList();
    for (const IOSBaseItemPtr &item : items) {
        // An item that is not an IOSiCloudDiskItem casts to null and lands in the local list, so
        // no filtered item is lost.
        const auto drive = item_cast<IOSiCloudDiskItem>(item);
        (drive && drive->isiCloudDisk() ? m_iCloudItems : m_localItems).append(item);
    }
    if (!isViewLoaded())
        return;
    m_tableView1->reloadData();
    m_tableView2->reloadData();
    updateCheckAllStates();
    layoutSections();
}

void iCloudDiskListViewController::layoutSections()
{
    const bool local = !m_localItems.isEmpty();
    const bool account = !m_iCloudItems.isEmpty();
    m_localView->setVisible(local);
    m_iCloudView->setVisible(account);
    m_localBar->setFixedHeight(local ? BarHeight : 0);
    m_iCloudBar->setFixedHeight(account ? BarHeight : 0);
    // Both: the local files keep a fixed share above; alone, either fills the view.
    if (local && account) {
        // Sets minimum and maximum height alike, which is why the other branch has to reset both
        // before the section can grow again.
        m_localView->setFixedHeight(BothLocalHeight);
    } else {
        m_localView->setMinimumHeight(0);
        m_localView->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    auto *column = static_cast<QVBoxLayout *>(view()->layout());
    // With account files the local section gets no stretch and the account section takes the rest;
    // without them the local section takes the full height.
    column->setStretchFactor(m_localView, account ? 0 : 1);
}

// Counts only the filtered rows, unlike reportFolderState(). When a search leaves 2 of 5 items,
// the section boxes reflect those 2 and the folder's state all 5.
void iCloudDiskListViewController::updateCheckAllStates()
{
    m_selectAllButton1->setState(gridCheckStateOfItems(m_localItems));
    m_selectAllButton2->setState(gridCheckStateOfItems(m_iCloudItems));
}

// Without a group, state 0 is still sent to the delegate.
void iCloudDiskListViewController::reportFolderState()
{
    const qint64 state = m_groupItem ? gridCheckStateOfItems(m_groupItem->items()) : 0;
    if (m_groupItem)
        m_groupItem->setState(state);
    if (auto *delegate = m_delegate.get())
        delegate->iCloudDiskListViewSelectionDidChanged(state);
}

// Returns a reference to the member list, so a reload changes what the caller holds. Any table
// other than the first maps to the account list.
const IOSItemList &iCloudDiskListViewController::itemsOf(VXTableView *table) const
{
    return table == m_tableView1 ? m_localItems : m_iCloudItems;
}

qint64 iCloudDiskListViewController::numberOfRowsInTableView(VXTableView *tableView)
{
    if (tableView == m_tableView1)
        return m_localItems.size();
    if (tableView == m_tableView2)
        return m_iCloudItems.size();
    return 0;
}

// The default covers documents, the remaining types and a missing group.
QString iCloudDiskListViewController::getListIconImage() const
{
    switch (m_groupItem ? m_groupItem->type() : GroupItemTypeNone) {
    case GroupItemTypeAudio:
        return QStringLiteral("files_music");
    case GroupItemTypeVideo:
        return QStringLiteral("iCloud_ListView_video");
    case GroupItemTypeArchive:
        return QStringLiteral("iCloud_ListView_archive");
    default:
        return QStringLiteral("iCloud_ListView_document");
    }
}

// Returns no view for a row outside the list. Cells are reused, so everything that depends on the
// item is set again on each call.
QWidget *iCloudDiskListViewController::tableViewViewForTableColumnRow(
    VXTableView *tableView, VXTableColumn *column, qint64 row)
{
    const IOSItemList &items = itemsOf(tableView);
    if (row < 0 || row >= items.size())
        return nullptr;
    const IOSBaseItemPtr &item = items.at(row);
    const QString identifier = column->identifier();
    column->setHeaderToolTip(column->title());
    if (identifier == SelectedColumn) {
        bool made = false;
        // made is true only for a new cell. Connecting a reused one again would run the check
        // action several times per click.
        auto *cell = reusableView<RightCheckCellView>(tableView, identifier, &made);
        QKCheckBoxBtn *box = cell->checkButton();
        if (made) {
            connect(box, &QKCheckBoxBtn::clicked, this, [this, tableView, box] {
                tableView == m_tableView1 ? cellViewCheckAction1(box) : cellViewCheckAction2(box);
            });
        }
        box->setEnabled(!isParsingData());
        box->setState(item->isSelected());
        // The click handler captures the table and box but no row; checkRow() reads the row from
        // here, so it must be refreshed whenever the cell serves another row.
        box->setProperty("row", row);
        box->setIsHover(false);
        return cell;
    }
    auto *cell = reusableView<RightImageTextCellView>(tableView, identifier);
    const QString text = KPMCommonFunction::displayStringWithData(item, identifier);
    RightHighlightLabel *label = cell->cellText();
    if (isHighlightColumn(identifier))
        label->setAttributedText(KPMCommonFunction::setupSearchConditionHighlight(text, 4));
    else
        label->setPlainText(text);
    label->setToolTip(text);
    label->setFont(FontManager::tableViewTextFont());
    label->setTextColor(item->isDeleted() != 0 ? ColorManager::tableViewTextDeleteColor()
                                               : ColorManager::tableViewTextColor());
    // Both branches are needed: a reused cell could otherwise keep an earlier icon.
    if (isIconColumn(identifier))
        cell->setCellImageNamed(getListIconImage(), 18);
    else
        cell->hideCellImage();
    return cell;
}

// Applies a click on a row's box to its item, then updates the section boxes and the folder's
// state, which are both computed from the items and so must come after setSelected().
void iCloudDiskListViewController::checkRow(VXTableView *table, QKCheckBoxBtn *box)
{
    if (!box)
        return;
    const qint64 state = clickedState(box);
    box->setState(state);
    const IOSItemList &items = itemsOf(table);
    const qint64 row = box->property("row").toLongLong();
    // The row dates from when the cell was last filled, so it is checked against the current list.
    if (row >= 0 && row < items.size()) {
        items.at(row)->setSelected(int(state));
        table->selectRowIndexes({row}, false);
    }
    updateCheckAllStates();
    reportFolderState();
}

void iCloudDiskListViewController::cellViewCheckAction1(QKCheckBoxBtn *box)
{
    checkRow(m_tableView1, box);
}

void iCloudDiskListViewController::cellViewCheckAction2(QKCheckBoxBtn *box)
{
    checkRow(m_tableView2, box);
}

// Changes only the rows the table lists. Items hidden by the search keep their selection, so the
// folder's state can differ from this box.
void iCloudDiskListViewController::selectAll(VXTableView *table, QKCheckBoxBtn *box)
{
    const qint64 state = clickedState(box);
    box->setState(state);
    for (const IOSBaseItemPtr &item : itemsOf(table))
        item->setSelected(int(state));
    // Row boxes take their state from the items, so the table has to ask for its cells again.
    table->reloadData();
    reportFolderState();
}

void iCloudDiskListViewController::localSelectAllAction()
{
    selectAll(m_tableView1, m_selectAllButton1);
}

void iCloudDiskListViewController::iCloudSelectAllAction()
{
    selectAll(m_tableView2, m_selectAllButton2);
}

// The row only decides whether anything happens: a double click that hit no listed row is ignored,
// and the call below is the same for each item.
void iCloudDiskListViewController::doubleClick(VXTableView *table)
{
    const qint64 row = table->clickedRow();
    const IOSItemList &items = itemsOf(table);
    if (row < 0 || row >= items.size())
        return;
    // These files are only listed here: the user exports them to open them.
    PreviewPlayFunction::attachmentPreview();
}

// A null table stands for the first one, so the action can also be called without a sender.
void iCloudDiskListViewController::tableView1DoubleAction(VXTableView *table)
{
    doubleClick(table ? table : m_tableView1.data());
}

void iCloudDiskListViewController::tableView2DoubleAction(VXTableView *table)
{
    doubleClick(table ? table : m_tableView2.data());
}

void iCloudDiskListViewController::backButton()
{
    if (auto *delegate = m_delegate.get())
        delegate->backToGridView();
}
