/*
 * Downloads one file into a side file, continuing from the bytes already there, and renames it to
 * its final name once complete. startDownload goes through prepareTask, which settles the paths
 * and may check an existing file's checksum, to createTask, which sends a ranged request. The
 * reply's signals then drive readChunks and taskFinished, and whichever runs first has
 * handleResponse judge the answer. m_currentLength is both the offset asked for and the count of
 * bytes in the side file, so the two must stay equal. Delegate calls may cancel the download,
 * which is why m_downloadTask is tested again after steps that can report.
 */
#include "QKDownloadObj.h"

#include "QKRestoreManager.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/DiskSpace.h"
#include "Foundation/Dispatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

namespace {

const char *const UserAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_14) AppleWebKit/605.1.15 (KHTML, "
                              "like Gecko) Version/12.0 Safari/605.1.15";
// prepareTask also reads this ending as a mark: a save path that already carries it is taken as
// the side file itself, and the final path is found by cutting it off.
const QLatin1String SideExtension(".download");

void log(const QString &text)
{
    VXLog::shared()->writeData(text);
}

// "bytes <first>-<last>/<total or *>": first and total (-1 for "*").
bool parseContentRange(const QByteArray &header, qint64 *first, qint64 *total)
{
    // "bytes 1000-4999/5000" gives first 1000 and total 5000; the last position must be present
    // but is not handed back.
    static const QRegularExpression pattern(QStringLiteral("^\\s*bytes\\s+(\\d+)-(\\d+)/(\\d+|\\*)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(header));
    if (!match.hasMatch())
        return false;
    bool ok = false;
    *first = match.captured(1).toLongLong(&ok);
    // The pattern accepts digits of any length, so a number too large for qint64 is caught here.
    if (!ok)
        return false;
    *total = match.captured(3) == QLatin1String("*") ? -1 : match.captured(3).toLongLong(&ok);
    return ok;
}

// Turns Qt's error into the delegate's state numbers. An abort counts as a time-out here because
// cancelDownload disconnects the reply before aborting it, and a refusal sets m_refused, which
// taskFinished tests before it asks this function.
qint64 networkState(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return -1;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer time-out aborts this way
        return 0;
    default:
        return 1;
    }
}

} // namespace

QKDownloadObj::QKDownloadObj(const QString &urlString, const QString &savePath, QObject *parent)
    : QObject(parent)
    , m_urlString(urlString)
    , m_savePath(savePath)
{ }

QKDownloadObj::~QKDownloadObj()
{
    // Disconnected first because abort emits finished, which would otherwise run taskFinished on
    // an object that is being destroyed.
    if (m_downloadTask) {
        m_downloadTask->disconnect(this);
        m_downloadTask->abort();
        m_downloadTask->deleteLater();
    }
    delete m_fileHandle;
    log(QStringLiteral("%1").arg(QLatin1String("-[QKDownloadObj dealloc]")));
}

void QKDownloadObj::setFreeSpaceFunction(std::function<qint64(const QString &)> function)
{
    m_freeSpace = std::move(function);
}

QString QKDownloadObj::safeFileName(const QString &urlString)
{
    // The last component as sent, decoded on its own: an encoded "/" or "\\"
    // inside it stays part of the name and refuses it.
    const QString encoded = QUrl(urlString).path(QUrl::FullyEncoded).section(QLatin1Char('/'), -1);
    // A path ending in "fw/Phone%201.ipsw" gives "Phone 1.ipsw"; a query is not part of the path
    // and drops out. A path that ends in a slash gives an empty name, which is refused below.
    const QString name = QUrl::fromPercentEncoding(encoded.toLatin1());
    // A leading dot would make a hidden file (or "." and "..").
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || name.size() > 255)
        return {};
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return {};
    }
    return name;
}

QString QKDownloadObj::fileSizeText(qint64 bytes)
{
    // Units are steps of 1000 with one decimal, so 1500000 bytes read as 1.5 MB in the system's
    // number format; a negative count shows as zero.
    return QLocale::system().formattedDataSize(qMax<qint64>(0, bytes), 1, QLocale::DataSizeSIFormat);
}

