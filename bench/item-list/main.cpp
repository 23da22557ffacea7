// The right pane's item list with many items: 500,000 call records and
// 200,000 messages in 2,000 conversations. Times showing the type, sorting by
// each sortable column both ways (header clicks), a search typed into the
// field and cleared, check all and uncheck all, each with the longest
// GUI-thread stall it caused (bench/common/StallMeter.h); counts the row and
// cell widgets alive; reports the peak memory.
// With --screenshots DIR it saves the lists of contacts, calls, notes and
// Safari history instead. Run with QT_QPA_PLATFORM=offscreen (or under Xvfb).
//
//   bench_item_list [calls] [messages]
//   bench_item_list --screenshots DIR

#include "StallMeter.h"

#include "Results/AppDataTypeEntity.h"
#include "Results/LeftDataViewController.h"
#include "Results/RightDataViewDelegate.h"
#include "Results/RightDetailViewController.h"
#include "ResultViews/RightListViewController.h"
#include "Controls/QKCheckBoxBtn.h"
#include "DataManager/IOSCallHistoryModel.h"
#include "DataManager/IOSContactModel.h"
#include "DataManager/IOSNoteModel.h"
#include "DataManager/IOSSafariHisrotyModel.h"
#include "DataManager/IOSSocialModel.h"

#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSBaseSingleItem.h"
#include "Sifterkit/IOSCallHistoryItem.h"
#include "Sifterkit/IOSContactItem.h"
#include "Sifterkit/IOSNoteItem.h"
#include "Sifterkit/IOSSafariHistoryItem.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <sys/resource.h>

