/*
 * Shows a contact as a head of picture, name and company above a two-column table of labels and
 * values. setupWithItem flattens the contact into m_contents, where a map is a label and value row
 * and a plain string marks a group's closing line. m_links grows in step with it, and the row
 * heights are measured from the finished list before the table reloads. The table then asks for
 * count, heights and cells by row index, so the lists must keep the same order. A new width of the
 * value column measures the heights again without rebuilding the rows.
 */
#include "RightContactsViewController.h"

#include "private/DetailPaneParts.h"
#include "private/DetailTextField.h"

#include "AppShared/GlobalFunction.h"
#include "AppShared/KPMCommonFunction.h"
#include "Controls/ColorManager.h"
#include "DataManager/DisplayText.h"

#include "QKLibrary/VXTableCellView.h"
#include "Sifterkit/IOSContactItem.h"
#include "Foundation/Localizable.h"

#include <QtMath>

#include <algorithm>

using namespace DetailPaneParts;

namespace {

constexpr int kHeadSide = 60;
constexpr int kMargin = 20;
// The box width for a value's nominal height, and the text width assumed when the value column
// can't be found.
constexpr double kValueWidth = 300;
// Also the height given to a row that has no measured one.
constexpr double kLineRowHeight = 30;

// A cell of the card's table: its text, and the line it draws for a marker
// row.
class ContactCellView : public VXTableCellView
{
public:
    explicit ContactCellView(const QString &identifier)
    {
        setIdentifier(identifier);
        m_field = new DetailTextField(this);
        m_line = new SeparatorLine(this);
        m_line->hide();
    }
    DetailTextField *field() const { return m_field; }
    SeparatorLine *line() const { return m_line; }
    // Inset of the line at the pane's edge: 20 at the outer side of the column.
    void setLineInsets(int leading, int trailing)
    {
        m_leading = leading;
        m_trailing = trailing;
        layoutSubviews();
    }
    // Inset of the text: 20 at the pane's edge.
    void setTextInsets(int leading, int trailing)
    {
        m_textLeading = leading;
        m_textTrailing = trailing;
        layoutSubviews();
    }
    // Font, colours, alignment and insets stay as the last row left them;
    // tableViewViewForTableColumnRow sets them again for each text row.
    void prepareForReuse() override
    {
        VXTableCellView::prepareForReuse();
        m_line->hide();
        m_field->setText(QString());
        m_field->setLink(QUrl());
        m_field->setToolTip(QString());
    }

protected:
    void layoutSubviews() override
    {
        // The 5 points above and below the text are the 10 that rowHeights adds to a measured
        // text; change both together or the text is cut.
        m_field->setGeometry(rect().adjusted(m_textLeading, 5, -m_textTrailing, -5));
        m_line->setGeometry(m_leading, height() / 2, qMax(0, width() - m_leading - m_trailing), 1);
    }

private:
    DetailTextField *m_field = nullptr;
    SeparatorLine *m_line = nullptr;
    int m_leading = 0;
    int m_trailing = 0;
    int m_textLeading = 4;
    int m_textTrailing = 4;
};

// Where a label stands among the standard labels of its kind: the last one
// equal to it when spaces and case are ignored, else 0.
qsizetype labelPosition(const QString &label, const QStringList &standard)
{
    auto normalised = [](QString text) {
        text.remove(QLatin1Char(' '));
        return text.toLower();
    };
    const QString wanted = normalised(label);
    // A label that matches nothing ties with the first standard one: among "home", "work" and
    // "home fax", "Home Fax" gets 2 and "Gym" gets 0, like "home".
    qsizetype position = 0;
    for (qsizetype i = 0; i < standard.size(); ++i) {
        if (normalised(standard.at(i)) == wanted)
            position = i;
    }
    return position;
}

// Brings the contact's differently typed entries into one form, so a single method can sort and
// add them all. The caller's two functions pick label and value; the order of the entries is kept.
template <typename Info, typename LabelFn, typename ValueFn>
QList<RightContactsViewController::LabelledValue> records(
    const QList<Info> &infos, LabelFn label, ValueFn value)
{
    QList<RightContactsViewController::LabelledValue> out;
    out.reserve(infos.size());
    for (const Info &info : infos)
        out.append({QVariant(label(info)), QVariant(value(info))});
    return out;
}

} // namespace

RightContactsViewController::RightContactsViewController(QObject *parent)
    : ViewController(parent)
{ }

