// The detail panes filled from a scanned fixture backup, read as a user sees
// them: the contact card, the WeChat contact card, the event and the
// reminder with its picture.

#include "PaneScan.h"
#include "PicturePoints.h"

#include "ResultViews/PreviewPlayFunction.h"
#include "ResultViews/RightCalendarViewController.h"
#include "ResultViews/RightContactsViewController.h"
#include "ResultViews/RightWeChatContactViewController.h"
#include "ResultViews/private/DetailTextField.h"
#include "ResultViews/private/PanePictures.h"
#include "AppShared/KPMCommonFunction.h"
#include "Controls/ColorManager.h"

#include "QKLibrary/VXTableCellView.h"
#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSCalendarItem.h"
#include "Sifterkit/IOSContactItem.h"
#include "Sifterkit/IOSReminderItem.h"
#include "Sifterkit/IOSWeChatContactItem.h"
#include "AppKit/Workspace.h"
#include "Foundation/Localizable.h"

#include <QApplication>
#include <QFile>
#include <QMutex>
#include <QScrollArea>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

namespace {

// The list's detail box: the pane's view goes in, then the pane is filled.
struct DetailBox
{
    // The layout makes the pane's view a child of this widget. Each test declares its pane before
    // its box, so the box goes first and deletes the view with it; the pane's own cleanup then
    // runs with the view already gone.
    QWidget box;
    // The box is shown before the pane is filled. isVisible() holds only when every ancestor is
    // shown, so the visibility checks in the tests rest on the show() at the end.
    explicit DetailBox(QWidget *paneView, QSize size = QSize(640, 900))
    {
        auto *layout = new QVBoxLayout(&box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(paneView);
        box.resize(size);
        box.show();
    }
};

// Requests to open addresses, recorded instead of acted on.
struct OpenedLinks
{
    QStringList opened;
    OpenedLinks()
    {
        // The recorder keeps a pointer to this object, so the object has to stay where it is for
        // as long as the recorder is set. Returning true reports the request as handled.
        Workspace::setRecorderForTesting([this](const QString &kind, const QString &target) {
            opened << kind + QLatin1Char(' ') + target;
            return true;
        });
    }
    // Taken back in the destructor because a failing check returns from the test at once; a
    // recorder left set would write into a dead object during a later test.
    ~OpenedLinks() { Workspace::setRecorderForTesting({}); }
};

// Gives null as long as the table has no view for that cell or the view holds no text field, so
// callers wait with QTRY_VERIFY before they use the pointer. The column is a position, not a role:
// labels stand in column 0, but in column 1 when the pane is right-to-left.
DetailTextField *cellField(RightContactsViewController &pane, int column, qint64 row)
{
    QWidget *cell = pane.tableView()->viewAtColumn(column, row);
    return cell ? cell->findChild<DetailTextField *>() : nullptr;
}

// Turns the pane's row data into one string per row, so a whole card can be compared with a plain
// list. It reads contents() and not the cells, which makes rows outside the visible part count
// too.
QStringList rowTexts(RightContactsViewController &pane)
{
    QStringList out;
    for (const QVariant &row : pane.contents()) {
        // Two kinds of row share the list: a bare string is a dividing line and is taken as it
        // stands, a map is a label and value and becomes "label | value".
        if (row.metaType().id() == QMetaType::QString) {
            out << row.toString();
        } else {
            const QVariantMap pair = row.toMap();
            out << pair.value(QStringLiteral("leftKey")).toString() + QStringLiteral(" | ")
                    + pair.value(QStringLiteral("rightKey")).toString();
        }
    }
    return out;
}

// Clicks 4 pixels in from the left edge at half height, so the click lands near the start of
// left-aligned text however much wider than its text the field is.
void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, widget->height() / 2));
}

} // namespace

// Runs every test on one scan: initTestCase() makes it, the lookups below fetch items from it by
// name, and each test fills panes of its own. A test that changes a scanned item or a global
// setting puts it back, as later tests work in the same process.
class TestDetailPanes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test calls this after each test function and each data row, also when a check in it has
    // failed.
    void cleanup();
    void contactCardShowsEveryField();
    void contactCardLinksAndSelection();
    void contactCardDeletedAndSearched();
    void contactWithoutPictureOrLists();
    void contactCardRightToLeft();
    void contactCardShowsLongValuesWhole_data();
    void contactCardShowsLongValuesWhole();
    void longWordsBreakAtSensiblePoints_data();
    void longWordsBreakAtSensiblePoints();
    void weChatContact_data();
    void weChatContact();
    void eventWithInviteesPlaceAndAttachment();
    void allDayEventInDefaultCalendar();
    void reminderWithListFlagAndPicture();
    void reminderWithoutFlag();
    void reminderPictureKinds();

private:
    // Made in initTestCase() and kept until the test object goes. Tests that build their items by
    // hand do not touch it.
    std::unique_ptr<PaneScan> m_scan;
    // The display name is the only key and has to match exactly, case included, so two fixture
    // contacts of the same name could not be told apart here.
    std::shared_ptr<IOSContactItem> contact(const QString &name) const
    {
        return m_scan->find<IOSContactItem>(
            IOSDataTypeContact, [&](const IOSContactItem &c) { return c.displayName() == name; });
    }
    // Looks up by exact title, as contact() does by name, among the items of the calendar type.
    std::shared_ptr<IOSCalendarItem> event(const QString &title) const
    {
        return m_scan->find<IOSCalendarItem>(
            IOSDataTypeCalendar, [&](const IOSCalendarItem &c) { return c.title() == title; });
    }
    // The same lookup among the reminders. The title decides alone, whether the reminder is
    // complete or not.
    std::shared_ptr<IOSReminderItem> reminder(const QString &title) const
    {
        return m_scan->find<IOSReminderItem>(
            IOSDataTypeReminder, [&](const IOSReminderItem &c) { return c.title() == title; });
    }
};

