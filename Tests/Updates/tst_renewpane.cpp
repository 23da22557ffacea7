/*
 * Tests the update feed parser, then the whole update check from feed request to saved package,
 * judging by signals, visible windows and files on disk. The parsing tests need no server. The
 * check tests redirect paths and defaults into a temporary folder once, then serve a feed, store
 * its address in the user defaults, start a manager and wait for its checkFinished signal.
 * Managers take no arguments, so settings reach them through the shared configuration and the
 * defaults. Cleanup resets windows, feed address and downloads between tests, and main runs both
 * classes under one QApplication.
 */
#include "Renewpane/VXTConfigManager.h"
#include "Renewpane/VXTUpdateFeed.h"
#include "Renewpane/VXTUpdateManager.h"
#include "Renewpane/VXTUpdateWindow.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include "../Support/TestHttpServer.h"
#include "../Support/WindowWatch.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Hash and size are computed from package, so the feed describes exactly those bytes; a package of
// "x" gives size 1. The texts go in without escaping, so a caller must pass notes that are already
// valid inside a JSON string.
QByteArray feedJson(const QString &version, const QByteArray &url, const QByteArray &package,
    const QString &notes = QStringLiteral("Faster scans."))
{
    const QByteArray hash = QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex();
    return "{\"version\": \"" + version.toUtf8() + "\", \"notes\": \"" + notes.toUtf8() + "\", \"url\": \""
        + url + "\", \"sha256\": \"" + hash + "\", \"size\": " + QByteArray::number(package.size()) + "}";
}

QList<QMessageBox *> messageBoxes()
{
    return visibleWindows<QMessageBox>(QStringLiteral("VXTMessageBox"));
}

// Closing a window may only schedule its deletion. Those deletions normally wait for an event
// loop, so they are carried out here, before the next test looks for windows.
void closeAllWindows()
{
    // topLevelWidgets returns its own list, so closing windows does not disturb the loop.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            w->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// QtTest calls each _data slot first and then runs the slot of the same name once per row.
class TestUpdateFeed : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        // 64 hex digits stand for the 32 bytes of a SHA-256 value, so rows using this fail for
        // some other reason than the checksum.
        const QByteArray sha(64, 'a');
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("reason");
        // Leaves out size and notes, which shows that both are optional.
        QTest::newRow("valid") << QByteArray(
            "{\"version\":\"2.1.0\",\"url\":\"https://example.test/a.tar.xz\",\"sha256\":\"" + sha + "\"}")
                               << true << "";
        QTest::newRow("not JSON") << QByteArray("<html>hello</html>") << false
                                  << "not a valid update description";
        QTest::newRow("array") << QByteArray("[1,2]") << false << "not a valid update description";
        QTest::newRow("empty") << QByteArray() << false << "not a valid update description";
        QTest::newRow("version not a version")
            << QByteArray("{\"version\":\"latest\",\"url\":\"https://e.test/a\",\"sha256\":\"" + sha + "\"}")
            << false << "not a version number";
        // Begins with a good number, so a parser that stopped at the first odd character would
        // wrongly accept it.
        QTest::newRow("version with words") << QByteArray(
            "{\"version\":\"2.0 beta\",\"url\":\"https://e.test/a\",\"sha256\":\"" + sha + "\"}")
                                            << false << "not a version number";
        // A JSON number is the wrong type, so the general message is expected and not the one
        // about version numbers.
        QTest::newRow("version a number")
            << QByteArray("{\"version\":2,\"url\":\"https://e.test/a\",\"sha256\":\"" + sha + "\"}") << false
            << "not a valid update description";
        // Version and checksum are fine here, which leaves the file scheme as the cause of the
        // refusal.
        QTest::newRow("file address")
            << QByteArray("{\"version\":\"2.0\",\"url\":\"file:///etc/passwd\",\"sha256\":\"" + sha + "\"}")
            << false << "not a valid update description";
        QTest::newRow("short checksum")
            << QByteArray("{\"version\":\"2.0\",\"url\":\"https://e.test/a\",\"sha256\":\"abcd\"}") << false
            << "not a valid update description";
        // The parser itself reports -1 when no size is given, so a feed that states -1 must be
        // refused and not taken for a missing size.
        QTest::newRow("negative size") << QByteArray(
            "{\"version\":\"2.0\",\"url\":\"https://e.test/a\",\"sha256\":\"" + sha + "\",\"size\":-1}")
                                       << false << "not a valid update description";
        // One byte over the limit. Blanks alone are not a JSON document either, so the "too long"
        // reason shows that length is judged before content.
        QTest::newRow("over-long") << QByteArray(VXTUpdateFeed::kMaxFeedBytes + 1, ' ') << false
                                   << "too long";
    }
    void parse()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, ok);
        QFETCH(QString, reason);
        VXTUpdateFeed feed;
        QString error;
        QCOMPARE(VXTUpdateFeed::parse(data, &feed, &error), ok);
        // A single row is valid, so its values can be written out here.
        if (ok) {
            QCOMPARE(feed.version, QStringLiteral("2.1.0"));
            QCOMPARE(feed.sha256.size(), 32);
            QCOMPARE(feed.size, qint64(-1));
        } else {
            QVERIFY2(error.contains(reason), qPrintable(error));
        }
    }
    void fileNameIsSafe_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "https://e.test/dl/Kovamir-2.0.tar.xz"
                               << "Kovamir-2.0.tar.xz";
        // Decoded, the last part reads ../../.bashrc. Both the folders and the leading dot must
        // go, or the download could land outside its folder or be hidden.
        QTest::newRow("encoded slash") << "https://e.test/dl/..%2F..%2F.bashrc"
                                       << "bashrc";
        QTest::newRow("hidden") << "https://e.test/.profile"
                                << "profile";
        // With no last path part the name is built from the version, which the test sets to 3.0.
        QTest::newRow("no name") << "https://e.test/"
                                 << "Update-3.0";
    }
    void fileNameIsSafe()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        VXTUpdateFeed feed;
        feed.version = QStringLiteral("3.0");
        feed.url = QUrl(url);
        QCOMPARE(feed.fileName(), name);
        QVERIFY(!feed.fileName().contains(QLatin1Char('/')));
    }
};

