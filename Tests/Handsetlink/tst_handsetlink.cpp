/*
 * Drives the shared IOSDeviceManager, its simulated backend and the file manager through Qt Test,
 * with folders on disk standing for devices. A test writes a description, connects the folder
 * through the backend, and then checks the answers of the device object and the events that the
 * manager delivers to one recorder. Events arrive through the event loop, so tests wait for them
 * with the QTRY macros. The manager, temporary folder and recorder are shared by the tests, which
 * run in declaration order; cleanup() empties the device list and the recorder between them. The
 * first test leaves the listener running for those after it.
 */
#include "DeviceFolderFixture.h"

#include "Handsetlink/IOSDeviceFileManager.h"
#include "Handsetlink/IOSDeviceManager.h"
#include "Handsetlink/SimulatedDeviceBackend.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// One delegate call as it looked on arrival. The device pointer refers to a live object whose
// state moves on, so the state and the thread are copied at that moment.
struct DeviceEvent
{
    QString kind; // "connect", "disconnect", "state"
    IOSDevicePtr device;
    // No real state in these tests is negative, so -1 marks an event that was not filled in by
    // record().
    qint32 stateSeen = -1;
    bool onGuiThread = false;
};

// Turns the three delegate callbacks into one list in arrival order. The list has no lock, so it
// relies on callbacks coming in on the thread that also reads it; onGuiThread lets a test check
// that.
class EventRecorder : public QObject, public IOSDeviceManagerDelegate
{
public:
    QList<DeviceEvent> events;

    void iOSDeviceManagerDeviceConnect(IOSDeviceManager *, const IOSDevicePtr &device) override
    {
        record(QStringLiteral("connect"), device);
    }
    void iOSDeviceManagerDeviceDisConnect(IOSDeviceManager *, const IOSDevicePtr &device) override
    {
        record(QStringLiteral("disconnect"), device);
    }
    void iOSDeviceManagerDeviceStateChanged(IOSDeviceManager *, const IOSDevicePtr &device) override
    {
        record(QStringLiteral("state"), device);
    }

    int count(const QString &kind) const
    {
        return int(std::count_if(
            events.begin(), events.end(), [&](const DeviceEvent &e) { return e.kind == kind; }));
    }
    // Filters without reordering, so an index counts within one kind: of("connect").at(1) is the
    // second connect, however many state events came between. Callers wait for the count first,
    // because at() asserts on a short list.
    QList<DeviceEvent> of(const QString &kind) const
    {
        QList<DeviceEvent> list;
        for (const DeviceEvent &e : events)
            if (e.kind == kind)
                list.append(e);
        return list;
    }

private:
    // Reads the state through the pointer at once, so the device must not be null. A disconnect is
    // therefore recorded with the state the receiver would see, not the one from before the
    // departure.
    void record(const QString &kind, const IOSDevicePtr &device)
    {
        events.append({kind, device, device->deviceState(),
            QThread::currentThread() == QCoreApplication::instance()->thread()});
    }
};

// Asks the manager at each use instead of keeping a pointer. It is also called from the worker
// threads of eventsKeepOrderAcrossThreads().
SimulatedDeviceBackend *backend()
{
    return IOSDeviceManager::shareManager()->simulatedBackend();
}

} // namespace

// Qt Test runs the private slots in the order declared here, calls initTestCase() once and
// cleanup() after each test row. Keep eventsWaitForListener() first: it checks what happens before
// the listener starts, and later tests need the listener it starts.
class HandsetlinkTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void eventsWaitForListener();
    void connectStateDisconnectKeepOneObject();
    void identifyStableAcrossModes_data();
    void identifyStableAcrossModes();
    void trustGrantedAfterPolls();
    void modelTable_data();
    void modelTable();
    void exportDevice_data();
    void exportDevice();
    void exportKeepsEarlierCopies();
    void exportFromDepartedDevice();
    void developerFolderWatcher();
    void eventsKeepOrderAcrossThreads();
    void restoreErrorCode_data();
    void restoreErrorCode();

