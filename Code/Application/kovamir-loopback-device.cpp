// kovamir-loopback-device: serves simulated device folders over the real
// protocols of a USB-connected device, on a Unix socket or a port of
// 127.0.0.1. Point a client at it with USBMUXD_SOCKET_ADDRESS=<the address it
// prints>. It prints "ready <address>" once it listens and runs until it gets
// SIGTERM or SIGINT (or, with --exit-with-stdin, until its input closes).

#include "Handsetlink/SimulatedDeviceBackend.h"
#include "QKBaseLib/VXLog.h"

#include "LoopbackDevice/LoopbackDeviceServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

// Carries a stop request from a signal handler or the stdin thread into the Qt event loop: [1] is
// written, [0] is watched. Both ends stay -1 until main() creates the pipe, so nothing may call
// onSignal() before then.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, where Qt calls and stdio are not allowed but write() is. The byte's
// value means nothing; the pipe turning readable is the message. The stdin thread calls it too,
// with 0.
void onSignal(int)
{
    const char byte = 1;
    // A handler has no way to report a failed write, so the result is only named to keep the
    // compiler quiet.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

// Returns 2 for bad options or an unusable device folder, 1 when listening or the pipe fails, and
// otherwise the event loop's code. Devices are set up before the server listens.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kovamir-loopback-device"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves simulated device folders over the real device protocols (usbmuxd, lockdownd, services)."));
    parser.addHelpOption();
    const QCommandLineOption socketOption(
        QStringLiteral("socket"), QStringLiteral("Listen on this Unix socket path."), QStringLiteral("path"));
    const QCommandLineOption portOption(QStringLiteral("port"),
        QStringLiteral("Listen on this port of 127.0.0.1 (0: any free port)."), QStringLiteral("port"));
    const QCommandLineOption devicesOption(QStringLiteral("devices"),
        QStringLiteral("Watch this folder of device folders: a folder that appears connects, one that goes "
                       "(or whose device.json says \"connected\": false) disconnects."),
        QStringLiteral("folder"));
    const QCommandLineOption deviceOption(QStringLiteral("device"),
        QStringLiteral("Connect this device folder (may be given more than once)."),
        QStringLiteral("folder"));
    const QCommandLineOption pollOption(QStringLiteral("poll-ms"),
        QStringLiteral("How often the watched folder is looked at (default 1000)."), QStringLiteral("msecs"));
    const QCommandLineOption idleOption(QStringLiteral("idle-timeout-ms"),
        QStringLiteral("How long a connection waits for the host (default 60000)."), QStringLiteral("msecs"));
    const QCommandLineOption logOption(
        QStringLiteral("log"), QStringLiteral("Write the log into this folder."), QStringLiteral("folder"));
    const QCommandLineOption stdinOption(
        QStringLiteral("exit-with-stdin"), QStringLiteral("Stop when standard input closes."));
    parser.addOptions({socketOption, portOption, devicesOption, deviceOption, pollOption, idleOption,
        logOption, stdinOption});
    // Handles --help and unknown options by ending the process itself, so the code below sees only
    // options that parsed.
    parser.process(app);

    // Equality rejects both wrong cases at once: neither option given, or both.
    if (parser.isSet(socketOption) == parser.isSet(portOption)) {
        std::fprintf(stderr, "kovamir-loopback-device: give either --socket or --port\n");
        return 2;
    }
    if (parser.isSet(logOption))
        VXLog::shared()->setLogPath(parser.value(logOption));

    LoopbackDeviceServer server;
    SimulatedDeviceBackend *backend = server.backend();
    if (parser.isSet(pollOption))
        backend->setPollInterval(parser.value(pollOption).toInt());
    if (parser.isSet(idleOption))
        server.setIdleTimeout(parser.value(idleOption).toInt());
    for (const QString &folder : parser.values(deviceOption)) {
        if (!backend->connect(folder)) {
            std::fprintf(
                stderr, "kovamir-loopback-device: %s holds no usable device.json\n", qPrintable(folder));
            return 2;
        }
    }
    if (parser.isSet(devicesOption)) {
        backend->setWatchFolder(parser.value(devicesOption));
        // Looks once right now, so folders that already exist need not wait for the first poll
        // interval.
        backend->pollWatchFolder();
    }

    QString error;
    // Exactly one of the two options is set here, so no --socket means --port.
    const bool listening = parser.isSet(socketOption)
        ? server.listenUnix(parser.value(socketOption), &error)
        : server.listenTcp(quint16(parser.value(portOption).toUInt()), &error);
    if (!listening) {
        std::fprintf(stderr, "kovamir-loopback-device: %s\n", qPrintable(error));
        return 1;
    }

    if (::pipe(g_signalPipe) != 0)
        return 1;
    // The byte is never read back: the first activation already ends the loop.
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    // Installed only once the pipe exists. A signal that arrives before exec() is not lost,
    // because its byte waits in the pipe.
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    if (parser.isSet(stdinOption)) {
        // read() blocks, so it gets its own thread, detached because nothing could wake it for a
        // join. Input is thrown away; 0 (closed) or -1 (error) ends the loop and takes the same
        // path as a signal.
        std::thread([] {
            char buffer[256];
            while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) { }
            onSignal(0);
        }).detach();
    }

    std::printf("ready %s\n", qPrintable(server.address()));
    // Standard output is fully buffered when it is a pipe, so without the flush a parent process
    // would wait for the ready line.
    std::fflush(stdout);
    const int code = app.exec();
    server.stop();
    return code;
}
