/*
 * Shows data types in a table under group titles, each with a count and a check box, below one
 * select-all box. setupDataTypeWithSelectedType builds the flat list m_entities from a bundled
 * plist, updateDataCount fills in counts during parsing, and parseDataDidFinished sums them and
 * unlocks the check boxes. The table reads its rows from m_entities, and m_currentSelectedRow is
 * an index into that list, so both have to change together. Selection and check changes are passed
 * on to m_delegate, which also tells where the data comes from.
 */
#include "LeftDataViewController.h"

#include "AppShared/FontManager.h"
#include "Controls/ColorManager.h"
#include "Controls/QKCheckBoxBtn.h"

#include "QKLibrary/VXTableColumn.h"
#include "QKBaseLib/VXLog.h"
#include "AppKit/ImageStore.h"
#include "AppKit/ScrollBarLook.h"
#include "Foundation/Localizable.h"
#include "Foundation/MainBundle.h"
#include "Foundation/PropertyList.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString kTextCell = QStringLiteral("TextCell");
const QString kMainCell = QStringLiteral("MainCell");
// No factory is registered for this identifier; tableViewRowViewForRow creates the view itself
// when there is none to reuse.
const QString kRowView = QStringLiteral("TableRowView");
const QString kColumn = QStringLiteral("DataType");

// Sort key of a group. An unknown name gets 0, the same as the first known group, so it sorts to
// the front and not to the end.
int groupPlace(const QString &key)
{
    const qsizetype at = LeftDataViewController::groupNames().indexOf(key);
    return at < 0 ? 0 : int(at);
}
} // namespace

// The order here is the order of the groups on screen. The strings are compared with the plist's
// keys and also serve as localization keys, so they cannot be reworded freely.
const QStringList &LeftDataViewController::groupNames()
{
    static const QStringList names {QStringLiteral("iCloud Drive"), QStringLiteral("Photos & Videos"),
        QStringLiteral("Messages & Recents"), QStringLiteral("Notes & Others"),
        QStringLiteral("Third-party App Data")};
    return names;
}

LeftDataViewController::LeftDataViewController(QObject *parent)
    : ViewController(parent)
{
    // Loads the view at once, so the table and the select-all box exist before the first data
    // arrives.
    view();
}

LeftDataViewController::~LeftDataViewController()
{
    // The table holds this object as data source and delegate; cutting both links keeps it from
    // calling a controller that is being destroyed.
    if (m_tableView)
        m_tableView->clearDataSourceAndDelegate();
}

QWidget *LeftDataViewController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("LeftDataView"));
    root->setAutoFillBackground(true);
    QPalette pal = root->palette();
    pal.setColor(QPalette::Window, Qt::white);
    root->setPalette(pal);
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(root);
    header->setFixedHeight(36);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 0, 12, 0);
    headerLayout->setSpacing(6);
    m_selectAllCheckBox = new QKCheckBoxBtn(header);
    m_selectAllCheckBox->setObjectName(QStringLiteral("selectAllCheckBox"));
    // Stays disabled until parseDataDidFinished has found at least one item.
    m_selectAllCheckBox->setEnabled(false);
    connect(
        m_selectAllCheckBox, &QAbstractButton::clicked, this, &LeftDataViewController::clickSelectAllAction);
    m_selectAllTextField = new QLabel(NSLocalizedString(QStringLiteral("Select All")), header);
    m_selectAllTextField->setTextFormat(Qt::PlainText);
    m_selectAllTextField->setFont(FontManager::tableViewTextFont());
    headerLayout->addWidget(m_selectAllCheckBox);
    headerLayout->addWidget(m_selectAllTextField, 1);
    layout->addWidget(header);

    m_tableView = new VXTableView(root);
    m_tableView->setObjectName(QStringLiteral("dataTypeTable"));
    m_tableView->setHeaderHidden(true);
    m_tableView->setBackgroundColor(Qt::white);
    m_tableView->setFrameShape(QFrame::NoFrame);
    ScrollBarLook::makeFlat(m_tableView->verticalScrollBar());
    m_tableView->setColumnAutoresizingStyle(VXTableView::ColumnAutoresizingStyle::LastColumnOnly);
    auto *column = new VXTableColumn(kColumn);
    column->setWidth(200);
    m_tableView->addTableColumn(column);
    m_tableView->registerViewFactory(kTextCell, [] {
        auto *cell = new VXTableCellView;
        cell->setIdentifier(kTextCell);
        return cell;
    });
    m_tableView->registerViewFactory(kMainCell, [] {
        auto *cell = new QKBaseTableCellView;
        cell->setIdentifier(kMainCell);
        cell->setCheckBox(new QKCheckBoxBtn(cell));
        return cell;
    });
    // Set after the column and both cell factories are in place, because from here on the table
    // may ask for rows.
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    layout->addWidget(m_tableView, 1);
    return root;
}

