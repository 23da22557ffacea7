// Opens a long conversation in the chat pane and goes to its first message:
// time to open, time to the first message by dragging the scroll bar's thumb
// to the top (as often as it takes), time to page to it 50 messages at a time
// (the scroll bar's Scroll to Top, as wheel and keys page) with the longest
// page, rows loaded, the most bubbles drawn at once, the time to fit every
// loaded row to the pane at the smallest window's width and back, widgets
// alive and peak memory. Then scrolls a conversation of the same length with
// large pictures (photo files on disk, as a backup holds them) through the
// event loop, a viewport per frame. Every part reports the longest GUI-thread
// stall: the longest gap between two beats of a 1 ms timer
// (bench/common/StallMeter.h). With --screenshots it saves an SMS, a WhatsApp
// and a WeChat conversation instead.
//
//   bench_chat_pane [--messages N] [--frames N]
//   bench_chat_pane --screenshots <folder>

#include "ChatFixture.h"
#include "StallMeter.h"

#include "ResultViews/RWChatTableView.h"
#include "ResultViews/RWMessageListModel.h"
#include "ResultViews/RightMessageViewController.h"
#include "ResultViews/VisibleItemsLoader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

using namespace ChatFixture;

namespace {

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A small landscape photo: sky, sun and hills.
QImage photo(int width, int height, const QColor &sky, const QColor &hill)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, sky.lighter(140));
    gradient.setColorAt(1, sky);
    p.fillRect(image.rect(), gradient);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 226, 140));
    p.drawEllipse(QPointF(width * 0.75, height * 0.28), height * 0.1, height * 0.1);
    QPainterPath back;
    back.moveTo(0, height * 0.7);
    back.cubicTo(width * 0.3, height * 0.45, width * 0.5, height * 0.8, width, height * 0.55);
    back.lineTo(width, height);
    back.lineTo(0, height);
    p.setBrush(hill.lighter(125));
    p.drawPath(back);
    QPainterPath front;
    front.moveTo(0, height * 0.85);
    front.cubicTo(width * 0.4, height * 0.7, width * 0.6, height * 0.95, width, height * 0.8);
    front.lineTo(width, height);
    front.lineTo(0, height);
    p.setBrush(hill);
    p.drawPath(front);
    return image;
}

struct StallFigures
{
    QString longestStall;
    qint64 beats = 0;
    qint64 frames = 0;
    qint64 pagesLoaded = 0;
    qint64 scrollMs = 0;
};

// Scrolls a conversation of count messages, a large photo file every tenth,
// up from the newest message by one viewport per 16 ms frame, through the
// event loop (the pane pages in older messages at the top), then waits half
// a second. A 1 ms timer beats meanwhile; the longest gap between two beats
// is the longest time the GUI thread did not get back to its event loop.
StallFigures runStall(qint64 count, int frames)
{
    // The real picture road: the attachment's local file.
    KPMSizeManager::setAttachmentImageSourceForTesting({});
    QTemporaryDir folder;
    QStringList files;
    const QList<QColor> skies
        = {QColor(90, 150, 220), QColor(200, 120, 80), QColor(110, 90, 170), QColor(70, 160, 150)};
    for (int i = 0; i < skies.size(); ++i) {
        const QString path = folder.filePath(QStringLiteral("IMG_%1.JPG").arg(i));
        photo(4032, 3024, skies.at(i), QColor(70, 130, 80)).save(path, "JPEG", 90);
        files.append(path);
    }
    Builder b(App::WhatsApp, QStringLiteral("Mara Lindqvist"), QStringLiteral("46701234567@s.whatsapp.net"));
    b.messages.reserve(count);
    for (qint64 i = 1; i <= count; ++i) {
        if (i % 10 == 0) {
            auto message = b.add(QString(), i % 2);
            auto attachment = b.attach(message, 1);
            attachment->setName(QStringLiteral("IMG_%1.JPG").arg(i));
            attachment->setMediaType(1);
            attachment->setLocalPath(files.at(int((i / 10) % files.size())));
        } else {
            b.add(QStringLiteral("Message %1").arg(i), i % 2);
        }
    }
    const auto conversation = b.finish();

    RightMessageViewController pane;
    QWidget *view = pane.view();
    view->resize(760, 640);
    view->show();
    pane.setItems(conversation);
    pane.reloadData();
    pane.scrollToBottom();
    QCoreApplication::processEvents();
    RWChatTableView *table = pane.chatTableView();
    QScrollBar *bar = table->verticalScrollBar();
    const int rowsBefore = pane.messageModel()->rowCount();

    StallFigures figures;
    QElapsedTimer clock;
    clock.start();
    StallMeter beat;
    QEventLoop loop;
    QTimer frame;
    frame.setTimerType(Qt::PreciseTimer);
    frame.setInterval(16);
    QObject::connect(&frame, &QTimer::timeout, [&] {
        if (figures.frames++ >= frames) {
            frame.stop();
            figures.scrollMs = clock.elapsed();
            QTimer::singleShot(500, &loop, &QEventLoop::quit);
            return;
        }
        // At the top the pane loads the page before, keeping the place.
        bar->setValue(qMax(bar->minimum(), bar->value() - table->viewport()->height()));
    });
    beat.start();
    frame.start();
    loop.exec();
    beat.stop();
    figures.longestStall = beat.summary();
    figures.beats = beat.beats();

    figures.pagesLoaded
        = (pane.messageModel()->rowCount() - rowsBefore) / RightMessageViewController::kPageSize;
    return figures;
}

