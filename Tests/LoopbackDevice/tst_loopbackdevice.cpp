// The loopback device against Debian's own clients and libusbmuxd: what a
// real host sees of a simulated device folder.

#include "LoopbackDeviceProcess.h"

#include "../Handsetlink/DeviceFolderFixture.h"

#include <plist/plist.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <libimobiledevice/afc.h>
#include <libimobiledevice/installation_proxy.h>
#include <libimobiledevice/libimobiledevice.h>
#include <usbmuxd.h>

namespace {

// The same value goes into the device folder and into the checks of tool and library output, so a
// change here moves both sides together.
const QString kUdid = QStringLiteral("00008030-001A2B3C4D5E");

// Returns a fresh object, so a test can add to or overwrite its copy without touching what the
// other tests write. The name, serial number and build version are repeated as plain text in the
// checks below and have to change with them.
QJsonObject factsOfDevice()
{
    QJsonObject json = DeviceFolderFixture::description(kUdid, 1, QStringLiteral("iPhone12,1"));
    json.insert(QStringLiteral("name"), QStringLiteral("Ada's iPhone"));
    json.insert(QStringLiteral("serialNumber"), QStringLiteral("F2LXK0ABCD"));
    json.insert(QStringLiteral("buildVersion"), QStringLiteral("20E252"));
    return json;
}

// Device events as libusbmuxd hands them to a subscriber (on its own thread).
struct EventLog
{
    // Guards events, which the library's thread appends to while the test thread reads.
    QMutex lock;
    QStringList events; // "add <udid> <handle>", "remove <handle>"

    // Static because libusbmuxd takes a plain C function pointer; the log comes back through user.
    // Events of other kinds are dropped, so the size of the list counts plugs and unplugs alone,
    // and the tests can wait on that size. A remove entry carries the handle without the udid, so
    // a test has to remember the handle from the matching add.
    static void callback(const usbmuxd_event_t *event, void *user)
    {
        auto *log = static_cast<EventLog *>(user);
        QMutexLocker locker(&log->lock);
        if (event->event == UE_DEVICE_ADD)
            log->events.append(QStringLiteral("add %1 %2")
                                   .arg(QString::fromLatin1(event->device.udid))
                                   .arg(event->device.handle));
        else if (event->event == UE_DEVICE_REMOVE)
            log->events.append(QStringLiteral("remove %1").arg(event->device.handle));
    }
    // Hands out a copy made under the lock. The caller can index it freely while the callback goes
    // on appending to the original.
    QStringList snapshot()
    {
        QMutexLocker locker(&lock);
        return events;
    }
};

} // namespace

class LoopbackDeviceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void debianToolsReadTheFacts();
    // Qt Test finds the rows of a test by the slot name plus "_data" and runs the test once for
    // each row. Rename both slots together, or QFETCH has no data to fetch.
    void trustStates_data();
    void trustStates();
    void deviceEventsFollowTheFolder();
    void recoveryModeLeavesTheList_data();
    void recoveryModeLeavesTheList();
    void installedAppsAndRestart();
    void onlyThePairedHostGetsASession_data();
    void onlyThePairedHostGetsASession();
    void filesOfTheDeviceAndTheSyncLock();
};

