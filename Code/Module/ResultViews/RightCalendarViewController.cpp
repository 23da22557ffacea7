/*
 * Shows one calendar event or one reminder as a form of titled values in a scroll area. loadView
 * builds both forms once; setupWithItem then styles them, fills the one that fits the item's class
 * and has setDisplayView put the form for the given type into the scroll area. A reminder's
 * attachments appear in a text view that showImageWiathArray makes anew, where each image is named
 * by its index. That index ties together m_shownAttachments, m_shownPictureSizes, pictures
 * arriving late and double-clicks, so the lists must keep the same order. A double-click opens a
 * preview or the image browser, whose questions are answered from m_browserSession.
 */
#include "RightCalendarViewController.h"

#include "PreviewPlayFunction.h"
#include "QKImageBrowser.h"
#include "private/DetailPaneParts.h"
#include "private/DetailTextField.h"
#include "private/PanePictures.h"

#include "AppShared/GlobalFunction.h"
#include "AppShared/KPMCommonFunction.h"
#include "Controls/ColorManager.h"

#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSCalendarItem.h"
#include "Sifterkit/IOSReminderItem.h"
#include "Foundation/Localizable.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace DetailPaneParts;

namespace {

constexpr int kMargin = 20;
constexpr int kTitleWidth = 130;
// Wider attachment pictures are scaled down to this width by shownPictureSize.
constexpr int kMaxPictureWidth = 310;
// Given to both the pane's pictures and the browser, so that both use the same source.
constexpr DataDisplaySource kNoDeviceCopy = 2;
// Followed by the index of the attachment, as in "attachment:3". showImageWiathArray and
// pictureArrived build such names and pictureAt reads them back, so all three depend on this form.
const QString kPicturePrefix = QStringLiteral("attachment:");

// A value as display text, or (plain) only with "Unknown" localized.
QString displayed(const QString &text)
{
    return KPMCommonFunction::displayString(QVariant(text));
}

QString plain(const QString &text)
{
    return KPMCommonFunction::returnNotNullString(QVariant(text));
}

// The read-only text view of a reminder's pictures; a double-click on a
// picture names its position in the view.
class AttachmentTextView : public QTextEdit
{
public:
    explicit AttachmentTextView(std::function<void(int)> onDoubleClick)
        : m_onDoubleClick(std::move(onDoubleClick))
    {
        setFrameShape(QFrame::NoFrame);
        // fitReminderTextView makes the view tall enough for its pictures; scrolling is left to
        // the pane's own scroll area.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // The position of the picture under a point of the viewport, or -1.
    int pictureAt(const QPoint &point) const
    {
        // The hit test works in document coordinates, so the scroll offsets are added to the
        // viewport point.
        const QPointF at = point + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
        const int position = document()->documentLayout()->hitTest(at, Qt::ExactHit);
        if (position < 0)
            return -1;
        // A cursor reports the format of the character before it, so an image at position p is
        // seen from p + 1. Trying both positions finds the picture whichever side of it the hit
        // test names.
        for (int p : {position, position + 1}) {
            QTextCursor cursor(document());
            // The last valid cursor position is one less than the character count; going past it
            // would leave the cursor where it was.
            cursor.setPosition(qMin(p, document()->characterCount() - 1));
            const QTextCharFormat format = cursor.charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            // "attachment:3" answers 3. An image with another name is passed over.
            if (name.startsWith(kPicturePrefix))
                return name.mid(kPicturePrefix.size()).toInt();
        }
        return -1;
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // A double-click beside the pictures goes on to the base class.
        const int index = pictureAt(event->position().toPoint());
        if (index >= 0 && m_onDoubleClick) {
            event->accept();
            m_onDoubleClick(index);
            return;
        }
        QTextEdit::mouseDoubleClickEvent(event);
    }

private:
    std::function<void(int)> m_onDoubleClick;
};

} // namespace

RightCalendarViewController::RightCalendarViewController(QObject *parent)
    : ViewController(parent)
    , m_pictures(new PanePictures(this))
{
    connect(m_pictures, &PanePictures::arrived, this, &RightCalendarViewController::pictureArrived);
}

RightCalendarViewController::~RightCalendarViewController()
{
    // The prepared views not in the scroll view belong to the pane.
    for (QWidget *w : {m_calendarView.data(), m_reminderView.data()}) {
        // A form with a parent is deleted by that parent, so only one without a parent may be
        // deleted here; anything else would delete it twice.
        if (w && !w->parentWidget())
            delete w;
    }
}

QWidget *RightCalendarViewController::loadView()
{
    auto *root = new PaneRootView;
    root->setObjectName(QStringLiteral("RightCalendarView"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    m_mainScrollView = new QScrollArea(root);
    m_mainScrollView->setObjectName(QStringLiteral("mainScrollView"));
    m_mainScrollView->setFrameShape(QFrame::NoFrame);
    // Makes the form follow the width of the pane, so that long values wrap anew instead of being
    // cut off.
    m_mainScrollView->setWidgetResizable(true);
    m_mainScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An empty first page, which setDisplayView later replaces with one of the forms.
    m_mainDisplayView = new QWidget;
    m_mainDisplayView->setObjectName(QStringLiteral("mainDisplayView"));
    m_mainScrollView->setWidget(m_mainDisplayView);
    layout->addWidget(m_mainScrollView);
    // Both forms are built up front, because setupDefault styles the labels of both whichever is
    // shown.
    buildCalendarView();
    buildReminderView();
    return root;
}

void RightCalendarViewController::viewDidLoad()
{
    // The same white as the forms, so that the area around them does not stand out.
    QPalette palette = m_mainScrollView->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_mainScrollView->setPalette(palette);
}

namespace {

// Adds rows and separator lines to one form. They go to the end of the layout, so the order of the
// calls is the order on screen.
struct RowBuilder
{
    QWidget *view;
    QVBoxLayout *layout;

    // Title and value sit in a box of their own, which is the title's parent; setRowHidden depends
    // on this to hide the whole row.
    std::pair<QLabel *, DetailTextField *> row(const char *titleName, const char *valueName)
    {
        auto *box = new QWidget(view);
        box->setObjectName(QString::fromLatin1(titleName) + QStringLiteral("Row"));
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        auto *title = new QLabel(box);
        title->setObjectName(QString::fromLatin1(titleName));
        title->setTextFormat(Qt::PlainText);
        title->setFixedWidth(kTitleWidth);
        title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto *value = new DetailTextField(box);
        value->setObjectName(QString::fromLatin1(valueName));
        value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The height of a wrapped value depends on its width. Without this flag the layout would
        // not ask for the height that fits, and long texts could be cut off.
        value->setSizePolicy([] {
            QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Preferred);
            p.setHeightForWidth(true);
            return p;
        }());
        // The title stays level with the first line of a tall value, and the value takes the
        // remaining width: in a form 500 wide, 500 - 40 - 130 - 10 = 320.
        h->addWidget(title, 0, Qt::AlignTop);
        h->addWidget(value, 1);
        layout->addWidget(box);
        return {title, value};
    }
    SeparatorLine *line(const QString &name)
    {
        auto *line = new SeparatorLine(view);
        line->setObjectName(name);
        layout->addWidget(line);
        return line;
    }
};

// Makes a form without a parent. It belongs to the pane until a scroll area or another parent
// takes it, which is why the destructor checks for one.
QWidget *preparedView(const char *name, QVBoxLayout **layoutOut)
{
    auto *view = new QWidget;
    view->setObjectName(QString::fromLatin1(name));
    // A plain widget does not paint its palette's window colour by itself as a child; this turns
    // that on.
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, Qt::white);
    view->setPalette(palette);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(14);
    *layoutOut = layout;
    return view;
}

} // namespace

void RightCalendarViewController::buildCalendarView()
{
    QVBoxLayout *layout = nullptr;
    m_calendarView = preparedView("calendarView", &layout);
    RowBuilder b {m_calendarView, layout};
    // Lines are numbered from 1 but listed from 0, so line n is found at calendarLines[n - 1].
    auto line = [&](int n) { calendarLines.append(b.line(QStringLiteral("calendarLineBox%1").arg(n))); };
    std::tie(calendarTitleLabel, calendarTitleContentsLabel)
        = b.row("calendarTitleLabel", "calendarTitleContentsLabel");
    line(1);
    std::tie(calendarStartingTimeLabel, calendarStartingTimeContentsLabel)
        = b.row("calendarStartingTimeLabel", "calendarStartingTimeContentsLabel");
    std::tie(calendarEndTimeLabel, calendarEndContentsLabel)
        = b.row("calendarEndTimeLabel", "calendarEndContentsLabel");
    line(2);
    std::tie(calendarPositionLabel, calendarPositionContentsLabel)
        = b.row("calendarPositionLabel", "calendarPositionContentsLabel");
    line(3);
    std::tie(calendarUrlLabel, calendarUrlContentsLabel)
        = b.row("calendarUrlLabel", "calendarUrlContentsLabel");
    line(4);
    std::tie(calendarLabel, calendarContentsLabel) = b.row("calendarLabel", "calendarContentsLabel");
    line(5);
    std::tie(calendarInviteLabel, calendarInviteContentLabel)
        = b.row("calendarInviteLabel", "calendarInviteContentLabel");
    line(6);
    std::tie(calendarAttmentsLabel, calendarAttmentsContentsLabel)
        = b.row("calendarAttmentsLabel", "calendarAttmentsContentsLabel");
    // fillCalendar hides this line, at index 6, together with the attachment row above it. A line
    // added or removed before it would shift that index.
    line(7);
    std::tie(calendarRemarksLabel, calendarRemarksContentsLabel)
        = b.row("calendarRemarksLabel", "calendarRemarksContentsLabel");
    // The stretch takes up spare height, so the rows stay together at the top.
    layout->addStretch(1);
}

void RightCalendarViewController::buildReminderView()
{
    QVBoxLayout *layout = nullptr;
    m_reminderView = preparedView("reminderView", &layout);
    // Kept because the picture view is inserted into this layout later, once for each reminder
    // with attachments.
    m_reminderLayout = layout;
    RowBuilder b {m_reminderView, layout};
    auto line = [&](int n) { reminderLines.append(b.line(QStringLiteral("reminderLineBox%1").arg(n))); };
    std::tie(reminderTitleLabel, reminderTitleContentsLabel)
        = b.row("reminderTitleLabel", "reminderTitleContentsLabel");
    std::tie(reminderListLabel, reminderListContentsLabel)
        = b.row("reminderListLabel", "reminderListContentsLabel");
    std::tie(reminderStatusLabel, reminderStatusContentsLabel)
        = b.row("reminderStatusLabel", "reminderStatusContentsLabel");
    line(1);
    std::tie(reminderReminderTimeLabel, reminderReminderTimeContentsLabel)
        = b.row("reminderReminderTimeLabel", "reminderReminderTimeContentsLabel");
    std::tie(reminderWaifLabel, reminderWaifContentLabel)
        = b.row("reminderWaifLabel", "reminderWaifContentLabel");
    std::tie(reminderPriorityLabel, reminderPriorityContentsLabel)
        = b.row("reminderPriorityLabel", "reminderPriorityContentsLabel");
    line(2);
    std::tie(reminderLocationLabel, reminderLocationContentsLabel)
        = b.row("reminderLocationLabel", "reminderLocationContentsLabel");
    std::tie(reminderURLLabel, reminderURLContentLabel)
        = b.row("reminderURLLabel", "reminderURLContentLabel");
    line(3);
    std::tie(reminderRemarksLabel, reminderRemarksContentsLabel)
        = b.row("reminderRemarksLabel", "reminderRemarksContentsLabel");
    line(4);
    // This stretch has to stay the last item: showImageWiathArray inserts the picture view just
    // before it.
    layout->addStretch(1);
}

void RightCalendarViewController::setupDefault()
{
    // Called for its effect: the labels used below are created in loadView.
    view();
    m_titleColor = QColor(kTitleColor);
    m_contentsColor = QColor(kContentsColor);
    m_textFont = GlobalFunction::getFontWithSize(12, 0);
    // Relies on m_isDeleted, so setupWithItem sets that before it calls this method.
    const QColor valueColor = m_isDeleted ? ColorManager::tableViewTextDeleteColor() : m_contentsColor;
    const std::pair<QLabel *, const char *> titles[] = {
        {calendarTitleLabel, "Title"},
        {calendarStartingTimeLabel, "Start Date Time"},
        {calendarEndTimeLabel, "End Date Time"},
        {calendarPositionLabel, "Location"},
        {calendarUrlLabel, "URL"},
        {calendarLabel, "Calendar"},
        {calendarInviteLabel, "Invited People"},
        {calendarAttmentsLabel, "Attachment"},
        {calendarRemarksLabel, "Notes"},
        {reminderTitleLabel, "Title"},
        {reminderListLabel, "List"},
        {reminderStatusLabel, "Status"},
        {reminderReminderTimeLabel, "Reminder Time"},
        {reminderWaifLabel, "Flag Marks"},
        {reminderPriorityLabel, "Priority"},
        {reminderLocationLabel, "Location"},
        {reminderURLLabel, "URL"},
        {reminderRemarksLabel, "Notes"},
    };
    // Writing the titles anew on each setup also undoes the change to "Time" that fillCalendar
    // makes for an all-day event.
    for (const auto &[label, key] : titles) {
        label->setText(loc(key) + QLatin1Char(':'));
        label->setFont(m_textFont);
        label->setStyleSheet(QStringLiteral("color: %1").arg(m_titleColor.name()));
    }
    const QList<DetailTextField *> values
        = {calendarTitleContentsLabel, calendarStartingTimeContentsLabel, calendarEndContentsLabel,
            calendarPositionContentsLabel, calendarUrlContentsLabel, calendarContentsLabel,
            calendarInviteContentLabel, calendarAttmentsContentsLabel, calendarRemarksContentsLabel,
            reminderTitleContentsLabel, reminderListContentsLabel, reminderStatusContentsLabel,
            reminderReminderTimeContentsLabel, reminderWaifContentLabel, reminderPriorityContentsLabel,
            reminderLocationContentsLabel, reminderURLContentLabel, reminderRemarksContentsLabel};
    for (DetailTextField *value : values) {
        value->setTextColor(valueColor);
        value->setFont(m_textFont);
        value->setLineBreakMode(0);
    }
    // Covers the lines of both forms; the sum is a temporary list of the same pointers.
    for (SeparatorLine *line : calendarLines + reminderLines) {
        line->setBorderColor(QColor(kLineColor));
        line->setBorderWidth(1);
    }
}

// highlight marks the matches of the current search. Values taken from the item ask for it; words
// chosen by the pane, such as "All Day" or "Yes", do not.
void RightCalendarViewController::setValue(DetailTextField *field, const QString &text, bool highlight)
{
    if (highlight)
        field->setAttributedText(KPMCommonFunction::setupSearchConditionHighlight(QVariant(text)));
    else
        field->setText(text);
    field->setLineBreakMode(0);
}

// Hiding the box as well as the two labels takes the row out of the layout, so no gap stays
// behind.
void RightCalendarViewController::setRowHidden(QLabel *title, DetailTextField *value, bool hidden)
{
    title->setHidden(hidden);
    value->setHidden(hidden);
    if (QWidget *row = title->parentWidget())
        row->setHidden(hidden);
}

void RightCalendarViewController::setupWithItem(const IOSBaseItemPtr &item, IOSDataType type)
{
    view();
    // Set before setupDefault, which picks the value colour by it, and before the fill methods,
    // which pick the link colour by it. A null item counts as not deleted.
    m_isDeleted = item && item->isDeleted() != 0;
    setupDefault();
    // The item's class decides which form is filled, while type alone decides which one is shown.
    if (item && item->isMemberOf<IOSCalendarItem>())
        fillCalendar(*item_cast<IOSCalendarItem>(item));
    else if (item && item->isMemberOf<IOSReminderItem>())
        fillReminder(*item_cast<IOSReminderItem>(item));
    // Any other type leaves the scroll area as it is.
    if (type == IOSDataTypeCalendar)
        setDisplayView(m_calendarView);
    else if (type == IOSDataTypeReminder)
        setDisplayView(m_reminderView);
}

void RightCalendarViewController::fillCalendar(const IOSCalendarItem &item)
{
    setValue(calendarTitleContentsLabel, displayed(item.title()), true);
    // The form is reused, so the End row is brought back first in case the event before was an
    // all-day one.
    setRowHidden(calendarEndTimeLabel, calendarEndContentsLabel, false);
    if (item.isAllDay()) {
        // An all-day event has a single row reading "Time: All Day"; its start and end dates are
        // not shown.
        calendarStartingTimeLabel->setText(loc("Time") + QLatin1Char(':'));
        setValue(calendarStartingTimeContentsLabel, loc("All Day"), false);
        setRowHidden(calendarEndTimeLabel, calendarEndContentsLabel, true);
    } else {
        setValue(calendarStartingTimeContentsLabel, plain(item.strStartDate()), true);
        setValue(calendarEndContentsLabel, plain(item.strEndDate()), true);
    }
    setValue(calendarPositionContentsLabel, displayed(item.location()), true);
    const QString url = displayed(item.url());
    setValue(calendarUrlContentsLabel, url, true);
    // The link is made from the same text that the field displays.
    calendarUrlContentsLabel->setLink(DetailTextField::openableLink(url));
    // A deleted event passes an invalid colour instead of the theme colour, so its link is not
    // drawn in the theme colour.
    calendarUrlContentsLabel->setLinkColor(m_isDeleted ? QColor() : ColorManager::themeColor());
    QString calendar = displayed(item.calendar());
    // This fixed name marks the default calendar and is replaced by a localized word before the
    // user sees it.
    if (calendar == QLatin1String("DEFAULT_CALENDAR_NAME"))
        calendar = loc("Calendar");
    setValue(calendarContentsLabel, calendar, true);

    QString invited;
    for (const QString &participant : item.participants()) {
        // A participant without display text is left out before the separator is added: "Ann" and
        // "Bob" give "Ann、Bob", without a separator at either end.
        const QString name = displayed(participant);
        if (name.isEmpty())
            continue;
        invited += invited.isEmpty() ? name : QStringLiteral("、") + name;
    }
    setValue(calendarInviteContentLabel, invited, true);

    QString attachments;
    for (const IOSBaseItemPtr &entry : item.attachments()) {
        const auto attachment = item_cast<IOSAttachmentItem>(entry);
        // An attachment is listed only when it has a name and its path leads to an existing file;
        // a folder or a missing file is passed over.
        if (!attachment || attachment->name().isEmpty() || attachment->localPath().isEmpty()
            || !QFileInfo(attachment->localPath()).isFile())
            continue;
        const QString name = displayed(attachment->name());
        attachments += attachments.isEmpty() ? name : QStringLiteral("\n") + name;
    }
    setValue(calendarAttmentsContentsLabel, attachments, true);
    // Judged by the names that passed the checks, not by the item's own list: an event whose
    // attachment files are all missing loses the row and its line too.
    const bool noAttachment = attachments.isEmpty();
    setRowHidden(calendarAttmentsLabel, calendarAttmentsContentsLabel, noAttachment);
    calendarLines.at(6)->setHidden(noAttachment);
    setValue(calendarRemarksContentsLabel, displayed(item.note()), true);
}

void RightCalendarViewController::fillReminder(const IOSReminderItem &item)
{
    setValue(reminderTitleContentsLabel, displayed(item.title()), true);
    setValue(reminderListContentsLabel, plain(item.list()), true);
    setValue(reminderStatusContentsLabel, loc(item.completed() ? "Complete" : "Incomplete"), false);
    setValue(reminderReminderTimeContentsLabel, plain(item.strRemindDate()), true);
    setValue(reminderWaifContentLabel, loc(item.hasFlag() ? "Yes" : "No"), false);
    // The row is shown for flagged reminders only.
    hideWaif(!item.hasFlag());
    setValue(reminderPriorityContentsLabel, getStrReminderPriority(item), false);
    // The title of the place is preferred; the location itself is the fallback when that title is
    // empty.
    const QString location = !item.locationTitle().isEmpty() ? item.locationTitle() : item.location();
    setValue(reminderLocationContentsLabel, displayed(location), true);
    const QString url = displayed(item.url());
    setValue(reminderURLContentLabel, url, true);
    reminderURLContentLabel->setLink(DetailTextField::openableLink(url));
    reminderURLContentLabel->setLinkColor(m_isDeleted ? QColor() : ColorManager::themeColor());
    setValue(reminderRemarksContentsLabel, displayed(item.note()), true);
    if (!item.attachments().isEmpty())
        showImageWiathArray(item.attachments());
    else {
        m_pictures->clear();
        if (m_reminderTextView)
            m_reminderTextView->clear();
    }
}

void RightCalendarViewController::hideWaif(bool hide)
{
    // Hidden, the Priority row moves up under Reminder Time.
    setRowHidden(reminderWaifLabel, reminderWaifContentLabel, hide);
}

// Values outside 1 to 3, such as 0, give an empty text, and the Priority row stays visible without
// a value.
QString RightCalendarViewController::getStrReminderPriority(const IOSReminderItem &item)
{
    switch (item.priority()) {
    case 1:
        return loc("High");
    case 2:
        return loc("Medium");
    case 3:
        return loc("Low");
    default:
        return QString();
    }
}

void RightCalendarViewController::showImageWiathArray(const IOSItemList &attachments)
{
    // The three lists start empty along with the new view, since the indexes in its image names
    // count from 0 again.
    m_imageContents.clear();
    m_shownAttachments.clear();
    m_shownPictureSizes.clear();
    // Deleting the old view also removes it from the layout, so the stretch is the last item again
    // when the new view is inserted.
    if (m_reminderTextView)
        delete m_reminderTextView.data();
    // The callback lives in the text view, so it holds the pane by a guarded pointer that turns
    // null when the pane is gone.
    QPointer<RightCalendarViewController> self(this);
    // The index comes out of an image name and is checked against the current list before use.
    auto *textView = new AttachmentTextView([self](int index) {
        if (self && index >= 0 && index < self->m_shownAttachments.size())
            self->textViewDoubleClickedOnCell(self->m_shownAttachments.at(index));
    });
    m_reminderTextView = textView;
    textView->setObjectName(QStringLiteral("reminderTextView"));
    textView->setFont(GlobalFunction::getFontWithSize(12, 0));
    textView->document()->setDocumentMargin(kMargin);
    // Placed 20 points under the last line, before the closing stretch.
    m_reminderLayout->insertWidget(m_reminderLayout->count() - 1, textView);

    // From here on indexes count the entries of this filtered list. Entries of another class get
    // no picture and no index.
    QList<std::shared_ptr<IOSAttachmentItem>> shown;
    for (const IOSBaseItemPtr &entry : attachments) {
        if (const auto attachment = item_cast<IOSAttachmentItem>(entry))
            shown.append(attachment);
    }
    // The stand-in first where a picture is still to be read.
    const QList<QImage> pictures = m_pictures->show(shown, kNoDeviceCopy);
    QTextCursor cursor(textView->document());
    // One picture is read for each entry of shown, so the list from m_pictures must have the same
    // length and order.
    for (int i = 0; i < shown.size(); ++i) {
        const std::shared_ptr<IOSAttachmentItem> &attachment = shown.at(i);
        // The browser pages through pictures only, so its indexes can differ from those in the
        // view. With a picture, another file and a picture, the last has index 2 here and 1 in
        // m_imageContents.
        if (isPictureAttachment(attachment->type()))
            m_imageContents.append(attachment);
        const QSizeF size = shownPictureSize(pictures.at(i));
        const QString name = kPicturePrefix + QString::number(i);
        // The document finds the image by this name, which must equal the one in the format below;
        // pictureArrived later swaps the picture under it.
        textView->document()->addResource(QTextDocument::ImageResource, QUrl(name), pictures.at(i));
        QTextImageFormat format;
        format.setName(name);
        format.setWidth(size.width());
        format.setHeight(size.height());
        // The line breaks before and after put each picture in a paragraph of its own.
        cursor.insertText(QStringLiteral("\n"));
        cursor.insertImage(format);
        cursor.insertText(QStringLiteral("\n"));
        m_shownAttachments.append(attachment);
        m_shownPictureSizes.append(size);
    }
    // Has to wait until the sizes of all the pictures are in the list.
    fitReminderTextView();
    // This call sets interaction flags of its own, so the line that turns interaction off has to
    // come after it. Double-clicks still reach the view's own handler.
    textView->setReadOnly(true);
    textView->setTextInteractionFlags(Qt::NoTextInteraction);
    textView->moveCursor(QTextCursor::Start);
}

// A picture of 620 × 400 is shown at 310 × 200, and one up to 310 wide keeps its size. A null
// image gives 0 × 0 and never reaches the division.
QSizeF RightCalendarViewController::shownPictureSize(const QImage &picture)
{
    QSizeF shown = picture.size();
    if (shown.width() > kMaxPictureWidth)
        shown = QSizeF(kMaxPictureWidth, shown.height() * kMaxPictureWidth / shown.width());
    return shown;
}

QList<QSize> RightCalendarViewController::shownPictureSizes() const
{
    QList<QSize> sizes;
    // Rounded to whole numbers: a picture of 600 × 400 is kept as 310 × 206.67 and answered as 310
    // × 207.
    for (const QSizeF &size : m_shownPictureSizes)
        sizes.append(size.toSize());
    return sizes;
}

// Each picture counts with its height and 20 for the line breaks around it, plus 50 for the whole
// view: heights of 200 and 100 give 220 + 120 + 50 = 390. Without shown attachments the view takes
// no height.
void RightCalendarViewController::fitReminderTextView()
{
    if (!m_reminderTextView)
        return;
    qreal height = 0;
    for (const QSizeF &size : std::as_const(m_shownPictureSizes))
        height += size.height() + 20;
    m_reminderTextView->setFixedHeight(m_shownAttachments.isEmpty() ? 0 : int(height + 50));
}

void RightCalendarViewController::pictureArrived(int index, const QImage &picture)
{
    // The view may be gone, or the list shorter, by the time a picture arrives.
    if (!m_reminderTextView || index < 0 || index >= m_shownPictureSizes.size())
        return;
    const QSizeF size = shownPictureSize(picture);
    m_shownPictureSizes[index] = size;
    replaceDocumentPicture(
        m_reminderTextView->document(), kPicturePrefix + QString::number(index), picture, size);
    fitReminderTextView();
}

void RightCalendarViewController::setDisplayView(QWidget *displayView)
{
    if (!displayView || !m_mainScrollView)
        return;
    // Setting a new widget deletes the one the scroll area still holds, so the old form is taken
    // out first and kept under the root view. If the form is already in place, this is skipped.
    if (m_mainScrollView->widget() != displayView) {
        // The view shown before stays with the pane (takeWidget keeps it).
        if (QWidget *old = m_mainScrollView->takeWidget())
            old->setParent(view());
        // The empty first page ends up directly under the root view once it is taken out; hidden,
        // it cannot lie over the scroll area.
        if (QWidget *old
            = view()->findChild<QWidget *>(QStringLiteral("mainDisplayView"), Qt::FindDirectChildrenOnly))
            old->hide();
        m_mainScrollView->setWidget(displayView);
    }
    // Changing a widget's parent hides it, so a form that was put aside has to be shown again.
    displayView->show();
    displayView->adjustSize();
    // Each item starts at its top, even if the one before was scrolled down.
    m_mainScrollView->verticalScrollBar()->setValue(0);
}

void RightCalendarViewController::textViewDoubleClickedOnCell(const IOSBaseItemPtr &entry)
{
    const auto attachment = item_cast<IOSAttachmentItem>(entry);
    if (!attachment)
        return;
    const int type = attachment->type();
    // Previewable kinds are handled first and never reach the browser; kinds that are neither
    // previewable nor pictures do nothing.
    if (isPreviewAttachment(type)) {
        PreviewPlayFunction::attachmentPreview();
        return;
    }
    if (!isPictureAttachment(type))
        return;
    // Looks up the same object in the list of pictures, because the index in the text view also
    // counts attachments that are no pictures.
    const qsizetype index = m_imageContents.indexOf(entry);
    if (index < 0)
        return;
    // The browser in a window over the main window, run modally until it closes.
    m_browserSession.open(this, m_imageContents, kNoDeviceCopy, quint64(index));
}

// The browser asks here how many pages it has. The count comes from the session's own items, which
// were handed over when it was opened.
quint64 RightCalendarViewController::numberOfImagesInBrowser(QKImageBrowser *)
{
    return m_browserSession.items().count();
}

// The index counts the session's items, the same list that numberOfImagesInBrowser counts, and not
// the pictures in the text view.
QImage RightCalendarViewController::imageBrowserImageForIndex(QKImageBrowser *browser, quint64 index)
{
    return m_browserSession.pictureAt(browser, index);
}

// Ends the session that textViewDoubleClickedOnCell opened.
void RightCalendarViewController::closeButtonClick()
{
    m_browserSession.close();
}

// The session knows which picture the browser is showing, so no index is passed on.
void RightCalendarViewController::exportImageAction()
{
    m_browserSession.exportShown();
}