void LeftDataViewController::setupDataTypeWithSelectedType(IOSDataType selectedType)
{
    // The entities are children of this object and would otherwise pile up with each new set-up
    // until the controller is destroyed.
    qDeleteAll(m_entities);
    m_entities.clear();
    m_currentSelectedRow = -1;
    m_total = 0;
    // While this is set, the row check boxes are disabled and the piecewise types stay grey;
    // parseDataDidFinished clears it.
    m_isParsingData = true;
    if (m_selectAllCheckBox) {
        m_selectAllCheckBox->setState(0);
        m_selectAllCheckBox->setEnabled(false);
    }

    const QVariantMap groups = PropertyList::readFile(
        MainBundle::pathForResource(QStringLiteral("AppData"), QStringLiteral("plist")))
                                   .toMap();
    QStringList keys = groups.keys();
    // The map returns its keys in alphabetical order. The stable sort puts them in groupNames
    // order and keeps the alphabetical order among keys of equal place.
    std::stable_sort(keys.begin(), keys.end(),
        [](const QString &a, const QString &b) { return groupPlace(a) < groupPlace(b); });
    for (const QString &group : keys) {
        QList<AppDataTypeEntity *> rows;
        for (const QVariant &value : groups.value(group).toList()) {
            const QVariantMap row = value.toMap();
            auto *entity = new AppDataTypeEntity(this);
            entity->dataName = NSLocalizedString(row.value(QStringLiteral("Name")).toString());
            entity->iconName = row.value(QStringLiteral("IconName")).toString();
            entity->typeFlag = row.value(QStringLiteral("Type")).toInt();
            entity->tableSettings = row.value(QStringLiteral("TableSettings")).toMap();
            entity->displayType = row.value(QStringLiteral("DisplayType")).toULongLong();
            // A type is kept only if all its bits were selected: with 0x6 selected, 0x2 stays, but
            // 0xA is dropped because 0x6 & 0xA is only 0x2.
            if ((selectedType & entity->type()) != entity->type()) {
                delete entity;
                continue;
            }
            VXLog::shared()->writeData(QStringLiteral("勾选的选项:%1").arg(entity->dataName));
            rows.append(entity);
        }
        // A group without a remaining row gets no title either.
        if (rows.isEmpty())
            continue;
        auto *title = new AppDataTypeEntity(this);
        title->dataName = NSLocalizedString(group);
        title->isTitle = true;
        // Titles share the list with the data rows, so every row number used in this class counts
        // them too.
        m_entities.append(title);
        m_entities.append(rows);
    }
    measureWidthNeeded();
}

// Works out the width that shows the widest row in full, in two passes: the longest count first,
// because all number columns share its width, then the widest title or type row.
void LeftDataViewController::measureWidthNeeded()
{
    const QFontMetrics names(FontManager::tableViewTextFont());
    const QFontMetrics titles(FontManager::fontWithSize(12, 0));
    const QFontMetrics numbers(QKBaseTableCellView::numberFont());
    // Room for five digits is the minimum, so counts up to 99999 do not alter the width, while
    // 1234567 widens it to seven.
    int digits = 5;
    for (const AppDataTypeEntity *entity : std::as_const(m_entities))
        digits = std::max(digits, int(QString::number(entity->count).size()));
    // Measured with zeros, so the width depends on the number of digits and not on which digits
    // they are.
    const int numberWidth = numbers.horizontalAdvance(QString(digits, QLatin1Char('0')));
    int cell = 0;
    for (const AppDataTypeEntity *entity : std::as_const(m_entities)) {
        if (entity->isTitle)
            cell = std::max(
                cell, TitleTextInset + titles.horizontalAdvance(entity->dataName) + TitleTextInset);
        else
            cell = std::max(cell,
                QKBaseTableCellView::widthToShow(names.horizontalAdvance(entity->dataName), numberWidth));
    }
    // The scroll bar's width is included whether or not the bar is showing, so its appearance does
    // not cut into the rows.
    const int scrollBar = m_tableView ? m_tableView->verticalScrollBar()->sizeHint().width() : 0;
    const int needed = cell + scrollBar;
    // This runs for each count report, so the signal is sent only when the width really differs.
    if (needed == m_widthNeeded)
        return;
    m_widthNeeded = needed;
    Q_EMIT widthNeededChanged();
}

