// The computer's side of the backup protocol against scripted devices: what
// an honest device's messages make of the folder, and what hostile or broken
// ones cannot do (write outside it, exhaust memory or disk, hang the work).
#include "Handsetlink/private/BackupSession.h"
#include "Handsetlink/private/DeviceLinkChannel.h"
#include "Foundation/DiskSpace.h"
#include "Foundation/PropertyList.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

namespace {

// Serves both as the backup folder's name and as the first part of the paths the device sends.
const QString Udid = QStringLiteral("00008110-000A1B2C3D4E5F60");

// A path below the device's folder.
QString at(const char *rest)
{
    // The argument brings its own leading slash, so at("/Manifest.db") is the identifier, a slash
    // and the file name. Nothing is normalised: "//x" and "/../evil" reach the code under test as
    // written.
    return Udid + QLatin1String(rest);
}

// A device whose bytes are written out in advance; what the computer sends
// is kept. When the script runs out it falls silent, or hangs up.
class ScriptedDevice : public DeviceLinkTransport
{
public:
    QByteArray script;
    QByteArray sent;
    // Decides what the end of the script looks like to the reader: -1 for a closed connection, or
    // 0 for nothing received yet.
    bool hangUpAtEnd = true;
    qint64 position = 0;
    // From this position on, one byte every 20 ms: a device that keeps a
    // message coming without end (-1: all at once).
    qint64 dripFrom = -1;

    bool send(const char *data, qint64 length) override
    {
        sent.append(data, length);
        return true;
    }
    // The timeout argument is ignored: a silent device answers 0 at once instead of waiting, so
    // the caller's own limits must end the wait.
    qint64 receive(char *data, qint64 length, int) override
    {
        if (position >= script.size())
            return hangUpAtEnd ? -1 : 0;
        // Only the position where a read starts counts. A read that begins before dripFrom gets
        // its bytes at once.
        const bool drips = dripFrom >= 0 && position >= dripFrom;
        if (drips)
            QThread::msleep(20);
        const qint64 n = drips ? 1 : qMin(length, script.size() - position);
        memcpy(data, script.constData() + position, size_t(n));
        position += n;
        return n;
    }