void TestDetailPanes::initTestCase()
{
    m_scan = std::make_unique<PaneScan>();
    // A failure here makes Qt Test skip the test functions, which would have no scan to read. The
    // message shows the first error code in hexadecimal; value(0) gives 0 on an empty list where
    // at(0) would not be allowed, as the message may be built even when the check passes.
    QVERIFY2(
        m_scan->harness.errors.isEmpty(), qPrintable(QString::number(m_scan->harness.errors.value(0), 16)));
}

void TestDetailPanes::cleanup()
{
    // The search term is global, so a term left over from the search test would put highlights
    // into the cards of the tests after it.
    KPMCommonFunction::setSearchConditionString(QString());
}

// Compares the card twice: first the row data as a whole through rowTexts(), then single cells for
// what is drawn, with their colours, heights and tooltip.
void TestDetailPanes::contactCardShowsEveryField()
{
    const auto ann = contact(QStringLiteral("Ann Lee"));
    QVERIFY(ann);
    RightContactsViewController pane;
    DetailBox box(pane.view());
    pane.setupWithItem(ann);

    // Head: the picture of the address book, the name and the company as
    // plain text (the company's markup is shown, not obeyed).
    QVERIFY(pane.headImageView()->placeholderName().isEmpty());
    QCOMPARE(pane.headImageView()->image().size(), QSize(64, 64));
    QCOMPARE(pane.headNameLabel()->text(), QStringLiteral("Ann Lee"));
    QCOMPARE(pane.headCompanyLabel()->text(), QStringLiteral("Acme <b>Corp</b>"));
    QCOMPARE(pane.headNameLabel()->textColor(), QColor(QStringLiteral("#333333")));
    QCOMPARE(pane.headCompanyLabel()->textColor(), QColor(QStringLiteral("#666666")));

    // Every group in its order, its entries sorted by the standard labels
    // (Mobile before Work; custom and missing labels count as the first).
    const QString line = QStringLiteral("HorizontalLine");
    // The full text of the address comes from the item, as the pane is tested for showing it and
    // not for putting it together. The next check makes sure that it is not blank, which would let
    // an empty row pass.
    const QString address = ann->addressInfos().value(0).fullAddress();
    QVERIFY(address.contains(QStringLiteral("12 Harbour Rd")));
    // Each group ends with a line, the last one too. Other checks use these positions as fixed
    // numbers: 0 is the mobile number, 3 the work number, 5 the first mail address, 8 the web page
    // and 10 the postal address. An entry added to the fixture contact moves those after it.
    const QStringList expected = {
        QStringLiteral("Mobile Phone | +1 555 0102"),
        QStringLiteral("Boat | +1 555 0103"),
        QStringLiteral("Other Phone | +1 555 0104"),
        QStringLiteral("Work | +1 555 0101"),
        line,
        QStringLiteral("Home Email | ann@home.example"),
        QStringLiteral("Work Email | ann@acme.example"),
        line,
        QStringLiteral("HomePage | https://ann.example/"),
        line,
        QStringLiteral("Home Address | ") + address,
        line,
        QStringLiteral("Birthday | 1990-03-15"),
        line,
        QStringLiteral("Anniversary | ") + ann->dateInfos().value(0).displayDate(),
        line,
        QStringLiteral("Mother | May Lee"),
        line,
        QStringLiteral("Note | Met at the <i>fair</i>; likes sailing"),
        line,
    };
    QCOMPARE(rowTexts(pane), expected);
    // The expected list takes the date from the same call, so two empty texts would have compared
    // equal above; this rules that out.
    QVERIFY(!ann->dateInfos().value(0).displayDate().isEmpty());

    // What the cells show: labels with a colon in the label colour, values
    // in the value colour; line rows 30 points high, a value row as high as
    // its text in a 300-point-wide box (in whole pixels) plus 10, or higher
    // where the value cell wraps it onto more lines.
    QTRY_VERIFY(cellField(pane, 0, 0));
    QCOMPARE(cellField(pane, 0, 0)->text(), QStringLiteral("Mobile Phone:"));
    QCOMPARE(cellField(pane, 0, 0)->textColor(), QColor(QStringLiteral("#666666")));
    QCOMPARE(cellField(pane, 1, 0)->text(), QStringLiteral("+1 555 0102"));
    QCOMPARE(cellField(pane, 1, 0)->textColor(), QColor(QStringLiteral("#111111")));
    // A number without a label: the label the export gives it.
    QCOMPARE(cellField(pane, 0, 2)->text(), QStringLiteral("Other Phone:"));
    // One height per row, lines included, so heights and rows can be read with the same index.
    QCOMPARE(pane.cellHeightArray().size(), expected.size());
    for (qsizetype row = 0; row < expected.size(); ++row) {
        if (expected.at(row) == line) {
            QCOMPARE(pane.cellHeightArray().at(row), 30.0);
        } else {
            // Takes everything after the first separator, so a value that itself holds " | " stays
            // whole: "Work | +1 555 0101" gives "+1 555 0101".
            const QString value = expected.at(row).section(QStringLiteral(" | "), 1);
            // Only a lower bound, since the cell may need more lines than a 300-point box. The
            // height of 9999 leaves the measured text free to grow downwards. A text 16.4 high
            // needs a row of at least 17 + 10 = 27.
            QVERIFY(pane.cellHeightArray().at(row)
                >= qCeil(KPMCommonFunction::sizeWithFont(pane.cellFont(), QSizeF(300, 9999), value).height())
                    + 10);
        }
    }
    // The address runs over several lines, so its row is taller.
    QVERIFY(pane.cellHeightArray().at(10) > pane.cellHeightArray().at(0));
    const qint64 addressRow = 10;
    // Row 10 can lie below the visible part of the table, so it is scrolled into view before the
    // wait for its cell.
    pane.tableView()->scrollRowToVisible(addressRow);
    QTRY_VERIFY(cellField(pane, 1, addressRow));
    QCOMPARE(cellField(pane, 1, addressRow)->text(), address);
    QCOMPARE(cellField(pane, 1, addressRow)->toolTip(), address);
}

