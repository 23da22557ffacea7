// The loopback device's hostile modes do what hosts' tests rely on: a raw
// backup client (libimobiledevice for the connection, the DeviceLink
// exchange by hand) reads exactly the hostile message each mode promises.
// (Debian's idevicebackup2 is never pointed at them: it would follow them.)

#include "LoopbackDeviceProcess.h"

#include "Foundation/PropertyList.h"

#include "../Handsetlink/DeviceBackupFixture.h"

#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>

namespace {

const QString kUdid = QStringLiteral("00008030-001A2B3C4D5E");

// The host's side of the backup service, byte by byte.
class RawBackupClient
{
public:
    // The connection goes before the device it runs over. Either may still be null when open()
    // stopped early.
    ~RawBackupClient()
    {
        if (m_connection)
            idevice_disconnect(m_connection);
        if (m_device)
            idevice_free(m_device);
    }

    // Lockdown serves just to learn the port of the backup service. It is released again whether
    // or not the chain succeeded, while the device and the connection stay with the object.
    bool open()
    {
        lockdownd_client_t lockdown = nullptr;
        lockdownd_service_descriptor_t service = nullptr;
        // Each step needs the one before it, and the && chain stops at the first failure, so
        // service->port is read just after the service has started.
        bool ok = idevice_new(&m_device, kUdid.toUtf8().constData()) == IDEVICE_E_SUCCESS
            && lockdownd_client_new_with_handshake(m_device, &lockdown, "tst") == LOCKDOWN_E_SUCCESS
            && lockdownd_start_service(lockdown, "com.apple.mobilebackup2", &service) == LOCKDOWN_E_SUCCESS
            && idevice_connect(m_device, service->port, &m_connection) == IDEVICE_E_SUCCESS;
        lockdownd_service_descriptor_free(service);
        lockdownd_client_free(lockdown);
        return ok;
    }