void LoopbackDeviceTest::debianToolsReadTheFacts()
{
    // Declared before the process object, and locals are destroyed in reverse order, so the folder
    // is still there while that object is torn down.
    QTemporaryDir devices;
    QJsonObject json = factsOfDevice();
    // Read back through the domain queries further down: backupEncrypted as WillEncrypt,
    // findMyIphone as IsAssociated.
    json.insert(QStringLiteral("backupEncrypted"), true);
    json.insert(QStringLiteral("backupPassword"), QStringLiteral("secret"));
    json.insert(QStringLiteral("findMyIphone"), true);
    QVERIFY(DeviceFolderFixture::writeJson(devices.filePath(QStringLiteral("phone")), json));
    LoopbackDeviceProcess loopback;
    QVERIFY2(loopback.start({QStringLiteral("--devices"), devices.path()}), qPrintable(loopback.errorText()));

    const LoopbackDeviceProcess::Run list
        = loopback.run(QStringLiteral("idevice_id"), {QStringLiteral("-l")});
    // Compares the whole trimmed output, so a second device or a stray message fails here too.
    QCOMPARE(list.output.trimmed(), kUdid);
    // Pairing comes before the queries, and the last step of the test looks for this same pairing
    // again.
    const LoopbackDeviceProcess::Run pair
        = loopback.run(QStringLiteral("idevicepair"), {QStringLiteral("pair")});
    QVERIFY2(pair.output.contains(QStringLiteral("SUCCESS: Paired with device ") + kUdid),
        qPrintable(pair.output));

    const LoopbackDeviceProcess::Run info = loopback.run(QStringLiteral("ideviceinfo"), {});
    QCOMPARE(info.exitCode, 0);
    // Split into lines so that each expected text has to be a whole line. A plain substring search
    // would let "ProductType: iPhone12,1" pass on a device that reports iPhone12,10.
    const QStringList lines = info.output.split(QLatin1Char('\n'));
    // ProductVersion and DeviceClass are not set by factsOfDevice(). They come from the fixture's
    // description or from the device itself, so a change of those defaults shows up here.
    for (const QString &expected : QStringList {QStringLiteral("DeviceName: Ada's iPhone"),
             QStringLiteral("ProductType: iPhone12,1"), QStringLiteral("ProductVersion: 16.4.1"),
             QStringLiteral("UniqueDeviceID: ") + kUdid, QStringLiteral("SerialNumber: F2LXK0ABCD"),
             QStringLiteral("BuildVersion: 20E252"), QStringLiteral("DeviceClass: iPhone")})
        QVERIFY2(
            lines.contains(expected), qPrintable(expected + QStringLiteral(" missing in\n") + info.output));

    // One ideviceinfo call, a domain with -q and a key with -k, and the value it has to print.
    struct Query
    {
        QStringList arguments;
        QString answer;
    };
    // The two "true" answers follow from keys this test put into the JSON. The disk figures are
    // not set in this test, so they pin default values.
    const QList<Query> queries {
        {{QStringLiteral("-q"), QStringLiteral("com.apple.mobile.backup"), QStringLiteral("-k"),
             QStringLiteral("WillEncrypt")},
            QStringLiteral("true")},
        {{QStringLiteral("-q"), QStringLiteral("com.apple.disk_usage"), QStringLiteral("-k"),
             QStringLiteral("TotalDataAvailable")},
            QStringLiteral("20000000000")},
        {{QStringLiteral("-q"), QStringLiteral("com.apple.disk_usage"), QStringLiteral("-k"),
             QStringLiteral("TotalDiskCapacity")},
            QStringLiteral("64000000000")},
        {{QStringLiteral("-q"), QStringLiteral("com.apple.fmip"), QStringLiteral("-k"),
             QStringLiteral("IsAssociated")},
            QStringLiteral("true")},
    };
    for (const Query &query : queries) {
        // Trimming has to come before the split: with the final newline still there, the last
        // section would be empty. An output of "warning", newline, "true", newline thus gives
        // "true".
        const LoopbackDeviceProcess::Run run = loopback.run(QStringLiteral("ideviceinfo"), query.arguments);
        // (ideviceinfo warns of domains it does not know before the answer)
        QCOMPARE(run.output.trimmed().section(QLatin1Char('\n'), -1), query.answer);
    }
    // The pairing is kept: validating it needs no new dialog.
    const LoopbackDeviceProcess::Run validate
        = loopback.run(QStringLiteral("idevicepair"), {QStringLiteral("validate")});
    QVERIFY2(
        validate.output.contains(QStringLiteral("SUCCESS: Validated pairing")), qPrintable(validate.output));
}

void LoopbackDeviceTest::trustStates_data()
{
    // The first three columns describe the device and the last three what the tools must report. A
    // trustAfterPolls of -1 and an empty pairAnswer mean that the key is left out of the JSON
    // altogether.
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("trustAfterPolls");
    QTest::addColumn<QString>("pairAnswer");
    QTest::addColumn<QString>("firstPair");
    QTest::addColumn<QString>("secondPair");
    QTest::addColumn<bool>("infoWorks");

    // Fragments of idevicepair's own messages, searched for within its output. They depend on the
    // wording of the installed tool.
    const QString pending = QStringLiteral("Please accept the trust dialog");
    const QString paired = QStringLiteral("SUCCESS: Paired with device");
    QTest::newRow("trusted at once") << 1 << -1 << QString() << paired << paired << true;
    // This row and the next share state 4 and differ in trustAfterPolls alone. With -1 both
    // attempts meet the dialog; with 2 the first attempt meets it and the second one pairs.
    QTest::newRow("dialog never answered") << 4 << -1 << QString() << pending << pending << false;
    QTest::newRow("dialog answered on the second look") << 4 << 2 << QString() << pending << paired << true;
    QTest::newRow("passcode locked") << 5 << -1 << QString() << QStringLiteral("because a passcode is set")
                                     << QStringLiteral("because a passcode is set") << false;
    // The state is 1, the same as in the row that pairs at once, so the scripted answer alone
    // causes the refusal.
    QTest::newRow("user denied") << 1 << -1 << QStringLiteral("deny")
                                 << QStringLiteral("said that the user denied the trust dialog")
                                 << QStringLiteral("said that the user denied the trust dialog") << false;
}

