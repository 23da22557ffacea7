/*
 * Runs a box that shows the chosen item's name and opens either a list of items or a menu.
 * loadView() builds the box and, apart from it, the list panel, which showSelectItems() puts into
 * the content view and closeSelectItems() takes out again. Mouse and keys on the box arrive
 * through eventFilter(). A choice by either ends in tableViewSelectionDidChange(), which closes
 * the list, updates the label and tells the delegate. m_itemHasShowed says whether the list is
 * open, and m_keyRow is the row marked from the keyboard, or -1.
 */
#include "QKComboBox.h"

#include "ColorManager.h"

#include "QKLibrary/VXTableCellView.h"
#include "AppKit/FocusFrame.h"
#include "AppKit/ImageStore.h"
#include "AppKit/KeyActivation.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

QKComboBox::QKComboBox(QObject *parent)
    : ViewController(parent)
{ }

QKComboBox::~QKComboBox()
{
    // The list goes with the box, also when it is open in the content view.
    delete m_tableContentView;
}

QKComboBox *QKComboBox::instanceBoxWithItems(const QList<ComboBoxItemPtr> &items, QObject *parent)
{
    auto *box = new QKComboBox(parent);
    box->m_itemArray = items;
    // Type 0 opens the item list, type 1 pops up the menu.
    box->m_boxType = 0;
    return box;
}

QKComboBox *QKComboBox::instanceBoxWithMenu(QMenu *menu, QObject *parent)
{
    auto *box = new QKComboBox(parent);
    box->m_itemMenu = menu;
    box->m_boxType = 1;
    return box;
}

QWidget *QKComboBox::loadView()
{
    auto *view = new KUIView;
    view->setBorderWidth(1);
    view->setBorderColor(ColorManager::textFieldBorderColor());
    view->setCornerRadius(QSizeF(4, 4));
    view->resize(160, 28);
    auto *layout = new QHBoxLayout(view);
    layout->setContentsMargins(10, 0, 4, 0);
    m_itemInfoText = new QLabel(view);
    m_itemInfoText->setTextFormat(Qt::PlainText);
    QFont f = m_itemInfoText->font();
    f.setPixelSize(12);
    m_itemInfoText->setFont(f);
    // Lets presses on the text reach the box, where eventFilter() waits for them.
    m_itemInfoText->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_itemInfoText, 1);
    m_disclosureButton = new QToolButton(view);
    m_disclosureButton->setArrowType(Qt::DownArrow);
    m_disclosureButton->setAutoRaise(true);
    // The focus belongs to the box as a whole, whose event filter handles the keys.
    m_disclosureButton->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_disclosureButton);
    connect(m_disclosureButton, &QToolButton::clicked, this, &QKComboBox::disclosureButtonClick);
    m_disclosureButton->installEventFilter(this);
    view->installEventFilter(this);
    view->setFocusPolicy(Qt::TabFocus);
    FocusFrame::attach(view, nullptr, 4);

    // Made without a parent: the panel lies over the content view when open, not inside the box.
    m_tableContentView = new QKFlippedView;
    m_tableContentView->setBackGroundColor(Qt::white);
    m_tableContentView->setBorderWidth(1);
    m_tableContentView->setBorderColor(ColorManager::textFieldBorderColor());
    m_tableContentView->setDelegate(this);
    m_tableView = new VXTableView(m_tableContentView);
    m_tableView->setHeaderHidden(true);
    // The 2 extra pixels per row are counted again in contentViewHeight(); change both together.
    m_tableView->setRowHeight(RowHeight + 2);
    m_tableView->setColumnAutoresizingStyle(VXTableView::ColumnAutoresizingStyle::FirstColumnOnly);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel is made high enough for all rows, so there is nothing to scroll inside it.
    m_tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The keys stay with the box while the list is open.
    m_tableView->setFocusPolicy(Qt::NoFocus);
    m_tableView->addTableColumn(new VXTableColumn(QStringLiteral("name")));
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    return view;
}

void QKComboBox::viewDidLoad()
{
    m_enabled = true;
    m_tableContentView->setMasksToBounds(false);
    m_tableContentView->setUseShadow(true);
    closeSelectItems();
}

