/*
 * Drives IOSDataManager through its different starts, reports and stops, with FakeParser playing
 * the parser and temporary folders playing the backups. A test starts a scan, lets the fake send
 * fetch, progress and finish reports, and then checks the manager's models and what a Recorder
 * received as its delegate. The models change while the fake is reporting, but the delegate is
 * told later through the GUI thread's queue, so tests wait with QTRY_COMPARE or drainMainQueue
 * before they look. Each test gets a fresh fake and folder from init, and cleanup lets background
 * work end before it destroys them. The last tests cover the version lookup and the conversion of
 * category bits to data types.
 */
#include "FakeParser.h"
#include "TestItem.h"

#include "DataManager/BackupCategory.h"
#include "DataManager/IOSDataManager.h"

#include "Foundation/Dispatch.h"
#include "Foundation/PropertyList.h"

#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Records every report with the thread it came on.
class Recorder : public QObject, public IOSDataManagerDelegate
{
public:
    // One delivered fetch with its list as received, so a test can check the order the delegate
    // saw and not just what the model holds.
    struct Fetch
    {
        IOSItemList items;
        IOSDataType type;
    };
    QList<Fetch> fetches;
    QList<quint64> finishes;
    QList<float> progresses;
    // Stays true once a single report has come on another thread, so one check at the end of a
    // test covers the whole run.
    bool offMainThread = false;

    void dataManagerProgressDidChanged(IOSDataManager *, float progress) override
    {
        note();
        progresses.append(progress);
    }
    void dataManagerDidFetchedData(IOSDataManager *, const IOSItemList &items, IOSDataType type) override
    {
        note();
        fetches.append({items, type});
    }
    void dataManagerDidParseFinished(IOSDataManager *, quint64 code) override
    {
        note();
        finishes.append(code);
    }
    // Lets a test say in one check that no report of any kind arrived.
    int total() const { return int(fetches.size() + finishes.size() + progresses.size()); }

private:
    // Each callback calls this first, so the thread is checked for fetch, finish and progress
    // alike.
    void note()
    {
        if (!Dispatch::isMainThread())
            offMainThread = true;
    }
};

// Waits until everything posted to the GUI thread so far has run.
bool drainMainQueue()
{
    // The marker goes to the back of the queue, behind what was posted earlier, so once it has run
    // the earlier calls have run too. qWaitFor keeps the event loop going meanwhile, and the
    // result is false if the marker has not run after five seconds.
    bool done = false;
    QObject context;
    Dispatch::toMain(&context, [&] { done = true; });
    return QTest::qWaitFor([&] { return done; }, 5000);
}

} // namespace

// Qt Test calls init and cleanup around every test and every table row, so no parser state or
// folder content carries over from one row to the next.
class TestDataManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void dataModelsOrder();
    void modelForType_data();
    void modelForType();
    void storeReplacesAndOrders();
    void storeDropsUnchosenAndEmpty();
    void storeClearsGroupsOfOneByOneTypes();
    void reportAfterStop();
    void reportPostedBeforeStopIsDropped();
    void queuedStartOfStoppedScan();
    void fastEndIsReported_data();
    void fastEndIsReported();
    void parserSetup_data();
    void parserSetup();
    void missingFolderStartsNothing();
    void exportFolder_data();
    void exportFolder();
    void goneDelegate();
    void appendStore();
    void backupVersion();
    void categoryConversion_data();
    void categoryConversion();

