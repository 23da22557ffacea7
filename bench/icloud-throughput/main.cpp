// icloud-throughput [RECORDS] [FILES] [FILE_MB]
// Downloads and scans an account with RECORDS photo records (default 20000),
// FILES of them (default 2000) with a file of FILE_MB MiB (default 1), served
// by an HTTP server on 127.0.0.1; then fetches the same files one after
// another with curl (one process, one kept-open connection) for comparison.
#include "ICloudRun.h"
#include "TestHttpServer.h"

#include "iCloudClient/iCloudLoginManager.h"

#include "Skyvault/iCloudMgr.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

// Builds the account on disk and registers the file routes first, then signs in, runs the timed
// download and scan, and finally hands the same list of URLs to curl, so both sides fetch
// identical bodies from the same server.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int records = args.size() > 1 ? args[1].toInt() : 20000;
    const int files = args.size() > 2 ? args[2].toInt() : 2000;
    const int megabytes = args.size() > 3 ? args[3].toInt() : 1;

    QTemporaryDir root;
    StandardPaths::setRootForTesting(root.path());
    UserDefaults::setStoreFileForTesting(root.filePath(QStringLiteral("defaults.ini")));
    const QString store = root.filePath(QStringLiteral("store"));
    const QString account = ICloudRun::makeBenchAccount(store, 500);

    // The server needs its own thread because the curl run below blocks this one until the process
    // exits.
    TestHttpServer server(TestHttpServer::OwnThread);
    server.setKeepAlive(true);
    const QByteArray body(megabytes * 1024 * 1024, 'p'); // shared by every path
    // Spreads the files evenly over the records: 20000 records and 2000 files give 10, so records
    // 0, 10, 20 and so on get one. The lower bound of 1 keeps the modulo below valid when more
    // files than records are asked for.
    const int every = files > 0 ? qMax(1, records / files) : records + 1;
    QJsonArray list;
    QStringList urls;
    for (int i = 0; i < records; ++i) {
        QJsonObject record {{"guid", QStringLiteral("P%1").arg(i)}, {"albumGuid", "all"},
            {"name", QStringLiteral("IMG_%1.JPG").arg(i)}, {"size", body.size()},
            {"createdDate", "2025-01-01T10:00:00Z"}};
        // The division rounds down, so the step alone can pick too many: 10 records and 4 files
        // give a step of 2 and five candidates, and the size check drops the fifth.
        if (i % every == 0 && urls.size() < files) {
            const QByteArray path = "/photo/" + QByteArray::number(i);
            server.setRoute(path, {.body = body});
            urls.append(QString::fromLatin1(server.url(path)));
            record.insert("url", urls.last());
        }
        list.append(record);
    }
    // The album's guid has to match the albumGuid written into each record above.
    ICloudRun::writeAnswer(account, "photos.json",
        {{"albums",
             QJsonArray {QJsonObject {
                 {"guid", "all"}, {"name", "All Photos"}, {"type", 1}, {"photoCount", records}}}},
            {"records", list}});

    if (!ICloudRun::signInBenchAccount())
        return 1;
    iCloudLoginManager *client = iCloudLoginManager::shared();
    const ICloudRun::Result result = ICloudRun::downloadAndScan(0x2, root.filePath(QStringLiteral("saved")));
    client->signout();
    // Prints the number of files really served, which is lower than FILES when there are fewer
    // records.
    std::printf("records %d, files %lld x %d MiB\n", records, qint64(urls.size()), megabytes);
    std::printf("download + parse: code %llu, %lld ms\n", result.downloadCode, result.downloadMs);
    std::printf("scan of the saved download: code %llu, %lld ms\n", result.scanCode, result.scanMs);
    for (const auto &[name, downloaded, scanned] : result.counts) {
        if (downloaded || scanned)
            std::printf("  %s: %lld downloaded, %lld scanned\n", qPrintable(name), downloaded, scanned);
    }

    // curl, the same files one after another over one connection.
    QFile config(root.filePath(QStringLiteral("curl.cfg")));
    config.open(QIODevice::WriteOnly);
    QDir().mkpath(root.filePath(QStringLiteral("curl")));
    for (int i = 0; i < urls.size(); ++i)
        config.write(QStringLiteral("url = \"%1\"\noutput = \"%2/%3\"\n")
                         .arg(urls[i], root.filePath(QStringLiteral("curl")))
                         .arg(i)
                         .toUtf8());
    // Closing flushes the buffered entries, so curl reads the complete list.
    config.close();
    QElapsedTimer timer;
    timer.start();
    // A negative value here comes from QProcess rather than curl: -2 if it could not be started,
    // -1 if it crashed.
    const int curl = QProcess::execute(
        QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-K"), config.fileName()});
    std::printf(
        "curl, %lld files one after another: exit %d, %lld ms\n", qint64(urls.size()), curl, timer.elapsed());
    // Only the download code decides the exit status; the scan and curl results are just printed.
    return result.downloadCode == 1 ? 0 : 1;
}