private:
    QString deviceFolder(const QString &name) { return m_dir.filePath(name); }
    // The description has to be on disk before connect(), which is given nothing but the folder.
    // The result can be null when connecting fails, so callers check it before use.
    IOSDevicePtr connectDevice(const QString &name, const QJsonObject &json)
    {
        DeviceFolderFixture::writeJson(deviceFolder(name), json);
        return backend()->connect(deviceFolder(name));
    }

    // Lives for the whole run, so folders written by one row are still there for the next. Tests
    // use folder names of their own to stay apart.
    QTemporaryDir m_dir;
    // The manager is handed the address of this member, so it has to outlive the delivery of
    // events.
    EventRecorder m_recorder;
};

void HandsetlinkTest::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, which could not write their device
    // folders anyway.
    QVERIFY(m_dir.isValid());
    IOSDeviceManager::shareManager()->setDelegate(&m_recorder);
}

void HandsetlinkTest::cleanup()
{
    // The watch folder is dropped before the devices are disconnected, otherwise a poll in between
    // could connect one of them again and the wait for an empty list would fail.
    backend()->setWatchFolder(QString());
    backend()->disconnectAll();
    QTRY_VERIFY(IOSDeviceManager::shareManager()->devices().isEmpty());
    // Let queued events reach the recorder before the next test starts.
    QCoreApplication::processEvents();
    // Cleared last, after the disconnects caused by this cleanup have been delivered; clearing
    // earlier would leave them to be counted by the next test.
    m_recorder.events.clear();
}

// Devices connected before the listener starts are listed at once but announced only after
// startDeviceListener(), in the order they connected. A reset in between discards both the devices
// and their pending events.
void HandsetlinkTest::eventsWaitForListener()
{
    IOSDeviceManager *manager = IOSDeviceManager::shareManager();
    manager->startDeviceListener();
    const IOSDevicePtr stale = connectDevice(
        QStringLiteral("stale"), DeviceFolderFixture::description(QStringLiteral("0000-stale")));
    // Undelivered events of before the reset never arrive.
    manager->resetForTesting();
    // Set again so that the rest of the test does not depend on what the reset does to the
    // delegate.
    manager->setDelegate(&m_recorder);
    QVERIFY(!manager->isListening());
    QVERIFY(manager->devices().isEmpty());
    // The object held here survives the reset and reads as departed, with state 0.
    QCOMPARE(stale->deviceState(), 0);

    const IOSDevicePtr a = connectDevice(
        QStringLiteral("early-a"), DeviceFolderFixture::description(QStringLiteral("AAAA-early")));
    const IOSDevicePtr b = connectDevice(
        QStringLiteral("early-b"), DeviceFolderFixture::description(QStringLiteral("BBBB-early")));
    QVERIFY(a && b);
    QCOMPARE(manager->devices(), (QList<IOSDevicePtr> {a, b}));
    QCoreApplication::processEvents();
    // The event loop has just run, so an empty list shows that the events are being held back and
    // are not merely queued.
    QVERIFY(m_recorder.events.isEmpty());

    manager->startDeviceListener();
    QTRY_COMPARE(m_recorder.count(QStringLiteral("connect")), 2);
    QCOMPARE(m_recorder.events.at(0).device, a);
    QCOMPARE(m_recorder.events.at(1).device, b);
}

