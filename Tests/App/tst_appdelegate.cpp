/*
 * Drives the application delegate through start-up, usage logging, device notices, log copying,
 * link opening and quitting, against a temporary data root and a simulated device backend. The
 * tests act on process-wide singletons, so they depend on the order in which the slots are
 * declared and put back the state they change. Work that ends later is awaited through a signal
 * spy or a retrying check, and results are then read from the log file, the recorded usage events
 * or the disk. The program can also run as a second process that holds a working folder, which one
 * quit test starts as its child.
 */
#include "DeviceFixture.h"
#include "WindowWatch.h"

#include "App/AppDelegate.h"
#include "App/MainWindowCtr.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/QKProductConfig.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"

#include "QKLibrary/DeviceOnlineManager.h"
#include "Handsetlink/IOSDeviceManager.h"
#include "Handsetlink/SimulatedDeviceBackend.h"
#include "Sifterkit/IOSDataParser.h"
#include "QKBaseLib/Helper.h"
#include "QKBaseLib/VXLog.h"
#include "QKDataAnalysis/VXGALogManager.h"
#include "AppKit/Workspace.h"
#include "Foundation/PropertyList.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Creates the parent folders first, so a test can name a deep path in a fresh root. QVERIFY
// returns from this helper alone: a failed open marks the test as failed, but the calling test
// carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList logLines()
{
    // Lines may still be buffered in the logger, so they are flushed before the file is read. A
    // log that can't be opened gives an empty list. Text ending in a newline gives one empty last
    // entry: "a\nb\n" splits into three.
    VXLog::shared()->flush();
    QFile f(VXLog::shared()->logPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
}

// Index of the first log line that contains text, from start on; -1 when none.
int lineIndex(const QStringList &lines, const QString &text, int start = 0)
{
    // A start of -1, left by an earlier lookup that found nothing, searches from the top. The line
    // at start itself is included, so a caller chaining lookups must still compare the indexes to
    // prove the order.
    for (int i = qMax(start, 0); i < lines.size(); ++i) {
        if (lines.at(i).contains(text))
            return i;
    }
    return -1;
}

// Picks the actions of the "Mac" category out of the recorded events and keeps their recording
// order, which lets a test compare the whole sequence at once.
QStringList macActions()
{
    QStringList actions;
    for (const GAEvent &e : VXGALogManager::shared()->recordedEvents()) {
        if (e.category == QLatin1String("Mac"))
            actions << e.action;
    }
    return actions;
}

} // namespace

class tst_AppDelegate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    // Runs first: the device listener of this process starts here.
    void startUpOfflineStartsListenerAfterDownload();
    void configPlist_data();
    void configPlist();
    void systemFactsOncePerInstall();
    void gaForFreeSpace_data();
    void gaForFreeSpace();
    void iCloudLogCopy();
    void iCloudLogCopyWithoutSource();
    void networkBackNotice_data();
    void networkBackNotice();
    void noticeNotRepeatedWhilePending();
    void crashAttachment();
    void linkNoProgramCouldOpenIsTold();
    void quitLeavesAnotherInstanceAlone();
    void quitLeavesARunningScanAlone();
    void quitCleansUp();

private:
    // Root for the data folders, the defaults file and the device folders of these tests. It is
    // also handed to the child process as its root, so both processes work under the same
    // temporary folder. It is deleted together with the test object.
    QTemporaryDir m_root;
};

void tst_AppDelegate::initTestCase()
{
    // The roots are redirected before a test creates a delegate, so the paths and defaults used
    // later lie in the temporary folder. The first test shows a main window that goes away at its
    // end; the application must not quit with it, as later tests still need the event loop.
    QVERIFY(m_root.isValid());
    StandardPaths::setRootForTesting(m_root.path());
    UserDefaults::setStoreFileForTesting(m_root.filePath(QStringLiteral("defaults.ini")));
    QApplication::setQuitOnLastWindowClosed(false);
}

void tst_AppDelegate::cleanupTestCase()
{
    IOSDeviceManager::shareManager()->simulatedBackend()->disconnectAll();
    Helper::setNetworkOverrideForTesting(-1);
    StandardPaths::setRootForTesting(QString());
    UserDefaults::setStoreFileForTesting(QString());
}