qint64 QKDownloadObj::freeSpace(const QString &folder) const
{
    if (m_freeSpace)
        return m_freeSpace(folder);
    // The lower bound of 0 matters: diskSpaceEnough compares unsigned, where a negative figure
    // would look like an enormous amount of free space.
    return qMax<qint64>(0, DiskSpace::freeBytes(folder));
}

QString QKDownloadObj::sideFolder() const
{
    return QFileInfo(m_savePath).absolutePath();
}

void QKDownloadObj::startDownload()
{
    // Stays set from here on; cancelDownload does nothing, and reports nothing, on an object that
    // was never started.
    m_isStartDownload = true;
    if (m_downloadTask) {
        if (m_paused) {
            m_paused = false;
            // Bytes that arrived during the pause wait in the reply and may bring no further
            // readyRead, so they are read here directly.
            readChunks();
            // The reply ended during the pause, and its finished signal will not come again. If
            // readChunks has just cancelled the download, taskFinished finds no task and returns.
            if (m_finishPending) {
                m_finishPending = false;
                taskFinished();
            }
        }
        return;
    }
    if (!m_checking)
        prepareTask();
}

void QKDownloadObj::pauseDownload()
{
    // The connection stays open. readChunks stops taking bytes, the reply's buffer fills to its
    // limit, and the rest waits on the network.
    m_paused = true;
}

void QKDownloadObj::cancelDownload()
{
    if (!m_isStartDownload)
        return;
    // Makes the result of a checksum still being computed stale, so it can neither report
    // completion nor start a request after the cancel.
    ++m_generation;
    m_checking = false;
    if (m_fileHandle) {
        m_fileHandle->close();
        delete m_fileHandle;
        m_fileHandle = nullptr;
    }
    if (m_downloadTask) {
        m_downloadTask->disconnect(this);
        m_downloadTask->abort();
        m_downloadTask->deleteLater();
        m_downloadTask = nullptr;
    }
    if (m_session) {
        m_session->deleteLater();
        m_session = nullptr;
    }
    // The side file stays on disk. With the length at 0, the next createTask takes the offset from
    // the file's size and resumes there.
    m_currentLength = 0;
    m_totalLength = 0;
    if (auto *d = m_delegate.get())
        d->QKDownloadObjectStop(this);
}

// Works out the final and side paths; a final file already present is
// checked against the expected checksum first.
void QKDownloadObj::prepareTask()
{
    const QUrl url(m_urlString);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        reportNetworkState(1);
        return;
    }
    // True on the first start, when the path is a folder or the final file. After that m_savePath
    // holds the side path, so a restart skips the naming and the checksum test.
    if (!m_savePath.endsWith(SideExtension)) {
        const QString name = safeFileName(m_urlString);
        if (name.isEmpty()) {
            log(QStringLiteral("refused file name in %1").arg(m_urlString));
            reportEvent(1);
            return;
        }
        // The owner passes the firmware folder; the name always stays one
        // component inside it.
        if (QFileInfo(m_savePath).fileName() != name || QFileInfo(m_savePath).isDir())
            m_savePath = QDir(m_savePath).filePath(name);
        m_finalPath = m_savePath;
        const QFileInfo existing(m_finalPath);
        // Without an expected checksum an existing file proves nothing and is fetched again. With
        // one, the hashing runs in the background, since reading a whole firmware file would block
        // the GUI thread.
        if (existing.exists() && existing.isFile() && !m_expectedSHA1.isEmpty()) {
            m_checking = true;
            const quint64 generation = ++m_generation;
            const QString path = m_finalPath;
            // The object may be deleted while the file is hashed; the guarded pointer is tested
            // back on the main thread, before any member is touched.
            QPointer<QKDownloadObj> self(this);
            Dispatch::async([self, path, generation] {
                const QString actual = QKRestoreManager::getFirmwareSHA1From(path);
                Dispatch::toMain(nullptr, [self, actual, path, generation] {
                    if (!self || self->m_generation != generation || !self->m_checking)
                        return;
                    self->m_checking = false;
                    // Both sides are lower-case hex, so a plain comparison is enough. An
                    // unreadable file gives an empty string, which does not match a checksum that
                    // is set.
                    if (actual == self->m_expectedSHA1) {
                        if (auto *d = self->m_delegate.get())
                            d->QKDownloadObjectDownloadCompletion(self, path);
                        return;
                    }
                    log(QStringLiteral(
                        "existing firmware file does not match its checksum, downloading again"));
                    // The old final file is left in place until taskFinished has a complete
                    // replacement.
                    self->m_savePath = path + SideExtension;
                    self->createTask();
                });
            });
            return;
        }
        if (existing.exists())
            log(QStringLiteral("existing firmware file cannot be checked, downloading again"));
        m_savePath = m_finalPath + SideExtension;
    } else if (m_finalPath.isEmpty()) {
        m_finalPath = m_savePath.chopped(SideExtension.size());
    }
    createTask();
}