namespace {

// Answers the pane as if parsing were over and data were there, and keeps the last check state
// reported. measure() resets lastState before each click and waits for the new value.
class Host : public QObject, public RightDataViewDelegate
{
public:
    void rightDetailViewSelectionDidChanged(qint64 state) override { lastState = state; }
    bool isParsingData() override { return false; }
    bool hasNoData() override { return false; }
    qint64 lastState = 0;
};

// Linux gives ru_maxrss in KiB, hence the single division. It is a high-water mark for the whole
// process and never falls, so a later reading includes all earlier phases.
double peakMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Turns the event loop until the pane has no search running, or for ten minutes at most. Giving up
// is not reported to the caller. The last pass lets events queued by the finished search reach the
// widgets.
void waitForSearch(RightDetailViewController &pane)
{
    QElapsedTimer guard;
    guard.start();
    while (pane.searchesInFlight() > 0 && guard.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
}

// A pane in a window of its own, ready to be given a model. Members are destroyed in reverse
// order, so the pane goes first, then the widget its view was laid out in, then the host it
// reports to. Keep host declared before pane.
struct Window
{
    Window()
    {
        pane.setDelegate(&host);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pane.view());
        window.resize(741, 459);
        window.show();
        // Sent once the delegate is set and the window is shown, and before a caller hands over a
        // model.
        pane.parseDataDidFinished();
    }
    Host host;
    QWidget window;
    RightDetailViewController pane;
};

// The record makers index these lists with the literal moduli 20 and 12, the lengths of the two
// lists. Removing a name without changing the moduli makes at() run out of range; added names
// would not be used.
const QStringList firstNames {"Anna", "Bjorn", "Clara", "David", "Elif", "Farid", "Greta", "Hugo", "Ines",
    "Jonas", "Kari", "Lena", "Mats", "Nora", "Oskar", "Priya", "Rune", "Sofia", "Tomas", "Vera"};
const QStringList lastNames {"Berg", "Dahl", "Eriksen", "Haugen", "Johansen", "Larsen", "Moen", "Nilsen",
    "Olsen", "Pedersen", "Solberg", "Strand"};

// Makes call records from a fixed seed, so each run gets the same data and timings can be
// compared. The different fields are taken from different bits of one generated number.
IOSItemList makeCalls(qint64 count)
{
    IOSItemList calls;
    calls.reserve(count);
    quint32 seed = 2024;
    const QDateTime start(QDate(2023, 1, 1), QTime(8, 0));
    for (qint64 i = 0; i < count; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The first step
        // turns 2024 into 87935527: remainder 7 by 20 gives Hugo, and 343498 (shifted by 8) has
        // remainder 10 by 12, giving Solberg.
        seed = seed * 1664525u + 1013904223u;
        auto c = std::make_shared<IOSCallHistoryItem>();
        c->setName(firstNames.at(int(seed % 20)) + QLatin1Char(' ') + lastNames.at(int((seed >> 8) % 12)));
        // The remainder is at most 9999998, so the number keeps eight digits, from 40000000 to
        // 49999998. The first record gets 45495970.
        c->setPhone(QStringLiteral("+47 %1").arg(40000000 + (seed >> 4) % 9999999));
        // Records lie 97 seconds apart and so start out in ascending date order. With 500,000 of
        // them the last falls about 561 days after the start.
        const QDateTime date = start.addSecs(qint64(i) * 97);
        c->setDate(date);
        c->setStrDate(date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        const int kind = int((seed >> 12) % 3);
        c->setType(kind);
        c->setStrType(kind == 0 ? QStringLiteral("Incoming")
                : kind == 1     ? QStringLiteral("Outgoing")
                                : QStringLiteral("Missed"));
        c->setLocation((seed >> 16) % 2 ? QStringLiteral("Oslo") : QStringLiteral("Bergen"));
        // Missed calls last 0 seconds and the others less than an hour. The first record gets 1185
        // seconds, shown as 19:45; the seconds are padded to two digits, so 65 would read 1:05.
        const double seconds = kind == 2 ? 0 : double((seed >> 5) % 3600);
        c->setDuration(seconds);
        c->setStrDuration(
            QStringLiteral("%1:%2").arg(int(seconds) / 60).arg(int(seconds) % 60, 2, 10, QLatin1Char('0')));
        c->setBelong(QStringLiteral("SIM 1"));
        // Marks every fiftieth record as deleted, beginning with the first: 10,000 of 500,000.
        c->setIsDeleted(i % 50 == 0 ? 1 : 0);
        calls.append(c);
    }
    return calls;
}

// Spreads the messages evenly over the conversations. The conversation count must not be zero, as
// it is a divisor.
IOSItemList makeConversations(qint64 messages, int conversations)
{
    IOSItemList sessions;
    const QDateTime start(QDate(2022, 6, 1), QTime(9, 0));
    for (int s = 0; s < conversations; ++s) {
        auto session = std::make_shared<IOSBaseSessionItem>();
        // The last name moves on after each round of 20 first names, so full names repeat after
        // 240 conversations. Conversation 45 is Farid Eriksen, and its identifier, +47 90000045,
        // is what stays unique.
        session->setName(firstNames.at(s % 20) + QLatin1Char(' ') + lastNames.at((s / 20) % 12));
        session->setIdentifier(QStringLiteral("+47 9%1").arg(s, 7, 10, QLatin1Char('0')));
        IOSItemList list;
        // Whole-number division drops the remainder: 200,000 messages in 2,000 conversations give
        // 100 each, while 200,500 would give 100 as well.
        const qint64 per = messages / conversations;
        for (qint64 m = 0; m < per; ++m) {
            auto message = std::make_shared<IOSBaseSingleItem>();
            // The day number runs from 0 to 29, so a search for "day 17" matches messages 17, 47
            // and 77 of a conversation of 100.
            message->setText(QStringLiteral("Message %1 about the trip on day %2").arg(m).arg(m % 30));
            message->setIsReceived(m % 2);
            // The conversations follow each other on one timeline with 61 seconds between
            // messages. With 100 messages each, the second conversation begins 6100 seconds after
            // the first.
            const QDateTime date = start.addSecs((s * per + m) * 61);
            message->setSendDate(date);
            message->setStrSendDate(date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            message->setBelong(QStringLiteral("SIM 1"));
            list.append(message);
        }
        session->setContents(list);
        // Both lists start out with the same shared message objects, so the unfiltered
        // conversation shows all its messages.
        session->setFilteredContents(list);
        session->setRecentDate(start.addSecs((s * per + per) * 61));
        session->setRecentMessage(QStringLiteral("Message %1 about the trip").arg(per - 1));
        sessions.append(session);
    }
    return sessions;
}

// What one user action cost: the time until what it waits for shows, and
// the longest GUI-thread stall from the action until a moment after that.
struct Figures
{
    // Time until done() was first seen to be true, or the whole time spent waiting if it never
    // was; finished tells the two apart.
    qint64 elapsedMs = 0;
    double longestStallMs = 0;
    QString stall;
    bool finished = false;
};

// Runs the action, then turns the event loop until done() answers true and
// 100 ms more have passed (work the answer sets off counts too), while the
// stall meter beats.
Figures runAction(const std::function<void()> &action, const std::function<bool()> &done)
{
    Figures figures;
    QElapsedTimer clock;
    StallMeter meter;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    qint64 doneAt = -1;
    // Captures the locals by reference, which holds because loop.exec() below does not return
    // before the timer's work is over. If done() first answers true at 240 ms, that becomes the
    // elapsed time and the loop quits at the first tick from 340 ms on. After ten minutes it quits
    // in any case.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.elapsed();
        if (doneAt < 0 && done()) {
            doneAt = now;
            figures.elapsedMs = now;
            figures.finished = true;
        }
        if ((doneAt >= 0 && now - doneAt >= 100) || now > 600000)
            loop.quit();
    });
    // The meter and the clock start before the action, so work done synchronously inside it
    // counts. The poll starts after it, because conditions such as "no search in flight" are also
    // true before the action has begun anything.
    meter.start();
    clock.start();
    action();
    poll.start();
    loop.exec();
    meter.stop();
    if (!figures.finished)
        figures.elapsedMs = clock.elapsed();
    figures.longestStallMs = meter.longestMs();
    figures.stall = meter.summary();
    return figures;
}

// Prints one line per action and keeps the worst stall across them for the closing line of
// measure(). It refers to the caller's stream, which must outlive it.
struct Report
{
    QTextStream &out;
    double longest = 0;
    void line(const QString &action, const Figures &f, const QString &extra = QString())
    {
        longest = std::max(longest, f.longestStallMs);
        out << "  " << action << ": " << f.elapsedMs << " ms" << (f.finished ? "" : " (did not finish)")
            << extra << "; longest stall " << f.stall << "\n";
        // Flushed per line, so that a long run shows its progress.
        out.flush();
    }
};

// The whole type shown, each sortable column sorted both ways (header
// clicks), a search typed into the field and cleared, check all and uncheck
// all; each action's longest GUI-thread stall.
void measure(QTextStream &out, const QString &label, IOSBaseModel &model, AppDataTypeEntity *entity,
    const QString &searchText)
{
    Window w;
    // An unexposed window only brings a warning; the measurement goes on.
    if (!QTest::qWaitForWindowExposed(&w.window))
        QTextStream(stderr) << "window not exposed\n";
    QCoreApplication::processEvents();
    Report report {out};
    out << label << ": " << model.items().size() << " items\n";
    const Figures show = runAction(
        [&] { w.pane.showDataWithModel(&model, entity); }, [&] { return w.pane.searchesInFlight() == 0; });
    // Fetched after the model is shown. The actions below work on this list and its table, so both
    // must stay the same objects until the end of the function.
    RightListViewController *list = w.pane.listViewController();
    VXTableView *table = list->tableView();
    report.line(
        QStringLiteral("show the type"), show, QStringLiteral(" (%1 rows)").arg(table->numberOfRows()));

    QHeaderView *header = table->headerView();
    const QList<VXTableColumn *> columns = table->tableColumns();
    // The loop counts visual positions, and logicalIndex() turns each into the header's own
    // section number. Columns without a sort prototype are passed over, as a click there has no
    // sort to time.
    for (int column = 0; column < columns.size(); ++column) {
        if (!columns.at(column)->sortDescriptorPrototype())
            continue;
        const int logical = header->logicalIndex(column);
        for (int turn = 0; turn < 2; ++turn) {
            // Scrolled to the column first, as a user would.
            header->setOffsetToSectionPosition(logical);
            // The middle of the section in viewport coordinates, worked out after the scroll
            // because scrolling moves it. A section that starts at 120 and is 200 wide is clicked
            // at 220.
            const QPoint at(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2,
                header->height() / 2);
            const Figures sort
                = runAction([&] { QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at); },
                    [&] { return !list->isSorting(); });
            // The direction is read back from the table after the sort instead of being assumed
            // from the turn, so the label tells what the click really did. No descriptor at all
            // reads as descending.
            const bool ascending
                = !table->sortDescriptors().isEmpty() && table->sortDescriptors().constFirst().ascending;
            report.line(QStringLiteral("sort by \"%1\" %2")
                            .arg(columns.at(column)->identifier(), ascending ? "ascending" : "descending"),
                sort);
        }
    }
    header->setOffset(0);

