// Measures the page models with many items: the sort of a fetch report, a
// text search, and the export of one page each for calendar events,
// reminders, notes, Safari bookmarks and Safari history (no attachments, so
// the page building and writing is what is timed). Prints items per second,
// page sizes and the peak resident memory (VmHWM).
//
//   bench_pim_pages [items per type, default 20000] [--keep FOLDER]

#include "DataManager/IOSCalendarModel.h"
#include "DataManager/IOSNoteModel.h"
#include "DataManager/IOSReminderModel.h"
#include "DataManager/IOSSafariBookmarkModel.h"
#include "DataManager/IOSSafariHisrotyModel.h"

#include "Sifterkit/IOSCalendarItem.h"
#include "Sifterkit/IOSNoteItem.h"
#include "Sifterkit/IOSReminderItem.h"
#include "Sifterkit/IOSSafariHistoryItem.h"
#include "Sifterkit/IOSSafariItem.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Prints one row with the time in seconds and the rate: 20,000 items in half a second give 40000
// items/s. A time of zero prints a rate of 0 instead of dividing by it.
void report(const char *what, qint64 nanoseconds, qint64 count)
{
    const double seconds = double(nanoseconds) / 1e9;
    std::printf("%-36s %8.3f s %12.0f items/s\n", what, seconds, seconds > 0 ? double(count) / seconds : 0.0);
}

// Reads the kernel's high-water mark of the process, a line such as "VmHWM:   51200 kB". mid(6)
// cuts off the label and trimmed the blanks, so the unit stays in the text. Without /proc or that
// line the result is "unknown".
QString peakResident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return QString::fromLatin1(line.mid(6).trimmed());
    }
    return QStringLiteral("unknown");
}