// Follows two devices through connect, state change and departure, and checks that the events
// carry the very object that connect() answered.
void HandsetlinkTest::connectStateDisconnectKeepOneObject()
{
    IOSDeviceManager *manager = IOSDeviceManager::shareManager();
    const IOSDevicePtr a = connectDevice(
        QStringLiteral("dev-a"), DeviceFolderFixture::description(QStringLiteral("AAAA-1111")));
    // Starts in state 5 so that the later change to 1 is a real change and produces an event.
    const IOSDevicePtr b = connectDevice(
        QStringLiteral("dev-b"), DeviceFolderFixture::description(QStringLiteral("BBBB-2222"), 5));
    QVERIFY(a && b);
    // Queued: the backend does not wait for the receiver.
    QCOMPARE(m_recorder.events.size(), 0);
    // Waiting spins the event loop, which is what delivers the two queued connects.
    QTRY_COMPARE(m_recorder.count(QStringLiteral("connect")), 2);

    // Connecting a folder of a device already present answers the same object.
    QCOMPARE(backend()->connect(deviceFolder(QStringLiteral("dev-a"))), a);

    QVERIFY(backend()->setState(QStringLiteral("BBBB-2222"), 1));
    QTRY_COMPARE(m_recorder.count(QStringLiteral("state")), 1);
    QCOMPARE(m_recorder.of(QStringLiteral("state")).at(0).device, b);
    QCOMPARE(b->deviceState(), 1);

    QVERIFY(backend()->disconnect(QStringLiteral("AAAA-1111")));
    // The departed device reads 0 at once and is no longer listed.
    QCOMPARE(a->deviceState(), 0);
    QCOMPARE(manager->devices(), QList<IOSDevicePtr> {b});
    QTRY_COMPARE(m_recorder.count(QStringLiteral("disconnect")), 1);
    const DeviceEvent gone = m_recorder.of(QStringLiteral("disconnect")).at(0);
    QCOMPARE(gone.device, a);
    // The state was already 0 when the receiver was called, so a delegate cannot mistake a
    // departing device for a usable one. The UDID stays readable for telling which device went.
    QCOMPARE(gone.stateSeen, 0);
    QCOMPARE(gone.device->UDID(), QStringLiteral("AAAA-1111"));

    for (const DeviceEvent &e : std::as_const(m_recorder.events))
        QVERIFY2(e.onGuiThread, qPrintable(e.kind));

    // A device that comes back is a new object with the same identity.
    const IOSDevicePtr again = backend()->connect(deviceFolder(QStringLiteral("dev-a")));
    QVERIFY(again && again != a);
    QCOMPARE(again->identify(), a->identify());
    // The returning device goes to the end of the list, behind b, and does not take back its old
    // first place.
    QCOMPARE(manager->devices(), (QList<IOSDevicePtr> {b, again}));
}

void HandsetlinkTest::identifyStableAcrossModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<qint32>("expectedState");
    QTest::newRow("enter recovery") << "enterRecovery" << 3;
    QTest::newRow("exit recovery") << "exitRecovery" << 1;
    QTest::newRow("DFU without name or UDID") << "dfu" << 2;
}

// Changes the mode of one device in three ways and checks that the object, its identify() value
// and its place in the list stay the same.
void HandsetlinkTest::identifyStableAcrossModes()
{
    QFETCH(QString, mode);
    QFETCH(qint32, expectedState);
    IOSDeviceManager *manager = IOSDeviceManager::shareManager();
    QJsonObject json = DeviceFolderFixture::description(QStringLiteral("CCCC-3333"));
    // With an ecid in the description, identify() answers that text and not the UDID CCCC-3333.
    json.insert(QStringLiteral("ecid"), QStringLiteral("0x1A2B3C"));
    const IOSDevicePtr device = connectDevice(QStringLiteral("modes"), json);
    QVERIFY(device);
    const QString identify = device->identify();
    QCOMPARE(identify, QStringLiteral("0x1A2B3C"));

    if (mode == QLatin1String("enterRecovery")) {
        QCOMPARE(manager->enterRecoveryMode(device), 0);
    } else if (mode == QLatin1String("exitRecovery")) {
        // Recovery is entered first so that there is a mode to leave; the state goes from 1 to 3
        // and back to 1.
        QCOMPARE(manager->enterRecoveryMode(device), 0);
        QCOMPARE(manager->exitRecoveryMode(device), 0);
    } else {
        json.insert(QStringLiteral("state"), 2);
        json.insert(QStringLiteral("name"), QString());
        DeviceFolderFixture::writeJson(deviceFolder(QStringLiteral("modes")), json);
        // Reads the description of a connected device again from its folder, so the changed file
        // must be written before this call.
        QVERIFY(backend()->updateFromJson(QStringLiteral("CCCC-3333")));
        QCOMPARE(device->deviceName(), QString());
        // A device in DFU mode cannot be sent into recovery mode.
        QCOMPARE(manager->enterRecoveryMode(device), -1);
    }
    QCOMPARE(device->deviceState(), expectedState);
    QCOMPARE(device->identify(), identify);
    QCOMPARE(manager->devices(), QList<IOSDevicePtr> {device});
    // The exit row changes state twice and the others once, so the test asks for at least one
    // event and then checks that those recorded name the same device.
    QTRY_VERIFY(m_recorder.count(QStringLiteral("state")) >= 1);
    for (const DeviceEvent &e : m_recorder.of(QStringLiteral("state")))
        QCOMPARE(e.device, device);
}

