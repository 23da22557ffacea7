#pragma once

#include "LoopbackDeviceProcess.h"
#include "RecoveryLinkDouble.h"

#include "Handsetlink/IOSDeviceManager.h"
#include "Handsetlink/LibimobiledeviceBackend.h"
#include "Handsetlink/SimulatedDeviceBackend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <usbmuxd.h>

// The backend a device test's devices are found through. By default the
// simulated backend reads the test's device folders in this process. With
// KOVAMIR_TEST_DEVICES=real (CTest registers such a second run of a test as
// <test>_real, see kovamir_test_real_run) a loopback device program,
// started here on a socket of its own, serves the same folders over the real
// protocols and the devices are those the libimobiledevice backend finds
// through it, so the same test crosses usbmuxd, lockdownd, the backup
// service and AFC. A target that includes this defines
// KOVAMIR_LOOPBACK_DEVICE_PATH (kovamir_test_loopback does).
class TestDeviceBackend
{
public:
    static constexpr const char *Variable = "KOVAMIR_TEST_DEVICES";

    static bool isReal() { return qgetenv(Variable) == "real"; }

    // Plugs in the device of a folder whose device.json is written, and
    // answers it once its backend has it in the state device.json names; the
    // device already plugged in when its UDID is. Null when it does not come.
    static IOSDevicePtr connect(const QString &folder)
    {
        SimulatedDeviceBackend *simulated = IOSDeviceManager::shareManager()->simulatedBackend();
        if (!isReal())
            return simulated->connect(folder);
        IOSDeviceInfo info;
        if (!SimulatedDeviceBackend::readDeviceJson(folder, nullptr, &info) || !real().start())
            return nullptr;
        Real &r = real();
        const QString link = r.devices.filePath(info.UDID);
        if (!QFileInfo(link).isSymLink()) {
            // A device unplugged a moment ago comes back as a new one.
            if (!waitFor([&] { return !realDevice(info.UDID); }))
                return nullptr;
            if (!QFile::link(QFileInfo(folder).absoluteFilePath(), link))
                return nullptr;
            r.folders.insert(info.UDID, QFileInfo(folder).absoluteFilePath());
        }
        IOSDevicePtr device;
        waitFor([&] {
            device = realDevice(info.UDID);
            return device && device->deviceState() == info.deviceState;
        });
        return device && device->deviceState() == info.deviceState ? device : nullptr;
    }

    // Unplugs a device; false when it is not plugged in. The simulated
    // backend reports it gone at once, the real one within a poll.
    static bool disconnect(const QString &udid)
    {
        if (!isReal())
            return IOSDeviceManager::shareManager()->simulatedBackend()->disconnect(udid);
        return QFile::remove(real().devices.filePath(udid));
    }

    // The owner unlocks or trusts: the device's state changes in place
    // (device.json rewritten for the device program) and, on the real
    // backend, is waited for. False when the device does not get there.
    static bool setState(const QString &udid, qint32 state)
    {
        if (!isReal())
            return IOSDeviceManager::shareManager()->simulatedBackend()->setState(udid, state);
        const QString path = QDir(real().folders.value(udid)).filePath(QStringLiteral("device.json"));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        json.insert(QStringLiteral("state"), state);
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(json).toJson()) < 0 || !out.commit())
            return false;
        return waitFor([&] {
            const IOSDevicePtr device = realDevice(udid);
            return device && device->deviceState() == state;
        });
    }

    // Unplugs every device and waits until the backend has let them go;
    // false when one stays. On the real backend this computer also forgets
    // its pairings, so that the next test's device asks to be trusted (or
    // says it is locked) as one plugged in for the first time.
    static bool disconnectAll()
    {
        IOSDeviceManager::shareManager()->simulatedBackend()->disconnectAll();
        if (!isReal() || !real().loopback.isRunning())
            return true;
        const QDir devices(real().devices.path());
        for (const QString &name : devices.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
            QFile::remove(devices.filePath(name));
        const bool gone
            = waitFor([] { return IOSDeviceManager::shareManager()->realBackend()->devices().isEmpty(); });
        for (const QString &udid : real().folders.keys())
            usbmuxd_delete_pair_record(udid.toUtf8().constData());
        return gone;
    }

    // Before anything starts the device listener: on the real backend the
    // device program runs and the backend is pointed at it.
    static bool prepare() { return !isReal() || real().start(); }

    // The backup password the device holds now (the password while one is
    // set); false when the device is unknown.
    static bool passwordState(const QString &udid, bool *encrypted, QString *password)
    {
        if (!isReal())
            return IOSDeviceManager::shareManager()->simulatedBackend()->backupPasswordState(
                udid, encrypted, password);
        // The device program keeps it in its folder, as the simulated device
        // does across processes: its own account when written after device.json.
        const QString folder = real().folders.value(udid);
        if (folder.isEmpty())
            return false;
        const QFileInfo state(QDir(folder).filePath(QStringLiteral("password-state.json")));
        const QFileInfo description(QDir(folder).filePath(QStringLiteral("device.json")));
        QFile file(state.isFile() && state.lastModified() > description.lastModified()
                ? state.filePath()
                : description.filePath());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        *encrypted = object.value(QLatin1String("backupEncrypted")).toBool();
        *password = *encrypted ? object.value(QLatin1String("backupPassword")).toString() : QString();
        return true;
    }

    // The real backend's device of that UDID, null when it has none.
    static IOSDevicePtr realDevice(const QString &udid)
    {
        LibimobiledeviceBackend *backend = IOSDeviceManager::shareManager()->realBackend();
        if (!backend)
            return nullptr;
        for (const IOSDevicePtr &device : backend->devices()) {
            if (device->UDID() == udid)
                return device;
        }
        return nullptr;
    }

private:
    struct Real
    {
        QTemporaryDir devices; // the folder the device program watches: links to the tests' folders
        LoopbackDeviceProcess loopback;
        QHash<QString, QString> folders; // by UDID
        bool failed = false;

        bool start()
        {
            if (loopback.isRunning())
                return true;
            LibimobiledeviceBackend *backend = IOSDeviceManager::shareManager()->realBackend();
            if (failed || !backend) {
                qWarning("real devices are off: run with KOVAMIR_REAL_DEVICES=1");
                return false;
            }
            // As in the application: a device that hangs up fails the write.
            std::signal(SIGPIPE, SIG_IGN);
            if (!loopback.start({QStringLiteral("--devices"), devices.path(), QStringLiteral("--poll-ms"),
                    QStringLiteral("50")})) {
                failed = true;
                qWarning("the loopback device did not start: %s", qPrintable(loopback.errorText()));
                return false;
            }
            qputenv("USBMUXD_SOCKET_ADDRESS", loopback.address().toUtf8());
            LibimobiledeviceBackend::Timeouts timeouts;
            timeouts.pollMs = 100;
            timeouts.passcodePromptMs = 20000;
            backend->setTimeouts(timeouts);
            // Never the machine's own USB bus.
            backend->setRecoveryModeLink(std::make_unique<RecoveryLinkDouble>());
            backend->start();
            // Stopped while the application object still exists.
            qAddPostRoutine([] {
                if (LibimobiledeviceBackend *real = IOSDeviceManager::shareManager()->realBackend())
                    real->stop();
                TestDeviceBackend::real().loopback.stop();
            });
            return true;
        }
    };

    static Real &real()
    {
        static Real instance;
        return instance;
    }

    template <typename Condition> static bool waitFor(Condition condition, int timeoutMs = 20000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(20);
        }
        return true;
    }
};