    // Exactly n bytes, or fewer when the device stops sending.
    QByteArray read(quint32 n, unsigned int timeoutMs = 10000)
    {
        // The buffer starts uninitialized and is cut to the bytes received at the end, so no
        // unfilled part reaches the caller.
        QByteArray data(qsizetype(n), Qt::Uninitialized);
        quint32 done = 0;
        // One receive may deliver less than asked for, so it repeats until n bytes are there. The
        // timeout holds for each receive, not for the whole read.
        while (done < n) {
            uint32_t got = 0;
            if (idevice_connection_receive_timeout(
                    m_connection, data.data() + done, n - done, &got, timeoutMs)
                    != IDEVICE_E_SUCCESS
                || got == 0)
                break;
            done += got;
        }
        return data.left(done);
    }
    // Four bytes, big-endian: 00 00 01 2c gives 300. A result of 0 means either a length of zero
    // or no complete header in time; the stall mode is recognised by the latter.
    quint32 readLength(unsigned int timeoutMs = 10000)
    {
        const QByteArray header = read(4, timeoutMs);
        return header.size() == 4 ? qFromBigEndian<quint32>(header.constData()) : 0;
    }
    QVariantList readMessage() { return messageOfLength(readLength()); }
    // Separate from readLength() so that a test can look at the announced length before the body
    // is read.
    QVariantList messageOfLength(quint32 length)
    {
        // Above 1 MiB the body is left unread in the connection. The giantPlist mode depends on
        // that, as it reads the raw bytes itself afterwards.
        if (length == 0 || length > (1u << 20))
            return {};
        return PropertyList::fromData(read(length)).toList();
    }
    // Uses the framing that readMessage() expects: the length of the body first, then the body as
    // a binary property list.
    bool send(const QVariant &message)
    {
        const QByteArray body = PropertyList::toData(message, PropertyList::Format::Binary);
        char header[4];
        qToBigEndian<quint32>(quint32(body.size()), header);
        uint32_t sent = 0;
        return idevice_connection_send(m_connection, header, 4, &sent) == IDEVICE_E_SUCCESS
            && idevice_connection_send(m_connection, body.constData(), uint32_t(body.size()), &sent)
            == IDEVICE_E_SUCCESS;
    }
    // Acknowledges a message. By default it reports success with an empty map; a code other than 0
    // goes out with the text for a full disk.
    bool status(const QVariant &value = QVariantMap(), int code = 0)
    {
        return send(QVariantList {QStringLiteral("DLMessageStatusResponse"), code,
            code == 0 ? QStringLiteral("___EmptyParameterString___")
                      : QStringLiteral("No space left on device"),
            value});
    }
    // Up to the device's first message of the backup, the free-space ask answered.
    bool startBackup()
    {
        // The device speaks first, and each read takes one message off the connection, so the
        // order of these conditions is the protocol. When nothing arrives the list is empty,
        // value(0) is an invalid QVariant, and the step fails.
        if (readMessage().value(0) != QStringLiteral("DLMessageVersionExchange")
            || !send(QVariantList {
                QStringLiteral("DLMessageVersionExchange"), QStringLiteral("DLVersionsOk"), 300})
            || readMessage().value(0) != QStringLiteral("DLMessageDeviceReady"))
            return false;
        const QVariantMap hello {{QStringLiteral("MessageName"), QStringLiteral("Hello")},
            {QStringLiteral("SupportedProtocolVersions"), QVariantList {2.0, 2.1}}};
        const QVariantMap backup {{QStringLiteral("MessageName"), QStringLiteral("Backup")},
            {QStringLiteral("TargetIdentifier"), kUdid}};
        // The reply to Hello merely has to be there; its content is not looked at. The free space
        // is given as 1 << 40 bytes, 1 TiB, widened to 64 bits first because an int cannot be
        // shifted that far.
        if (!send(QVariantList {QStringLiteral("DLMessageProcessMessage"), hello}) || readMessage().isEmpty()
            || !send(QVariantList {QStringLiteral("DLMessageProcessMessage"), backup})
            || readMessage().value(0) != QStringLiteral("DLMessageGetFreeDiskSpace")
            || !status(qint64(1) << 40))
            return false;
        return true;
    }
    QString readName() { return QString::fromUtf8(read(readLength())); }
    // One file of an upload stream: its name; the content is skipped.
    QString readFile()
    {
        // Two names precede the content. The first is returned, the second is read just to move
        // past it.
        const QString name = readName();
        readName();
        for (;;) {
            const quint32 length = readLength();
            const QByteArray code = read(1);
            if (length == 0 || code.isEmpty() || code.at(0) != 0x0c)
                return name;
            // The length counts the code byte, which has been read already: a block of length 5
            // has 4 bytes of content left. Code 0x0c marks content, and any other code ends the
            // file.
            read(length - 1);
        }
    }

private:
    // Both are owned by this object and stay null until open() sets them.
    idevice_t m_device = nullptr;
    idevice_connection_t m_connection = nullptr;
};

} // namespace

class LoopbackHostileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hostileModes_data();
    void hostileModes();
    void hostRefusalEndsTheBackup();
};

void LoopbackHostileTest::hostileModes_data()
{
    // The mode and the path go into the device's script as they stand. The path is empty for modes
    // that name no target.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("path");
    // These paths are compared as text. The raw client writes no files, so none of the targets is
    // created on its side.
    QTest::newRow("upload ..") << QStringLiteral("upload") << kUdid + QStringLiteral("/../escaped.txt");
    QTest::newRow("upload absolute") << QStringLiteral("upload")
                                     << QStringLiteral("/tmp/kovamir-hostile/absolute.txt");
    QTest::newRow("upload through a link")
        << QStringLiteral("upload") << kUdid + QStringLiteral("/link/escaped.txt");
    QTest::newRow("move ..") << QStringLiteral("move") << kUdid + QStringLiteral("/../moved.plist");
    QTest::newRow("copy absolute") << QStringLiteral("copy")
                                   << QStringLiteral("/tmp/kovamir-hostile/copied.plist");
    QTest::newRow("create directory ..")
        << QStringLiteral("createDirectory") << kUdid + QStringLiteral("/../made");
    QTest::newRow("file of 2^63 bytes") << QStringLiteral("hugeFile") << QString();
    QTest::newRow("endless upload") << QStringLiteral("endlessUpload") << QString();
    QTest::newRow("endless messages") << QStringLiteral("endlessMessages") << QString();
    QTest::newRow("giant plist") << QStringLiteral("giantPlist") << QString();
    QTest::newRow("stalled") << QStringLiteral("stall") << QString();
    QTest::newRow("unplugged mid-message") << QStringLiteral("unplugMidMessage") << QString();
}

