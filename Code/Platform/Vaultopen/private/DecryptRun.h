#pragma once

#include "../IDecryptCallback.h"
#include "../VaultKeyBag.h"
#include "SecureBytes.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// One decryption from StartDecrypt to OnEnd. exec() runs on the run's own
// thread and makes every callback report; files are decrypted by a bounded
// set of worker threads that only touch counters and flags.
class DecryptRun
{
public:
    DecryptRun(
        void *handle, QString source, QString destination, SecureBytes password, IDecryptCallback *callback);
    ~DecryptRun();

    // Called once right before OnEnd, so a stop for this handle is ignored from then on.
    void setFinishedHook(std::function<void()> hook) { m_finishedHook = std::move(hook); }
    void exec();
    void stop();

    static int workerCount();

private:
    struct Job
    {
        QString fileID;
        QString displayName;
        QByteArray encryptionKey;
        qint64 size = 0; // as recorded; -1 when unknown
        bool regular = false; // the record is a regular file's
    };
    enum Written : char { NotWritten = 0, WrittenHashed = 1, WrittenFlat = 2 };
    enum class Source { Absent, Regular, Folder, Refused };

    bool run();
    bool fail(const QString &message);
    // A file that could not be decrypted whole: logged at once, reported at
    // the end; the run goes on.
    void noteFileError(const QString &name, const QString &reason);
    QString fileErrorReport() const;
    // The backup's file at relative: a regular file inside the backup (a
    // link is followed only while it stays inside), nothing, a folder, or
    // something that may not be read.
    Source sourceFile(const QString &relative, QString *path) const;
    bool stopped() const { return m_stop.load(std::memory_order_relaxed); }
    bool loadKeyBag(QByteArray *manifestKey, QByteArray *manifestPlist);
    bool decryptManifestDb(const QByteArray &manifestKey);
    bool readManifestDb();
    bool readManifestMbdb();
    bool processFiles();
    void worker();
    bool processJob(size_t index);
    // Where the job's content is: Regular with its path and layout, Absent
    // when the backup holds none, Refused with a reason when it holds
    // something that cannot be the file's content.
    Source locateJob(const Job &job, QString *path, bool *hashed, QString *reason) const;
    // After a whole decryption or copy of written bytes: false with a reason
    // when the content is shorter than its record says.
    static bool checkLength(const Job &job, qint64 written, QString *reason);
    bool ensureHashFolder(const QString &name);
    bool copyTopFile(const QString &name);
    bool writeManifestPlist(const QByteArray &manifestPlist);
    void removePartialOutput();
    void addDone(qint64 bytes);
    void reportProgress(bool force);

    void *m_handle;
    QString m_source;
    QString m_destination;
    SecureBytes m_password;
    IDecryptCallback *m_callback;
    std::function<void()> m_finishedHook;

    VaultKeyBag m_keyBag;
    std::vector<Job> m_jobs;
    std::unique_ptr<std::atomic<char>[]> m_written;
    QStringList m_topFilesWritten;
    QStringList m_foldersCreated;
    QStringList m_destinationsCreated; // the destination and parents this run made, deepest first
    QStringList m_fileErrors; // guarded by m_mutex while workers run
    std::mutex m_folderMutex;
    QSet<QString> m_foldersReady;

    bool m_destinationChecked = false; // only then may a failed run tidy the destination
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_failed {false};
    std::atomic<size_t> m_nextJob {0};
    std::atomic<int> m_workersRunning {0};
    std::atomic<quint64> m_done {0};
    std::atomic<quint64> m_bytesWritten {0}; // content of the backup's files really written
    std::atomic<int> m_filesWritten {0};
    quint64 m_total = 1;
    quint64 m_lastReported = ~quint64(0);
    std::mutex m_mutex;
    std::condition_variable m_wake;
    QString m_error; // first failure of a worker, guarded by m_mutex
};