// Clicks values of three kinds and reads what reached the recorder. The checks follow the clicks
// without a wait, so a request has to be made during the click itself.
void TestDetailPanes::contactCardLinksAndSelection()
{
    OpenedLinks links;
    RightContactsViewController pane;
    DetailBox box(pane.view());
    pane.setupWithItem(contact(QStringLiteral("Ann Lee")));
    // Row 8 is the lowest one clicked here; once its cell exists the rows above it are taken to be
    // there as well.
    QTRY_VERIFY(cellField(pane, 1, 8));

    // A phone number is no link; e-mail addresses and web pages open.
    click(cellField(pane, 1, 0));
    QVERIFY(links.opened.isEmpty());
    click(cellField(pane, 1, 5));
    click(cellField(pane, 1, 8));
    // The mail cell shows the bare address, and the request carries "mailto:" in front of it. The
    // order in the list is the order of the clicks.
    QCOMPARE(links.opened,
        (QStringList {
            QStringLiteral("url mailto:ann@home.example"), QStringLiteral("url https://ann.example/")}));

    // Clicking a row selects nothing.
    QWidget *viewport = pane.tableView()->viewport();
    // Sent to the viewport at the middle of row 3, a phone row, and not to a text field, so it is
    // the table that has to ignore the click.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pane.tableView()->rectOfRow(3).center());
    QCOMPARE(pane.tableView()->numberOfSelectedRows(), qint64(0));
}

// Covers two colourings on one card: deleted values take the deleted colour while labels and name
// keep theirs, and the search term is marked inside its value.
void TestDetailPanes::contactCardDeletedAndSearched()
{
    // A copy of the scanned contact marked deleted, with the search term in
    // its address.
    const auto ann = contact(QStringLiteral("Ann Lee"));
    ann->setIsDeleted(1);
    // Set before the pane is filled, so the term is there when the cell texts are made. It is in
    // small letters while the address has "Harbour", which makes the match below one that ignores
    // case.
    KPMCommonFunction::setSearchConditionString(QStringLiteral("harbour"));
    RightContactsViewController pane;
    DetailBox box(pane.view());
    pane.setupWithItem(ann);
    // Put back before the first check, since a failing check would return and leave the scanned
    // contact marked. It also shows that the pane keeps the flag it was filled with: the cells are
    // still in the deleted colour afterwards.
    ann->setIsDeleted(0);
    QVERIFY(pane.isDeleted());
    QTRY_VERIFY(cellField(pane, 1, 0));
    QCOMPARE(cellField(pane, 1, 0)->textColor(), ColorManager::tableViewTextDeleteColor());
    QCOMPARE(cellField(pane, 0, 0)->textColor(), QColor(QStringLiteral("#666666")));
    QCOMPARE(pane.headNameLabel()->textColor(), QColor(QStringLiteral("#333333")));
    pane.tableView()->scrollRowToVisible(10);
    QTRY_VERIFY(cellField(pane, 1, 10));
    const KPMAttributedString shown = cellField(pane, 1, 10)->attributedText();
    // The term stands once in the address, so there is exactly one marked range, 7 characters
    // long. The range is cut out of the shown text and compared with its spelling there, capital
    // letter included.
    QCOMPARE(shown.ranges.size(), 1);
    QCOMPARE(
        shown.string.mid(shown.ranges.first().start, shown.ranges.first().length), QStringLiteral("Harbour"));
    QCOMPARE(shown.ranges.first().format.background().color(), KPMCommonFunction::searchHighlightColor());
}

// Two steps down from the full card: a contact with one number and no picture, then an item that
// has only a name.
void TestDetailPanes::contactWithoutPictureOrLists()
{
    RightContactsViewController pane;
    DetailBox box(pane.view());
    pane.setupWithItem(contact(QStringLiteral("Bo Chen")));
    QCOMPARE(pane.headImageView()->placeholderName(), QStringLiteral("message_user"));
    QVERIFY(!pane.headImageView()->image().isNull());
    // One number gives one row and its line. Groups without entries leave nothing behind, not even
    // a line.
    QCOMPARE(rowTexts(pane),
        (QStringList {QStringLiteral("Mobile Phone | +1 555 0200"), QStringLiteral("HorizontalLine")}));
    QVERIFY(pane.headCompanyLabel()->text().isEmpty());

    // Nothing at all: only the head and its line; the table is empty.
    RightContactsViewController empty;
    DetailBox emptyBox(empty.view());
    auto nobody = std::make_shared<IOSContactItem>();
    // The name is the only thing set on this item, so anything in the table would have to come
    // from the pane itself.
    nobody->setDisplayName(QStringLiteral("Nobody"));
    empty.setupWithItem(nobody);
    QVERIFY(empty.contents().isEmpty());
    QCOMPARE(empty.tableView()->numberOfRows(), qint64(0));
    QVERIFY(empty.headLine()->isVisible());
}

