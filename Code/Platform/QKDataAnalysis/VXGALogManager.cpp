/*
 * Records analytics events, writes each one to the application log and posts it as JSON when a
 * collector address is set. The free functions at the end build a GAEvent and pass it to record(),
 * which stores it, logs it and hands the JSON to GASender, whose own thread does the network work.
 * Settings and the event list are shared between threads under m_mutex, which is released before
 * logging or posting. The collector address comes from the user defaults on first need unless
 * setCollectorURL() has already supplied one.
 */
#include "VXGALogManager.h"

#include "QKBaseLib/Helper.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSemaphore>
#include <QThread>
#include <QUrl>

#include <memory>

namespace {

// Posts events to the collector from a thread of its own. Lives for the
// whole process.
class GASender : public QObject
{
public:
    static GASender *instance()
    {
        static GASender *sender = [] {
            s_thread = new QThread;
            s_thread->setObjectName(QStringLiteral("GASender"));
            auto *s = new GASender;
            // The move comes before start(), so every queued call below runs on the sender thread
            // and not on the thread that happened to ask first.
            s->moveToThread(s_thread);
            s_thread->start();
            // Stop the thread while the application object is torn down, so
            // no event loop runs on into static destruction.
            qAddPostRoutine([] {
                // s_thread is a static member because a post routine is a plain function pointer,
                // so this lambda cannot capture anything. The wait is bounded at 3 seconds so that
                // a stuck request cannot hold up exit.
                s_thread->quit();
                s_thread->wait(3000);
            });
            return s;
        }();
        return sender;
    }

    // done (if set) is released when the post has finished or failed.
    void post(const QUrl &url, const QByteArray &json, std::shared_ptr<QSemaphore> done)
    {
        QMetaObject::invokeMethod(
            this,
            [this, url, json, done] {
                // Created here and not in a constructor, so the manager belongs to the sender
                // thread, the only one allowed to use it.
                if (!m_manager)
                    m_manager = new QNetworkAccessManager(this);
                QNetworkRequest request(url);
                request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
                // After 10 seconds without progress the request is aborted, which also emits
                // finished, so done is released even when the collector never answers.
                request.setTransferTimeout(10000);
                QNetworkReply *reply = m_manager->post(request, json);
                connect(reply, &QNetworkReply::finished, this, [reply, done] {
                    // The reply is still emitting this signal, so it can only be deleted later,
                    // from the event loop.
                    reply->deleteLater();
                    if (done)
                        done->release();
                });
            },
            Qt::QueuedConnection);
    }

    // Queued behind the posts already requested, so those have started by the time this runs and
    // are aborted too.
    void abortAll()
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_manager)
                    return;
                const auto replies = m_manager->findChildren<QNetworkReply *>();
                for (QNetworkReply *r : replies)
                    r->abort();
            },
            Qt::QueuedConnection);
    }

private:
    static inline QThread *s_thread = nullptr;
    QNetworkAccessManager *m_manager = nullptr;
};

QString kindName(GAEvent::Kind kind)
{
    switch (kind) {
    case GAEvent::Async:
        return QStringLiteral("async");
    case GAEvent::Sync:
        return QStringLiteral("sync");
    case GAEvent::CoreFunc:
        return QStringLiteral("corefunc");
    }
    // Reached only for a value outside the cases above; without a default label the compiler can
    // warn when a new kind is not handled.
    return QString();
}

// Category "App", action "Start" and label "Menu" give "[GA] App Start Menu".
QString logLine(const GAEvent &e)
{
    QString line = QStringLiteral("[GA] ") + e.category + QLatin1Char(' ') + e.action;
    if (e.hasLabel)
        line += QLatin1Char(' ') + e.label;
    if (e.kind == GAEvent::CoreFunc) {
        line += QLatin1Char(' ') + e.labels.join(QLatin1Char(',')) + QLatin1Char(' ') + e.text1
            + QLatin1Char(' ') + e.text2 + QLatin1Char(' ') + QString::number(e.number);
    }
    return line;
}

} // namespace