private:
    // A null version writes an Info.plist without the version key.
    QString makeBackupFolder(const QString &version = QStringLiteral("16.4"));
    IOSItemList mixedItems();

    // Tests do not pass the fake to the manager, but expect the manager's calls to arrive at it,
    // so it has to exist before a scan starts.
    std::unique_ptr<FakeParser> m_parser;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDataManager::init()
{
    m_parser = std::make_unique<FakeParser>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestDataManager::cleanup()
{
    // The order matters. A pool thread may still use the fake or read the folder, and may post
    // calls to the GUI thread, so the workers end first, then the queue is emptied, and only then
    // are the fake and the folder destroyed.
    QThreadPool::globalInstance()->waitForDone();
    drainMainQueue();
    m_parser.reset();
    m_dir.reset();
}

QString TestDataManager::makeBackupFolder(const QString &version)
{
    // The folder name is fixed, so a second call in the same test returns the same path and
    // rewrites its Info.plist.
    const QString path = m_dir->filePath(QStringLiteral("backup"));
    QDir().mkpath(path);
    QVariantMap info;
    // The test is for null, not for empty: an empty but non-null version would still be written.
    if (!version.isNull())
        info.insert(QStringLiteral("Product Version"), version);
    PropertyList::writeFile(
        QDir(path).filePath(QStringLiteral("Info.plist")), info, PropertyList::Format::Xml);
    return path;
}

void TestDataManager::dataModelsOrder()
{
    IOSDataManager manager;
    const QList<IOSBaseModel *> models = manager.dataModels();
    // The positions are part of what is tested. Inserting a model in the middle shifts the indexes
    // checked below as well as this count.
    QCOMPARE(models.size(), 35);
    QCOMPARE(models[0]->type(), IOSDataType(IOSDataTypeContact));
    QCOMPARE(models[1]->type(), IOSDataType(IOSDataTypeSMS));
    QCOMPARE(models[22]->type(), IOSDataType(IOSDataTypeViberCallHistory));
    QCOMPARE(models[29]->type(), IOSDataType(IOSDataTypeWeChatContact));
    QCOMPARE(models[32]->type(), IOSDataType(IOSDataTypePhoto));
    QCOMPARE(models[33]->type(), IOSDataType(IOSDataTypePhotoVideo));
    QCOMPARE(models[34]->type(), IOSDataType(IOSDataTypeiCloudDisk));
    QSet<IOSDataType> types;
    for (IOSBaseModel *model : models)
        types.insert(model->type());
    // A set drops duplicates, so 35 entries from 35 models prove that no two models share a type.
    QCOMPARE(types.size(), 35);
    // These compare pointers: the named getters must return the very objects in the list, not
    // equal copies.
    QCOMPARE(manager.whatsappAttachemntModel(), models[21]);
    QCOMPARE(manager.safariHisrotyModel(), models[14]);
    QCOMPARE(manager.reminderAttachmentsModel(), models[9]);
    QCOMPARE(manager.iCloudModel(), models[34]);
}

void TestDataManager::modelForType_data()
{
    QTest::addColumn<quint64>("selected");
    QTest::addColumn<quint64>("asked");
    QTest::addColumn<bool>("found");
    QTest::newRow("chosen") << quint64(IOSDataTypeContact | IOSDataTypeSMS) << quint64(IOSDataTypeSMS)
                            << true;
    QTest::newRow("not chosen") << quint64(IOSDataTypeContact) << quint64(IOSDataTypeSMS) << false;
    // Both types are chosen and each has a model, but a lookup needs exactly one type, so a
    // combined value finds nothing.
    QTest::newRow("two bits") << quint64(IOSDataTypeAll) << quint64(IOSDataTypeContact | IOSDataTypeSMS)
                              << false;
    // Choosing everything does not help here: this type and its attachment type have no model of
    // their own to return.
    QTest::newRow("whatsapp business")
        << quint64(IOSDataTypeAll) << quint64(IOSDataTypeWhatsAppBusiness) << false;
    QTest::newRow("whatsapp business attachment")
        << quint64(IOSDataTypeAll) << quint64(IOSDataTypeWhatsAppBusinessAttachment) << false;
    QTest::newRow("icloud drive") << quint64(IOSDataTypeAll) << quint64(IOSDataTypeiCloudDisk) << true;
    QTest::newRow("nothing chosen") << quint64(0) << quint64(IOSDataTypePhoto) << false;
}

void TestDataManager::modelForType()
{
    QFETCH(quint64, selected);
    QFETCH(quint64, asked);
    QFETCH(bool, found);
    IOSDataManager manager;
    manager.setSelectedDataType(selected);
    IOSBaseModel *model = manager.modelForType(asked);
    // The comparison stops the test on a mismatch, so the type check below runs just for rows that
    // expect a model.
    QCOMPARE(model != nullptr, found);
    if (model)
        QCOMPARE(model->type(), IOSDataType(asked));
}

IOSItemList TestDataManager::mixedItems()
{
    // The second argument is the deleted state: 0 for present, 1 for deleted, -1 for undecided.
    // The states alternate so that sorting has to move records.
    return {makeItem(QStringLiteral("A"), 0), makeItem(QStringLiteral("B"), 1),
        makeItem(QStringLiteral("C"), 0), makeItem(QStringLiteral("D"), -1)};
}

void TestDataManager::storeReplacesAndOrders()
{
    IOSDataManager manager;
    Recorder recorder;
    manager.setDelegate(&recorder);
    manager.setSelectedDataType(IOSDataTypeAll);
    manager.setDataSource(DataDisplaySourceITunes);
    // The reports follow without a wait, so this start must have made the manager the parser's
    // delegate before it returns.
    manager.startParseFullBackupWithPath(makeBackupFolder());

    m_parser->fetch({makeItem(QStringLiteral("old"))}, IOSDataTypeBook);
    // B (1) and D (-1) move ahead of A and C (0), while each group keeps the order in which the
    // parser sent it.
    m_parser->fetch(mixedItems(), IOSDataTypeBook);
    m_parser->finish(0);
    // The finish was posted last, so when it has arrived both fetch reports have arrived as well.
    QTRY_COMPARE(recorder.finishes.size(), 1);

    // Books keep the parser's order, so only the store orders here.
    IOSBaseModel *books = manager.bookModel();
    // The second report replaces the first; deleted (and undecided) first.
    const QStringList expected {
        QStringLiteral("B"), QStringLiteral("D"), QStringLiteral("A"), QStringLiteral("C")};
    QCOMPARE(itemNames(books->items()), expected);
    QCOMPARE(books->dataSource(), DataDisplaySource(DataDisplaySourceITunes));
    // The first report was replaced in the model, but the delegate is still told about both.
    QCOMPARE(recorder.fetches.size(), 2);
    QCOMPARE(itemNames(recorder.fetches[1].items), expected);
    QCOMPARE(recorder.fetches[1].type, IOSDataType(IOSDataTypeBook));
    QCOMPARE(recorder.finishes, QList<quint64> {0});
    QVERIFY(!recorder.offMainThread);
    QVERIFY(!manager.isParsing());

    // All deleted: the same order.
    manager.startParseFullBackupWithPath(makeBackupFolder());
    // y (-1) stays between x and z (1), which shows that undecided and deleted rank equally;
    // ranking them apart would move y.
    m_parser->fetch({makeItem(QStringLiteral("x"), 1), makeItem(QStringLiteral("y"), -1),
                        makeItem(QStringLiteral("z"), 1)},
        IOSDataTypeBook);
    // Read without waiting: the model is filled before fetch returns, and just the delegate's
    // report is deferred.
    QCOMPARE(itemNames(books->items()), (QStringList {"x", "y", "z"}));
}

void TestDataManager::storeDropsUnchosenAndEmpty()
{
    IOSDataManager manager;
    Recorder recorder;
    manager.setDelegate(&recorder);
    manager.setSelectedDataType(IOSDataTypeContact);
    manager.startParseFullBackupWithPath(makeBackupFolder());
    // Notes are not among the chosen types, so this report must reach neither the model nor the
    // delegate.
    m_parser->fetch({makeItem(QStringLiteral("n"))}, IOSDataTypeNote);
    m_parser->fetch({}, IOSDataTypeContact);
    m_parser->fetch({makeItem(QStringLiteral("c"))}, IOSDataTypeContact);
    // An empty list means there is nothing to store. It must not replace the contact "c" that was
    // stored just before.
    m_parser->fetch({}, IOSDataTypeContact);
    QVERIFY(drainMainQueue());
    QCOMPARE(manager.noteModel()->count(), 0);
    QCOMPARE(itemNames(manager.contactModel()->items()), QStringList {QStringLiteral("c")});
    // Of the four fetches, one had a chosen type and content, so one report is expected.
    QCOMPARE(recorder.fetches.size(), 1);
}

void TestDataManager::storeClearsGroupsOfOneByOneTypes()
{
    IOSDataManager manager;
    manager.setSelectedDataType(IOSDataTypeAll);
    manager.startParseFullBackupWithPath(makeBackupFolder());
    // Builds an app document whose group is decided by its domain; name and domain are the same
    // text.
    auto app = [](const QString &domain) {
        return makeItem(domain, 0, {{QStringLiteral("appDomain"), domain}, {QStringLiteral("size"), 1}});
    };
    m_parser->fetch({app(QStringLiteral("one"))}, IOSDataTypeAppDocument);
    QCOMPARE(manager.appDocumentModel()->groupItems().size(), 1);
    // This report repeats "one" and adds "two". It replaces the first, so two groups are expected;
    // a group left over from the first report would make three.
    m_parser->fetch({app(QStringLiteral("one")), app(QStringLiteral("two"))}, IOSDataTypeAppDocument);
    QCOMPARE(manager.appDocumentModel()->groupItems().size(), 2);
}

void TestDataManager::reportAfterStop()
{
    IOSDataManager manager;
    Recorder recorder;
    manager.setDelegate(&recorder);
    manager.setSelectedDataType(IOSDataTypeAll);
    manager.startParseWithBackupPath(makeBackupFolder());
    // The flag is set as soon as the start returns, although the parser itself is called later on
    // a pool thread.
    QVERIFY(manager.isParsing());
    // Waits until the parser has really been started, so that the stop below hits a running scan
    // and not a queued one.
    QTRY_COMPARE(m_parser->operations(), QStringList {QStringLiteral("itunes")});

    m_parser->fetch({makeItem(QStringLiteral("kept"))}, IOSDataTypeNote);
    QTRY_COMPARE(recorder.fetches.size(), 1);

    manager.stopParse();
    QVERIFY(!manager.isParsing());
    QCOMPARE(m_parser->stopCount(), 1);

    // A late note could overwrite "kept" and a late contact could fill an empty model, so both
    // cases are tried after the stop.
    m_parser->fetch({makeItem(QStringLiteral("late"))}, IOSDataTypeNote);
    m_parser->fetch({makeItem(QStringLiteral("late"))}, IOSDataTypeContact);
    m_parser->progress(0.5f);
    m_parser->finish(0);
    // Gives wrongly posted reports the chance to arrive; without this the count below would pass
    // too early.
    QVERIFY(drainMainQueue());
    // The one report is the fetch of "kept" from before the stop.
    QCOMPARE(recorder.total(), 1);
    QCOMPARE(itemNames(manager.noteModel()->items()), QStringList {QStringLiteral("kept")});
    QCOMPARE(manager.contactModel()->count(), 0);
    QVERIFY(!manager.isParsing());

    // A finish that arrives after the stop still ends isParsing, even when a
    // caller looked in between.
    manager.startParseWithBackupPath(makeBackupFolder());
    manager.stopParse();
    // The start is queued on the pool and may or may not have run when the stop comes. Waiting
    // here makes sure the finish is the last event in both cases.
    QThreadPool::globalInstance()->waitForDone();
    m_parser->finish(0);
    QVERIFY(!manager.isParsing());
}

void TestDataManager::reportPostedBeforeStopIsDropped()
{
    IOSDataManager manager;
    Recorder recorder;
    manager.setDelegate(&recorder);
    manager.setSelectedDataType(IOSDataTypeAll);
    manager.startParseFullBackupWithPath(makeBackupFolder());
    // Posted to the GUI thread, which has not run it yet when the user stops.
    m_parser->progress(0.25f);
    m_parser->fetch({makeItem(QStringLiteral("n"))}, IOSDataTypeNote);
    m_parser->finish(0);
    manager.stopParse();
    QVERIFY(drainMainQueue());
    // Checking for a stop while posting is not enough, because there was none yet; the queued call
    // has to check again when it runs.
    QCOMPARE(recorder.total(), 0);
}

void TestDataManager::queuedStartOfStoppedScan()
{
    // Hold every thread of the global pool so the queued starts wait.
    QThreadPool *pool = QThreadPool::globalInstance();
    // The blockers hold references to both semaphores, so these must live until waitForDone below
    // has returned.
    QSemaphore gate;
    QSemaphore holding;
    const int threads = pool->maxThreadCount();
    for (int i = 0; i < threads; ++i) {
        pool->start([&] {
            // Tells the test that this blocker is running and occupies its thread, before it waits
            // at the gate.
            holding.release();
            gate.acquire();
        });
    }
    // Succeeds when as many blockers are running as the pool has threads. From then on a queued
    // start cannot run before the gate opens.
    QVERIFY(holding.tryAcquire(threads, 5000));

    IOSDataManager manager;
    manager.setSelectedDataType(IOSDataTypeAll);
    const QString folder = makeBackupFolder();
    manager.startParseWithBackupPath(folder); // stopped before it runs
    manager.stopParse();
    manager.startParseAppWithBackupPath(folder); // replaced before it runs
    // The trailing slash marks this start. It is the same operation as the first one, so the path
    // is what tells which of the two reached the parser.
    manager.startParseWithBackupPath(folder + QStringLiteral("/"));
    // One permit for each blocker, so that they can all leave and the queued starts get their
    // turn.
    gate.release(threads);
    pool->waitForDone();

    // Only the last scan reaches the parser: an earlier one would otherwise
    // run first and report into it.
    QCOMPARE(m_parser->operations(), QStringList {QStringLiteral("itunes")});
    QCOMPARE(m_parser->calls().first().path, folder + QStringLiteral("/"));
    // The fake reported no finish, so the last scan still counts as running. The stop of the first
    // scan must not have ended it.
    QVERIFY(manager.isParsing());
}

void TestDataManager::fastEndIsReported_data()
{
    // Each name picks one start method in the test below, because the rule must hold for
    // synchronous and queued starts alike.
    QTest::addColumn<QString>("road");
    QTest::newRow("finished backup") << QStringLiteral("full");
    QTest::newRow("itunes") << QStringLiteral("itunes");
    QTest::newRow("social app") << QStringLiteral("app");
    QTest::newRow("call and safari backup") << QStringLiteral("cfs");
    QTest::newRow("device backup") << QStringLiteral("device");
}

void TestDataManager::fastEndIsReported()
{
    QFETCH(QString, road);
    IOSDataManager manager;
    Recorder recorder;
    manager.setDelegate(&recorder);
    manager.setSelectedDataType(IOSDataTypeAll);
    // The previous scan was stopped; this one ends before its start returns.
    manager.stopParse();
    // The fake runs this from inside its own start, so the fetch and the finish arrive before that
    // call returns. A manager that marked itself as parsing after the call would stay in that
    // state for good.
    m_parser->setScriptOnStart({[](FakeParser *p) {
        p->delegate()->dataParserDidFetchedData(p, {makeItem(QStringLiteral("n"))}, IOSDataTypeNote);
        // A code other than 0 shows that the value is handed on to the delegate and not replaced
        // by a default.
        p->delegate()->dataParserDidParseFinished(p, 7);
    }});
    const QString folder = makeBackupFolder();
    if (road == QLatin1String("full"))
        manager.startParseFullBackupWithPath(folder);
    else if (road == QLatin1String("itunes"))
        manager.startParseWithBackupPath(folder);
    else if (road == QLatin1String("app"))
        manager.startParseAppWithBackupPath(folder);
    else if (road == QLatin1String("cfs"))
        manager.startParseCFSDataWithBackupPath(folder);
    else
        manager.startBackupAndParse(nullptr, folder, 1);
    QTRY_COMPARE(recorder.finishes, QList<quint64> {7});
    QCOMPARE(recorder.fetches.size(), 1);
    // The finish came first, so nothing that runs after the parser's start may set the flag again.
    QVERIFY(!manager.isParsing());
}

void TestDataManager::parserSetup_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<quint64>("source");
    // What the test sets on the manager, while the next column is what the parser must see. The
    // two differ on purpose in the social app, device and call-and-Safari rows.
    QTest::addColumn<bool>("deviceBackupField");
    QTest::addColumn<bool>("deviceBackup");
    QTest::addColumn<bool>("parseDeleted");
    QTest::addColumn<bool>("typesSet");
    QTest::newRow("itunes") << "itunes" << quint64(2) << false << false << true << true;
    QTest::newRow("itunes of a fresh device backup")
        << "itunes" << quint64(1) << true << true << true << true;
    // With source 6 the search for deleted records is off, though the same start searches for them
    // with sources 1 and 2.
    QTest::newRow("itunes, system's own backup") << "itunes" << quint64(6) << false << false << false << true;
    // The manager's own device flag is true here, but this start must hand the parser false.
    QTest::newRow("social app never deleted") << "app" << quint64(2) << true << false << false << true;
    QTest::newRow("finished device backup") << "full" << quint64(1) << true << true << true << true;
    // The opposite case: the manager's flag is false, yet a backup made straight from a device
    // must reach the parser as one.
    QTest::newRow("device backup") << "device" << quint64(1) << false << true << true << true;
    QTest::newRow("call and safari sets this scan's types")
        << "cfs" << quint64(1) << true << false << true << true;
}