    QLineEdit *field = w.pane.searchBar();
    // Typing and the Return key form one action, so the time covers the key events as well as
    // whatever searches they start. The row count is read only after runAction() has returned, and
    // so belongs to the finished search.
    const Figures search = runAction(
        [&] {
            field->setFocus();
            QTest::keyClicks(field, searchText);
            QTest::keyClick(field, Qt::Key_Return);
        },
        [&] { return w.pane.searchesInFlight() == 0; });
    report.line(QStringLiteral("search \"%1\"").arg(searchText), search,
        QStringLiteral(" (%1 rows)").arg(table->numberOfRows()));
    // Replacing the whole selection with one Backspace empties the field in a single edit, not
    // letter by letter.
    const Figures cleared = runAction(
        [&] {
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
        },
        [&] { return w.pane.searchesInFlight() == 0; });
    report.line(
        QStringLiteral("search cleared"), cleared, QStringLiteral(" (%1 rows)").arg(table->numberOfRows()));

    // Check all comes first and uncheck all second, since the second click undoes the first.
    for (const qint64 state : {qint64(1), qint64(0)}) {
        // A value that neither turn waits for, so a state left from before cannot end the wait
        // early. If the action never finishes, the printed state may still be -2.
        w.host.lastState = -2;
        // Waits for both the report to the delegate and the button's own state, so the time ends
        // when the later of the two has changed.
        const Figures check = runAction([&] { QTest::mouseClick(list->checkAllBtn(), Qt::LeftButton); },
            [&] { return w.host.lastState == state && list->checkAllBtn()->stateValue() == state; });
        report.line(state ? QStringLiteral("check all") : QStringLiteral("uncheck all"), check,
            QStringLiteral(" (reported state %1)").arg(w.host.lastState));
    }