// Adds up the HTML files at any depth below folder. Other files of the export do not count, and a
// folder without pages gives 0.
qint64 pageBytes(const QString &folder)
{
    qint64 bytes = 0;
    QDirIterator it(folder, {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        bytes += QFileInfo(it.next()).size();
    return bytes;
}

// Sorts, searches and exports everything of one model.
template <typename Model>
void measure(
    const char *name, Model &model, const IOSItemList &items, const QString &needle, const QString &folder)
{
    std::printf("-- %s\n", name);
    QElapsedTimer timer;
    timer.start();
    // Only this call lies between the start of the timer and the report. The sorted copy is what
    // the model gets afterwards, so search and export work on items in page order.
    const IOSItemList sorted = model.sortItems(items);
    report("sort", timer.nsecsElapsed(), sorted.size());
    model.setItems(sorted);
    // Selecting the items and building the condition happen before the timer is restarted, so
    // neither counts as search time.
    for (const IOSBaseItemPtr &item : sorted)
        item->setSelected(1);

    SearchCondition condition;
    condition.setText(needle);
    condition.setExistingType(2);
    timer.restart();
    model.searchWithCondition(condition, {});
    report("search text, all states", timer.nsecsElapsed(), sorted.size());

    const QString out = folder + QLatin1Char('/') + QString::fromLatin1(name);
    // Stays -1 if the export does not call its completion handler before it returns, which tells
    // that case from a reported result. The handler writes to this local variable through a
    // reference, so it must not run after measure has ended.
    qint64 result = -1;
    timer.restart();
    model.exportToLocal(
        out, 255, [](qint64, qint64) { return false; }, [&](qint64 r) { result = r; });
    report("export page", timer.nsecsElapsed(), sorted.size());
    // The model still holds the search when this is printed, so found is the number of matches and
    // not the number of items.
    std::printf("%-36s %lld (found %lld, page %lld bytes)\n", "result", static_cast<long long>(result),
        static_cast<long long>(model.filteredItems().size()), static_cast<long long>(pageBytes(out)));
}

// Steps of 7919 seconds, a little under 2 h 12 min, wrap after 100,000,000 seconds, so dates lie
// between January 2020 and March 2023. Item 12628 is the first to wrap: 100,001,132 leaves 1132,
// which is 00:18:52 on the first day. With more items than that the input is thus not in date
// order, and the sort has work to do. The product is made in 64 bits, since an int would overflow
// from item 271182 on.
QDateTime dateFor(int i)
{
    return QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC).addSecs(qint64(i) * 7919 % 100000000);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Q_INIT_RESOURCE(kovamir_resources);
    const QStringList args = app.arguments();
    int count = 20000;
    QString keep;
    for (int i = 1; i < args.size(); ++i) {
        // --keep takes the next argument as its folder. As the last argument it falls to the else
        // branch, where toInt gives 0 and count stays as it was, as it does for any text that is
        // not a positive number.
        if (args[i] == QLatin1String("--keep") && i + 1 < args.size())
            keep = args[++i];
        else
            count = args[i].toInt() > 0 ? args[i].toInt() : count;
    }
    QTemporaryDir temp;
    // With --keep the pages go to the given folder and outlive the run; otherwise they vanish with
    // the temporary directory.
    const QString folder = keep.isEmpty() ? temp.path() : keep;
    std::printf("items per type: %d\n", count);

    IOSItemList events, reminders, notes, bookmarks, visits;
    // All five lists are filled before anything is timed. Their content follows from i alone, so
    // runs with the same count work on the same data.
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        auto event = std::make_shared<IOSCalendarItem>();
        event->setTitle(QStringLiteral("Meeting ") + n);
        event->setStartDate(dateFor(i));
        event->setStrStartDate(dateFor(i).toString(Qt::ISODate));
        event->setLocation(QStringLiteral("Room ") + QString::number(i % 50));
        event->setUrl(QStringLiteral("https://meet.example.com/") + n);
        event->setParticipants({QStringLiteral("Ann"), QStringLiteral("Bob")});
        // Items 0, 10, 20 and so on are deleted, which gives the search over all states both kinds
        // to look at.
        event->setIsDeleted(i % 10 == 0);
        events.append(event);

        auto reminder = std::make_shared<IOSReminderItem>();
        reminder->setTitle(QStringLiteral("Task ") + n);
        reminder->setRemindDate(dateFor(i));
        reminder->setList(QStringLiteral("List ") + QString::number(i % 7));
        reminder->setPriority(i % 4);
        reminders.append(reminder);

        auto note = std::make_shared<IOSNoteItem>();
        note->setTitle(QStringLiteral("Note ") + n);
        note->setDate(dateFor(i));
        // Angle brackets, an ampersand, a run of blanks and a line break are characters that HTML
        // would drop or misread as they stand, so the export has to treat them in each note.
        const QString body
            = QStringLiteral("Line one of note %1 <with> some  text\nand a second line & more.").arg(i);
        note->setRichText(body);
        note->setContents({IOSNoteContent(body)});
        notes.append(note);

        auto bookmark = std::make_shared<IOSSafariItem>();
        // The numbers run downwards: with 20,000 items the first is Site 20000 and the last Site
        // 1, so a sort by title does not find its input in order.
        bookmark->setTitle(QStringLiteral("Site %1").arg(count - i));
        // Items 0, 3, 6 and so on go to the reading list, the other two thirds to the bookmarks
        // bar.
        bookmark->setLocation(
            i % 3 ? QStringLiteral("BookmarksBar") : QStringLiteral("com.apple.ReadingList"));
        bookmark->setUrl(QStringLiteral("https://example.com/page/") + n);
        bookmarks.append(bookmark);

        auto visit = std::make_shared<IOSSafariHistoryItem>();
        // Titles repeat after 1000 visits while the addresses stay distinct, so a sort by title
        // meets many equal keys.
        visit->setTitle(QStringLiteral("Page %1").arg(i % 1000));
        visit->setUrl(QStringLiteral("https://example.com/visit/") + n);
        visits.append(visit);
    }

    IOSCalendarModel calendar;
    // Apart from the capital letter, the text occurs in Room 4 and in Rooms 40 to 49, which is 11
    // of 50 rooms or 4400 of 20,000 events.
    measure("Calendar", calendar, events, QStringLiteral("room 4"), folder);
    IOSReminderModel reminderModel;
    measure("Reminders", reminderModel, reminders, QStringLiteral("list 3"), folder);
    IOSNoteModel noteModel;
    measure("Notes", noteModel, notes, QStringLiteral("note 12"), folder);
    IOSSafariBookmarkModel bookmarkModel;
    measure("Bookmarks", bookmarkModel, bookmarks, QStringLiteral("reading"), folder);
    IOSSafariHisrotyModel historyModel;
    measure("History", historyModel, visits, QStringLiteral("visit/19"), folder);
    // The mark covers the whole process: the five lists and the five models are all still alive
    // here, so it is not the need of a single type.
    std::printf("peak resident (VmHWM): %s\n", qPrintable(peakResident()));
    return 0;
}
