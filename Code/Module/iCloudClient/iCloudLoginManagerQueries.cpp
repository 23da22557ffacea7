// The client's queries: each runs the library's operation, keeps every
// answer as a result file of the working folder with its entry in the index,
// and hands it to the query's handler.
#include "iCloudLoginManager.h"

#include "private/AnswerIndex.h"
#include "private/iCloudCallbackImp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include <vector>

using namespace AnswerIndex;

// The result is both the start of a result file's name and the key of m_nextAnswerNumber, so
// changing a text here renames the files written from then on.
QString iCloudLoginManager::operationName(int operation)
{
    // The null entry at index 0 makes the operation number the index directly: 8 gives "Contact".
    static const char *const names[] = {nullptr, "Signin", "Verify", "Send Authentication Code",
        "Send Message Code", "Account", "Storage", "Calendar", "Contact", "Note Folder", "Note Info",
        "Note ATTACHMENT", "Note Media", "Album", "Photo", "Reminder Collection", "Reminder List",
        "Reminder Info", "Reminder_Alarms", "Reminder Attachments"};
    if (operation >= 1 && operation <= 19)
        return QString::fromLatin1(names[operation]);
    // An operation outside 1 to 19 is named by its number, so 25 would be kept as 25.json.
    return QString::number(operation);
}

void iCloudLoginManager::onStart(int operation)
{
    log(QStringLiteral("oprator:%1 onStart").arg(operationName(operation)));
}

// Clears the index key while the library's call is still running, before runQuery writes the
// index. That is why onReceived stores the key beside each file name instead of leaving it to be
// looked up later.
void iCloudLoginManager::onEnd(int operation)
{
    log(QStringLiteral("oprator:%1 onEnd").arg(operationName(operation)));
    queryKey.clear();
}

// Tells the handler of a failure with false and no bytes. The text built by iCloudCallbackImp is
// never empty, so errors arriving through it pass the check on description.
void iCloudLoginManager::onError(int operation, const QString &description)
{
    log(QStringLiteral("oprator:%1 Error:%2").arg(operationName(operation), description));
    if (dataHandle && !description.isEmpty())
        dataHandle(false, QByteArray());
}

// Runs inside the library's call, on the querying thread, once per answer. The order is check,
// keep as a file, note for the index, hand on; the handler gets the answer even when its file
// could not be written.
void iCloudLoginManager::onReceived(int operation, const QByteArray &content)
{
    log(QStringLiteral("oprator:%1 onReceived").arg(operationName(operation)));
    if (content.isEmpty())
        return;
    // Sign-in, verification and code answers can carry session tokens: they
    // are never kept.
    if (operation >= OPERATION_LOGIN_SIGNIN && operation <= OPERATION_LOGIN_MESSAGE)
        return;
    // A damaged answer fails its query: it is neither kept nor handed on. The
    // check's parse is gone before the handler parses the answer again.
    {
        QJsonParseError error;
        const QJsonDocument answer = QJsonDocument::fromJson(content, &error);
        if (error.error != QJsonParseError::NoError || (!answer.isObject() && !answer.isArray())) {
            log(QStringLiteral("oprator:%1 damaged answer: %2")
                    .arg(operationName(operation), error.errorString()));
            // Only a flag is set, because the library is still in its call; runQuery turns it into
            // ICLOUD_BAD_ANSWER afterwards. Other answers of the same query are still kept and
            // handed on, so a handler may see true several times before the closing false.
            m_answerDamaged = true;
            return;
        }
    }
    // queryAccountInfo and queryStorageInfo pass no handler and parse this copy once runQuery has
    // returned.
    if (operation == OPERAION_QUERY_ACCOUNT || operation == OPERATON_QUERY_STORAGE)
        jsonStr = QString::fromUtf8(content);
    // An answer in many pages: the next free number is kept, and the index
    // is written once at the end of the query.
    const QString base = operationName(operation);
    // The map starts a new name at 0, so the first answer becomes Contact.json and leaves 1, the
    // second becomes Contact_1.json and leaves 2. Without the kept number every page would probe
    // all earlier files again.
    const QString written
        = writeJsonData(tempBackupPath() + QLatin1Char('/') + base + QStringLiteral(".json"), content,
            &m_nextAnswerNumber[base]);
    // With no key set the file is still written, but the index does not list it.
    if (!written.isEmpty() && !queryKey.isEmpty())
        m_pendingIndex.append({queryKey, QFileInfo(written).fileName()});
    if (dataHandle)
        dataHandle(true, content);
}