    // The widget counts are to be read against the rows in sight: if they stay near that number
    // and far below the item count, widgets are being made for the visible part only.
    out << "  longest GUI-thread stall of all: " << QString::number(report.longest, 'f', 1) << " ms\n"
        << "  row widgets alive: " << table->liveRowViewCount()
        << ", cell widgets alive: " << table->liveCellViewCount()
        << ", rows in sight: " << table->visibleRowCount() << "\n";
    out.flush();
}

// Saves one picture per sample model and returns an exit code, stopping at the first picture that
// cannot be saved. The models live until the function ends, longer than each window that shows
// them.
int screenshots(const QString &dir)
{
    QDir().mkpath(dir);
    LeftDataViewController types;
    types.setupDataTypeWithSelectedType(IOSDataTypeAll);

    IOSContactModel contacts;
    IOSItemList people;
    for (int i = 0; i < 24; ++i) {
        auto c = std::make_shared<IOSContactItem>();
        const QString first = firstNames.at(i % 20);
        // Steps of 7 modulo 12 visit all twelve last names before repeating. Person 20 is Anna
        // again, but with Olsen instead of Berg, so the 24 full names differ.
        const QString last = lastNames.at((i * 7) % 12);
        c->setFirst(first);
        c->setLast(last);
        c->setDisplayName(first + QLatin1Char(' ') + last);
        c->setIsDeleted(i < 2 ? 1 : 0);
        people.append(c);
    }
    contacts.setItems(people);

    IOSCallHistoryModel calls;
    calls.setItems(makeCalls(40));

    IOSNoteModel notes;
    const QList<std::pair<QString, QString>> noteTexts {
        {"Packing list", "Passport, chargers, rain jacket, hiking boots and the spare key for the cabin."},
        {"Recipe: cardamom buns",
            "500 g flour, 75 g sugar, 2 tsp cardamom, 50 g yeast, 5 dl milk, 150 g butter."},
        {"Meeting notes 12 March", "Budget approved. Next review in April."},
        {"Books to read", "The Summer Book; Out Stealing Horses; The Ice Palace."},
        {"Garden", "Plant tulips in October, prune the apple tree in February."},
        {"Gift ideas", "Scarf for Nora, board game for the Olsens."}};
    IOSItemList noteItems;
    for (int i = 0; i < noteTexts.size(); ++i) {
        auto n = std::make_shared<IOSNoteItem>();
        n->setTitle(noteTexts.at(i).first);
        // Each note is two days older than the one before, from 20 March back to 10 March for six
        // notes. The list can hold ten notes at most, as the eleventh would ask for day 0.
        const QDateTime date(QDate(2024, 3, 20 - i * 2), QTime(18, 15));
        n->setDate(date);
        n->setStrDate(date.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        n->setContents({noteTexts.at(i).first + QLatin1Char('\n') + noteTexts.at(i).second});
        n->setIsDeleted(i == 0 ? 1 : 0);
        noteItems.append(n);
    }
    notes.setItems(noteItems);

    IOSSafariHisrotyModel history;
    const QList<std::pair<QString, QString>> pages {
        {"Norwegian Meteorological Institute - Forecast",
            "https://www.yr.no/en/forecast/daily-table/1-72837/Norway/Oslo"},
        {"Qt Documentation", "https://doc.qt.io/qt-6/qtableview.html"},
        {"Timetable - Bergen Line", "https://www.vy.no/en/traveling-with-us/timetables"},
        {"Wikipedia - Fjord", "https://en.wikipedia.org/wiki/Fjord"},
        {"Recipes: Fish soup", "https://www.example.com/recipes/fish-soup"},
        {"Hiking map: Jotunheimen", "https://ut.no/kart"},
        {"Library opening hours", "https://www.deichman.no/"},
        {"Online banking", "https://bank.example.no/login"}};
    IOSItemList visits;
    for (int i = 0; i < 24; ++i) {
        auto v = std::make_shared<IOSSafariHistoryItem>();
        v->setTitle(pages.at(i % pages.size()).first);
        v->setUrl(pages.at(i % pages.size()).second);
        // Visits go back 25 minutes at a time, from 21:40 to 12:05 for the last of 24. QTime wraps
        // at midnight without touching the date, so from the 54th visit on the times would jump to
        // late evening of the same day.
        const QDateTime date(QDate(2024, 4, 28), QTime(21, 40).addSecs(-i * 1500));
        v->setDate(date);
        v->setStrDate(date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        // Gives counts from 1 to 9 in a mixed order: 1, 6, 2, 7 and so on.
        v->setVisitCount(1 + (i * 5) % 9);
        v->setIsDeleted(i == 0 ? 1 : 0);
        visits.append(v);
    }
    history.setItems(visits);

    // Ties a model to its type, its file name and the index passed to setLastSelected(). The
    // pointer does not own the model.
    struct Shot
    {
        IOSBaseModel *model;
        IOSDataType type;
        QString file;
        int select;
    };
    const QList<Shot> shots {{&contacts, IOSDataTypeContact, "rightpane-contacts.png", 2},
        {&calls, IOSDataTypeCallHistory, "rightpane-calls.png", 3},
        {&notes, IOSDataTypeNote, "rightpane-notes.png", 1},
        {&history, IOSDataTypeSafariHistory, "rightpane-safari-history.png", 0}};
    for (const Shot &shot : shots) {
        // A fresh window for each picture, so no selection, search or scroll position carries over
        // from the type before.
        Window w;
        // Set before the model is handed to the pane, so the value is already in place when the
        // pane reads the model.
        shot.model->setLastSelected(shot.select);
        w.pane.showDataWithModel(shot.model, types.entityForType(shot.type));
        waitForSearch(w.pane);
        if (RightListViewController *list = w.pane.listViewController()) {
            const IOSItemList rows = list->contents();
            // Marks the fifth to seventh rows directly on the items; the size test limits this to
            // two rows for the six notes. The table is not told of such a change, hence the reload
            // after it.
            for (int r = 4; r < 7 && r < rows.size(); ++r)
                rows.at(r)->setSelected(1);
            list->reloadData();
        }
        // What the screen shows (the window's own pixels once it is exposed).
        if (!QTest::qWaitForWindowExposed(&w.window))
            QTextStream(stderr) << "window not exposed\n";
        QTest::qWait(200);
        const QString path = QDir(dir).filePath(shot.file);
        // Grabbing from the screen can give an empty or tiny picture on platforms without real
        // window pixels. In that case the widget is rendered directly instead.
        QPixmap shown = w.window.screen()->grabWindow(w.window.winId());
        if (shown.isNull() || shown.width() < 10)
            shown = w.window.grab();
        if (!shown.save(path))
            return 1;
        QTextStream(stdout) << "Saved " << path << "\n";
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 2 && args.at(1) == QLatin1String("--screenshots"))
        return screenshots(args.at(2));
    const qint64 callCount = args.size() > 1 ? args.at(1).toLongLong() : 500000;
    const qint64 messageCount = args.size() > 2 ? args.at(2).toLongLong() : 200000;
    QTextStream out(stdout);
    // Supplies the type entities passed to measure(), and so is declared outside the two blocks
    // that use it.
    LeftDataViewController types;
    types.setupDataTypeWithSelectedType(IOSDataTypeAll);
    {
        // Each data set has its own block, so the call records are released before the messages
        // are made.
        IOSCallHistoryModel calls;
        calls.setItems(makeCalls(callCount));
        // Taken before anything is shown. Comparing it with the final figure gives an idea of what
        // showing, sorting and the second data set added to the peak.
        out << "records made, peak " << QString::number(peakMiB(), 'f', 1) << " MiB\n";
        // About one record in twenty has Nora as its first name, so the search leaves a small
        // share of a large list.
        measure(out, QStringLiteral("call history"), calls, types.entityForType(IOSDataTypeCallHistory),
            QStringLiteral("nora"));
    }
    {
        IOSSocialModel messages(IOSDataTypeSMS);
        // The number of conversations is fixed, so a message count from the command line is in
        // effect rounded down to a multiple of 2,000.
        messages.setItems(makeConversations(messageCount, 2000));
        measure(out, QStringLiteral("messages"), messages, types.entityForType(IOSDataTypeSMS),
            QStringLiteral("day 17"));
    }
    out << "peak memory: " << QString::number(peakMiB(), 'f', 1) << " MiB\n";
    return 0;
}