quint64 QKComboBox::contentViewHeight() const
{
    const quint64 n = quint64(m_itemArray.size());
    // Each row takes RowHeight + 2, and the last 2 are the panel's 1-pixel border at top and
    // bottom. Three rows need 3 * RowHeight + 8.
    return n * RowHeight + 2 * n + 2;
}

void QKComboBox::showSelectItems()
{
    QWidget *box = view();
    if (!m_contentView || !box)
        return;
    // Right below the box, as wide as the box, in the content view.
    QPoint origin = box->geometry().bottomLeft() + QPoint(0, 1);
    // geometry() is relative to the box's parent. When the content view is a farther ancestor the
    // point is mapped up to it; mapTo() needs a real ancestor, hence the test.
    if (box->parentWidget() && box->parentWidget() != m_contentView.data()
        && m_contentView->isAncestorOf(box))
        origin = box->parentWidget()->mapTo(m_contentView, origin);
    m_tableContentView->setParent(m_contentView);
    // The bottom of a QRect is its last row of pixels, so a box 28 high at y 10 has bottom 37 and
    // the list starts at 38.
    m_tableContentView->setGeometry(origin.x(), origin.y(), box->width(), int(contentViewHeight()));
    m_tableView->setGeometry(1, 1, m_tableContentView->width() - 2, m_tableContentView->height() - 2);
    m_tableContentView->raise();
    // Has to follow setParent(), which hides the widget.
    m_tableContentView->show();
    m_itemHasShowed = true;
    m_keyRow = -1;
    // A fresh selection, so choosing the current row again still counts.
    {
        const QSignalBlocker block(m_tableView);
        m_tableView->deselectAll();
    }
    m_tableView->reloadData();
}

void QKComboBox::closeSelectItems()
{
    if (m_tableContentView) {
        m_tableContentView->hide();
        // A closed list has no parent, so it is not destroyed along with the content view.
        m_tableContentView->setParent(nullptr);
    }
    m_itemHasShowed = false;
    m_keyRow = -1;
}

void QKComboBox::reloadData()
{
    // Takes the width back to that of the box; building the cells may widen the panel again.
    if (QWidget *box = view())
        m_tableContentView->resize(box->width(), int(contentViewHeight()));
    m_tableView->setGeometry(1, 1, m_tableContentView->width() - 2, m_tableContentView->height() - 2);
    m_tableView->reloadData();
}

// Changes the label only: no item is marked as selected and the delegate is not told. An index out
// of range is ignored.
void QKComboBox::updateSelectedRow(qint64 index)
{
    if (index < 0 || index >= m_itemArray.size())
        return;
    // Called for its effect: the label is created in loadView().
    view();
    const QString name = m_itemArray.at(index)->name;
    m_itemInfoText->setText(name);
    m_itemInfoText->setToolTip(name);
}

void QKComboBox::disclosureButtonClick()
{
    if (m_boxType != 0 || !m_enabled)
        return;
    // The press on the arrow that closed the list (outside it) keeps it closed.
    if (m_arrowPressTimestamp == m_tableContentView->lastOutsidePressTimestamp())
        return;
    if (m_itemHasShowed)
        closeSelectItems();
    else
        showSelectItems();
}

qint64 QKComboBox::chosenRow() const
{
    // The last choice, unless the owner has marked another entry since.
    if (m_selectedItem && m_selectedItem->selected && m_itemArray.contains(m_selectedItem))
        return m_itemArray.indexOf(m_selectedItem);
    // With several items marked, the first one counts.
    for (qsizetype i = 0; i < m_itemArray.size(); ++i) {
        if (m_itemArray.at(i)->selected)
            return i;
    }
    return -1;
}

void QKComboBox::chooseRow(qint64 row)
{
    if (!m_enabled || row < 0 || row >= m_itemArray.size())
        return;
    // Through the list's selection, so the owner hears it as a click.
    m_tableView->reloadData();
    // Cleared first, so that choosing the row that is already selected still counts as a change.
    m_tableView->deselectAll();
    m_tableView->selectRowIndexes({row}, false);
}

bool QKComboBox::rowLooksChosen(qint64 row) const
{
    // While the keyboard marks a row, only that one looks chosen: with m_keyRow 2 and item 0
    // selected, row 2 alone is highlighted.
    if (m_keyRow >= 0)
        return row == m_keyRow;
    return row >= 0 && row < m_itemArray.size() && m_itemArray.at(row)->selected;
}