void QKDownloadObj::createTask()
{
    // A side file of 1000 bytes makes the request "bytes=1000-". Without one it is "bytes=0-", so
    // even a fresh download may be answered with status 206.
    if (m_currentLength == 0) {
        const QFileInfo side(m_savePath);
        m_currentLength = side.isFile() ? side.size() : 0;
    }
    if (!m_session)
        m_session = new QNetworkAccessManager(this);
    QNetworkRequest request {QUrl(m_urlString)};
    request.setRawHeader("Range", "bytes=" + QByteArray::number(quint64(m_currentLength)) + '-');
    request.setRawHeader("User-Agent", UserAgent);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Ranges of compressed bodies do not line up with the file's bytes.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(m_transferTimeout);
    // These flags describe one answer, so each new request has to start them afresh.
    m_responseHandled = false;
    m_answerEnd = -1;
    m_finishPending = false;
    m_refused = false;
    m_paused = false;
    m_downloadTask = m_session->get(request);
    // Bounds what is held in memory at 4 MiB while reading is paused or the disk is slow.
    m_downloadTask->setReadBufferSize(4 << 20);
    connect(m_downloadTask, &QNetworkReply::readyRead, this, &QKDownloadObj::readChunks);
    connect(m_downloadTask, &QNetworkReply::finished, this, &QKDownloadObj::taskFinished);
}

// Runs once for each reply, before any byte is written. It leaves the side file open, or m_refused
// set, or the download cancelled with no task; readChunks and taskFinished tell these three apart.
void QKDownloadObj::handleResponse()
{
    m_responseHandled = true;
    QNetworkReply *reply = m_downloadTask;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const qint64 contentLength = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    bool truncate = false;
    if (status == 206) {
        qint64 first = -1;
        qint64 total = -1;
        // Only an answer that starts exactly at the side file's end can be appended; any other
        // start would leave a gap or repeat bytes.
        if (!parseContentRange(reply->rawHeader("Content-Range"), &first, &total)
            || first != m_currentLength) {
            log(QStringLiteral("refused partial answer: Content-Range \"%1\" for offset %2")
                    .arg(QString::fromLatin1(reply->rawHeader("Content-Range")))
                    .arg(m_currentLength));
            m_refused = true;
            return;
        }
        // With 1000 bytes on disk, a total of "*" and a Content-Length of 4000, the total becomes
        // 5000. With neither figure it is 0, which stands for unknown.
        m_totalLength = total >= 0 ? total : (contentLength > 0 ? contentLength + m_currentLength : 0);
        // Kept apart from the total because a server may send less than the rest: 4000 bytes from
        // offset 1000 of a 10000-byte file end at 5000.
        m_answerEnd = contentLength > 0 ? m_currentLength + contentLength : -1;
    } else if (status == 200) {
        // The whole file: what the side file held is replaced.
        m_currentLength = 0;
        m_totalLength = qMax<qint64>(0, contentLength);
        m_answerEnd = contentLength > 0 ? contentLength : -1;
        truncate = true;
    } else {
        log(QStringLiteral("refused answer with status %1").arg(status));
        if (status == 416) {
            // The side file does not fit the server's file; start over next time.
            QFile::remove(m_savePath);
        }
        m_refused = true;
        return;
    }

    const QString folder = sideFolder();
    if (QFileInfo(folder).isDir()) {
        // Tested before the file is created, so a full volume is not left with a new empty side
        // file.
        if (!diskSpaceEnough())
            return;
        if (!QFileInfo::exists(m_savePath)) {
            QFile create(m_savePath);
            if (!create.open(QIODevice::WriteOnly)) {
                reportEvent(1);
                return;
            }
        }
    } else {
        if (!QDir().mkpath(folder)) {
            reportEvent(0);
            return;
        }
        if (!QFileInfo(folder).isWritable()) {
            reportEvent(2);
            return;
        }
        if (!diskSpaceEnough())
            return;
        QFile create(m_savePath);
        if (!create.open(QIODevice::WriteOnly)) {
            reportEvent(1);
            return;
        }
    }
    m_fileHandle = new QFile(m_savePath);
    const QIODevice::OpenMode mode = truncate ? (QIODevice::WriteOnly | QIODevice::Truncate)
                                              : (QIODevice::WriteOnly | QIODevice::Append);
    if (!m_fileHandle->open(mode)) {
        delete m_fileHandle;
        m_fileHandle = nullptr;
        reportEvent(1);
        return;
    }
    // This also catches a side file deleted meanwhile: it was created again above with size 0,
    // which does not match an offset of 1000.
    if (!truncate && m_fileHandle->size() != m_currentLength) {
        // The side file changed since the request: its end is where the answer must start.
        log(QStringLiteral("side file changed during the request"));
        m_fileHandle->close();
        delete m_fileHandle;
        m_fileHandle = nullptr;
        m_refused = true;
        return;
    }
    if (auto *d = m_delegate.get())
        d->QKDownloadObjectStart(this);
}

