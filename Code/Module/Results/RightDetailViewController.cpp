#include "RightDetailViewController.h"

#include "AppDataTypeEntity.h"

#include "ResultViews/AttachPhotoViewController.h"
#include "ResultViews/RightGridViewController.h"
#include "ResultViews/RightListViewController.h"
#include "ResultViews/RightPhotosViewController.h"
#include "ResultViews/RightSearchNoMatchViewController.h"
#include "AppShared/FontManager.h"
#include "AppShared/KPMCommonFunction.h"
#include "Controls/ColorManager.h"
#include "DataManager/IOSAccountModel.h"

#include "Sifterkit/IOSAccountItem.h"
#include "Sifterkit/IOSBaseSessionItem.h"
#include "QKBaseLib/VXLog.h"
#include "AppKit/ScrollBarLook.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr IOSDataType AccountTypes
    = IOSDataTypeKik | IOSDataTypeLine | IOSDataTypeWeChat | IOSDataTypeWeChatContact;
constexpr IOSDataType AccountMessageTypes = IOSDataTypeKik | IOSDataTypeLine | IOSDataTypeWeChat;
constexpr IOSDataType AllAccountTypes = IOSDataTypeSMS | IOSDataTypeCallHistory;
constexpr int FilterTop = 8;
constexpr int FilterWidth = 178;
constexpr int FilterMaxWidth = 280;
constexpr int FilterHeight = 23;
constexpr int TopHeight = 39;

// How an account text reads in the filter.
QString accountTitle(const QString &account)
{
    if (account.startsWith(QLatin1String("Account")))
        return NSLocalizedString(QStringLiteral("Account")) + account.mid(7);
    if (account.startsWith(QLatin1String("SIM")))
        return NSLocalizedString(QStringLiteral("SIM")) + account.mid(3);
    return account;
}

QList<ComboBoxItemPtr> comboItems(const QStringList &names)
{
    QList<ComboBoxItemPtr> items;
    for (qsizetype i = 0; i < names.size(); ++i) {
        ComboBoxItemPtr item = ComboBoxItemObject::itemWithName(names.at(i));
        item->index = i;
        items.append(item);
    }
    return items;
}

void chooseRow(QKComboBox *box, qint64 row)
{
    const QList<ComboBoxItemPtr> items = box->itemArray();
    for (const ComboBoxItemPtr &item : items)
        item->selected = false;
    if (row >= 0 && row < items.size()) {
        items.at(row)->selected = true;
        box->updateSelectedRow(row);
    }
    box->reloadData();
}

} // namespace

RightDetailViewController::RightDetailViewController(QObject *parent)
    : ViewController(parent)
    , m_searchQueue(std::make_unique<DispatchQueue>(QStringLiteral("com.rightpane.search"), 1))
{ }

RightDetailViewController::~RightDetailViewController()
{
    // A search still queued is dropped; one that runs finishes before the
    // queue goes (its report to this pane is dropped).
    m_searchQueue->cancelPending();
    m_searchQueue.reset();
    VXLog::shared()->writeData(QStringLiteral("[info] RightDetailViewController released"));
}

void RightDetailViewController::stopSearches()
{
    m_searchQueue->cancelPending();
    m_searchQueue->waitForDone();
    ++m_searchGeneration;
    m_searchesInFlight = 0;
}

QWidget *RightDetailViewController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("RightDetailView"));
    root->setAutoFillBackground(true);
    QPalette pal = root->palette();
    pal.setColor(QPalette::Window, Qt::white);
    root->setPalette(pal);
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_topView = new QWidget(root);
    m_topView->setObjectName(QStringLiteral("topView"));
    m_topView->setFixedHeight(TopHeight);
    m_topView->installEventFilter(this);
    m_searchBar = new QLineEdit(m_topView);
    m_searchBar->setObjectName(QStringLiteral("searchBar"));
    m_searchBar->setPlaceholderText(NSLocalizedString(QStringLiteral("Search")));
    m_searchBar->setClearButtonEnabled(true);
    m_searchBar->setFont(FontManager::fontWithSize(12, 0));
    m_searchBar->installEventFilter(this);
    connect(m_searchBar, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
    connect(m_searchBar, &QLineEdit::returnPressed, this, [this] { controlTextDidEndEditing(true); });
    layout->addWidget(m_topView);

    m_mainBox = new QWidget(root);
    m_mainBox->setObjectName(QStringLiteral("mainBox"));
    auto *stack = new QStackedLayout(m_mainBox);
    stack->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_mainBox, 1);
    return root;
}