void LoopbackDeviceTest::trustStates()
{
    QFETCH(int, state);
    QFETCH(int, trustAfterPolls);
    QFETCH(QString, pairAnswer);
    QFETCH(QString, firstPair);
    QFETCH(QString, secondPair);
    QFETCH(bool, infoWorks);

    QTemporaryDir devices;
    QJsonObject json = factsOfDevice();
    json.insert(QStringLiteral("state"), state);
    // Tests for a negative number rather than for zero, so a row could also ask for 0 polls and
    // have it written.
    if (trustAfterPolls >= 0)
        json.insert(QStringLiteral("trustAfterPolls"), trustAfterPolls);
    if (!pairAnswer.isEmpty())
        json.insert(QStringLiteral("script"), QJsonObject {{QStringLiteral("pairAnswer"), pairAnswer}});
    QVERIFY(DeviceFolderFixture::writeJson(devices.filePath(QStringLiteral("phone")), json));
    LoopbackDeviceProcess loopback;
    QVERIFY2(loopback.start({QStringLiteral("--devices"), devices.path()}), qPrintable(loopback.errorText()));

    // A device that waits for its user is still listed.
    QCOMPARE(loopback.run(QStringLiteral("idevice_id"), {QStringLiteral("-l")}).output.trimmed(), kUdid);
    // Two separate runs of the tool, because a row may expect the answer to change between them.
    // The message decides, not the exit code.
    const QString first = loopback.run(QStringLiteral("idevicepair"), {QStringLiteral("pair")}).output;
    QVERIFY2(first.contains(firstPair), qPrintable(first));
    const QString second = loopback.run(QStringLiteral("idevicepair"), {QStringLiteral("pair")}).output;
    QVERIFY2(second.contains(secondPair), qPrintable(second));
    const LoopbackDeviceProcess::Run info
        = loopback.run(QStringLiteral("ideviceinfo"), {QStringLiteral("-k"), QStringLiteral("DeviceName")});
    // Compares two booleans, so the rows where pairing fails also check something: there
    // ideviceinfo has to end with an error. The name is compared just where an answer is expected.
    QCOMPARE(info.exitCode == 0, infoWorks);
    if (infoWorks)
        QCOMPARE(info.output.trimmed(), QStringLiteral("Ada's iPhone"));
}