void TestDataManager::parserSetup()
{
    QFETCH(QString, road);
    QFETCH(quint64, source);
    QFETCH(bool, deviceBackupField);
    QFETCH(bool, deviceBackup);
    QFETCH(bool, parseDeleted);
    QFETCH(bool, typesSet);
    IOSDataManager manager;
    manager.setDataSource(source);
    manager.setDeviceBackup(deviceBackupField);
    manager.setSelectedDataType(IOSDataTypeContact | IOSDataTypeNote);
    // What the previous start of the scan left in the parser.
    m_parser->setSelectedDataType(IOSDataTypePhoto);
    m_parser->setParseDeleted(true);

    IOSDevicePtr device;
    const QString folder = makeBackupFolder(QStringLiteral("17.1"));
    if (road == QLatin1String("full"))
        manager.startParseFullBackupWithPath(folder);
    else if (road == QLatin1String("itunes"))
        manager.startParseWithBackupPath(folder);
    else if (road == QLatin1String("app"))
        manager.startParseAppWithBackupPath(folder);
    else if (road == QLatin1String("cfs"))
        manager.startParseCFSDataWithBackupPath(folder);
    else
        manager.startBackupAndParse(device, m_dir->filePath(QStringLiteral("new/deep")), 1);
    // Several roads call the parser from a pool thread, so the call has to be waited for before it
    // is read.
    QTRY_COMPARE(m_parser->calls().size(), 1);
    const FakeParser::Call call = m_parser->calls().first();
    QCOMPARE(call.deviceBackup, deviceBackup);
    QCOMPARE(call.parseDeleted, parseDeleted);
    // The planted Photo type would appear here if a start did not pass on its own types.
    QCOMPARE(call.types,
        typesSet ? IOSDataType(IOSDataTypeContact | IOSDataTypeNote) : IOSDataType(IOSDataTypePhoto));
    // The cast picks the manager's delegate base, so that both sides of the comparison have the
    // same pointer type.
    QCOMPARE(m_parser->delegate(), static_cast<IOSDataParserDelegate *>(&manager));
    QVERIFY(manager.isParsing());
    // "new" does not exist beforehand, so the start has to create the nested path itself.
    if (road == QLatin1String("device"))
        QVERIFY(QFileInfo(m_dir->filePath(QStringLiteral("new/deep"))).isDir());
    // These three roads must have read the version from the folder's Info.plist by the time the
    // parser is called. The other two are not checked for it.
    if (road == QLatin1String("itunes") || road == QLatin1String("app") || road == QLatin1String("cfs"))
        QCOMPARE(manager.version(), QStringLiteral("17.1"));
}