// Fills a card while the language reads "Ar" and checks that the two columns have changed places.
void TestDetailPanes::contactCardRightToLeft()
{
    // Kept for putting back later, as the override holds for the whole process.
    const QString language = Localizable::string(QStringLiteral("Language"));
    Localizable::setStringForTesting(QStringLiteral("Language"), QStringLiteral("Ar"));
    RightContactsViewController pane;
    DetailBox box(pane.view());
    pane.setupWithItem(contact(QStringLiteral("Ann Lee")));
    // Put back as soon as the pane is filled, so a failing check below cannot leave later tests in
    // right-to-left. The direction therefore has to be settled by then; cells made afterwards must
    // still follow it.
    Localizable::setStringForTesting(QStringLiteral("Language"), language);
    // The labels stand behind the values, right-aligned.
    QCOMPARE(pane.tableView()->tableColumns().first()->identifier(), QStringLiteral("rightKey"));
    QTRY_VERIFY(cellField(pane, 1, 0));
    QCOMPARE(cellField(pane, 1, 0)->text(), QStringLiteral("Mobile Phone:"));
    QVERIFY(cellField(pane, 1, 0)->alignment() & Qt::AlignRight);
    QCOMPARE(cellField(pane, 0, 0)->text(), QStringLiteral("+1 555 0102"));
    QCOMPARE(cellField(pane, 0, 0)->lineBreakMode(), quint64(4));
    // Coordinates are relative to the cell and right() is the last pixel inside: in a cell 100
    // wide it may be 99 at most. A right-aligned label thus has to end within its cell.
    QVERIFY(cellField(pane, 1, 0)->geometry().right() < cellField(pane, 1, 0)->parentWidget()->width());
}

// The pane is filled at the first width and then brought to the second; equal numbers mean no
// resize. The last two rows ask for row heights to be worked out again after showing, once
// narrower and once wider.
void TestDetailPanes::contactCardShowsLongValuesWhole_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("resizedTo");
    QTest::newRow("narrow pane") << 360 << 360;
    QTest::newRow("default pane") << 640 << 640;
    QTest::newRow("narrowed after showing") << 640 << 330;
    QTest::newRow("widened after showing") << 330 << 900;
}

void TestDetailPanes::contactCardShowsLongValuesWhole()
{
    // An address without a space is longer than the value column, and a
    // note runs over several lines: every line of both must show.
    QFETCH(int, width);
    QFETCH(int, resizedTo);
    // Built by hand, so the lengths of the texts do not depend on the fixture backup.
    auto card = std::make_shared<IOSContactItem>();
    card->setDisplayName(QStringLiteral("Long Values"));
    IOSContactEmailInfo mail;
    // The label in the wrapped form the address book uses for its standard labels, not a custom
    // text.
    mail.setTitle(QStringLiteral("_$!<Work>!$_"));
    mail.setEmail(
        QStringLiteral("first.middle.last.department.division@subdomain.example-company-name.example"));
    card->setEmailInfos({mail});
    card->setNote(
        QStringLiteral("Line one\nLine two\nLine three\nLine four is a little longer than the others "
                       "and wraps in a narrow pane\nLine five"));
    RightContactsViewController pane;
    DetailBox box(pane.view(), QSize(width, 700));
    pane.setupWithItem(card);
    if (resizedTo != width)
        box.box.resize(resizedTo, 700);

    const qint64 rows = pane.tableView()->numberOfRows();
    // Mail, line, note, line: the values are in rows 0 and 2, the two the loop below looks at.
    QCOMPARE(rows, qint64(4));
    // The height needed is asked for at the width the cell has at that moment, and the check is
    // repeated while events run, so a layout that settles only after the resize still passes. Each
    // row must end up at least as high as its wrapped text.
    for (qint64 row : {qint64(0), qint64(2)}) {
        // Wait until the row's cell has the height its text needs at the
        // cell's present width.
        QTRY_VERIFY2(cellField(pane, 1, row)
                && cellField(pane, 1, row)->heightForWidth(cellField(pane, 1, row)->width())
                    <= cellField(pane, 1, row)->height(),
            qPrintable(QStringLiteral("row %1 is cut").arg(row)));
    }
    // The field has to hold the text down to its last line; a note shortened to fit would pass the
    // height check but not this one.
    QVERIFY(cellField(pane, 1, 2)->text().contains(QStringLiteral("Line five")));
    // The long address has to wrap. A column stretched to hold it on one line would be wider than
    // the pane.
    QVERIFY(cellField(pane, 1, 0)->width() <= resizedTo);
}