// The table holds this object as its data source and delegate, so it is detached first and can't
// call back into a destroyed controller.
RightContactsViewController::~RightContactsViewController()
{
    if (m_tableView)
        m_tableView->clearDataSourceAndDelegate();
}

QWidget *RightContactsViewController::loadView()
{
    auto *root = new PaneRootView;
    root->setObjectName(QStringLiteral("RightContactsView"));
    m_headImageView = new CircleImageView(root);
    m_headImageView->setObjectName(QStringLiteral("headImageView"));
    m_headImageView->resize(kHeadSide, kHeadSide);
    m_headNameLabel = new DetailTextField(root);
    m_headNameLabel->setObjectName(QStringLiteral("headNameLabel"));
    m_headCompanyLabel = new DetailTextField(root);
    m_headCompanyLabel->setObjectName(QStringLiteral("headCompanyLabel"));
    m_tableView = new VXTableView(root);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setHeaderHidden(true);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setAllowsEmptySelection(true);
    QVariantMap left {{QStringLiteral("Identifier"), kLeftKey}, {QStringLiteral("Width"), 150},
        {QStringLiteral("MinWidth"), 80}, {QStringLiteral("SortKey"), QString()}};
    QVariantMap right {{QStringLiteral("Identifier"), kRightKey}, {QStringLiteral("Width"), 320},
        {QStringLiteral("MinWidth"), 100}, {QStringLiteral("SortKey"), QString()}};
    m_tableView->setupTableView({{QStringLiteral("Columns"), QVariantList {left, right}}}, false);
    // The column's key doubles as the cell identifier, which is how the cell method gets a
    // ContactCellView for either column.
    for (const QString &key : {kLeftKey, kRightKey})
        m_tableView->registerViewFactory(key, [key] { return new ContactCellView(key); });

    // The root view keeps this function, which uses members of the controller as well, so it
    // checks that view and table still exist before it places anything.
    QPointer<PaneRootView> guard(root);
    root->setLayoutFunction([this, guard] {
        if (!guard || !m_tableView)
            return;
        const int w = guard->width();
        m_headImageView->setGeometry(kMargin, kMargin, kHeadSide, kHeadSide);
        // The text starts at 20 + 60 + 12 = 92. In a pane 500 wide it gets 500 - 92 - 20 = 388;
        // the line sits at height 92, 460 wide, and the table begins at 93.
        const int textLeft = kMargin + kHeadSide + 12;
        const int textWidth = qMax(0, w - textLeft - kMargin);
        m_headNameLabel->setGeometry(textLeft, kMargin + 8, textWidth, 22);
        m_headCompanyLabel->setGeometry(textLeft, kMargin + 32, textWidth, 20);
        const int lineTop = kMargin + kHeadSide + 12;
        // The line is made by setupWithItem for the first contact, so earlier layout passes find
        // none.
        if (m_headLine)
            m_headLine->setGeometry(kMargin, lineTop, qMax(0, w - 2 * kMargin), 1);
        m_tableView->setGeometry(0, lineTop + 1, w, qMax(0, guard->height() - lineTop - 1));
    });
    return root;
}

void RightContactsViewController::viewDidLoad()
{
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setShowSortArrow(false);
    m_tableView->viewport()->installEventFilter(this);
    // Right to left: the labels stand behind the values.
    m_rightToLeft = GlobalFunction::isArabicLanguage();
    // Only the places of the columns change, not their identifiers. That is why the code below
    // tells columns apart by key and works out the outer edge from m_rightToLeft.
    if (m_rightToLeft)
        m_tableView->moveColumn(0, 1);
}