void TestDataManager::missingFolderStartsNothing()
{
    IOSDataManager manager;
    manager.setSelectedDataType(IOSDataTypeAll);
    const QString missing = m_dir->filePath(QStringLiteral("missing"));
    manager.startParseWithBackupPath(missing);
    manager.startParseAppWithBackupPath(missing);
    manager.startParseCFSDataWithBackupPath(missing);
    // A start that was queued by mistake would run on the pool, so the test waits for it before
    // claiming that nothing was called.
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(m_parser->calls().isEmpty());
    QVERIFY(!manager.isParsing());
}

void TestDataManager::exportFolder_data()
{
    QTest::addColumn<quint64>("types");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("expected");
    // Viber alone is enough to parse PhotoData. Recordings exists too, but is skipped because
    // voice memos were not chosen.
    QTest::newRow("only viber parses photos")
        << quint64(IOSDataTypeViber) << QStringList {"PhotoData", "Recordings"} << QStringList {"photo"};
    // A chosen type whose folder is missing is passed over, and the other one still runs.
    QTest::newRow("photos without folder") << quint64(IOSDataTypePhoto | IOSDataTypeVoiceMemo)
                                           << QStringList {"Recordings"} << QStringList {"voicememo"};
    // When both apply, photos come before voice memos; the test compares the order as well.
    QTest::newRow("both") << quint64(IOSDataTypePhotoVideo | IOSDataTypeVoiceMemo)
                          << QStringList {"PhotoData", "Recordings"} << QStringList {"photo", "voicememo"};
    QTest::newRow("neither chosen") << quint64(IOSDataTypeContact) << QStringList {"PhotoData", "Recordings"}
                                    << QStringList {};
}

