/*
 * Runs one decryption of a backup folder at a time through a handle-based library and brings its
 * reports to a delegate on the GUI thread. startDescrpt numbers the run, stores the delegate set
 * at that moment and starts the library; the run's callback object then enters through the runDid
 * methods, which queue each report with post. runDidEnd frees the slot for the next start and
 * queues the removal of the run's entries behind its last report. One mutex guards the run state,
 * because starts, stops and reports can come from different threads.
 */
#include "iTunesBackUpDecrypt.h"

#include "CDecryptCallback.h"

#include "Vaultopen/VaultDecrypt.h"
#include "Foundation/Dispatch.h"
#include "Foundation/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

iTunesBackUpDecrypt::iTunesBackUpDecrypt() = default;

iTunesBackUpDecrypt *iTunesBackUpDecrypt::shareManager()
{
    // Lives for the whole process on the GUI thread, where its reports are
    // delivered.
    static iTunesBackUpDecrypt *const instance = [] {
        auto *wrapper = new iTunesBackUpDecrypt;
        // A first call from a worker thread would otherwise leave the object belonging to that
        // thread.
        if (QCoreApplication *app = QCoreApplication::instance())
            wrapper->moveToThread(app->thread());
        return wrapper;
    }();
    return instance;
}

void iTunesBackUpDecrypt::setDelegate(QObject *object, iTunesBackUpDecryptDelegate *delegate)
{
    QMutexLocker lock(&m_mutex);
    m_delegate.set(object, delegate);
}

iTunesBackUpDecryptDelegate *iTunesBackUpDecrypt::delegate() const
{
    QMutexLocker lock(&m_mutex);
    return m_delegate.get();
}

bool iTunesBackUpDecrypt::isDescrypt(const QString &path) const
{
    if (!QFileInfo(path).isDir())
        return false;
    const QString manifest = path + QStringLiteral("/Manifest.plist");
    if (!QFileInfo(manifest).isFile())
        return false;
    // A property list that is no map, or lacks the key, gives an invalid value here. The type test
    // below then answers false, as it does for a number or a string in that place.
    const QVariant value = PropertyList::readFile(manifest).toMap().value(QStringLiteral("IsEncrypted"));
    return value.typeId() == QMetaType::Bool && value.toBool();
}

qint32 iTunesBackUpDecrypt::startDescrpt(
    const QString &srcPath, const QString &dstPath, const QByteArray &password)
{
    if (!QFileInfo(srcPath).isDir())
        return -1;
    if (!isDescrypt(srcPath))
        return 0;
    if (password.isEmpty())
        return -1;
    quint64 run = 0;
    {
        QMutexLocker lock(&m_mutex);
        if (m_running)
            return -1;
        run = ++m_runCounter;
        m_running = true;
        m_currentRun = run;
        // The run keeps its own copy, so a setDelegate during the run takes effect only for the
        // next one. All of this is recorded before the library is called, because reports may come
        // before that call returns.
        m_runDelegates.insert(run, m_delegate);
    }
    if (!QFileInfo(dstPath).isDir())
        QDir().mkpath(dstPath);
    auto *callback = new CDecryptCallback(this, run);
    const QByteArray source = QFile::encodeName(srcPath);
    const QByteArray destination = QFile::encodeName(dstPath);
    void *handle = StartDecryptBytes(
        source.constData(), destination.constData(), password.constData(), size_t(password.size()), callback);
    // Locked only after the library call: QMutex is not recursive, and a report made from inside
    // that call takes the same mutex in runDidEnd.
    QMutexLocker lock(&m_mutex);
    if (!handle) {
        // Nothing runs: the library has already ended the run (and freed the
        // callback); its reports are not passed on.
        m_mutedRuns.insert(run);
        if (m_currentRun == run) {
            m_running = false;
            m_currentRun = 0;
        }
        return -1;
    }
    // A short run can end before its handle arrives here. Storing the handle then would leave a
    // stale one that runDidEnd no longer clears.
    if (m_currentRun == run && m_running)
        m_descryptHd = handle;
    return 0;
}

void iTunesBackUpDecrypt::stopDescrpt()
{
    void *handle = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        // Copied under the lock but used outside it, so that a stop which reports back at once can
        // take the mutex.
        handle = m_descryptHd;
    }
    // A handle that has ended meanwhile is ignored by the library.
    if (handle)
        StopDecrypt(handle);
}

bool iTunesBackUpDecrypt::isRunning() const
{
    QMutexLocker lock(&m_mutex);
    return m_running;
}

void iTunesBackUpDecrypt::post(quint64 run, std::function<void(iTunesBackUpDecryptDelegate *)> fn)
{
    Dispatch::toMain(this, [this, run, fn = std::move(fn)] {
        WeakDelegate<iTunesBackUpDecryptDelegate> delegate;
        {
            QMutexLocker lock(&m_mutex);
            if (m_mutedRuns.contains(run))
                return;
            delegate = m_runDelegates.value(run);
        }
        // The lock is released by now, so the receiver may call isRunning or startDescrpt from its
        // report.
        if (iTunesBackUpDecryptDelegate *receiver = delegate.get())
            fn(receiver);
    });
}

void iTunesBackUpDecrypt::runDidBegin(quint64 run)
{
    post(run, [](iTunesBackUpDecryptDelegate *d) { d->iTunesBackUpDecryptDidBegin(); });
}

void iTunesBackUpDecrypt::runDidProgress(quint64 run, quint64 done, quint64 total)
{
    // 50 of 200 gives 25; an unknown total of 0 gives 0 instead of a division by zero.
    const float percent = total > 0 ? float(double(done) / double(total) * 100.0) : 0.0f;
    post(run, [percent](iTunesBackUpDecryptDelegate *d) { d->iTunesBackUpDecryptProgress(percent); });
}

void iTunesBackUpDecrypt::runDidError(quint64 run, const QString &message)
{
    post(run, [message](iTunesBackUpDecryptDelegate *d) { d->iTunesBackUpDecryptError(message); });
}

void iTunesBackUpDecrypt::runDidEnd(quint64 run, bool ok)
{
    {
        QMutexLocker lock(&m_mutex);
        // Cleared before the end report is queued, so a delegate can start the next run from that
        // report.
        if (m_currentRun == run) {
            m_running = false;
            m_currentRun = 0;
            m_descryptHd = nullptr;
        }
    }
    post(run, [ok](iTunesBackUpDecryptDelegate *d) {
        if (ok)
            d->iTunesBackUpDecryptSuccess();
        else
            d->iTunesBackUpDecryptDidStop();
    });
    // The run's bookkeeping goes once its end has been delivered.
    Dispatch::toMain(this, [this, run] {
        {
            QMutexLocker lock(&m_mutex);
            m_runDelegates.remove(run);
            m_mutedRuns.remove(run);
        }
        Q_EMIT runEnded();
    });
}