void RightDetailViewController::viewDidLoad()
{
    m_leftFilter = QKComboBox::instanceBoxWithItems({}, this);
    m_rightFilter = QKComboBox::instanceBoxWithItems({}, this);
    for (QKComboBox *box : {m_leftFilter, m_rightFilter}) {
        box->setDelegate(this);
        box->setContentView(view());
        QWidget *boxView = box->view();
        boxView->setParent(m_topView);
        boxView->resize(FilterWidth, FilterHeight);
        boxView->hide();
        box->setEnabled(m_filtersEnabled);
    }
    m_leftFilter->view()->setObjectName(QStringLiteral("leftFilter"));
    m_rightFilter->view()->setObjectName(QStringLiteral("rightFilter"));
    layoutFilters();
}

int RightDetailViewController::filterWidthFor(QKComboBox *box, const QStringList &names)
{
    // Wide enough for its longest entry (the arrow and margins beside it), in
    // the user's language; never narrower than the usual width, and never so
    // wide that the two filters and the search field cannot share the bar.
    const QFontMetrics metrics(box->itemInfoText() ? box->itemInfoText()->font() : box->view()->font());
    int widest = 0;
    for (const QString &name : names)
        widest = std::max(widest, metrics.horizontalAdvance(name));
    return std::clamp(widest + 44, FilterWidth, FilterMaxWidth);
}

void RightDetailViewController::layoutFilters()
{
    if (!m_leftFilter)
        return;
    m_leftFilter->view()->setGeometry(12, FilterTop, m_leftFilterWidth, FilterHeight);
    // Beside the left filter, or in its place where that one is not shown.
    const int rightLeading = m_rightFilterLeading == 12 ? 12 : 12 + m_leftFilterWidth + 12;
    m_rightFilter->view()->setGeometry(rightLeading, FilterTop, m_rightFilterWidth, FilterHeight);
    const int searchWidth = 220;
    m_searchBar->setGeometry(
        std::max(0, m_topView->width() - searchWidth - 12), FilterTop - 1, searchWidth, FilterHeight + 2);
}

bool RightDetailViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_topView && event->type() == QEvent::Resize)
        layoutFilters();
    if (watched == m_searchBar && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Leaving the field (not to a pop-up of its own) ends the editing.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            controlTextDidEndEditing(false);
    }
    return ViewController::eventFilter(watched, event);
}

// ---------------------------------------------------------------- children

void RightDetailViewController::releaseChildren()
{
    const QList<ViewController *> children {m_listViewController.data(), m_gridViewController.data(),
        m_photosViewController.data(), m_attachPhotoViewController.data(),
        m_iCloudDiskListViewController.data(), m_iCloudDiskPhotosViewController.data(),
        m_noMatchViewController.data()};
    for (ViewController *child : children) {
        if (!child)
            continue;
        // The box holds the child's view: it goes after the child.
        QPointer<QWidget> childView = child->isViewLoaded() ? child->view() : nullptr;
        delete child;
        delete childView.data();
    }
    m_shownView.clear();
}

void RightDetailViewController::showChild(ViewController *child)
{
    view();
    auto *stack = static_cast<QStackedLayout *>(m_mainBox->layout());
    // A no-match view is made afresh each time; the one shown goes.
    if (child != m_noMatchViewController.data())
        dropNoMatchView();
    QWidget *childView = child->view();
    // The lists and grids of the pane have the flat scroll bars of the type
    // list beside them (docs/looks.md).
    for (QScrollBar *bar : childView->findChildren<QScrollBar *>())
        ScrollBarLook::makeFlat(bar);
    if (stack->indexOf(childView) < 0)
        stack->addWidget(childView);
    child->viewWillAppear();
    stack->setCurrentWidget(childView);
    m_shownView = childView;
    child->viewDidAppear();
}

