#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// A firmware restore by Debian's idevicerestore, run as a child process
// (an argument list, never a shell) and followed through its plain progress
// lines until it ends. Blocking; meant for a background thread.
class FirmwareRestoreTool
{
public:
    // How a run ended besides success (0); the restore log's "ERROR: <n>".
    enum Code {
        ToolMissing = -5, // the program could not be started
        Stopped = -6, // Stop asked: the tool was ended
        Hung = -7, // the tool said nothing for too long, or ran past its bound
        Crashed = -8, // the tool died from a signal
        Unreadable = -9, // the tool ended "successfully" without saying it restored
        Failed = -10, // the tool ended with an error of its own
    };

    struct Setup
    {
        QString program = QStringLiteral("idevicerestore");
        QString firmware; // an .ipsw file or the folder it was unpacked into
        bool erase = false; // deep repair: a full restore that erases the user data
        quint64 ecid = 0; // the device; 0 lets the tool take the one connected
        int silenceMs = 15 * 60 * 1000; // no output for this long: hung
        int totalMs = 3 * 60 * 60 * 1000; // the whole run
        int stopGraceMs = 10000; // from the request to end to the kill
    };

    struct Outcome
    {
        int code = 0; // 0 restored, else a Code
        QString message; // the tool's own last error line, or what went wrong
    };

    // The arguments the tool is run with.
    static QStringList arguments(const Setup &setup);
    // Runs the tool to its end. progress gets 0..99 as the tool reports its
    // steps, never going back; stop is read while it runs (may be null).
    static Outcome run(
        const Setup &setup, const std::function<void(int)> &progress, const std::atomic<bool> *stop);
};