void TestDetailPanes::longWordsBreakAtSensiblePoints_data()
{
    // The width is that of the text's first "fits" characters.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fits");
    // An empty list means that the exact lines are not fixed and only the general rules are
    // checked. In the first row 18 of 19 characters fit; the break goes back to the last point
    // before that, giving "person1@example" with 15 characters and ".com" with 4.
    QTest::addColumn<QStringList>("expected");
    // True where the text offers no good place to break, which allows breaks between any two
    // characters.
    QTest::addColumn<bool>("anywhere");
    QTest::newRow("mail address one character too long")
        << "person1@example.com" << 18 << QStringList {"person1@example", ".com"} << false;
    QTest::newRow("mail address in a narrow cell")
        << "first.middle.last.department@subdomain.example-company.example" << 20 << QStringList() << false;
    QTest::newRow("web address") << "https://www.example.com/photos/2023/summer/index.html" << 26
                                 << QStringList() << false;
    QTest::newRow("words") << "Meet at the north gate at noon" << 14 << QStringList() << false;
    // 52 letters in the width of the first 20: with no sign to break at, the word has to be cut
    // anywhere rather than run out of the cell.
    QTest::newRow("word without a sensible point")
        << "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz" << 20 << QStringList() << true;
}

void TestDetailPanes::longWordsBreakAtSensiblePoints()
{
    // A contact's mail address or a web address wider than its value cell
    // wraps after "@" or "/" or before "." (never in the middle of a name),
    // every character shown once and every line within the cell.
    QFETCH(QString, text);
    QFETCH(int, fits);
    QFETCH(QStringList, expected);
    QFETCH(bool, anywhere);
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    // Measured from the text in the font in use, so the same number of characters fits whatever
    // font the platform provides.
    const int width = metrics.horizontalAdvance(text.left(fits));
    const QStringList lines = DetailTextField::wrappedLines(font, text, width);
    QVERIFY2(lines.size() > 1, qPrintable(lines.join('|')));
    // Joined without a separator, so a lost, doubled or added character shows up, a space at the
    // end of a line included.
    QCOMPARE(lines.join(QString()), text);
    if (!expected.isEmpty())
        QCOMPARE(lines, expected);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Trimmed because a space at a line's end may hang over the edge without being seen.
        QVERIFY2(metrics.horizontalAdvance(lines.at(i).trimmed()) <= width, qPrintable(lines.at(i)));
        // The last line ends where the text ends, not at a break, and has no following line for
        // the test of a leading "." below.
        if (anywhere || i + 1 == lines.size())
            continue;
        const QChar last = lines.at(i).back();
        // The sign stays at the end of its line, except for ".", which goes to the start of the
        // next one. Spaces and "-" count as good places too, so "example-" may end a line and
        // "company" begin the next.
        const bool sensible
            = last.isSpace() || last == '@' || last == '/' || last == '-' || lines.at(i + 1).startsWith('.');
        QVERIFY2(sensible, qPrintable(lines.join('|')));
    }
}

// Each expected row is the title and the value joined by a space, just as the test puts them
// together from the labels. The second contact has no alias and so one row less.
void TestDetailPanes::weChatContact_data()
{
    QTest::addColumn<QString>("wxId");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("id, alias and tickle")
        << QStringLiteral("wxid_ann")
        << QStringList {QStringLiteral("WeChat ID: wxid_ann"), QStringLiteral("Alias: ann88"),
               QStringLiteral("Tickle: Annie")};
    QTest::newRow("no alias") << QStringLiteral(
        "wxid_bo") << QStringList {QStringLiteral("WeChat ID: wxid_bo"), QStringLiteral("Tickle: Bo")};
}

void TestDetailPanes::weChatContact()
{
    QFETCH(QString, wxId);
    QFETCH(QStringList, rows);
    // The loop runs through all the contacts without stopping, so the last one with the id is
    // kept. Null after the loop means that the fixture has no such contact.
    std::shared_ptr<IOSWeChatContactItem> found;
    for (const IOSBaseItemPtr &item : m_scan->weChatContacts()) {
        if (auto c = item_cast<IOSWeChatContactItem>(item); c && c->wx_id() == wxId)
            found = c;
    }
    QVERIFY(found);
    RightWeChatContactViewController pane;
    DetailBox box(pane.view(), QSize(500, 400));
    pane.setupWithItem(found);
    QCOMPARE(pane.displayNameLab()->text(), found->displayName());
    QCOMPARE(pane.headImageView()->placeholderName(), QStringLiteral("message_user"));

    // The shown rows top to bottom, each 20 points under the one before
    // (the first under the line); a row without a value takes no place.
    const std::pair<QLabel *, DetailTextField *> all[] = {{pane.idTypeLab(), pane.idLabel()},
        {pane.aliasTypeLab(), pane.aliasNamelable()}, {pane.tickleTypeLab(), pane.nicknameLable()}};
    QStringList shown;
    // Starts at the dividing line and moves down with each shown row. A hidden row leaves it
    // alone, so the next shown row has to close the gap.
    int lastBottom = pane.line()->geometry().bottom();
    for (const auto &[title, value] : all) {
        // Title and value are shown or hidden as a pair; a value left visible without its title
        // would lie over another row.
        if (!title->isVisible()) {
            QVERIFY(!value->isVisible());
            continue;
        }
        shown << title->text() + QLatin1Char(' ') + value->text();
        // bottom() is the last pixel inside the rectangle, hence the 1: with a bottom of 99 the
        // next title starts at 120.
        QCOMPARE(title->geometry().top(), lastBottom + 1 + 20);
        // Titles end at 100 whatever their length and values start at 110, which leaves a gap of
        // 10 between the two columns.
        QCOMPARE(title->geometry().right() + 1, 100);
        QCOMPARE(value->geometry().left(), 110);
        QCOMPARE(value->toolTip(), value->text());
        lastBottom = title->geometry().bottom();
    }
    QCOMPARE(shown, rows);

    // Deleted: name and values in the deleted colour.
    found->setIsDeleted(1);
    RightWeChatContactViewController deleted;
    DetailBox deletedBox(deleted.view(), QSize(500, 400));
    deleted.setupWithItem(found);
    // The flag is needed only while the second pane is filled. It is put back before the checks,
    // so a failure does not carry it into a later test.
    found->setIsDeleted(0);
    QCOMPARE(deleted.displayNameLab()->textColor(), ColorManager::tableViewTextDeleteColor());
    QCOMPARE(deleted.idLabel()->textColor(), ColorManager::tableViewTextDeleteColor());
}