// With trustAfterPolls at 3, the first two calls answer false and leave the state at 4; the third
// answers true and moves it to 1. Asking is what advances the count, so an extra call here would
// shift the result.
void HandsetlinkTest::trustGrantedAfterPolls()
{
    QJsonObject json = DeviceFolderFixture::description(QStringLiteral("DDDD-4444"), 4);
    json.insert(QStringLiteral("trustAfterPolls"), 3);
    const IOSDevicePtr device = connectDevice(QStringLiteral("trust"), json);
    QVERIFY(device);
    QVERIFY(!device->isDeviceTrusted());
    QVERIFY(!device->isDeviceTrusted());
    QCOMPARE(device->deviceState(), 4);
    // The watcher polls from a background thread.
    QVERIFY(QtConcurrent::run([device] { return device->isDeviceTrusted(); }).result());
    // result() blocked this thread until the third poll was done, so the state is already 1 here,
    // while the event still needs the loop to run.
    QCOMPARE(device->deviceState(), 1);
    QTRY_COMPARE(m_recorder.count(QStringLiteral("state")), 1);
    QVERIFY(device->isDeviceTrusted());
}

void HandsetlinkTest::modelTable_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("model");
    // The x delimiter is needed because the JSON contains a closing parenthesis followed by a
    // quote, which would end a plain raw string early.
    QTest::newRow("object") << QByteArray(R"x({"iPhone12,8": "iPhone SE (2nd generation)"})x") << true
                            << "iPhone SE (2nd generation)";
    // The second entry has no productType and must be passed over without failing the load.
    QTest::newRow("array under devices") << QByteArray(
        R"x({"devices": [{"productType": "iPhone12,8", "name": "iPhone SE 2"}, {"name": "no type"}]})x")
                                         << true << "iPhone SE 2";
    QTest::newRow("garbage") << QByteArray("<html>not json") << false << "";
    // Valid JSON without a single entry counts as a failed load, just like text that cannot be
    // parsed.
    QTest::newRow("no entries") << QByteArray("{}") << false << "";
    // A null array tells the test to write no file at all, which differs from an empty table.
    QTest::newRow("missing file") << QByteArray() << false << "";
}