void LoopbackHostileTest::hostileModes()
{
    QFETCH(QString, mode);
    QFETCH(QString, path);
    QTemporaryDir devices;
    QJsonObject json = DeviceFolderFixture::description(kUdid);
    json.insert(QStringLiteral("script"),
        QJsonObject {{QStringLiteral("hostile"), mode}, {QStringLiteral("hostilePath"), path}});
    QVERIFY(DeviceFolderFixture::writeJson(devices.filePath(QStringLiteral("phone")), json));
    LoopbackDeviceProcess loopback;
    // (a watched folder would plug the device in again after an unplug)
    QVERIFY2(loopback.start({QStringLiteral("--device"), devices.filePath(QStringLiteral("phone"))}),
        qPrintable(loopback.errorText()));
    // Has to be set before client.open(), which looks for the device through libusbmuxd in this
    // process.
    qputenv("USBMUXD_SOCKET_ADDRESS", loopback.address().toUtf8());
    // Declared after the process object and so destroyed before it: the connection is closed
    // first.
    RawBackupClient client;
    QVERIFY(client.open());
    QVERIFY(client.startBackup());
    // In the stall mode nothing is expected to come, so one second is enough; the other modes get
    // the full ten.
    const quint32 firstLength = client.readLength(mode == QLatin1String("stall") ? 1000 : 10000);
    // Stays empty, without reading on, when the length is 0 or beyond the limit. The giantPlist
    // and stall branches therefore look at firstLength instead.
    const QVariantList first = client.messageOfLength(firstLength);

    if (mode == QLatin1String("upload")) {
        QCOMPARE(first.value(0).toString(), QStringLiteral("DLMessageUploadFiles"));
        QCOMPARE(client.readFile(), path);
    } else if (mode == QLatin1String("move") || mode == QLatin1String("copy")) {
        QCOMPARE(first.value(0).toString(), QStringLiteral("DLMessageUploadFiles"));
        // The device first uploads an ordinary file, so the move or copy that follows has a
        // source.
        QCOMPARE(client.readFile(), kUdid + QStringLiteral("/Status.plist"));
        // A length of zero in place of a further name ends the upload, and the device then waits
        // for the status before its next message.
        QCOMPARE(client.readLength(), 0u);
        QVERIFY(client.status());
        const QVariantList next = client.readMessage();
        if (mode == QLatin1String("move")) {
            QCOMPARE(next.value(0).toString(), QStringLiteral("DLMessageMoveItems"));
            // A move carries a map from source to target, while a copy has its target as a
            // separate element.
            QCOMPARE(next.value(1).toMap().value(kUdid + QStringLiteral("/Status.plist")).toString(), path);
        } else {
            QCOMPARE(next.value(0).toString(), QStringLiteral("DLMessageCopyItem"));
            QCOMPARE(next.value(2).toString(), path);
        }
    } else if (mode == QLatin1String("createDirectory")) {
        QCOMPARE(first.value(0).toString(), QStringLiteral("DLMessageCreateDirectory"));
        QCOMPARE(first.value(1).toString(), path);
    } else if (mode == QLatin1String("hugeFile")) {
        QCOMPARE(first.value(0).toString(), QStringLiteral("DLMessageUploadFiles"));
        // 2^63 is 9223372036854775808, one more than a signed 64-bit number can hold, hence the
        // unsigned comparison.
        QCOMPARE(first.value(3).value<quint64>(), quint64(1) << 63);
        client.readName();
        client.readName();
        // Data blocks keep coming: far more than a test host would ever take.
        for (int i = 0; i < 8; ++i) {
            const quint32 length = client.readLength();
            QCOMPARE(length, quint32((1 << 20) - 4));
            // The code byte is read here as part of the block. Eight blocks of 1048572 bytes come
            // to 8388576, almost 8 MiB.
            QCOMPARE(client.read(length).size(), qsizetype(length));
        }
    } else if (mode == QLatin1String("endlessUpload")) {
        QCOMPARE(first.value(0).toString(), QStringLiteral("DLMessageUploadFiles"));
        // A set, so a repeated name, or the empty names read after a stream has ended, would leave
        // fewer than 2000.
        QSet<QString> names;
        for (int i = 0; i < 2000; ++i)
            names.insert(client.readFile());
        QCOMPARE(names.size(), 2000);
    } else if (mode == QLatin1String("endlessMessages")) {
        // The first message was read above, so round 0 uses that one and the later rounds read
        // their own. Each is acknowledged before the next is awaited.
        for (int i = 0; i < 500; ++i) {
            QCOMPARE(i == 0 ? first.value(0).toString() : client.readMessage().value(0).toString(),
                QStringLiteral("DLContentsOfDirectory"));
            QVERIFY(client.status());
        }
    } else if (mode == QLatin1String("giantPlist")) {
        // The announced length is 4294967280 bytes, far above the client's limit, so the body is
        // still unread and its first 1 MiB can be checked here.
        QCOMPARE(firstLength, 0xfffffff0u);
        QCOMPARE(client.read(1 << 20), QByteArray(1 << 20, 'A'));
    } else if (mode == QLatin1String("stall")) {
        QCOMPARE(firstLength, 0u); // nothing within a second
        // Tells a silent device from one whose process has ended.
        QVERIFY(loopback.isRunning());
    } else if (mode == QLatin1String("unplugMidMessage")) {
        // The header has to arrive, as a length of 0 would mean that the device left before it
        // began the message.
        QVERIFY(firstLength > 0);
        QVERIFY(client.read(firstLength).size() < qsizetype(firstLength));
        // Retried, since the device may leave the list slightly later than it cuts the connection.
        QTRY_COMPARE_WITH_TIMEOUT(
            loopback.run(QStringLiteral("idevice_id"), {QStringLiteral("-l")}).output.trimmed(), QString(),
            10000);
    }
}