// Finds a free name, writes a .part file beside it and renames that. Only the last suffix is split
// off, so a.b.json becomes a.b_1.json. An empty return means that nothing was stored under the
// final name.
QString iCloudLoginManager::writeJsonData(const QString &path, const QByteArray &bytes, qint64 *nextNumber)
{
    const QFileInfo info(path);
    const QString folder = info.path();
    const QString base = info.completeBaseName();
    const QString extension = info.suffix();
    qint64 n = nextNumber ? *nextNumber : 0;
    const auto numbered = [&](qint64 k) {
        return k == 0
            ? path
            : folder + QLatin1Char('/') + QStringLiteral("%1_%2.%3").arg(base).arg(k).arg(extension);
    };
    QString target = numbered(n);
    // The number passed in is only a starting point: a name already taken is skipped, never
    // overwritten.
    while (QFileInfo::exists(target))
        target = numbered(++n);
    // Empty content leaves before the folder is made and before nextNumber changes.
    if (bytes.isEmpty())
        return QString();
    QDir().mkpath(folder);
    // Written beside and renamed, so a name in the index is always a whole
    // answer; not synced to disk: the working folder does not outlive a
    // crash anyway, and a long list comes in thousands of answers.
    const QString part = target + QStringLiteral(".part");
    // The mode given to open() counts only for a file it creates; setPermissions also covers a
    // .part already lying there. flush() is part of the check because a full disk may show only
    // when the buffer is written out.
    QFile file(part);
    // The answers hold the account's data: this user's only.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, kOwnerFile) || !file.setPermissions(kOwnerFile)
        || file.write(bytes) != bytes.size() || !file.flush()) {
        // Closed before removal, since Windows does not delete a file that is still open.
        file.close();
        QFile::remove(part);
        return QString();
    }
    file.close();
    // QFile::rename does not replace an existing file, so a target that appeared since the search
    // makes this fail rather than lose data.
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        return QString();
    }
    // Advanced only after success, so a number whose write failed is tried again by the next
    // answer.
    if (nextNumber)
        *nextNumber = n + 1;
    return target;
}

// Records a value under the current key at once, together with anything still pending. The text
// need not name a file: queryReminderVersion passes the version number itself.
void iCloudLoginManager::writeConfigFileForOpration(const QString &fileName)
{
    if (queryKey.isEmpty()) {
        log(QStringLiteral("query Key is nil!!!"));
        return;
    }
    m_pendingIndex.append({queryKey, fileName});
    writePendingIndex();
}

// Merges the pending pairs into the index read from disk, so entries of earlier queries stay. A
// key with one file holds a plain string and becomes a list with the second: "Contact.json", then
// ["Contact.json", "Contact_1.json"]. Code reading the index has to accept both forms.
void iCloudLoginManager::writePendingIndex()
{
    // Spares reading and rewriting the index when the query kept no file.
    if (m_pendingIndex.isEmpty())
        return;
    QVariantMap index = readIndex(backupInfoFilepath());
    for (const auto &[key, fileName] : std::as_const(m_pendingIndex)) {
        const QVariant value = index.value(key);
        if (!value.isValid()) {
            index.insert(key, fileName);
        } else if (value.metaType().id() == QMetaType::QString) {
            index.insert(key, QVariantList {value, fileName});
        } else if (value.metaType().id() == QMetaType::QVariantList) {
            // toList() returns a copy, so the longer list has to be inserted again.
            QVariantList list = value.toList();
            list.append(fileName);
            index.insert(key, list);
        } else {
            index.insert(key, QVariantList {fileName});
        }
    }
    m_pendingIndex.clear();
    writeIndex(backupInfoFilepath(), index);
}

