// Draws the controls in their states on one page and saves it as a PNG
// (scripts/screenshots.sh runs it).
//
//   controls-gallery out.png

#include "Controls/ColorManager.h"
#include "Controls/ComboBoxItemObject.h"
#include "Controls/KPMCheckBox.h"
#include "Controls/KPMImageCheckBox.h"
#include "Controls/LoadButton.h"
#include "Controls/QKBaseTableCellView.h"
#include "Controls/QKBaseTableRowView.h"
#include "Controls/QKCheckBoxBtn.h"
#include "Controls/QKComboBox.h"
#include "Controls/QKKeyEventTextField.h"
#include "Controls/QKSegmentedView.h"
#include "Controls/QKUIInputView.h"
#include "Controls/VXButton.h"
#include "Controls/VXProgress.h"

#include "QKLibrary/VXListView.h"
#include "QKLibrary/VXListViewCell.h"
#include "QKLibrary/VXTButton.h"
#include "QKLibrary/VXTButtonEx.h"
#include "QKLibrary/VXTLinkLabelEx.h"
#include "QKLibrary/VXTableView.h"
#include "AppKit/ImageStore.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPainter>

namespace {

// Puts a small grey label at x, y of the parent, which owns it. The font is set before
// adjustSize(), so the size fits the text as drawn.
QLabel *caption(QWidget *parent, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(11);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: #8A9099;"));
    label->move(x, y);
    label->adjustSize();
    return label;
}

// Puts a widget in its hover look without a mouse by handing it an enter event. sendEvent()
// delivers before it returns, which is why the event can live on the stack.
void hover(QWidget *w)
{
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)));
    QApplication::sendEvent(w, &enter);
}

// Draws a filled rounded rectangle as a stand-alone icon. The transparent fill comes first because
// a new pixmap's contents are undefined, and the corners outside the curve would show them.
QPixmap rounded(const QColor &colour, const QSize &size)
{
    QPixmap p(size);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), 4, 4);
    return p;
}

// Feeds the table from two parallel lists, names and counts, and serves as its delegate and that
// of its row views. The row count comes from names alone, while cells index both lists, so the two
// must stay equally long.
class Types : public QObject,
              public VXTableViewDataSource,
              public VXTableViewDelegate,
              public QKTableRowViewDelegate
{
public:
    QStringList names {
        "Photos", "Messages", "Contacts", "Call History", "Notes", "Voice Memos", "Safari History"};
    // The zero, for Voice Memos, is there to show a row with a disabled check box.
    QList<int> counts {12408, 35211, 812, 4310, 96, 0, 2288};
    qint64 numberOfRowsInTableView(VXTableView *) override { return names.size(); }
    QWidget *tableViewViewForTableColumnRow(VXTableView *table, VXTableColumn *, qint64 row) override
    {
        // Asks the table for a cell to reuse and builds one only if none comes back. The
        // identifier set on the new cell is the one asked for here, so the two strings must match.
        // Text, count and check box are then set on either kind, since a reused cell may still
        // carry another row's values.
        auto *cell
            = qobject_cast<QKBaseTableCellView *>(table->makeViewWithIdentifier(QStringLiteral("type")));
        if (!cell) {
            cell = new QKBaseTableCellView;
            cell->setIdentifier(QStringLiteral("type"));
            cell->setCheckBox(new QKCheckBoxBtn);
        }
        cell->textField()->setText(names.at(row));
        cell->setNumberStr(QString::number(counts.at(row)));
        // Covers the three states: row 1 is mixed (-1), rows 0, 3 and 6 are on, and rows 2, 4 and
        // 5 are off.
        cell->checkBox()->setState(row == 1 ? -1 : row % 3 == 0 ? 1 : 0);
        cell->checkBox()->setEnabled(counts.at(row) > 0);
        return cell;
    }
    VXTableRowView *tableViewRowViewForRow(VXTableView *, qint64 row) override
    {
        auto *view = new QKBaseTableRowView;
        view->setDelegate(this);
        view->setSelectedColor(ColorManager::tableViewHighlightColor());
        view->setHighlightColor(ColorManager::tableViewHighlightColor());
        // Rows 0, 2, 4 and 6 take the even colour, rows 1, 3 and 5 the odd one.
        view->setAlternateRowColor(row % 2 ? ColorManager::tableViewAlternateOddColor()
                                           : ColorManager::tableViewAlternateEvenColor());
        view->setRow(row);
        return view;
    }
    // Nothing to do: the page is drawn once and no other widget follows the selection.
    void qk_tableRowViewSelectedDidChange(QKBaseTableRowView *) override { }
};

