// Measures the scan result store and model search with many message-like
// items: creation, the store's split of deleted from existing items, a date
// sort, and a text search. Prints items per second and the peak resident
// memory (VmHWM).
//
//   bench_datamanager_store [item count, default 500000]

#include "DataManager/IOSBaseModel.h"
#include "DataManager/IOSDataManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

// Keeps its three values as plain members and hands them out by key, so that model code which
// knows only IOSBaseItem can sort and search it. The typed getters give the same values without a
// QVariant.
class BenchMessage : public IOSBaseItem
{
public:
    BenchMessage(QString text, QString sender, QDateTime date)
        : m_text(std::move(text))
        , m_sender(std::move(sender))
        , m_date(std::move(date))
    { }
    // Compares the key with each name in turn. Other keys go on to the base class, so whatever it
    // answers stays reachable through this type.
    QVariant valueForKey(const QString &key) const override
    {
        if (key == QLatin1String("text"))
            return m_text;
        if (key == QLatin1String("sender"))
            return m_sender;
        if (key == QLatin1String("date"))
            return m_date;
        return IOSBaseItem::valueForKey(key);
    }
    const QString &text() const { return m_text; }
    const QDateTime &date() const { return m_date; }

private:
    QString m_text;
    QString m_sender;
    QDateTime m_date;
};

// A model shaped like the message models: newest first (items without a
// date last, stable), searched by text and state.
class BenchMessageModel : public IOSBaseModel
{
public:
    using IOSBaseModel::IOSBaseModel;
    // Reads each date once into a key, sorts the pairs, then copies the pointers out. Looking the
    // date up inside the comparison would repeat the key lookup and the QVariant conversion for
    // each of the many comparisons. The input list stays as it was, and the result shares its
    // items.
    IOSItemList sortItems(const IOSItemList &items) const override
    {
        QList<std::pair<qint64, IOSBaseItemPtr>> keyed;
        keyed.reserve(items.size());
        for (const IOSBaseItemPtr &item : items) {
            // An invalid or absent date becomes the smallest qint64, which a descending sort puts
            // after all real dates. Items 0 and 50 have no date, so both end up at the back, with
            // 0 still before 50.
            const QDateTime date = item->valueForKey(QStringLiteral("date")).toDateTime();
            keyed.append(
                {date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), item});
        }
        // The comparison must stay a strict "greater": two equal keys then count as equivalent and
        // keep their input order. With ">=" it would no longer be a valid ordering for
        // std::stable_sort.
        std::stable_sort(
            keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        IOSItemList sorted;
        sorted.reserve(keyed.size());
        for (const auto &entry : keyed)
            sorted.append(entry.second);
        return sorted;
    }
    // Runs the search in the calling thread and calls the completion before it returns, so a timer
    // around the call covers the whole search. An empty completion is allowed; main passes
    // nullptr.
    void searchWithCondition(
        const SearchCondition &condition, const std::function<void()> &completion) override
    {
        searchItems(condition);
        if (completion)
            completion();
    }

protected:
    // Adds the text test to the base class's own conditions. The base goes first, so the text of
    // an item it rejects is never fetched or compared.
    bool itemMatchesCondition(const IOSBaseItemPtr &item, const SearchCondition &condition) const override
    {
        return IOSBaseModel::itemMatchesCondition(item, condition)
            && matchText(stringValue(item, QStringLiteral("text")), condition.text());
    }
};