bool QKComboBox::handleKey(QKeyEvent *event)
{
    // False leaves the key to the base class's filter.
    if (!m_enabled || m_boxType != 0 || m_itemArray.isEmpty())
        return false;
    const int key = event->key();
    const bool alt = event->modifiers() & Qt::AltModifier;
    const qint64 last = m_itemArray.size() - 1;
    if (!m_itemHasShowed) {
        if (KeyActivation::isActivation(event) || key == Qt::Key_F4 || (alt && key == Qt::Key_Down)) {
            showSelectItems();
            // Set after showSelectItems(), which resets it to -1. The mark starts on the chosen
            // row, or on row 0 when there is none, and the reload paints it.
            m_keyRow = std::max<qint64>(0, chosenRow());
            m_tableView->reloadData();
            return true;
        }
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const qint64 from = chosenRow();
            // With the list closed the arrows choose at once. From row 2 of 3, Down gives 3,
            // clamped to 2, so nothing is chosen again; with no row chosen, either arrow takes row
            // 0.
            const qint64 to = from < 0 ? 0 : std::clamp<qint64>(from + (key == Qt::Key_Up ? -1 : 1), 0, last);
            if (to != from)
                chooseRow(to);
            return true;
        }
        return false;
    }
    // Leaves without choosing: the mark is dropped and the items stay as they were.
    if (key == Qt::Key_Escape || (alt && key == Qt::Key_Up)) {
        closeSelectItems();
        return true;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Home || key == Qt::Key_End) {
        const qint64 from = m_keyRow >= 0 ? m_keyRow : std::max<qint64>(0, chosenRow());
        // With the list open the keys move the mark only, and nothing is chosen until it is
        // confirmed. It stops at the ends: from row 4 of 5, Down gives 5, clamped to 4.
        qint64 to = key == Qt::Key_Home ? 0 : key == Qt::Key_End ? last : from + (key == Qt::Key_Up ? -1 : 1);
        m_keyRow = std::clamp<qint64>(to, 0, last);
        m_tableView->reloadData();
        m_tableView->scrollRowToVisible(m_keyRow);
        return true;
    }
    if (KeyActivation::isActivation(event) || key == Qt::Key_F4) {
        // A list opened with the mouse has no mark yet, so the chosen row is confirmed again; with
        // none chosen the list just closes.
        const qint64 row = m_keyRow >= 0 ? m_keyRow : chosenRow();
        if (row >= 0)
            chooseRow(row);
        else
            closeSelectItems();
        return true;
    }
    return false;
}

void QKComboBox::boxClicked()
{
    if (!m_enabled)
        return;
    if (m_boxType == 1) {
        if (m_itemMenu) {
            QWidget *box = view();
            m_itemMenu->popup(box->mapToGlobal(QPoint(0, box->height() + 5)));
        }
        return;
    }
    disclosureButtonClick();
}

bool QKComboBox::eventFilter(QObject *watched, QEvent *event)
{
    // clicked() comes on release and carries no event, so the time of the press is kept for
    // disclosureButtonClick(). If it equals the time of the last press outside the list, both were
    // the same press.
    if (watched == m_disclosureButton && event->type() == QEvent::MouseButtonPress)
        m_arrowPressTimestamp = static_cast<QMouseEvent *>(event)->timestamp();
    if (watched == view() && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // A press on the box that closed the open list (outside it) leaves it closed.
        if (static_cast<QMouseEvent *>(event)->timestamp() != m_tableContentView->lastOutsidePressTimestamp())
            boxClicked();
        return true;
    }
    // The press was consumed above, so its release is consumed too.
    if (watched == view() && event->type() == QEvent::MouseButtonRelease)
        return true;
    if (watched == view() && event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent *>(event)))
        return true;
    // Tabbing away closes a list the keyboard was using.
    if (watched == view() && event->type() == QEvent::FocusOut && m_itemHasShowed) {
        // Other reasons for losing the focus, such as a switch to another window, leave the list
        // open.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            closeSelectItems();
    }
    return ViewController::eventFilter(watched, event);
}

