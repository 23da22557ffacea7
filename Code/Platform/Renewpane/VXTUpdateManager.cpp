/*
 * Fetches the update feed, offers a newer version in a dialog and downloads the package when the
 * dialog asks for it. startCheckUpdate sends the request and feedFinished judges the answer, with
 * each outcome passing through finishCheck. startDownload then opens a ".part" file,
 * downloadReadyRead hashes and writes the chunks, and downloadDone gives the file its final name
 * once size and hash match. m_reply and m_download are non-null while their request runs, which is
 * what stops a second one from starting.
 */
#include "VXTUpdateManager.h"

#include "VXTConfigManager.h"
#include "VXTUpdateWindow.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/Localizable.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Packages larger than this are refused whatever the feed says.
constexpr qint64 kMaxPackageBytes = qint64(8) * 1024 * 1024 * 1024;

void logLine(const QString &text)
{
    VXLog::shared()->writeData(QStringLiteral("[update] ") + text);
}

// The redirect policy lets http move to https but refuses a step from https down to http.
QNetworkRequest makeRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(VXTConfigManager::shared()->requestTimeout());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

// A free name in the folder: "name.ext", then "name-2.ext", "name-3.ext", ...
QString freeName(const QDir &folder, const QString &name)
{
    const QFileInfo info(name);
    QString suffix = info.suffix();
    QString stem = info.completeBaseName();
    if (stem.endsWith(QLatin1String(".tar"), Qt::CaseInsensitive)) { // "x.tar.xz" keeps ".tar.xz"
        stem.chop(4);
        suffix = QStringLiteral("tar.") + suffix;
    }
    if (suffix.isEmpty())
        stem = name;
    QString candidate = name;
    // exists() follows links and is false for a dangling one, so links are tested separately. With
    // "x.tar.xz" taken, the next candidate is "x-2.tar.xz".
    for (int n = 2;
         QFileInfo::exists(folder.filePath(candidate)) || QFileInfo(folder.filePath(candidate)).isSymLink();
         ++n)
        candidate = stem + QLatin1Char('-') + QString::number(n)
            + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    return folder.filePath(candidate);
}

} // namespace

VXTUpdateManager::VXTUpdateManager(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{ }

// abort() emits finished, so feedFinished and downloadDone can still run from here. A partial file
// that is still open afterwards is closed and deleted.
VXTUpdateManager::~VXTUpdateManager()
{
    if (m_reply)
        m_reply->abort();
    if (m_download)
        m_download->abort();
    if (m_file.isOpen()) {
        m_file.close();
        m_file.remove();
    }
}

// With no address or a bad one, checkFinished is emitted before this returns, so connect to the
// signal before calling.
void VXTUpdateManager::startCheckUpdate(bool silent)
{
    if (m_reply)
        return; // one check at a time; the running one reports
    m_silent = silent;
    const QString address = VXTConfigManager::shared()->feedURL();
    if (address.isEmpty()) {
        finishCheck(NoServer, NSLocalizedString(QStringLiteral("UpdateNoServer")));
        return;
    }
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        finishCheck(Failed,
            NSLocalizedString(QStringLiteral("UpdateFailed"))
                .arg(NSLocalizedString(QStringLiteral("UpdateErrorBadAddress"))));
        return;
    }
    logLine(QStringLiteral("checking %1").arg(url.toDisplayString()));
    m_body.clear();
    m_tooLong = false;
    QNetworkReply *reply = m_network->get(makeRequest(url));
    m_reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        m_body += reply->readAll();
        // The flag is set before abort(), because abort() emits finished and feedFinished reads
        // the flag to tell an oversized answer from a network error.
        if (m_body.size() > VXTUpdateFeed::kMaxFeedBytes && !m_tooLong) {
            m_tooLong = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, &VXTUpdateManager::feedFinished);
}

