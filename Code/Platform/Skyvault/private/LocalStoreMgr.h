#pragma once

#include "../iCloudMgr.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>

// The client of this build: answers every operation from one account folder
// of the local account store and downloads file addresses over HTTP. The
// store's layout and answers are written down in docs/platform.md.
class LocalStoreMgr final : public iCloudMgr
{
public:
    explicit LocalStoreMgr(const QString &storePath);

    int init() override;
    void exit() override;
    int login_signin(const char *appleId, const char *password, iCloudCallback *cb) override;
    int login_signout() override;
    int login_verify(const char *code, int byMessage, iCloudCallback *cb) override;
    int login_send_authentication(iCloudCallback *cb) override;
    int login_send_message(iCloudCallback *cb) override;
    int query_account(iCloudCallback *cb) override;
    int query_storage(iCloudCallback *cb) override;
    int query_calendar(iCloudCallback *cb) override;
    int query_contact(iCloudCallback *cb) override;
    int query_note_folder(iCloudCallback *cb) override;
    int query_note_info(iCloudCallback *cb) override;
    int query_note_attachment(iCloudCallback *cb, const char *const *ids, quint32 count) override;
    int query_note_media(iCloudCallback *cb, const char *const *ids, quint32 count) override;
    int query_photo_album(iCloudCallback *cb) override;
    int query_photo_info(
        iCloudCallback *cb, iCLOUD_ALBUM_TYPE type, quint32 photoCount, const char *albumId) override;
    int query_reminder_version() override;
    int query_reminder_collection(iCloudCallback *cb) override;
    int query_reminder_list(iCloudCallback *cb) override;
    int query_reminder_info(iCloudCallback *cb, const char *id) override;
    int query_reminder_info(iCloudCallback *cb, const char *const *ids, quint32 count) override;
    int query_reminder_alarm(iCloudCallback *cb, const char *const *ids, quint32 count) override;
    int query_reminder_attachment(iCloudCallback *cb, const char *const *ids, quint32 count) override;
    int unlock_note_attachment(
        iCloudCallback *cb, ICLOUD_LOCKED_CONTEXT *, const unsigned char *, quint32) override;
    int decrypt_data_encrypted(
        iCloudCallback *cb, ICLOUD_LOCKED_CONTEXT *, const unsigned char *, quint32) override;
    int download_attachment(
        iCloudDownloadCallback *cb, const char *url, const char *path, qint64 expectedSize = -1) override;
    int query_disk_info(iCloudCallback *cb) override;
    int query_disk_trash(iCloudCallback *cb) override;
    int query_disk_node(const char *nodeId, int length, iCloudCallback *cb) override;
    int query_disk_url(const char *documentId, int length, iCloudCallback *cb) override;
    long get_item_size(iCLOUD_TYPE_NUMBER type) override;

private:
    // The answer steps of an operation, each the JSON text it delivers; made
    // one at a time as they are delivered, so a long list is never held
    // whole as text.
    class Answers
    {
    public:
        Answers() = default;
        Answers(std::initializer_list<QByteArray> list)
            : Answers(QList<QByteArray>(list))
        { }
        Answers(const QList<QByteArray> &list)
            : m_count(list.size())
            , m_at([list](qsizetype i) { return list.at(i); })
        { }
        Answers(qsizetype count, std::function<QByteArray(qsizetype)> at)
            : m_count(count)
            , m_at(std::move(at))
        { }
        qsizetype size() const { return m_count; }
        QByteArray at(qsizetype i) const { return m_at(i); }

    private:
        qsizetype m_count = 0;
        std::function<QByteArray(qsizetype)> m_at;
    };
    int deliver(iCLOUD_MANAGER_OPERATION op, const char *name, iCloudCallback *cb, const Answers &answers);
    int fail(iCLOUD_MANAGER_OPERATION op, iCloudCallback *cb, int code, const char *text);
    bool signedIn(iCLOUD_MANAGER_OPERATION op, iCloudCallback *cb);
    QJsonObject storeFile(const QString &name);
    // answers, or the raw bytes of file when it is damaged.
    Answers orDamaged(const QString &file, const Answers &answers);
    QJsonObject accountFile() { return storeFile(QStringLiteral("account.json")); }
    // The entries of a list split into answers of the store's page size.
    Answers pages(const QString &key, const QJsonArray &entries, const QJsonObject &first = {});
    // The entries of list whose idKey is one of ids, in the order of ids.
    static QJsonArray pick(const QJsonArray &list, const QString &idKey, const QStringList &ids);
    static QStringList idList(const char *const *ids, quint32 count);
    // The time-out of one request (the setting, or its default).
    static int requestTimeoutMs();
    // A scripted failure of the operation: the answer index it strikes at and
    // its code, or -1 when none is due.
    int scriptedFailureAt(const char *name, int *code);
    // Waits the answer delay of operation name ("slowAnswers", else
    // "answerDelayMs"): ICLOUD_OK, ICLOUD_CANCELLED, or ICLOUD_TIMED_OUT once
    // the delay passes the request time-out.
    int waitAnswerDelay(iCloudCallback *cb, const char *name);
    QJsonObject driveNode(const QString &id);
    int httpGet(iCloudDownloadCallback *cb, const QString &url, const QString &path, qint64 cutAfter,
        qint64 expectedSize);

    QString m_storePath;
    QString m_folder; // the signed-in account's folder
    bool m_ready = false;
    bool m_signedIn = false;
    bool m_needCode = false;
    int m_wrongCodes = 0;
    int m_deviceCodes = 0;
    int m_messageCodes = 0;
    QMutex m_lock; // the file cache and the scripts; item counts come from several threads
    QHash<QString, QJsonObject> m_files;
    QHash<QString, QByteArray> m_damaged; // store files that are not JSON objects, as read
    QHash<QString, int> m_scriptRuns;
    std::atomic<int> m_downloads {0};
};
