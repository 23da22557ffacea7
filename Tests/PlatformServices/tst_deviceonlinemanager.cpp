/*
 * Checks how the shared DeviceOnlineManager downloads, stores and reports its table of device
 * names, against a local test server. Each data row first seeds a known good table, then downloads
 * from one address and compares the completion's flags, the model name looked up and the stored
 * file. The manager, the server and the user defaults live on across the cases, so cleanup() puts
 * the address and timeout back after each one.
 */
#include "QKLibrary/DeviceOnlineManager.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include "../Support/TestHttpServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The two tables differ in shape, an object and a list of objects, and name the same product
// differently, so one lookup tells which table is in force.
const QByteArray kTableA = R"x({"iPhone12,8": "SE first", "iPad8,1": "Pad"})x";
const QByteArray kTableB = R"x([{"productType": "iPhone12,8", "name": "SE second"}])x";

// Held by shared pointer from both the test and the completion, so a report that comes late still
// writes to live memory.
struct Outcome
{
    int calls = 0;
    bool needUpdate = false;
    bool succeeded = false;
    bool onGuiThread = false;
};

DeviceOnlineManager::Completion recordInto(const std::shared_ptr<Outcome> &outcome)
{
    return [outcome](bool needUpdate, bool succeeded) {
        ++outcome->calls;
        outcome->needUpdate = needUpdate;
        outcome->succeeded = succeeded;
        // The thread of the application object is the one that completions must arrive on, even
        // for calls made elsewhere.
        outcome->onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    };
}

} // namespace

class DeviceOnlineManagerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void download_data();
    void download();
    void callsDuringADownloadAreAllAnswered();

private:
    // Downloads table A so that every case starts from a known good table.
    void seedGoodTable();

    QTemporaryDir m_root;
    TestHttpServer m_server;
};

void DeviceOnlineManagerTest::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY(m_server.isListening());
    // Both redirections come before the first use of the shared manager, so its files and settings
    // land in the temporary folder.
    StandardPaths::setRootForTesting(m_root.path());
    UserDefaults::setStoreFileForTesting(m_root.filePath(QStringLiteral("defaults.ini")));
    m_server.setRoute("/good", {.body = kTableA});
    m_server.setRoute("/newer", {.body = kTableB});
    m_server.setRoute("/missing", {.status = 404, .body = "no such table"});
    m_server.setRoute("/garbage", {.body = "<html>maintenance</html>"});
    m_server.setRoute("/empty", {.body = "{}"});
    m_server.setRoute("/silent", {.silent = true});
    // Nothing is downloaded before an address is configured.
    QVERIFY(DeviceOnlineManager::shared()->severURL().isEmpty());
}

void DeviceOnlineManagerTest::cleanup()
{
    DeviceOnlineManager::shared()->setSeverURL(QString());
    DeviceOnlineManager::shared()->setTimeoutForTesting(0);
    UserDefaults::standard().removeObjectForKey(QStringLiteral("DeviceTableURL"));
}

void DeviceOnlineManagerTest::seedGoodTable()
{
    DeviceOnlineManager *manager = DeviceOnlineManager::shared();
    manager->setSeverURL(QString::fromLatin1(m_server.url("/good")));
    // Expects success, so it must run under the normal timeout, before a case shortens it.
    auto seed = std::make_shared<Outcome>();
    manager->downloadDeviceInfo(recordInto(seed));
    QTRY_COMPARE(seed->calls, 1);
    QVERIFY(seed->succeeded);
    QCOMPARE(manager->deviceTypeForProductType(QStringLiteral("iPhone12,8")), QStringLiteral("SE first"));
    // Clearing the explicit address lets the rows that use the user defaults take effect.
    manager->setSeverURL(QString());
}

void DeviceOnlineManagerTest::download_data()
{
    QTest::addColumn<QString>("address"); // path on the test server, "" none, "closed" a closed port
    QTest::addColumn<bool>("viaDefaults"); // the address comes from the user defaults
    QTest::addColumn<bool>("needUpdate");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<QString>("modelAfter"); // model name of iPhone12,8 afterwards

    // Fetching the table already stored succeeds but reports no update: only changed content sets
    // needUpdate.
    QTest::newRow("same table") << "/good" << true << false << true << "SE first";
    QTest::newRow("newer table") << "/newer" << false << true << true << "SE second";
    QTest::newRow("HTTP 404") << "/missing" << true << false << false << "SE first";
    QTest::newRow("not JSON") << "/garbage" << false << false << false << "SE first";
    QTest::newRow("JSON without entries") << "/empty" << false << false << false << "SE first";
    QTest::newRow("no address") << "" << false << false << false << "SE first";
    QTest::newRow("not an HTTP address") << "file:///etc/passwd" << false << false << false << "SE first";
    QTest::newRow("nobody listening") << "closed" << false << false << false << "SE first";
    QTest::newRow("server never answers") << "/silent" << false << false << false << "SE first";
}

