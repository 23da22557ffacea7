/*
 * Lays out the search and filter bar and swaps child views into the stacked box below it. The
 * entity's displayType picks the child: an item list for 0 and 1, a folder grid for 2, a photo
 * grid for 3. Opening a folder replaces the grid with a list or photo grid, and backToGridView
 * rebuilds it from the stored model and entity. Check states go down to the children through
 * updateSelectionState and come up through the delegate relays. Searches read the model on
 * m_searchQueue, so they are stopped before the models go.
 */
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

constexpr int FilterTop = 8;
// The usual and the largest width of a filter box; filterWidthFor keeps its result between them.
constexpr int FilterWidth = 178;
constexpr int FilterMaxWidth = 280;
constexpr int FilterHeight = 23;
constexpr int TopHeight = 39;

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
    // Blocks the calling thread until the running search is done, so afterwards no search of this
    // queue reads a model. The generation then moves on, which leaves reports of earlier searches
    // with an outdated number, and the in-flight count restarts at 0 instead of being counted down
    // per dropped search.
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
    // The filters and the search field are placed by hand in layoutFilters, not by a layout, so
    // the bar's resize events have to be watched.
    m_topView->installEventFilter(this);
    m_searchBar = new QLineEdit(m_topView);
    m_searchBar->setObjectName(QStringLiteral("searchBar"));
    m_searchBar->setPlaceholderText(NSLocalizedString(QStringLiteral("Search")));
    m_searchBar->setClearButtonEnabled(true);
    m_searchBar->setFont(FontManager::fontWithSize(12, 0));
    m_searchBar->installEventFilter(this);
    // textEdited fires for the user's edits but not for setText, so clearing or filling the field
    // from code does not count as typing.
    connect(m_searchBar, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
    connect(m_searchBar, &QLineEdit::returnPressed, this, [this] { controlTextDidEndEditing(true); });
    layout->addWidget(m_topView);

    m_mainBox = new QWidget(root);
    m_mainBox->setObjectName(QStringLiteral("mainBox"));
    // showChild casts the layout of this box to QStackedLayout without a check, so the type must
    // stay the same.
    auto *stack = new QStackedLayout(m_mainBox);
    stack->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_mainBox, 1);
    return root;
}

void RightDetailViewController::viewDidLoad()
{
    // The boxes are made here rather than in loadView because setContentView needs the finished
    // view. Until this has run both pointers are null.
    m_leftFilter = QKComboBox::instanceBoxWithItems({}, this);
    m_rightFilter = QKComboBox::instanceBoxWithItems({}, this);
    for (QKComboBox *box : {m_leftFilter, m_rightFilter}) {
        box->setDelegate(this);
        box->setContentView(view());
        QWidget *boxView = box->view();
        boxView->setParent(m_topView);
        boxView->resize(FilterWidth, FilterHeight);
        boxView->hide();
        // Uses the stored flag rather than false, so a view loaded after the filters were enabled
        // still starts with the right state.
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
    // The extra 44 covers the arrow and margins. A widest entry of 100 gives 144 and is raised to
    // 178, 200 gives 244, and 300 gives 344 and is cut to 280. An empty list gives 178.
    return std::clamp(widest + 44, FilterWidth, FilterMaxWidth);
}

void RightDetailViewController::layoutFilters()
{
    // The top bar's event filter is installed in loadView, so a resize can arrive before
    // viewDidLoad has made the boxes. Both are made together, so checking one is enough.
    if (!m_leftFilter)
        return;
    m_leftFilter->view()->setGeometry(12, FilterTop, m_leftFilterWidth, FilterHeight);
    // Beside the left filter, or in its place where that one is not shown.
    const int rightLeading = m_rightFilterLeading == 12 ? 12 : 12 + m_leftFilterWidth + 12;
    // A leading of exactly 12 marks the left filter as not shown. Any other value is not used as a
    // position: with a left width of 178 the right filter starts at 12 + 178 + 12 = 202, and it
    // moves along when the left one grows.
    m_rightFilter->view()->setGeometry(rightLeading, FilterTop, m_rightFilterWidth, FilterHeight);
    const int searchWidth = 220;
    // Keeps the field 12 from the right edge: a bar 700 wide puts it at 468. Below 232 the
    // position would turn negative and is held at 0.
    m_searchBar->setGeometry(
        std::max(0, m_topView->width() - searchWidth - 12), FilterTop - 1, searchWidth, FilterHeight + 2);
}

bool RightDetailViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Both cases only observe the event; it still goes to the base class below, so the bar and the
    // field handle it as usual.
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
    // Plain pointers are copied first, and the QPointer members become null by themselves as each
    // child is deleted. Callers can therefore test the members right afterwards without resetting
    // them.
    const QList<ViewController *> children {m_listViewController.data(), m_gridViewController.data(),
        m_photosViewController.data(), m_attachPhotoViewController.data(),
        m_iCloudDiskListViewController.data(), m_iCloudDiskPhotosViewController.data(),
        m_noMatchViewController.data()};
    for (ViewController *child : children) {
        if (!child)
            continue;
        // The box holds the child's view: it goes after the child.
        QPointer<QWidget> childView = child->isViewLoaded() ? child->view() : nullptr;
        // The view was noted before this because the child can no longer be asked for it. If the
        // child's destructor deletes the view itself, the QPointer turns null and the next delete
        // does nothing.
        delete child;
        delete childView.data();
    }
    m_shownView.clear();
}