void RightContactsViewController::setupWithItem(const IOSBaseItemPtr &item)
{
    // Called for its effect: the head's widgets and the table must exist before the lines below
    // use them.
    view();
    m_contents.clear();
    m_cellHeightArray.clear();
    m_links.clear();
    const auto contact = item_cast<IOSContactItem>(item);
    m_isDeleted = contact && contact->isDeleted() != 0;
    // The same font measures the rows and draws the cells; with two different ones the heights
    // would no longer fit the text.
    m_cellFont = GlobalFunction::getFontWithSize(12, 0);
    // Anything but a contact ends here with the lists already cleared, so the table shows no rows.
    if (!contact) {
        reloadData();
        return;
    }

    // Head: picture, name and company; these keep their colours for a
    // deleted contact.
    QImage picture = contact->image();
    if (picture.isNull())
        picture = contact->thumb();
    if (picture.isNull())
        m_headImageView->setPlaceholder(QStringLiteral("message_user"));
    else
        m_headImageView->setImage(picture);
    setHeadText(m_headNameLabel, KPMCommonFunction::returnNotNullString(contact->displayName()), 14,
        QColor(kHeadNameColor));
    setHeadText(m_headCompanyLabel, KPMCommonFunction::returnNotNullString(contact->organization()), 12,
        QColor(kTitleColor));
    // Made once and kept for later calls. A child added to a window already on screen stays hidden
    // until shown, and the relayout gives it the place that earlier passes had to skip.
    if (!m_headLine) {
        m_headLine = new SeparatorLine(view());
        m_headLine->setObjectName(QStringLiteral("headLine"));
        m_headLine->show();
        static_cast<PaneRootView *>(view())->relayout();
    }

    auto labelOf = [](const auto &info) { return info.title(); };
    // The order of these calls is the order of the groups in the table. The number selects the
    // standard labels to sort by, the rule for the label's display text and whether a value
    // becomes a link.
    setupContactsInfoContentsWithType(0,
        records(
            contact->phoneInfos(), labelOf, [](const IOSContactPhoneInfo &i) { return i.phoneNumber(); }));
    setupContactsInfoContentsWithType(
        1, records(contact->emailInfos(), labelOf, [](const IOSContactEmailInfo &i) { return i.email(); }));
    setupContactsInfoContentsWithType(
        2, records(contact->urlInfos(), labelOf, [](const IOSContactUrlInfo &i) { return i.url(); }));
    setupContactsInfoContentsWithType(3,
        records(contact->addressInfos(), labelOf,
            [](const IOSContactAddressInfo &i) { return i.fullAddress(); }));

    // Both birthday rows form one group, so the flag gathers them under a single closing line.
    bool birthdays = false;
    if (!contact->birthday().isEmpty()) {
        setupContentsWithLeftStrRightStr(loc("Birthday"), contact->displayBirthday());
        birthdays = true;
    }
    if (!contact->alt_birthday().isEmpty()) {
        QString label;
        switch (contact->birthdayType()) {
        case 1:
            label = loc("Hebrew Birthday");
            break;
        case 2:
            label = loc("Islamic Birthday");
            break;
        case 3:
            label = loc("Chinese Birthday");
            break;
        // Any other type leaves the label empty. The row still goes in, because a pair is dropped
        // only when both its sides are empty.
        default:
            break;
        }
        setupContentsWithLeftStrRightStr(label, contact->alt_birthday());
        birthdays = true;
    }
    // The count serves as a yes or no here: two birthday rows still pass 1.
    addLineBoxWithArray(birthdays ? 1 : 0);

    setupContactsInfoContentsWithType(5,
        records(contact->dateInfos(), labelOf, [](const IOSContactDateInfo &i) { return i.displayDate(); }));
    setupContactsInfoContentsWithType(6,
        records(contact->relateNameInfos(), labelOf,
            [](const IOSContactRelateNameInfo &i) { return i.relateName(); }));
    // Social and messaging entries are labelled by their service instead of a title.
    auto serviceOf = [](const auto &info) { return info.service(); };
    setupContactsInfoContentsWithType(7,
        records(
            contact->socialInfos(), serviceOf, [](const IOSContactSocialInfo &i) { return i.username(); }));
    setupContactsInfoContentsWithType(
        8, records(contact->imInfos(), serviceOf, [](const IOSContactIMInfo &i) { return i.username(); }));

    if (!contact->note().isEmpty()) {
        setupContentsWithLeftStrRightStr(loc("Contact Note"), contact->note());
        addLineBoxWithArray(1);
    }

    // The rows must be complete before they are measured, and measured before the reload, which
    // asks for their heights. The width is remembered so that a resize that leaves the column as
    // it was costs no new measuring.
    m_measuredWidth = valueTextWidth();
    m_cellHeightArray = rowHeights(m_measuredWidth);
    reloadData();
}

int RightContactsViewController::valueTextWidth() const
{
    if (!m_tableView)
        return int(kValueWidth);
    // Found by key, not by index, since the value column comes first in a right-to-left layout.
    // The 20 and 4 taken off are the text insets of a value cell: a column 320 wide leaves 296 for
    // the text. At least 1 is returned, so the wrapping never gets a zero or negative width.
    for (VXTableColumn *column : m_tableView->tableColumns()) {
        if (column->identifier() == kRightKey)
            return qMax(1, column->width() - kMargin - 4);
    }
    return int(kValueWidth);
}