void LoopbackHostileTest::hostRefusalEndsTheBackup()
{
    QTemporaryDir devices;
    const QString folder = devices.filePath(QStringLiteral("phone"));
    // Sets no hostile mode: this is a regular backup that fails on the host's side.
    QVERIFY(DeviceFolderFixture::writeJson(folder, DeviceBackupFixture::description(kUdid)));
    DeviceBackupFixture::writeContent(folder);
    LoopbackDeviceProcess loopback;
    QVERIFY2(loopback.start({QStringLiteral("--device"), folder}), qPrintable(loopback.errorText()));
    qputenv("USBMUXD_SOCKET_ADDRESS", loopback.address().toUtf8());
    RawBackupClient client;
    QVERIFY(client.open());
    QVERIFY(client.startBackup());
    QCOMPARE(client.readMessage().value(0).toString(), QStringLiteral("DLContentsOfDirectory"));
    // An empty map as the listing lets the backup go on to its first folder.
    QVERIFY(client.status());
    // The host cannot make the first folder: the device ends the backup
    // with an error instead of sending files the host cannot keep.
    QCOMPARE(client.readMessage().value(0).toString(), QStringLiteral("DLMessageCreateDirectory"));
    // Code 28 makes status() send the text for a full disk.
    QVERIFY(client.status(QVariantMap(), 28));
    const QVariantList end = client.readMessage();
    QCOMPARE(end.value(0).toString(), QStringLiteral("DLMessageProcessMessage"));
    // The closing message carries the device's own error code, 1, and not the 28 the host sent. It
    // has to be the very next message, so no upload may come in between.
    QCOMPARE(end.value(1).toMap().value(QStringLiteral("ErrorCode")).toInt(), 1);
}

QTEST_GUILESS_MAIN(LoopbackHostileTest)
#include "tst_loopbackhostile.moc"