void RightDetailViewController::dropNoMatchView()
{
    if (!m_noMatchViewController)
        return;
    QPointer<QWidget> shown
        = m_noMatchViewController->isViewLoaded() ? m_noMatchViewController->view() : nullptr;
    delete m_noMatchViewController;
    delete shown.data();
}

void RightDetailViewController::showNoMatchView()
{
    dropNoMatchView();
    m_noMatchViewController = new RightSearchNoMatchViewController(this);
    showChild(m_noMatchViewController);
}

void RightDetailViewController::makeGridView()
{
    auto *grid = new RightGridViewController(this);
    grid->setModel(m_model);
    grid->setTableSettings(m_entity ? m_entity->tableSettings : QVariantMap());
    grid->setDelegate(this);
    m_gridViewController = grid;
    showChild(grid);
}

void RightDetailViewController::showDataWithModel(IOSBaseModel *model, AppDataTypeEntity *entity)
{
    view();
    if (!model && m_model) {
        // A new scan starts and the old models go: no search may still read
        // them. Queued searches are dropped; a running one is awaited.
        stopSearches();
    }
    m_model = model;
    m_entity = entity;
    m_hasEnterFolder = false;
    m_groupItem.reset();
    releaseChildren();
    // A list starts its first search at once.
    const bool list = entity && (entity->displayType == 0 || entity->displayType == 1);
    resetFilter(model && list);
    if (!model || !entity)
        return;
    switch (entity->displayType) {
    case 0:
    case 1: {
        auto *list = new RightListViewController(this);
        list->setModel(model);
        list->setTableSettings(entity->tableSettings);
        list->setDelegate(this);
        list->setHasDetail(entity->displayType == 1);
        m_listViewController = list;
        showChild(list);
        startFiltering();
        break;
    }
    case 2:
        makeGridView();
        break;
    case 3: {
        auto *photos = new RightPhotosViewController(this);
        photos->setModel(model);
        photos->setDelegate(this);
        m_photosViewController = photos;
        showChild(photos);
        break;
    }
    default:
        break;
    }
}

void RightDetailViewController::showSecondLevelWithModel(
    IOSBaseModel *model, const QVariantMap &tableSettings, const GroupItemPtr &group)
{
    if (!group)
        return;
    releaseChildren();
    resetFilter();
    group->clearFilteredItems();
    m_hasEnterFolder = true;
    m_groupItem = group;
    if (model && model->type() == IOSDataTypeiCloudDisk) {
        // iCloud Drive folders keep this computer's files apart from the account's.
        if (group->type() == GroupItemTypePhoto) {
            auto *grid = new iCloudDiskPhotosViewController(this);
            grid->setModel(model);
            grid->setGroup(group);
            grid->setDelegate(this);
            m_iCloudDiskPhotosViewController = grid;
            showChild(grid);
        } else {
            auto *list = new iCloudDiskListViewController(this);
            list->setModel(model);
            list->setTableSettings(tableSettings);
            list->setGroupItem(group);
            list->setDelegate(this);
            m_iCloudDiskListViewController = list;
            showChild(list);
        }
        return;
    }
    if (group->type() == GroupItemTypePhoto) {
        auto *grid = new AttachPhotoViewController(this);
        grid->setModel(model);
        grid->setGroup(group);
        grid->setDelegate(this);
        m_attachPhotoViewController = grid;
        showChild(grid);
    } else {
        auto *list = new RightListViewController(this);
        list->setModel(model);
        list->setTableSettings(tableSettings);
        list->setGroupItem(group);
        list->setDelegate(this);
        list->setIsSecondLevel(true);
        m_listViewController = list;
        showChild(list);
    }
}

void RightDetailViewController::backToGridView()
{
    if (!m_hasEnterFolder)
        return;
    m_hasEnterFolder = false;
    m_groupItem.reset();
    releaseChildren();
    resetFilter();
    makeGridView();
}

void RightDetailViewController::cellViewDoubleClickWithGroup(
    const GroupItemPtr &group, IOSBaseModel *model, const QVariantMap &tableSettings)
{
    showSecondLevelWithModel(model, tableSettings, group);
}