void HandsetlinkTest::modelTable()
{
    QFETCH(QByteArray, table);
    QFETCH(bool, loaded);
    QFETCH(QString, model);
    IOSDeviceManager *manager = IOSDeviceManager::shareManager();

    // The device is present before the table arrives, and without a model name.
    const IOSDevicePtr device = connectDevice(QStringLiteral("model"),
        DeviceFolderFixture::description(QStringLiteral("EEEE-5555"), 1, QStringLiteral("iPhone12,8")));
    QVERIFY(device);
    // Remembered and not assumed to be empty, since the manager is shared and a table loaded by an
    // earlier row can still be in use.
    const QString before = device->deviceModel();
    // A device that names its own model keeps that name.
    QJsonObject named
        = DeviceFolderFixture::description(QStringLiteral("EEEE-0000"), 1, QStringLiteral("iPhone12,8"));
    named.insert(QStringLiteral("model"), QStringLiteral("Own name"));
    const IOSDevicePtr namedDevice = connectDevice(QStringLiteral("model-named"), named);

    // Gives each row its own file: "array under devices" becomes table-array-under-devices.json.
    // The missing row thus cannot pick up a table written by another.
    const QString path = m_dir.filePath(QStringLiteral("table-%1.json")
                                            .arg(QTest::currentDataTag())
                                            .replace(QLatin1Char(' '), QLatin1Char('-')));
    if (!table.isNull()) {
        // The file is closed at the end of this block, which flushes it before the manager reads
        // the path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(table);
    }
    QCOMPARE(manager->updateJsonDevInfo(path), loaded);
    QCOMPARE(namedDevice->deviceModel(), QStringLiteral("Own name"));
    if (loaded) {
        QCOMPARE(device->deviceModel(), model);
        // Devices that connect later get it too.
        backend()->disconnectAll();
        // Without the disconnect above, connect() would answer the object already present and show
        // nothing about new ones.
        const IOSDevicePtr later = connectDevice(QStringLiteral("model"),
            DeviceFolderFixture::description(QStringLiteral("EEEE-5555"), 1, QStringLiteral("iPhone12,8")));
        QCOMPARE(later->deviceModel(), model);
    } else {
        // A failed load leaves the table in use alone.
        QCOMPARE(device->deviceModel(), before);
    }
}

void HandsetlinkTest::exportDevice_data()
{
    // Result 0 means copied, -2 that the path names no file inside media, and -3 that the path is
    // refused. device.json really exists beside media, so the -3 rows cannot pass just because the
    // target is absent.
    QTest::addColumn<QString>("devicePath");
    QTest::addColumn<int>("result");
    QTest::newRow("camera roll") << "DCIM/100APPLE/IMG_0001.JPG" << 0;
    QTest::newRow("leading slash") << "/DCIM/100APPLE/IMG_0001.JPG" << 0;
    QTest::newRow("missing") << "DCIM/100APPLE/IMG_9999.JPG" << -2;
    QTest::newRow("folder") << "DCIM/100APPLE" << -2;
    QTest::newRow("parent of media") << "../device.json" << -3;
    // DCIM/.. is media itself and the next .. is the device folder, so the path ends at
    // device.json outside media although it starts inside.
    QTest::newRow("climbs out midway") << "DCIM/../../device.json" << -3;
    // Backslashes count as separators here; taken as part of a file name, the path would merely be
    // missing and give -2.
    QTest::newRow("backslashes") << "DCIM\\..\\..\\device.json" << -3;
    // The path text stays inside media, so only resolving the link shows that it leads outside.
    QTest::newRow("link out of media") << "DCIM/escape.json" << -3;
    QTest::newRow("empty") << "" << -3;
}

void HandsetlinkTest::exportDevice()
{
    QFETCH(QString, devicePath);
    QFETCH(int, result);
    const QString folder = deviceFolder(QStringLiteral("export"));
    const IOSDevicePtr device = connectDevice(
        QStringLiteral("export"), DeviceFolderFixture::description(QStringLiteral("FFFF-6666")));
    QVERIFY(device);
    // The length is 3 escaped bytes plus the 12 characters of " photo bytes", 15 in all.
    const QByteArray photo("\xFF\xD8\xFF photo bytes", 15);
    QVERIFY(DeviceFolderFixture::writeMedia(folder, QStringLiteral("DCIM/100APPLE/IMG_0001.JPG"), photo));
    // The folder outlives the row and QFile::link() does not replace an existing name, so the link
    // of the previous row has to go first.
    QFile::remove(QDir(folder).filePath(QStringLiteral("media/DCIM/escape.json")));
    QVERIFY(QFile::link(QDir(folder).filePath(QStringLiteral("device.json")),
        QDir(folder).filePath(QStringLiteral("media/DCIM/escape.json"))));

    QTemporaryDir target;
    // The export runs on a worker thread. Capturing by reference is fine because result() waits
    // for it before the locals go out of scope.
    const int answer = QtConcurrent::run([&] {
        return IOSDeviceFileManager::shareManager()->exportDevice(device, devicePath, target.path());
    }).result();
    QCOMPARE(answer, result);
    // A refused or failed export must leave no file behind, not even a partial one.
    const QStringList written = QDir(target.path()).entryList(QDir::Files);
    if (result == 0) {
        QCOMPARE(written, QStringList {QStringLiteral("IMG_0001.JPG")});
        QFile copy(QDir(target.path()).filePath(written.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), photo);
    } else {
        QVERIFY2(written.isEmpty(), qPrintable(written.join(QLatin1Char(','))));
    }
}