// The common path of the queries that use a callback: it sets the state the callbacks read, makes
// the call, writes the index, then settles the result. That state (dataHandle, queryKey,
// m_pendingIndex) is not protected by the read lock, which several threads can hold at once; it
// relies on one such query running at a time.
bool iCloudLoginManager::runQuery(const char *logLine, const QString &key, bool setKey,
    const QueryDataHandle *handler, const std::function<int(iCloudMgr *, iCloudCallback *)> &call,
    bool diskQuery)
{
    // Held until the method returns, so the client cannot be released during the call. Handlers
    // run under it too and must not do anything that takes this lock for writing, or the thread
    // would wait for itself.
    QReadLocker lock(&m_mgrLock);
    if (!pMgr) {
        log(QStringLiteral("icloud mananger obj is null!!"));
        return false;
    }
    if (handler)
        dataHandle = *handler;
    if (setKey)
        queryKey = key;
    // Can live on the stack because the library calls back only before the call returns.
    iCloudCallbackImp callback(this);
    m_answerDamaged = false;
    int res = call(pMgr, &callback);
    // Done whatever the result, so files written before a query failed still get their index
    // entries.
    writePendingIndex();
    // Only a result of 0 is replaced; an error code from the library is kept even if an answer was
    // damaged as well.
    if (res == 0 && m_answerDamaged) {
        res = ICLOUD_BAD_ANSWER;
        if (dataHandle)
            dataHandle(false, QByteArray());
    }
    m_lastQueryResult.store(res);
    if (diskQuery) {
        if (res != 0)
            log(QStringLiteral("----获取失败: %1").arg(res));
    } else {
        // The cast to unsigned shows a negative result in two's complement: -1 is logged as
        // ffffffff.
        log(QString::fromUtf8(logLine).arg(uint(res), 0, 16));
    }
    return res == 0;
}

// The call is synchronous, so onReceived has filled jsonStr by the time it is parsed here. The
// return value speaks for the query alone: an answer that is not an object leaves the names as
// they were and still gives true.
bool iCloudLoginManager::queryAccountInfo()
{
    const bool ok = runQuery("queryAccountCompleted res:%1", QStringLiteral("Account"), true, nullptr,
        [](iCloudMgr *m, iCloudCallback *cb) { return m->query_account(cb); });
    if (ok && !jsonStr.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(jsonStr.toUtf8());
        if (doc.isObject()) {
            const QJsonObject object = doc.object();
            // Taken only now, so views reading the names never wait for the network.
            QMutexLocker lock(&m_fieldLock);
            m_firstName = object.value(QStringLiteral("firstName")).isString()
                ? object.value(QStringLiteral("firstName")).toString()
                : QString();
            m_lastName = object.value(QStringLiteral("lastName")).isString()
                ? object.value(QStringLiteral("lastName")).toString()
                : QString();
            log(QStringLiteral("query_account:\nfirstName:%1 \nlastName:%2").arg(m_firstName, m_lastName));
        }
    }
    return ok;
}

// Flattens two groups of the answer into one map of byte counts. The map is replaced as a whole,
// and only when at least one group had content; otherwise the former figures stay.
bool iCloudLoginManager::queryStorageInfo()
{
    const bool ok = runQuery("query_storage res:%1", QStringLiteral("Storage"), true, nullptr,
        [](iCloudMgr *m, iCloudCallback *cb) { return m->query_storage(cb); });
    if (ok && !jsonStr.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(jsonStr.toUtf8());
        if (doc.isObject()) {
            QVariantMap numbers;
            // Every requested key is inserted, with 0 for a missing or non-numeric value. A group
            // holding only usedStorageInBytes 5368709120 gives that number and a total of 0. JSON
            // numbers pass through double, which is exact for whole numbers up to 2^53.
            auto take = [&numbers](const QJsonObject &group, const QStringList &keys) {
                for (const QString &key : keys) {
                    const QJsonValue value = group.value(key);
                    numbers.insert(key, value.isDouble() ? qint64(value.toDouble()) : qint64(0));
                }
            };
            const QJsonObject info = doc.object().value(QStringLiteral("storageUsageInfo")).toObject();
            if (!info.isEmpty())
                take(info, {QStringLiteral("totalStorageInBytes"), QStringLiteral("usedStorageInBytes")});
            const QJsonObject media = doc.object().value(QStringLiteral("storageUsageMedia")).toObject();
            if (!media.isEmpty())
                take(media,
                    {QStringLiteral("backups"), QStringLiteral("docs"), QStringLiteral("mails"),
                        QStringLiteral("photos")});
            if (!numbers.isEmpty()) {
                QMutexLocker lock(&m_fieldLock);
                m_storageInfoDict = numbers;
                log(QStringLiteral("storageInfoDict:%1")
                        .arg(QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(numbers))
                                                   .toJson(QJsonDocument::Compact))));
            }
        }
    }
    return ok;
}

namespace {

// NUL-terminated UTF-8 copies of identifiers, kept alive for one call.
struct IdList
{
    // The pointers lead into the buffers owned by bytes, so bytes must not change afterwards and
    // the object must outlive the call. For an empty list count() is 0 and data() may be null.
    explicit IdList(const QStringList &ids)
    {
        for (const QString &id : ids)
            bytes.push_back(id.toUtf8());
        for (const QByteArray &b : bytes)
            pointers.push_back(b.constData());
    }
    const char *const *data() const { return pointers.data(); }
    quint32 count() const { return quint32(pointers.size()); }
    std::vector<QByteArray> bytes;
    std::vector<const char *> pointers;
};

} // namespace

