#pragma once

#include "iCloudAlbum.h"

#include "Skyvault/iCloudMgr.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>

enum iCloudLoginRes : int {
    ICLOUD_LOGIN_NONE = 0,
    ICLOUD_LOGIN_SUCCESS = 1,
    ICLOUD_LOGIN_AACCOUNTERROR = 2,
    ICLOUD_LOGIN_AACCOUNTLOCKED = 3,
    ICLOUD_LOGIN_DOUBLEVERIFY = 4,
    ICLOUD_LOGIN_TWOSTEPVERIFY = 5,
    ICLOUD_LOGIN_UNKNOWERROR = 6,
    ICLOUD_NETWORKERROR = 7,
};

// The kinds whose items can be counted; the library's numbering.
enum iCloudType : qint32 {
    iCloudType_DISK = 0,
    iCloudType_PHOTO = 1,
    iCloudType_NOTE = 2,
    iCloudType_CONTACT = 3,
    iCloudType_CALENDAR = 4,
    iCloudType_REMINDER = 5,
};

// (success, the answer as UTF-8 JSON text)
using QueryDataHandle = std::function<void(bool, const QByteArray &)>;

// The application's one client of the iCloud library: sign-in, two-factor
// codes, sign-out, the working folder where every answer is kept as a result
// file with its index BackupInfo.plist, the queries, item counts, downloads
// and saved downloads.
//
// Every call is synchronous on the caller's (background) thread and calls its
// handler or completion on that thread before it returns. At most one sign-in,
// code operation or query with a handler runs at a time; item counts and
// downloads may run on several threads at once. stop() may come from any
// thread.
//
// The password and two-factor codes are never logged or stored, and the
// copies made here are wiped after use. The answers of sign-in,
// verification and code requests are never written to the working folder.
class iCloudLoginManager : public QObject
{
    Q_OBJECT
public:
    static iCloudLoginManager *shared();
    ~iCloudLoginManager() override;

    void icloudLoginWithUser(
        const QString &user, QString password, const std::function<void(iCloudLoginRes)> &completed);
    // completed: 0 accepted, -1 wrong code, -2 too many wrong codes, -3 other.
    void verifyWithCode(QString code, bool isMsg, const std::function<void(int)> &completed);
    // 0 sent, -1 too many codes requested, -2 other failure or no client.
    int sendDeviceCode();
    int sendMessageCode();
    void signout();
    void reset();
    void stop();
    bool isStop() const { return m_isStop.load(); }

    // Folder of saved downloads, below the application's own data folder;
    // not created here.
    QString backupPath() const;
    // Working folder of the signed-in account (the parent of every account's
    // working folder while none is signed in); not created here.
    QString tempBackupPath() const;
    // Folder of the signed-in account's downloaded iCloud Drive files (empty
    // while none is signed in); discarded with the working folder.
    QString driveDownloadPath() const;
    // Copies the working folder into a new saved download. Answers its path,
    // or an empty text when the copy failed (nothing partial is left).
    QString saveBackup();
    // The saved downloads of one Apple ID, newest name first: the folders of
    // the saved-downloads folder named exactly "<Apple ID>_<yyyyMMdd_HHmmss>"
    // (with "_n" when two fell in one second) whose BackupInfo.plist "ID" is
    // that Apple ID. Another account's folders never match, even when one
    // Apple ID contains the other. Empty when the folder cannot be listed.
    // Saved downloads an earlier build kept in the generic data folder are
    // moved here first.
    QStringList savedBackupFolders(const QString &appleId) const;
    // Deletes a saved download for good (never to a trash). False, with the
    // folder kept as far as it could be, when it is not a folder of the
    // saved-downloads folder or could not be deleted.
    bool removeSavedBackup(const QString &path);
    // Tests: replaces the deletion of removeSavedBackup (null restores it).
    void setRemoverForTesting(std::function<bool(const QString &)> remover)
    {
        m_removerForTesting = std::move(remover);
    }

    QString account() const;
    QString firstName() const;
    QString lastName() const;
    QVariantMap storageInfoDict() const;