void VXTUpdateManager::feedFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    // The reply is still needed below, and this runs from its own signal, so deletion waits for
    // the event loop. Clearing m_reply first lets a receiver of checkFinished start the next
    // check.
    reply->deleteLater();
    m_reply = nullptr;
    const auto failed = [this](const QString &reason) {
        finishCheck(Failed, NSLocalizedString(QStringLiteral("UpdateFailed")).arg(reason));
    };
    if (m_tooLong)
        return failed(NSLocalizedString(QStringLiteral("UpdateErrorTooLong")));
    if (!m_tooLong)
        m_body += reply->readAll();
    if (reply->error() != QNetworkReply::NoError)
        return failed(networkError(reply));
    QString error;
    VXTUpdateFeed feed;
    if (!VXTUpdateFeed::parse(m_body, &feed, &error))
        return failed(error);
    const VXTConfigManager *config = VXTConfigManager::shared();
    // An equal version compares as 0 and counts as up to date; only a positive result opens the
    // dialog.
    if (config->compareVersion(feed.version, config->currentVersion()) <= 0) {
        finishCheck(UpToDate,
            NSLocalizedString(QStringLiteral("UpdateUpToDate"))
                .arg(config->productName(), config->currentVersion()));
        return;
    }
    m_feed = feed;
    if (m_window)
        m_window->close();
    auto *window = new VXTUpdateWindow(feed);
    // The dialog deletes itself when closed, and the QPointer then turns null; code that uses
    // m_window later must test it.
    m_window = window;
    connect(window, &VXTUpdateWindow::downloadRequested, this, &VXTUpdateManager::startDownload);
    window->show();
    window->raise();
    window->activateWindow();
    finishCheck(UpdateAvailable, QString());
}

// The HTTP status is looked at first, as Qt reports an error for 4xx and 5xx answers too. Without
// any answer the attribute is empty, toInt gives 0 and the switch decides.
QString VXTUpdateManager::networkError(QNetworkReply *reply) const
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400)
        return NSLocalizedString(QStringLiteral("UpdateErrorHttp")).arg(status);
    switch (reply->error()) {
    // An expired transfer timeout aborts the request, which can show up as a cancelled operation.
    // Aborts for size or disk reasons are sorted out by the callers through m_tooLong before they
    // come here.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return NSLocalizedString(QStringLiteral("UpdateErrorTimeout"));
    default:
        return NSLocalizedString(QStringLiteral("UpdateErrorUnreachable")).arg(reply->errorString());
    }
}

void VXTUpdateManager::finishCheck(Result result, const QString &message)
{
    logLine(QStringLiteral("check result %1 %2").arg(int(result)).arg(message));
    // UpdateAvailable arrives with an empty message, so no box opens beside the update dialog.
    if (!m_silent && !message.isEmpty())
        // Only a failed check warns; an unset server is a fact, not a fault.
        tell(message, result == Failed);
    Q_EMIT checkFinished(result, message);
}

// Shows the box without waiting for an answer; it deletes itself on closing. Plain text keeps
// markup in a message, such as one quoting the server's version string, from being rendered.
void VXTUpdateManager::tell(const QString &message, bool warning)
{
    auto *box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information,
        NSLocalizedString(QStringLiteral("UpdateWindowTitle")), message, QMessageBox::Ok);
    box->setObjectName(QStringLiteral("VXTMessageBox"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

void VXTUpdateManager::startDownload()
{
    if (m_download || !m_window)
        return;
    // An undeclared size is -1 and passes here; downloadReadyRead then applies the same ceiling to
    // the bytes received.
    if (m_feed.size > kMaxPackageBytes)
        return failDownload(NSLocalizedString(QStringLiteral("UpdateDownloadFailed"))
                                .arg(NSLocalizedString(QStringLiteral("UpdateErrorTooLong"))));
    const QDir folder(VXTConfigManager::shared()->downloadFolder());
    if (!QDir().mkpath(folder.absolutePath()))
        return failDownload(
            NSLocalizedString(QStringLiteral("UpdateDownloadFailed")).arg(folder.absolutePath()));
    m_finalPath = freeName(folder, m_feed.fileName());
    // The data stays under the ".part" name until it is verified, so an unfinished package never
    // carries the final name.
    m_file.setFileName(m_finalPath + QStringLiteral(".part"));
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failDownload(
            NSLocalizedString(QStringLiteral("UpdateDownloadFailed")).arg(m_file.errorString()));
    // A failed download can be tried again from the same dialog, so hash, count and flag must
    // start afresh.
    m_hash.reset();
    m_received = 0;
    m_tooLong = false;
    logLine(QStringLiteral("downloading %1").arg(m_feed.url.toDisplayString()));
    m_window->downloadStarted();
    QNetworkReply *reply = m_network->get(makeRequest(m_feed.url));
    m_download = reply;
    connect(reply, &QNetworkReply::readyRead, this, &VXTUpdateManager::downloadReadyRead);
    // The declared size is preferred as the total; otherwise Qt's value is passed on, which is -1
    // when unknown. The dialog may be closed while the download goes on.
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (m_window)
            m_window->downloadProgress(received, m_feed.size > 0 ? m_feed.size : total);
    });
    connect(reply, &QNetworkReply::finished, this, &VXTUpdateManager::downloadDone);
}

