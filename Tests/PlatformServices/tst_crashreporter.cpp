#include "ZipEntries.h"

#include "CrashReporter/CrashReporter.h"
#include "Foundation/UserDefaults.h"

#include "../Support/TestHttpServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdint>

// The reporter installs process-wide signal handlers and starts once per
// process, so every run of it happens in a child: this executable started
// again with "--child <mode> <log folder> <crash folder> <defaults file>".
namespace {
// A real invalid write, the fault the reporter must catch; the undefined-
// behaviour checker is told to let it through to the signal handler. The
// address is read at run time, so an optimising build cannot see a null
// pointer and drop the write or turn it into a trap.
volatile std::uintptr_t g_nowhere = 0;

__attribute__((no_sanitize("undefined"), noinline)) void writeToNowhere()
{
    volatile int *nowhere = reinterpret_cast<volatile int *>(g_nowhere);
    *nowhere = 1;
}

enum ChildExit { ChildNoCrashBefore = 10, ChildCrashedBefore = 11, ChildStartFailed = 12 };

int runChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6)
        return 2;
    const QString mode = args.at(2);
    UserDefaults::setStoreFileForTesting(args.at(5));
    CrashReporter *reporter = CrashReporter::shared();
    if (!reporter->start(args.at(3), args.at(4)))
        return ChildStartFailed;

    if (mode == QLatin1String("raise")) {
        ::raise(args.value(6).toInt());
        return 3; // not reached
    }
    if (mode == QLatin1String("fault")) {
        writeToNowhere();
        return 3; // not reached
    }
    const int code = reporter->lastRunCrashed() ? ChildCrashedBefore : ChildNoCrashBefore;
    if (mode == QLatin1String("start-and-wait-report") && reporter->lastRunCrashed()) {
        QSignalSpy sent(reporter, &CrashReporter::reportSent);
        if (!sent.wait(20000))
            return 4;
        return sent.first().first().toBool() ? code : 5;
    }
    return code;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class CrashReporterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void crashLeavesMarker_data();
    void crashLeavesMarker();
    void nextStartKeepsLogArchive();
    void reportGoesOnlyToConfiguredAddress();
    void zipFolderOfMissingFolderFails();

private:
    // Runs a child and answers its exit; crashed tells whether it died of a signal.
    int runChild(const QString &mode, bool *crashed = nullptr, const QStringList &extra = {});

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_logs;
    QString m_crashes;
    QString m_defaults;
};

void CrashReporterTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_logs = m_dir->filePath(QStringLiteral("Logs"));
    // The crash folder lies inside the log folder: the archive must leave itself out.
    m_crashes = m_dir->filePath(QStringLiteral("Logs/CrashReports"));
    m_defaults = m_dir->filePath(QStringLiteral("defaults.ini"));
    UserDefaults::setStoreFileForTesting(m_defaults);
    QVERIFY(writeFile(m_logs + QStringLiteral("/Kovamir.log"), "line one\nline two\n"));
    QVERIFY(writeFile(m_logs + QStringLiteral("/iCloudLog/client.log"), "signed in\n"));
    QVERIFY(writeFile(m_logs + QStringLiteral("/iCloudLog/deeper/ü.log"), QByteArray(200000, 'x')));
}

int CrashReporterTest::runChild(const QString &mode, bool *crashed, const QStringList &extra)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
        QStringList {QStringLiteral("--child"), mode, m_logs, m_crashes, m_defaults} + extra);
    if (!child.waitForStarted())
        return -1;
    // The parent's event loop keeps running (the test server answers meanwhile).
    QSignalSpy finished(&child, &QProcess::finished);
    if (!finished.wait(60000))
        return -1;
    if (crashed)
        *crashed = child.exitStatus() == QProcess::CrashExit;
    return child.exitCode();
}

void CrashReporterTest::crashLeavesMarker_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("segmentation fault") << "fault" << int(SIGSEGV);
    QTest::newRow("abort") << "raise" << int(SIGABRT);
    QTest::newRow("bus error") << "raise" << int(SIGBUS);
    QTest::newRow("arithmetic") << "raise" << int(SIGFPE);
    QTest::newRow("illegal instruction") << "raise" << int(SIGILL);
}

