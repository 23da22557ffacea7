#pragma once

#include "VXTUpdateFeed.h"
#include "VXTUpdateWindow.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>

class QNetworkAccessManager;

// One update check: asks the configured feed (VXTConfigManager::feedURL),
// compares its version with the running one and offers a newer one in the
// update dialog, whose Download saves the package into the download folder
// and checks its SHA-256. A downloaded package is never run or opened.
// Silent checks show only the update dialog; every other outcome is logged.
class VXTUpdateManager : public QObject
{
    Q_OBJECT
public:
    enum Result { NoServer, UpToDate, UpdateAvailable, Failed };
    Q_ENUM(Result)

    explicit VXTUpdateManager(QObject *parent = nullptr);
    ~VXTUpdateManager() override;

    void startCheckUpdate(bool silent);
    bool isChecking() const { return m_reply != nullptr; }
    VXTUpdateWindow *updateWindow() const { return m_window; }
    QString downloadedPath() const { return m_downloadedPath; }

Q_SIGNALS:
    // message: what the user was (or, silent, would have been) told.
    void checkFinished(VXTUpdateManager::Result result, const QString &message);
    // path: the saved package, or empty on failure with the message told.
    void downloadFinished(bool ok, const QString &pathOrMessage);

private:
    void feedFinished();
    void finishCheck(Result result, const QString &message);
    void startDownload();
    void downloadReadyRead();
    void downloadDone();
    void failDownload(const QString &message);
    void tell(const QString &message, bool warning);
    QString networkError(QNetworkReply *reply) const;

    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QPointer<QNetworkReply> m_download;
    QPointer<VXTUpdateWindow> m_window;
    VXTUpdateFeed m_feed;
    QByteArray m_body;
    bool m_silent = false;
    bool m_tooLong = false;
    QFile m_file;
    QString m_finalPath;
    QString m_downloadedPath;
    QCryptographicHash m_hash {QCryptographicHash::Sha256};
    qint64 m_received = 0;
};