void VXTUpdateManager::downloadReadyRead()
{
    QNetworkReply *reply = m_download;
    if (!reply || m_tooLong)
        return;
    const QByteArray chunk = reply->readAll();
    m_received += chunk.size();
    // With a declared size of 100, a chunk that brings the count to 101 stops the download before
    // that chunk is hashed or written.
    const qint64 limit = m_feed.size >= 0 ? m_feed.size : kMaxPackageBytes;
    if (m_received > limit) {
        m_tooLong = true;
        reply->abort();
        return;
    }
    m_hash.addData(chunk);
    if (m_file.write(chunk) != chunk.size()) {
        m_tooLong = true; // stop: the disk refused
        reply->abort();
    }
}

void VXTUpdateManager::downloadDone()
{
    QNetworkReply *reply = m_download;
    if (!reply)
        return;
    // Picks up bytes that arrived without a further readyRead; it must run while m_download is
    // still set, or it would return at once.
    downloadReadyRead();
    reply->deleteLater();
    m_download = nullptr;
    // QFile buffers writes, so a full disk may show only at the flush. The file has to be closed
    // before it is renamed or removed.
    const bool written = m_file.flush() && m_file.error() == QFileDevice::NoError;
    m_file.close();
    const auto fail = [this](const QString &reason) {
        m_file.remove();
        failDownload(NSLocalizedString(QStringLiteral("UpdateDownloadFailed")).arg(reason));
    };
    // This comes before the reply's error, since after an abort that would read as a timeout.
    if (m_tooLong)
        return fail(written ? NSLocalizedString(QStringLiteral("UpdateErrorTooLong")) : m_file.errorString());
    if (reply->error() != QNetworkReply::NoError)
        return fail(networkError(reply));
    if (!written)
        return fail(m_file.errorString());
    // The byte count is compared only when the feed declared one; the hash is compared in either
    // case, as 32 raw bytes on both sides.
    if ((m_feed.size >= 0 && m_received != m_feed.size) || m_hash.result() != m_feed.sha256) {
        m_file.remove();
        logLine(QStringLiteral("checksum mismatch, package deleted"));
        return failDownload(NSLocalizedString(QStringLiteral("UpdateChecksumFailed")));
    }
    // The name was free when the download began but may have been taken since. QFile::rename does
    // not overwrite, so a fresh name is sought and tried once more.
    if (QFileInfo::exists(m_finalPath) || !m_file.rename(m_finalPath)) {
        m_finalPath = freeName(QFileInfo(m_finalPath).dir(), QFileInfo(m_finalPath).fileName());
        if (!m_file.rename(m_finalPath))
            return fail(m_file.errorString());
    }
    // Set only on success, so a later failure leaves the path of the last saved package in place.
    m_downloadedPath = m_finalPath;
    logLine(QStringLiteral("package saved to %1").arg(m_finalPath));
    if (m_window)
        m_window->downloadSucceeded(m_finalPath);
    Q_EMIT downloadFinished(true, m_finalPath);
}

// The message goes to the log, to the dialog if it is still open, and to the signal's receivers.
void VXTUpdateManager::failDownload(const QString &message)
{
    logLine(message);
    if (m_window)
        m_window->downloadFailed(message);
    Q_EMIT downloadFinished(false, message);
}