void RightDetailViewController::reloadData(bool emptyCaches)
{
    if (!m_entity)
        return;
    switch (m_entity->displayType) {
    case 0:
    case 1:
        if (m_listViewController)
            m_listViewController->reloadData();
        break;
    case 2:
        if (m_gridViewController)
            m_gridViewController->reloadData(emptyCaches);
        if (m_attachPhotoViewController)
            m_attachPhotoViewController->reloadData(emptyCaches);
        if (m_iCloudDiskPhotosViewController)
            m_iCloudDiskPhotosViewController->reloadData(emptyCaches);
        if (m_iCloudDiskListViewController)
            m_iCloudDiskListViewController->reloadData();
        if (m_listViewController)
            m_listViewController->reloadData();
        break;
    case 3:
        if (m_photosViewController)
            m_photosViewController->reloadData(emptyCaches);
        break;
    default:
        break;
    }
}

void RightDetailViewController::updateSelectionState(AppDataTypeEntity *entity)
{
    if (!entity)
        return;
    const qint64 state = entity->checkState;
    switch (entity->displayType) {
    case 0:
    case 1:
        if (m_listViewController)
            m_listViewController->updateSelectionState(state);
        break;
    case 2:
        if (m_gridViewController)
            m_gridViewController->updateSelectionState(state);
        if (m_attachPhotoViewController)
            m_attachPhotoViewController->updateSelectionState(state);
        if (m_iCloudDiskPhotosViewController)
            m_iCloudDiskPhotosViewController->updateSelectionState(state);
        if (m_iCloudDiskListViewController)
            m_iCloudDiskListViewController->updateSelectionState(state);
        if (m_listViewController)
            m_listViewController->updateSelectionState(state);
        break;
    case 3:
        if (m_photosViewController)
            m_photosViewController->updateSelectionState(state);
        break;
    default:
        break;
    }
}

void RightDetailViewController::parseDataDidFinished()
{
    for (const std::function<void()> &step : parseDataDidFinishedSteps())
        step();
}

QList<std::function<void()>> RightDetailViewController::parseDataDidFinishedSteps()
{
    QList<std::function<void()>> steps;
    steps.append([this] {
        view();
        if (m_listViewController)
            m_listViewController->parseDataDidFinished();
        if (m_gridViewController)
            m_gridViewController->parseDataDidFinished();
        if (m_photosViewController)
            m_photosViewController->parseDataDidFinished();
        if (m_attachPhotoViewController)
            m_attachPhotoViewController->parseDataDidFinished();
        if (m_iCloudDiskPhotosViewController)
            m_iCloudDiskPhotosViewController->parseDataDidFinished();
        if (m_iCloudDiskListViewController)
            m_iCloudDiskListViewController->parseDataDidFinished();
    });
    steps.append([this] {
        m_filtersEnabled = true;
        m_leftFilter->setEnabled(true);
        m_rightFilter->setEnabled(true);
        resetFilter();
    });
    steps.append([this] {
        // The reset dropped any search result: the shown child follows it.
        reloadData(false);
        auto *d = m_delegate.get();
        if (d && d->hasNoData())
            showNoMatchView();
    });
    return steps;
}

// ------------------------------------------------------- delegate relays

void RightDetailViewController::rightListViewSelectionDidChanged(qint64 state)
{
    if (auto *d = m_delegate.get())
        d->rightDetailViewSelectionDidChanged(state);
}

void RightDetailViewController::rightGridViewSelectionDidChanged(qint64 state)
{
    rightListViewSelectionDidChanged(state);
}

void RightDetailViewController::rightPhotosViewSelectionDidChanged(qint64 state)
{
    rightListViewSelectionDidChanged(state);
}

void RightDetailViewController::attachPhotoViewSelectionDidChanged(qint64 state)
{
    rightListViewSelectionDidChanged(state);
}

// An iCloud Drive folder reports its own state; the type's state is the one
// over all its folders, as for the attachment folders.
void RightDetailViewController::iCloudDiskListViewSelectionDidChanged(qint64)
{
    rightListViewSelectionDidChanged(folderStatesOfModel());
}

