#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Starts the loopback device program (kovamir-loopback-device) on a Unix
// socket in a temporary folder of its own, and stops it when it goes out of
// scope (it also stops by itself when the test process dies: it runs with
// --exit-with-stdin). A test target that uses it defines
// KOVAMIR_LOOPBACK_DEVICE_PATH as the program's path:
//   target_compile_definitions(tst_x PRIVATE
//     KOVAMIR_LOOPBACK_DEVICE_PATH="$<TARGET_FILE:kovamir-loopback-device>")
//   add_dependencies(tst_x kovamir-loopback-device)
//
//   LoopbackDeviceProcess loopback;
//   QVERIFY(loopback.start({"--devices", devicesFolder, "--poll-ms", "50"}));
//   qputenv("USBMUXD_SOCKET_ADDRESS", loopback.address().toUtf8()); // libusbmuxd in-process
//   loopback.run("ideviceinfo", {"-k", "DeviceName"}) // a client with its own HOME
class LoopbackDeviceProcess
{
public:
    struct Run
    {
        int exitCode = -1;
        QString output; // stdout and stderr together
    };

    LoopbackDeviceProcess() { m_process.setProcessChannelMode(QProcess::SeparateChannels); }
    ~LoopbackDeviceProcess() { stop(); }

    // Starts the program with the given options after --socket; false (and
    // the reason in errorText()) when it does not report ready in time.
    bool start(const QStringList &options, int timeoutMs = 20000)
    {
        if (!m_folder.isValid())
            return false;
        QDir(m_folder.path()).mkpath(QStringLiteral("home"));
        m_process.setProgram(QStringLiteral(KOVAMIR_LOOPBACK_DEVICE_PATH));
        m_process.setArguments(
            QStringList {QStringLiteral("--socket"), socketPath(), QStringLiteral("--exit-with-stdin")}
            + options);
        m_process.start();
        if (!m_process.waitForStarted(timeoutMs))
            return false;
        QDeadlineTimer deadline(timeoutMs);
        while (!m_ready.contains('\n') && !deadline.hasExpired() && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
            m_ready += m_process.readAllStandardOutput();
        }
        if (!m_ready.startsWith("ready ")) {
            m_process.kill();
            m_process.waitForFinished(5000);
            return false;
        }
        m_address = QString::fromUtf8(m_ready.mid(6).trimmed());
        return true;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    // The value of USBMUXD_SOCKET_ADDRESS that reaches the device.
    QString address() const { return m_address; }
    QString socketPath() const { return m_folder.filePath(QStringLiteral("mux.sock")); }
    // What the program wrote to stderr so far.
    QString errorText() { return QString::fromUtf8(m_process.readAllStandardError()); }

    // The environment of a client: the loopback address, and a home folder
    // of its own so that nothing of the user's is read or written.
    QProcessEnvironment clientEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("USBMUXD_SOCKET_ADDRESS"), m_address);
        env.insert(QStringLiteral("HOME"), m_folder.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(QStringLiteral("home/.config")));
        return env;
    }

    // Runs a client program (e.g. Debian's ideviceinfo) against the device.
    Run run(const QString &program, const QStringList &arguments, int timeoutMs = 60000) const
    {
        QProcess client;
        client.setProcessEnvironment(clientEnvironment());
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(program, arguments);
        Run result;
        if (!client.waitForFinished(timeoutMs)) {
            client.kill();
            client.waitForFinished(5000);
            result.output = QString::fromUtf8(client.readAll()) + QStringLiteral("\n[timed out]");
            return result;
        }
        result.exitCode = client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
        result.output = QString::fromUtf8(client.readAll());
        return result;
    }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    QByteArray m_ready;
    QString m_address;
};
