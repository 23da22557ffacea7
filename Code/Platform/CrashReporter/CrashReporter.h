#pragma once

#include "Foundation/WeakDelegate.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

struct CrashReportAttachment
{
    QString fileName;
    QByteArray data;
    QString contentType;
};

// Asked for the files to send with a crash report; an empty list (or no
// delegate) sends the log archive "Log.zip".
class CrashReporterDelegate
{
public:
    virtual ~CrashReporterDelegate() = default;
    virtual QList<CrashReportAttachment> attachmentsForCrashReport() { return {}; }
};

// Notes crashes and keeps the log folder's archive for the next start.
//
// start() installs handlers for SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL.
// A handler only writes "signal <n>" into the marker file "crash.marker" of
// the crash folder (opened at start, so the handler needs nothing but
// write()), then lets the signal take its normal course. At the next start a
// non-empty marker means the last run crashed: the log folder is archived as
// "Log.zip" in the crash folder and kept. It is sent only when the user
// defaults hold an address under "CrashReportURL", once per crash.
class CrashReporter : public QObject
{
    Q_OBJECT
public:
    static CrashReporter *shared();

    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    // Off: nothing is sent even with an address configured.
    void setAutoSubmit(bool on) { m_autoSubmit = on; }

    // crashFolder empty: "<application support>/<bundle identifier>/CrashReports".
    // False when the crash folder cannot be made or the marker not opened
    // (then no handler is installed). A second call changes nothing.
    bool start(const QString &logFolder, const QString &crashFolder = QString());
    bool isStarted() const { return m_started; }

    QString crashFolder() const { return m_crashFolder; }
    QString markerPath() const;
    QString archivePath() const;
    // The last run ended in a crash (known after start).
    bool lastRunCrashed() const { return m_lastRunCrashed; }

    static QString defaultCrashFolder();

    // Writes a ZIP archive of every file below folder (paths relative to it,
    // links and the archive itself left out). False when the folder does not
    // exist or the archive cannot be written; a failed archive is removed.
    static bool zipFolder(const QString &folder, const QString &zipPath);

Q_SIGNALS:
    // The report of a crash went out (ok) or could not be sent.
    void reportSent(bool ok);

private:
    CrashReporter() = default;
    void submit();

    WeakDelegate<CrashReporterDelegate> m_delegate;
    QString m_logFolder;
    QString m_crashFolder;
    bool m_started = false;
    bool m_lastRunCrashed = false;
    bool m_autoSubmit = true;
};
