// The chat pane driven as a user would: bubbles of every kind, paging with
// the scroll bar and keys, jumps to either end of a long conversation, check
// boxes, and double-clicks on pictures, videos, files and links.

#include "ChatFixture.h"
#include "WindowWatch.h"

#include "ResultViews/QKImageBrowser.h"
#include "ResultViews/RWChatTableView.h"
#include "ResultViews/RWMessageCellView.h"
#include "ResultViews/RWMessageListModel.h"
#include "ResultViews/RightMessageViewController.h"
#include "AppShared/KPMCommonFunction.h"
#include "Controls/ColorManager.h"

#include "AppKit/Workspace.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

using namespace ChatFixture;

namespace {

// Takes the controller's reports in place of the window around the pane. It keeps each reported
// check state in order, so tests can count reports as well as read the last one: 0 is none
// checked, 1 all, -1 some. Setting parsing makes the pane believe a scan is running.
class DelegateStub : public QObject, public RightMessageViewDelegate
{
    Q_OBJECT
public:
    void rightMessageViewSelectionDidChanged(qint64 state) override { states.append(state); }
    bool isParsingData() override { return parsing; }
    QList<qint64> states;
    bool parsing = false;
};

// Compares channel by channel and ignores alpha. With the default tolerance a red of 200 matches
// from 176 to 224, which leaves room for blending and scaling but still keeps the test colours
// apart.
bool near(QRgb a, const QColor &b, int tolerance = 24)
{
    return qAbs(qRed(a) - b.red()) <= tolerance && qAbs(qGreen(a) - b.green()) <= tolerance
        && qAbs(qBlue(a) - b.blue()) <= tolerance;
}

// Whether any pixel of the rectangle is near the colour.
bool hasColor(const QImage &image, const QRect &rect, const QColor &color, int tolerance = 24)
{
    // A row can stick out of the viewport, and reading a pixel outside the image gives no usable
    // colour, so the rectangle is cut to the image first. If nothing is left the loops do not run
    // and the answer is false. QRect's right and bottom are the last pixels inside, hence the <=
    // in both loops.
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (near(image.pixel(x, y), color, tolerance))
                return true;
        }
    }
    return false;
}

// Whether the rectangle holds drawn text (dark pixels).
bool hasInk(const QImage &image, const QRect &rect)
{
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            // The limit lies below the light fills that text stands on: #F1F1F1 has a grey value
            // of 241, #EEEEEE 238 and the green #CCF5D6 226. It works only on such fills, as the
            // orange #F99D3B comes to 173 and would count as ink by itself.
            if (qGray(image.pixel(x, y)) < 190)
                return true;
        }
    }
    return false;
}

// A shown chat pane with its delegate, and helpers that turn a row number into places to click.
// Several of the helpers scroll, so coordinates taken earlier may be stale after the next call.
struct Pane
{
    RightMessageViewController controller;
    DelegateStub delegate;

    Pane()
    {
        controller.view()->resize(720, 640);
        // The view is shown before a conversation is handed over, so that the table has its real
        // viewport width when the rows are fitted and can be painted and clicked.
        controller.view()->show();
        controller.setDelete(&delegate);
    }
    RWChatTableView *table() const { return controller.chatTableView(); }
    RWMessageListModel *model() const { return controller.messageModel(); }

    // The hand-over of the item list.
    void open(const IOSBaseItemPtr &conversation)
    {
        // The order is that of a real hand-over: the items, then the rows built from them, then
        // the jump to the newest message. The events are processed last so that geometry and
        // painting are settled when a test reads them. A pane may be opened again with another
        // conversation.
        controller.setItems(conversation);
        controller.reloadData();
        controller.scrollToBottom();
        QCoreApplication::processEvents();
    }

    QRect rowRect(int row)
    {
        // Brings the row to the middle of the viewport first, because a row out of view can be
        // neither grabbed nor clicked. The rectangle is in viewport coordinates and holds until
        // the next scroll.
        table()->scrollTo(model()->index(row), QAbstractItemView::PositionAtCenter);
        QCoreApplication::processEvents();
        return table()->visualRect(model()->index(row));
    }
    RWMessageCellLayout layoutOf(int row)
    {
        // Works the layout out anew from the row, the current viewport width and the group flag,
        // so it fits the pane after a resize too. Its rectangles are relative to the row: callers
        // add the top left corner of the row's rectangle.
        return RWMessageCellLayout::make(
            model()->rowAt(row), table()->viewport()->width(), controller.cellView()->isGroup());
    }
    QPoint checkPoint(int row)
    {
        const QRect rect = rowRect(row);
        return rect.topLeft() + layoutOf(row).check.center().toPoint();
    }
    QPoint bubblePoint(int row)
    {
        const QRect rect = rowRect(row);
        return rect.topLeft() + layoutOf(row).bubble.center().toPoint();
    }
    void clickCheck(int row) { QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, checkPoint(row)); }
    // A double-click as the window system delivers it: a click, then the
    // second press as a double-click.
    void doubleClick(int row)
    {
        const QPoint at = bubblePoint(row);
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, at);
    }
    // Gives the message and not the row number, because loading an older page shifts the numbers.
    // After 50 rows are inserted above, the message of row 0 is in row 50, and only the message
    // itself shows whether the reader kept his place.
    IOSBaseItemPtr firstVisibleMessage() const { return model()->messageAt(table()->visibleRows().first); }
};

// Drags the scroll bar's thumb with the mouse past the top (or the bottom)
// of the bar and lets go there.
void dragThumb(QScrollBar *bar, bool toTop)
{
    // The scroll bar's own method for filling this option is protected, so the fields are copied
    // by hand. The style needs range, value and page step to work out where the thumb lies and how
    // long it is.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    const QRect thumb
        = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    QVERIFY(thumb.isValid());
    // The target lies 40 pixels outside the bar, so the value is held at its end whatever the
    // length of the thumb or the place where it was gripped.
    const QPoint end(thumb.center().x(), toTop ? -40 : bar->height() + 40);
    QTest::mousePress(bar, Qt::LeftButton, {}, thumb.center());
    // Proves that the press took hold of the thumb. A press on the groove would page the view
    // instead, and the moves below would then test something else.
    QVERIFY(bar->isSliderDown());
    // Half way first, so the bar passes through a position in between, as it does when a hand
    // drags it.
    QTest::mouseMove(bar, QPoint(thumb.center().x(), (thumb.center().y() + end.y()) / 2));
    QTest::mouseMove(bar, end);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, end);
}

QColor hex(const char *name)
{
    return QColor(QLatin1String(name));
}

// A text long enough to fill a bubble of the natural width on several lines.
QString longText(int n)
{
    return QStringLiteral(
        "Message %1: the train is late again, so I will take the bus to the station and walk "
        "from there; keep me a seat at the back and order me a coffee, please.")
        .arg(n);
}