void TestDataManager::exportFolder()
{
    QFETCH(quint64, types);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, expected);
    IOSDataManager manager;
    manager.setSelectedDataType(types);
    manager.setDataSource(DataDisplaySourceSocialApp);
    const QString root = m_dir->filePath(QStringLiteral("SERIAL"));
    for (const QString &f : folders)
        QDir().mkpath(QDir(root).filePath(f));
    manager.startParseExportDataWithBackupPath(root);
    // Checked without waiting, so this start calls the parser before it returns, unlike the queued
    // backup starts.
    QCOMPARE(m_parser->operations(), expected);
    QCOMPARE(m_parser->backupPath(), root);
    // Exported data is parsed without looking for deleted records.
    QVERIFY(!m_parser->parseDeleted());
    // The parser is told the root as its backup path, but each operation gets a path below it.
    for (const FakeParser::Call &call : m_parser->calls())
        QVERIFY(call.path.startsWith(root + QLatin1Char('/')));
}

void TestDataManager::goneDelegate()
{
    IOSDataManager manager;
    auto *recorder = new Recorder;
    manager.setDelegate(recorder);
    manager.setSelectedDataType(IOSDataTypeAll);
    manager.startParseFullBackupWithPath(makeBackupFolder());
    m_parser->fetch({makeItem(QStringLiteral("n"))}, IOSDataTypeNote);
    // The fetch report is still queued for this recorder, so the queued call must notice that its
    // target is gone. The finish that follows has no delegate left at all.
    delete recorder;
    m_parser->finish(0);
    QVERIFY(drainMainQueue());
    // Storing does not depend on the delegate: the note is in the model although nobody was told.
    QCOMPARE(manager.noteModel()->count(), 1);
    // The manager does not own its delegate, but it must see the deletion, so that callers get
    // null and not a dangling pointer.
    QVERIFY(manager.delegate() == nullptr);
}

