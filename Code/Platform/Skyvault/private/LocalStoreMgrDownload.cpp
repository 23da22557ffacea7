#include "LocalStoreMgr.h"

#include "Foundation/DiskSpace.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <memory>

// Downloads of the local account store's files (attachments, photos).

namespace {

// Free space a download of unknown size leaves untouched.
constexpr qint64 kFreeMargin = 100 * 1024 * 1024;

QNetworkAccessManager &threadNetwork()
{
    // One per thread: connections are kept open between downloads.
    thread_local std::unique_ptr<QNetworkAccessManager> network;
    if (!network)
        network = std::make_unique<QNetworkAccessManager>();
    return *network;
}

} // namespace

int LocalStoreMgr::httpGet(
    iCloudDownloadCallback *cb, const QString &url, const QString &path, qint64 cutAfter, qint64 expectedSize)
{
    // The bytes go to a side file that becomes the target only when the
    // whole body arrived, so a cut download never looks complete.
    if (cb && cb->OnCancelled())
        return ICLOUD_CANCELLED;
    const QString partPath = path + QStringLiteral(".part");
    QFile part(partPath);
    // Downloaded account files are this user's only.
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate, QFile::ReadOwner | QFile::WriteOwner)
        || !part.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        return ICLOUD_FILE_ERROR;
    const QUrl address(url);
    QNetworkRequest request {address};
    // A redirect is followed only on the same server; a stalled transfer
    // ends after the time-out.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(requestTimeoutMs());
    QNetworkReply *reply = threadNetwork().get(request);
    int code = ICLOUD_OK;
    qint64 received = 0;
    // A download whose record gives no size may not fill the disk: it is
    // refused before it would leave less than the margin free.
    qint64 room = -1;
    if (expectedSize < 0) {
        double free = 0;
        QString error;
        room = DiskSpace::volumeFreeBytes(path, &free, &error) ? qint64(free) - kFreeMargin : 0;
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl &to) {
        const QUrl next = address.resolved(to);
        if (next.scheme() == address.scheme() && next.host() == address.host()
            && next.port(next.scheme() == QLatin1String("https") ? 443 : 80)
                == address.port(address.scheme() == QLatin1String("https") ? 443 : 80)) {
            Q_EMIT reply->redirectAllowed();
        } else if (code == ICLOUD_OK) {
            code = ICLOUD_REFUSED_REDIRECT;
            reply->abort();
        }
    });
    auto take = [&] {
        if (code != ICLOUD_OK)
            return;
        const QByteArray bytes = reply->readAll();
        // More than the record holds is never written.
        if (expectedSize >= 0 && received + bytes.size() > expectedSize) {
            code = ICLOUD_WRONG_SIZE;
            reply->abort();
            return;
        }
        if (room >= 0 && received + bytes.size() > room) {
            code = ICLOUD_FILE_ERROR;
            reply->abort();
            return;
        }
        if (!bytes.isEmpty() && part.write(bytes) != bytes.size() && code == ICLOUD_OK) {
            code = ICLOUD_FILE_ERROR;
            reply->abort();
            return;
        }
        received += bytes.size();
        if (cb)
            cb->OnProgress(received);
        if (cutAfter >= 0 && received >= cutAfter && code == ICLOUD_OK) {
            code = ICLOUD_NETWORK_LOST;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, take);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer cancelCheck;
    cancelCheck.setInterval(20);
    QObject::connect(&cancelCheck, &QTimer::timeout, &loop, [&] {
        if (cb && cb->OnCancelled() && code == ICLOUD_OK) {
            code = ICLOUD_CANCELLED;
            reply->abort();
        }
    });
    cancelCheck.start();
    if (!reply->isFinished())
        loop.exec();
    cancelCheck.stop();
    if (code == ICLOUD_OK && reply->isOpen())
        take();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (code == ICLOUD_OK && reply->error() == QNetworkReply::OperationCanceledError)
        code = ICLOUD_TIMED_OUT; // the transfer time-out aborted it
    if (code == ICLOUD_OK && reply->error() != QNetworkReply::NoError)
        code = status >= 400 ? ICLOUD_HTTP_ERROR : ICLOUD_NETWORK_LOST;
    if (code == ICLOUD_OK && status != 200)
        code = ICLOUD_HTTP_ERROR;
    if (code == ICLOUD_OK && length.isValid() && length.toLongLong() != received)
        code = ICLOUD_NETWORK_LOST;
    if (code == ICLOUD_OK && expectedSize >= 0 && received != expectedSize)
        code = ICLOUD_WRONG_SIZE;
    delete reply;
    part.close();
    if (code == ICLOUD_OK) {
        QFile::remove(path);
        if (!QFile::rename(partPath, path))
            code = ICLOUD_FILE_ERROR;
    }
    if (code != ICLOUD_OK)
        QFile::remove(partPath);
    return code;
}
