// Measures the platform helpers on the volumes a large backup brings:
// keyed-archive file records (one per Manifest.db row), a large binary
// property list, and log lines written from several threads.
//
//   kovamir-platform-throughput [count]      (default 50000)

#include "QKBaseLib/VXLog.h"
#include "Foundation/PropertyList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Builds one archive in the form NSKeyedArchiver uses: a flat list of objects that refer to each
// other by index. Index 0 is the null marker, 1 the record, 2 its path and 3 its class. Record 205
// gets size 20500 and a path ending in 5/IMG_205.HEIC.
QByteArray fileRecord(int i)
{
    auto uid = [](quint64 v) { return QVariant::fromValue(PlistUid {v}); };
    // The uid values are positions in this list, so moving or inserting an entry means changing
    // uid(2), uid(3) and the root's uid(1) as well.
    const QVariantList objects {
        QStringLiteral("$null"),
        QVariantMap {{QStringLiteral("$class"), uid(3)}, {QStringLiteral("RelativePath"), uid(2)},
            {QStringLiteral("Size"), qint64(i) * 100},
            {QStringLiteral("LastModified"), qint64(1700000000 + i)},
            {QStringLiteral("Birth"), qint64(1690000000 + i)}, {QStringLiteral("Mode"), qint64(33188)},
            {QStringLiteral("ProtectionClass"), qint64(3)}},
        QStringLiteral("Library/Messages/Attachments/%1/IMG_%2.HEIC").arg(i % 100).arg(i),
        QVariantMap {{QStringLiteral("$classname"), QStringLiteral("MBFile")},
            {QStringLiteral("$classes"),
                QVariantList {QStringLiteral("MBFile"), QStringLiteral("NSObject")}}},
    };
    const QVariantMap archive {{QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
        {QStringLiteral("$version"), qint64(100000)},
        {QStringLiteral("$top"), QVariantMap {{QStringLiteral("root"), uid(1)}}},
        {QStringLiteral("$objects"), objects}};
    return PropertyList::toData(archive, PropertyList::Format::Binary);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, and qMax raises that to 1, so a mistyped count
    // runs with one record and not with the default.
    const int count = argc > 1 ? qMax(1, atoi(argv[1])) : 50000;
    QElapsedTimer t;

    std::vector<QByteArray> records;
    records.reserve(size_t(count));
    // The records are encoded before the timer starts, so that only reading them is measured.
    for (int i = 0; i < count; ++i)
        records.push_back(fileRecord(i));
    t.start();
    // The sum of the sizes shows that the records were really decoded. For n records it is 100 * n
    // * (n - 1) / 2, which is 124,997,500,000 for 50,000 and needs 64 bits.
    qint64 total = 0;
    for (const QByteArray &r : records)
        total += PropertyList::unarchiveKeyed(r).toMap().value(QStringLiteral("Size")).toLongLong();
    std::printf("unarchiveKeyed: %d records in %lld ms (checksum %lld)\n", count, t.elapsed(), total);

    QVariantMap big;
    // Each value mixes an integer, a string and a real number, so the readers meet all three. The
    // keys are distinct, so the number of entries printed below should equal count.
    for (int i = 0; i < count; ++i)
        big.insert(QStringLiteral("key%1").arg(i),
            QVariantList {qint64(i), QStringLiteral("value %1").arg(i), 0.5 * i});
    const QByteArray bin = PropertyList::toData(big, PropertyList::Format::Binary);
    const QByteArray xml = PropertyList::toData(big, PropertyList::Format::Xml);
    // Restarted after both forms have been written, so only the reading counts. The XML form below
    // holds the same map, which makes the two times comparable.
    t.restart();
    const int binSize = int(PropertyList::fromData(bin).toMap().size());
    std::printf(
        "binary plist: %d entries (%lld bytes) read in %lld ms\n", binSize, qint64(bin.size()), t.elapsed());
    t.restart();
    const int xmlSize = int(PropertyList::fromData(xml).toMap().size());
    std::printf(
        "xml plist: %d entries (%lld bytes) read in %lld ms\n", xmlSize, qint64(xml.size()), t.elapsed());

    QTemporaryDir dir;
    // The path is set before the writers start, so that their lines land in the temporary folder.
    VXLog::shared()->setLogPath(dir.path());
    const int threads = 4;
    t.restart();
    std::vector<std::thread> writers;
    for (int k = 0; k < threads; ++k) {
        // k is captured by value because the loop changes it while earlier threads are already
        // running; a reference would mix up the writer numbers.
        writers.emplace_back([k, count] {
            for (int i = 0; i < count; ++i)
                VXLog::shared()->writeData(
                    QStringLiteral("writer %1 line %2 some ordinary log text").arg(k).arg(i));
        });
    }
    // Joining first means all lines have been handed over when the time is taken, and that flush
    // has no later lines to miss. The default count gives 200,000 lines.
    for (auto &w : writers)
        w.join();
    const qint64 enqueued = t.elapsed();
    VXLog::shared()->flush();
    // The timer is not restarted after queueing, so the second time contains the first.
    std::printf("log: %d lines from %d threads queued in %lld ms, on disk after %lld ms\n", count * threads,
        threads, enqueued, t.elapsed());
    return 0;
}