void TestDataManager::appendStore()
{
    IOSDataManager manager;
    Recorder recorder;
    manager.setDelegate(&recorder);
    manager.setSelectedDataType(IOSDataTypeiCloudDisk);
    manager.setDataSource(DataDisplaySourceICloud);
    // No scan is started in this test; appending needs just the chosen types. "a" is marked
    // deleted, so sorting as in a scan's store would put it before "b".
    manager.appendFetchedData(
        {makeItem(QStringLiteral("b")), makeItem(QStringLiteral("a"), 1)}, IOSDataTypeiCloudDisk);
    manager.appendFetchedData({makeItem(QStringLiteral("c"))}, IOSDataTypeiCloudDisk);
    // Notes are not chosen, so this adds no third report.
    manager.appendFetchedData({makeItem(QStringLiteral("x"))}, IOSDataTypeNote);
    QTRY_COMPARE(recorder.fetches.size(), 2);
    // Appended unsorted; each report carries the whole list.
    QCOMPARE(itemNames(recorder.fetches[1].items), (QStringList {"b", "a", "c"}));
    QCOMPARE(itemNames(manager.iCloudModel()->items()), (QStringList {"b", "a", "c"}));
    QCOMPARE(manager.iCloudModel()->dataSource(), DataDisplaySource(DataDisplaySourceICloud));
}