void tst_AppDelegate::startUpOfflineStartsListenerAfterDownload()
{
    // Offline has to be forced before launching, because the expected log line with
    // updateSucceeded:0 depends on the download failing.
    Helper::setNetworkOverrideForTesting(0);
    DeviceOnlineManager::shared()->setSeverURL(QString());
    VXGALogManager::shared()->clearRecordedEvents();
    // The device manager is shared by the whole process, so this holds only while no earlier test
    // has started the listener. Without it, the check for a running listener below would prove
    // nothing.
    QVERIFY(!IOSDeviceManager::shareManager()->isListening());

    MainWindowCtr mainCtr;
    AppDelegate delegate;
    delegate.setMainCtr(&mainCtr);
    // Both spies are connected before the launch calls, so a signal sent from within those calls
    // is counted too.
    QSignalSpy listener(&delegate, &AppDelegate::deviceListenerStarted);
    QSignalSpy facts(&delegate, &AppDelegate::systemInfoSent);
    delegate.applicationWillFinishLaunching();
    mainCtr.window()->show();
    delegate.applicationDidFinishLaunching();
    QTRY_COMPARE(listener.size(), 1);
    QVERIFY(IOSDeviceManager::shareManager()->isListening());
    QTRY_COMPARE(facts.size(), 1);
    QVERIFY(mainCtr.window()->isVisible());

    // Read after both signals have come, so the lines about the download and the listener are
    // already written.
    const QStringList lines = logLines();
    const int will = lineIndex(lines, QStringLiteral(">>> applicationWillFinishLaunching"));
    // Each lookup from here to the listener line starts at the previous hit, which makes the
    // indexes follow the expected order: bundled table, download attempt, hand-over, listener. If
    // one step is not found, its -1 fails the combined comparison below.
    const int bundled = lineIndex(lines, QStringLiteral("updateJsonDevInfo(bundle): 1"), will);
    const int download
        = lineIndex(lines, QStringLiteral("downloadDeviceInfo needUpdate:0 updateSucceeded:0"), bundled);
    const int handed = lineIndex(lines, QStringLiteral("updateJsonDevInfo(download)"), download);
    const int listening = lineIndex(lines, QStringLiteral("startDeviceListener"), handed);
    // Searched from the first launch line and not from the end of the chain, since the download
    // may finish before or after this line. The test fixes its place only relative to
    // applicationWillFinishLaunching.
    const int did = lineIndex(lines, QStringLiteral(">>> applicationDidFinishLaunching"), will);
    QVERIFY2(will >= 0 && bundled > will && download > bundled && handed > download && listening > handed,
        qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY(did > will);
    QVERIFY(delegate.isStart());

    // Offline: no usage event left, the once-per-install flag is stored anyway.
    QVERIFY(VXGALogManager::shared()->recordedEvents().isEmpty());
    QCOMPARE(QKProductConfig::valueForKey(QStringLiteral("GASytemInfo")).toBool(), true);

    // The bundled table is in use: a device without model name gets one.
    const QString folder = makeDeviceFolder(m_root.filePath(QStringLiteral("devices")), QStringLiteral("M"),
        QString(), 1, QStringLiteral("iPhone14,2"));
    const IOSDevicePtr device = IOSDeviceManager::shareManager()->simulatedBackend()->connect(folder);
    QVERIFY(device);
    QTRY_COMPARE(device->deviceModel(), QStringLiteral("iPhone 13 Pro"));
    QTRY_VERIFY(mainCtr.currentDevice());
    // The device is taken away and the empty list awaited while the window controller still
    // exists, so later tests start without a device.
    IOSDeviceManager::shareManager()->simulatedBackend()->disconnectAll();
    QTRY_VERIFY(IOSDeviceManager::shareManager()->devices().isEmpty());
    Helper::setNetworkOverrideForTesting(-1);
}

void tst_AppDelegate::configPlist_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QVariantMap>("content");
    QTest::addColumn<bool>("printLog");
    QTest::addColumn<bool>("testEnvironment");
    QTest::addColumn<QVariantMap>("written");
    // The rows fix three rules: a file that does not exist is not created, an absent flag is
    // written back as false, and an unrelated key such as "other" keeps its value.
    QTest::newRow("missing file") << false << QVariantMap() << false << false << QVariantMap();
    QTest::newRow("only test environment")
        << true << QVariantMap {{"isGATestEnvironment", true}} << false << true
        << QVariantMap {{"isGATestEnvironment", true}, {"isGAPrintLog", false}};
    QTest::newRow("empty") << true << QVariantMap() << false << false
                           << QVariantMap {{"isGATestEnvironment", false}, {"isGAPrintLog", false}};
    QTest::newRow("both set")
        << true << QVariantMap {{"isGATestEnvironment", false}, {"isGAPrintLog", true}, {"other", 3}} << true
        << false << QVariantMap {{"isGATestEnvironment", false}, {"isGAPrintLog", true}, {"other", 3}};
}