// Fills the pane with an event that has all its fields set and goes through the rows, the order of
// notes and attachment, and the link.
void TestDetailPanes::eventWithInviteesPlaceAndAttachment()
{
    OpenedLinks links;
    const auto planning = event(QStringLiteral("Planning"));
    QVERIFY(planning);
    RightCalendarViewController pane;
    DetailBox box(pane.view());
    pane.setupWithItem(planning, IOSDataTypeCalendar);
    // The type passed to setupWithItem() decides which view the scroll view holds: this one for
    // events, reminderView() for reminders.
    QCOMPARE(pane.mainScrollView()->widget(), pane.calendarView());
    QVERIFY(pane.calendarView()->isVisible());

    QCOMPARE(pane.calendarTitleLabel->text(), QStringLiteral("Title:"));
    QCOMPARE(pane.calendarTitleContentsLabel->text(), QStringLiteral("Planning"));
    QCOMPARE(pane.calendarStartingTimeLabel->text(), QStringLiteral("Start Date Time:"));
    QCOMPARE(pane.calendarStartingTimeContentsLabel->text(), planning->strStartDate());
    // The texts for the dates come from the item, so a blank start date would have matched a blank
    // label above.
    QVERIFY(!planning->strStartDate().isEmpty());
    QCOMPARE(pane.calendarEndContentsLabel->text(), planning->strEndDate());
    QVERIFY(pane.calendarEndContentsLabel->isVisible());
    QCOMPARE(pane.calendarPositionContentsLabel->text(), QStringLiteral("Room 4, 1 Main St"));
    QCOMPARE(pane.calendarContentsLabel->text(), QStringLiteral("Work"));
    // The invitees are joined by "、". One with a name shows as "name <address>", and the angle
    // brackets must appear as text; the other shows as the address alone.
    QCOMPARE(
        pane.calendarInviteContentLabel->text(), QStringLiteral("Bo Lee <bo@example.com>、cy@example.com"));
    QVERIFY(pane.calendarAttmentsLabel->isVisible());
    // The seventh line, index 6, belongs to the attachment row and comes and goes with it; the
    // all-day event below has neither.
    QVERIFY(pane.calendarLines.at(6)->isVisible());
    QCOMPARE(pane.calendarAttmentsContentsLabel->text(), QStringLiteral("agenda.pdf"));
    QCOMPARE(pane.calendarRemarksContentsLabel->text(), QStringLiteral("Bring the <b>notes</b>"));
    // This title's colour is read from its palette, while the value field has a textColor() of its
    // own.
    QCOMPARE(
        pane.calendarTitleLabel->palette().color(QPalette::WindowText), QColor(QStringLiteral("#666666")));
    QCOMPARE(pane.calendarTitleContentsLabel->textColor(), QColor(QStringLiteral("#111111")));
    // Notes come after the attachment row.
    QVERIFY(pane.calendarRemarksLabel->mapTo(pane.calendarView(), QPoint()).y()
        > pane.calendarAttmentsLabel->mapTo(pane.calendarView(), QPoint()).y());

    // The web address opens; through the workspace, nowhere else.
    QCOMPARE(pane.calendarUrlContentsLabel->text(), QStringLiteral("https://example.com/plan"));
    click(pane.calendarUrlContentsLabel);
    QCOMPARE(links.opened, QStringList {QStringLiteral("url https://example.com/plan")});

    // A type that is neither events nor reminders leaves the scroll view as it is.
    RightCalendarViewController other;
    DetailBox otherBox(other.view());
    // The same event under a type the pane does not take: the type argument decides, not the class
    // of the item.
    other.setupWithItem(planning, IOSDataTypeContact);
    QCOMPARE(other.mainScrollView()->widget(), other.mainDisplayView());
}