void LeftDataViewController::updateDataCount(qint64 count, IOSDataType type)
{
    AppDataTypeEntity *entity = entityForType(type);
    if (entity) {
        // Takes the old count off before the new one is added, so a repeated report replaces the
        // earlier one: a total of 50 with 20 from this type becomes 60 after a report of 30.
        // Negative counts weigh as 0.
        m_total -= quint64(std::max<qint64>(entity->count, 0));
        entity->count = count;
        measureWidthNeeded();
    }
    m_total += quint64(std::max<qint64>(count, 0));
    // Before the view has appeared the count is only stored; viewDidAppear makes the first
    // selection from the stored counts.
    if (!m_viewDidAppeared || !entity)
        return;
    // Which types are piecewise depends on the data source. Their rows stay grey during parsing,
    // so they are neither redrawn nor selected here and wait for the reload in
    // parseDataDidFinished.
    const bool piecewise = (dataDisplaySource() == 1 ? DevicePiecewiseTypes : OtherPiecewiseTypes) & type;
    if (piecewise)
        return;
    const qint64 row = indexForType(type);
    if (row < 0)
        return;
    m_tableView->reloadDataForRowIndexes({row}, {0});
    // The first type reported gets selected and shown; later reports leave that choice alone.
    if (m_currentSelectedRow == -1) {
        m_tableView->scrollRowToVisible(row);
        selectRow(row);
    }
}

void LeftDataViewController::parseDataDidFinished()
{
    // The total is summed afresh from the rows and replaces the running value kept by
    // updateDataCount.
    quint64 sum = 0;
    for (const AppDataTypeEntity *entity : std::as_const(m_entities)) {
        if (entity->count > 0)
            sum += quint64(entity->count);
    }
    m_total = sum;
    m_selectAllCheckBox->setEnabled(m_total != 0);
    // Has to be cleared before the reload, because the cells read it to decide on grey text and
    // enabled check boxes.
    m_isParsingData = false;
    reloadData();
}

// Derives the select-all box from the rows that have data. With three such rows, two checked and
// one not, neither sum reaches 3 and the box becomes -1, mixed. With none, off and n are both 0
// and the box is unchecked.
void LeftDataViewController::updateSelectionState(qint64)
{
    qint64 n = 0, on = 0, off = 0;
    for (const AppDataTypeEntity *entity : std::as_const(m_entities)) {
        if (entity->count <= 0)
            continue;
        ++n;
        if (entity->checkState == 1)
            ++on;
        else if (entity->checkState == 0)
            ++off;
    }
    m_selectAllCheckBox->setState(off == n ? 0 : (on == n ? 1 : -1));
    reloadData();
}

void LeftDataViewController::reloadData()
{
    m_tableView->reloadData();
    // Puts the selection back after the reload. The row equals m_currentSelectedRow, so
    // tableViewSelectionDidChange ignores it and the delegate does not hear of it again.
    if (m_currentSelectedRow >= 0 && m_currentSelectedRow < m_entities.size())
        m_tableView->selectRowIndexes({m_currentSelectedRow}, false);
}

bool LeftDataViewController::hasNoDataSelected() const
{
    // Asks the select-all box and not the rows, so it relies on updateSelectionState and
    // clickSelectAllAction keeping the box current. The mixed state counts as something selected.
    return m_selectAllCheckBox->stateValue() == 0;
}

// Needs an exact match of the whole type; sharing some bits is not enough. Gives null when no row
// matches, which callers have to check.
AppDataTypeEntity *LeftDataViewController::entityForType(IOSDataType type) const
{
    for (AppDataTypeEntity *entity : m_entities) {
        if (entity->type() == type)
            return entity;
    }
    return nullptr;
}