void tst_AppDelegate::configPlist()
{
    QFETCH(bool, exists);
    QFETCH(QVariantMap, content);
    QFETCH(bool, printLog);
    QFETCH(bool, testEnvironment);
    QFETCH(QVariantMap, written);
    const QString path = Helper::configPlistPath();
    // The rows share one path, so the file of an earlier row must go first or the row without a
    // file would find one.
    QFile::remove(path);
    if (exists) {
        QDir().mkpath(QFileInfo(path).path());
        QVERIFY(PropertyList::writeFile(path, content, PropertyList::Format::Xml));
    }
    // Both flags start as the opposite of what the row expects, so a call that leaves them
    // untouched fails. For the row "empty" they start as true and must end as false.
    VXGALogManager::shared()->setPrintLog(!printLog);
    VXGALogManager::shared()->setTestEnvironment(!testEnvironment);
    AppDelegate delegate;
    delegate.setGALogManager();
    QCOMPARE(VXGALogManager::shared()->printLog(), printLog);
    QCOMPARE(VXGALogManager::shared()->testEnvironment(), testEnvironment);
    QCOMPARE(QFileInfo::exists(path), exists);
    if (exists) {
        QVariantMap onDisk = PropertyList::readFile(path).toMap();
        // The keys of a QVariantMap come sorted, so this compares the sets of keys whatever their
        // order in the file. The values are then compared as integers, which treats true as 1 and
        // makes the stored number type irrelevant.
        QCOMPARE(onDisk.keys(), written.keys());
        for (auto it = written.cbegin(); it != written.cend(); ++it)
            QCOMPARE(onDisk.value(it.key()).toLongLong(), it.value().toLongLong());
    }
    QFile::remove(path);
    VXGALogManager::shared()->setPrintLog(false);
}

void tst_AppDelegate::systemFactsOncePerInstall()
{
    Helper::setNetworkOverrideForTesting(1);
    // The first test leaves this once-per-install flag stored as true; it is reset here so that
    // this start counts as the first one.
    QKProductConfig::setValue(QVariant(), QStringLiteral("GASytemInfo"));
    VXGALogManager::shared()->clearRecordedEvents();
    {
        AppDelegate delegate;
        QSignalSpy sent(&delegate, &AppDelegate::systemInfoSent);
        delegate.initApplicationGALog();
        // The signal marks the end of the step, not that something was sent: the second start
        // below gets it too, with no events recorded. That makes it usable as the point to wait
        // for in both cases.
        QTRY_COMPARE(sent.size(), 1);
    }
    QCOMPARE(macActions(),
        (QStringList {"MacOS", "Language", "iTunesVersion", "iTunesplistVersion", "iTunesSourceVersion",
            "MacRemainSpace"}));
    QCOMPARE(QKProductConfig::valueForKey(QStringLiteral("GASytemInfo")).toBool(), true);

    // The next start (same install) sends none.
    VXGALogManager::shared()->clearRecordedEvents();
    // A new delegate stands for the next start of the application. The stored flag is what the two
    // have in common, so it alone must keep the facts from being sent again.
    AppDelegate next;
    QSignalSpy sent(&next, &AppDelegate::systemInfoSent);
    next.initApplicationGALog();
    QTRY_COMPARE(sent.size(), 1);
    QVERIFY(macActions().isEmpty());
    Helper::setNetworkOverrideForTesting(-1);
}