VXGALogManager *VXGALogManager::shared()
{
    static VXGALogManager *manager = new VXGALogManager;
    return manager;
}

void VXGALogManager::setTrackingID(const QString &id)
{
    QMutexLocker lock(&m_mutex);
    m_trackingID = id;
}

void VXGALogManager::setAppName(const QString &name)
{
    QMutexLocker lock(&m_mutex);
    m_appName = name;
}

void VXGALogManager::setAppVersion(const QString &version)
{
    QMutexLocker lock(&m_mutex);
    m_appVersion = version;
}

void VXGALogManager::setClientID(const QString &id)
{
    QMutexLocker lock(&m_mutex);
    m_clientID = id;
}

void VXGALogManager::setPrintLog(bool on)
{
    QMutexLocker lock(&m_mutex);
    m_printLog = on;
}

void VXGALogManager::setTestEnvironment(bool on)
{
    QMutexLocker lock(&m_mutex);
    m_testEnvironment = on;
}

void VXGALogManager::setCollectorURL(const QString &url)
{
    QMutexLocker lock(&m_mutex);
    m_collectorURL = url;
    // Marks the setting as loaded so that an address set in code wins over the user defaults; an
    // empty one turns posting off.
    m_collectorLoaded = true;
}

void VXGALogManager::setCustomDimensions(const QVariantMap &dimensions)
{
    QMutexLocker lock(&m_mutex);
    m_dimensions = dimensions;
}

QString VXGALogManager::trackingID() const
{
    QMutexLocker lock(&m_mutex);
    return m_trackingID;
}

bool VXGALogManager::printLog() const
{
    QMutexLocker lock(&m_mutex);
    return m_printLog;
}

bool VXGALogManager::testEnvironment() const
{
    QMutexLocker lock(&m_mutex);
    return m_testEnvironment;
}

QString VXGALogManager::collectorURL() const
{
    // Must come before the lock, since loadCollectorSetting() takes m_mutex itself.
    const_cast<VXGALogManager *>(this)->loadCollectorSetting();
    QMutexLocker lock(&m_mutex);
    return m_collectorURL;
}

void VXGALogManager::loadCollectorSetting()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_collectorLoaded)
            return;
    }
    const QString fromDefaults
        = UserDefaults::standard().stringForKey(QStringLiteral("AnalyticsCollectorURL"));
    QMutexLocker lock(&m_mutex);
    // Checked again because setCollectorURL() may have run while the defaults were read without
    // the lock; its value must stay.
    if (!m_collectorLoaded) {
        m_collectorLoaded = true;
        m_collectorURL = fromDefaults;
    }
}

void VXGALogManager::cancelAllOperation()
{
    GASender::instance()->abortAll();
}

