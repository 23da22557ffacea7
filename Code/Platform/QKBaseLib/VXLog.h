#pragma once

#include <QString>

#include <memory>

// The application's one log file. writeData takes preformatted text; each call
// becomes whole lines (a newline is added when missing). Safe from any thread;
// writing to disk happens on a writer thread, so callers never wait on the disk.
// Every line starts with the local time "yyyy-MM-dd HH:mm:ss.zzz ". Lines
// written before setLogPath() wait and go to the file once it is set.
// Passwords, keys, tokens and backup passcodes are never passed to it.
class VXLog
{
public:
    static VXLog *shared();

    // The folder the log lives in; the file is "<folder>/Kovamir.log".
    void setLogPath(const QString &folder);
    // Path of the log file (empty before setLogPath).
    QString logPath() const;
    void writeData(const QString &text);
    // Waits until every line written so far is on disk.
    void flush();

    ~VXLog();

private:
    VXLog();
    struct Private;
    std::unique_ptr<Private> d;
};
