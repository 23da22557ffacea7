/*
 * Fetches a table of device models over HTTP and turns product types into model names with it. A
 * request made on another thread is handed to the object's own thread, where startDownload runs
 * one transfer at a time; callers that arrive meanwhile wait in m_waiting and are answered
 * together by finish. replyFinished parses the body, compares it with the table held, and writes
 * the file before it replaces the table in memory. The address and the tables are shared between
 * threads under m_lock, while the reply and the queue are used on the object's thread without a
 * lock.
 */
#include "DeviceOnlineManager.h"

#include "Handsetlink/IOSDeviceManager.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/MainBundle.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace {

const QString kDefaultsKey = QStringLiteral("DeviceTableURL");
// A model table is a few hundred kilobytes at most.
constexpr qint64 kMaximumTableBytes = 16 * 1024 * 1024;

} // namespace

DeviceOnlineManager *DeviceOnlineManager::shared()
{
    // A function-local static is initialised once even when several threads race for the first
    // call. The network manager and the timer are children of the manager, so moveToThread takes
    // them along; it has to be called from the thread that made the object, which is the one
    // running this lambda.
    static DeviceOnlineManager *instance = [] {
        auto *manager = new DeviceOnlineManager;
        if (QCoreApplication *app = QCoreApplication::instance(); app && manager->thread() != app->thread())
            manager->moveToThread(app->thread());
        return manager;
    }();
    return instance;
}

DeviceOnlineManager::DeviceOnlineManager()
    : m_network(new QNetworkAccessManager(this))
    , m_deadline(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        // The timer is not restarted by progress, so it limits the whole transfer and not a pause
        // in it. abort() makes the reply emit finished, so a timeout is answered by replyFinished
        // like other failures.
        if (m_reply) {
            VXLog::shared()->writeData(QStringLiteral("[warning] device-model table download timed out"));
            m_reply->abort();
        }
    });
}

void DeviceOnlineManager::setSeverURL(const QString &url)
{
    QMutexLocker locker(&m_lock);
    m_severURL = url.trimmed();
}

QString DeviceOnlineManager::severURL() const
{
    {
        // The lock ends with this block, so the user defaults are read without holding it.
        QMutexLocker locker(&m_lock);
        if (!m_severURL.isEmpty())
            return m_severURL;
    }
    return UserDefaults::standard().stringForKey(kDefaultsKey).trimmed();
}

void DeviceOnlineManager::setTimeoutForTesting(int msecs)
{
    m_timeout = msecs > 0 ? msecs : 20000;
}

QString DeviceOnlineManager::filePath() const
{
    QString bundle = MainBundle::bundleIdentifier();
    if (bundle.isEmpty())
        bundle = QStringLiteral("Kovamir");
    return QDir(StandardPaths::applicationSupport())
        .filePath(bundle + QStringLiteral("/DeviceInfo/AppleDevicesInfo.json"));
}

void DeviceOnlineManager::downloadDeviceInfo(Completion completion)
{
    // m_reply and m_waiting have no lock, so a call from another thread is queued to the object's
    // thread. The lambda is mutable because the completion is moved out of it.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this,
            [this, completion = std::move(completion)]() mutable { startDownload(std::move(completion)); },
            Qt::QueuedConnection);
        return;
    }
    startDownload(std::move(completion));
}

void DeviceOnlineManager::startDownload(Completion completion)
{
    if (m_reply) {
        m_waiting.append(std::move(completion)); // answered when the running download ends
        return;
    }

    const QString address = severURL();
    const QUrl url(address);
    if (address.isEmpty() || !url.isValid()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        // An empty address means nothing was configured and is refused without a log line; an ftp
        // address, for example, is refused with one.
        if (!address.isEmpty())
            VXLog::shared()->writeData(QStringLiteral("[warning] device-model table address is not usable"));
        // Answered later, like every other outcome, never inside the call.
        QMetaObject::invokeMethod(
            this,
            [completion = std::move(completion)] {
                if (completion)
                    completion(false, false);
            },
            Qt::QueuedConnection);
        return;
    }
    // Queued before the request starts, so the completion is in the list whatever way the reply
    // ends.
    m_waiting.append(std::move(completion));

    QNetworkRequest request(url);
    // Redirects are followed except from https down to http. The cache is bypassed, because a
    // cached copy would hide a newly published table.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        // The limit is 16 * 1024 * 1024 = 16777216 bytes, checked while data arrives, so an
        // oversized answer is cut off early and ends in replyFinished as an error.
        if (received > kMaximumTableBytes && m_reply)
            m_reply->abort();
    });
    connect(m_reply, &QNetworkReply::finished, this, &DeviceOnlineManager::replyFinished);
    m_deadline->start(m_timeout);
}

