// The frame-based chat row (message record, frames, cell) and the number
// counter animation.

#include "ResultViews/RWChatCategory.h"
#include "ResultViews/RWChatModel.h"
#include "ResultViews/RWCounterEngine.h"
#include "ResultViews/RWMessage.h"
#include "ResultViews/RWMessageBubbleView.h"
#include "ResultViews/RWMessageCell.h"
#include "ResultViews/RWMessageFrame.h"
#include "AppShared/FontManager.h"
#include "Controls/QKCheckBoxBtn.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

// Fills only what the layout of a text row needs. From 0 is placed as a sent message at the right,
// 1 as a received one at the left, and with the default status 1 textFrames expects no status line
// for a received text.
std::shared_ptr<RWMessage> textMessage(const QString &text, qint64 from, qint64 status = 1)
{
    auto m = std::make_shared<RWMessage>();
    m->type = 0;
    m->from = from;
    m->status = status;
    m->strContent = text;
    return m;
}

} // namespace

class TestChatFrames : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void setWithDict()
    {
        // The time is shown relative to now, so the clock is pinned: with 14 May 2024, 20:00 UTC,
        // the message from 15:07:09 that day must read "Today PM 03:07". Without this the expected
        // text would depend on the day of the run.
        RWMessage::setNowForTesting(QDateTime(QDate(2024, 5, 14), QTime(20, 0), Qt::UTC));
        RWMessage text;
        text.setWithDict({{"strIcon", "i"}, {"strName", "Ann"}, {"strId", "7"},
            {"strTime", "2024-05-14 15:07:09"}, {"from", 1}, {"type", 0}, {"strContent", "hello"}});
        QCOMPARE(text.strName, QStringLiteral("Ann"));
        QCOMPARE(text.strTime, QStringLiteral("Today PM 03:07"));
        QCOMPARE(text.from, 1);
        QCOMPARE(text.type, 0);
        QCOMPARE(text.strContent, QStringLiteral("hello"));

        RWMessage voice;
        voice.setWithDict({{"type", 2}, {"voice", QByteArray("abc")}, {"strVoiceTime", "4"}});
        QCOMPARE(voice.type, 2);
        QCOMPARE(voice.voice, QByteArray("abc"));
        QCOMPARE(voice.strVoiceTime, QStringLiteral("4"));

        RWMessage other;
        // The type starts at 9, a number the dictionary does not hold, so the check below can tell
        // a type left alone from one that was written.
        other.type = 9;
        other.setWithDict({{"type", 5}, {"strContent", "x"}});
        QCOMPARE(other.type, 9); // an unknown type sets nothing more
        QVERIFY(other.strContent.isEmpty());
        // The test clock is set on the class and shared by all messages, so it is handed back a
        // default value before other tests run.
        RWMessage::setNowForTesting({});
    }

    void displayTime_data()
    {
        // The rows assume now is 14 May 2024. That day and its two neighbours get a word, other
        // days a date. The hours are named as well: 03 is Dawn, 07 and 09 are AM, 12 and 18 are
        // PM, 23 is Night.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("today dawn") << "2024-05-14 03:04:00"
                                    << "Today Dawn 03:04";
        QTest::newRow("yesterday morning") << "2024-05-13 09:30:00"
                                           << "Yesterday AM 09:30";
        // The afternoon hour is the 24-hour one less 12, so noon shows as 00:00 and 23:45 as
        // 11:45. The 59 seconds are dropped, not rounded up.
        QTest::newRow("tomorrow noon") << "2024-05-15 12:00:59"
                                       << "Tomorrow PM 00:00";
        // Two days back gets the full date although the year is the current one, while the
        // February row below, further back in the same year, shows just month and day.
        QTest::newRow("two days ago night") << "2024-05-12 23:45:00"
                                            << "2024-05-12 Night 11:45";
        QTest::newRow("same year") << "2024-02-01 18:10:00"
                                   << "02.01 PM 06:10";
        QTest::newRow("other year") << "2019-12-31 07:05:00"
                                    << "2019-12-31 AM 07:05";
        // Anything after the seconds is ignored: fraction and zone give the same result as the
        // plain text two rows up.
        QTest::newRow("longer text") << "2024-02-01 18:10:00.123 +0000"
                                     << "02.01 PM 06:10";
        QTest::newRow("not a date") << "yesterday"
                                    << "";
    }
    void displayTime()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        RWMessage::setNowForTesting(QDateTime(QDate(2024, 5, 14), QTime(20, 0), Qt::UTC));
        QCOMPARE(RWMessage::changeTheDateString(text), shown);
        RWMessage::setNowForTesting({});
    }

    // The label shows when there is no earlier time or when the gap is over five minutes. Exactly
    // 300 seconds hides it, 301 shows it. The middle call also proves that the flag is cleared
    // again, not only set.
    void minuteOffset()
    {
        RWMessage m;
        m.minuteOffSetStart(QString(), QStringLiteral("2024-05-14 10:00:00"));
        QVERIFY(m.showDateLabel);
        m.minuteOffSetStart(QStringLiteral("2024-05-14 10:00:00"), QStringLiteral("2024-05-14 10:05:00"));
        QVERIFY(!m.showDateLabel);
        m.minuteOffSetStart(QStringLiteral("2024-05-14 10:00:00"), QStringLiteral("2024-05-14 10:05:01"));
        QVERIFY(m.showDateLabel);
    }

    void textFrames()
    {
        const qreal W = 500;
        const QFont font = FontManager::fontWithSize(14, 0);
        RWMessageFrame received;
        received.setTableViewWidth(W);
        received.setMessage(textMessage(QStringLiteral("hello"), 1));
        const QSizeF text = RWMessageFrame::getHeightBySize(300, QStringLiteral("hello"), font);
        // The bubble is derived from the measured text, so the test holds with whatever font is
        // installed. The text part is at least 40 wide: a text of 30 gives a bubble of 40 + 28 =
        // 68. The 28 is the padding of both sides together, 18 before the text in a received
        // bubble and 10 in a sent one.
        const qreal bw = qMax<qreal>(40, text.width());
        QCOMPARE(received.timeF, QRectF());
        QCOMPARE(received.checkF, QRectF(12, 16, 16, 16));
        QCOMPARE(received.nameF, QRectF(38, 16, 200, 16));
        QCOMPARE(received.contentF, QRectF(38, 37, bw + 28, text.height() + 16));
        QCOMPARE(received.contentStrF.x(), 38 + 18.0);
        QCOMPARE(received.statusF, QRectF());
        QCOMPARE(received.cellHeight, received.contentF.bottom() + 10);

        RWMessageFrame sent;
        sent.setTableViewWidth(W);
        sent.setMessage(textMessage(QStringLiteral("hello"), 0, 0));
        // A sent bubble ends 64 before the table's right edge however wide it is. With a text part
        // of 40 it starts at 500 - (68 + 64) = 368 and ends at 436.
        QCOMPARE(sent.contentF.x(), W - (bw + 28 + 64));
        QCOMPARE(sent.contentStrF.x(), sent.contentF.x() + 10);
        // Status 0 shows the (empty) status line under the bubble.
        QCOMPARE(sent.statusF.top(), sent.contentF.bottom() + 8);

        // Turning the time on lays the frame out again without a new setMessage. The time line
        // takes the top, so the check box starts at 44 here, against 16 in the received frame
        // without a time.
        sent.setShowTime(true);
        QVERIFY(!sent.timeF.isEmpty());
        QCOMPARE(sent.timeF.top(), 10.0);
        QCOMPARE(sent.checkF.top(), 44.0);
    }

    void pictureFrames_data()
    {
        // Pictures are scaled down to fit 200 by 200 with their proportions kept, and are not
        // enlarged: 800 by 400 is divided by 4, 300 by 600 by 3, and 120 by 80 stays. The square
        // row is the limit itself, which must not be scaled.
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSizeF>("shown");
        QTest::newRow("small") << QSize(120, 80) << QSizeF(120, 80);
        QTest::newRow("wide") << QSize(800, 400) << QSizeF(200, 100);
        QTest::newRow("tall") << QSize(300, 600) << QSizeF(100, 200);
        QTest::newRow("square") << QSize(200, 200) << QSizeF(200, 200);
    }
    void pictureFrames()
    {
        QFETCH(QSize, picture);
        QFETCH(QSizeF, shown);
        auto m = std::make_shared<RWMessage>();
        m->type = 1;
        m->from = 0;
        m->status = 1;
        m->picture = QImage(picture, QImage::Format_RGB32);
        RWMessageFrame frame;
        frame.setTableViewWidth(600);
        frame.setMessage(m);
        QCOMPARE(frame.pictureF.size(), shown);
        // A sent picture gets no padding of its own: 120 wide in a table of 600 starts at 600 -
        // (120 + 64) = 416.
        QCOMPARE(frame.pictureF.x(), 600 - (shown.width() + 64));
        // The row's height follows the lower of name and picture, so a very flat picture cannot
        // cut off the name beside it.
        QCOMPARE(frame.cellHeight, qMax(frame.nameF.bottom(), frame.pictureF.bottom()) + 10);
    }

    void measuring()
    {
        const QFont font = FontManager::fontWithSize(14, 0);
        QCOMPARE(RWMessageFrame::getHeightBySize(200, QString(), font), QSizeF(0, 0));
        const QSizeF longText
            = RWMessageFrame::getHeightBySize(120, QStringLiteral("a rather long line ").repeated(8), font);
        // A text that wraps reports the whole width it was allowed, not the width of its longest
        // line.
        QCOMPARE(longText.width(), 120.0);
        QVERIFY(longText.height() >= 30);
        const QSizeF category = RWChatCategory::sizeOfStringWithGivenFont(
            QStringLiteral("word ").repeated(40), font, QSizeF(100, 10));
        QVERIFY(category.width() <= 100);
        QVERIFY(category.height() > 10); // the given height does not limit
    }

    void cellPlacesParts()
    {
        RWMessageCell cell;
        cell.resize(500, 200);
        auto frame = std::make_shared<RWMessageFrame>();
        frame->setTableViewWidth(500);
        // The markup in the text shows that the label prints it as typed instead of reading it as
        // bold.
        auto m = textMessage(QStringLiteral("<b>plain</b>"), 1, 0);
        m->strName = QStringLiteral("Ann");
        m->strStatus = QStringLiteral("Read");
        m->isDelete = true;
        frame->setMessage(m);
        cell.setMessageFrame(frame);
        // The frame has fractional coordinates and widgets have whole ones. toAlignedRect gives
        // the smallest whole rectangle around the frame's, so rounding cannot clip a part.
        QCOMPARE(cell.contentlabel->geometry(), frame->contentStrF.toAlignedRect());
        QCOMPARE(cell.contentlabel->text(), QStringLiteral("<b>plain</b>"));
        QCOMPARE(cell.contentlabel->textFormat(), Qt::PlainText);
        QCOMPARE(cell.checkBtn->geometry(), frame->checkF.toAlignedRect());
        QCOMPARE(cell.bubbleContent->backgroundColor(), QColor(QStringLiteral("#F1F1F1")));
        QVERIFY(cell.statuslabel->styleSheet().contains(QStringLiteral("#f94747")));

        RWChatModel model;
        QVERIFY(model.dataSource().isEmpty());
        // dataSource hands out the model's own list, not a copy: what is appended through it is
        // there at the next call.
        model.dataSource().append(frame);
        QCOMPARE(model.dataSource().size(), 1);
    }

    // With equal start and end there is nothing to animate: the value and the completion each
    // arrive once, before fromNumber returns, and the engine does not stay running.
    void counterSameNumbers()
    {
        RWCounterEngine engine;
        QList<double> values;
        QList<double> done;
        engine.fromNumber(
            5, 5, 2, 4, [&](double v) { values << v; }, [&](double v) { done << v; });
        QCOMPARE(values, QList<double> {5});
        QCOMPARE(done, QList<double> {5});
        QVERIFY(!engine.isRunning());
    }

    void counterRuns()
    {
        double now = 100;
        RWCounterEngine engine;
        // The clock has to be replaced before fromNumber, which takes its start time from it. The
        // test then moves now by hand and calls changeNumber itself, so no real time is involved.
        engine.setMediaClock([&] { return now; });
        QList<double> values;
        QList<double> done;
        engine.fromNumber(
            0, 100, 1, RWCounterEngine::RWCounterAnimationOptionLinear, [&](double v) { values << v; },
            [&](double v) { done << v; });
        QVERIFY(engine.isRunning());
        now = 100.5;
        engine.changeNumber();
        QCOMPARE(values.last(), 50.0);
        // 1.2 seconds into a run of 1 second is past the end. The value stops at 100 instead of
        // going on to 120, the completion comes once, and the engine stops.
        now = 101.2;
        engine.changeNumber();
        QCOMPARE(values.last(), 100.0);
        QCOMPARE(done, QList<double> {100});
        QVERIFY(!engine.isRunning());
    }

    void counterTicksOnItsTimer()
    {
        RWCounterEngine engine;
        double last = -1;
        bool finished = false;
        engine.fromNumber(
            0, 10, 0.15, RWCounterEngine::RWCounterAnimationOptionEaseOut, [&](double v) { last = v; },
            [&](double) { finished = true; });
        // Here the real clock and timer drive the run. QTRY_VERIFY keeps the event loop going,
        // without which no tick would arrive, and the 5 seconds are slack for a slow machine,
        // since the run itself takes 0.15.
        QTRY_VERIFY_WITH_TIMEOUT(finished, 5000);
        QCOMPARE(last, 10.0);
    }

    // The clock stands still, so elapsed time and duration are both zero and their ratio has no
    // value. The run must still end at 9, and the empty change block must not get in the way.
    void counterZeroDuration()
    {
        double now = 1;
        RWCounterEngine engine;
        engine.setMediaClock([&] { return now; });
        double done = -1;
        engine.fromNumber(1, 9, 0, 1, {}, [&](double v) { done = v; });
        engine.changeNumber();
        QCOMPARE(done, 9.0);
    }

    void counterRestartAndOptions()
    {
        double now = 0;
        RWCounterEngine engine;
        engine.setMediaClock([&] { return now; });
        QList<double> values;
        engine.fromNumber(
            0, 100, 10, RWCounterEngine::RWCounterAnimationOptionEaseIn, [&](double v) { values << v; }, {});
        now = 4;
        engine.changeNumber();
        QVERIFY(engine.progressTime() > 0);
        // A new run stops the old one and starts from zero elapsed time;
        // option 7 keeps the curve.
        engine.fromNumber(0, 100, 10, 7, {}, {});
        QCOMPARE(engine.progressTime(), 0.0);
        QVERIFY(engine.currentBufferFunction() == &RWBufferFunctionEaseIn);
        // The second run began at 4, so at 9 it is 5 of 10 seconds in, a progress of 0.5. Measured
        // from the first start it would be 0.9. Ease-in makes 2^-5 of it, hence 3.125.
        now = 9;
        engine.changeNumber();
        QCOMPARE(values.last(), 100 * RWBufferFunctionEaseIn(0.5)); // the block of the first run is kept
    }

    void easing_data()
    {
        // Ease-in is 2^(10(t - 1)), so t 0.5 gives 2^-5, and ease-out is its mirror image. In-out
        // squeezes ease-in into the first half at half the height, so 0.25 gives 0.5 * 2^-5. The
        // end points have rows of their own because the bare formula gives 2^-10 at t 0, not 0.
        QTest::addColumn<int>("curve");
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("value");
        QTest::newRow("in-out 0") << 1 << 0.0 << 0.0;
        QTest::newRow("in-out 1") << 1 << 1.0 << 1.0;
        QTest::newRow("in-out 0.25") << 1 << 0.25 << 0.5 * std::pow(2, -5);
        QTest::newRow("in-out 0.5") << 1 << 0.5 << 0.5;
        QTest::newRow("in 0") << 2 << 0.0 << 0.0;
        QTest::newRow("in 0.5") << 2 << 0.5 << std::pow(2, -5);
        QTest::newRow("out 1") << 3 << 1.0 << 1.0;
        QTest::newRow("out 0.5") << 3 << 0.5 << 1 - std::pow(2, -5);
        QTest::newRow("linear") << 4 << 0.3 << 0.3;
    }
    void easing()
    {
        QFETCH(int, curve);
        QFETCH(double, t);
        QFETCH(double, value);
        RWCounterEngine engine;
        // Choosing the option is enough to select the curve; no run has to be started before
        // currentBufferFunction can be asked for it.
        engine.setAnimationOptions(quint64(curve));
        QCOMPARE(engine.currentBufferFunction()(t), value);
    }
};

// qExec returns 0 when every test has passed, which is what main relies on when it combines the
// suites. The QApplication must already exist, because the tests create widgets.
int runFrameTests(int argc, char *argv[])
{
    TestChatFrames test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chatframes.moc"