// Takes the number out of a line such as "VmHWM:   123456 kB": mid(6) drops the label, trimming
// and splitting leave "123456". Returns -1 if the file cannot be opened or has no such line.
qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Turns nanoseconds into seconds and a rate: 500000 items in 250000000 ns print as 0.250 s and
// 2000000 items/s. A time of zero prints a rate of 0 instead of dividing by it.
void report(const char *step, qint64 count, qint64 nsecs)
{
    const double seconds = double(nsecs) / 1e9;
    std::printf(
        "%-34s %8.3f s  %12.0f items/s\n", step, seconds, seconds > 0 ? double(count) / seconds : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number converts to 0, so the check below catches it together with zero
    // and negative counts.
    const qint64 count = argc > 1 ? QByteArray(argv[1]).toLongLong() : 500000;
    if (count <= 0) {
        std::fprintf(stderr, "usage: %s [item count]\n", argv[0]);
        return 2;
    }
    std::printf("items: %lld\n", static_cast<long long>(count));

    static const char *const words[] = {"hello", "meeting", "tomorrow", "photo", "address", "dinner",
        "call me", "birthday", "flight", "invoice", "weekend", "needle"};
    // A fixed start gives the same dates on each run. Item i lies (i * 7919) % 86400 seconds after
    // it, a sequence that repeats after 86400 items, so 500000 items put five or six on each
    // second that is used.
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC);
    QElapsedTimer timer;

    timer.start();
    IOSItemList items;
    items.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        // The first word comes from the first eleven entries only, so "needle", the twelfth, can
        // appear just as the second word. That happens when (i * 7) % 12 is 11: for items 5, 17,
        // 29 and so on, one in twelve.
        QString text = QStringLiteral("Message %1 about %2 and %3")
                           .arg(i)
                           .arg(QLatin1String(words[i % 11]), QLatin1String(words[(i * 7) % 12]));
        // Every 50th item has no date; many share a date (equal keys).
        QDateTime date = i % 50 == 0 ? QDateTime() : base.addSecs((i * 7919) % 86400);
        auto item
            = std::make_shared<BenchMessage>(std::move(text), QStringLiteral("+1555%1").arg(i % 1000), date);
        // Multiples of 9 get 1, other multiples of 97 get -1 and the rest 0. Item 97 gets -1, but
        // item 873, a multiple of both, gets 1 because the test for 9 comes first.
        item->setIsDeleted(i % 9 == 0 ? 1 : (i % 97 == 0 ? -1 : 0));
        items.append(std::move(item));
    }
    report("create", count, timer.nsecsElapsed());

    // The orchestrator's store: replace the list, deleted items first. The
    // book model keeps the parser's order, so this measures the store alone;
    // the sort of a message-like model is measured below.
    IOSDataManager manager;
    manager.setSelectedDataType(IOSDataTypeAll);
    timer.restart();
    manager.dataParserDidFetchedData(nullptr, items, IOSDataTypeBook);
    report("store (split deleted first)", count, timer.nsecsElapsed());
    const qint64 deleted = manager.bookModel()->deletedCount();

    BenchMessageModel model(IOSDataTypeSMS);
    timer.restart();
    // Sorts the parser-order list again rather than the manager's stored one. Handing the result
    // to the model comes after the report and is not part of the time.
    const IOSItemList sorted = model.sortItems(items);
    report("sort by date (stable)", count, timer.nsecsElapsed());
    model.setItems(sorted);

    SearchCondition condition;
    // State 2 goes with the "all states" report and state 1 further down with "deleted only". The
    // one condition object serves both searches, so state and text are both set anew before the
    // second.
    condition.setExistingType(2);
    condition.setText(QStringLiteral("needle"));
    timer.restart();
    model.searchWithCondition(condition, nullptr);
    report("search text, all states", count, timer.nsecsElapsed());
    // Read before the next search, so that the number belongs to "needle" and not to "birthday".
    const qint64 matched = model.filteredCount();

    condition.setExistingType(1);
    condition.setText(QStringLiteral("birthday"));
    timer.restart();
    model.searchWithCondition(condition, nullptr);
    report("search text, deleted only", count, timer.nsecsElapsed());

    timer.restart();
    const qint64 deletedCount = model.deletedCount();
    report("deletedCount", count, timer.nsecsElapsed());

    // Both deleted counts come from the same items through two different models, so they can be
    // checked against each other.
    std::printf("deleted: %lld (model %lld), matched \"needle\": %lld\n", static_cast<long long>(deleted),
        static_cast<long long>(deletedCount), static_cast<long long>(matched));
    std::printf("peak resident (VmHWM): %lld KiB\n", static_cast<long long>(peakResidentKiB()));
    return 0;
}