void tst_AppDelegate::gaForFreeSpace_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("label");
    // Labels round down in units of 1000000000 bytes: to tens below 100, so 87 gives 80 and 99.9
    // gives 90, and to hundreds from there, so 250 gives 200. 1234 gives 500, the highest label
    // here. The factor is cast to qint64 first because 87 * 1000000000 does not fit a 32-bit int.
    QTest::newRow("87 GB") << qint64(87) * 1000000000 << "80";
    QTest::newRow("250 GB") << qint64(250) * 1000000000 << "200";
    QTest::newRow("1234 GB") << qint64(1234) * 1000000000 << "500";
    QTest::newRow("99.9 GB") << qint64(99900000000) << "90";
    QTest::newRow("100 GB") << qint64(100) * 1000000000 << "100";
    QTest::newRow("5 GB") << qint64(5) * 1000000000 << "0";
    QTest::newRow("nothing") << qint64(0) << "0";
}

void tst_AppDelegate::gaForFreeSpace()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, label);
    // The static overload gets the byte count directly; the member overload takes no argument and
    // depends on the free space override set next. Both must give the same label.
    QCOMPARE(AppDelegate::gaForFreeSpace(bytes), label);
    GlobalFunction::setFreeSpaceOverrideForTesting(double(bytes));
    AppDelegate delegate;
    QCOMPARE(delegate.gaForFreeSpace(), label);
    GlobalFunction::setFreeSpaceOverrideForTesting(std::nullopt);
}

void tst_AppDelegate::iCloudLogCopy()
{
    const QString source = GlobalFunction::applicationSuportPath() + QStringLiteral("/Kovamir");
    writeFile(source + QStringLiteral("/client.log"), "client");
    writeFile(source + QStringLiteral("/sub/more.log"), "more");
    const QString target = GlobalFunction::logsPath() + QStringLiteral("/iCloudLog");
    // A file that exists in the target but not in the source shows whether the copy replaces the
    // old folder or merges into it; it has to be gone afterwards.
    writeFile(target + QStringLiteral("/stale.log"), "old copy");

    AppDelegate delegate;
    QSignalSpy copied(&delegate, &AppDelegate::iCloudLogCopied);
    delegate.copyiCloudLog();
    // The copy reports its end through the signal, whose first argument tells whether it
    // succeeded. The target is inspected only after that.
    QTRY_COMPARE(copied.size(), 1);
    QCOMPARE(copied.first().first().toBool(), true);
    QVERIFY(!QFileInfo::exists(target + QStringLiteral("/stale.log")));
    QFile f(target + QStringLiteral("/sub/more.log"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("more"));
    QVERIFY(QFileInfo::exists(target + QStringLiteral("/client.log")));
    QVERIFY(logLines().join(QLatin1Char('\n')).contains(QStringLiteral("Directory copied successfully.")));
    // The source lies in the root shared by the tests, so it is removed to leave no iCloud log for
    // later ones.
    QDir(source).removeRecursively();
}

void tst_AppDelegate::iCloudLogCopyWithoutSource()
{
    QTemporaryDir logs;
    writeFile(logs.filePath(QStringLiteral("iCloudLog/old.log")), "old");
    // No iCloud log yet is no error: the stale copy goes, nothing is reported.
    const qsizetype before = logLines().size();
    QVERIFY(AppDelegate::copyiCloudLogFolder(logs.filePath(QStringLiteral("missing")), logs.path()));
    QVERIFY(!QFileInfo::exists(logs.filePath(QStringLiteral("iCloudLog"))));
    // The earlier line count includes the empty entry after the last newline, and the next log
    // line takes that place. With "a\nb\n" the count is 3 and a new line lands at index 2, hence
    // the minus one; without it the first new line would be skipped.
    QVERIFY(!logLines()
                 .mid(before - 1)
                 .join(QLatin1Char('\n'))
                 .contains(QStringLiteral("Error copying directory:")));
    // A file where the folder should be is still an error.
    writeFile(logs.filePath(QStringLiteral("notAFolder")), "x");
    QVERIFY(!AppDelegate::copyiCloudLogFolder(logs.filePath(QStringLiteral("notAFolder")), logs.path()));
    QVERIFY(logLines().join(QLatin1Char('\n')).contains(QStringLiteral("Error copying directory:")));
}

void tst_AppDelegate::networkBackNotice_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("productType");
    QTest::addColumn<int>("notices");
    // A notice is expected when the model name or the product type is lacking, except for the
    // locked device of state 5. The type iPhone99,9 yields no model name, unlike iPhone14,2 in the
    // start-up test, so it still leads to a notice. A state of -1 means that no device is
    // connected.
    QTest::newRow("DFU, no model, no type") << 2 << ""
                                            << "" << 1;
    QTest::newRow("normal, type only") << 1 << ""
                                       << "iPhone99,9" << 1;
    QTest::newRow("trust, model only") << 4 << "iPhone X"
                                       << "" << 1;
    QTest::newRow("known device") << 1 << "iPhone X"
                                  << "iPhone10,3" << 0;
    QTest::newRow("locked, no model") << 5 << ""
                                      << "" << 0;
    QTest::newRow("no device") << -1 << ""
                               << "" << 0;
}