QList<double> RightContactsViewController::rowHeights(int valueWidth) const
{
    // A value row is as high as its text in a 300-point box plus 10, and
    // never lower than its text wrapped in the value cell as it stands, so
    // long addresses and every line of a note show whole.
    QList<double> heights;
    heights.reserve(m_contents.size());
    for (const QVariant &row : m_contents) {
        // The type of the entry tells a line marker from a text row, the same test the cell method
        // makes.
        if (row.metaType().id() == QMetaType::QString) {
            heights.append(kLineRowHeight);
            continue;
        }
        const QString value = row.toMap().value(kRightKey).toString();
        // Whole pixels: a row is drawn as high as the integer part of its
        // height, so a fraction would cut the text's last line.
        const int nominal
            = qCeil(KPMCommonFunction::sizeWithFont(m_cellFont, QSizeF(kValueWidth, 9999), value).height());
        // For example, a text 15.2 high in the 300-point box counts as 16; if it wraps to 32 in a
        // narrower column, the row becomes 32 + 10 = 42.
        const int wrapped = DetailTextField::wrappedTextHeight(m_cellFont, value, valueWidth);
        heights.append(qMax(nominal, wrapped) + 10);
    }
    return heights;
}

bool RightContactsViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The value column follows the pane's width: measure the rows again once
    // the table has given its columns their new widths. The type comes first:
    // the viewport's events during the table's own destruction must not read
    // the half-destroyed table.
    if (event->type() == QEvent::Resize && m_tableView && watched == m_tableView->viewport()) {
        // Queued, so it runs after the current resize has been handled. With this object as the
        // context, Qt drops the call if the controller is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                const int width = valueTextWidth();
                // The table may have gone while the call waited. Several resizes in a row can
                // queue several calls; those that find the width already measured stop here.
                if (!m_tableView || width == m_measuredWidth)
                    return;
                m_measuredWidth = width;
                m_cellHeightArray = rowHeights(width);
                m_tableView->noteHeightOfRowsChanged();
            },
            Qt::QueuedConnection);
    }
    // The resize is only observed: the event goes on to the base class and is not held back from
    // the table.
    return ViewController::eventFilter(watched, event);
}

void RightContactsViewController::setupContentsWithLeftStrRightStr(
    const QVariant &leftStr, const QVariant &rightStr)
{
    const QString left = KPMCommonFunction::returnNotNullString(leftStr);
    const QString right = KPMCommonFunction::displayString(rightStr);
    // One empty side is allowed, so a value without a label still shows. Callers that need to know
    // whether a row was added compare the size of m_contents.
    if (left.isEmpty() && right.isEmpty())
        return;
    m_contents.append(QVariantMap {{kLeftKey, left}, {kRightKey, right}});
    // Each row gets an entry in m_links, even an empty one, or later links would land on the wrong
    // rows.
    m_links.append(QUrl());
}

void RightContactsViewController::setupContactsInfoContentsWithType(
    ContactLabelType type, const QList<LabelledValue> &infosArray)
{
    // Kind 4 adds neither rows nor a line through this method.
    if (type == 4)
        return;
    const QString labelKey = (type == 7 || type == 8) ? QStringLiteral("service") : QStringLiteral("title");
    // The display text of a stored value by the rule of its key.
    auto display = [](const QVariant &value, const QString &key) {
        return DisplayText::returnNotNullString(value, key);
    };
    const QStringList standard = GlobalFunction::standardLableStringWithType(type);
    QList<std::pair<qsizetype, LabelledValue>> sorted;
    sorted.reserve(infosArray.size());
    for (const LabelledValue &info : infosArray)
        sorted.append({labelPosition(display(info.label, labelKey), standard), info});
    // Compares positions only, and being stable keeps the contact's own order among equals:
    // entries at 2, 0, 2 come out as 0, 2, 2 with the first 2 still ahead of the second.
    std::stable_sort(
        sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[position, info] : sorted) {
        Q_UNUSED(position)
        // An entry without a label shows its kind's "other" label, as the
        // export does.
        QString stored = display(info.label, labelKey);
        // The test reads the label as stored, not its display text. Only kinds labelled by title
        // fall back to "Other"; a service name is left as it is.
        const QString raw = info.label.toString().trimmed();
        if (labelKey == QLatin1String("title")
            && (raw.isEmpty() || raw == QLatin1String("default")
                || raw.contains(QLatin1String("label_defalut"))))
            stored = QStringLiteral("Other");
        const QString label = GlobalFunction::convertContactLocalizedStrWithOrgLable(stored, type);
        const QString value = display(info.value, QString());
        // A pair with both sides empty adds no row. Without this check m_links.last() would be the
        // link of the row before, and would be overwritten.
        const qsizetype before = m_contents.size();
        setupContentsWithLeftStrRightStr(label, value);
        if (m_contents.size() == before)
            continue;
        // Web pages and e-mail addresses open when clicked (http, https and
        // mailto only).
        if (type == 1)
            m_links.last() = DetailTextField::mailLink(value);
        else if (type == 2)
            m_links.last() = DetailTextField::openableLink(value);
    }
    // A kind the contact has no entries for passes 0 and so leaves no stray line.
    addLineBoxWithArray(infosArray.size());
}

