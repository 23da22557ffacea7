#pragma once

#include <QString>
#include <QtGlobal>

class QKDownloadObj;

// What the resumable downloader reports to its owner, on the GUI thread.
class QKDownloadDelegate
{
public:
    virtual ~QKDownloadDelegate() = default;
    // The response was accepted and the side file is open; bytes follow.
    virtual void QKDownloadObjectStart(QKDownloadObj * /*downloader*/) { }
    // cancelDownload has run.
    virtual void QKDownloadObjectStop(QKDownloadObj * /*downloader*/) { }
    // Declared for owners; the downloader does not send it.
    virtual void QKDownloadObjectRequestFailedWithType(QKDownloadObj * /*downloader*/, qint64 /*type*/) { }
    // The file is complete at path.
    virtual void QKDownloadObjectDownloadCompletion(QKDownloadObj * /*downloader*/, const QString & /*path*/)
    { }
    // The transfer ended with an error: -1 connection lost, no network or
    // unknown host; 0 timed out; 1 anything else (a refused answer included).
    virtual void QKDownloadObjectWithNetWorkState(QKDownloadObj * /*downloader*/, qint64 /*state*/) { }
    // Preparing the side file failed: 0 its folder could not be created, 1
    // the file could not be created, 2 the folder is not writable.
    virtual void QKDownloadObjectWithCreateFileEvent(QKDownloadObj * /*downloader*/, qint64 /*event*/) { }
    // The volume lacks space; text is the shortfall as a file size.
    virtual void QKDownloadObjectInsufficientDiskSpace(
        QKDownloadObj * /*downloader*/, const QString & /*text*/)
    { }
    // Progress after a written chunk.
    virtual void QKDownloadObjectCurrentLengthTotalLength(
        QKDownloadObj * /*downloader*/, qint64 /*current*/, qint64 /*total*/)
    { }
};