void LoopbackDeviceTest::deviceEventsFollowTheFolder()
{
    QTemporaryDir devices;
    LoopbackDeviceProcess loopback;
    // The device starts on an empty folder, and the phone is written after the subscription, so
    // the first add event belongs to a plug that happens during the test. The 50 ms interval keeps
    // the waits below short.
    QVERIFY2(loopback.start({QStringLiteral("--devices"), devices.path(), QStringLiteral("--poll-ms"),
                 QStringLiteral("50")}),
        qPrintable(loopback.errorText()));
    // This test calls libusbmuxd within its own process. The library takes the address from the
    // environment when it connects, so the variable has to be set before the first call.
    qputenv("USBMUXD_SOCKET_ADDRESS", loopback.address().toUtf8());
    // With inotify the library waits for a socket file to appear in the file system. Turned off,
    // it simply retries the connection, which also suits an address set through the environment.
    libusbmuxd_set_use_inotify(0);

    EventLog log;
    usbmuxd_subscription_context_t context = nullptr;
    QCOMPARE(usbmuxd_events_subscribe(&context, &EventLog::callback, &log), 0);
    // Takes the last field of an entry, which is the handle in both forms: "add <udid> 3" and
    // "remove 3" both give 3.
    auto handleOf = [](const QString &event) { return event.section(QLatin1Char(' '), -1).toUInt(); };

    const QString folder = devices.filePath(QStringLiteral("phone"));
    QJsonObject json = factsOfDevice();
    QVERIFY(DeviceFolderFixture::writeJson(folder, json));
    // Events arrive on the library's thread some time after the folder changes, hence the wait.
    // Each step below waits for its own event before it changes the folder again, which is why the
    // entries can be read at the fixed positions 0 to 3.
    QTRY_COMPARE_WITH_TIMEOUT(log.snapshot().size(), 1, 10000);
    QVERIFY(log.snapshot().at(0).startsWith(QStringLiteral("add ") + kUdid));
    const quint32 first = handleOf(log.snapshot().at(0));

    usbmuxd_device_info_t *list = nullptr;
    // The return value is the number of devices. The handle in the list has to equal the one in
    // the event, since a host uses either of them to connect.
    QCOMPARE(usbmuxd_get_device_list(&list), 1);
    QCOMPARE(QString::fromLatin1(list[0].udid), kUdid);
    QCOMPARE(list[0].handle, first);
    usbmuxd_device_list_free(&list);

    // "connected" flips off and on: the device leaves, then comes back
    // under a new handle, as a replugged device does.
    json.insert(QStringLiteral("connected"), false);
    QVERIFY(DeviceFolderFixture::writeJson(folder, json));
    // Waiting for the remove event first means that the empty list checked below is not a matter
    // of timing.
    QTRY_COMPARE_WITH_TIMEOUT(log.snapshot().size(), 2, 10000);
    QCOMPARE(log.snapshot().at(1), QStringLiteral("remove %1").arg(first));
    QCOMPARE(usbmuxd_get_device_list(&list), 0);
    usbmuxd_device_list_free(&list);
    json.insert(QStringLiteral("connected"), true);
    QVERIFY(DeviceFolderFixture::writeJson(folder, json));
    QTRY_COMPARE_WITH_TIMEOUT(log.snapshot().size(), 3, 10000);
    const quint32 second = handleOf(log.snapshot().at(2));
    // With a reused handle a host could take the replugged device for the connection it had
    // before.
    QVERIFY(second != first);

    // The folder goes: the device is unplugged.
    QVERIFY(QDir(folder).removeRecursively());
    QTRY_COMPARE_WITH_TIMEOUT(log.snapshot().size(), 4, 10000);
    // The remove has to name the handle of the latest plug, not the first one.
    QCOMPARE(log.snapshot().at(3), QStringLiteral("remove %1").arg(second));
    usbmuxd_events_unsubscribe(context);
}

void LoopbackDeviceTest::recoveryModeLeavesTheList_data()
{
    // 0 stands for a device that complies, any other number is the result it is scripted to give.
    QTest::addColumn<int>("refusal");
    QTest::addColumn<bool>("listedAfter");
    QTest::newRow("enters recovery") << 0 << false;
    QTest::newRow("refuses") << 7 << true;
}

void LoopbackDeviceTest::recoveryModeLeavesTheList()
{
    QFETCH(int, refusal);
    QFETCH(bool, listedAfter);
    QTemporaryDir devices;
    QJsonObject json = factsOfDevice();
    // For 0 the script is left out entirely, so the first row shows how the device behaves without
    // one.
    if (refusal != 0)
        json.insert(QStringLiteral("script"), QJsonObject {{QStringLiteral("enterRecoveryResult"), refusal}});
    QVERIFY(DeviceFolderFixture::writeJson(devices.filePath(QStringLiteral("phone")), json));
    LoopbackDeviceProcess loopback;
    QVERIFY2(loopback.start({QStringLiteral("--devices"), devices.path()}), qPrintable(loopback.errorText()));
    const LoopbackDeviceProcess::Run enter = loopback.run(QStringLiteral("ideviceenterrecovery"), {kUdid});
    // (the tool ends with 0 either way; it says when the device refused)
    QCOMPARE(enter.output.contains(QStringLiteral("Failed to enter recovery mode")), refusal != 0);
    // Asked once, without a retry: a device that agreed has to be off the list by the time the
    // tool has returned.
    const QString listed
        = loopback.run(QStringLiteral("idevice_id"), {QStringLiteral("-l")}).output.trimmed();
    QCOMPARE(listed == kUdid, listedAfter);
}