void RightDetailViewController::iCloudDiskPhotoViewSelectionDidChanged(qint64)
{
    rightListViewSelectionDidChanged(folderStatesOfModel());
}

qint64 RightDetailViewController::folderStatesOfModel() const
{
    QList<QVariant> states;
    const GroupItemList folders = m_model ? m_model->groupItems() : GroupItemList();
    states.reserve(folders.size());
    for (const GroupItemPtr &folder : folders)
        states.append(QVariant::fromValue<qint64>(folder->state()));
    return KPMCommonFunction::updateCheckAllStateWithStates(states);
}

bool RightDetailViewController::isParsingData()
{
    auto *d = m_delegate.get();
    return d && d->isParsingData();
}

// ----------------------------------------------------------------- filters

bool RightDetailViewController::isAccountType() const
{
    return m_model && (m_model->type() & AccountTypes) && qobject_cast<IOSAccountModel *>(m_model.data());
}

bool RightDetailViewController::isAccountMessageType() const
{
    return isAccountType() && (m_model->type() & AccountMessageTypes);
}

bool RightDetailViewController::isAllAccountType() const
{
    return m_model && (m_model->type() & AllAccountTypes);
}

QStringList RightDetailViewController::allAccountTexts() const
{
    QStringList texts;
    if (!m_model)
        return texts;
    for (const QString &account : m_model->accounts()) {
        if (!account.isEmpty())
            texts.append(account);
    }
    return texts;
}

void RightDetailViewController::resetFilter(bool searchFollows)
{
    view();
    if (m_model) {
        m_model->setFilteredItems(std::nullopt);
        m_model->setFilteredGroupItems(std::nullopt);
        m_model->setAccounts(std::nullopt);
    }
    m_searchBar->clear();
    m_lastSearchCondition.reset();
    m_leftFilterIndex = 0;
    m_rightFilterIndex = 0;
    KPMCommonFunction::setSearchConditionString(QString());
    m_leftFilter->closeSelectItems();
    m_rightFilter->closeSelectItems();
    setupLeftFilter(ItemCounts(), searchFollows);
    setupRightFilter(searchFollows);
}

void RightDetailViewController::setupLeftFilter()
{
    setupLeftFilter(ItemCounts(), false);
}

void RightDetailViewController::setupLeftFilter(const ItemCounts &counts, bool searchFollows)
{
    if (!m_model) {
        m_leftFilter->view()->hide();
        return;
    }
    if (m_model->dataSource() == DataDisplaySourceSocialApp) {
        m_leftFilter->view()->hide();
        return;
    }
    if (!m_model->isShowDeletedFilterDataType()) {
        m_leftFilter->view()->hide();
        chooseRow(m_leftFilter, m_leftFilterIndex);
        return;
    }
    const QStringList titles {NSLocalizedString(QStringLiteral("Show All Data")),
        NSLocalizedString(QStringLiteral("Show Only Deleted")),
        NSLocalizedString(QStringLiteral("Show Only Existed"))};
    qint64 count = 0;
    qint64 deleted = 0;
    if (isAccountType()) {
        auto *accounts = static_cast<IOSAccountModel *>(m_model.data());
        const IOSItemList items = accounts->items();
        const quint64 index = accounts->currentAccountIndex();
        const auto account
            = index < quint64(items.size()) ? item_cast<IOSAccountItem>(items.at(qsizetype(index))) : nullptr;
        if (account && isAccountMessageType()) {
            for (const IOSBaseItemPtr &sessionItem : account->items()) {
                const auto session = item_cast<IOSBaseSessionItem>(sessionItem);
                if (!session)
                    continue;
                for (const IOSBaseItemPtr &message : session->contents()) {
                    ++count;
                    if (message->isDeleted() != 0)
                        ++deleted;
                }
            }
        } else if (account) {
            for (const IOSBaseItemPtr &contact : account->contacts()) {
                ++count;
                if (contact->isDeleted() != 0)
                    ++deleted;
            }
        }
    } else if (counts.count >= 0 && counts.count == m_model->count()) {
        // Read by the search's worker from the same list.
        count = counts.count;
        deleted = counts.deleted;
    } else if (searchFollows) {
        // Counting walks every item: the search that follows counts on its
        // worker, and the entries get their counts when it reports.
        count = -1;
    } else {
        count = m_model->count();
        deleted = m_model->deletedCount();
    }
    QStringList names = titles;
    if (count >= 0) {
        const QString format = QStringLiteral("%1(%2)");
        names = QStringList {format.arg(titles.at(0)).arg(count), format.arg(titles.at(1)).arg(deleted),
            format.arg(titles.at(2)).arg(count - deleted)};
    }
    m_leftFilter->view()->show();
    m_leftFilter->setItemArray(comboItems(names));
    m_leftFilterWidth = filterWidthFor(m_leftFilter, names);
    layoutFilters();
    chooseRow(m_leftFilter, m_leftFilterIndex);
}

