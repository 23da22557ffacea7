// The firmware restore through the restore tool, with a stand-in program in
// place of Debian's idevicerestore: its progress becomes the run's, its exit
// and output the run's result; a hang, a death, garbage and Stop each end as
// a clear code, never as a success, and Stop ends the tool within its bound.
// Debian's own idevicerestore, when installed, fails here (no device) with
// its own error line as the message. Through the restore engine, a device
// of the real backend in recovery mode is restored by the tool.

#include "RecoveryLinkDouble.h"

#include "QKRestoreKit/FirmwareRestoreTool.h"
#include "QKRestoreKit/QKRestoreManager.h"
#include "Handsetlink/IOSDeviceManager.h"
#include "Handsetlink/LibimobiledeviceBackend.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

class tst_FirmwareTool : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    FirmwareRestoreTool::Setup standIn(const QString &mode)
    {
        qputenv("STANDIN_MODE", mode.toUtf8());
        qputenv("STANDIN_ARGS", m_dir.filePath(QStringLiteral("args.txt")).toUtf8());
        FirmwareRestoreTool::Setup setup;
        setup.program = QStringLiteral(KOVAMIR_RESTORE_STANDIN);
        setup.firmware = m_dir.filePath(QStringLiteral("firmware folder"));
        setup.silenceMs = 20000;
        setup.stopGraceMs = 2000;
        return setup;
    }
    QStringList givenArguments() const
    {
        QFile file(m_dir.filePath(QStringLiteral("args.txt")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Real devices on, with no usbmuxd and a double of the USB bus; the
        // restore log in a home of the test's own.
        qputenv("KOVAMIR_REAL_DEVICES", "1");
        qputenv("USBMUXD_SOCKET_ADDRESS", ("UNIX:" + m_dir.filePath(QStringLiteral("none"))).toUtf8());
        qputenv("HOME", m_dir.filePath(QStringLiteral("home")).toUtf8());
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("home/.local/share")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("home/.config")).toUtf8());
    }

    // Each way the tool can end, with the progress it reported: rising,
    // below 100 unless the restore finished.
    void endings_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("lastPercent");
        QTest::newRow("success") << QStringLiteral("success") << 0 << QString() << 99;
        QTest::newRow("failure") << QStringLiteral("failure") << int(FirmwareRestoreTool::Failed)
                                 << QStringLiteral("Unable to get SHSH blobs for this device") << 70;
        QTest::newRow("death by signal") << QStringLiteral("signal") << int(FirmwareRestoreTool::Crashed)
                                         << QStringLiteral("the restore tool ended unexpectedly") << 70;
        QTest::newRow("garbage") << QStringLiteral("garbage") << int(FirmwareRestoreTool::Unreadable)
                                 << QStringLiteral("the restore tool's output was not understood") << -1;
        QTest::newRow("silent success")
            << QStringLiteral("quiet") << int(FirmwareRestoreTool::Unreadable)
            << QStringLiteral("the restore tool's output was not understood") << -1;
    }
    void endings()
    {
        QFETCH(QString, mode);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(int, lastPercent);
        QList<int> percents;
        const FirmwareRestoreTool::Outcome outcome = FirmwareRestoreTool::run(
            standIn(mode), [&percents](int percent) { percents << percent; }, nullptr);
        QCOMPARE(outcome.code, code);
        QCOMPARE(outcome.message, message);
        QCOMPARE(percents.isEmpty() ? -1 : percents.last(), lastPercent);
        for (int i = 1; i < percents.size(); ++i)
            QVERIFY(percents.at(i) > percents.at(i - 1));
    }

    // Standard and deep repair: the argument list the tool gets (the
    // firmware path with its space as one argument, no shell between).
    void argumentList_data()
    {
        QTest::addColumn<bool>("erase");
        QTest::addColumn<quint64>("ecid");
        QTest::addColumn<QStringList>("expected");
        const QString firmware = QStringLiteral("FIRMWARE");
        QTest::newRow("standard, the one device")
            << false << quint64(0)
            << QStringList {QStringLiteral("--no-input"), QStringLiteral("--plain-progress"), firmware};
        QTest::newRow("deep, a chosen device")
            << true << quint64(0x1A2B3C4D5E)
            << QStringList {QStringLiteral("--no-input"), QStringLiteral("--plain-progress"),
                   QStringLiteral("--erase"), QStringLiteral("--ecid"), QStringLiteral("0x1a2b3c4d5e"),
                   firmware};
    }
    void argumentList()
    {
        QFETCH(bool, erase);
        QFETCH(quint64, ecid);
        QFETCH(QStringList, expected);
        FirmwareRestoreTool::Setup setup = standIn(QStringLiteral("success"));
        setup.erase = erase;
        setup.ecid = ecid;
        expected.replace(expected.size() - 1, setup.firmware);
        QCOMPARE(FirmwareRestoreTool::run(setup, {}, nullptr).code, 0);
        QCOMPARE(givenArguments(), expected);
    }

    // A tool that hangs: Stop ends it (a stubborn one by a kill after the
    // grace), and a silence beyond the bound ends it as hung.
    void hangs_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<int>("code");
        QTest::newRow("stop") << QStringLiteral("hang") << true << int(FirmwareRestoreTool::Stopped);
        QTest::newRow("stop, SIGTERM ignored")
            << QStringLiteral("stubborn") << true << int(FirmwareRestoreTool::Stopped);
        QTest::newRow("silence") << QStringLiteral("hang") << false << int(FirmwareRestoreTool::Hung);
        QTest::newRow("silence, SIGTERM ignored")
            << QStringLiteral("stubborn") << false << int(FirmwareRestoreTool::Hung);
    }
    void hangs()
    {
        QFETCH(QString, mode);
        QFETCH(bool, stop);
        QFETCH(int, code);
        FirmwareRestoreTool::Setup setup = standIn(mode);
        setup.silenceMs = stop ? 60000 : 500;
        std::atomic<bool> flag {false};
        int reached = -1;
        std::thread stopper;
        auto progress = [&](int percent) {
            reached = percent;
            if (stop && percent >= 70 && !stopper.joinable())
                stopper = std::thread([&flag] { flag = true; });
        };
        QElapsedTimer timer;
        timer.start();
        const FirmwareRestoreTool::Outcome outcome = FirmwareRestoreTool::run(setup, progress, &flag);
        if (stopper.joinable())
            stopper.join();
        QCOMPARE(outcome.code, code);
        QCOMPARE(reached, 70);
        // Ended within the grace (and the kill), not when the tool chose.
        QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
    }

    // The repair's restore of a device of the real backend in recovery
    // mode: the tool runs on the unpacked firmware for that device (deep
    // repair erases), its progress and end are the run's, Stop ends it.
    void throughTheRestoreEngine_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<int>("code");
        QTest::newRow("success") << QStringLiteral("success") << false << 0;
        QTest::newRow("failure") << QStringLiteral("failure") << false << int(FirmwareRestoreTool::Failed);
        QTest::newRow("stop") << QStringLiteral("hang") << true << int(FirmwareRestoreTool::Stopped);
    }
    void throughTheRestoreEngine()
    {
        QFETCH(QString, mode);
        QFETCH(bool, stop);
        QFETCH(int, code);
        IOSDeviceManager *manager = IOSDeviceManager::shareManager();
        LibimobiledeviceBackend *real = manager->realBackend();
        QVERIFY(real);
        static RecoveryLinkDouble *bus = nullptr;
        if (!bus) {
            auto link = std::make_unique<RecoveryLinkDouble>();
            bus = link.get();
            real->setRecoveryModeLink(std::move(link));
            LibimobiledeviceBackend::Timeouts timeouts;
            timeouts.pollMs = 50;
            real->setTimeouts(timeouts);
            manager->startDeviceListener();
        }
        bus->setDevices({{0x1A2B, false, QString(), QString()}});
        const QString identify = QStringLiteral("ecid-0000000000001a2b");
        QTRY_VERIFY_WITH_TIMEOUT(manager->deviceWithIdentify(identify)
                && manager->deviceWithIdentify(identify)->deviceState() == DeviceStateRecovery,
            10000);

        standIn(mode);
        QKRestoreManager::setRestoreProgram(QStringLiteral(KOVAMIR_RESTORE_STANDIN));
        const QString firmware = m_dir.filePath(QStringLiteral("unpacked"));
        QDir().mkpath(firmware);
        QFile manifest(firmware + QStringLiteral("/BuildManifest.plist"));
        QVERIFY(manifest.open(QIODevice::WriteOnly));
        manifest.close();
        std::thread restore(
            [firmware, identify] { QKRestoreManager::startRepairSystem(firmware, true, identify); });
        QList<int> percents;
        const int result = QKRestoreManager::getRootProgress(
            [&percents, stop](int percent) {
                percents << percent;
                if (stop && percent >= 70)
                    QKRestoreManager::stopRepairSystem();
            },
            nullptr);
        restore.join();
        QCOMPARE(result, code);
        QCOMPARE(givenArguments(),
            QStringList({QStringLiteral("--no-input"), QStringLiteral("--plain-progress"),
                QStringLiteral("--erase"), QStringLiteral("--ecid"), QStringLiteral("0x1a2b"), firmware}));
        QVERIFY(!percents.isEmpty());
        QCOMPARE(percents.last(), code == 0 ? 100 : 70);
        QFile log(QKRestoreManager::repairLogPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
        QCOMPARE(QString::fromUtf8(lines.last()),
            code == 0 ? QStringLiteral("DONE") : QStringLiteral("ERROR: %1").arg(code));
    }

    void missingTool()
    {
        FirmwareRestoreTool::Setup setup = standIn(QStringLiteral("success"));
        setup.program = m_dir.filePath(QStringLiteral("no-such-tool"));
        QCOMPARE(FirmwareRestoreTool::run(setup, {}, nullptr).code, int(FirmwareRestoreTool::ToolMissing));
    }

    // Debian's idevicerestore takes the argument list and, with no device
    // in recovery mode here, fails with its own words.
    void debianToolWithoutDevice()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("idevicerestore")).isEmpty())
            QSKIP("idevicerestore is not installed");
        QTemporaryDir home;
        qputenv("HOME", home.path().toUtf8());
        FirmwareRestoreTool::Setup setup;
        setup.firmware = m_dir.path();
        setup.ecid = 0x1234;
        setup.silenceMs = 60000;
        const FirmwareRestoreTool::Outcome outcome = FirmwareRestoreTool::run(setup, {}, nullptr);
        QCOMPARE(outcome.code, int(FirmwareRestoreTool::Failed));
        QVERIFY2(outcome.message.contains(QStringLiteral("device")), qPrintable(outcome.message));
    }
};

QTEST_GUILESS_MAIN(tst_FirmwareTool)
#include "tst_firmwaretool.moc"