// A WhatsApp group with every message kind and notice; with longTexts, also
// a long text on each side, ending in an address too long for any line.
IOSBaseSessionItemPtr everyKind(bool longTexts = false)
{
    // The order matters to the tests: everyKindShowsItsBubble reads the received colour from row 0
    // and the sent colour from row 1, so these must stay two texts, one from each side. It also
    // expects three browsable images, which are the pictures of kinds 1, 7 and 16; the video does
    // not count.
    Builder b(App::WhatsApp, QStringLiteral("Climbing Club"), QStringLiteral("120363@g.us"), true);
    IOSChatMember ann;
    ann.setName(QStringLiteral("Ann"));
    ann.setPhone(QStringLiteral("+4670555"));
    b.session->setMembers({ann});
    b.add(QStringLiteral("Who is coming on Saturday?"), true, QStringLiteral("Ann"));
    // The tags and the line break must come through unchanged: the row's text is later compared
    // with the message's own text.
    b.add(QStringLiteral("Me! <b>not bold</b>\nand a second line"), false);
    b.addPicture(picture(640, 480, QColor(200, 40, 40)), true, 1);
    b.addPicture(picture(120, 90, QColor(40, 40, 200)), false, 7);
    b.addPicture(picture(80, 80, QColor(40, 160, 40)), true, 16);
    b.addVideo(picture(160, 120, QColor(120, 60, 160)), QStringLiteral("00:14"), true);
    b.addVoice(12.6f, true);
    b.addVoice(3, false);
    b.addFile(QStringLiteral("route-map.pdf"), QStringLiteral("1.2 MB"), 4, true);
    b.addLink(QStringLiteral("Crag guide"), QStringLiteral("All routes of the north face"),
        QStringLiteral("https://example.com/crag"), false);
    b.addContact(QStringLiteral("Bo Lind"), QStringLiteral("+46 70 555 01 02"), true);
    b.addLocation(QStringLiteral("Meeting point"), QStringLiteral("Main station, north exit"), true);
    b.addCall(11, QStringLiteral("01:05"), true);
    b.addMoney(13, QStringLiteral("8.88"), QStringLiteral("Best wishes"), true);
    b.addMoney(14, QStringLiteral("200.00"), QStringLiteral("Tickets"), false);
    b.addNews(QStringLiteral("Weekly digest"), QStringLiteral("Five stories"), true);
    // Kind 5 does get a row, unlike the two after it. Those two are the difference between the
    // number of filtered messages and the number of rows.
    b.attach(b.add(QString(), true), 5);
    b.attach(b.add(QString(), true), 15); // never shown
    b.attach(b.add(QString(), true), 17); // never shown
    b.addNotice(QStringLiteral("WhatsAppNotice27"), 27, QStringLiteral("Ann"));
    // Only a sent message can show the mark for a failed delivery, so this one is sent. The
    // deleted one below is marked by the colour of its border instead.
    auto failed = b.add(QStringLiteral("Did this arrive?"), false);
    failed->setIsSendSuccess(false);
    auto deleted = b.add(QStringLiteral("This one was deleted"), true, QStringLiteral("Bo"));
    deleted->setIsDeleted(1);
    if (longTexts) {
        const QString address = QStringLiteral(" https://example.com/a/very/long/address/that/never/breaks");
        b.add(longText(1) + address, true, QStringLiteral("Ann"));
        b.add(longText(2) + address, false);
    }
    return b.finish();
}

} // namespace