// Feeds the horizontal list in two steps: the cell request returns a cell from the list's reuse
// queue without looking at the index, and the will-display call then fills it in for its index.
class Apps : public QObject, public VXListViewDataSource, public VXListViewDelegate
{
public:
    QStringList names {"WhatsApp", "Viber", "Kik", "LINE", "WeChat"};
    qint64 numberOfItemsInListView(VXListView *) override { return names.size(); }
    VXListViewCell *listViewCellForItemAtIndex(VXListView *list, qint64) override
    {
        return list->dequeueReusableCellWithIdentifier(QStringLiteral("Cell"));
    }
    double listViewWidthOfItem(VXListView *, qint64) override { return 88; }
    void listViewWillDisplayCellForItemAtIndex(VXListView *, VXListViewCell *cell, qint64 index) override
    {
        cell->setText(names.at(index));
        // The second item is the highlighted one, so its icon and text are white to stand out from
        // the blue highlight colour; the other icons are blue.
        cell->setImage(rounded(index == 1 ? Qt::white : QColor(22, 149, 247), QSize(32, 32)));
        cell->setBackgroundColor(QColor(249, 249, 249));
        cell->setHighlightedColor(QColor(8, 130, 224));
        cell->setCornerRadius(6);
        if (index == 1) {
            cell->setHighlighted(true);
            cell->setTextColor(Qt::white);
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("controls.png");

    // Owns the widgets created below with &page as their parent, which is why none of them is
    // deleted by hand. There is no layout: positions are fixed page coordinates, and a control
    // that grows can run into its neighbour.
    QWidget page;
    page.resize(1000, 700);
    page.setAutoFillBackground(true);
    // The automatic background fill paints with the palette's Window colour, so the white has to
    // be set in that role.
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, Qt::white);
    page.setPalette(palette);

    // Buttons.
    caption(&page, QStringLiteral("State-image button: normal, hover, disabled"), 20, 12);
    const QStringList looks {"normal", "hover", "disabled"};
    // Button 0 stays as it is, button 1 gets the enter event and button 2 is disabled, in the
    // order the caption gives. They stand 110 apart and are 100 wide, which leaves a gap of 10.
    for (int i = 0; i < 3; ++i) {
        auto *button = new VXButton(QStringLiteral("Recover"), &page);
        button->setGeometry(20 + i * 110, 32, 100, 32);
        button->setButtonStateColorWithNormal(
            QColor(22, 149, 247), QColor(6, 133, 231), QColor(0, 110, 200), QColor(200, 214, 228));
        button->setTitleColorWithNormal(Qt::white, Qt::white, Qt::white, QColor(245, 247, 250));
        if (i == 1)
            hover(button);
        button->setEnabled(i != 2);
    }
    caption(&page, QStringLiteral("Loading button: normal, loading"), 370, 12);
    for (int i = 0; i < 2; ++i) {
        auto *load = new LoadButton(&page);
        load->setGeometry(370 + i * 120, 32, 110, 32);
        load->setBorderWidth(1);
        load->setCornerRadius(4);
        load->setTitle(i ? QStringLiteral("Loading") : QStringLiteral("Refresh"));
        load->setTitleColor(
            QColor(22, 149, 247), QColor(6, 133, 231), QColor(180, 180, 180), QColor(154, 163, 174));
        load->setBorderColor(
            QColor(22, 149, 247), QColor(6, 133, 231), QColor(200, 200, 200), QColor(200, 205, 212));
        load->setBackgroundColor(Qt::white, QColor(240, 248, 255), Qt::white, QColor(247, 248, 250));
        load->setImage(ImageStore::pixmap(QStringLiteral("refresh_n")),
            ImageStore::pixmap(QStringLiteral("refresh_hp")),
            ImageStore::pixmap(QStringLiteral("refresh_loading")),
            ImageStore::pixmap(QStringLiteral("refresh_loading")));
        load->setLoading(i == 1);
    }
    caption(&page, QStringLiteral("Shared-library buttons"), 630, 12);
    auto *tbutton = new VXTButton(QStringLiteral("Log in"), &page);
    tbutton->setGeometry(630, 32, 100, 32);
    auto *outline = new VXTButton(QStringLiteral("Back"), &page);
    outline->setGeometry(740, 32, 90, 32);
    // QColor() is an invalid colour rather than black; it is passed for the states this page sets
    // no colour for.
    outline->setFillColors(Qt::white, QColor(240, 248, 255), QColor(), QColor());
    outline->setTitleColors(QColor(22, 149, 247), QColor(), QColor(), QColor());
    outline->setBorderWidth(1);
    auto *ex = new VXTButtonEx(&page);
    ex->move(845, 38);
    ex->setImages(rounded(QColor(22, 149, 247), QSize(18, 18)), QPixmap(), QPixmap(), QPixmap());
    ex->setTitleColors(QColor(22, 149, 247), QColor(), QColor(), QColor());
    ex->setTitle(QStringLiteral("Import Scan"));
    // Keeps the width the button has at this point and fixes only its height.
    ex->resize(ex->width(), 20);

    // Check boxes.
    caption(&page, QStringLiteral("Check boxes: off, on, mixed, on hovered, off/on/mixed disabled"), 20, 84);
    // Each entry is {state, {hovered, enabled}}, with state 0 for off, 1 for on and -1 for mixed.
    // The fourth, {1, {true, true}}, is the hovered box that is on. The order must follow the
    // caption, as the boxes have no labels of their own.
    const QList<std::pair<qint64, std::pair<bool, bool>>> boxes {{0, {false, true}}, {1, {false, true}},
        {-1, {false, true}}, {1, {true, true}}, {0, {false, false}}, {1, {false, false}},
        {-1, {false, false}}};
    for (int i = 0; i < boxes.size(); ++i) {
        auto *box = new QKCheckBoxBtn(&page);
        box->setGeometry(20 + i * 30, 106, 14, 14);
        box->setState(boxes.at(i).first);
        box->setIsHover(boxes.at(i).second.first);
        box->setEnabled(boxes.at(i).second.second);
    }
    auto *selectAll = new KPMCheckBox(&page);
    selectAll->setText(QStringLiteral("Select All"));
    selectAll->setState(-1);
    selectAll->move(250, 100);
    // Sized by hand because no layout does it, and after setText() so that the hint can take the
    // text into account.
    selectAll->resize(selectAll->sizeHint());
    auto *tile = new KPMImageCheckBox(&page);
    tile->setTitle(QStringLiteral("Photos"));
    tile->setCenterImageName(QStringLiteral("icloud_n"));
    tile->setState(1);
    tile->move(360, 98);
    tile->resize(tile->sizeHint());

    // Progress.
    caption(&page, QStringLiteral("Progress bar: 30 % and 72 %"), 20, 140);
    for (int i = 0; i < 2; ++i) {
        auto *bar = new VXProgress(&page);
        // The bars lie at y = 162 and 182, and their values are fractions: 0.3 and 0.72 for the
        // caption's 30 % and 72 %.
        bar->setGeometry(20, 162 + i * 20, 420, 8);
        bar->setCornerRadius(4);
        bar->setBackgroundColor(ColorManager::progressBackgroundColor());
        bar->setProgressColor(ColorManager::themeColor());
        bar->setProgressValue(i ? 0.72 : 0.3);
    }

    // Code entry.
    caption(&page, QStringLiteral("Code entry: four of six digits"), 500, 140);
    auto *code = new QKUIInputView(&page);
    code->move(500, 160);
    code->resize(code->sizeHint());
    // Types 1, 3, 5 and 7 into the first four fields and leaves the rest empty. at() does not grow
    // the list, so the view must already have at least four fields here.
    for (int i = 0; i < 4; ++i)
        code->textFieldArr().at(i)->setText(QString::number(i * 2 + 1));

    // Segmented view.
    caption(&page, QStringLiteral("Segmented view"), 20, 214);
    auto *segments = new QKSegmentedView(&page);
    segments->move(20, 234);
    segments->resize(10, 30);
    segments->setBorderWidth(1);
    segments->setBorderColor(QColor(232, 232, 232));
    segments->setLabel(QStringLiteral("iPhone 8 and above"), 0);
    segments->setLabel(QStringLiteral("iPhone 7/7 Plus"), 1);
    segments->setLabel(QStringLiteral("Other Devices"), 2);
    // Chosen after the labels are set, so segment 1, "iPhone 7/7 Plus", exists by then.
    segments->setCurrentSegment(1);

    // Link label.
    auto *link = new VXTLinkLabelEx(&page);
    link->setGeometry(500, 234, 460, 30);
    // The "Link" value repeats the word Logout from the text, so a change to one needs the same
    // change in the other. The callback is empty because nobody clicks on this page.
    VXTLinkLabelEx::setupLinkLabel(link, QStringLiteral("anna@example.com Logout."), QColor(0x55, 0x57, 0x5A),
        link->font(),
        QVariantList {QVariantMap {
            {"Link", "Logout"}, {"URL", ""}, {"Color", ColorManager::mainColor()}, {"UnderStyle", 1}}},
        0, [] {});

    // Data-type list rows and combo box.
    caption(
        &page, QStringLiteral("Table rows: check boxes, counts, selection bar, alternate fills"), 20, 284);
    // Declared in main() itself because the table is given its address and asks it for rows up to
    // the final grab.
    Types types;
    auto *table = new VXTableView(&page);
    // The height is the header plus seven rows, 28 + 7 * 36 = 280, so the rows fit without
    // scrolling. A new entry in Types::names needs a larger factor here.
    table->setGeometry(20, 304, 420, 28 + 7 * 36);
    table->setRowHeight(36);
    table->setHeaderHeight(28);
    table->setHeaderGradientColors(
        {ColorManager::headerGradientStartColor(), ColorManager::headerGradientEndColor()});
    table->setHeaderTextColor(ColorManager::tableViewTextColor());
    table->setHeaderBottomBorder(true);
    table->setDataSource(&types);
    table->setDelegate(&types);
    // Defines a single column as wide as the table, 420. Its identifier, "type", is also the one
    // the sort descriptor below uses.
    table->setupTableView(
        {{QStringLiteral("Columns"),
            QVariantList {QVariantMap {{"Identifier", "type"}, {"Title", "Data type"}, {"Width", 420}}}}},
        false);
    table->drawTableViewHeader();
    // Types has no sorting code, so the rows keep the order of its lists whatever is set here.
    table->setSortDescriptors({{QStringLiteral("type"), true}});
    // Selects the third row, Contacts, to show the selection bar.
    table->selectRowIndexes({2}, false);

    caption(&page, QStringLiteral("Combo box, open"), 500, 284);
    auto *box = QKComboBox::instanceBoxWithItems({}, &page);
    box->setContentView(&page);
    // QWidget::setParent() leaves a widget hidden, so the view needs the show() call further down.
    // Its geometry is set after the move and therefore counts in page coordinates.
    box->view()->setParent(&page);
    box->view()->setGeometry(500, 304, 180, 28);
    QList<ComboBoxItemPtr> items;
    for (const char *name : {"All accounts", "anna@example.com", "+1 415 555 0100"})
        items.append(ComboBoxItemObject::itemWithName(QString::fromLatin1(name)));
    // The flag on the item and the row passed to updateSelectedRow() must name the same entry,
    // here the first.
    items.first()->selected = true;
    box->setItemArray(items);
    box->updateSelectedRow(0);
    box->reloadData();
    box->view()->show();

    caption(&page, QStringLiteral("Horizontal list (chat apps), second item highlighted"), 500, 470);
    Apps apps;
    auto *list = new VXListView(&page);
    // Five items of 88 with four gaps of 8 take 472, so they all fit in the width of 480.
    list->setGeometry(500, 490, 480, 110);
    list->setItemSpacing(8);
    list->setDataSource(&apps);
    list->setDelegate(&apps);

    // The page is shown before the list is loaded and the combo box opened, so both work on a
    // visible window.
    page.show();
    list->reloadData();
    box->showSelectItems();
    // The event loop is never run with exec(), so this one call handles the events queued so far,
    // such as pending layout and paint requests, before the picture is taken.
    app.processEvents();
    // grab() draws the page and its child widgets only; anything in a window of its own would be
    // left out of the picture. save() takes the image format from the file name's suffix and
    // returns false if it cannot write, which makes the exit code 1.
    const bool saved = page.grab().save(out);
    return saved ? 0 : 1;
}