namespace {

// The apps a browse answers: "identifier name version static dynamic", or
// the keys of each entry when keysOnly.
QStringList browse(instproxy_client_t client, const QStringList &attributes, bool keysOnly)
{
    // The options always ask for user apps. ReturnAttributes is added just when the caller names
    // some, so an empty list leaves the choice of keys to the device.
    plist_t options = instproxy_client_options_new();
    // The argument list is variadic and runs in pairs of key and value; the null at the end stops
    // it.
    instproxy_client_options_add(options, "ApplicationType", "User", nullptr);
    if (!attributes.isEmpty()) {
        // Ownership moves upward: the array takes each string and the options take the array.
        // Freeing the options at the end therefore frees all three levels, and none of them may be
        // freed on its own.
        plist_t wanted = plist_new_array();
        for (const QString &attribute : attributes)
            plist_array_append_item(wanted, plist_new_string(attribute.toUtf8().constData()));
        plist_dict_set_item(options, "ReturnAttributes", wanted);
    }
    plist_t apps = nullptr;
    QStringList out;
    // A failed browse leaves out empty, and the caller's QCOMPARE reports it. The check cannot be
    // made with QCOMPARE in here, because that macro returns without a value.
    if (instproxy_browse(client, options, &apps) == INSTPROXY_E_SUCCESS) {
        for (uint32_t i = 0; i < plist_array_get_size(apps); ++i) {
            // Borrowed from apps and released together with it, so it is not freed in the loop.
            plist_t app = plist_array_get_item(apps, i);
            // libplist allocates the string it hands out, so it is copied into a QString and then
            // freed. If value stays null the result is an empty QString.
            auto text = [app](const char *key) {
                char *value = nullptr;
                plist_get_string_val(plist_dict_get_item(app, key), &value);
                const QString result = QString::fromUtf8(value);
                free(value);
                return result;
            };
            // Starts from 0, so the printed line does not tell a size that is absent from a size
            // of zero.
            auto number = [app](const char *key) {
                uint64_t value = 0;
                plist_get_uint_val(plist_dict_get_item(app, key), &value);
                return QString::number(value);
            };
            if (keysOnly) {
                QStringList keys;
                plist_dict_iter iter = nullptr;
                plist_dict_new_iter(app, &iter);
                char *key = nullptr;
                plist_t value = nullptr;
                // Ends when libplist hands back no key. Each key is a copy that the loop has to
                // free, while the value still belongs to app.
                for (plist_dict_next_item(app, iter, &key, &value); key;
                     plist_dict_next_item(app, iter, &key, &value)) {
                    keys.append(QString::fromUtf8(key));
                    free(key);
                    key = nullptr;
                }
                free(iter);
                // Sorting makes the text independent of the order in which the device wrote its
                // dictionary.
                keys.sort();
                out.append(keys.join(u','));
            } else {
                // Absent texts still take their place in the join, so a missing name shows as two
                // spaces in a row and fails the comparison.
                out.append(QStringList {text("CFBundleIdentifier"), text("CFBundleDisplayName"),
                    text("CFBundleShortVersionString"), number("StaticDiskUsage"), number("DynamicDiskUsage")}
                               .join(u' '));
            }
        }
    }
    plist_free(apps);
    instproxy_client_options_free(options);
    return out;
}

} // namespace