AppDataTypeEntity *LeftDataViewController::entityAtIndex(qint64 index) const
{
    return index >= 0 && index < m_entities.size() ? m_entities.at(index) : nullptr;
}

qint64 LeftDataViewController::indexForEntity(const AppDataTypeEntity *entity) const
{
    for (qsizetype i = 0; i < m_entities.size(); ++i) {
        if (m_entities.at(i)->isEqual(entity))
            return i;
    }
    return -1;
}

qint64 LeftDataViewController::indexForType(IOSDataType type) const
{
    for (qsizetype i = 0; i < m_entities.size(); ++i) {
        if (m_entities.at(i)->type() == type)
            return i;
    }
    return -1;
}

quint64 LeftDataViewController::dataDisplaySource() const
{
    auto *d = m_delegate.get();
    // Without a delegate the source is 0, which makes the callers use OtherPiecewiseTypes.
    return d ? d->dataDisplaySource() : 0;
}

// True only during parsing and only for the piecewise types of the current source. Cell drawing
// and tableViewShouldSelectRow both use it, so a row turns black and selectable under the same
// condition.
bool LeftDataViewController::isParsingDeviceAttachment(IOSDataType type) const
{
    if (!m_isParsingData)
        return false;
    return ((dataDisplaySource() == 1 ? DevicePiecewiseTypes : OtherPiecewiseTypes) & type) != 0;
}

// Acts on the first appearance only. If nothing is chosen yet, it selects the first row with data;
// if there is none, m_currentSelectedRow stays -1 and updateDataCount makes the choice later.
void LeftDataViewController::viewDidAppear()
{
    if (m_viewDidAppeared)
        return;
    m_viewDidAppeared = true;
    if (m_currentSelectedRow != -1)
        return;
    for (qsizetype i = 0; i < m_entities.size(); ++i) {
        if (m_entities.at(i)->count > 0) {
            m_tableView->scrollRowToVisible(i);
            selectRow(i);
            return;
        }
    }
}

void LeftDataViewController::selectRow(qint64 row)
{
    // If the table has already reported this through tableViewSelectionDidChange, the stored row
    // equals the new one and the check below keeps the detail from being shown twice.
    m_tableView->selectRowIndexes({row}, false);
    // A row the table refuses (grey, title) leaves the selection alone;
    // the choice still counts as made so later reports do not move it.
    if (m_currentSelectedRow != row) {
        m_currentSelectedRow = row;
        showRightDetailWithIndex(row);
    }
}

qint64 LeftDataViewController::numberOfRowsInTableView(VXTableView *)
{
    return m_entities.size();
}

double LeftDataViewController::tableViewHeightOfRow(VXTableView *, qint64 row)
{
    const AppDataTypeEntity *entity = entityAtIndex(row);
    return entity && entity->isTitle ? TitleRowHeight : TypeRowHeight;
}

QWidget *LeftDataViewController::tableViewViewForTableColumnRow(
    VXTableView *tableView, VXTableColumn *, qint64 row)
{
    AppDataTypeEntity *entity = entityAtIndex(row);
    if (!entity)
        return nullptr;
    // Views are reused, so the texts, fonts and colours are set again on every call.
    if (entity->isTitle) {
        auto *cell = qobject_cast<VXTableCellView *>(tableView->makeViewWithIdentifier(kTextCell));
        QLabel *text = cell->textField();
        text->setText(entity->dataName);
        text->setToolTip(entity->dataName);
        text->setFont(FontManager::fontWithSize(12, 0));
        text->setStyleSheet(QStringLiteral("color: #999999"));
        text->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        text->setContentsMargins(TitleTextInset, 0, 0, 6);
        return cell;
    }
    auto *cell = qobject_cast<QKBaseTableCellView *>(tableView->makeViewWithIdentifier(kMainCell));
    cell->setBindObj(entity);
    cell->setDeletage(this);
    // Hidden first, because a reused cell may still show the number of another row; only a row
    // that is not grey brings it back.
    cell->setHiddenNumber(true);
    if (!entity->iconName.isEmpty())
        cell->imageView()->setPixmap(
            ImageStore::pixmap(entity->iconName, QSize(16, 16), cell->devicePixelRatioF()));
    const bool grey = entity->count < 1 || isParsingDeviceAttachment(entity->type());
    QLabel *text = cell->textField();
    text->setFont(FontManager::tableViewTextFont());
    text->setText(entity->dataName);
    text->setToolTip(entity->dataName);
    text->setStyleSheet(grey ? QStringLiteral("color: #8e8e93") : QStringLiteral("color: #000000"));
    if (!grey) {
        cell->setNumberStr(QString::number(entity->count));
        cell->setHiddenNumber(false);
    }
    // Stricter than the grey rule: during parsing, a row with 12 items can be black and show its
    // count while its box is disabled and drawn unchecked. The entity's own checkState is left as
    // it is.
    const bool checkable = !m_isParsingData && entity->count > 0;
    cell->checkBox()->setEnabled(checkable);
    cell->checkBox()->setState(checkable ? entity->checkState : 0);
    return cell;
}