void DeviceOnlineManager::replyFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || reply != m_reply)
        return;
    m_deadline->stop();
    // Cleared before the completions run, so one of them can start the next download instead of
    // being queued behind this finished one.
    m_reply.clear();
    reply->deleteLater();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply without an HTTP status gives 0 here and so counts as failed too.
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        VXLog::shared()->writeData(
            QStringLiteral("[warning] device-model table download failed: %1 (HTTP %2)")
                .arg(reply->errorString())
                .arg(status));
        finish(false, false);
        return;
    }
    const QByteArray body = reply->readAll();
    const std::optional<DeviceModelTable::Map> table = DeviceModelTable::parse(body);
    if (!table) {
        VXLog::shared()->writeData(QStringLiteral("[warning] device-model table download is not a table"));
        finish(false, false);
        return;
    }

    // The stored table has to be in memory before the comparison; otherwise the first download
    // after a launch would count as new even if nothing had changed.
    loadStoredTable();
    {
        QMutexLocker locker(&m_lock);
        if (m_tableLoaded && m_table == *table) {
            // Unlocked before the completions run: one that asks for a model name takes m_lock
            // again, and a QMutex is not recursive.
            locker.unlock();
            finish(false, true);
            return;
        }
    }

    const QString path = filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile replaces the old file only on commit(), so a failed or short write leaves the last
    // good table on disk. The table in memory is replaced after that, which keeps it from running
    // ahead of the file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        VXLog::shared()->writeData(QStringLiteral("[error] device-model table not stored: %1").arg(path));
        finish(false, false);
        return;
    }
    {
        QMutexLocker locker(&m_lock);
        m_table = *table;
        m_tableLoaded = true;
    }
    VXLog::shared()->writeData(
        QStringLiteral(">>> device-model table updated, %1 entries").arg(table->size()));
    finish(true, true);
}

void DeviceOnlineManager::finish(bool needUpdate, bool updateSucceeded)
{
    // The list is emptied before the calls, so a completion that asks for another download adds to
    // a fresh list and not to the one being walked.
    const QList<Completion> waiting = std::exchange(m_waiting, {});
    for (const Completion &completion : waiting) {
        if (completion)
            completion(needUpdate, updateSucceeded);
    }
}

void DeviceOnlineManager::loadStoredTable()
{
    QMutexLocker locker(&m_lock);
    // A failed load leaves the flag false, so the next call tries the file again.
    if (m_tableLoaded)
        return;
    if (std::optional<DeviceModelTable::Map> stored = DeviceModelTable::load(filePath())) {
        m_table = *stored;
        m_tableLoaded = true;
    }
}

QString DeviceOnlineManager::deviceTypeForProductType(const QString &productType)
{
    if (productType.isEmpty())
        return {};
    loadStoredTable();
    {
        QMutexLocker locker(&m_lock);
        // An empty name counts as unknown and falls through to the next source. The lock is
        // released before the device manager is asked.
        const QString name = m_table.value(productType);
        if (!name.isEmpty())
            return name;
    }
    const QString fromManager = IOSDeviceManager::shareManager()->modelNameForProductType(productType);
    if (!fromManager.isEmpty())
        return fromManager;

    QMutexLocker locker(&m_lock);
    if (!m_resourceLoaded) {
        // Set before the load, so a missing or unreadable resource is tried once and not at each
        // lookup.
        m_resourceLoaded = true;
        if (std::optional<DeviceModelTable::Map> resource = DeviceModelTable::load(
                MainBundle::pathForResource(QStringLiteral("AppleDevicesInfo"), QStringLiteral("json"))))
            m_resourceTable = *resource;
    }
    return m_resourceTable.value(productType);
}