void TestDataManager::backupVersion()
{
    QCOMPARE(
        IOSDataManager::backupVersion(makeBackupFolder(QStringLiteral("12.5.7"))), QStringLiteral("12.5.7"));
    // Here the Info.plist exists but has no version key, while the next line has no folder at all.
    // Both give a null string, which isNull tells apart from an empty one.
    QVERIFY(IOSDataManager::backupVersion(makeBackupFolder(QString())).isNull());
    QVERIFY(IOSDataManager::backupVersion(m_dir->filePath(QStringLiteral("none"))).isNull());
}

void TestDataManager::categoryConversion_data()
{
    QTest::addColumn<qint32>("category");
    QTest::addColumn<quint64>("source");
    QTest::addColumn<quint64>("expected");
    // Each expected value starts from the full set and removes what the source cannot supply.
    const quint64 all = IOSDataTypeAll;
    QTest::newRow("all, itunes") << 1 << quint64(2) << (all & ~quint64(IOSDataTypeiCloudDisk));
    // A device loses Books in addition to the iCloud Drive type that iTunes loses; the two iCloud
    // sources and source 6 keep the full set.
    QTest::newRow("all, device") << 1 << quint64(1)
                                 << (all & ~quint64(IOSDataTypeiCloudDisk | IOSDataTypeBook));
    QTest::newRow("all, icloud") << 1 << quint64(3) << all;
    QTest::newRow("all, saved icloud") << 1 << quint64(4) << all;
    QTest::newRow("all, social app") << 1 << quint64(6) << all;
    // 0x3 holds the bit for everything (0x1) and the photo bit (0x2). The specific bit wins, so
    // the result is 0x2 and not the full set.
    QTest::newRow("all bit with photos") << 0x3 << quint64(2) << quint64(0x2);
    QTest::newRow("nothing") << 0 << quint64(2) << quint64(0);
    // Reminders turn into two type bits, 0x200000000 and 0x10000. The iCloud rows below keep just
    // 0x10000.
    QTest::newRow("reminders, device") << 0x200 << quint64(1) << quint64(0x200010000);
    QTest::newRow("reminders, icloud") << 0x200 << quint64(3) << quint64(0x10000);
    QTest::newRow("reminders, saved icloud") << 0x200 << quint64(4) << quint64(0x10000);
    // Removing the one chosen type leaves 0, which is a valid empty choice and does not bring back
    // the previous one.
    QTest::newRow("icloud drive, itunes") << 0x10000000 << quint64(2) << quint64(0);
    QTest::newRow("books, device") << 0x800000 << quint64(1) << quint64(0);
    QTest::newRow("books and drive, device") << 0x10800000 << quint64(1) << quint64(0);
    // The reminders bit 0x200 is part of this mix. The result contains 0x10000 but not
    // 0x200000000, so the iCloud rule also holds when other categories are chosen.
    QTest::newRow("saved download set") << 0x1000070E << quint64(4) << quint64(0x20100078406);
    QTest::newRow("wechat and viber") << 0x440000 << quint64(6) << quint64(0x100F8000000);
    // These category bits have no matching data type and are dropped without affecting the result.
    QTest::newRow("bits without image") << 0x21200000 << quint64(2) << quint64(0);
}

void TestDataManager::categoryConversion()
{
    QFETCH(qint32, category);
    QFETCH(quint64, source);
    QFETCH(quint64, expected);
    // The work has two steps: the conversion maps bits to types, and the adjustment removes types
    // the source lacks, so the expected values are those after both.
    const IOSDataType converted = convertBackupCategoryToIOSDataType(category, source);
    // The third argument is the previous choice. 0xdead is a value no row expects, so it shows if
    // it is returned by mistake.
    QCOMPARE(adjustIOSDataTypeForSource(converted, source, 0xdead), IOSDataType(expected));
    // A start without a usable source keeps the previous choice.
    QCOMPARE(adjustIOSDataTypeForSource(converted, 0, 0xdead), IOSDataType(0xdead));
    // Source 5 is as unusable as 0. The different previous value proves that the argument itself
    // comes back and not a fixed number.
    QCOMPARE(adjustIOSDataTypeForSource(converted, 5, 0xbeef), IOSDataType(0xbeef));
}

int runDataManagerTests(int argc, char **argv)
{
    // The pool and the GUI queue used by these tests belong to the whole process, so the caller
    // needs a Qt application object before this runs.
    TestDataManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_datamanager.moc"
