#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// One usage event as recorded.
struct GAEvent
{
    enum Kind { Async, Sync, CoreFunc };
    Kind kind = Async;
    QString category;
    QString action;
    QString label; // empty: none
    bool hasLabel = false;
    // Core-function reports only.
    QString text1;
    QString text2;
    qint64 number = 0;
    QStringList labels;
};

// Configuration and the local record of usage events. Events are written to the
// log and kept in an in-process sink that tests read; nothing leaves the
// machine unless a collector address is configured (setCollectorURL, or the
// user-defaults key "AnalyticsCollectorURL" read on first use; http and https
// only). Then each event is posted as a small JSON object from a worker
// thread. Every member may be called from any thread.
class VXGALogManager
{
public:
    static VXGALogManager *shared();

    void setTrackingID(const QString &id);
    void setAppName(const QString &name);
    void setAppVersion(const QString &version);
    void setClientID(const QString &id);
    void setPrintLog(bool on);
    void setTestEnvironment(bool on);
    void setCollectorURL(const QString &url);
    void setCustomDimensions(const QVariantMap &dimensions);
    QString trackingID() const;
    bool printLog() const;
    bool testEnvironment() const;
    QString collectorURL() const;

    void cancelAllOperation();

    // Records an event (sent only while the network is reachable, except where
    // force is set).
    void record(const GAEvent &event, bool force = false);

    // The sink: the latest 10000 events recorded, oldest first.
    QList<GAEvent> recordedEvents() const;
    void clearRecordedEvents();

private:
    VXGALogManager() = default;
    void loadCollectorSetting();
    QByteArray eventJson(const GAEvent &event) const;
    mutable QMutex m_mutex;
    bool m_collectorLoaded = false;
    QString m_trackingID, m_appName, m_appVersion, m_clientID, m_collectorURL;
    QVariantMap m_dimensions;
    bool m_printLog = false;
    bool m_testEnvironment = false;
    QList<GAEvent> m_events;
};

// Fire-and-forget usage events: category, action, label (or none).
void VXAsyncGALog(const QString &category, const QString &action, const QString &label);
void VXAsyncGALog(const QString &category, const QString &action);
// Sent before the call returns (the close event at quit).
void VXSyncGALog(const QString &category, const QString &action, const QString &label);
void VXSyncGALog(const QString &category, const QString &action);
// Core-function report: two texts, a number, a category, an action, labels;
// recorded also while the network is unreachable.
void AsyncCoreFuncReport(const QString &text1, const QString &text2, qint64 number, const QString &category,
    const QString &action, const QStringList &labels);