void LoopbackDeviceTest::installedAppsAndRestart()
{
    QTemporaryDir devices;
    QJsonObject json = factsOfDevice();
    // JSON numbers are doubles, yet the sizes have to arrive as integers: 250000000.0 is expected
    // back as 250000000. The second app has no sizes, and its line is expected to end in "0 0".
    json.insert(QStringLiteral("apps"),
        QJsonArray {
            QJsonObject {{QStringLiteral("identifier"), QStringLiteral("net.whatsapp.WhatsApp")},
                {QStringLiteral("name"), QStringLiteral("WhatsApp")},
                {QStringLiteral("version"), QStringLiteral("23.10.76")},
                {QStringLiteral("appSize"), 250000000.0}, {QStringLiteral("documentSize"), 1200000.0}},
            QJsonObject {{QStringLiteral("identifier"), QStringLiteral("com.example.notes")},
                {QStringLiteral("name"), QStringLiteral("Example")},
                {QStringLiteral("version"), QStringLiteral("1.2")}}});
    QVERIFY(DeviceFolderFixture::writeJson(devices.filePath(QStringLiteral("phone")), json));
    LoopbackDeviceProcess loopback;
    QVERIFY2(loopback.start({QStringLiteral("--devices"), devices.path()}), qPrintable(loopback.errorText()));
    // Needed before idevice_new(), which looks the device up through libusbmuxd in this process.
    qputenv("USBMUXD_SOCKET_ADDRESS", loopback.address().toUtf8());

    idevice_t device = nullptr;
    QCOMPARE(idevice_new(&device, kUdid.toUtf8().constData()), IDEVICE_E_SUCCESS);
    instproxy_client_t client = nullptr;
    // No idevicepair runs in this test. Starting a service goes through the lockdown handshake,
    // which pairs by itself when there is no pair record yet.
    QCOMPARE(instproxy_client_start_service(device, &client, "tst_loopbackdevice"), INSTPROXY_E_SUCCESS);
    // The lists are compared in order, so the apps have to come back in the order of the JSON.
    QCOMPARE(browse(client, {}, false),
        QStringList({QStringLiteral("net.whatsapp.WhatsApp WhatsApp 23.10.76 250000000 1200000"),
            QStringLiteral("com.example.notes Example 1.2 0 0")}));
    // Just CFBundleVersion is asked for, and the identifier is expected along with it. An app
    // without a distinct build number in the JSON must still carry the key.
    QCOMPARE(browse(client, {QStringLiteral("CFBundleVersion")}, true),
        QStringList({QStringLiteral("CFBundleIdentifier,CFBundleVersion"),
            QStringLiteral("CFBundleIdentifier,CFBundleVersion")}));
    // The client goes before the device it was made from, and both are released before the
    // restart.
    instproxy_client_free(client);
    idevice_free(device);

    // A restart: the device goes and comes back under a new handle.
    usbmuxd_device_info_t *list = nullptr;
    // The handle is copied out before the list is freed; it is what tells the device after the
    // restart from the one before.
    QCOMPARE(usbmuxd_get_device_list(&list), 1);
    const uint32_t before = list[0].handle;
    usbmuxd_device_list_free(&list);
    const LoopbackDeviceProcess::Run restart
        = loopback.run(QStringLiteral("idevicediagnostics"), {QStringLiteral("restart")});
    QVERIFY2(restart.output.contains(QStringLiteral("Restarting device.")), qPrintable(restart.output));
    // The device answers before it goes away, so it comes back a moment later.
    auto backUnderNewHandle = [&] {
        usbmuxd_device_info_t *now = nullptr;
        // The count is tested first, so the entry is read just when there is one. With the device
        // still there the handle is the old one, with the device gone the count is 0; both give
        // false, and the wait goes on until the device has really left and returned.
        const bool back = usbmuxd_get_device_list(&now) == 1 && now[0].handle != before;
        usbmuxd_device_list_free(&now);
        return back;
    };
    QTRY_VERIFY_WITH_TIMEOUT(backUnderNewHandle(), 10000);
}

void LoopbackDeviceTest::onlyThePairedHostGetsASession_data()
{
    // Chooses the HostID in the forged record: the id the device knows, or a made-up one. The
    // second row shows that a known id alone must not open a session.
    QTest::addColumn<bool>("keepHostId");
    QTest::newRow("a host the device never trusted") << false;
    QTest::newRow("a trusted host's id with another host's certificates") << true;
}