    // Big-endian length or number as used throughout the script: u32(5) is the bytes 00 00 00 05.
    static QByteArray u32(quint32 value)
    {
        QByteArray bytes(4, Qt::Uninitialized);
        qToBigEndian<quint32>(value, bytes.data());
        return bytes;
    }
    // Appends one framed message: the length of the binary property list, then the list itself.
    // Tests that need a broken frame append to script directly instead.
    void message(const QVariant &body)
    {
        const QByteArray data = PropertyList::toData(body, PropertyList::Format::Binary);
        script += u32(quint32(data.size())) + data;
    }
    // The three messages that session.greet() needs before any work starts, so each scripted
    // device begins with them.
    void greeting()
    {
        message(QVariantList {QStringLiteral("DLMessageVersionExchange"), qint64(300), qint64(0)});
        message(QVariantList {QStringLiteral("DLMessageDeviceReady")});
        QVariantMap response;
        response.insert(QStringLiteral("MessageName"), QStringLiteral("Response"));
        response.insert(QStringLiteral("ErrorCode"), qint64(0));
        response.insert(QStringLiteral("ProtocolVersion"), 2.1);
        message(QVariantList {QStringLiteral("DLMessageProcessMessage"), response});
    }
    // Appends an upload message and then its raw file stream. Each file is a pair of names, at
    // most one data block and an end block. The length of a block includes its code byte: "old"
    // becomes u32(4), 0x0c, "old", and then u32(1), 0x00.
    void upload(const QList<QPair<QString, QByteArray>> &files, qint64 total = 0)
    {
        message(QVariantList {QStringLiteral("DLMessageUploadFiles"), QVariantMap(), 50.0, total});
        for (const auto &[path, content] : files) {
            uploadName(path);
            // An empty file has no data block, only its names and the end block, and must still be
            // created by the receiver.
            if (!content.isEmpty())
                script += u32(quint32(content.size() + 1)) + char(0x0c) + content;
            script += u32(1) + char(0x00);
        }
        // A zero length where the next name would start ends the list of files.
        script += u32(0);
    }
    // Two length-prefixed names open each file: the device's own name, which the reporter is
    // given, and the path in the backup. The lengths count UTF-8 bytes, not characters. Tests call
    // this alone to follow it with a block of their own.
    void uploadName(const QString &path)
    {
        const QByteArray device = "HomeDomain-" + path.toUtf8();
        script += u32(quint32(device.size())) + device + u32(quint32(path.toUtf8().size())) + path.toUtf8();
    }
    // The device's closing word on the whole operation; 0 means success, and the tests pass other
    // codes for failure.
    void finished(qint64 code = 0)
    {
        QVariantMap body;
        body.insert(QStringLiteral("ErrorCode"), code);
        message(QVariantList {QStringLiteral("DLMessageProcessMessage"), body});
    }
    // The files of a finished backup the device sends at its end.
    void completion()
    {
        QVariantMap status;
        status.insert(QStringLiteral("SnapshotState"), QStringLiteral("finished"));
        // The explicit length of 16 keeps the zero byte at the end of the header; without it the
        // array would stop after 15 bytes.
        upload({{at("/Status.plist"), PropertyList::toData(status, PropertyList::Format::Binary)},
            {at("/Manifest.plist"),
                PropertyList::toData(
                    QVariantMap {{QStringLiteral("IsEncrypted"), false}}, PropertyList::Format::Binary)},
            {at("/Manifest.db"), QByteArray("SQLite format 3\0", 16)}});
    }
};

// Keeps what the session reports, in order, so a test can compare names and percentages after the
// run. The second name passed with a completed file is dropped.
class Recorder : public DeviceOperationReporter
{
public:
    QStringList completed;
    QList<float> percents;
    void fileCompleted(const QString &deviceFileName, const QString &) override
    {
        completed << deviceFileName;
    }
    void progress(float percent) override { percents << percent; }
};

QString hashed(char c)
{
    // Backup files lie in a folder named after the first two characters of their 40-character id:
    // hashed('a') is the identifier, then "aa", then forty times 'a'.
    const QString id = QString(40, QLatin1Char(c));
    return QString(Udid + u'/' + id.left(2) + u'/' + id);
}

} // namespace

