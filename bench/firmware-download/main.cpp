// Downloads a large file from a loopback server with the firmware downloader
// and with curl, whole and resumed after a cut at half, and prints the times.
//
//   kovamir-firmware-download [size in MB, default 1024]
//
// The served file is sparse (created in the temporary folder); it and every
// downloaded copy are removed at the end. curl must be installed.

#include "TestHttpServer.h"

#include "QKRestoreKit/QKDownloadObj.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

class Waiter : public QObject, public QKDownloadDelegate
{
public:
    QEventLoop loop;
    QString outcome;
    void QKDownloadObjectDownloadCompletion(QKDownloadObj *, const QString &) override
    {
        end(QStringLiteral("complete"));
    }
    void QKDownloadObjectWithNetWorkState(QKDownloadObj *, qint64 state) override
    {
        end(QStringLiteral("network %1").arg(state));
    }
    void QKDownloadObjectWithCreateFileEvent(QKDownloadObj *, qint64 event) override
    {
        end(QStringLiteral("file %1").arg(event));
    }
    void QKDownloadObjectInsufficientDiskSpace(QKDownloadObj *, const QString &) override
    {
        end(QStringLiteral("space"));
    }

private:
    void end(const QString &text)
    {
        outcome = text;
        loop.quit();
    }
};

// Runs one downloader attempt; answers seconds and the outcome.
double download(QKDownloadObj &downloader, QString *outcome)
{
    Waiter waiter;
    downloader.setDelegate(&waiter);
    QElapsedTimer timer;
    timer.start();
    downloader.startDownload();
    waiter.loop.exec();
    *outcome = waiter.outcome;
    return timer.nsecsElapsed() / 1e9;
}

double curl(const QStringList &arguments, int *exitCode)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(QStringLiteral("curl"), arguments);
    process.waitForFinished(-1);
    *exitCode = process.exitCode();
    return timer.nsecsElapsed() / 1e9;
}

const QByteArray FirmwarePath = "/fw/Restore.ipsw";

// The served file with one route per request (the last one stays).
void setRoutes(TestHttpServer &server, const QString &source,
    QList<TestHttpServer::Route> routes = {TestHttpServer::Route {}})
{
    for (TestHttpServer::Route &route : routes)
        route.file = source;
    server.setRoutes(FirmwarePath, routes);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const qint64 size = megabytes * 1024 * 1024;
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kovamir-fw-bench-XXXXXX"));
    const QString source = dir.filePath(QStringLiteral("source.ipsw"));
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
            return 1;
    }

    // The server serves on its own thread while the downloader or curl is
    // being waited for.
    TestHttpServer server(TestHttpServer::OwnThread);
    const QString url = QString::fromLatin1(server.url(FirmwarePath));
    const qint64 half = size / 2;
    std::printf("file: %lld MB, loopback http://127.0.0.1\n", static_cast<long long>(megabytes));

    auto report = [&](const char *what, double seconds, const QString &outcome) {
        std::printf(
            "%-34s %7.2f s  %8.1f MB/s  %s\n", what, seconds, megabytes / seconds, qPrintable(outcome));
        std::fflush(stdout);
    };
    auto resumedReport = [&](const char *what, double seconds, const QString &outcome) {
        std::printf("%-34s %7.2f s  %8.1f MB/s  %s\n", what, seconds, (megabytes / 2.0) / seconds,
            qPrintable(outcome));
        std::fflush(stdout);
    };

    // Whole file, twice: the first run also pays for the page cache and the
    // first connection.
    for (int run = 0; run < 2; ++run) {
        const QString folder = dir.filePath(QStringLiteral("ours"));
        QDir().mkpath(folder);
        setRoutes(server, source);
        QKDownloadObj downloader(url, folder);
        QString outcome;
        const double seconds = download(downloader, &outcome);
        report(run == 0 ? "downloader, whole file (first)" : "downloader, whole file", seconds, outcome);
        QFile::remove(folder + QStringLiteral("/Restore.ipsw"));
    }
    {
        const QString out = dir.filePath(QStringLiteral("curl.ipsw"));
        setRoutes(server, source);
        int code = 0;
        const double seconds = curl({QStringLiteral("-s"), QStringLiteral("-o"), out, url}, &code);
        report("curl, whole file", seconds, QStringLiteral("exit %1").arg(code));
        QFile::remove(out);
    }

    // Resume after a cut at half: only the second attempt is timed.
    TestHttpServer::Route cut;
    cut.cutAt = half;
    {
        const QString folder = dir.filePath(QStringLiteral("ours-resume"));
        QDir().mkpath(folder);
        setRoutes(server, source, {cut, TestHttpServer::Route {}});
        QKDownloadObj downloader(url, folder);
        QString outcome;
        download(downloader, &outcome);
        const qint64 kept = QFileInfo(folder + QStringLiteral("/Restore.ipsw.download")).size();
        const double seconds = download(downloader, &outcome);
        resumedReport("downloader, resume from half", seconds,
            outcome + QStringLiteral(" (side file had %1 bytes)").arg(kept));
        QFile::remove(folder + QStringLiteral("/Restore.ipsw"));
    }
    {
        const QString out = dir.filePath(QStringLiteral("curl-resume.ipsw"));
        setRoutes(server, source, {cut, TestHttpServer::Route {}});
        int code = 0;
        curl({QStringLiteral("-s"), QStringLiteral("-o"), out, url}, &code);
        const qint64 kept = QFileInfo(out).size();
        const double seconds = curl(
            {QStringLiteral("-s"), QStringLiteral("-C"), QStringLiteral("-"), QStringLiteral("-o"), out, url},
            &code);
        resumedReport("curl -C -, resume from half", seconds,
            QStringLiteral("exit %1 (file had %2 bytes)").arg(code).arg(kept));
        QFile::remove(out);
    }

    return 0;
}