// Each test builds its own conversation and pane, works it through mouse, key, wheel and scroll
// bar events or the controller's calls, and then compares messages and geometry with what was put
// in. The hooks for opening addresses and attachments are static, so they outlive a pane and are
// reset between tests.
class TestChatPane : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        installImageSource();
        // The search condition is static and main runs all suites in one process, so it is set
        // here instead of being taken as an earlier suite left it.
        KPMCommonFunction::setSearchConditionString(QString());
    }
    void cleanup()
    {
        // Runs after every test and every data row, also after a failed one. The hooks set in
        // doubleClickAttachments hold references to that test's local variables, so they must be
        // gone before anything else can call them.
        Workspace::setRecorderForTesting({});
        RightMessageViewController::setAttachmentActionForTesting({});
    }

    void everyKindShowsItsBubble()
    {
        Pane pane;
        const auto conversation = everyKind();
        pane.open(conversation);
        QTRY_VERIFY(pane.table()->isVisible());
        // Kinds 15 and 17 are left out.
        QCOMPARE(pane.model()->rowCount(), conversation->filteredContents().size() - 2);
        QCOMPARE(pane.controller.imageContents().size(), 3);

        for (int row = 0; row < pane.model()->rowCount(); ++row) {
            const RWMessageRow &r = pane.model()->rowAt(row);
            const auto message = r.message;
            // This comes before the layout and the grab because it scrolls. The image is then in
            // the same viewport coordinates as the rectangle, and every layout rectangle is moved
            // by the row's top left corner before its pixels are looked at.
            const QRect rect = pane.rowRect(row);
            const RWMessageCellLayout layout = pane.layoutOf(row);
            const QImage image = pane.table()->viewport()->grab().toImage();
            const QString what = QStringLiteral("row %1 kind %2").arg(row).arg(r.kind);
            // Three heights must agree: the one the table gives the row, the one stored in it and
            // the one worked out from the message alone. If they differed, rows would overlap or
            // leave gaps.
            QVERIFY2(rect.height() == r.height
                    && r.height == int(RightMessageViewController::calculateCellHeight(message)),
                qPrintable(what));
            // Time pill above, with its text.
            QVERIFY2(!layout.time.isEmpty(), qPrintable(what));
            const QRect time = layout.time.toRect().translated(rect.topLeft());
            QVERIFY2(hasColor(image, time, hex("#EEEEEE"), 4) && hasInk(image, time), qPrintable(what));
            // The plain text with its line breaks and no markup read.
            QCOMPARE(pane.model()->index(row).data().toString(), r.isNotice ? r.noticeText : message->text());

            if (r.isNotice) {
                QVERIFY(!layout.showBubble);
                QVERIFY(hasInk(image, layout.notice.toRect().translated(rect.topLeft())));
                QCOMPARE(layout.check.top(), layout.notice.top());
                // Received bubbles begin at x 36. A strip from there across the notice must show
                // nothing of this grey, so no outline is drawn behind the notice's text.
                QVERIFY(
                    !hasColor(image, QRect(rect.left() + 36, rect.top() + 50, 300, 10), hex("#DDDDDD"), 6));
                continue;
            }
            const QRect bubble = layout.bubble.toRect().translated(rect.topLeft());
            // Border and fill of the bubble by side and kind.
            QVERIFY2(
                near(image.pixel(bubble.center().x(), bubble.top()), RWMessageCellView::borderColor(r), 40),
                qPrintable(what));
            if (message->isDeleted())
                QCOMPARE(RWMessageCellView::borderColor(r), ColorManager::tableViewTextDeleteColor());
            // Received on the left, sent on the right.
            if (message->isReceived())
                QCOMPARE(layout.bubble.left(), 36.0);
            else
                QCOMPARE(layout.bubble.right(), qreal(pane.table()->viewport()->width() - 20));
            // The sender's name above received messages of the group.
            QCOMPARE(layout.showName, message->isReceived());
            if (layout.showName)
                QVERIFY2(hasInk(image, layout.name.toRect().translated(rect.topLeft())), qPrintable(what));
            // Not delivered.
            QCOMPARE(!layout.senderState.isEmpty(), !message->isSendSuccess() && !message->isReceived());
            if (!layout.senderState.isEmpty())
                QVERIFY(hasColor(
                    image, layout.senderState.toRect().translated(rect.topLeft()), hex("#F94747"), 40));

            // Pictures and videos take their size from the thumbnail, while the other kinds with a
            // case of their own have a fixed content size. A kind without a case gets just the
            // common checks above.
            switch (r.kind) {
            case 1:
            case 7:
            case 16:
            case 2: {
                const QImage thumb = message->attachment()->thumb();
                const QSizeF shown = KPMSizeManager::attachmentImageSize(thumb);
                QCOMPARE(layout.content.size(), shown);
                // The picture arrives from the picture loader and fills the
                // bubble (beside a video's play mark).
                const QColor colour(thumb.pixel(thumb.width() / 2, thumb.height() / 2));
                // The row is painted before its picture has been loaded, so the viewport is
                // grabbed again on each try until the colour appears. The probe lies 8 pixels
                // inside the left edge at half height, which keeps it clear of the border and of
                // the play mark.
                QTRY_VERIFY2(near(pane.table()->viewport()->grab().toImage().pixel(
                                      bubble.left() + 8, bubble.center().y()),
                                 colour, 8),
                    qPrintable(what));
                break;
            }
            case 3:
                QCOMPARE(layout.content.size(), QSizeF(172, 32));
                QVERIFY(hasInk(image, layout.audioTime.toRect().translated(rect.topLeft())));
                break;
            case 9:
                QCOMPARE(layout.content.size(), QSizeF(200, 80));
                QVERIFY(hasColor(image, bubble.adjusted(2, 2, -2, -2), Qt::white, 0));
                break;
            case 13:
            case 14:
                QCOMPARE(layout.content.size(), QSizeF(200, 75));
                QVERIFY(hasColor(image, bubble, hex("#F99D3B"), 6));
                break;
            case 6:
                QCOMPARE(layout.content.size(), QSizeF(300, 120));
                QVERIFY(hasInk(image,
                    RWMessageCellLayout::linkAddressRect(layout.content)
                        .toRect()
                        .translated(rect.topLeft())));
                break;
            case 0:
                // Attachments can have kind 0 too, so the kind alone does not make a row a text;
                // isAttachment has to be asked as well.
                if (!r.isAttachment) {
                    // Text: the sent one in the sent colour, the received one grey.
                    QVERIFY2(near(image.pixel(bubble.left() + 4, bubble.bottom() - 4),
                                 RWMessageCellView::bubbleColor(r), 6),
                        qPrintable(what));
                    QVERIFY(hasInk(image, bubble.adjusted(8, 6, -8, -6)));
                }
                break;
            default:
                break;
            }
        }
        // Sent text bubbles: green unless an iMessage; the received ones grey.
        QCOMPARE(RWMessageCellView::bubbleColor(pane.model()->rowAt(1)), hex("#CCF5D6"));
        QCOMPARE(RWMessageCellView::bubbleColor(pane.model()->rowAt(0)), hex("#F1F1F1"));
    }

    // From a pane narrower than the smallest window gives to a wide one:
    // every bubble lies between its check box and the row's end, keeps the
    // size it is given wherever it fits, and every check box takes a click.
    void bubblesFitEveryPaneWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrower than any window") << 200;
        QTest::newRow("smallest window") << 290;
        QTest::newRow("nearly roomy") << 370;
        QTest::newRow("wide") << 720;
    }
    void bubblesFitEveryPaneWidth()
    {
        QFETCH(int, width);
        Pane pane;
        // The pane gets its width before the conversation, so the rows are fitted to it from the
        // start. Changing the width of a filled pane is left to narrowingKeepsThePlace and
        // resizeFitsTheRestLater.
        pane.controller.view()->resize(width, 640);
        pane.open(everyKind(true));
        const int rowWidth = pane.table()->viewport()->width();
        QCOMPARE(pane.model()->rowWidth(), qreal(rowWidth));
        // The widest bubble a row of this width may have. It decides below which of two rules a
        // bubble must meet: keep its natural size, or become narrower.
        const qreal limit = RWMessageListModel::bubbleWidthLimit(rowWidth);
        for (int row = 0; row < pane.model()->rowCount(); ++row) {
            const RWMessageRow &r = pane.model()->rowAt(row);
            const RWMessageCellLayout layout = pane.layoutOf(row);
            const QString what = QStringLiteral("row %1 kind %2 in %3").arg(row).arg(r.kind).arg(rowWidth);
            QVERIFY2(layout.check.left() >= 0 && layout.check.right() <= rowWidth, qPrintable(what));
            // The height the table uses must be the stored one, and the stored one must be what
            // the calculation gives for the fitted bubble. A height left over from the natural
            // size would show here.
            QCOMPARE(pane.table()->visualRect(pane.model()->index(row)).height(), r.height);
            QCOMPARE(r.height, RWMessageListModel::calculateCellHeight(r));
            if (r.isNotice) {
                QVERIFY2(layout.notice.left() > layout.check.right() && layout.notice.right() <= rowWidth,
                    qPrintable(what));
                continue;
            }
            // The bubble keeps more than 4 pixels away from the check box, so that a click meant
            // for the box does not land on the bubble, even in the narrowest pane.
            QVERIFY2(layout.bubble.left() > layout.check.right() + 4, qPrintable(what));
            QVERIFY2(layout.bubble.right() <= rowWidth, qPrintable(what));
            if (!layout.audioTime.isEmpty())
                QVERIFY2(
                    layout.audioTime.left() > layout.check.right() && layout.audioTime.right() <= rowWidth,
                    qPrintable(what));
            // A voice message has 68 less room than the others. With a limit of 200 it keeps its
            // natural size up to a width of 132, and above that it must shrink although another
            // bubble of that width would still fit.
            const bool voice = r.isAttachment && r.kind == 3;
            if (r.natural.width() <= (voice ? limit - 68 : limit)) {
                // Room enough: the size it was given.
                QCOMPARE(r.bubble, r.natural);
                continue;
            }
            QVERIFY2(r.bubble.width() < r.natural.width(), qPrintable(what));
            const bool picture
                = r.isAttachment && (r.kind == 1 || r.kind == 2 || r.kind == 7 || r.kind == 16);
            // The ratio may be off by 0.02 because fitted sizes can be rounded. A picture of 200
            // by 150 has 1.333; narrowed to 150 by 112 it has 1.339 and passes, while one squeezed
            // in width alone would fail.
            if (picture) {
                // Pictures keep their proportions.
                const qreal shown = r.bubble.width() / r.bubble.height();
                const qreal given = r.natural.width() / r.natural.height();
                QVERIFY2(qAbs(shown - given) < 0.02, qPrintable(what));
            } else if (!r.isAttachment) {
                // Texts wrap within the narrower bubble: as tall or taller.
                QVERIFY2(r.bubble.height() >= r.natural.height(), qPrintable(what));
            }
        }
        if (width >= 720) {
            for (int row = 0; row < pane.model()->rowCount(); ++row)
                QCOMPARE(pane.model()->rowAt(row).bubble, pane.model()->rowAt(row).natural);
        }
        // The widest sent message is checked with its own box.
        int widest = -1;
        // Sent bubbles stand at the right and grow to the left, so the widest one comes closest to
        // the check boxes and is the likeliest to cover its own. Notices have no bubble and are
        // passed over.
        for (int row = 0; row < pane.model()->rowCount(); ++row) {
            const RWMessageRow &r = pane.model()->rowAt(row);
            if (!r.isNotice && !r.message->isReceived()
                && (widest < 0 || r.natural.width() > pane.model()->rowAt(widest).natural.width()))
                widest = row;
        }
        QVERIFY(widest >= 0);
        pane.clickCheck(widest);
        QCOMPARE(pane.model()->messageAt(widest)->isSelected(), 1);
        // One click gives one report. A second entry would mean that the click was handled twice.
        QCOMPARE(pane.delegate.states.size(), 1);
    }

    // Narrowing the pane wraps the long texts anew and keeps the newest
    // message in view; a reader in the middle keeps his place; widening it
    // again brings the rows' own heights back.
    void narrowingKeepsThePlace()
    {
        Builder b(App::Sms, QStringLiteral("Mara"), QStringLiteral("+46701234567"));
        // Every third text is long and odd numbers are received. Message 30, the last, is
        // therefore a long one, which is what lets the test expect the last row to grow when the
        // pane gets narrower. Thirty messages are fewer than a page of 50, so all of them are
        // loaded at once.
        for (int i = 1; i <= 30; ++i)
            b.add(i % 3 == 0 ? longText(i) : QStringLiteral("Message %1").arg(i), i % 2);
        Pane pane;
        pane.open(b.finish());
        RWChatTableView *table = pane.table();
        const int last = pane.model()->rowCount() - 1;
        QList<int> wideHeights;
        for (int row = 0; row <= last; ++row)
            wideHeights << pane.model()->rowAt(row).height;
        QCOMPARE(table->verticalScrollBar()->value(), table->verticalScrollBar()->maximum());

        pane.controller.view()->resize(260, 640);
        QTRY_COMPARE(pane.model()->rowWidth(), qreal(table->viewport()->width()));
        QVERIFY(pane.model()->rowAt(last).height > wideHeights.at(last));
        // The top of the last row is the sum of all heights before it, so this fails if even one
        // row still counts with its old height in the table's sums.
        QCOMPARE(table->contentHeight(), table->rowTop(last) + pane.model()->rowAt(last).height);
        // All rows above have grown, so the old scroll value would now show an older message. A
        // pane that stood at the end must be moved to the new end.
        QCOMPARE(table->verticalScrollBar()->value(), table->verticalScrollBar()->maximum());
        QCOMPARE(table->visibleRows().second, last);

        // In the middle: the row at the top stays at the top.
        table->scrollTo(pane.model()->index(10), QAbstractItemView::PositionAtTop);
        QCOMPARE(table->visibleRows().first, 10);
        pane.controller.view()->resize(720, 640);
        QTRY_COMPARE(pane.model()->rowWidth(), qreal(table->viewport()->width()));
        QCOMPARE(table->visibleRows().first, 10);
        // The scroll bar counts pixels from the top of the content, so row 10 being exactly at the
        // top means that the value equals the row's top. The row must not only be visible but
        // unshifted.
        QCOMPARE(qint64(table->verticalScrollBar()->value()), table->rowTop(10));
        for (int row = 0; row <= last; ++row)
            QCOMPARE(pane.model()->rowAt(row).height, wideHeights.at(row));
    }

    // With more rows loaded than are fitted at once, a resize fits the rows
    // on screen before it returns and the others from the event loop: the
    // reader keeps his place meanwhile, a page loaded meanwhile is fitted
    // too, and in the end every row has the height of its new width.
    void resizeFitsTheRestLater_data()
    {
        QTest::addColumn<bool>("atEnd");
        QTest::addColumn<bool>("pageMeanwhile");
        QTest::newRow("newest message in view") << true << false;
        QTest::newRow("reader in the middle") << false << false;
        QTest::newRow("older page loaded meanwhile") << false << true;
    }
    void resizeFitsTheRestLater()
    {
        QFETCH(bool, atEnd);
        QFETCH(bool, pageMeanwhile);
        Builder b(App::Sms, QStringLiteral("Mara"), QStringLiteral("+46701234567"));
        // With pages of 50, the loop below goes from 50 loaded messages to 1150 in 22 steps and
        // leaves one full page. That page is the one loaded during the refit in the last data row,
        // which brings the count to 1200.
        const int count = 1200;
        for (int i = 1; i <= count; ++i)
            b.add(i % 3 == 0 ? longText(i) : QStringLiteral("Message %1").arg(i), i % 2);
        Pane pane;
        pane.open(b.finish());
        RWChatTableView *table = pane.table();
        QScrollBar *bar = table->verticalScrollBar();
        // Load all but the oldest page; then the rows are many more than
        // those fitted at once.
        while (pane.model()->messageCount() < count - 50)
            bar->triggerAction(QAbstractSlider::SliderToMinimum);
        const int middle = pane.model()->rowCount() / 2;
        if (atEnd)
            table->scrollToEnd();
        else
            table->scrollTo(pane.model()->index(middle), QAbstractItemView::PositionAtTop);
        // Paints at once instead of when the event loop next runs, so the pane has drawn its rows
        // at the old width before it is resized.
        table->viewport()->repaint();

        pane.controller.view()->resize(260, 640);
        // Nothing from here to the check of isRefitting may run the event loop, not even a QTRY
        // macro: the remaining rows are fitted from there, and the state under test could be over
        // already.
        const qreal width = table->viewport()->width();
        QCOMPARE(pane.model()->rowWidth(), width);
        QVERIFY(pane.model()->isRefitting());
        const auto [first, last] = table->visibleRows();
        // fittedFor is the width a row was last fitted to. For the rows on screen it must be the
        // new width already, otherwise the next paint would show bubbles of the old size.
        for (int row = first; row <= last; ++row)
            QCOMPARE(pane.model()->rowAt(row).fittedFor, width);
        if (pageMeanwhile) {
            const IOSBaseItemPtr top = pane.firstVisibleMessage();
            // The page is loaded by a direct call, because going there with the scroll bar would
            // take the reader to the top, and his place is what is being checked.
            pane.controller.delayMethod();
            QCOMPARE(pane.model()->messageCount(), count);
            QCOMPARE(pane.firstVisibleMessage(), top);
        }
        // Remembered only now, after the page may have been inserted, and compared once all rows
        // have their new heights. The heights above the reader change in the meantime, so the
        // scroll value has to move along with them.
        const IOSBaseItemPtr topMessage = pane.firstVisibleMessage();
        QTRY_VERIFY(!pane.model()->isRefitting());
        // Adds the heights up independently of the table. Rows of 60 and 80 must have their tops
        // at 0 and 60 and a content height of 140; a wrong sum anywhere puts every later row in
        // the wrong place.
        qint64 height = 0;
        for (int row = 0; row < pane.model()->rowCount(); ++row) {
            const RWMessageRow &r = pane.model()->rowAt(row);
            QCOMPARE(r.fittedFor, width);
            QCOMPARE(r.height, RWMessageListModel::calculateCellHeight(r));
            QCOMPARE(table->rowTop(row), height);
            height += r.height;
        }
        QCOMPARE(table->contentHeight(), height);
        if (atEnd)
            QCOMPARE(bar->value(), bar->maximum());
        else
            QCOMPARE(pane.firstVisibleMessage(), topMessage);
    }

    void textIsPlainAndKeepsLines()
    {
        Builder b(App::Sms, QStringLiteral("Bob"), QStringLiteral("12345"));
        b.add(QStringLiteral("<img src=x onerror=alert(1)> &amp;\nline two\nline three"), true);
        b.add(QStringLiteral("one line"), true);
        Pane pane;
        pane.open(b.finish());
        QCOMPARE(pane.model()->index(0).data().toString(),
            QStringLiteral("<img src=x onerror=alert(1)> &amp;\nline two\nline three"));
        const qreal threeLines = pane.model()->rowAt(0).bubble.height();
        const qreal oneLine = pane.model()->rowAt(1).bubble.height();
        // A bubble is its lines plus 16 of padding. If one line gives 33, a line is 17 high, and
        // three lines must give at least 3 * 17 + 16 - 2 = 65. The 2 allows for rounding.
        QVERIFY(threeLines >= 3 * (oneLine - 16) + 16 - 2);
        // The header names the other party as text.
        QTextDocument header;
        // The label holds rich text, so it is read back through a document to get what the user
        // sees. A name containing tags comes back whole only if it was escaped when the header was
        // put together.
        header.setHtml(pane.controller.senderNameTextView()->text());
        QCOMPARE(header.toPlainText(), QStringLiteral("To: Bob(12345)"));

        Builder hostile(App::Sms, QStringLiteral("<b>Eve</b>"), QStringLiteral("9"));
        hostile.add(QStringLiteral("x"), true);
        // The same pane is opened again, which also shows that the header follows the new
        // conversation and keeps nothing of the one before.
        pane.open(hostile.finish());
        header.setHtml(pane.controller.senderNameTextView()->text());
        QCOMPARE(header.toPlainText(), QStringLiteral("To: <b>Eve</b>(9)"));

        // A WhatsApp group whose member list holds only the phone's owner is
        // headed by its own name.
        Builder group(App::WhatsApp, QStringLiteral("Hikers"), QStringLiteral("5678-11@g.us"), true);
        IOSChatMember owner;
        owner.setIdentifier(QStringLiteral("15550100@s.whatsapp.net"));
        owner.setPhone(QStringLiteral("15550100"));
        group.session->setMembers({owner});
        group.add(QStringLiteral("hi all"), true, QStringLiteral("Ann"));
        pane.open(group.finish());
        header.setHtml(pane.controller.senderNameTextView()->text());
        // A group is headed by its name alone, without the identifier in brackets that follows the
        // name of a single person above.
        QCOMPARE(header.toPlainText(), QStringLiteral("To: Hikers"));
    }

    void pagesWithTheScrollBar()
    {
        Pane pane;
        const auto conversation = textConversation(1000);
        pane.open(conversation);
        // Counted with one page loaded and again with all 1000 messages. The number must not
        // change: rows are painted, and a widget for each would make long conversations slow.
        const int widgets = pane.controller.view()->findChildren<QWidget *>().size();
        QCOMPARE(pane.model()->rowCount(), 50);
        // Only the newest page is loaded at first, which is items 950 to 999 of the whole list.
        QCOMPARE(pane.controller.contents(), pane.controller.totalContents().mid(950));
        QCOMPARE(pane.table()->visibleRows().second, 49); // the newest message shows
        QScrollBar *bar = pane.table()->verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());

        for (int loaded = 100; loaded <= 1000; loaded += 50) {
            // The old first message moves from row 0 to row 50 when a page is inserted above it.
            // Keeping it in view also takes the slider away from its minimum, which is what allows
            // the next move to the minimum to load another page.
            const IOSBaseItemPtr top = pane.model()->messageAt(0);
            bar->triggerAction(QAbstractSlider::SliderToMinimum);
            QCOMPARE(pane.model()->rowCount(), loaded);
            // The message that was at the top still is: the reader keeps his place.
            QCOMPARE(pane.firstVisibleMessage(), top);
        }
        QCOMPARE(pane.controller.contents(), pane.controller.totalContents());
        // With everything loaded, going to the top once more must neither add rows nor move the
        // view.
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        QCOMPARE(pane.model()->rowCount(), 1000);
        QCOMPARE(pane.firstVisibleMessage(), conversation->filteredContents().first());
        // No widget per message.
        QCOMPARE(pane.controller.view()->findChildren<QWidget *>().size(), widgets);
    }

    void pagesWithKeys()
    {
        Pane pane;
        pane.open(textConversation(1000));
        // Keys go to the widget that has the focus, and the paging keys are the table's.
        pane.table()->setFocus();
        // Page Up walks towards the top; each arrival at the top loads a page.
        int presses = 0;
        // The limit of 200 presses ends the loop if the keys do nothing; the comparison after it
        // then fails instead of the test hanging.
        while (pane.model()->rowCount() < 100 && presses < 200) {
            QTest::keyClick(pane.table(), Qt::Key_PageUp);
            ++presses;
        }
        QCOMPARE(pane.model()->rowCount(), 100);
        // More than one press shows that Page Up went through the rows by screens and did not jump
        // straight to the top.
        QVERIFY(presses > 1);
        // Home goes to the top at once and loads the next page each time.
        for (int loaded = 150; loaded <= 1000; loaded += 50) {
            QTest::keyClick(pane.table(), Qt::Key_Home);
            QCOMPARE(pane.model()->rowCount(), loaded);
        }
        QTest::keyClick(pane.table(), Qt::Key_Home);
        QCOMPARE(pane.model()->rowCount(), 1000);
        QCOMPARE(pane.table()->visibleRows().first, 0);
        // Down and End move back towards the newest message.
        QTest::keyClick(pane.table(), Qt::Key_End);
        QCOMPARE(pane.table()->visibleRows().second, 999);
    }

    void pagingEdges_data()
    {
        QTest::addColumn<IOSBaseItemPtr>("conversation");
        QTest::addColumn<QList<int>>("pages"); // rows loaded after opening and after each scroll to the top
        QTest::addColumn<int>("firstShown"); // message number (1-based) at the top after the last page

        QTest::newRow("empty") << IOSBaseItemPtr(textConversation(0)) << QList<int> {0, 0} << 0;
        {
            // The session holds two messages but no row can be made of them. Opening it and
            // scrolling up must cope with an empty table just as in a conversation without
            // messages.
            Builder b(App::WeChat, QStringLiteral("Li Wei"), QStringLiteral("wxid_1"));
            b.attach(b.add(QString(), true), 15);
            b.attach(b.add(QString(), true), 17);
            QTest::newRow("only hidden kinds") << IOSBaseItemPtr(b.finish()) << QList<int> {0, 0} << 0;
        }
        QTest::newRow("exactly 50") << IOSBaseItemPtr(textConversation(50)) << QList<int> {50, 50} << 1;
        // The second page is full, the third brings only the remaining 20, and another scroll to
        // the top brings nothing.
        QTest::newRow("120") << IOSBaseItemPtr(textConversation(120)) << QList<int> {50, 100, 120, 120} << 1;
    }
    void pagingEdges()
    {
        QFETCH(IOSBaseItemPtr, conversation);
        QFETCH(QList<int>, pages);
        QFETCH(int, firstShown);
        Pane pane;
        pane.open(conversation);
        QCOMPARE(pane.model()->rowCount(), pages.first());
        const auto all = item_cast<IOSBaseSessionItem>(conversation)->filteredContents();
        for (int i = 1; i < pages.size(); ++i) {
            const IOSBaseItemPtr top = pane.model()->messageAt(0);
            pane.table()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
            // Where the slider action loaded nothing, one wheel notch upwards (an angle of 120) is
            // sent as well. The bar is at its minimum and its value cannot change, so this is a
            // separate way of asking for an older page, and the count must still be the expected
            // one afterwards.
            QWheelEvent wheel(QPointF(10, 10), pane.table()->viewport()->mapToGlobal(QPointF(10, 10)),
                QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            if (pane.model()->rowCount() == pages.at(i - 1))
                QApplication::sendEvent(pane.table()->viewport(), &wheel); // scrolling up at the very top
            QCOMPARE(pane.model()->rowCount(), pages.at(i));
            // Four entries mean the row with 120 messages. After opening, its first loaded message
            // is 120 - 50 + 1 = 71, and it must still be the first visible one once the page of 51
            // to 70 and before has been inserted.
            if (pages.at(i) > pages.at(i - 1) && i == 1 && pages.size() == 4)
                QCOMPARE(pane.firstVisibleMessage(), top); // message 71 stays in view
        }
        // firstShown counts from 1, and 0 stands for a conversation in which no message shows.
        if (firstShown > 0)
            QCOMPARE(pane.model()->messageAt(0), all.at(firstShown - 1));
    }

    void jumpsToEitherEnd_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("drag"); // the thumb dragged to the end; else Ctrl+Home / Ctrl+End

        QTest::newRow("1000, thumb") << 1000 << true;
        QTest::newRow("1000, keys") << 1000 << false;
        QTest::newRow("30, thumb") << 30 << true;
        QTest::newRow("empty, keys") << 0 << false;
    }
    void jumpsToEitherEnd()
    {
        QFETCH(int, count);
        QFETCH(bool, drag);
        Pane pane;
        const auto conversation = textConversation(count);
        pane.open(conversation);
        pane.table()->setFocus();
        const IOSItemList all = pane.controller.totalContents();
        QCOMPARE(all.size(), count);
        QScrollBar *bar = pane.table()->verticalScrollBar();
        // Both ways of jumping go through this, so the same expectations are checked for the thumb
        // and for the keys.
        const auto jump = [&](bool toStart) {
            if (drag)
                dragThumb(bar, toStart);
            else
                QTest::keyClick(pane.table(), toStart ? Qt::Key_Home : Qt::Key_End, Qt::ControlModifier);
        };
        // A jump shows one page, or the whole conversation if that is shorter: 50 for 1000
        // messages, 30 for 30, none for an empty one.
        const qsizetype page = qMin<qsizetype>(count, 50);

        // The first message at once, at the top, however long the conversation.
        jump(true);
        // The loaded part is replaced by the first page instead of being extended up to it. With
        // 1000 messages 50 rows are loaded after the jump, not 1000, so its cost does not grow
        // with the conversation.
        QCOMPARE(pane.controller.contents(), all.mid(0, page));
        QCOMPARE(pane.controller.firstLoaded(), 0);
        if (count > 0) {
            QCOMPARE(pane.table()->visibleRows().first, 0);
            QCOMPARE(pane.firstVisibleMessage(), all.first());
        }
        // The key moves the current row along, so that arrow keys go on from the place shown. This
        // is checked for the keys only, as dragging the thumb is plain scrolling.
        if (!drag && count > 0)
            QCOMPARE(pane.table()->currentIndex().row(), 0);
        // A second jump to where the pane is changes nothing.
        jump(true);
        QCOMPARE(pane.controller.contents(), all.mid(0, page));

        // Arriving at the bottom loads the next 50 below (the scroll bar's
        // Scroll to Bottom, then End); the reader stays where he arrived.
        for (const qsizetype loaded : {qMin<qsizetype>(count, 100), qMin<qsizetype>(count, 150)}) {
            // With 1000 messages the turns load up to 100 and then 150. With 30 or fewer both
            // turns expect the rows that are already there. The last message before the load must
            // still be the lowest visible one after it, since new rows below must not pull the
            // reader down.
            const int before = pane.model()->rowCount();
            const IOSBaseItemPtr last = pane.model()->messageAt(before - 1);
            if (loaded == qMin<qsizetype>(count, 100))
                bar->triggerAction(QAbstractSlider::SliderToMaximum);
            else
                QTest::keyClick(pane.table(), Qt::Key_End);
            QCOMPARE(pane.controller.contents(), all.mid(0, loaded));
            if (count > 0)
                QCOMPARE(pane.model()->messageAt(pane.table()->visibleRows().second), last);
        }

        // The newest messages at once, the newest at the bottom.
        jump(false);
        // The loaded part is replaced once more, now by the newest page: for 1000 messages items
        // 950 to 999, without the 800 between that page and the 150 loaded from the start.
        QCOMPARE(pane.controller.contents(), all.mid(count - page));
        if (count > 0) {
            QCOMPARE(pane.table()->visibleRows().second, pane.model()->rowCount() - 1);
            QCOMPARE(bar->value(), bar->maximum());
        }
        // Scrolling up from there inserts older pages, 50 at a time, and the
        // message at the top stays in view.
        for (qsizetype loaded = qMin<qsizetype>(count, 100); loaded <= qMin<qsizetype>(count, 200);
             loaded += 50) {
            // For 1000 messages the loaded part starts at 900, then 850, then 800. For 30 messages
            // or none the loop makes a single turn, in which nothing can be loaded and the
            // contents must stay as they are.
            const IOSBaseItemPtr top = pane.model()->messageAt(0);
            bar->triggerAction(QAbstractSlider::SliderToMinimum);
            QCOMPARE(pane.controller.contents(), all.mid(count - loaded));
            if (count > 0)
                QCOMPARE(pane.firstVisibleMessage(), top);
        }
    }

    void checksFollowTheWholeConversation()
    {
        Pane pane;
        const auto conversation = textConversation(120);
        pane.open(conversation);
        // 120 messages with 50 loaded leave 70 that have no row. The check state must take these
        // into account although the table knows nothing of them.
        QCOMPARE(pane.model()->rowCount(), 50);
        const int last = pane.model()->rowCount() - 1;

        pane.clickCheck(last);
        // One checked message out of 120 is reported as -1, some. The conversation item takes the
        // same state, so both are compared after each click.
        QCOMPARE(pane.delegate.states, QList<qint64> {-1});
        QCOMPARE(pane.model()->messageAt(last)->isSelected(), 1);
        QCOMPARE(conversation->isSelected(), -1);
        pane.clickCheck(last);
        QCOMPARE(pane.delegate.states.last(), 0);
        QCOMPARE(conversation->isSelected(), 0);

        // Every loaded message checked is still "some": 70 are not loaded.
        for (int row = 0; row < 50; ++row)
            pane.controller.cellCheckBtnAction(row, 1);
        QCOMPARE(pane.delegate.states.last(), -1);
        // Load the rest and check them: now all.
        while (pane.model()->rowCount() < 120)
            pane.table()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
        // Loading put the 70 older messages in rows 0 to 69 and moved the checked ones to rows 70
        // to 119. The loop checks 69 of the 70 and leaves row 69 out, so the state must still be
        // some, and the click on that row makes it all.
        for (int row = 0; row < 69; ++row)
            pane.controller.cellCheckBtnAction(row, 1);
        QCOMPARE(pane.delegate.states.last(), -1);
        pane.clickCheck(69);
        QCOMPARE(pane.delegate.states.last(), 1);
        QCOMPARE(conversation->isSelected(), 1);

        // The type's check box: every message follows, loaded or not.
        pane.controller.updateSelectionState(0);
        for (const auto &message : conversation->filteredContents())
            QCOMPARE(message->isSelected(), 0);
        pane.clickCheck(5);
        QCOMPARE(pane.delegate.states.last(), -1);

        // While the scan runs the check boxes take no clicks.
        pane.delegate.parsing = true;
        // The number of reports is compared after the click too, because a refused click must
        // neither change the message nor tell the delegate anything.
        const int reports = pane.delegate.states.size();
        pane.clickCheck(6);
        QCOMPARE(pane.model()->messageAt(6)->isSelected(), 0);
        QCOMPARE(pane.delegate.states.size(), reports);
    }

    void hiddenTimeWithinSeconds()
    {
        Pane pane;
        const auto conversation = textConversation(4); // 97 seconds apart
        pane.open(conversation);
        const auto all = conversation->filteredContents();
        QVERIFY(!pane.controller.hiddenTime(all.at(0), 300)); // nothing before
        // The calls depend on each other, so their order must stay. The gap of 97 seconds is
        // within 100 here, so the time is hidden. The next call allows only 60, so that time is
        // shown and its date becomes the one to measure from.
        QVERIFY(pane.controller.hiddenTime(all.at(1), 100));
        QVERIFY(!pane.controller.hiddenTime(all.at(2), 60)); // stores its date
        // Measured from the date stored by the call before, the gap is exactly 97, and a gap equal
        // to the limit still hides. From message 1 it would be 194 and from message 0 it would be
        // 291, and neither would hide.
        QVERIFY(pane.controller.hiddenTime(all.at(3), 97));
        QVERIFY(!pane.controller.hiddenTime(all.at(0), 1000)); // the first message never hides
    }

    void checkBoxShowsItsState()
    {
        Pane pane;
        pane.open(textConversation(3));
        const QRect rect = pane.rowRect(1);
        const QRect check = pane.layoutOf(1).check.toRect().translated(rect.topLeft());
        // Only the box is cut out, so a change elsewhere in the row cannot make the images differ.
        // clickCheck scrolls to the same row, which is in its place already, so the same cut-out
        // is valid after the click.
        const QImage before = pane.table()->viewport()->grab().toImage().copy(check);
        pane.clickCheck(1);
        const QImage after = pane.table()->viewport()->grab().toImage().copy(check);
        QVERIFY(before != after);
    }

    void messageWithTextAndSeveralAttachments()
    {
        // A message with a text and three pictures: a bubble for each
        // picture, then the text; the browser pages through all three.
        Builder b(App::Sms, QStringLiteral("Ann"), QStringLiteral("+15550100"));
        b.add(QStringLiteral("before"), true);
        auto message = b.add(QStringLiteral("Holiday pictures"), true);
        const QList<QColor> colors = {Qt::red, Qt::green, Qt::blue};
        IOSItemList parts;
        for (const QColor &color : colors) {
            auto a = std::make_shared<IOSChatAttachmentItem>();
            a->setType(1);
            a->setName(QStringLiteral("IMG_%1.JPG").arg(parts.size()));
            // The widths are 60, 70 and 80, as the size is read before the part is appended. They
            // identify the pictures later on, where only the picture itself can be asked for.
            a->setThumb(picture(60 + 10 * int(parts.size()), 40, color));
            parts.append(a);
        }
        message->setIsAttachment(true);
        message->setAttachments(parts);
        // Besides the list a message carries one single attachment, which is set to the first of
        // the list here. Code that looked only at that one would show one picture instead of
        // three.
        message->setAttachment(item_cast<IOSChatAttachmentItem>(parts.constFirst()));
        Pane pane;
        pane.open(b.finish());

        // One row for the first message, three for the pictures and one for the text make five,
        // although there are just two messages. Row numbers and message numbers are therefore
        // different things in this model.
        QCOMPARE(pane.model()->rowCount(), 5);
        QCOMPARE(pane.model()->messages().size(), 2);
        QCOMPARE(pane.controller.imageContents().size(), 3);
        for (int row = 1; row <= 3; ++row) {
            QCOMPARE(pane.model()->messageAt(row), IOSBaseItemPtr(message));
            QCOMPARE(
                pane.model()->rowAt(row).attachment, item_cast<IOSChatAttachmentItem>(parts.at(row - 1)));
            QCOMPARE(pane.model()->contentAt(row).picture.width(), 60 + 10 * (row - 1));
        }
        QCOMPARE(pane.model()->data(pane.model()->index(4), Qt::DisplayRole).toString(),
            QStringLiteral("Holiday pictures"));
        QVERIFY(!pane.model()->rowAt(4).isAttachment);

        // Double-clicking the second picture opens the browser on it.
        quint64 index = 99;
        // Must be set before the double-click, since the browser's window is modal and has to be
        // closed from inside this block for the test to go on. The index starts at 99, which no
        // picture here has, so a browser that did not open is noticed.
        whenModal([&](QWidget *) {
            index = pane.controller.imageBrowser()->currentIndex();
            pane.controller.closeButtonClick();
        });
        pane.doubleClick(2);
        QCOMPARE(index, quint64(1));
        QCOMPARE(pane.controller.getDisplayImageWithIndex(2).width(), 80);

        // One check box for the whole message.
        const int before = message->isSelected();
        pane.clickCheck(3);
        QCOMPARE(message->isSelected(), before == 1 ? 0 : 1);
        QCOMPARE(pane.model()->data(pane.model()->index(1), Qt::CheckStateRole).value<Qt::CheckState>(),
            before == 1 ? Qt::Unchecked : Qt::Checked);
    }

    void doubleClickPictureOpensTheBrowser()
    {
        // The third picture is at the end; the first two are not loaded yet.
        Builder b(App::WhatsApp, QStringLiteral("Ann"), QStringLiteral("4670555@s.whatsapp.net"));
        b.addPicture(picture(50, 50, Qt::red), true);
        b.addPicture(picture(50, 50, Qt::green), true, 7);
        // Two pictures, 60 texts and a picture make 63 messages, of which the last 50 are loaded.
        // The first two pictures have no row, yet the browser must count them, so the third has
        // index 2 of 3.
        for (int i = 0; i < 60; ++i)
            b.add(QStringLiteral("text %1").arg(i), i % 2);
        const auto third = b.addPicture(picture(90, 60, Qt::blue), false, 16);
        Pane pane;
        pane.open(b.finish());
        QCOMPARE(pane.controller.imageContents().size(), 3);

        bool shown = false;
        quint64 index = 99;
        quint64 count = 0;
        QSize shownSize;
        whenModal([&](QWidget *window) {
            // The window must be visible and also be the very one the controller calls its preview
            // window, so that another modal dialog coming up cannot pass for the browser.
            shown = window->isVisible() && window->objectName() == QLatin1String("PreViewWindowController")
                && window == pane.controller.previewWindow();
            QKImageBrowser *browser = pane.controller.imageBrowser();
            index = browser->currentIndex();
            count = pane.controller.numberOfImagesInBrowser(browser);
            // The browser shows the attachment's picture once it has loaded.
            QTRY_VERIFY(!browser->isLoading());
            shownSize = browser->image().size();
            pane.controller.closeButtonClick();
        });
        const int row = pane.model()->rowCount() - 1;
        QCOMPARE(pane.model()->messageAt(row), IOSBaseItemPtr(third));
        pane.doubleClick(row);
        QVERIFY(shown);
        QCOMPARE(index, quint64(2));
        QCOMPARE(count, quint64(3));
        QCOMPARE(shownSize, QSize(90, 60));
        QTRY_VERIFY(!pane.controller.previewWindow() || !pane.controller.previewWindow()->isVisible());
        // The display picture of an index comes from the attachment.
        QCOMPARE(pane.controller.getDisplayImageWithIndex(2).size(), QSize(90, 60));
        // Index 3 is one past the last picture and gives a null image.
        QVERIFY(pane.controller.getDisplayImageWithIndex(3).isNull());
    }

    void displayPictureFallsBackToTheThumbnail()
    {
        // A local file that is no picture (cut short, or another format) must
        // not hide the attachment's thumbnail.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString broken = dir.filePath(QStringLiteral("IMG_4001.JPG"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a picture") > 0);
        // Closed before the pane looks at it, so that the text has really been written to disk.
        // The file then exists and can be opened but not decoded, which is a different case from a
        // missing file.
        file.close();
        Builder b(App::WhatsApp, QStringLiteral("Ann"), QStringLiteral("4670555@s.whatsapp.net"));
        const auto message = b.addPicture(picture(40, 30, Qt::red), true);
        message->attachment()->setLocalPath(broken);
        Pane pane;
        pane.open(b.finish());
        QCOMPARE(pane.controller.getDisplayImageWithIndex(0).size(), QSize(40, 30));
    }

    void doubleClickAttachments_data()
    {
        // The words video, voice, file and text each select a kind of message in the test; any
        // other value is taken as the address of a link.
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("action"); // hook action, "url:<address>", or "" for nothing
        QTest::newRow("video plays") << "video"
                                     << "play";
        QTest::newRow("voice plays") << "voice"
                                     << "play";
        QTest::newRow("file asks for export") << "file"
                                              << "preview";
        // The address is handed on in readable form, with %20 turned into a space, so the expected
        // text differs from what the link holds.
        QTest::newRow("http link opens") << "http://example.com/a%20b"
                                         << "url:http://example.com/a b";
        QTest::newRow("address that is no URL does not") << "http://exa mple.com/"
                                                         << "";
        QTest::newRow("https link opens") << "https://example.com/route?x=1"
                                          << "url:https://example.com/route?x=1";
        QTest::newRow("mailto opens") << "mailto:club@example.com"
                                      << "url:mailto:club@example.com";
        QTest::newRow("javascript does not") << "javascript:alert(1)"
                                             << "";
        QTest::newRow("file address does not") << "file:///etc/passwd"
                                               << "";
        QTest::newRow("custom scheme does not") << "smb://server/share"
                                                << "";
        QTest::newRow("no scheme does not") << "example.com"
                                            << "";
        // The text of this message is itself a web address. A double-click must still do nothing,
        // because only link attachments are opened.
        QTest::newRow("text does nothing") << "text"
                                           << "";
    }
    void doubleClickAttachments()
    {
        QFETCH(QString, what);
        QFETCH(QString, action);
        Builder b(App::Sms, QStringLiteral("Bob"), QStringLiteral("12345"));
        // Puts the message under test in row 1, so that an action on the wrong row finds a plain
        // text and does nothing.
        b.add(QStringLiteral("before"), true);
        IOSBaseSingleItemPtr message;
        if (what == QLatin1String("video"))
            message = b.addVideo(picture(100, 80, Qt::gray), QStringLiteral("00:14"), true);
        else if (what == QLatin1String("voice"))
            message = b.addVoice(7, false);
        else if (what == QLatin1String("file"))
            message = b.addFile(QStringLiteral("a.zip"), QStringLiteral("3 KB"), 0, true);
        else if (what == QLatin1String("text"))
            message = b.add(QStringLiteral("https://example.com"), true);
        else
            message = b.addLink(QStringLiteral("Title"), QStringLiteral("Summary"), what, true);
        Pane pane;
        pane.open(b.finish());

        // Both hooks write to this one list. The comparison therefore catches a missing action, a
        // second one and one that took the wrong way, such as a file opened as an address.
        QStringList seen;
        Workspace::setRecorderForTesting([&](const QString &kind, const QString &target) {
            seen << kind + QLatin1Char(':') + target;
            // Reports the address as dealt with. The entries have the form kind, colon, target,
            // which is how the expected column is written.
            return true;
        });
        RightMessageViewController::setAttachmentActionForTesting(
            [&](const QString &name, const IOSBaseItemPtr &attachment) {
                QCOMPARE(attachment, IOSBaseItemPtr(message->attachment()));
                seen << name;
            });
        pane.doubleClick(1);
        // The double-click consists of a click and a second press, yet at most one action may come
        // of both.
        QCOMPARE(seen, action.isEmpty() ? QStringList() : QStringList {action});

        // A click on a link's address line opens it the same way.
        if (what.contains(QLatin1Char(':')) && what != QLatin1String("video")) {
            // Entries from the double-click are dropped, so the list holds what the single click
            // alone causes. An address without a colon, such as example.com, does not get here.
            seen.clear();
            const QRect rect = pane.rowRect(1);
            // The address line is given relative to the row, like the other layout rectangles, and
            // is worked out from the bubble's content. A refused address must be refused here as
            // well, so this way is held to the same expectation.
            const QPoint at = rect.topLeft()
                + RWMessageCellLayout::linkAddressRect(pane.layoutOf(1).content).center().toPoint();
            QTest::mouseClick(pane.table()->viewport(), Qt::LeftButton, {}, at);
            QCOMPARE(seen, action.isEmpty() ? QStringList() : QStringList {action});
        }
    }
};

// Runs the pane tests in the application that main created. The value is 0 only if all of them
// passed.
int runPaneTests(int argc, char *argv[])
{
    TestChatPane test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chatpane.moc"