bool QKDownloadObj::diskSpaceEnough()
{
    const qint64 free = freeSpace(sideFolder());
    // A total of 5000 with 3000 free reports a shortfall of 2000 and cancels. An unknown total of
    // 0 passes, and readChunks then tests each chunk.
    if (quint64(free) < quint64(m_totalLength)) {
        const QString text = fileSizeText(m_totalLength - free);
        if (auto *d = m_delegate.get())
            d->QKDownloadObjectInsufficientDiskSpace(this, text);
        cancelDownload();
        return false;
    }
    return true;
}

void QKDownloadObj::readChunks()
{
    if (!m_downloadTask || m_paused)
        return;
    if (!m_responseHandled)
        handleResponse();
    if (!m_downloadTask)
        return; // cancelled while handling the answer
    if (m_refused || !m_fileHandle) {
        if (m_downloadTask->isRunning() && m_downloadTask->error() == QNetworkReply::NoError)
            m_downloadTask->abort(); // ends in taskFinished with the refusal
        return;
    }
    while (m_downloadTask && m_fileHandle && m_downloadTask->bytesAvailable() > 0) {
        const QByteArray chunk = m_downloadTask->read(256 * 1024);
        if (chunk.isEmpty())
            break;
        const qint64 free = freeSpace(sideFolder());
        // With 100000 bytes free, a chunk of 262144 and 6000000 bytes still to come, the shortfall
        // reported is 5900000. If the total is unknown, the chunk's own size is used instead.
        if (free <= chunk.size()) {
            // A chunk that does not fit ends the download: nothing may follow a gap.
            const qint64 missing = qMax<qint64>(chunk.size(), m_totalLength - m_currentLength) - free;
            if (auto *d = m_delegate.get())
                d->QKDownloadObjectInsufficientDiskSpace(this, fileSizeText(missing));
            cancelDownload();
            return;
        }
        m_fileHandle->seek(m_fileHandle->size());
        // Flushed after each chunk so the file's size on disk keeps up with m_currentLength; a
        // later resume relies on that size.
        if (m_fileHandle->write(chunk) != chunk.size() || !m_fileHandle->flush()) {
            log(QStringLiteral("writing the side file failed: %1").arg(m_fileHandle->errorString()));
            // Set before the abort, which leads into taskFinished; otherwise the abort would be
            // reported as a time-out.
            m_refused = true;
            m_downloadTask->abort();
            return;
        }
        m_currentLength += chunk.size();
        // Copied so that the report carries this chunk's figures even if the members have been
        // reset by the time it runs. With an unknown total nothing is reported.
        const qint64 current = m_currentLength;
        const qint64 total = m_totalLength;
        Dispatch::toMain(this, [this, current, total] {
            if (current > 0 && total > 0) {
                if (auto *d = m_delegate.get())
                    d->QKDownloadObjectCurrentLengthTotalLength(this, current, total);
            }
        });
    }
}