void TestDetailPanes::allDayEventInDefaultCalendar()
{
    OpenedLinks links;
    const auto holiday = event(QStringLiteral("Holiday"));
    QVERIFY(holiday);
    // Makes sure that the fixture event really is an all-day one, as the hidden end row below
    // follows from that.
    QVERIFY(holiday->isAllDay());
    RightCalendarViewController pane;
    DetailBox box(pane.view());
    pane.setupWithItem(holiday, IOSDataTypeCalendar);
    // An all-day event has one row for its time: the title becomes "Time:", the value "All Day",
    // and both end labels are hidden.
    QCOMPARE(pane.calendarStartingTimeLabel->text(), QStringLiteral("Time:"));
    QCOMPARE(pane.calendarStartingTimeContentsLabel->text(), QStringLiteral("All Day"));
    QVERIFY(!pane.calendarEndTimeLabel->isVisible());
    QVERIFY(!pane.calendarEndContentsLabel->isVisible());
    QCOMPARE(pane.calendarContentsLabel->text(), QStringLiteral("Calendar"));
    // No attachment: no title, no seventh line; Notes follow the line above.
    QVERIFY(!pane.calendarAttmentsLabel->isVisible());
    QVERIFY(!pane.calendarLines.at(6)->isVisible());
    QVERIFY(pane.calendarRemarksLabel->isVisible());
    // An address that is not http, https or mailto is text only.
    QCOMPARE(pane.calendarUrlContentsLabel->text(), QStringLiteral("javascript:alert(1)"));
    // The text is shown, but the field gets no link. The click that follows confirms it, as any
    // request to open something would land in the recorder.
    QVERIFY(pane.calendarUrlContentsLabel->link().isEmpty());
    click(pane.calendarUrlContentsLabel);
    QVERIFY(links.opened.isEmpty());
}

// Three parts: the text fields, the size of the picture below them once it is loaded, and the
// browser that a double-click on the picture opens.
void TestDetailPanes::reminderWithListFlagAndPicture()
{
    const auto call = reminder(QStringLiteral("Call Ann"));
    QVERIFY(call);
    RightCalendarViewController pane;
    DetailBox box(pane.view());
    pane.setupWithItem(call, IOSDataTypeReminder);
    QCOMPARE(pane.mainScrollView()->widget(), pane.reminderView());
    QCOMPARE(pane.reminderTitleContentsLabel->text(), QStringLiteral("Call Ann"));
    QCOMPARE(pane.reminderListLabel->text(), QStringLiteral("List:"));
    QCOMPARE(pane.reminderListContentsLabel->text(), QStringLiteral("Home"));
    QCOMPARE(pane.reminderStatusContentsLabel->text(), QStringLiteral("Incomplete"));
    QCOMPARE(pane.reminderReminderTimeContentsLabel->text(), call->strRemindDate());
    QVERIFY(!call->strRemindDate().isEmpty());
    QVERIFY(pane.reminderWaifLabel->isVisible());
    QCOMPARE(pane.reminderWaifContentLabel->text(), QStringLiteral("Yes"));
    QCOMPARE(pane.reminderPriorityContentsLabel->text(), QStringLiteral("High"));
    // The title of the place comes first; its location text is used only when there is no title.
    QCOMPARE(pane.reminderLocationContentsLabel->text(),
        call->locationTitle().isEmpty() ? call->location() : call->locationTitle());
    QVERIFY(!pane.reminderLocationContentsLabel->text().isEmpty());
    QCOMPARE(pane.reminderRemarksContentsLabel->text(), QStringLiteral("about Sunday"));

    // The picture below the fields, at most 310 points wide (the stand-in
    // picture at 150 by 150 when the preview functions find none).
    QVERIFY(pane.reminderTextView());
    QVERIFY(pane.reminderTextView()->isVisible());
    // The pictures come from a loader. First its work has to finish, then the results waiting as
    // posted events are delivered; sizes read before that could be those of an unfinished view.
    pane.pictures()->loader()->waitForIdle();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(pane.shownAttachments().size(), 1);
    QCOMPARE(pane.imageContents().size(), 1);
    // Asked of the same function again, so the expected size follows whatever picture can be found
    // where the test runs.
    const QImage found
        = PreviewPlayFunction::getAttachmentImageWithItem(pane.shownAttachments().first(), 2, {});
    // Only the width is limited, and the height follows in proportion: 1000 by 500 becomes 310 by
    // 155. A picture at most 310 wide keeps its own size.
    const QSizeF expected = found.isNull()
        ? QSizeF(150, 150)
        : (found.width() > 310 ? QSizeF(310, found.height() * 310.0 / found.width()) : QSizeF(found.size()));
    QCOMPARE(pane.shownPictureSizes().first(), expected.toSize());
    QCOMPARE(pane.reminderTextView()->height(), int(expected.height() + 20 + 50));

    // A double-click on it opens the browser on that picture, modally, until
    // the browser's close button closes the window.
    bool sawBrowser = false;
    // Set before the double-click, because that call does not return while the modal window is
    // open; the timer fires inside it. The result goes into a variable, as a failed check in here
    // would leave only the lambda, and closeButtonClick() has to run in every case or the test
    // would hang.
    QTimer::singleShot(0, &pane, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        sawBrowser = modal && modal == pane.previewWindow() && pane.imageBrowser()
            && pane.imageBrowser()->currentIndex() == 0
            && pane.numberOfImagesInBrowser(pane.imageBrowser()) == 1;
        pane.closeButtonClick();
    });
    QWidget *viewport = pane.reminderTextView()->viewport();
    const QList<QPoint> pictures = picturePoints(pane.reminderTextView());
    QCOMPARE(pictures.size(), 1);
    const QPoint onPicture = pictures.first();
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, onPicture);
    QVERIFY(sawBrowser);
    // Closing hides the window, and the pane still has it to ask.
    QVERIFY(!pane.previewWindow()->isVisible());
}