void DeviceOnlineManagerTest::download()
{
    QFETCH(QString, address);
    QFETCH(bool, viaDefaults);
    QFETCH(bool, needUpdate);
    QFETCH(bool, succeeded);
    QFETCH(QString, modelAfter);

    seedGoodTable();
    DeviceOnlineManager *manager = DeviceOnlineManager::shared();
    // The stored file is compared byte for byte, so the manager has to keep the table as it was
    // served.
    const QByteArray storedBefore = [&] {
        QFile file(manager->filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QCOMPARE(storedBefore, kTableA);

    QString url = address;
    if (address.startsWith(QLatin1Char('/'))) {
        url = QString::fromLatin1(m_server.url(address.toLatin1()));
    } else if (address == QLatin1String("closed")) {
        // The listener lives only in this block; leaving it frees the port, and the address then
        // refuses connections.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        url = QStringLiteral("http://127.0.0.1:%1/table.json").arg(closed.serverPort());
    }
    if (viaDefaults) {
        UserDefaults::standard().setObject(url, QStringLiteral("DeviceTableURL"));
    } else {
        // The defaults point to the 404 route here, so using them by mistake would fail the
        // "/newer" row.
        manager->setSeverURL(url);
        // The explicit address wins over the user defaults.
        UserDefaults::standard().setObject(
            QString::fromLatin1(m_server.url("/missing")), QStringLiteral("DeviceTableURL"));
        // With no explicit address the defaults would be asked next, so the key must go as well.
        if (url.isEmpty())
            UserDefaults::standard().removeObjectForKey(QStringLiteral("DeviceTableURL"));
    }
    // Set after seeding; it bounds the wait for the silent route to 300 ms.
    manager->setTimeoutForTesting(300);

    auto outcome = std::make_shared<Outcome>();
    manager->downloadDeviceInfo(recordInto(outcome));
    QCOMPARE(outcome->calls, 0); // never answered inside the call
    QTRY_COMPARE(outcome->calls, 1);
    QCOMPARE(outcome->needUpdate, needUpdate);
    QCOMPARE(outcome->succeeded, succeeded);
    QVERIFY(outcome->onGuiThread);
    QCOMPARE(manager->deviceTypeForProductType(QStringLiteral("iPhone12,8")), modelAfter);
    QCOMPARE(manager->deviceTypeForProductType(QStringLiteral("iPhone99,9")), QString());

    QFile stored(manager->filePath());
    QVERIFY(stored.open(QIODevice::ReadOnly));
    // A failed download leaves the earlier table in the file as well as in memory.
    QCOMPARE(stored.readAll(), needUpdate ? kTableB : kTableA);

    // A later download finishes after any stray report of this one could have
    // arrived: the completion still ran once.
    manager->setTimeoutForTesting(0);
    seedGoodTable();
    QCOMPARE(outcome->calls, 1);
}

void DeviceOnlineManagerTest::callsDuringADownloadAreAllAnswered()
{
    DeviceOnlineManager *manager = DeviceOnlineManager::shared();
    manager->setSeverURL(QString::fromLatin1(m_server.url("/silent")));
    manager->setTimeoutForTesting(300);
    // The server counts over all cases, so only the difference belongs to this one.
    const int requestsBefore = m_server.requestCount();
    auto first = std::make_shared<Outcome>();
    auto second = std::make_shared<Outcome>();
    auto fromWorker = std::make_shared<Outcome>();
    manager->downloadDeviceInfo(recordInto(first));
    manager->downloadDeviceInfo(recordInto(second));
    // Blocking here keeps the event loop still, so the first download cannot end before the third
    // call is made. It also requires that a call from a worker returns without waiting for the
    // main thread.
    QtConcurrent::run([&] { manager->downloadDeviceInfo(recordInto(fromWorker)); }).waitForFinished();

    QTRY_VERIFY(first->calls == 1 && second->calls == 1 && fromWorker->calls == 1);
    QVERIFY(!first->succeeded && !second->succeeded && !fromWorker->succeeded);
    QVERIFY(fromWorker->onGuiThread);
    // Three calls share one request, and each completion still gets its own answer.
    QCOMPARE(m_server.requestCount() - requestsBefore, 1);
}

QTEST_GUILESS_MAIN(DeviceOnlineManagerTest)
#include "tst_deviceonlinemanager.moc"