void LoopbackDeviceTest::onlyThePairedHostGetsASession()
{
    QFETCH(bool, keepHostId);
    // Two devices, each paired: their pair records differ in id and certificates.
    const QString other = QStringLiteral("00008030-00FFEEDDCCBB");
    QTemporaryDir devices;
    QVERIFY(DeviceFolderFixture::writeJson(devices.filePath(QStringLiteral("a")), factsOfDevice()));
    // The second device differs in its udid alone. Both have the same name, so the tools have to
    // be told with -u which one is meant.
    QJsonObject second = factsOfDevice();
    second.insert(QStringLiteral("udid"), other);
    QVERIFY(DeviceFolderFixture::writeJson(devices.filePath(QStringLiteral("b")), second));
    LoopbackDeviceProcess loopback;
    QVERIFY2(loopback.start({QStringLiteral("--devices"), devices.path()}), qPrintable(loopback.errorText()));
    qputenv("USBMUXD_SOCKET_ADDRESS", loopback.address().toUtf8());
    for (const QString &udid : {kUdid, other}) {
        const QString said
            = loopback
                  .run(QStringLiteral("idevicepair"), {QStringLiteral("-u"), udid, QStringLiteral("pair")})
                  .output;
        QVERIFY2(said.contains(QStringLiteral("SUCCESS")), qPrintable(said));
    }
    // Used twice, before and after the record is replaced.
    const QStringList nameOfOther {
        QStringLiteral("-u"), other, QStringLiteral("-k"), QStringLiteral("DeviceName")};
    // The control run: with the genuine record the name does come back. Without it, the missing
    // name at the end could have some other cause.
    QCOMPARE(loopback.run(QStringLiteral("ideviceinfo"), nameOfOther).output.trimmed(),
        QStringLiteral("Ada's iPhone"));
    // The caller owns the returned plist. A record that cannot be read or parsed gives null, which
    // is checked before either record is used.
    auto readRecord = [](const QString &udid) {
        char *data = nullptr;
        uint32_t size = 0;
        plist_t record = nullptr;
        if (usbmuxd_read_pair_record(udid.toUtf8().constData(), &data, &size) == 0)
            plist_from_memory(data, size, &record);
        free(data);
        return record;
    };
    // The first device's record is the base, so what is not overwritten below, such as the host's
    // certificate and key, stays foreign to the second device.
    plist_t forged = readRecord(kUdid);
    plist_t own = readRecord(other);
    QVERIFY(forged && own);
    // The device's own record, with the other host's certificates and keys
    // (keepHostId), or under an id the device never saw.
    plist_dict_set_item(forged, "HostID",
        keepHostId ? plist_copy(plist_dict_get_item(own, "HostID"))
                   : plist_new_string("5F1D2A2C-0000-4000-8000-000000000001"));
    // The device's certificate is put back to its own, which leaves the host's side as the part
    // that does not fit. The node is copied because the dictionary takes ownership of what it is
    // given, and own is freed separately.
    plist_dict_set_item(
        forged, "DeviceCertificate", plist_copy(plist_dict_get_item(own, "DeviceCertificate")));
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(forged, &xml, &length);
    // Stored under the second device's udid, where the next ideviceinfo run for that device picks
    // it up.
    QCOMPARE(usbmuxd_save_pair_record(other.toUtf8().constData(), xml, length), 0);
    free(xml);
    plist_free(forged);
    plist_free(own);

    // No session, so no answer (ideviceinfo itself ends with 0 either way).
    const QString said = loopback.run(QStringLiteral("ideviceinfo"), nameOfOther).output;
    QVERIFY2(!said.contains(QStringLiteral("Ada's iPhone")), qPrintable(said));
}