void tst_AppDelegate::networkBackNotice()
{
    QFETCH(int, state);
    QFETCH(QString, model);
    QFETCH(QString, productType);
    QFETCH(int, notices);
    SimulatedDeviceBackend *backend = IOSDeviceManager::shareManager()->simulatedBackend();
    if (state >= 0) {
        const QString folder = makeDeviceFolder(
            m_root.filePath(QStringLiteral("devices")), QStringLiteral("N"), model, state, productType);
        QVERIFY(backend->connect(folder));
    }
    AppDelegate delegate;
    QStringList shown;
    // The presenter collects the messages instead of opening a box, so nothing waits for a click
    // and the notices can be counted.
    delegate.setNoticePresenter([&shown](const QString &message) { shown << message; });
    QSignalSpy updated(&delegate, &AppDelegate::deviceInfoTableUpdated);
    delegate.reachabilityChanged(true);
    QTRY_COMPARE(updated.size(), 1);
    // The flag goes up with the table update and falls once the devices have been looked at, even
    // in the rows that expect no notice. Its fall is therefore the moment to count; counting
    // earlier would let a late notice slip through.
    QVERIFY(delegate.showDeviceInfoAlert());
    QTRY_VERIFY(!delegate.showDeviceInfoAlert());
    QCOMPARE(shown.size(), notices);
    if (notices)
        QCOMPARE(
            shown.first(), QStringLiteral("Unable to discover device model, please reconnect the device."));
    // Going offline does nothing.
    delegate.reachabilityChanged(false);
    QCOMPARE(updated.size(), 1);
    backend->disconnectAll();
    QTRY_VERIFY(IOSDeviceManager::shareManager()->devices().isEmpty());
}

void tst_AppDelegate::noticeNotRepeatedWhilePending()
{
    SimulatedDeviceBackend *backend = IOSDeviceManager::shareManager()->simulatedBackend();
    QVERIFY(backend->connect(makeDeviceFolder(
        m_root.filePath(QStringLiteral("devices")), QStringLiteral("P"), QString(), 2, QString())));
    AppDelegate delegate;
    int shown = 0;
    delegate.setNoticePresenter([&shown](const QString &) { ++shown; });
    QSignalSpy updated(&delegate, &AppDelegate::deviceInfoTableUpdated);
    delegate.reachabilityChanged(true);
    delegate.reachabilityChanged(true);
    // Both calls update the table, but the second comes while the first notice is still pending.
    // Two updates and one notice show that the pending flag holds back the repeat.
    QTRY_COMPARE(updated.size(), 2);
    QTRY_VERIFY(!delegate.showDeviceInfoAlert());
    QCOMPARE(shown, 1);
    backend->disconnectAll();
    QTRY_VERIFY(IOSDeviceManager::shareManager()->devices().isEmpty());
}

void tst_AppDelegate::crashAttachment()
{
    writeFile(GlobalFunction::logsPath() + QStringLiteral("/extra.log"), "some log text");
    AppDelegate delegate;
    const QList<CrashReportAttachment> attachments = delegate.attachmentsForCrashReport();
    QCOMPARE(attachments.size(), 1);
    QCOMPARE(attachments.first().fileName, QStringLiteral("Log.zip"));
    QCOMPARE(attachments.first().contentType, QStringLiteral("application/octet-stream"));
    // Zip archives begin with the bytes "PK", so this checks that the data is an archive and not
    // the plain log text.
    QVERIFY(attachments.first().data.startsWith("PK"));
}

