#include "VXLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

// Lines queue under a mutex, each with the log file that was set when it
// was written; one writer thread appends them to their files. Callers only
// format and enqueue. Lines written before a log path is set wait in the
// queue (up to kMaxPending lines; older ones are dropped beyond that) and go
// to the first file set.
struct VXLog::Private
{
    static constexpr size_t kMaxPending = 100000;

    struct Record
    {
        QByteArray text;
        QString path; // empty: written before any log path was set
    };

    mutable std::mutex mutex;
    std::condition_variable wake; // writer: work or stop
    std::condition_variable progress; // flush(): lines written
    std::deque<Record> queue;
    quint64 queued = 0; // lines handed to writeData (or dropped) so far
    quint64 written = 0; // lines finished (on disk or dropped)
    QString folder;
    QString filePath;
    bool stop = false;
    std::thread writer;

    // Appends each record to its own file: a line written after the log
    // path changed never lands in the file before, however late it is written.
    static void writeBatch(QFile &file, const std::deque<Record> &batch, const QString &current)
    {
        QByteArray chunk;
        auto put = [&file, &chunk] {
            if (!chunk.isEmpty() && file.isOpen()) {
                file.write(chunk);
                file.flush();
            }
            chunk.clear();
        };
        for (const Record &record : batch) {
            const QString &path = record.path.isEmpty() ? current : record.path;
            if (path != file.fileName() || !file.isOpen()) {
                put();
                file.close();
                file.setFileName(path);
                if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
                    fprintf(stderr, "VXLog: cannot open %s\n", qPrintable(path));
            }
            chunk += record.text;
        }
        put();
    }

    void run()
    {
        QFile file;
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || (!filePath.isEmpty() && !queue.empty()); });
            if (!filePath.isEmpty() && !queue.empty()) {
                std::deque<Record> batch;
                batch.swap(queue);
                const QString current = filePath;
                lock.unlock();
                writeBatch(file, batch, current);
                lock.lock();
                written += batch.size();
                progress.notify_all();
                continue;
            }
            if (stop)
                break;
        }
    }
};

VXLog *VXLog::shared()
{
    // Never destroyed, so threads still logging while the process exits find
    // it alive; what is queued is written out at exit.
    static VXLog *log = [] {
        auto *l = new VXLog;
        std::atexit([] { VXLog::shared()->flush(); });
        return l;
    }();
    return log;
}

VXLog::VXLog()
    : d(std::make_unique<Private>())
{
    d->writer = std::thread([p = d.get()] { p->run(); });
}

VXLog::~VXLog()
{
    {
        std::lock_guard lock(d->mutex);
        d->stop = true;
    }
    d->wake.notify_all();
    if (d->writer.joinable())
        d->writer.join();
}

void VXLog::setLogPath(const QString &folder)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("Kovamir.log"));
    {
        std::lock_guard lock(d->mutex);
        if (path == d->filePath)
            return;
        d->folder = folder;
        d->filePath = path;
    }
    d->wake.notify_all();
}

QString VXLog::logPath() const
{
    std::lock_guard lock(d->mutex);
    return d->filePath;
}

namespace {

// "yyyy-MM-dd HH:mm:ss.zzz " in local time. Converting to local time is the
// costly part, so each thread keeps the text of the current second.
QByteArray timestamp()
{
    thread_local qint64 cachedSecond = std::numeric_limits<qint64>::min();
    thread_local QByteArray cachedText;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    if (second != cachedSecond) {
        cachedSecond = second;
        cachedText
            = QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    }
    const int milli = int(ms - second * 1000);
    QByteArray out = cachedText;
    out += '.';
    out += char('0' + milli / 100);
    out += char('0' + milli / 10 % 10);
    out += char('0' + milli % 10);
    out += ' ';
    return out;
}

} // namespace

void VXLog::writeData(const QString &text)
{
    const QByteArray stamp = timestamp();
    QString body = text;
    if (body.endsWith(QLatin1Char('\n')))
        body.chop(1);
    QByteArray record;
    const QStringList lines = body.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        record += stamp;
        record += line.toUtf8();
        record += '\n';
    }
    {
        std::lock_guard lock(d->mutex);
        d->queue.push_back({std::move(record), d->filePath});
        ++d->queued;
        if (d->queue.size() > Private::kMaxPending) {
            d->queue.pop_front();
            ++d->written;
        }
    }
    d->wake.notify_one();
}

void VXLog::flush()
{
    std::unique_lock lock(d->mutex);
    if (d->filePath.isEmpty())
        return;
    const quint64 target = d->queued;
    d->wake.notify_one();
    d->progress.wait(lock, [this, target] { return d->written >= target || d->stop; });
}