void LoopbackDeviceTest::filesOfTheDeviceAndTheSyncLock()
{
    QTemporaryDir devices;
    const QString folder = devices.filePath(QStringLiteral("phone"));
    QVERIFY(DeviceFolderFixture::writeJson(folder, factsOfDevice()));
    // 10 bytes plus 70000 make 70010, more than two of the 32768-byte reads below (65536), so the
    // file has to be put together from at least three.
    const QByteArray photo = QByteArray::fromHex("ffd8ffe000104a464946") + QByteArray(70000, 'p');
    QVERIFY(DeviceFolderFixture::writeMedia(folder, QStringLiteral("DCIM/100APPLE/IMG_0001.JPG"), photo));
    QVERIFY(DeviceFolderFixture::writeMedia(folder, QStringLiteral("Recordings/memo.m4a"), "memo"));
    // A link that lies inside media/ but leads out of it. It is used further down as a path that
    // looks harmless by its text.
    QVERIFY(QFile::link(QDir(folder).filePath(QStringLiteral("device.json")),
        QDir(folder).filePath(QStringLiteral("media/DCIM/outside"))));
    LoopbackDeviceProcess loopback;
    QVERIFY2(loopback.start({QStringLiteral("--devices"), devices.path()}), qPrintable(loopback.errorText()));
    qputenv("USBMUXD_SOCKET_ADDRESS", loopback.address().toUtf8());
    idevice_t device = nullptr;
    QCOMPARE(idevice_new(&device, kUdid.toUtf8().constData()), IDEVICE_E_SUCCESS);
    // Two connections to one device play the two hosts that compete for the sync lock.
    afc_client_t first = nullptr;
    afc_client_t second = nullptr;
    QCOMPARE(afc_client_start_service(device, &first, "tst_loopbackdevice"), AFC_E_SUCCESS);
    QCOMPARE(afc_client_start_service(device, &second, "tst_loopbackdevice"), AFC_E_SUCCESS);

    char **names = nullptr;
    QCOMPARE(afc_read_directory(first, "/DCIM/100APPLE", &names), AFC_E_SUCCESS);
    QStringList listed;
    // The array ends with a null pointer; names itself is tested as well.
    for (char **name = names; name && *name; ++name)
        listed.append(QString::fromUtf8(*name));
    afc_dictionary_free(names);
    QCOMPARE(
        listed, QStringList({QStringLiteral("."), QStringLiteral(".."), QStringLiteral("IMG_0001.JPG")}));
    char **info = nullptr;
    QCOMPARE(afc_get_file_info(first, "/DCIM/100APPLE/IMG_0001.JPG", &info), AFC_E_SUCCESS);
    QStringList facts;
    // The answer is one flat list in which each key is followed by its value.
    for (char **item = info; item && *item; ++item)
        facts.append(QString::fromUtf8(*item));
    afc_dictionary_free(info);
    // The value sits one place after its key. Should st_size be missing, indexOf() gives -1, the
    // lookup falls on the first key, and the comparison with "70010" fails.
    QCOMPARE(facts.value(facts.indexOf(QStringLiteral("st_size")) + 1), QString::number(photo.size()));

    uint64_t handle = 0;
    QCOMPARE(afc_file_open(first, "/DCIM/100APPLE/IMG_0001.JPG", AFC_FOPEN_RDONLY, &handle), AFC_E_SUCCESS);
    QByteArray read;
    char buffer[32768];
    uint32_t got = 0;
    // A successful read of 0 bytes marks the end of the file. An error also ends the loop, and the
    // comparison below then finds the content too short.
    while (afc_file_read(first, handle, buffer, sizeof buffer, &got) == AFC_E_SUCCESS && got > 0)
        read.append(buffer, got);
    QCOMPARE(afc_file_close(first, handle), AFC_E_SUCCESS);
    QCOMPARE(read, photo);

    // Nothing outside media/, and nothing written.
    struct Refusal
    {
        const char *path;
        afc_file_mode_t mode;
    };
    // Two ways out of the folder, one by ".." and one by the link, then a write to an existing
    // file and one to a new file. Any error counts as a refusal here.
    for (const Refusal &refusal : {Refusal {"/../device.json", AFC_FOPEN_RDONLY},
             Refusal {"/DCIM/outside", AFC_FOPEN_RDONLY}, Refusal {"/Recordings/memo.m4a", AFC_FOPEN_WR},
             Refusal {"/Recordings/new.txt", AFC_FOPEN_WRONLY}}) {
        handle = 0;
        QVERIFY2(afc_file_open(first, refusal.path, refusal.mode, &handle) != AFC_E_SUCCESS, refusal.path);
    }
    // A refused open must not have created the file on its way.
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("media/Recordings/new.txt"))));
    QCOMPARE(afc_get_file_info(first, "/../device.json", &info), AFC_E_PERM_DENIED);

    // The sync lock: one host at a time, free again when it lets go or leaves.
    uint64_t lockOfFirst = 0;
    uint64_t lockOfSecond = 0;
    // The one path in this test that may be opened for writing, although the test put no such file
    // into media/.
    QCOMPARE(afc_file_open(first, "/com.apple.itunes.lock_sync", AFC_FOPEN_RW, &lockOfFirst), AFC_E_SUCCESS);
    QCOMPARE(
        afc_file_open(second, "/com.apple.itunes.lock_sync", AFC_FOPEN_RW, &lockOfSecond), AFC_E_SUCCESS);
    QCOMPARE(afc_file_lock(first, lockOfFirst, AFC_LOCK_EX), AFC_E_SUCCESS);
    // The second client gets an answer at once instead of waiting for the lock.
    QCOMPARE(afc_file_lock(second, lockOfSecond, AFC_LOCK_EX), AFC_E_OP_WOULD_BLOCK);
    QCOMPARE(afc_file_lock(first, lockOfFirst, AFC_LOCK_UN), AFC_E_SUCCESS);
    // Now the roles are reversed: the second client holds the lock and the first is turned away.
    QCOMPARE(afc_file_lock(second, lockOfSecond, AFC_LOCK_EX), AFC_E_SUCCESS);
    QCOMPARE(afc_file_lock(first, lockOfFirst, AFC_LOCK_EX), AFC_E_OP_WOULD_BLOCK);
    // Leaves without unlocking, so the closed connection alone has to free the lock.
    afc_client_free(second);
    // Retried because the device may notice the closed connection a little later. Each try is a
    // new lock request.
    QTRY_COMPARE(afc_file_lock(first, lockOfFirst, AFC_LOCK_EX), AFC_E_SUCCESS);
    afc_client_free(first);
    idevice_free(device);
}

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(LoopbackDeviceTest)
#include "tst_loopbackdevice.moc"