void QKComboBox::QKFlippedViewIsHit(QKFlippedView *, bool isHit)
{
    // Only a press outside an open list matters here; a press inside is left to the table.
    if (isHit || !m_itemHasShowed)
        return;
    closeSelectItems();
}

qint64 QKComboBox::numberOfRowsInTableView(VXTableView *)
{
    return m_itemArray.size();
}

QWidget *QKComboBox::tableViewViewForTableColumnRow(VXTableView *tableView, VXTableColumn *column, qint64 row)
{
    if (row < 0 || row >= m_itemArray.size())
        return nullptr;
    // A reused cell still has the look of its former row, so font, colour and text are set again
    // below.
    auto *cell = qobject_cast<VXTableCellView *>(tableView->makeViewWithIdentifier(column->identifier()));
    if (!cell) {
        cell = new VXTableCellView;
        cell->setIdentifier(column->identifier());
    }
    const ComboBoxItemPtr &item = m_itemArray.at(row);
    QLabel *text = cell->textField();
    QFont f = text->font();
    f.setPixelSize(12);
    text->setFont(f);
    QPalette palette = text->palette();
    palette.setColor(
        QPalette::WindowText, rowLooksChosen(row) ? QColor(Qt::white) : ColorManager::tableViewTextColor());
    text->setPalette(palette);
    // Counts 8 pixels at each side: a name 100 wide needs 116. A narrower panel grows to 116 and
    // its table to 114, which keeps the 1-pixel border free.
    const int needed = QFontMetrics(f).horizontalAdvance(item->name) + 8 + 8;
    text->setText(
        QFontMetrics(f).elidedText(item->name, Qt::ElideRight, std::max(needed, cell->width() - 8)));
    // The list widens to its widest name and never narrows again.
    if (m_tableContentView->width() < needed) {
        m_tableContentView->resize(needed, m_tableContentView->height());
        m_tableView->resize(needed - 2, m_tableView->height());
    }
    return cell;
}

VXTableRowView *QKComboBox::tableViewRowViewForRow(VXTableView *tableView, qint64 row)
{
    auto *rowView
        = qobject_cast<VXTableRowView *>(tableView->makeViewWithIdentifier(QStringLiteral("VXTableRowView")));
    if (!rowView) {
        rowView = new VXTableRowView;
        rowView->setIdentifier(QStringLiteral("VXTableRowView"));
    }
    rowView->setDelegate(this);
    const bool selected = rowLooksChosen(row);
    // The highlight is painted as the alternate colour because the table's own selection is
    // cleared on opening, while the chosen or marked row still has to stand out.
    rowView->setAlternateRowColor(selected ? ColorManager::themeColor() : QColor(Qt::white));
    rowView->setSelectedColor(ColorManager::themeColor());
    // tableRowViewSelectedDidChange() finds the item by this index.
    rowView->setRow(row);
    return rowView;
}

void QKComboBox::tableRowViewSelectedDidChange(VXTableRowView *rowView)
{
    if (rowView->numberOfColumns() > 0 && rowView->isSelected() && rowView->row() != -1
        && rowView->row() < m_itemArray.size()) {
        m_itemArray.at(rowView->row())->selected = true;
        // Builds the row again, so that its text colour follows the new state.
        m_tableView->reloadDataForRowIndexes({rowView->row()});
    }
}

void QKComboBox::tableViewSelectionDidChange(VXTableView *tableView)
{
    // No selected row, as after deselectAll(), is not a choice: the list stays as it is and the
    // delegate hears nothing.
    const qint64 row = tableView->selectedRow();
    if (row < 0 || row >= m_itemArray.size())
        return;
    closeSelectItems();
    // A copy, not a reference into the list, because the delegate may change m_itemArray while it
    // runs.
    const ComboBoxItemPtr item = m_itemArray.at(row);
    item->index = row;
    item->selected = true;
    m_itemInfoText->setText(item->name);
    m_itemInfoText->setToolTip(item->name);
    // Lets chosenRow() prefer the last choice: with items 1 and 3 both marked and 3 chosen last,
    // it returns 3.
    m_selectedItem = item;
    // Told last, when the list is closed and the label already shows the choice.
    if (auto *d = m_delegate.get())
        d->comboBoxSelectedItem(this, item);
}