void RightDetailViewController::setupRightFilter(bool searchFollows)
{
    m_accountRowItems.clear();
    m_allAccountTexts.clear();
    if (!m_model) {
        m_rightFilter->view()->hide();
        return;
    }
    if (isAccountType()) {
        // One ordered list of the accounts that have a text; each row maps to
        // its account item, so the row chosen is the account shown.
        auto *accounts = static_cast<IOSAccountModel *>(m_model.data());
        const IOSItemList items = accounts->items();
        QStringList names;
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QString text = IOSBaseModel::stringValue(items.at(i), QStringLiteral("displayAccount"));
            if (text.isEmpty())
                continue;
            names.append(accountTitle(text));
            m_accountRowItems.append(i);
        }
        // The shown account must be one the filter lists.
        if (!m_accountRowItems.isEmpty()
            && !m_accountRowItems.contains(qint64(accounts->currentAccountIndex())))
            accounts->setCurrentAccountIndex(quint64(m_accountRowItems.first()));
        m_rightFilter->view()->show();
        m_rightFilter->setEnabled(m_filtersEnabled && !names.isEmpty());
        m_rightFilter->setItemArray(comboItems(names));
        m_rightFilterWidth = filterWidthFor(m_rightFilter, names);
        m_rightFilterIndex = m_accountRowItems.indexOf(qint64(accounts->currentAccountIndex()));
        chooseRow(m_rightFilter, m_rightFilterIndex);
    } else if (isAllAccountType()) {
        // Reading the accounts walks every item (and every message): when a
        // search follows, its worker reads them, and the filter lists them
        // when that search reports.
        if (!searchFollows || m_model->hasAccounts())
            m_allAccountTexts = allAccountTexts();
        QStringList names;
        const QString all = NSLocalizedString(QStringLiteral("All Account"));
        names.append(m_allAccountTexts.isEmpty()
                ? all
                : QStringLiteral("%1(%2)").arg(all).arg(m_allAccountTexts.size()));
        for (const QString &account : std::as_const(m_allAccountTexts))
            names.append(accountTitle(account));
        m_rightFilter->view()->show();
        m_rightFilter->setEnabled(m_filtersEnabled);
        m_rightFilter->setItemArray(comboItems(names));
        m_rightFilterWidth = filterWidthFor(m_rightFilter, names);
        chooseRow(m_rightFilter, m_rightFilterIndex);
    } else {
        m_rightFilter->view()->hide();
    }
    const bool leading
        = m_model->type() == IOSDataTypeLine || m_model->dataSource() == DataDisplaySourceSocialApp;
    m_rightFilterLeading = leading ? 12 : 202;
    layoutFilters();
}

void RightDetailViewController::comboBoxSelectedItem(QKComboBox *box, const ComboBoxItemPtr &item)
{
    if (isParsingData() || !item)
        return;
    if (box == m_leftFilter)
        m_leftFilterIndex = item->index;
    else if (box == m_rightFilter)
        m_rightFilterIndex = item->index;
    startFiltering();
}

// ------------------------------------------------------------------ search

void RightDetailViewController::controlTextDidChange()
{
    if (m_searchBar->text().isEmpty())
        startFiltering();
}

void RightDetailViewController::controlTextDidEndEditing(bool byReturn)
{
    if (m_searchBar->text().isEmpty())
        return;
    if (byReturn)
        startFiltering();
    else
        m_searchBar->setText(KPMCommonFunction::searchConditionString());
}

