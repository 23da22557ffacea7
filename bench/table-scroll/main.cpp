// A VXTableView of 500,000 rows: time to fill it, to sort it by a column
// (header click; the owner sorts off the GUI thread, as the item list does,
// and reloads when the order is ready) with the longest GUI-thread stall
// meanwhile, and to scroll it from top to bottom a screen at a time, with the
// cell views alive at the end and the peak memory of the process. Run with
// QT_QPA_PLATFORM=offscreen.
//
//   table-scroll [rows]

#include "StallMeter.h"

#include "QKLibrary/VXTableCellView.h"
#include "QKLibrary/VXTableRowView.h"
#include "QKLibrary/VXTableView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

// Builds repeatable records in memory and drives a table through filling, sorting and scrolling,
// timing each stage. Owner holds the records and answers the table's calls: it hands out cell and
// row views, reusing old ones where it can, and sorts a copy of the rows on a worker thread. The
// finished order returns through the GUI thread's event loop, so main() has to keep that loop
// turning until the reload counter moves. The stages build on each other: the scroll runs over the
// rows as the sort left them.
struct Record
{
    QString name;
    qint64 size = 0;
    qint64 date = 0;
};

class Owner : public QObject, public VXTableViewDataSource, public VXTableViewDelegate
{
public:
    std::vector<Record> rows;
    // Counts only new cells, not reused ones, so set against the live count it shows how well
    // reuse works.
    int cellsMade = 0;

    // Raised by the queued call on the GUI thread and read there by main(), so it needs no lock.
    int reloads = 0;

    qint64 numberOfRowsInTableView(VXTableView *) override { return qint64(rows.size()); }
    // The rows are sorted into a new list on a worker thread (reading the
    // shown ones, which do not change meanwhile); the table takes the new
    // order in one step on the GUI thread.
    void tableViewSortDescriptorsDidChange(VXTableView *table, const QList<VXSortDescriptor> &) override
    {
        const VXSortDescriptor d = table->sortDescriptors().first();
        // Assigning to a std::thread that is still joinable ends the process, so an earlier worker
        // is waited for first.
        if (m_worker.joinable())
            m_worker.join();
        // The list an earlier sort replaced is freed on the worker too.
        m_worker = std::thread([this, d, table, retired = std::move(m_retired)]() mutable {
            // Dropped before the copy below is made, so the two lists need not take up memory
            // together.
            retired.reset();
            auto less = [&d](const Record &a, const Record &b) {
                if (d.key == QLatin1String("size"))
                    return a.size < b.size;
                if (d.key == QLatin1String("date"))
                    return a.date < b.date;
                return a.name < b.name;
            };
            auto sorted = std::make_shared<std::vector<Record>>(rows);
            // Descending order swaps the arguments instead of reversing the result, which keeps
            // equal rows in their former order. With sizes A=5, B=5, C=9 it gives C, A, B; a
            // reversed ascending sort would give C, B, A.
            if (d.ascending)
                std::stable_sort(sorted->begin(), sorted->end(), less);
            else
                std::stable_sort(sorted->begin(), sorted->end(),
                    [&less](const Record &a, const Record &b) { return less(b, a); });
            // Called from the worker, this is queued to the thread Owner lives in, so rows never
            // changes under the table while it draws.
            QMetaObject::invokeMethod(this, [this, sorted, table] {
                // After the swap, sorted holds the old rows. m_retired keeps them alive so that
                // freeing them does not fall on the GUI thread here.
                rows.swap(*sorted);
                m_retired = sorted;
                table->reloadData();
                ++reloads;
            });
        });
    }
    ~Owner() override
    {
        // The worker uses rows and this object, so it has to finish before the members go.
        if (m_worker.joinable())
            m_worker.join();
    }
    QWidget *tableViewViewForTableColumnRow(VXTableView *table, VXTableColumn *column, qint64 row) override
    {
        auto *cell = qobject_cast<VXTableCellView *>(table->makeViewWithIdentifier(column->identifier()));
        if (!cell) {
            cell = new VXTableCellView;
            cell->setIdentifier(column->identifier());
            ++cellsMade;
        }
        const Record &r = rows[size_t(row)];
        const QString id = column->identifier();
        // A reused cell still has the text of its former row, so the text is set on every call.
        cell->textField()->setText(id == QLatin1String("name") ? r.name
                : id == QLatin1String("size")                  ? QString::number(r.size)
                                                               : QString::number(r.date));
        return cell;
    }
    VXTableRowView *tableViewRowViewForRow(VXTableView *table, qint64 row) override
    {
        auto *view = qobject_cast<VXTableRowView *>(table->makeViewWithIdentifier(QStringLiteral("row")));
        if (!view) {
            view = new VXTableRowView;
            view->setIdentifier(QStringLiteral("row"));
        }
        // Colour and row number belong to the row, not the view, and are set again on reuse too.
        view->setAlternateRowColor(row % 2 ? QColor(0xF9, 0xF9, 0xF9) : QColor(Qt::white));
        view->setRow(row);
        return view;
    }

private:
    std::thread m_worker;
    std::shared_ptr<std::vector<Record>> m_retired;
};