// The counterpart of the reminder above: complete, without flag, priority or picture, and marked
// deleted while the pane is filled.
void TestDetailPanes::reminderWithoutFlag()
{
    const auto rent = reminder(QStringLiteral("Pay rent"));
    QVERIFY(rent);
    rent->setIsDeleted(1);
    RightCalendarViewController pane;
    DetailBox box(pane.view());
    pane.setupWithItem(rent, IOSDataTypeReminder);
    rent->setIsDeleted(0);
    QCOMPARE(pane.reminderStatusContentsLabel->text(), QStringLiteral("Complete"));
    QVERIFY(!pane.reminderWaifLabel->isVisible());
    QVERIFY(!pane.reminderWaifContentLabel->isVisible());
    // The row for the priority stays, with an empty value, unlike the flag row, which is hidden
    // altogether.
    QCOMPARE(pane.reminderPriorityContentsLabel->text(), QString());
    // Priority follows Reminder Time directly.
    QVERIFY(pane.reminderPriorityLabel->isVisible());
    // Without attachments the pane may have no text view at all or an empty one; either is
    // accepted.
    QVERIFY(!pane.reminderTextView() || pane.reminderTextView()->document()->isEmpty());
    // Deleted: values in the deleted colour, titles as ever.
    QCOMPARE(pane.reminderTitleContentsLabel->textColor(), ColorManager::tableViewTextDeleteColor());
    QCOMPARE(
        pane.reminderTitleLabel->palette().color(QPalette::WindowText), QColor(QStringLiteral("#666666")));
}

void TestDetailPanes::reminderPictureKinds()
{
    // Three pictures (one 1000 points wide), a video and a file, as files of
    // the scan's working folder.
    QTemporaryDir dir;
    // A width of 0 leaves the attachment without a file and without a local path. Otherwise a
    // picture half as high as wide is written into the temporary folder, which is declared before
    // the pane and so is removed only after it.
    auto attachment = [&](int type, const QString &name, int width) {
        auto a = std::make_shared<IOSAttachmentItem>();
        a->setType(type);
        a->setName(name);
        if (width > 0) {
            QFile file(dir.filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write(DetailPaneSamples::png(QColor(40, 160, 90), width, width / 2));
            a->setLocalPath(file.fileName());
        }
        return a;
    };
    auto item = std::make_shared<IOSReminderItem>();
    item->setTitle(QStringLiteral("Trip"));
    // Pictures at positions 0, 2 and 4, with the video and the file between them, so that a
    // position among the attachments differs from one among the pictures.
    item->setAttachments({attachment(1, QStringLiteral("wide.png"), 1000),
        attachment(2, QStringLiteral("clip.mov"), 0), attachment(7, QStringLiteral("b.png"), 200),
        attachment(8, QStringLiteral("doc.pdf"), 0), attachment(16, QStringLiteral("c.png"), 120)});
    RightCalendarViewController pane;
    DetailBox box(pane.view());
    pane.setupWithItem(item, IOSDataTypeReminder);
    pane.pictures()->loader()->waitForIdle();
    QCoreApplication::sendPostedEvents();
    // imageContents() holds the pictures only, shownAttachments() all five.
    QCOMPARE(pane.imageContents().size(), 3);
    QCOMPARE(pane.shownAttachments().size(), 5);
    // Without a picture of its own a file shows the stand-in, 150 by 150;
    // a picture wider than 310 points is shown 310 wide.
    const QImage wide = PreviewPlayFunction::getAttachmentImageWithItem(item->attachments().first(), 2, {});
    // The picture of 1000 by 500 shrinks by the factor 0.31 to 310 by 155.
    QCOMPARE(pane.shownPictureSizes().at(0), wide.isNull() ? QSize(150, 150) : QSize(310, 155));
    QCOMPARE(pane.shownPictureSizes().at(1), QSize(150, 150));
    QCOMPARE(pane.shownPictureSizes().at(3), QSize(150, 150));

    // A double-click on the video or the file opens no browser; one on the
    // second picture opens it on the second of three.
    const QList<QPoint> pictures = picturePoints(pane.reminderTextView());
    // One point for each attachment, in their order, so 1 is the video and 3 the file.
    QCOMPARE(pictures.size(), 5);
    QWidget *viewport = pane.reminderTextView()->viewport();
    // A double-click on a video or a file may bring up a modal box, which would hold the test.
    // Called before each click, this closes whatever box is active by then and does nothing if
    // there is none.
    auto closeAnyBox = [&] {
        QTimer::singleShot(0, &pane, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
    };
    for (int video : {1, 3}) {
        closeAnyBox();
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, pictures.at(video));
        // No window has been made so far. This works only before the double-click on a picture
        // further down, which creates one.
        QVERIFY(!pane.previewWindow());
    }
    // Values that an opened browser would not give here, so the comparisons at the end fail if it
    // never appears.
    quint64 index = 99;
    quint64 count = 0;
    // Runs while the browser holds up the double-click below, reads its state and closes it; the
    // values are compared after that call has returned.
    QTimer::singleShot(0, &pane, [&] {
        if (pane.imageBrowser()) {
            index = pane.imageBrowser()->currentIndex();
            count = pane.numberOfImagesInBrowser(pane.imageBrowser());
        }
        pane.closeButtonClick();
    });
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, pictures.at(2));
    // The third attachment is the second picture: the browser counts wide.png as 0, b.png as 1 and
    // c.png as 2, and leaves out the video and the file.
    QCOMPARE(index, quint64(1));
    QCOMPARE(count, quint64(3));
}

// Returns what qExec() returns, 0 when every test has passed. The tests create widgets, so the
// caller must have set up a QApplication before.
int runDetailPaneTests(int argc, char **argv)
{
    TestDetailPanes test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_detailpanes.moc"