VXTableRowView *LeftDataViewController::tableViewRowViewForRow(VXTableView *tableView, qint64 row)
{
    auto *rowView = qobject_cast<QKBaseTableRowView *>(tableView->makeViewWithIdentifier(kRowView));
    if (!rowView) {
        rowView = new QKBaseTableRowView;
        rowView->setIdentifier(kRowView);
        rowView->setDelegate(this);
    }
    rowView->setRow(row);
    const AppDataTypeEntity *entity = entityAtIndex(row);
    // Set on every call, since a reused row view may have served a title before and a type row
    // now.
    const QColor fill = entity && !entity->isTitle ? ColorManager::tableViewHighlightColor() : QColor();
    rowView->setHighlightColor(fill);
    rowView->setSelectedColor(fill);
    return rowView;
}

// Repeats the grey rule of the cells and excludes titles too; the two have to change together, or
// grey rows could be selected.
bool LeftDataViewController::tableViewShouldSelectRow(VXTableView *, qint64 row)
{
    const AppDataTypeEntity *entity = entityAtIndex(row);
    if (!entity || entity->isTitle || entity->count < 1)
        return false;
    return !isParsingDeviceAttachment(entity->type());
}

void LeftDataViewController::tableViewSelectionDidChange(VXTableView *tableView)
{
    const qint64 row = tableView->selectedRow();
    // Ignores a repeat of the current row and an empty selection, so the last detail stays on
    // show.
    if (row == m_currentSelectedRow || row < 0)
        return;
    m_currentSelectedRow = row;
    showRightDetailWithIndex(row);
}

void LeftDataViewController::showRightDetailWithIndex(qint64 index)
{
    AppDataTypeEntity *entity = entityAtIndex(index);
    if (!entity)
        return;
    // The entity still belongs to this controller and is deleted by the next set-up, so the
    // receiver must not keep the pointer beyond that.
    if (auto *d = m_delegate.get())
        d->tableViewSelectionDidChanged(entity);
}

void LeftDataViewController::tableCellViewCheckBoxChanged(QObject *bindObj, qint64 state)
{
    auto *entity = qobject_cast<AppDataTypeEntity *>(bindObj);
    auto *d = m_delegate.get();
    // Without a delegate the change is dropped and the entity keeps its old state.
    if (!entity || !d)
        return;
    // Stored before the delegate is called, so the delegate already finds the new state in the
    // entity.
    entity->checkState = state;
    d->tableViewCheckBoxDidChanged(state, entity);
    updateSelectionState(0);
    // Comes after updateSelectionState, whose reload selects the earlier row again and would undo
    // this selection.
    const qint64 row = indexForEntity(entity);
    if (row >= 0)
        m_tableView->selectRowIndexes({row}, false);
}

// Nothing to do here: selection is handled in tableViewSelectionDidChange.
void LeftDataViewController::qk_tableRowViewSelectedDidChange(QKBaseTableRowView *)
{ }

void LeftDataViewController::clickSelectAllAction()
{
    // Any state other than 0, the mixed -1 included, becomes 1, so a click here never leaves the
    // box mixed.
    const qint64 state = m_selectAllCheckBox->state() != 0 ? 1 : 0;
    m_selectAllCheckBox->setState(state);
    // Titles and empty rows get the state too. That does no harm, as updateSelectionState skips
    // rows without data and their cells are drawn unchecked.
    for (AppDataTypeEntity *entity : std::as_const(m_entities))
        entity->checkState = state;
    if (auto *d = m_delegate.get())
        d->selectAllCheckBoxDidChanged(state);
    reloadData();
}
