#pragma once

#include "QKDownloadDelegate.h"

#include "Foundation/WeakDelegate.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QFile;
class QNetworkAccessManager;

// Downloads one file over HTTP(S) into a folder and resumes an interrupted
// download from the bytes already on disk. The bytes go into a side file (the
// final name with ".download" added) that is renamed when the whole file has
// arrived. Lives on the GUI thread; every report comes there.
class QKDownloadObj : public QObject
{
    Q_OBJECT
public:
    // savePath: the final file's path, or the folder it goes into.
    QKDownloadObj(const QString &urlString, const QString &savePath, QObject *parent = nullptr);
    ~QKDownloadObj() override;

    void startDownload();
    // Stops reading until startDownload is called again.
    void pauseDownload();
    void cancelDownload();

    qint64 currentLength() const { return m_currentLength; }
    qint64 totalLength() const { return m_totalLength; }
    QString urlString() const { return m_urlString; }
    QString savePath() const { return m_savePath; }
    bool isStartDownload() const { return m_isStartDownload; }
    QKDownloadDelegate *delegate() const { return m_delegate.get(); }
    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    void setDelegate(QObject *object, QKDownloadDelegate *delegate) { m_delegate.set(object, delegate); }
    QFile *fileHandle() const { return m_fileHandle; }
    QNetworkAccessManager *session() const { return m_session; }
    QNetworkReply *downloadTask() const { return m_downloadTask; }

    // The SHA-1 (hex) the firmware catalogue gives for this file. A final
    // file found at the start counts as complete only when it matches;
    // otherwise it is downloaded again.
    void setExpectedSHA1(const QString &sha1) { m_expectedSHA1 = sha1.toLower(); }
    QString expectedSHA1() const { return m_expectedSHA1; }

    // Free bytes of the volume holding a folder (tests inject a figure;
    // default: the volume's available bytes, 0 when unreadable).
    void setFreeSpaceFunction(std::function<qint64(const QString &folder)> function);
    // Time without any byte after which the transfer counts as timed out.
    void setTransferTimeout(int msecs) { m_transferTimeout = msecs; }

    // The file name an address gives: its last path component when that is
    // one safe name (no separators, no leading dot, no control characters),
    // else empty.
    static QString safeFileName(const QString &urlString);
    static QString fileSizeText(qint64 bytes);

private:
    void prepareTask();
    void createTask();
    void handleResponse();
    void readChunks();
    void taskFinished();
    void reportEvent(qint64 event);
    void reportNetworkState(qint64 state);
    bool diskSpaceEnough();
    qint64 freeSpace(const QString &folder) const;
    void dropTask();
    QString sideFolder() const;

    QString m_urlString;
    QString m_savePath;
    QString m_finalPath;
    QString m_expectedSHA1;
    bool m_isStartDownload = false;
    bool m_paused = false;
    bool m_responseHandled = false;
    bool m_finishPending = false;
    bool m_refused = false; // the answer was refused; the task ends with that report
    bool m_checking = false; // an existing final file is being checked
    quint64 m_generation = 0; // stale checks are dropped
    qint64 m_currentLength = 0;
    qint64 m_totalLength = 0;
    qint64 m_answerEnd = -1; // where the current answer's body ends in the file (-1 unknown)
    int m_transferTimeout = 60000;
    QFile *m_fileHandle = nullptr;
    QNetworkAccessManager *m_session = nullptr;
    QPointer<QNetworkReply> m_downloadTask;
    WeakDelegate<QKDownloadDelegate> m_delegate;
    std::function<qint64(const QString &)> m_freeSpace;
};