class tst_BackupSession : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    QString m_folder;
    // Lies two levels above m_folder and then down, so at("/../../outside/evil") would land
    // exactly here if the dots were followed.
    QString m_outside;

    // Greets the device and runs a whole backup into m_folder. One value sets the three waiting
    // limits, so a test can shorten them together, and the 10 ms slice keeps each single wait
    // short. The optional stop function is handed to the channel.
    DeviceOperationResult run(ScriptedDevice &device, Recorder *recorder = nullptr,
        std::function<bool()> stop = {}, int idleMs = 2000)
    {
        DeviceLinkChannel channel(device, std::move(stop));
        DeviceLinkLimits limits;
        limits.idleMs = idleMs;
        limits.firstByteMs = idleMs;
        limits.messageMs = idleMs;
        limits.sliceMs = 10;
        channel.setLimits(limits);
        BackupSession::Setup setup;
        setup.udid = Udid;
        setup.folder = m_folder;
        setup.reporter = recorder;
        setup.reserveBytes = 0;
        BackupSession session(channel, setup);
        // A failed greeting gives -1, a value no test expects, so it cannot pass for the failure
        // (1) or stop (2) that a test is looking for.
        if (session.greet() != DeviceLinkStatus::Ok)
            return {-1, 0, QString()};
        return session.runBackup();
    }
    // Every entry beside the backup folder but the one kept there, links not followed.
    QStringList outsideEntries() const
    {
        QStringList entries;
        QDirIterator it(m_outside, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
            QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << it.next();
        // Taking the kept file off the list lets one emptiness check cover both directions:
        // anything written outside stays in the list, and a deletion of the kept file adds an
        // entry of its own.
        if (!entries.removeOne(m_outside + QStringLiteral("/keep")))
            entries << QStringLiteral("(the kept file is gone)");
        return entries;
    }
    // Checks that the folder cannot be mistaken for a finished backup: no manifest files, and a
    // status that still says "uploading". In the "device-error" case the device has already sent
    // both manifests and a "finished" status, so the session must have undone them. A failed check
    // returns only from this helper, but it still marks the test as failed.
    void verifyIncomplete()
    {
        QVERIFY(!QFileInfo::exists(m_folder + QStringLiteral("/Manifest.plist")));
        QVERIFY(!QFileInfo::exists(m_folder + QStringLiteral("/Manifest.db")));
        QVERIFY(!BackupSession::looksComplete(m_folder));
        QCOMPARE(PropertyList::readFile(m_folder + QStringLiteral("/Status.plist"))
                     .toMap()
                     .value(QStringLiteral("SnapshotState"))
                     .toString(),
            QStringLiteral("uploading"));
    }

private Q_SLOTS:
    // Runs before each test and each data row. The temporary root is shared by them all, so it is
    // emptied here and both folders are made anew; a file or link from one row cannot affect the
    // next.
    void init()
    {
        QVERIFY(m_root.isValid());
        m_folder = m_root.filePath(QStringLiteral("backups/") + Udid);
        m_outside = m_root.filePath(QStringLiteral("outside"));
        QDir(m_root.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_folder));
        QVERIFY(QDir().mkpath(m_outside));
        QFile keep(m_outside + QStringLiteral("/keep"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        // Pretends a large disk, so results do not depend on the space the test machine has free.
        // The "endless" case lowers the value for itself.
        DiskSpace::setOverrideForTesting(1e12);
    }
    // Runs after failed tests too, so the pretended disk size does not outlive a test that
    // returned early.
    void cleanup() { DiskSpace::setOverrideForTesting(std::nullopt); }

    void localPath_data()
    {
        QTest::addColumn<QString>("devicePath");
        // An empty expectation already stands for the folder itself, so refusal needs a mark of
        // its own.
        QTest::addColumn<QString>("expected"); // below the folder; "-" refused
        QTest::newRow("hashed file") << hashed('a') << QStringLiteral("aa/") + QString(40, u'a');
        QTest::newRow("top file") << at("/Manifest.db") << QStringLiteral("Manifest.db");
        QTest::newRow("snapshot") << at("/Snapshot/Status.plist") << QStringLiteral("Snapshot/Status.plist");
        QTest::newRow("the folder itself") << Udid << QString();
        QTest::newRow("dot dot") << at("/../evil") << QStringLiteral("-");
        // Goes down one level and up three, so looking only at the first part of the path would
        // miss it.
        QTest::newRow("deep dot dot") << at("/aa/../../../evil") << QStringLiteral("-");
        QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << QStringLiteral("-");
        QTest::newRow("another device") << QStringLiteral("00008110-FFFF/Manifest.db") << QStringLiteral("-");
        QTest::newRow("dot") << at("/./x") << QStringLiteral("-");
        QTest::newRow("empty part") << at("//x") << QStringLiteral("-");
        // A backslash separates folders on Windows, where this path would climb out.
        QTest::newRow("backslash") << at("/..\\..\\x") << QStringLiteral("-");
        // System calls end a path at a zero character, so the name checked and the name opened
        // could differ.
        QTest::newRow("nul") << at("/x") + QChar(0) + QStringLiteral("y") << QStringLiteral("-");
        QTest::newRow("empty") << QString() << QStringLiteral("-");
    }
    void localPath()
    {
        QFETCH(QString, devicePath);
        QFETCH(QString, expected);
        const QString folder = QStringLiteral("/backups/") + Udid;
        // Works on strings alone, without a session or channel. An empty result means refused,
        // while the identifier by itself gives the folder, so the two cannot be confused.
        const QString local = BackupSession::localPath(devicePath, Udid, folder);
        if (expected == QLatin1String("-"))
            QVERIFY2(local.isEmpty(), qPrintable(local));
        else
            QCOMPARE(local, expected.isEmpty() ? folder : folder + u'/' + expected);
    }

    // An honest device: files streamed in blocks, moved, a folder made, a
    // file removed, the free-space question, then its end files.
    void honestBackup()
    {
        ScriptedDevice device;
        device.greeting();
        device.message(QVariantList {QStringLiteral("DLMessageGetFreeDiskSpace")});
        device.message(QVariantList {QStringLiteral("DLMessageCreateDirectory"), at("/Snapshot")});
        QByteArray big(700 * 1024, 'x');
        // Changes every 997th byte, so that lost or swapped parts of the file show up in the
        // comparison: byte 0 becomes 0 and byte 997 becomes 244 (997 % 251).
        for (int i = 0; i < big.size(); i += 997)
            big[i] = char(i % 251);
        device.upload({{hashed('a'), QByteArray("first file")}, {hashed('b'), big},
            {at("/Snapshot/old"), QByteArray("old")}, {hashed('c'), QByteArray()}});
        QVariantMap moves;
        // The file leaves Snapshot before the next message removes that folder; in the other order
        // its content would be gone with it.
        moves.insert(at("/Snapshot/old"), at("/moved"));
        device.message(QVariantList {QStringLiteral("DLMessageMoveItems"), moves, QVariantMap(), 80.0});
        device.message(QVariantList {
            QStringLiteral("DLMessageRemoveItems"), QVariantList {at("/Snapshot")}, QVariantMap(), 90.0});
        device.completion();
        device.finished();
        Recorder recorder;
        const DeviceOperationResult result = run(device, &recorder);
        QCOMPARE(result.result, 0);
        QCOMPARE(result.path, m_folder);
        QVERIFY(BackupSession::looksComplete(m_folder));
        // A file that cannot be opened reads as "<missing>", which keeps it apart from the empty
        // file hashed('c').
        auto content = [this](const QString &devicePath) {
            QFile file(BackupSession::localPath(devicePath, Udid, m_folder));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
        };
        QCOMPARE(content(hashed('a')), QByteArray("first file"));
        QCOMPARE(content(hashed('b')), big);
        QCOMPARE(content(hashed('c')), QByteArray());
        QCOMPARE(content(at("/moved")), QByteArray("old"));
        QVERIFY(!QFileInfo::exists(m_folder + QStringLiteral("/Snapshot")));
        // Only the backup's own files are reported, under the device's names.
        const QString from = QStringLiteral("HomeDomain-");
        // Snapshot/old and the three end files were uploaded as well but must not be reported. The
        // empty file counts like any other, and the order is that of the upload.
        QCOMPARE(
            recorder.completed, QStringList({from + hashed('a'), from + hashed('b'), from + hashed('c')}));
        // 50 is the percentage carried by the scripted upload message; after the run the last
        // report has to be 100.
        QVERIFY(recorder.percents.contains(50.f));
        QCOMPARE(recorder.percents.last(), 100.f);
        QVERIFY(outsideEntries().isEmpty());
    }

    // Each row is an action, followed for some by a colon and the path to attack with; hostile()
    // splits the two and builds the script.
    void hostile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("upload up and out") << QString(QStringLiteral("upload:") + at("/../../outside/evil"));
        QTest::newRow("upload absolute")
            << QString(QStringLiteral("upload:") + m_outside + QStringLiteral("/evil"));
        QTest::newRow("upload to another device") << QStringLiteral("upload:00008110-FFFF/evil");
        QTest::newRow("upload through a link") << QString(QStringLiteral("link-upload:") + at("/link/evil"));
        QTest::newRow("move out") << QString(QStringLiteral("move:") + at("/../../outside/evil"));
        QTest::newRow("move through a link") << QString(QStringLiteral("link-move:") + at("/link/evil"));
        QTest::newRow("remove out") << QString(QStringLiteral("remove:") + at("/../../outside"));
        QTest::newRow("copy out") << QString(QStringLiteral("copy:") + at("/../../outside/evil"));
        QTest::newRow("folder out") << QString(QStringLiteral("mkdir:") + at("/../../outside/evil"));
        QTest::newRow("claimed 2^63 bytes") << QStringLiteral("claim");
        QTest::newRow("message of 2 GB") << QStringLiteral("huge-message");
        QTest::newRow("name of 1 MB") << QStringLiteral("huge-name");
        QTest::newRow("unknown block code") << QStringLiteral("bad-code");
        QTest::newRow("endless file") << QStringLiteral("endless");
        QTest::newRow("not a device-link message") << QStringLiteral("not-dl");
        QTest::newRow("hangs up mid-file") << QStringLiteral("hangup");
        QTest::newRow("falls silent") << QStringLiteral("silent");
        QTest::newRow("drips a message") << QStringLiteral("drip");
        QTest::newRow("ends with its own error") << QStringLiteral("device-error");
        QTest::newRow("ends without its end files") << QStringLiteral("no-end-files");
    }
    // Each ends in a failure with the folder marked incomplete, nothing
    // written outside it, in bounded time.
    void hostile()
    {
        QFETCH(QString, kind);
        const QString what = kind.section(u':', 0, 0);
        // Takes everything after the first colon, so a path with a colon of its own, such as one
        // with a Windows drive letter, stays whole.
        const QString path = kind.section(u':', 1);
        ScriptedDevice device;
        device.greeting();
        // A valid file comes first, so the folder already holds something when the bad message
        // arrives, and move and copy have an existing source.
        device.upload({{hashed('a'), QByteArray("kept")}});
        // The path through the link has no dots and looks as if it were inside the folder; only
        // the file system shows that it leads out.
        if (what.startsWith(QLatin1String("link-")))
            QVERIFY(QFile::link(m_outside, m_folder + QStringLiteral("/link")));
        if (what == QLatin1String("upload") || what == QLatin1String("link-upload")) {
            device.upload({{path, QByteArray("evil")}});
        } else if (what == QLatin1String("move") || what == QLatin1String("link-move")) {
            QVariantMap moves;
            moves.insert(hashed('a'), path);
            device.message(QVariantList {QStringLiteral("DLMessageMoveItems"), moves, QVariantMap(), 10.0});
        } else if (what == QLatin1String("remove")) {
            device.message(QVariantList {QStringLiteral("DLMessageRemoveItems"), QVariantList {path}});
        } else if (what == QLatin1String("copy")) {
            device.message(QVariantList {QStringLiteral("DLMessageCopyItem"), hashed('a'), path});
        } else if (what == QLatin1String("mkdir")) {
            device.message(QVariantList {QStringLiteral("DLMessageCreateDirectory"), path});
        } else if (what == QLatin1String("claim")) {
            // 2^63 is one more than a signed 64-bit number can hold, so a careless conversion
            // would make the total negative.
            device.message(QVariantList {QStringLiteral("DLMessageUploadFiles"), QVariantMap(), 1.0,
                QVariant::fromValue<quint64>(quint64(1) << 63)});
        } else if (what == QLatin1String("huge-message")) {
            // Announces 0x80000000 bytes, which is negative when read as a signed 32-bit number,
            // and sends only eight.
            device.script += ScriptedDevice::u32(0x80000000u) + "bplist00";
        } else if (what == QLatin1String("huge-name")) {
            device.message(
                QVariantList {QStringLiteral("DLMessageUploadFiles"), QVariantMap(), 1.0, qint64(10)});
            // The name's length claims 1048576 bytes, but 64 follow before the device hangs up.
            device.script += ScriptedDevice::u32(1 << 20) + QByteArray(64, 'n');
        } else if (what == QLatin1String("bad-code")) {
            device.message(
                QVariantList {QStringLiteral("DLMessageUploadFiles"), QVariantMap(), 1.0, qint64(10)});
            device.uploadName(hashed('b'));
            // The length is right, one code byte and four data bytes, so the unknown code is the
            // only thing wrong with this block.
            device.script += ScriptedDevice::u32(5) + char(0x42) + QByteArray("abcd");
        } else if (what == QLatin1String("endless")) {
            // One block of 4 GB announced on a disk with 1 MB free: refused
            // before it is read, nothing held in memory.
            DiskSpace::setOverrideForTesting(1024.0 * 1024.0);
            device.message(
                QVariantList {QStringLiteral("DLMessageUploadFiles"), QVariantMap(), 1.0, qint64(10)});
            device.uploadName(hashed('b'));
            device.script += ScriptedDevice::u32(0xffffffffu) + char(0x0c) + QByteArray(2 * 1024 * 1024, 'e');
        } else if (what == QLatin1String("not-dl")) {
            device.message(QVariantMap {{QStringLiteral("Hello"), 1}});
        } else if (what == QLatin1String("hangup")) {
            device.message(
                QVariantList {QStringLiteral("DLMessageUploadFiles"), QVariantMap(), 1.0, qint64(10)});
            device.uploadName(hashed('b'));
            // The block promises 1000 data bytes after its code and delivers 100, so the
            // connection closes inside the file.
            device.script += ScriptedDevice::u32(1001) + char(0x0c) + QByteArray(100, 'h');
        } else if (what == QLatin1String("drip")) {
            // Set before the message is appended, so the greeting and the first upload still
            // arrive at once. Each byte comes after 20 ms, well within the idle limit of 300 ms,
            // so a limit on silence alone would never strike. The padded message would need more
            // than 20 seconds, and the limit on the whole message has to end it.
            device.dripFrom = device.script.size();
            device.message(QVariantList {QStringLiteral("DLMessageUploadFiles"),
                QVariantMap {{QStringLiteral("padding"), QByteArray(1000, 'd')}}, 1.0, qint64(10)});
        } else if (what == QLatin1String("silent")) {
            // Nothing follows the first upload, and each further read returns 0 until the idle
            // limit ends the run.
            device.hangUpAtEnd = false;
        } else if (what == QLatin1String("device-error")) {
            // Everything a complete backup needs has arrived when the device reports its error, so
            // the error alone must make the result a failure.
            device.completion();
            device.finished(105);
        } else if (what == QLatin1String("no-end-files")) {
            // The device claims success without having sent its status and manifests, and that
            // claim must not be enough.
            device.finished(0);
        }
        QElapsedTimer timer;
        timer.start();
        const DeviceOperationResult result = run(device, nullptr, {}, 300);
        QCOMPARE(result.result, 1);
        QVERIFY(timer.elapsed() < 5000);
        // These two rows must give the specific error 33; the others fail with no error code,
        // including the silent and the dripping device.
        QCOMPARE(
            result.error, what == QLatin1String("endless") || what == QLatin1String("device-error") ? 33 : 0);
        verifyIncomplete();
        QVERIFY2(outsideEntries().isEmpty(), qPrintable(outsideEntries().join(u' ')));
        // The backup folder itself must survive, whatever the device asked to have moved or
        // removed.
        QVERIFY(QFileInfo(m_folder).isDir());
    }

    // Stop while a file streams in: the work ends at once, the folder is not
    // left looking complete.
    void stopMidFile()
    {
        ScriptedDevice device;
        device.greeting();
        device.message(QVariantList {QStringLiteral("DLMessageUploadFiles"), QVariantMap(), 1.0, qint64(10)});
        device.uploadName(hashed('a'));
        // One single block of 4 MB, its length counting the code byte as well. The end files and a
        // success message follow, so without the stop this backup would finish normally.
        device.script
            += ScriptedDevice::u32(4 * 1024 * 1024 + 1) + char(0x0c) + QByteArray(4 * 1024 * 1024, 's');
        device.completion();
        device.finished();
        // Asks to stop once more than 1 MB has been read, which is in the middle of the block.
        const DeviceOperationResult result
            = run(device, nullptr, [&device] { return device.position > 1024 * 1024; });
        QCOMPARE(result.result, 2);
        // Less than 2 MB read shows that the stop is noticed within a block, not only after all 4
        // MB of it.
        QVERIFY(device.position < 2 * 1024 * 1024);
        verifyIncomplete();
    }

    // The device asks for files back: those of the backup folder come, any
    // other reads as missing, its bytes never sent.
    void downloadStaysInside()
    {
        QFile secret(m_outside + QStringLiteral("/secret"));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("TOP-SECRET-BYTES");
        secret.close();
        QFile own(m_folder + QStringLiteral("/Status.plist"));
        QVERIFY(own.open(QIODevice::WriteOnly));
        // These bytes must reach the device, so a session that refused every request would not
        // pass.
        own.write("OWN-STATUS-BYTES");
        own.close();
        ScriptedDevice device;
        device.greeting();
        // One path inside the folder, one that climbs out with dots and one absolute path; the
        // last two name the same secret file.
        device.message(QVariantList {QStringLiteral("DLMessageDownloadFiles"),
            QVariantList {at("/Status.plist"), at("/../../outside/secret"),
                QString(m_outside + QStringLiteral("/secret"))},
            QVariantMap(), 5.0});
        device.finished(1);
        run(device);
        QVERIFY(device.sent.contains("OWN-STATUS-BYTES"));
        QVERIFY(!device.sent.contains("TOP-SECRET-BYTES"));
        // With some files sent and others missing, the answer to the request has to report a mixed
        // outcome.
        QVERIFY(device.sent.contains("Multi status"));
    }

    // A restore only reads the backup: the device gets its files and its
    // word decides the result; whatever would change the folder (upload,
    // remove, move, copy, create) ends the restore as failed, the folder
    // as it was.
    void restoreOnlyReads_data()
    {
        // In the rows with an attempt the device reports 0, yet 1 is expected: a forbidden change
        // outweighs the device's own success message.
        QTest::addColumn<QString>("attempt");
        QTest::addColumn<qint64>("deviceResult");
        QTest::addColumn<int>("expected");
        QTest::newRow("restored") << QString() << qint64(0) << 0;
        QTest::newRow("refused half-way") << QString() << qint64(1) << 1;
        QTest::newRow("upload") << QStringLiteral("upload") << qint64(0) << 1;
        QTest::newRow("remove") << QStringLiteral("remove") << qint64(0) << 1;
        QTest::newRow("move") << QStringLiteral("move") << qint64(0) << 1;
        QTest::newRow("copy") << QStringLiteral("copy") << qint64(0) << 1;
        QTest::newRow("create directory") << QStringLiteral("create") << qint64(0) << 1;
    }
    void restoreOnlyReads()
    {
        QFETCH(QString, attempt);
        QFETCH(qint64, deviceResult);
        QFETCH(int, expected);
        QFile db(m_folder + QStringLiteral("/Manifest.db"));
        QVERIFY(db.open(QIODevice::WriteOnly));
        db.write("MANIFEST-BYTES");
        db.close();
        // Snapshot of the whole temporary root, the folder outside included, as "path=content"
        // lines. A directory cannot be opened as a file and gets empty content, but its path is
        // listed, so even a new empty folder shows. Sorting is needed because the iterator
        // promises no order.
        auto contents = [this] {
            QStringList entries;
            QDirIterator it(m_root.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                QFile file(path);
                entries << path + u'=' + (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
            }
            entries.sort();
            return entries;
        };
        const QStringList before = contents();

        ScriptedDevice device;
        device.greeting();
        // The permitted download comes before the attempt, so the manifest's bytes must have been
        // sent in the failing rows too.
        device.message(QVariantList {QStringLiteral("DLMessageDownloadFiles"),
            QVariantList {at("/Manifest.db")}, QVariantMap(), 10.0});
        const QString manifest = at("/Manifest.db");
        if (attempt == QLatin1String("upload"))
            device.upload({{hashed('b'), QByteArray("new")}});
        else if (attempt == QLatin1String("remove"))
            device.message(QVariantList {
                QStringLiteral("DLMessageRemoveItems"), QVariantList {manifest}, QVariantMap(), 20.0});
        else if (attempt == QLatin1String("move"))
            device.message(QVariantList {QStringLiteral("DLMessageMoveItems"),
                QVariantMap {{manifest, at("/Moved.db")}}, QVariantMap(), 20.0});
        else if (attempt == QLatin1String("copy"))
            device.message(QVariantList {QStringLiteral("DLMessageCopyItem"), manifest, at("/Copy.db")});
        else if (attempt == QLatin1String("create"))
            device.message(QVariantList {QStringLiteral("DLMessageCreateDirectory"), at("/new"),
                QStringLiteral("___EmptyParameterString___"), 0.0});
        device.finished(deviceResult);

        // Set up here rather than through run(), which would start a backup instead of a restore.
        DeviceLinkChannel channel(device);
        DeviceLinkLimits limits;
        limits.idleMs = limits.firstByteMs = limits.messageMs = 2000;
        limits.sliceMs = 10;
        channel.setLimits(limits);
        BackupSession::Setup setup;
        setup.udid = Udid;
        setup.folder = m_folder;
        BackupSession session(channel, setup);
        QCOMPARE(session.greet(), DeviceLinkStatus::Ok);
        // The target differs from the identifier of the backup's source, so finding it in the sent
        // bytes shows that the request names the right device.
        const DeviceOperationResult result = session.runRestore(QStringLiteral("TARGET-UDID"), {});
        QCOMPARE(result.result, expected);
        // Holds for the successful restore as well: not even a status file may be added or
        // changed.
        QCOMPARE(contents(), before);
        QVERIFY(device.sent.contains("MANIFEST-BYTES"));
        QVERIFY(device.sent.contains("TARGET-UDID"));
    }

    void changePassword_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("expected");
        // The answer is either the code the device finishes with or a word for how it falls away.
        // The casts are needed because the column holds int.
        QTest::newRow("accepted") << QStringLiteral("0") << int(BackupPasswordDone);
        QTest::newRow("refused") << QStringLiteral("207") << int(BackupPasswordRefused);
        QTest::newRow("prompt unanswered") << QStringLiteral("silent") << int(BackupPasswordPromptTimedOut);
        QTest::newRow("unplugged") << QStringLiteral("hangup") << int(BackupPasswordNoDevice);
    }
    void changePassword()
    {
        QFETCH(QString, answer);
        QFETCH(int, expected);
        ScriptedDevice device;
        device.greeting();
        // "hangup" adds nothing to the script and keeps the default, so the connection closes
        // right after the greeting. "silent" differs only in leaving the connection open.
        if (answer == QLatin1String("silent"))
            device.hangUpAtEnd = false;
        else if (answer != QLatin1String("hangup"))
            device.finished(answer.toLongLong());
        DeviceLinkChannel channel(device);
        DeviceLinkLimits limits;
        // Short waits, here and in the call below, keep the row with the unanswered prompt quick.
        limits.idleMs = 200;
        limits.sliceMs = 10;
        channel.setLimits(limits);
        BackupSession::Setup setup;
        // No folder is set, as changing the password is tested without any backup on disk.
        setup.udid = Udid;
        BackupSession session(channel, setup);
        QCOMPARE(session.greet(), DeviceLinkStatus::Ok);
        QCOMPARE(session.changePassword(true, QStringLiteral("pw-1"), 200), expected);
        // The request names the new password, and only the request carries it.
        QCOMPARE(device.sent.count("pw-1"), 1);
        QVERIFY(device.sent.contains("NewPassword"));
    }
};

// Runs with a QCoreApplication only, so the test needs no display.
QTEST_GUILESS_MAIN(tst_BackupSession)
#include "tst_backupsession.moc"