void CrashReporterTest::crashLeavesMarker()
{
    QFETCH(QString, mode);
    QFETCH(int, signalNumber);
    bool crashed = false;
    const int exit = runChild(mode, &crashed, {QString::number(signalNumber)});
    // The signal still ends the process as it would have.
    QVERIFY2(crashed, qPrintable(QStringLiteral("exit %1").arg(exit)));
    QCOMPARE(readFile(m_crashes + QStringLiteral("/crash.marker")),
        QByteArray("signal ") + QByteArray::number(signalNumber) + '\n');
    QVERIFY(!QFile::exists(m_crashes + QStringLiteral("/Log.zip")));
}

void CrashReporterTest::nextStartKeepsLogArchive()
{
    bool crashed = false;
    runChild(QStringLiteral("raise"), &crashed, {QString::number(SIGSEGV)});
    QVERIFY(crashed);

    QCOMPARE(runChild(QStringLiteral("start")), int(ChildCrashedBefore));
    const QString archive = m_crashes + QStringLiteral("/Log.zip");
    const QList<ZipEntry> entries = readZip(archive);
    QStringList names;
    for (const ZipEntry &entry : entries)
        names.append(entry.name);
    names.sort();
    // Paths relative to the log folder; the crash folder's own files are
    // marker and archive, and neither archive is inside itself.
    QVERIFY2(
        !names.contains(QStringLiteral("CrashReports/Log.zip")), qPrintable(names.join(QLatin1Char(' '))));
    QVERIFY(!names.contains(QStringLiteral("CrashReports/Log.zip.part")));
    QVERIFY(names.contains(QStringLiteral("Kovamir.log")));
    QVERIFY(names.contains(QStringLiteral("iCloudLog/client.log")));
    QVERIFY(names.contains(QStringLiteral("iCloudLog/deeper/ü.log")));
    for (const ZipEntry &entry : entries) {
        if (entry.name == QLatin1String("Kovamir.log"))
            QCOMPARE(entry.data, QByteArray("line one\nline two\n"));
        if (entry.name.endsWith(QLatin1String("ü.log")))
            QCOMPARE(entry.data, QByteArray(200000, 'x'));
    }
    // Handled: the marker is empty again, and nothing was sent anywhere.
    QCOMPARE(QFileInfo(m_crashes + QStringLiteral("/crash.marker")).size(), 0);

    // A clean start after that keeps the archive and does not rewrite it.
    const QDateTime written = QFileInfo(archive).lastModified();
    QFile::remove(m_logs + QStringLiteral("/Kovamir.log"));
    QCOMPARE(runChild(QStringLiteral("start")), int(ChildNoCrashBefore));
    QCOMPARE(QFileInfo(archive).lastModified(), written);
    QCOMPARE(readZip(archive).size(), entries.size());
}

void CrashReporterTest::reportGoesOnlyToConfiguredAddress()
{
    TestHttpServer server;
    QVERIFY(server.isListening());
    server.setRoute("/crash", {.body = "{}"});

    // No address: a crash is archived and nothing is sent.
    bool crashed = false;
    runChild(QStringLiteral("raise"), &crashed, {QString::number(SIGABRT)});
    QVERIFY(crashed);
    QCOMPARE(runChild(QStringLiteral("start")), int(ChildCrashedBefore));
    QCOMPARE(server.requestCount(), 0);

    // With an address: one POST carrying Log.zip, once per crash.
    UserDefaults::standard().setObject(
        QString::fromLatin1(server.url("/crash")), QStringLiteral("CrashReportURL"));
    UserDefaults::standard().synchronize();
    runChild(QStringLiteral("raise"), &crashed, {QString::number(SIGABRT)});
    QVERIFY(crashed);
    QCOMPARE(runChild(QStringLiteral("start-and-wait-report")), int(ChildCrashedBefore));
    QCOMPARE(server.requestCount(), 1);
    const TestHttpServer::Request request = server.requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/crash"));
    QVERIFY(request.body.contains("filename=\"Log.zip\""));
    QVERIFY(request.body.contains(readFile(m_crashes + QStringLiteral("/Log.zip"))));

    QCOMPARE(runChild(QStringLiteral("start-and-wait-report")), int(ChildNoCrashBefore));
    QCOMPARE(server.requestCount(), 1);
}

void CrashReporterTest::zipFolderOfMissingFolderFails()
{
    const QString zip = m_dir->filePath(QStringLiteral("out/log2upload.zip"));
    QVERIFY(!CrashReporter::zipFolder(m_dir->filePath(QStringLiteral("no-such-folder")), zip));
    QVERIFY(!QFile::exists(zip));
    QVERIFY(CrashReporter::zipFolder(m_logs, zip));
    QCOMPARE(readZip(zip).size(), 3);
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    CrashReporterTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashreporter.moc"