void RightDetailViewController::showChild(ViewController *child)
{
    // Loads the pane if needed, since m_mainBox is null before loadView.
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
    // A child shown again is already in the stack, where indexOf gives 0 or more; adding it twice
    // is avoided.
    if (stack->indexOf(childView) < 0)
        stack->addWidget(childView);
    // The appear calls frame the switch: the first runs while the previous view is still current,
    // the second once the new one is in place.
    child->viewWillAppear();
    stack->setCurrentWidget(childView);
    m_shownView = childView;
    child->viewDidAppear();
}

void RightDetailViewController::dropNoMatchView()
{
    if (!m_noMatchViewController)
        return;
    // Read before the controller is deleted, for the same reason as in releaseChildren. The
    // isViewLoaded test avoids building a view only to throw it away.
    QPointer<QWidget> shown
        = m_noMatchViewController->isViewLoaded() ? m_noMatchViewController->view() : nullptr;
    delete m_noMatchViewController;
    delete shown.data();
}

void RightDetailViewController::showNoMatchView()
{
    dropNoMatchView();
    // The member must be set before showChild, which drops the no-match view whenever the child it
    // is given is not this member. The other children stay alive behind it, so a later showChild
    // can bring them back.
    m_noMatchViewController = new RightSearchNoMatchViewController(this);
    showChild(m_noMatchViewController);
}

void RightDetailViewController::makeGridView()
{
    auto *grid = new RightGridViewController(this);
    grid->setModel(m_model);
    // m_entity is a QPointer and may have become null, in which case the grid gets empty settings.
    grid->setTableSettings(m_entity ? m_entity->tableSettings : QVariantMap());
    grid->setDelegate(this);
    m_gridViewController = grid;
    showChild(grid);
}

void RightDetailViewController::showDataWithModel(IOSBaseModel *model, AppDataTypeEntity *entity)
{
    // Loads the view first because resetting the filters and showing a child work on its widgets.
    // The old children are released before new ones are made, and a null model or entity ends with
    // an empty pane.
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
    // True only for display types 0 and 1 with a model, the same cases that reach startFiltering
    // below. For the grids no search follows, so the filter must be filled without waiting for
    // one.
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
        // Types 0 and 1 share this list class and differ only in whether it has a detail part.
        list->setHasDetail(entity->displayType == 1);
        m_listViewController = list;
        showChild(list);
        // Started after the list is shown, as the search promised to resetFilter above.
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
    // Another display type creates no child, so the pane stays empty under its filter bar.
    default:
        break;
    }
}

void RightDetailViewController::showSecondLevelWithModel(
    IOSBaseModel *model, const QVariantMap &tableSettings, const GroupItemPtr &group)
{
    // Checked before anything is released, so a null folder leaves the present view untouched.
    if (!group)
        return;
    releaseChildren();
    resetFilter();
    // The filters have just been reset, so the folder must not open with items filtered by an
    // earlier search.
    group->clearFilteredItems();
    m_hasEnterFolder = true;
    m_groupItem = group;
    // A null model takes the ordinary branch below.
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
        // This list sits in the same member as the lists of types 0 and 1. The display type stays
        // that of the folder grid, which is why reloadData and updateSelectionState also look at
        // m_listViewController under type 2.
        list->setIsSecondLevel(true);
        m_listViewController = list;
        showChild(list);
    }
}

void RightDetailViewController::backToGridView()
{
    // Without an open folder the call does nothing, so a grid already shown is not rebuilt.
    if (!m_hasEnterFolder)
        return;
    m_hasEnterFolder = false;
    // The folder is forgotten before the filters are reset and the grid is made, so both work on
    // the whole type again. The model and entity are kept for makeGridView.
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
    // Type 2 covers the folder grid and the views of an open folder; releaseChildren runs between
    // them, so pointers of views that are gone are null and skipped. emptyCaches reaches the grids
    // only, as the lists take no such argument.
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
    // The state is taken from the entity and pushed down as it is: 1 all, 0 none, -1 some.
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
    // Runs the steps back to back, for callers that do not need to spread the work over the event
    // loop.
    for (const std::function<void()> &step : parseDataDidFinishedSteps())
        step();
}

QList<std::function<void()>> RightDetailViewController::parseDataDidFinishedSteps()
{
    // The steps capture this, so they may run only while the pane exists, and they must run in
    // list order. The first loads the view and thereby creates the filter boxes that the second
    // uses without a null check.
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
        // The flag is kept as well as set on the boxes, because viewDidLoad reads it when it makes
        // them.
        m_filtersEnabled = true;
        m_leftFilter->setEnabled(true);
        m_rightFilter->setEnabled(true);
        resetFilter();
    });
    steps.append([this] {
        // The reset dropped any search result: the shown child follows it.
        reloadData(false);
        auto *d = m_delegate.get();
        // The test comes last so that the no-match view lands on top of the reloaded child.
        // Without a delegate the child simply stays.
        if (d && d->hasNoData())
            showNoMatchView();
    });
    return steps;
}

// ------------------------------------------------------- delegate relays

void RightDetailViewController::rightListViewSelectionDidChanged(qint64 state)
{
    // The other relays end here, so this is the one place where a check state leaves the pane;
    // with no delegate it is dropped.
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
    // The reported state covers just the open folder, so it is ignored and the state is worked out
    // anew from the model's folders.
    rightListViewSelectionDidChanged(folderStatesOfModel());
}

void RightDetailViewController::iCloudDiskPhotoViewSelectionDidChanged(qint64)
{
    rightListViewSelectionDidChanged(folderStatesOfModel());
}

qint64 RightDetailViewController::folderStatesOfModel() const
{
    // Collects one qint64 state per folder, wrapped in QVariant as the shared helper takes them.
    // Without a model the list is empty, and the helper decides the result.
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
    // Without a delegate the answer is false, so the children act as if no scan were running.
    return d && d->isParsingData();
}