void RightDetailViewController::startFiltering()
{
    if (!m_model)
        return;
    const QString text = m_searchBar->text().trimmed().toLower();
    const qint32 existingType
        = m_leftFilterIndex >= 0 && m_leftFilterIndex <= 2 ? qint32(2 - m_leftFilterIndex) : 0;
    QString account;
    if (isAccountType()) {
        if (m_rightFilterIndex >= 0 && m_rightFilterIndex < m_accountRowItems.size()) {
            const qint64 itemIndex = m_accountRowItems.at(m_rightFilterIndex);
            auto *accounts = static_cast<IOSAccountModel *>(m_model.data());
            const IOSItemList items = accounts->items();
            if (itemIndex < items.size()) {
                account = IOSBaseModel::stringValue(items.at(itemIndex), QStringLiteral("displayAccount"));
                accounts->setCurrentAccountIndex(quint64(itemIndex));
            }
        }
    } else if (isAllAccountType()) {
        if (m_rightFilterIndex > 0 && m_rightFilterIndex - 1 < m_allAccountTexts.size())
            account = m_allAccountTexts.at(m_rightFilterIndex - 1);
    }
    QString folderName;
    if (m_hasEnterFolder && m_groupItem && (m_model->isAttachmentType() || m_model->isAppType()))
        folderName = m_groupItem->name();
    // An empty field, no account and no folder are empty texts, never absent
    // ones: an absent text equals nothing, and an unchanged search would run
    // again.
    const auto present = [](const QString &value) { return value.isNull() ? QStringLiteral("") : value; };
    SearchCondition condition;
    condition.setText(present(text));
    condition.setExistingType(existingType);
    condition.setAccount(present(account));
    condition.setFolderName(present(folderName));
    condition.setSimCard(present(account));
    if (m_lastSearchCondition && m_lastSearchCondition->isEqual(condition)
        && m_lastSearchAccountRow == m_rightFilterIndex)
        return;
    m_lastSearchCondition = condition;
    m_lastSearchAccountRow = m_rightFilterIndex;
    KPMCommonFunction::setSearchConditionString(text);
    const quint64 generation = ++m_searchGeneration;
    ++m_searchesInFlight;
    IOSBaseModel *model = m_model.data();
    QPointer<RightDetailViewController> self(this);
    // What the filters show next is read on the worker too (it walks every
    // item): the state filter's counts, and the accounts the model keeps.
    const bool countsWanted = !isAccountType() && m_model->isShowDeletedFilterDataType()
        && m_model->dataSource() != DataDisplaySourceSocialApp;
    const bool accountsWanted = isAllAccountType();
    m_searchQueue->async([self, model, condition, generation, countsWanted, accountsWanted] {
        VXLog::shared()->writeData(QStringLiteral("[info] search: %1").arg(condition.text()));
        model->searchWithCondition(condition, [self, generation, model, countsWanted, accountsWanted] {
            if (accountsWanted)
                model->accounts();
            ItemCounts counts;
            if (countsWanted) {
                counts.count = model->count();
                counts.deleted = model->deletedCount();
            }
            Dispatch::toMain(nullptr, [self, generation, counts] {
                if (self)
                    self->searchFinished(generation, counts);
            });
        });
    });
}

void RightDetailViewController::searchFinished(quint64 generation, const ItemCounts &counts)
{
    if (m_searchesInFlight > 0)
        --m_searchesInFlight;
    // Searches run one after another; only the last one's result is shown.
    if (generation != m_searchGeneration || !m_model)
        return;
    const qint64 count = m_hasEnterFolder && m_groupItem ? qint64(m_groupItem->filteredItems().size())
                                                         : m_model->filteredCount();
    if (count == 0) {
        showNoMatchView();
    } else {
        const QList<ViewController *> children {m_listViewController.data(), m_gridViewController.data(),
            m_photosViewController.data(), m_attachPhotoViewController.data(),
            m_iCloudDiskListViewController.data(), m_iCloudDiskPhotosViewController.data()};
        for (ViewController *child : children) {
            if (child) {
                showChild(child);
                break;
            }
        }
    }
    reloadData(true);
    setupLeftFilter(counts, false);
    setupRightFilter();
}