QByteArray VXGALogManager::eventJson(const GAEvent &e) const
{
    QJsonObject o;
    o.insert(QStringLiteral("kind"), kindName(e.kind));
    o.insert(QStringLiteral("category"), e.category);
    o.insert(QStringLiteral("action"), e.action);
    if (e.hasLabel)
        o.insert(QStringLiteral("label"), e.label);
    if (e.kind == GAEvent::CoreFunc) {
        o.insert(QStringLiteral("text1"), e.text1);
        o.insert(QStringLiteral("text2"), e.text2);
        // JSON numbers are doubles here, so integers are exact up to 2^53 (9007199254740992) and
        // may be rounded beyond that.
        o.insert(QStringLiteral("number"), double(e.number));
        o.insert(QStringLiteral("labels"), QJsonArray::fromStringList(e.labels));
    }
    // The time is when the JSON is built, as the event carries none from here. The lock is taken
    // only after this, for the settings, so callers must not already hold m_mutex.
    o.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    QMutexLocker lock(&m_mutex);
    o.insert(QStringLiteral("tid"), m_trackingID);
    o.insert(QStringLiteral("cid"), m_clientID);
    o.insert(QStringLiteral("app"), m_appName);
    o.insert(QStringLiteral("version"), m_appVersion);
    o.insert(QStringLiteral("test"), m_testEnvironment);
    if (!m_dimensions.isEmpty())
        o.insert(QStringLiteral("dimensions"), QJsonObject::fromVariantMap(m_dimensions));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Without force, an event that arrives while offline is dropped entirely: it is neither stored,
// logged nor sent later.
void VXGALogManager::record(const GAEvent &event, bool force)
{
    if (!force && !Helper::isConnectNetwork())
        return;
    loadCollectorSetting();
    QString collector;
    bool print = false;
    {
        QMutexLocker lock(&m_mutex);
        m_events.append(event);
        // The sink keeps the latest events only: a long session must not grow it without end.
        if (m_events.size() > 10000)
            m_events.remove(0, m_events.size() - 10000);
        // Copied under the lock so that the slow work below runs without it, and so that
        // eventJson() can lock again.
        collector = m_collectorURL;
        print = m_printLog;
    }
    const QString line = logLine(event);
    VXLog::shared()->writeData(line);
    if (print)
        qInfo("%s", qPrintable(line));

    if (collector.isEmpty())
        return;
    const QUrl url(collector);
    // Any other scheme leaves the event in the list and the log only.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return;
    if (!QCoreApplication::instance())
        return;
    if (event.kind == GAEvent::Sync) {
        auto done = std::make_shared<QSemaphore>();
        GASender::instance()->post(url, eventJson(event), done);
        // Blocks the caller for at most 2 seconds, while the request itself may run longer. The
        // shared pointer keeps the semaphore alive for a release that comes after this function
        // has returned.
        done->tryAcquire(1, 2000);
    } else {
        GASender::instance()->post(url, eventJson(event), nullptr);
    }
}

QList<GAEvent> VXGALogManager::recordedEvents() const
{
    QMutexLocker lock(&m_mutex);
    // Returns a copy, so the caller can walk it while other threads keep recording.
    return m_events;
}

void VXGALogManager::clearRecordedEvents()
{
    QMutexLocker lock(&m_mutex);
    m_events.clear();
}

namespace {

// A null label means no label at all, while a pointer to an empty string still puts a "label"
// field in the JSON.
void send(GAEvent::Kind kind, const QString &category, const QString &action, const QString *label)
{
    GAEvent e;
    e.kind = kind;
    e.category = category;
    e.action = action;
    if (label) {
        e.label = *label;
        e.hasLabel = true;
    }
    VXGALogManager::shared()->record(e);
}

} // namespace

void VXAsyncGALog(const QString &category, const QString &action, const QString &label)
{
    send(GAEvent::Async, category, action, &label);
}

void VXAsyncGALog(const QString &category, const QString &action)
{
    send(GAEvent::Async, category, action, nullptr);
}

// Unlike the async form, this can hold the calling thread while record() waits for the post to
// finish.
void VXSyncGALog(const QString &category, const QString &action, const QString &label)
{
    send(GAEvent::Sync, category, action, &label);
}

void VXSyncGALog(const QString &category, const QString &action)
{
    send(GAEvent::Sync, category, action, nullptr);
}

// The labels are joined with commas in the log line but sent as a JSON array.
void AsyncCoreFuncReport(const QString &text1, const QString &text2, qint64 number, const QString &category,
    const QString &action, const QStringList &labels)
{
    GAEvent e;
    e.kind = GAEvent::CoreFunc;
    e.category = category;
    e.action = action;
    e.text1 = text1;
    e.text2 = text2;
    e.number = number;
    e.labels = labels;
    // Core-function reports are sent without asking for the network.
    VXGALogManager::shared()->record(e, true);
}