// A help item or link that no browser could open says so, with the address.
void tst_AppDelegate::linkNoProgramCouldOpenIsTold()
{
    AppDelegate::installOpenFailureNotice();
    // The recorder replaces the real opening of links and folders, and its result stands for
    // success or failure. Returning false makes the link fail without starting a browser.
    Workspace::setRecorderForTesting([](const QString &, const QString &) { return false; });
    // Shared ownership keeps the string alive for the callback, which may run from the event loop
    // later than the statement that set it up.
    auto shown = std::make_shared<QString>();
    whenModal([shown](QWidget *box) {
        if (auto *field = box->findChild<KUILinkTextField *>(QStringLiteral("messageField")))
            *shown = field->stringValue();
        if (auto *ok = box->findChild<QKColorButton *>(QStringLiteral("rightButton")))
            QTest::mouseClick(ok, Qt::LeftButton);
    });
    QVERIFY(!Workspace::openURL(QUrl(QStringLiteral("https://help.example/guide"))));
    QTRY_COMPARE(*shown,
        QStringLiteral("No web browser could be started to open this address:\nhttps://help.example/guide"));
    // Opened: nothing is shown.
    shown->clear();
    Workspace::setRecorderForTesting([](const QString &, const QString &) { return true; });
    QVERIFY(Workspace::openFolder(m_root.path()));
    // Gives a notice that was queued by the call a chance to appear before its absence is checked.
    QCoreApplication::processEvents();
    QVERIFY(shown->isEmpty());
    // Both hooks are static and would outlast this test, so they are cleared for the ones that
    // follow.
    Workspace::setRecorderForTesting({});
    Workspace::setFailureHandler({});
}

void tst_AppDelegate::quitLeavesAnotherInstanceAlone()
{
    Helper::setNetworkOverrideForTesting(1);
    const QString root = GlobalFunction::getTempDir();
    // Starts from an empty root, so that marks and folders of earlier tests can't influence what
    // the quit keeps.
    GlobalFunction::removePath(root);
    // Another instance, alive, with its parser folder.
    QProcess other;
    // Any living process will do as the other instance, since its mark is just a file named after
    // the process id: id 4321 gives ".instance-4321".
    other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(other.waitForStarted());
    const QString otherMark = root + QStringLiteral("/.instance-") + QString::number(other.processId());
    const QString otherParser = root + QStringLiteral("/Kovamir-parser-other");
    writeFile(otherMark, QByteArray());
    writeFile(otherParser + QStringLiteral("/db.sqlite"), "theirs");
    // This instance's own work: its parser folder.
    const QString parserTmp = IOSDataParser::dataParseTmpDataPath();
    writeFile(parserTmp + QStringLiteral("/db.sqlite"), "copy");

    {
        AppDelegate delegate;
        delegate.applicationWillTerminate();
    }
    // The quit takes this process's own parser folder but leaves the root standing, because the
    // other mark belongs to a living process.
    QVERIFY(!QFileInfo::exists(parserTmp));
    QVERIFY(QFileInfo(otherParser + QStringLiteral("/db.sqlite")).isFile());
    QVERIFY(QFileInfo(otherMark).isFile());

    // Once the other instance is gone, its folders are stale: the next quit removes the root.
    other.kill();
    // Waiting also collects the ended child. Until then a killed process keeps its id on Unix and
    // could still pass for alive. Its mark file stays behind, so the quit below has to recognise
    // it as stale.
    QVERIFY(other.waitForFinished());
    {
        // A fresh delegate is needed because a delegate does its quit work once; a second call on
        // the earlier one would clean nothing.
        AppDelegate delegate;
        delegate.applicationWillTerminate();
    }
    QVERIFY(!QFileInfo::exists(root));
    Helper::setNetworkOverrideForTesting(-1);
}

