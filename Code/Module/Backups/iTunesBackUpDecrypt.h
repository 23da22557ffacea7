#pragma once

#include "iTunesBackUpDecryptDelegate.h"

#include "Foundation/WeakDelegate.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class CDecryptCallback;

// The process-wide wrapper of the decryption library: tests whether a backup
// folder is encrypted, starts one decryption at a time, stops it, and passes
// the library's reports on to the delegate that was set when the run started.
//
// Every run has its own callback object (CDecryptCallback) that carries the
// run's number and its delegate; the object frees itself when the library's
// end report has been handled. A new start is refused until the running
// decryption has sent its end report, so no run ever receives another run's
// reports. The reports come on the library's thread and are passed to the
// delegate on the GUI thread, in their order.
class iTunesBackUpDecrypt : public QObject
{
    Q_OBJECT
public:
    static iTunesBackUpDecrypt *shareManager();

    template <typename T> void setDelegate(T *delegate)
    {
        QMutexLocker lock(&m_mutex);
        m_delegate.set(delegate);
    }
    void setDelegate(QObject *object, iTunesBackUpDecryptDelegate *delegate);
    iTunesBackUpDecryptDelegate *delegate() const;

    // Yes when path is a folder holding "Manifest.plist" whose "IsEncrypted"
    // is true.
    bool isDescrypt(const QString &path) const;
    // -1: the source is not a folder, the password is empty, a decryption
    // still runs, or the library started nothing. 0 without a start: the
    // folder is not encrypted. 0 with a start: reports follow (isRunning()).
    // The destination is made with its missing parents. The password bytes
    // are handed to the library as they are; the caller clears its copy.
    qint32 startDescrpt(const QString &srcPath, const QString &dstPath, const QByteArray &password);
    // Asks the running decryption to stop; it then ends with a stop report.
    void stopDescrpt();
    // A decryption has started and its end report has not come yet.
    bool isRunning() const;

Q_SIGNALS:
    // A run's end report has been handled (GUI thread), whoever its delegate was.
    void runEnded();

public:
    // Called by a run's callback object on the library's thread.
    void runDidBegin(quint64 run);
    void runDidProgress(quint64 run, quint64 done, quint64 total);
    void runDidError(quint64 run, const QString &message);
    void runDidEnd(quint64 run, bool ok);

private:
    iTunesBackUpDecrypt();
    // Runs fn with the run's delegate on the GUI thread.
    void post(quint64 run, std::function<void(iTunesBackUpDecryptDelegate *)> fn);

    mutable QMutex m_mutex; // guards everything below
    WeakDelegate<iTunesBackUpDecryptDelegate> m_delegate;
    void *m_descryptHd = nullptr;
    quint64 m_runCounter = 0;
    quint64 m_currentRun = 0; // 0: none
    bool m_running = false;
    // The delegate of each run that has not ended yet, by run number.
    QHash<quint64, WeakDelegate<iTunesBackUpDecryptDelegate>> m_runDelegates;
    // Runs whose reports are dropped (the library started nothing).
    QSet<quint64> m_mutedRuns;
};