void QKDownloadObj::taskFinished()
{
    QNetworkReply *reply = m_downloadTask;
    if (!reply)
        return;
    if (m_paused) {
        m_finishPending = true; // taken up by startDownload
        return;
    }
    const QNetworkReply::NetworkError error = reply->error();
    // An answer without a body sends no readyRead, so its status is judged here. Without any
    // status the connection itself failed, and the error decides.
    if (!m_responseHandled && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        handleResponse();
    if (!m_downloadTask)
        return; // cancelled
    if (!m_refused && m_fileHandle)
        readChunks();
    if (!m_downloadTask)
        return;
    const bool refused = m_refused;
    // When the total is unknown, an end without error has to count as complete.
    const bool complete = !refused && m_fileHandle && error == QNetworkReply::NoError
        && (m_totalLength <= 0 || m_currentLength == m_totalLength);
    const qint64 received = m_currentLength;
    const qint64 total = m_totalLength;
    // The network layer may end a reply whose connection closed before the
    // announced length without an error: that is a lost connection too.
    const bool cutShort = m_answerEnd >= 0 && received < m_answerEnd;
    if (m_fileHandle) {
        m_fileHandle->close();
        delete m_fileHandle;
        m_fileHandle = nullptr;
    }
    // Copies were taken above; the reset makes the next createTask measure the side file anew.
    m_currentLength = 0;
    m_totalLength = 0;
    log(QStringLiteral("error code = %1").arg(qint64(error)));

    if (!complete) {
        qint64 state = 1;
        // A refusal is reported as 1 whatever error its abort left. An error-free end at 4200 when
        // the answer should reach 5000 is a lost connection, -1; one that arrived in full but does
        // not reach the file's total stays 1.
        if (!refused && error != QNetworkReply::NoError)
            state = networkState(error);
        else if (!refused && cutShort)
            state = -1;
        if (!refused && error == QNetworkReply::NoError)
            log(QStringLiteral("transfer ended at %1 of %2 bytes").arg(received).arg(total));
        // Comes before the report so that the delegate may call startDownload from inside it; with
        // the old task still set, that call would do nothing.
        dropTask();
        reportNetworkState(state);
        return;
    }
    reply->deleteLater();
    m_downloadTask = nullptr;
    // QFile::rename does not replace an existing file. The link test is needed as well, because
    // exists follows links and is false for one whose target is gone.
    if (QFileInfo::exists(m_finalPath) || QFileInfo(m_finalPath).isSymLink())
        QFile::remove(m_finalPath);
    if (!QFile::rename(m_savePath, m_finalPath)) {
        log(QStringLiteral("moving the download to %1 failed").arg(m_finalPath));
        reportNetworkState(1);
        return;
    }
    if (auto *d = m_delegate.get())
        d->QKDownloadObjectDownloadCompletion(this, m_finalPath);
}

void QKDownloadObj::dropTask()
{
    if (m_downloadTask) {
        m_downloadTask->disconnect(this);
        // Deleted later, not at once, because this can run inside the reply's own finished signal.
        m_downloadTask->deleteLater();
        m_downloadTask = nullptr;
    }
}

void QKDownloadObj::reportEvent(qint64 event)
{
    // The delegate hears the cause first and then, through cancelDownload, that the download has
    // stopped.
    if (auto *d = m_delegate.get())
        d->QKDownloadObjectWithCreateFileEvent(this, event);
    cancelDownload();
}

void QKDownloadObj::reportNetworkState(qint64 state)
{
    if (auto *d = m_delegate.get())
        d->QKDownloadObjectWithNetWorkState(this, state);
}