// Another process that only asked for its working folder, as kovamir-scan
// does, and was never a window: its folder stays while it runs, and its
// mark goes with its normal exit, so the next lone quit removes the root.
void tst_AppDelegate::quitLeavesARunningScanAlone()
{
    Helper::setNetworkOverrideForTesting(1);
    const QString root = GlobalFunction::getTempDir();
    GlobalFunction::removePath(root);
    QProcess scan;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // This variable sends the child, which is this same program, into the short branch of main.
    // The shared root puts its working folder below the root that the quit here cleans.
    environment.insert(QStringLiteral("KOVAMIR_TEST_HOLD_WORK_FOLDER"), m_root.path());
    scan.setProcessEnvironment(environment);
    scan.start(QCoreApplication::applicationFilePath(), QStringList {});
    QVERIFY(scan.waitForStarted());
    // Output may arrive in pieces or late, so the check is retried in steps of up to 100 ms until
    // a whole line can be read, for 20 seconds at most.
    QTRY_VERIFY_WITH_TIMEOUT(scan.canReadLine() || (scan.waitForReadyRead(100) && scan.canReadLine()), 20000);
    const QString scanFolder = QString::fromUtf8(scan.readLine()).trimmed();
    QVERIFY2(scanFolder.startsWith(root + QLatin1Char('/')), qPrintable(scanFolder));
    QVERIFY(QFileInfo(scanFolder).isDir());
    const QString parserTmp = IOSDataParser::dataParseTmpDataPath();
    writeFile(parserTmp + QStringLiteral("/db.sqlite"), "copy");
    // Two processes asking for a working folder must get different ones, or this quit would delete
    // the folder of the running scan.
    QVERIFY(scanFolder != parserTmp);

    {
        AppDelegate delegate;
        delegate.applicationWillTerminate();
    }
    QVERIFY(!QFileInfo::exists(parserTmp));
    QVERIFY(QFileInfo(scanFolder).isDir());

    // The line releases the child from its blocking read, so it ends through a normal exit. Unlike
    // the killed process in the previous test, it takes its own mark away.
    scan.write("done\n");
    scan.closeWriteChannel();
    QVERIFY(scan.waitForFinished(20000));
    QCOMPARE(scan.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/.instance-") + QString::number(scan.processId())));
    {
        AppDelegate delegate;
        delegate.applicationWillTerminate();
    }
    QVERIFY(!QFileInfo::exists(root));
    Helper::setNetworkOverrideForTesting(-1);
}

void tst_AppDelegate::quitCleansUp()
{
    Helper::setNetworkOverrideForTesting(1);
    const QString root = GlobalFunction::getTempDir();
    writeFile(GlobalFunction::getBackupDir() + QStringLiteral("/file.bin"), "backup");
    const QString parserTmp = IOSDataParser::dataParseTmpDataPath();
    writeFile(parserTmp + QStringLiteral("/db.sqlite"), "copy");
    VXGALogManager::shared()->clearRecordedEvents();

    AppDelegate delegate;
    delegate.applicationWillTerminate();
    // Checked without waiting: the root must be out of the way when the call returns, although the
    // deletion itself goes on in the background.
    QVERIFY(!QFileInfo::exists(root));
    QVERIFY(!QFileInfo::exists(parserTmp));
    const QList<GAEvent> events = VXGALogManager::shared()->recordedEvents();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().kind, GAEvent::Sync);
    QCOMPARE(events.first().category, QStringLiteral("CrashRate"));
    QCOMPARE(events.first().action, QStringLiteral("Close"));
    // The guard is held per delegate, so the call is repeated on the same object; a second "Close"
    // event would count one quit twice.
    delegate.applicationWillTerminate(); // once only
    QCOMPARE(VXGALogManager::shared()->recordedEvents().size(), 1);
    const QStringList lines = logLines();
    QVERIFY(lineIndex(lines, QStringLiteral("delete tmpData:") + parserTmp) >= 0);
    QVERIFY(lineIndex(lines, QStringLiteral("App Will Terminal!!!")) >= 0);
    // The moved-aside copies are deleted in the background.
    const QString parent = QFileInfo(root).path();
    QTRY_VERIFY_WITH_TIMEOUT(
        QDir(parent).entryList({QStringLiteral("BrennavostKovamir_back*")}, QDir::AllEntries).isEmpty(),
        10000);
    Helper::setNetworkOverrideForTesting(-1);
}

// With KOVAMIR_TEST_HOLD_WORK_FOLDER=<root> set, this program stands for a
// process such as kovamir-scan: it takes the parser's working folder under
// that root, prints it, and exits normally when a line arrives on its input.
int main(int argc, char **argv)
{
    const QString hold = qEnvironmentVariable("KOVAMIR_TEST_HOLD_WORK_FOLDER");
    if (!hold.isEmpty()) {
        QCoreApplication app(argc, argv);
        // Must come before the folder is asked for, or the path would lie outside the root that
        // the parent process checks.
        StandardPaths::setRootForTesting(hold);
        // Qt::endl also flushes; without that the line could stay in the buffer while this process
        // blocks on its input and the parent waits for the path.
        QTextStream(stdout) << IOSDataParser::dataParseTmpDataPath() << Qt::endl;
        QTextStream(stdin).readLine();
        return 0;
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_AppDelegate test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_appdelegate.moc"
