#pragma once

#include "Handsetlink/DeviceModelTable.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Downloads the device-model table (product type to model name) from a
// configurable address and answers model names from it. Lives on the GUI
// thread; every operation may be called from any thread.
class DeviceOnlineManager : public QObject
{
    Q_OBJECT
public:
    // needUpdate: a new table was stored; updateSucceeded: the download gave a
    // valid table (new or the same as the stored one).
    using Completion = std::function<void(bool needUpdate, bool updateSucceeded)>;

    static DeviceOnlineManager *shared();

    // The address of the table. When empty, the user-defaults key
    // "DeviceTableURL" is used; both empty: nothing is downloaded.
    void setSeverURL(const QString &url);
    QString severURL() const;

    // Downloads the table. The completion runs exactly once, on the GUI
    // thread, whatever happens; on any failure the last good table stays.
    void downloadDeviceInfo(Completion completion);

    // The last good table (the file exists only after a good download).
    QString filePath() const;

    // Model name for a product type: from the last good table, else from the
    // table the device manager holds, else from the one in the resources;
    // empty when unknown.
    QString deviceTypeForProductType(const QString &productType);

    // Tests: the whole download's deadline (default 20 s).
    void setTimeoutForTesting(int msecs);

private:
    DeviceOnlineManager();
    void startDownload(Completion completion);
    void finish(bool needUpdate, bool updateSucceeded);
    void replyFinished();
    void loadStoredTable();

    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QTimer *m_deadline = nullptr;
    QList<Completion> m_waiting;
    int m_timeout = 20000;

    mutable QMutex m_lock; // guards the members below
    QString m_severURL;
    DeviceModelTable::Map m_table;
    bool m_tableLoaded = false;
    DeviceModelTable::Map m_resourceTable;
    bool m_resourceLoaded = false;
};