int runBenchmark(qint64 count, int frames)
{
    installImageSource();
    // Mostly texts, some on several lines, a picture every 25 messages (one
    // shared picture, as thumbnails of one size cost alike).
    Builder b(App::WhatsApp, QStringLiteral("Mara Lindqvist"), QStringLiteral("46701234567@s.whatsapp.net"));
    b.messages.reserve(count);
    const QImage shared = photo(160, 120, QColor(90, 150, 220), QColor(70, 130, 80));
    for (qint64 i = 1; i <= count; ++i) {
        if (i % 25 == 0)
            b.addPicture(shared, i % 2);
        else if (i % 7 == 0)
            b.add(QStringLiteral("Message %1: the train is late again,\nI will be there in twenty minutes")
                      .arg(i),
                i % 2);
        else
            b.add(QStringLiteral("Message %1").arg(i), i % 2);
    }
    const auto conversation = b.finish();

    RightMessageViewController pane;
    QWidget *view = pane.view();
    view->resize(760, 640);
    view->show();
    QCoreApplication::processEvents();
    const int widgetsBefore = QApplication::allWidgets().size();

    StallMeter meter;
    QElapsedTimer timer;
    meter.start();
    timer.start();
    pane.setItems(conversation);
    pane.reloadData();
    pane.scrollToBottom();
    view->repaint();
    QCoreApplication::processEvents();
    const qint64 openMs = timer.elapsed();
    meter.stop();
    const QString openStall = meter.summary();

    int mostDrawn = 0;
    const auto drawnIn = [&mostDrawn](RWChatTableView *shown) {
        shown->viewport()->repaint();
        const auto rows = shown->visibleRows();
        mostDrawn = qMax(mostDrawn, rows.second - rows.first + 1);
    };

    // To the first message by dragging the scroll bar's thumb to the top, as
    // often as it takes, the event loop turning after each drag. In a pane of
    // its own, so that what it loads does not help the paging below.
    qint64 dragMs = 0;
    int drags = 0;
    bool firstReached = false;
    QString dragStall;
    {
        RightMessageViewController jumper;
        jumper.view()->resize(760, 640);
        jumper.view()->show();
        jumper.setItems(conversation);
        jumper.reloadData();
        jumper.scrollToBottom();
        QCoreApplication::processEvents();
        RWChatTableView *shown = jumper.chatTableView();
        QScrollBar *thumb = shown->verticalScrollBar();
        const IOSBaseItemPtr first
            = jumper.totalContents().isEmpty() ? IOSBaseItemPtr() : jumper.totalContents().first();
        const auto firstShown
            = [&] { return shown->visibleRows().first == 0 && jumper.messageModel()->messageAt(0) == first; };
        meter.start();
        timer.restart();
        while (first && !firstShown() && drags <= count) {
            thumb->setSliderDown(true);
            thumb->setSliderPosition(thumb->minimum());
            thumb->setSliderDown(false);
            drawnIn(shown);
            QCoreApplication::processEvents();
            ++drags;
        }
        dragMs = timer.elapsed();
        meter.stop();
        dragStall = meter.summary();
        firstReached = firstShown();
    }

    RWChatTableView *table = pane.chatTableView();
    QScrollBar *bar = table->verticalScrollBar();
    const auto drawn = [&] { drawnIn(table); };

    // Opened again, paged to the first message 50 messages at a time, as the
    // scroll bar's Scroll to Top (and the wheel and keys at the top) does.
    pane.setItems(conversation);
    pane.reloadData();
    pane.scrollToBottom();
    QCoreApplication::processEvents();
    meter.start();
    timer.restart();
    int pages = 0;
    double longestPageMs = 0;
    QElapsedTimer pageClock;
    while (pane.messageModel()->messageCount() < pane.totalContents().size()) {
        pageClock.start();
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        drawn();
        longestPageMs = qMax(longestPageMs, double(pageClock.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
        ++pages;
    }
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    drawn();
    const qint64 pageMs = timer.elapsed();
    meter.stop();
    const QString pageStall = meter.summary();

    // Scroll the whole conversation back down, drawing 2,000 evenly spaced places.
    meter.start();
    timer.restart();
    const int steps = 2000;
    for (int i = 0; i <= steps; ++i) {
        bar->setValue(int(qint64(bar->maximum()) * i / steps));
        drawn();
        QCoreApplication::processEvents();
    }
    const qint64 scrollMs = timer.elapsed();
    meter.stop();
    const QString scrollStall = meter.summary();

    // The pane narrowed to its width at the smallest window and widened
    // again: every loaded row is fitted anew (long texts measured again),
    // those on screen at once, the others from the event loop. As inside the
    // main window, the pane may be narrower than its header asks.
    view->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    view->setMinimumSize(0, 0);
    RWMessageListModel *rows = pane.messageModel();
    const auto resized = [&](int width, qint64 *shownMs, qint64 *allMs, QString *stall) {
        meter.start();
        timer.restart();
        view->resize(width, 640);
        table->viewport()->repaint();
        QCoreApplication::processEvents();
        *shownMs = timer.elapsed();
        while (rows->isRefitting()) {
            drawn();
            QCoreApplication::processEvents();
        }
        drawn();
        *allMs = timer.elapsed();
        meter.stop();
        *stall = meter.summary();
    };
    qint64 narrowMs = 0, narrowAllMs = 0, widenMs = 0, widenAllMs = 0;
    QString narrowStall, widenStall;
    resized(290, &narrowMs, &narrowAllMs, &narrowStall);
    resized(760, &widenMs, &widenAllMs, &widenStall);

    QTextStream out(stdout);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(1);
    out << "messages                 " << count << "\n"
        << "open (newest page)       " << openMs << " ms\n"
        << "  longest stall          " << openStall << "\n"
        << "to the first, by drags   " << dragMs << " ms (" << drags << " drags of the thumb to the top"
        << (firstReached ? "" : ", first message NOT shown") << ")\n"
        << "  longest stall          " << dragStall << "\n"
        << "page to the first by 50  " << pageMs << " ms (" << pages << " pages; longest page "
        << longestPageMs << " ms)\n"
        << "  longest stall          " << pageStall << "\n"
        << "scroll back, 2001 draws  " << scrollMs << " ms\n"
        << "  longest stall          " << scrollStall << "\n"
        << "narrow to 290, shown     " << narrowMs << " ms (all rows fitted " << narrowAllMs << " ms)\n"
        << "  longest stall          " << narrowStall << "\n"
        << "widen to 760, shown      " << widenMs << " ms (all rows fitted " << widenAllMs << " ms)\n"
        << "  longest stall          " << widenStall << "\n"
        << "rows loaded              " << pane.messageModel()->rowCount() << "\n"
        << "most bubbles drawn       " << mostDrawn << "\n"
        << "widgets alive            " << QApplication::allWidgets().size() << " (" << widgetsBefore
        << " before opening)\n"
        << "peak memory              " << peakKilobytes() / 1024 << " MB\n";
    out.flush();

    const StallFigures stall = runStall(count, frames);
    out << "large pictures, scrolled " << stall.frames - 1 << " frames of 16 ms in " << stall.scrollMs
        << " ms (" << stall.pagesLoaded << " pages loaded)\n"
        << "longest GUI-thread stall " << stall.longestStall << " (" << stall.beats << " beats of 1 ms)\n"
        << "peak memory              " << peakKilobytes() / 1024 << " MB\n";
    return 0;
}

void save(RightMessageViewController &pane, const IOSBaseItemPtr &conversation, const QString &path)
{
    pane.setItems(conversation);
    pane.reloadData();
    pane.scrollToBottom();
    QCoreApplication::processEvents();
    // Pictures load off the GUI thread: a first drawing asks for those of the
    // rows on screen, the second shows them.
    pane.view()->grab();
    pane.messageModel()->pictureLoader()->waitForIdle();
    QCoreApplication::processEvents();
    pane.view()->grab().save(path);
}

int runScreenshots(const QString &folder)
{
    installImageSource();
    QDir().mkpath(folder);
    RightMessageViewController pane;
    // The chat pane's size beside the conversation list in the main window
    // of the default size.
    pane.view()->resize(296, 420);
    pane.view()->show();
    QCoreApplication::processEvents();

    {
        Builder b(App::Sms, QStringLiteral("Mara Lindqvist"), QStringLiteral("+46701234567"));
        b.add(QStringLiteral("Are we still on for Saturday?"), true);
        b.add(QStringLiteral("Yes! Leaving at 8 from the station."), false);
        b.add(QStringLiteral("Great. Can you bring the rope and the\nguidebook? Mine is at my sister's."),
            true);
        b.addPicture(photo(640, 480, QColor(95, 150, 215), QColor(70, 125, 75)), true);
        b.add(QStringLiteral("That's the wall from last year 😀"), true);
        b.add(QStringLiteral("Looks dry this time. See you there"), false);
        auto failed = b.add(QStringLiteral("Running 10 min late"), false);
        failed->setIsSendSuccess(false);
        b.add(QStringLiteral("No problem, I'll get coffee"), true);
        save(pane, b.finish(), folder + QStringLiteral("/chat-sms.png"));
    }
    {
        Builder b(App::WhatsApp, QStringLiteral("Climbing Club"), QStringLiteral("120363041@g.us"), true);
        IOSChatMember ann;
        ann.setName(QStringLiteral("Ann Berg"));
        ann.setPhone(QStringLiteral("+46705550102"));
        IOSChatMember bo;
        bo.setName(QStringLiteral("Bo Lind"));
        bo.setPhone(QStringLiteral("+46705550177"));
        b.session->setMembers({ann, bo});
        b.addVideo(photo(320, 180, QColor(120, 110, 190), QColor(60, 90, 70)), QStringLiteral("00:14"), true)
            ->setFrom(QStringLiteral("Bo Lind"));
        b.addLocation(QStringLiteral("Meeting point"), QStringLiteral("Central station, north exit"), false);
        b.addNotice(QStringLiteral("WhatsAppNotice27"), 27, QString());
        b.add(QStringLiteral("Route map for Saturday attached"), true, QStringLiteral("Ann Berg"));
        b.addFile(QStringLiteral("north-face-routes.pdf"), QStringLiteral("1.2 MB"), 4, true)
            ->setFrom(QStringLiteral("Ann Berg"));
        b.addVoice(12.6f, true)->setFrom(QStringLiteral("Bo Lind"));
        b.addLink(QStringLiteral("Weather for the weekend"),
             QStringLiteral("Sunny, light wind from the west, 14 °C"),
             QStringLiteral("https://example.com/weather/weekend"), true)
            ->setFrom(QStringLiteral("Ann Berg"));
        b.addVoice(4, false);
        b.add(QStringLiteral("Perfect, see you all at 8"), false);
        save(pane, b.finish(), folder + QStringLiteral("/chat-whatsapp.png"));
    }
    {
        Builder b(App::WeChat, QStringLiteral("Li Wei"), QStringLiteral("wxid_liwei88"));
        b.add(QStringLiteral("周末一起吃饭吗？"), true);
        b.add(QStringLiteral("好啊，周六晚上怎么样？"), false);
        b.addMoney(13, QStringLiteral("8.88"), QStringLiteral("恭喜发财，大吉大利"), true);
        b.addContact(QStringLiteral("Zhang Min"), QStringLiteral("+86 138 0013 8000"), true);
        b.addCall(11, QStringLiteral("03:12"), false);
        b.addMoney(14, QStringLiteral("¥200.00"), QStringLiteral("Dinner"), false);
        b.addNews(QStringLiteral("Weekly digest:"), QStringLiteral("five places to eat in Shanghai"), true);
        b.add(QStringLiteral("收到，谢谢！"), true);
        save(pane, b.finish(), folder + QStringLiteral("/chat-wechat.png"));
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(kovamir_resources);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int shots = args.indexOf(QStringLiteral("--screenshots"));
    if (shots > 0 && shots + 1 < args.size())
        return runScreenshots(args.at(shots + 1));
    qint64 count = 100000;
    const int messages = args.indexOf(QStringLiteral("--messages"));
    if (messages > 0 && messages + 1 < args.size())
        count = qMax<qint64>(1, args.at(messages + 1).toLongLong());
    int frames = 300;
    const int frameArg = args.indexOf(QStringLiteral("--frames"));
    if (frameArg > 0 && frameArg + 1 < args.size())
        frames = qMax(1, args.at(frameArg + 1).toInt());
    return runBenchmark(count, frames);
}