// The key given here only groups files in the index; the file names come from the operation number
// the library reports to onReceived.
bool iCloudLoginManager::queryCalendarDataHander(const QueryDataHandle &handler)
{
    return runQuery("queryCalendarCompleted res:%1", QStringLiteral("CalendarInfo"), true, &handler,
        [](iCloudMgr *m, iCloudCallback *cb) { return m->query_calendar(cb); });
}

bool iCloudLoginManager::queryContactDataHander(const QueryDataHandle &handler)
{
    return runQuery("query contact res:%1", QStringLiteral("ContactInfo"), true, &handler,
        [](iCloudMgr *m, iCloudCallback *cb) { return m->query_contact(cb); });
}

bool iCloudLoginManager::queryNoteFolderDataHander(const QueryDataHandle &handler)
{
    return runQuery("query note_folder res:%1", QStringLiteral("NoteFolderInfo"), true, &handler,
        [](iCloudMgr *m, iCloudCallback *cb) { return m->query_note_folder(cb); });
}

bool iCloudLoginManager::queryNotesInfoDataHander(const QueryDataHandle &handler)
{
    return runQuery("query note info res:%1", QStringLiteral("NotesInfo"), true, &handler,
        [](iCloudMgr *m, iCloudCallback *cb) { return m->query_note_info(cb); });
}

// The list is captured by reference, which holds because runQuery makes the call before it
// returns.
bool iCloudLoginManager::queryNoteAttachments(const QStringList &ids, const QueryDataHandle &handler)
{
    const IdList list(ids);
    return runQuery("query note attachment res:%1", QStringLiteral("NotesAttachmentsInfo"), true, &handler,
        [&list](iCloudMgr *m, iCloudCallback *cb) {
            return m->query_note_attachment(cb, list.data(), list.count());
        });
}

bool iCloudLoginManager::queryNoteMedias(const QStringList &ids, const QueryDataHandle &handler)
{
    const IdList list(ids);
    return runQuery("query note media res:%1", QStringLiteral("NotesMediasInfo"), true, &handler,
        [&list](
            iCloudMgr *m, iCloudCallback *cb) { return m->query_note_media(cb, list.data(), list.count()); });
}

bool iCloudLoginManager::queryPhotoAlbumsDataHander(const QueryDataHandle &handler)
{
    return runQuery("query Photo Albums res:%1", QStringLiteral("AlbumsInfo"), true, &handler,
        [](iCloudMgr *m, iCloudCallback *cb) { return m->query_photo_album(cb); });
}

// The album's guid is the index key, so each album has its own entry although the photo files
// share one base name.
bool iCloudLoginManager::queryAlbumPhotosWithAlbum(const iCloudAlbum &album, const QueryDataHandle &handler)
{
    const QByteArray guid = album.guid().toUtf8();
    // The guid is filled in first and a fresh %1 is added below for runQuery to replace with the
    // result: guid ABC gives "query Album Photos WithAlbum:ABC res:%1".
    const QString line = QStringLiteral("query Album Photos WithAlbum:%1 res:").arg(album.guid());
    return runQuery((line + QStringLiteral("%1")).toUtf8().constData(), album.guid(), true, &handler,
        [&album, &guid](iCloudMgr *m, iCloudCallback *cb) {
            return m->query_photo_info(
                cb, iCLOUD_ALBUM_TYPE(album.albumType()), quint32(album.photosCount()), guid.constData());
        });
}

// Needs no callback, so it bypasses runQuery and takes the lock itself. Returns -1 without a
// client.
int iCloudLoginManager::queryReminderVersion()
{
    QReadLocker lock(&m_mgrLock);
    if (!pMgr) {
        log(QStringLiteral("icloud mananger obj is null!!"));
        return -1;
    }
    // Must be set before writeConfigFileForOpration, which records nothing without a key.
    queryKey = QStringLiteral("ReminderVersion");
    const int version = pMgr->query_reminder_version();
    log(QStringLiteral("queryReminderVersins res:%1").arg(uint(version), 0, 16));
    writeConfigFileForOpration(QString::number(version));
    return version;
}