    // Queries (answer true when the library answered 0).
    bool queryAccountInfo();
    bool queryStorageInfo();
    bool queryCalendarDataHander(const QueryDataHandle &handler);
    bool queryContactDataHander(const QueryDataHandle &handler);
    bool queryNoteFolderDataHander(const QueryDataHandle &handler);
    bool queryNotesInfoDataHander(const QueryDataHandle &handler);
    bool queryNoteAttachments(const QStringList &ids, const QueryDataHandle &handler);
    bool queryNoteMedias(const QStringList &ids, const QueryDataHandle &handler);
    bool queryPhotoAlbumsDataHander(const QueryDataHandle &handler);
    bool queryAlbumPhotosWithAlbum(const iCloudAlbum &album, const QueryDataHandle &handler);
    int queryReminderVersion();
    bool queryLowReminderVersionReminderDataHander(const QueryDataHandle &handler);
    bool queryReminderListDataHander(const QueryDataHandle &handler);
    bool queryReminderListWithUUID(const QString &uuid, const QueryDataHandle &handler);
    bool queryReminderInfos(const QStringList &ids, const QueryDataHandle &handler);
    bool queryReminderAlarmsInfo(const QStringList &ids, const QueryDataHandle &handler);
    bool queryReminderAttachmentsInfo(const QStringList &ids, const QueryDataHandle &handler);
    bool queryiCloudDiskHander(const QueryDataHandle &handler);
    bool queryiCloudDiskTrashHander(const QueryDataHandle &handler);
    bool queryiCloudDiskNode(const QString &nodeId, const QueryDataHandle &handler);
    bool queryiCloudDiskUrl(const QString &documentId, const QueryDataHandle &handler);
    long getDataCountWithType(iCloudType type);
    // expectedSize: the record's length (-1 unknown); another length fails.
    // result, when given, receives the library's result (ICLOUD_OK ...).
    bool downloadFileWithUrlStr(
        const QString &url, const QString &path, qint64 expectedSize = -1, int *result = nullptr);
    // The library's result of the last query (ICLOUD_BAD_ANSWER when an
    // answer was not JSON), and a sentence for it, to be localized.
    int lastQueryResult() const { return m_lastQueryResult.load(); }
    static QString resultText(int code);

    // Result file: path, or path's base name with _1, _2 ... when taken;
    // written atomically. Answers the path written, or empty.
    // nextNumber, when given, is the first number tried (0: path itself) and
    // receives the one after the number used.
    static QString writeJsonData(const QString &path, const QByteArray &bytes, qint64 *nextNumber = nullptr);
    // The result file name of an operation ("Contact" for 8).
    static QString operationName(int operation);

    // Library callbacks (through the callback objects).
    void onStart(int operation);
    void onEnd(int operation);
    void onError(int operation, const QString &description);
    void onReceived(int operation, const QByteArray &content);
    int OnCanceled() const { return m_isStop.load() ? 1 : 0; }
    void downloadStart() { }
    void downloadProgress(qint64) { }
    void downloadEnd(int code);
    void downloadError(int code, const QString &description);
    int downloadCancelled() const { return OnCanceled(); }

private:
    iCloudLoginManager();
    int creatediCloudManagerObj();
    void releaseMgr();
    // Deletes a discarded folder for good (never to a trash).
    void removeBackupWithPath(const QString &path);
    void moveFormerSavedDownloads() const;
    QString savePath() const;
    QString tmpSavePath() const;
    QString backupInfoFilepath() const;
    void writeConfigFileForOpration(const QString &fileName);
    // Adds the answers kept since the last call to the index, in one write.
    void writePendingIndex();
    bool runQuery(const char *logLine, const QString &key, bool setKey, const QueryDataHandle *handler,
        const std::function<int(iCloudMgr *, iCloudCallback *)> &call, bool diskQuery = false);
    static void log(const QString &text);

    std::atomic<bool> m_isStop {false};
    mutable QMutex m_fieldLock; // account, names, storage: read by the views
    QString m_account;
    QString m_firstName;
    QString m_lastName;
    QVariantMap m_storageInfoDict;
    mutable QReadWriteLock m_mgrLock; // calls read pMgr, making and releasing write it
    iCloudMgr *pMgr = nullptr;
    QueryDataHandle dataHandle;
    QString jsonStr;
    QString queryKey;
    std::function<bool(const QString &)> m_removerForTesting;
    bool m_answerDamaged = false; // the running query received a damaged answer
    std::atomic<int> m_lastQueryResult {0};
    // Answer files written by the running query, (index key, file name).
    QList<std::pair<QString, QString>> m_pendingIndex;
    QHash<QString, qint64> m_nextAnswerNumber; // per result file name
};