double peakMiB()
{
    // Linux counts ru_maxrss in KiB, so 512000 becomes 500 MiB. It is a high-water mark and does
    // not fall when memory is freed.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const qint64 count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 500000;
    QTextStream out(stdout);

    Owner owner;
    owner.rows.reserve(size_t(count));
    // The fixed seed gives the same rows on every run; the unsigned arithmetic wraps by
    // definition. A remainder of 42 becomes IMG_000042.HEIC.
    quint32 seed = 12345;
    for (qint64 i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        owner.rows.push_back({QStringLiteral("IMG_%1.HEIC").arg(seed % 1000000, 6, 10, QLatin1Char('0')),
            qint64(seed % 50000000), qint64(1500000000 + (seed % 200000000))});
    }
    const double afterData = peakMiB();

    VXTableView table;
    table.resize(900, 700);
    table.setRowHeight(30);
    table.setDataSource(&owner);
    table.setDelegate(&owner);
    const QVariantList columns {QVariantMap {{"Identifier", "name"}, {"Title", "Name"}, {"Width", 400}},
        QVariantMap {{"Identifier", "size"}, {"Title", "Size"}, {"Width", 200}},
        QVariantMap {{"Identifier", "date"}, {"Title", "Date"}, {"Width", 280}}};
    table.show();
    app.processEvents();

    QElapsedTimer timer;
    timer.start();
    table.setupTableView({{QStringLiteral("Columns"), columns}}, false);
    app.processEvents();
    const qint64 fillMs = timer.elapsed();

    StallMeter meter;
    meter.start();
    timer.restart();
    QHeaderView *header = table.headerView();
    // Emits what a click on the second shown column would, which is Size, the field checked below.
    Q_EMIT header->sectionClicked(header->logicalIndex(1));
    // The signal returns while the worker is still sorting. Waiting for events lets the GUI thread
    // sleep until the queued reload arrives.
    while (owner.reloads == 0)
        app.processEvents(QEventLoop::WaitForMoreEvents);
    app.processEvents();
    const qint64 sortMs = timer.elapsed();
    meter.stop();
    const bool sorted = std::is_sorted(owner.rows.begin(), owner.rows.end(),
        [](const Record &a, const Record &b) { return a.size < b.size; });

    timer.restart();
    QScrollBar *bar = table.verticalScrollBar();
    qint64 pages = 0;
    // Stops short of the maximum, which is set separately below. With a maximum of 100 and a page
    // of 30 it visits 0, 30, 60 and 90, counting 4 pages, and then goes to 100.
    for (int value = 0; value < bar->maximum(); value += bar->pageStep()) {
        bar->setValue(value);
        ++pages;
        if (pages % 64 == 0)
            app.processEvents();
    }
    bar->setValue(bar->maximum());
    app.processEvents();
    const qint64 scrollMs = timer.elapsed();

    out << "rows: " << count << "\n"
        << "fill (columns and first screen): " << fillMs << " ms\n"
        << "sort by size (header click to the new order shown): " << sortMs << " ms"
        << (sorted ? "" : " NOT SORTED") << "\n"
        << "  longest GUI-thread stall meanwhile: " << meter.summary() << "\n"
        << "scroll top to bottom, " << pages << " screens: " << scrollMs << " ms ("
        << QString::number(pages > 0 ? double(scrollMs) / double(pages) : 0, 'f', 3) << " ms a screen)\n"
        << "rows in sight: " << table.visibleRowCount() << "\n"
        << "cell views alive: " << table.liveCellViewCount() << " (made in all: " << owner.cellsMade << ")\n"
        << "row views alive: " << table.liveRowViewCount() << "\n"
        << "peak memory: " << QString::number(peakMiB(), 'f', 1)
        << " MiB (of which the rows' own data: " << QString::number(afterData, 'f', 1)
        << " MiB peak before the table)\n";
    return 0;
}