bool iCloudLoginManager::queryLowReminderVersionReminderDataHander(const QueryDataHandle &handler)
{
    return runQuery("query Low Reminder collection res:%1", QStringLiteral("LowReminderList"), true, &handler,
        [](iCloudMgr *m, iCloudCallback *cb) { return m->query_reminder_collection(cb); });
}

bool iCloudLoginManager::queryReminderListDataHander(const QueryDataHandle &handler)
{
    return runQuery("query Reminder List res:%1", QStringLiteral("HeightReminderList"), true, &handler,
        [](iCloudMgr *m, iCloudCallback *cb) { return m->query_reminder_list(cb); });
}

// Uses the form of query_reminder_info that takes a single identifier, and files the answers under
// that uuid; queryReminderInfos uses the form taking a list, under one fixed key.
bool iCloudLoginManager::queryReminderListWithUUID(const QString &uuid, const QueryDataHandle &handler)
{
    const QByteArray id = uuid.toUtf8();
    return runQuery("query Reminder List WithUUID res:%1", uuid, true, &handler,
        [&id](iCloudMgr *m, iCloudCallback *cb) { return m->query_reminder_info(cb, id.constData()); });
}

bool iCloudLoginManager::queryReminderInfos(const QStringList &ids, const QueryDataHandle &handler)
{
    const IdList list(ids);
    return runQuery("query Reminder Infos res:%1", QStringLiteral("HeightReminderInfos"), true, &handler,
        [&list](iCloudMgr *m, iCloudCallback *cb) {
            return m->query_reminder_info(cb, list.data(), list.count());
        });
}

bool iCloudLoginManager::queryReminderAlarmsInfo(const QStringList &ids, const QueryDataHandle &handler)
{
    const IdList list(ids);
    return runQuery("query Reminder Alarms res:%1", QStringLiteral("HeightReminderAlarmsInfo"), true,
        &handler, [&list](iCloudMgr *m, iCloudCallback *cb) {
            return m->query_reminder_alarm(cb, list.data(), list.count());
        });
}

// Sets no index key; while queryKey is empty the answers are kept as files that the index does not
// list.
bool iCloudLoginManager::queryReminderAttachmentsInfo(const QStringList &ids, const QueryDataHandle &handler)
{
    const IdList list(ids);
    return runQuery("query Reminder attachments res:%1", QString(), false, &handler,
        [&list](iCloudMgr *m, iCloudCallback *cb) {
            return m->query_reminder_attachment(cb, list.data(), list.count());
        });
}

// The drive queries set no index key, and their last argument makes runQuery log failures only, so
// the empty log line is never used.
bool iCloudLoginManager::queryiCloudDiskHander(const QueryDataHandle &handler)
{
    return runQuery(
        "", QString(), false, &handler,
        [](iCloudMgr *m, iCloudCallback *cb) { return m->query_disk_info(cb); }, true);
}

bool iCloudLoginManager::queryiCloudDiskTrashHander(const QueryDataHandle &handler)
{
    return runQuery(
        "", QString(), false, &handler,
        [](iCloudMgr *m, iCloudCallback *cb) { return m->query_disk_trash(cb); }, true);
}

// The length passed is in UTF-8 bytes, not characters: an identifier with one "é" counts two for
// it.
bool iCloudLoginManager::queryiCloudDiskNode(const QString &nodeId, const QueryDataHandle &handler)
{
    const QByteArray id = nodeId.toUtf8();
    return runQuery(
        "", QString(), false, &handler,
        [&id](iCloudMgr *m, iCloudCallback *cb) {
            return m->query_disk_node(id.constData(), int(id.size()), cb);
        },
        true);
}

bool iCloudLoginManager::queryiCloudDiskUrl(const QString &documentId, const QueryDataHandle &handler)
{
    const QByteArray id = documentId.toUtf8();
    return runQuery(
        "", QString(), false, &handler,
        [&id](iCloudMgr *m, iCloudCallback *cb) {
            return m->query_disk_url(id.constData(), int(id.size()), cb);
        },
        true);
}

// Leaves the query state alone and takes the lock only for reading, so counts can run beside each
// other and beside a query. -1 means there is no client.
long iCloudLoginManager::getDataCountWithType(iCloudType type)
{
    QReadLocker lock(&m_mgrLock);
    if (!pMgr) {
        log(QStringLiteral("icloud mananger obj is null!!"));
        return -1;
    }
    const long count = pMgr->get_item_size(iCLOUD_TYPE_NUMBER(type));
    log(QStringLiteral("%1:%2").arg(uint(type)).arg(count));
    return count;
}