void RightContactsViewController::addLineBoxWithArray(qsizetype count)
{
    if (count <= 0)
        return;
    // A string instead of a map is what makes this entry a line for rowHeights and the cell
    // method.
    m_contents.append(kHorizontalLine);
    m_links.append(QUrl());
}

void RightContactsViewController::reloadData()
{
    if (m_tableView)
        m_tableView->reloadData();
}

qint64 RightContactsViewController::numberOfRowsInTableView(VXTableView *)
{
    return m_contents.size();
}

double RightContactsViewController::tableViewHeightOfRow(VXTableView *, qint64 row)
{
    return row >= 0 && row < m_cellHeightArray.size() ? m_cellHeightArray.at(row) : kLineRowHeight;
}

QWidget *RightContactsViewController::tableViewViewForTableColumnRow(
    VXTableView *tableView, VXTableColumn *column, qint64 row)
{
    if (!column || row < 0 || row >= m_contents.size())
        return nullptr;
    const QString identifier = column->identifier();
    // The cell may have served another row before, so both branches below set text, tooltip, link
    // and line visibility afresh.
    auto *cell = dynamic_cast<ContactCellView *>(tableView->makeViewWithIdentifier(identifier));
    if (!cell)
        return nullptr;
    DetailTextField *field = cell->field();
    const QVariant &entry = m_contents.at(row);
    if (entry.metaType().id() == QMetaType::QString) {
        // A group's closing line, across both columns with 20 points at the
        // pane's edges.
        field->setText(QString());
        field->setToolTip(QString());
        field->setLink(QUrl());
        // True for the column whose leading side is the pane's edge: the labels when reading left
        // to right, the values once the columns are swapped. The inner ends get 0, so the two
        // halves meet as one line.
        const bool outerLeading = (identifier == kLeftKey) != m_rightToLeft;
        cell->setLineInsets(outerLeading ? kMargin : 0, outerLeading ? 0 : kMargin);
        cell->line()->show();
        return cell;
    }
    cell->line()->hide();
    const QVariantMap pair = entry.toMap();
    const bool labelCell = identifier == kLeftKey;
    // 20 points of margin at the pane's edges.
    const bool outerLeading = labelCell != m_rightToLeft;
    // valueTextWidth subtracts the same 20 and 4; other insets here would make the measured
    // wrapping differ from the drawn one.
    cell->setTextInsets(outerLeading ? kMargin : 4, outerLeading ? 4 : kMargin);
    field->setFont(m_cellFont);
    if (labelCell) {
        QString label = pair.value(kLeftKey).toString();
        if (label == QLatin1String("default"))
            label = loc("Other");
        label += QLatin1Char(':');
        field->setText(label);
        field->setLineBreakMode(m_rightToLeft ? 0 : 4);
        field->setAlignment((m_rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
        field->setTextColor(QColor(kTitleColor));
        field->setToolTip(label);
        // Labels never open anything; links belong to the value column.
        field->setLink(QUrl());
        field->setLinkColor(QColor());
    } else {
        const QString value = pair.value(kRightKey).toString();
        // Marks the parts of the value that match the current search.
        KPMAttributedString text = KPMCommonFunction::setupSearchConditionHighlight(QVariant(value));
        if (m_rightToLeft)
            text.paragraph.lineBreakMode = 4;
        field->setAttributedText(text);
        field->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Only values take the colour for deleted items; labels keep theirs, as the head does.
        field->setTextColor(m_isDeleted ? ColorManager::tableViewTextDeleteColor() : QColor(kContentsColor));
        field->setToolTip(value);
        // A row index beyond the list yields an empty link instead of failing.
        field->setLink(m_links.value(row));
        field->setLinkColor(m_isDeleted ? QColor() : ColorManager::themeColor());
    }
    return cell;
}

// Refuses each row, so a click never leaves a selection in the card.
bool RightContactsViewController::tableViewShouldSelectRow(VXTableView *, qint64)
{
    return false;
}