// Each test makes its own manager, but configuration, defaults and the download folder are shared
// by the whole class, so a test must leave them as cleanup expects.
class TestUpdateCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Paths and defaults are redirected before the configuration manager is first used, so what it
    // reads or stores goes to the temporary folder. The version 1.0.9 set here is the one that the
    // data rows are compared with.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        StandardPaths::setRootForTesting(m_root.path());
        UserDefaults::setStoreFileForTesting(m_root.filePath(QStringLiteral("defaults.ini")));
        VXTConfigManager *config = VXTConfigManager::shared();
        config->setCurrentVersion(QStringLiteral("1.0.9"));
        config->setProductName(QStringLiteral("Kovamir"));
        config->setRequestTimeout(3000);
        config->setDownloadFolder(m_root.filePath(QStringLiteral("Downloads")));
    }
    // QtTest runs this after every data row as well, not just after each test function.
    void cleanup()
    {
        closeAllWindows();
        setFeedAddress(QByteArray());
        QDir(m_root.filePath(QStringLiteral("Downloads"))).removeRecursively();
    }

    // With no address the result arrives inside startCheckUpdate itself, so the signal is counted
    // without waiting. The silent check goes first because it must find no message box, while the
    // second one opens one.
    void noServerConfigured()
    {
        VXTUpdateManager silent;
        QSignalSpy silentDone(&silent, &VXTUpdateManager::checkFinished);
        silent.startCheckUpdate(true);
        QCOMPARE(silentDone.size(), 1);
        QCOMPARE(silentDone.first().first().value<VXTUpdateManager::Result>(), VXTUpdateManager::NoServer);
        QVERIFY(messageBoxes().isEmpty());

        VXTUpdateManager fromMenu;
        fromMenu.startCheckUpdate(false);
        QCOMPARE(messageBoxes().size(), 1);
        QCOMPARE(messageBoxes().first()->text(),
            QStringLiteral("No update server is set up, so there is nothing to check."));
        QCOMPARE(messageBoxes().first()->icon(), QMessageBox::Information);
    }

    void comparesVersions_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("newer");
        // As text 1.0.10 sorts before 1.0.9, because 1 comes before 9. Compared part by part, 10
        // is greater than 9.
        QTest::newRow("newer by number, not by text") << "1.0.10" << true;
        QTest::newRow("newer major") << "2" << true;
        QTest::newRow("same") << "1.0.9" << false;
        QTest::newRow("older") << "1.0.8" << false;
        // The first part decides: 0 is below 1, however large the 99 after it is.
        QTest::newRow("older major") << "0.99" << false;
    }
    void comparesVersions()
    {
        QFETCH(QString, offered);
        QFETCH(bool, newer);
        TestHttpServer server;
        // The doubled backslash puts a JSON \n escape in the feed, which parsing turns into the
        // line break expected below. No route serves /pkg, since this test never starts the
        // download.
        server.setRoute("/feed",
            {.body
                = feedJson(offered, server.url("/pkg"), "x", QStringLiteral("Line one\\nLine <b>two</b>"))});
        setFeedAddress(server.url("/feed"));
        VXTUpdateManager manager;
        QSignalSpy done(&manager, &VXTUpdateManager::checkFinished);
        manager.startCheckUpdate(false);
        // wait counts only signals sent after it is called. The spy is created before the check
        // starts, and the reply comes in through the event loop that wait runs.
        QVERIFY(done.wait(10000));
        const auto result = done.first().first().value<VXTUpdateManager::Result>();
        if (newer) {
            QCOMPARE(result, VXTUpdateManager::UpdateAvailable);
            VXTUpdateWindow *window = manager.updateWindow();
            QVERIFY(window && window->isVisible());
            QVERIFY(messageBoxes().isEmpty());
            QCOMPARE(window->findChild<QLabel *>(QStringLiteral("updateVersion"))->text(),
                QStringLiteral("Version %1 is ready. You have version 1.0.9.").arg(offered));
            // Notes are plain text: markup shows as typed.
            QCOMPARE(window->findChild<QPlainTextEdit *>(QStringLiteral("updateNotes"))->toPlainText(),
                QStringLiteral("Line one\nLine <b>two</b>"));
            QCOMPARE(window->laterButton()->text(), QStringLiteral("Later"));
            QCOMPARE(window->downloadButton()->text(), QStringLiteral("Download"));
            QTest::mouseClick(window->laterButton(), Qt::LeftButton);
            // The window may go away after the click has returned, so this polls instead of
            // testing once.
            QTRY_VERIFY(!manager.updateWindow());
        } else {
            QCOMPARE(result, VXTUpdateManager::UpToDate);
            QVERIFY(!manager.updateWindow());
            QCOMPARE(messageBoxes().size(), 1);
            QCOMPARE(messageBoxes().first()->text(), QStringLiteral("Kovamir 1.0.9 is the latest version."));
        }
    }

    void silentCheckShowsOnlyAnUpdate()
    {
        TestHttpServer server;
        server.setRoute("/same", {.body = feedJson(QStringLiteral("1.0.9"), server.url("/pkg"), "x")});
        server.setRoute("/broken", {.status = 500, .body = "oops"});
        server.setRoute("/newer", {.body = feedJson(QStringLiteral("1.1"), server.url("/pkg"), "x")});
        // Both the up-to-date and the failed check must still send checkFinished, yet show
        // nothing. A new manager for each path keeps one result from affecting the next.
        for (const char *path : {"/same", "/broken"}) {
            setFeedAddress(server.url(path));
            VXTUpdateManager manager;
            QSignalSpy done(&manager, &VXTUpdateManager::checkFinished);
            manager.startCheckUpdate(true);
            QVERIFY(done.wait(10000));
            QVERIFY(messageBoxes().isEmpty());
            QVERIFY(!manager.updateWindow());
        }
        setFeedAddress(server.url("/newer"));
        VXTUpdateManager manager;
        QSignalSpy done(&manager, &VXTUpdateManager::checkFinished);
        manager.startCheckUpdate(true);
        QVERIFY(done.wait(10000));
        QVERIFY(manager.updateWindow() && manager.updateWindow()->isVisible());
    }

    void failuresAreShown_data()
    {
        QTest::addColumn<QByteArray>("route");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        // An empty route tells the test to use an address where nothing listens; status and body
        // are then unused.
        QTest::newRow("unreachable") << QByteArray() << 0 << QByteArray() << "could not be reached";
        // The body names a newer version, so this also shows that an error status wins over
        // whatever the body says.
        QTest::newRow("HTTP 500") << QByteArray("/feed") << 500 << QByteArray("{\"version\":\"9.0\"}")
                                  << "HTTP status 500";
        QTest::newRow("malformed") << QByteArray("/feed") << 200
                                   << QByteArray("{\"version\": \"9.0\", \"url\": ")
                                   << "not a valid update description";
        QTest::newRow("not a version")
            << QByteArray("/feed") << 200 << feedJson(QStringLiteral("9.0-rc1"), "https://e.test/a", "x")
            << "not a version number";
        // This is malformed as well as too long, and the length has to be the reason given.
        QTest::newRow("over-long") << QByteArray("/feed") << 200 << QByteArray(3 * 1024 * 1024, '{')
                                   << "too long";
    }
    void failuresAreShown()
    {
        QFETCH(QByteArray, route);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        TestHttpServer server;
        if (route.isEmpty()) {
            setFeedAddress(TestHttpServer::unusedAddress("/feed"));
        } else {
            server.setRoute(route, {.status = status, .body = body});
            setFeedAddress(server.url(route));
        }
        VXTUpdateManager manager;
        QSignalSpy done(&manager, &VXTUpdateManager::checkFinished);
        manager.startCheckUpdate(false);
        QVERIFY(done.wait(10000));
        QCOMPARE(done.first().first().value<VXTUpdateManager::Result>(), VXTUpdateManager::Failed);
        QVERIFY(!manager.updateWindow());
        QCOMPARE(messageBoxes().size(), 1);
        const QString text = messageBoxes().first()->text();
        QVERIFY2(text.startsWith(QLatin1String("The update check failed: ")) && text.contains(reason),
            qPrintable(text));
        // A failed check must never read as if the user were up to date.
        QVERIFY(!text.contains(QLatin1String("latest version")));
    }

    void downloadChecksChecksum_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("intact") << false;
        QTest::newRow("damaged") << true;
    }
    void downloadChecksChecksum()
    {
        QFETCH(bool, damaged);
        QByteArray package(700 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < package.size(); ++i)
            package[i] = char(QRandomGenerator::global()->bounded(256));
        // The damaged copy differs in one byte and keeps its length, so the size cannot give it
        // away and only the checksum can. XOR with a nonzero value always changes the byte.
        QByteArray served = package;
        if (damaged)
            served[1000] = char(served[1000] ^ 0x55);
        TestHttpServer server;
        // The feed is made from package, not from served, so the announced hash is that of the
        // undamaged bytes.
        server.setRoute("/feed",
            {.body = feedJson(QStringLiteral("2.0"), server.url("/dl/Kovamir-2.0.tar.xz"), package)});
        server.setRoute("/dl/Kovamir-2.0.tar.xz", {.body = served});
        setFeedAddress(server.url("/feed"));
        const QString downloads = m_root.filePath(QStringLiteral("Downloads"));
        QDir().mkpath(downloads);
        // A file of the same name already stands in the folder, which forces the download to
        // choose another name.
        QFile old(downloads + QStringLiteral("/Kovamir-2.0.tar.xz"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older download the user kept");
        old.close();

        VXTUpdateManager manager;
        QSignalSpy done(&manager, &VXTUpdateManager::checkFinished);
        QSignalSpy downloaded(&manager, &VXTUpdateManager::downloadFinished);
        manager.startCheckUpdate(false);
        QVERIFY(done.wait(10000));
        VXTUpdateWindow *window = manager.updateWindow();
        QVERIFY(window);
        QTest::mouseClick(window->downloadButton(), Qt::LeftButton);
        QVERIFY(window->progressBar()->isVisible());
        QVERIFY(downloaded.wait(20000));
        const bool ok = downloaded.first().at(0).toBool();
        const QString status = window->statusLabel()->text();
        // The user's own file is never touched; no partial file stays.
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("an older download the user kept"));
        // Hidden files are listed too, so a partial file with a leading dot would be noticed. Once
        // the old file is taken out, the list holds just what this download left behind.
        QStringList files = QDir(downloads).entryList(QDir::Files | QDir::Hidden);
        files.removeOne(QStringLiteral("Kovamir-2.0.tar.xz"));
        if (damaged) {
            QVERIFY(!ok);
            QVERIFY2(status.contains(QLatin1String("damaged")) && status.contains(QLatin1String("deleted")),
                qPrintable(status));
            QVERIFY2(files.isEmpty(), qPrintable(files.join(QLatin1Char(','))));
            // After a failure the user must be able to try again from the same window.
            QVERIFY(window->downloadButton()->isEnabled());
        } else {
            QVERIFY(ok);
            // The number goes before the whole .tar.xz ending, not between .tar and .xz.
            QCOMPARE(files, QStringList {QStringLiteral("Kovamir-2.0-2.tar.xz")});
            const QString path = downloads + QStringLiteral("/Kovamir-2.0-2.tar.xz");
            QCOMPARE(downloaded.first().at(1).toString(), path);
            QFile saved(path);
            QVERIFY(saved.open(QIODevice::ReadOnly));
            QCOMPARE(saved.readAll(), package);
            // Saved, never made runnable.
            QVERIFY(!(saved.permissions()
                & (QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup
                    | QFileDevice::ExeOther)));
            QVERIFY(status.contains(path));
            QCOMPARE(window->progressBar()->value(), window->progressBar()->maximum());
        }
    }

private:
    void setFeedAddress(const QByteArray &url)
    {
        UserDefaults::standard().setObject(QString::fromLatin1(url), QStringLiteral("UpdateCheckURL"));
    }
    // Holds the defaults file and the Downloads folder, and is deleted from disk together with the
    // test object.
    QTemporaryDir m_root;
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Tests close every window between runs. Without this, closing the last one would ask the
    // application to quit and could end a later wait early.
    QApplication::setQuitOnLastWindowClosed(false);
    // qExec returns the number of failures. Combining with OR keeps the status nonzero if either
    // class fails, but it is no total: 1 and 2 failures give 3, 1 and 1 give 1.
    int status = 0;
    {
        TestUpdateFeed feed;
        status |= QTest::qExec(&feed, argc, argv);
    }
    {
        TestUpdateCheck check;
        status |= QTest::qExec(&check, argc, argv);
    }
    return status;
}

#include "tst_renewpane.moc"