void HandsetlinkTest::exportKeepsEarlierCopies()
{
    // Two photos of the same name from two camera-roll folders both arrive.
    const QString folder = deviceFolder(QStringLiteral("export-twice"));
    const IOSDevicePtr device = connectDevice(
        QStringLiteral("export-twice"), DeviceFolderFixture::description(QStringLiteral("GGGG-7777")));
    QVERIFY(DeviceFolderFixture::writeMedia(folder, QStringLiteral("DCIM/100APPLE/IMG_0001.JPG"), "first"));
    QVERIFY(DeviceFolderFixture::writeMedia(folder, QStringLiteral("DCIM/101APPLE/IMG_0001.JPG"), "second"));
    QTemporaryDir target;
    IOSDeviceFileManager *files = IOSDeviceFileManager::shareManager();
    QCOMPARE(files->exportDevice(device, QStringLiteral("DCIM/100APPLE/IMG_0001.JPG"), target.path()), 0);
    QCOMPARE(files->exportDevice(device, QStringLiteral("DCIM/101APPLE/IMG_0001.JPG"), target.path()), 0);
    QFile first(QDir(target.path()).filePath(QStringLiteral("IMG_0001.JPG")));
    // The counter goes before the extension, so the second copy keeps its .JPG type.
    QFile second(QDir(target.path()).filePath(QStringLiteral("IMG_0001 (1).JPG")));
    QVERIFY(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), QByteArray("first"));
    QCOMPARE(second.readAll(), QByteArray("second"));

    // The exact-path form replaces what is there (a preview copy).
    const QString preview = QDir(target.path()).filePath(QStringLiteral("preview/IMG.JPG"));
    // The preview folder does not exist yet, so the first call has to create it. The second call
    // finds IMG.JPG there and overwrites it, where exportDevice() would pick a new name.
    QCOMPARE(files->exportDeviceDevicePathLocalFilePath(
                 device, QStringLiteral("DCIM/100APPLE/IMG_0001.JPG"), preview),
        0);
    QCOMPARE(files->exportDeviceDevicePathLocalFilePath(
                 device, QStringLiteral("DCIM/101APPLE/IMG_0001.JPG"), preview),
        0);
    QFile previewFile(preview);
    QVERIFY(previewFile.open(QIODevice::ReadOnly));
    QCOMPARE(previewFile.readAll(), QByteArray("second"));
}

// A departed device and a null one both answer -1. The recording is still on disk, so the answer
// comes from the device being gone and not from a missing file, which would be -2.
void HandsetlinkTest::exportFromDepartedDevice()
{
    const QString folder = deviceFolder(QStringLiteral("export-gone"));
    const IOSDevicePtr device = connectDevice(
        QStringLiteral("export-gone"), DeviceFolderFixture::description(QStringLiteral("HHHH-8888")));
    QVERIFY(DeviceFolderFixture::writeMedia(folder, QStringLiteral("Recordings/a.m4a"), "audio"));
    backend()->disconnect(QStringLiteral("HHHH-8888"));
    QTemporaryDir target;
    QCOMPARE(IOSDeviceFileManager::shareManager()->exportDevice(
                 device, QStringLiteral("Recordings/a.m4a"), target.path()),
        -1);
    QCOMPARE(IOSDeviceFileManager::shareManager()->exportDevice(
                 nullptr, QStringLiteral("Recordings/a.m4a"), target.path()),
        -1);
    QVERIFY(QDir(target.path()).entryList(QDir::Files).isEmpty());
}

void HandsetlinkTest::developerFolderWatcher()
{
    IOSDeviceManager *manager = IOSDeviceManager::shareManager();
    // A folder of its own, because m_dir holds device folders of other tests that the watcher
    // could otherwise connect.
    QTemporaryDir watched;
    backend()->setPollInterval(20);
    backend()->setWatchFolder(watched.path());
    const QString folder = QDir(watched.path()).filePath(QStringLiteral("iphone"));
    QJsonObject json = DeviceFolderFixture::description(QStringLiteral("WWWW-9999"));
    json.insert(QStringLiteral("connected"), true);

    // A folder appears: the device connects.
    QVERIFY(DeviceFolderFixture::writeJson(folder, json));
    QTRY_COMPARE(m_recorder.count(QStringLiteral("connect")), 1);
    const IOSDevicePtr device = m_recorder.of(QStringLiteral("connect")).at(0).device;
    QCOMPARE(device->UDID(), QStringLiteral("WWWW-9999"));
    QCOMPARE(manager->devices(), QList<IOSDevicePtr> {device});

    // Its description changes: the same object changes state.
    json.insert(QStringLiteral("state"), 5);
    json.insert(QStringLiteral("name"), QStringLiteral("Renamed phone"));
    QVERIFY(DeviceFolderFixture::writeJson(folder, json));
    // State and name were changed in one write, so both new values can be checked once this event
    // is in.
    QTRY_COMPARE(m_recorder.count(QStringLiteral("state")), 1);
    QCOMPARE(m_recorder.of(QStringLiteral("state")).at(0).device, device);
    QCOMPARE(device->deviceState(), 5);
    QCOMPARE(device->deviceName(), QStringLiteral("Renamed phone"));

    // "connected": false unplugs it.
    json.insert(QStringLiteral("connected"), false);
    QVERIFY(DeviceFolderFixture::writeJson(folder, json));
    QTRY_COMPARE(m_recorder.count(QStringLiteral("disconnect")), 1);
    QCOMPARE(device->deviceState(), 0);
    QVERIFY(manager->devices().isEmpty());

    // Plugged in again, then the folder is removed.
    json.insert(QStringLiteral("connected"), true);
    QVERIFY(DeviceFolderFixture::writeJson(folder, json));
    QTRY_COMPARE(m_recorder.count(QStringLiteral("connect")), 2);
    const IOSDevicePtr second = m_recorder.of(QStringLiteral("connect")).at(1).device;
    QVERIFY(second != device);
    // Removing the folder counts as unplugging even though the last description said "connected":
    // true.
    QVERIFY(QDir(folder).removeRecursively());
    QTRY_COMPARE(m_recorder.count(QStringLiteral("disconnect")), 2);
    QCOMPARE(m_recorder.of(QStringLiteral("disconnect")).at(1).device, second);
    QVERIFY(manager->devices().isEmpty());

    // A broken description is skipped, not taken as a departure or a device.
    QDir().mkpath(folder);
    QFile broken(QDir(folder).filePath(QStringLiteral("device.json")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("{\"udid\": \"WWWW");
    // Closed before the poll so that the cut-off text is really on disk when it is read.
    broken.close();
    // Polled directly because nothing is expected to happen, and so there is no event to wait for.
    backend()->pollWatchFolder();
    QVERIFY(manager->devices().isEmpty());
}

void HandsetlinkTest::eventsKeepOrderAcrossThreads()
{
    // Two threads plug and unplug their own device over and over while the
    // GUI thread reads the list: no event is lost, and every device object is
    // announced once, first, and departs once, last.
    const QString folderA = deviceFolder(QStringLiteral("busy-a"));
    const QString folderB = deviceFolder(QStringLiteral("busy-b"));
    DeviceFolderFixture::writeJson(folderA, DeviceFolderFixture::description(QStringLiteral("BUSY-AAAA")));
    DeviceFolderFixture::writeJson(folderB, DeviceFolderFixture::description(QStringLiteral("BUSY-BBBB")));
    constexpr int rounds = 150;
    // Each round ends with a disconnect, so the next connect() makes a new object. The lambda
    // needs no capture since rounds is a compile-time constant.
    auto churn = [](const QString &folder, const QString &udid) {
        for (int i = 0; i < rounds; ++i) {
            backend()->connect(folder);
            backend()->setState(udid, 4);
            backend()->setState(udid, 1);
            backend()->disconnect(udid);
        }
    };
    QFuture<void> a = QtConcurrent::run(churn, folderA, QStringLiteral("BUSY-AAAA"));
    QFuture<void> b = QtConcurrent::run(churn, folderB, QStringLiteral("BUSY-BBBB"));
    while (!a.isFinished() || !b.isFinished()) {
        for (const IOSDevicePtr &device : IOSDeviceManager::shareManager()->devices())
            QVERIFY(device->UDID().startsWith(QLatin1String("BUSY-")));
        // Delivers events while the threads still produce them, so that delivery and queuing
        // really overlap.
        QCoreApplication::processEvents();
    }
    // The threads are done but events may still be queued. 2 * 150 rounds must give 300
    // disconnects, and a lost one makes this wait time out.
    QTRY_COMPARE(m_recorder.count(QStringLiteral("disconnect")), 2 * rounds);

    // Raw pointers work as keys because the recorded events keep the objects alive, so no address
    // can be used twice.
    QHash<IOSDevice *, QStringList> perDevice;
    for (const DeviceEvent &e : std::as_const(m_recorder.events))
        perDevice[e.device.get()].append(e.kind);
    QCOMPARE(perDevice.size(), 2 * rounds);
    // Events are grouped by object because the two threads interleave freely; order is only
    // promised within one device.
    for (const QStringList &kinds : std::as_const(perDevice)) {
        QCOMPARE(kinds.first(), QStringLiteral("connect"));
        QCOMPARE(kinds.last(), QStringLiteral("disconnect"));
        QCOMPARE(kinds.count(QStringLiteral("connect")), 1);
        QCOMPARE(kinds.count(QStringLiteral("disconnect")), 1);
    }
    QVERIFY(IOSDeviceManager::shareManager()->devices().isEmpty());
}

// The last line that is not blank decides. In the first row the trailing empty line is skipped and
// -1001 is found; in "error not last" the log ends with done, so the earlier error gives 0.
void HandsetlinkTest::restoreErrorCode_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<int>("code");
    QTest::newRow("stalled DFU") << QByteArray("stage 1\nstage 2\nERROR: -1001\n\n") << -1001;
    QTest::newRow("other error") << QByteArray("stage 1\nERROR: 14\n") << 14;
    QTest::newRow("clean") << QByteArray("stage 1\nstage 2\ndone\n") << 0;
    QTest::newRow("error not last") << QByteArray("ERROR: -1001\nretry\ndone\n") << 0;
    QTest::newRow("missing") << QByteArray() << -1;
}

void HandsetlinkTest::restoreErrorCode()
{
    QFETCH(QByteArray, log);
    QFETCH(int, code);
    // Named by the expected code, so the two rows expecting 0 share restore-0.log. Removing it
    // first keeps a row from reading an old log.
    const QString path = m_dir.filePath(QStringLiteral("restore-%1.log").arg(code));
    QFile::remove(path);
    // The missing row writes nothing, so the path names no file and the answer is -1.
    if (!log.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(log);
    }
    QCOMPARE(IOSDeviceManager::shareManager()->restoreErrorCode(path), code);
}

// Creates a QCoreApplication, which gives the event loop that queued events need without a
// display. The moc output is included below because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(HandsetlinkTest)
#include "tst_handsetlink.moc"
