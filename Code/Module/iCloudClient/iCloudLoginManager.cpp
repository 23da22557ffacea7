#include "iCloudLoginManager.h"

#include "private/iCloudCallbackImp.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/FileTree.h"
#include "Foundation/MainBundle.h"
#include "Foundation/PropertyList.h"
#include "Foundation/StandardPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <vector>

namespace {

// An Apple ID as one folder name: characters that could leave the folder are
// percent-encoded.
QString accountFolderName(const QString &account)
{
    QString name = QString::fromLatin1(QUrl::toPercentEncoding(account, "@+"));
    if (name.startsWith(QLatin1Char('.')))
        name.replace(0, 1, QStringLiteral("%2E"));
    return name;
}

QVariantMap readIndex(const QString &path)
{
    return PropertyList::readFile(path).toMap();
}

constexpr QFile::Permissions kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOwnerFolder = kOwnerFile | QFile::ExeOwner;

// An index written readable by this user only: it names the account.
void writeIndex(const QString &path, const QVariantMap &index)
{
    PropertyList::writeFile(path, index, PropertyList::Format::Xml);
    QFile::setPermissions(path, kOwnerFile);
}

// Makes every missing folder of path (below an existing one) readable by
// this user only.
bool makeOwnerFolder(const QString &path)
{
    QStringList missing;
    for (QString at = QDir::cleanPath(path); !at.isEmpty() && !QFileInfo::exists(at);
         at = QFileInfo(at).path()) {
        missing.prepend(at);
        if (QFileInfo(at).path() == at)
            break;
    }
    if (!QDir().mkpath(path))
        return false;
    for (const QString &folder : std::as_const(missing))
        QFile::setPermissions(folder, kOwnerFolder);
    return QFileInfo(path).isDir();
}

// The application's own folder in the user's data folder.
QString applicationFolder()
{
    QString identifier = MainBundle::bundleIdentifier();
    if (identifier.isEmpty())
        identifier = QStringLiteral("com.brennavost.kovamir");
    return StandardPaths::applicationSupport() + QLatin1Char('/') + identifier;
}

// Earlier builds kept saved downloads in the generic data folder.
QString formerSavePath()
{
    return StandardPaths::applicationSupport() + QStringLiteral("/iCloud/Backup");
}

// A saved download's folder name: an account folder name, then the save
// time, then "_n" when two fell in one second.
const QRegularExpression &savedNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^.+_\\d{8}_\\d{6}(_\\d+)?$"));
    return pattern;
}

} // namespace

iCloudLoginManager *iCloudLoginManager::shared()
{
    static iCloudLoginManager *instance = new iCloudLoginManager;
    return instance;
}

iCloudLoginManager::iCloudLoginManager() = default;

iCloudLoginManager::~iCloudLoginManager()
{
    releaseMgr();
}

void iCloudLoginManager::log(const QString &text)
{
    VXLog::shared()->writeData(text);
}

QString iCloudLoginManager::account() const
{
    QMutexLocker lock(&m_fieldLock);
    return m_account;
}

QString iCloudLoginManager::firstName() const
{
    QMutexLocker lock(&m_fieldLock);
    return m_firstName;
}

QString iCloudLoginManager::lastName() const
{
    QMutexLocker lock(&m_fieldLock);
    return m_lastName;
}

QVariantMap iCloudLoginManager::storageInfoDict() const
{
    QMutexLocker lock(&m_fieldLock);
    return m_storageInfoDict;
}

QString iCloudLoginManager::savePath() const
{
    return applicationFolder() + QStringLiteral("/iCloud/Backup");
}

void iCloudLoginManager::moveFormerSavedDownloads() const
{
    const QString former = formerSavePath();
    if (!QFileInfo(former).isDir() || QFileInfo(former).isSymLink())
        return;
    const QDir folder(former);
    const QStringList names = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    bool moved = false;
    for (const QString &name : names) {
        const QString from = folder.filePath(name);
        // Only what this application wrote there: its name form and an index
        // naming an Apple ID.
        if (!savedNamePattern().match(name).hasMatch()
            || readIndex(from + QStringLiteral("/BackupInfo.plist"))
                   .value(QStringLiteral("ID"))
                   .toString()
                   .isEmpty())
            continue;
        const QString to = savePath() + QLatin1Char('/') + name;
        if (!moved && !makeOwnerFolder(savePath()))
            return;
        moved = true;
        if (QFileInfo::exists(to) || !QDir().rename(from, to)) {
            log(QStringLiteral("saved iCloud download not moved: %1").arg(from));
            continue;
        }
        FileTree::restrictToOwner(to);
    }
    // The former folders go when nothing else is left in them.
    if (QDir().rmdir(former))
        QDir().rmdir(QFileInfo(former).path());
}

QString iCloudLoginManager::tmpSavePath() const
{
    // Below the per-user private temporary root, which goes at quit.
    return StandardPaths::privateTemporary() + QStringLiteral("/iCloud/tmp");
}

QString iCloudLoginManager::backupPath() const
{
    return savePath();
}

QString iCloudLoginManager::tempBackupPath() const
{
    const QString id = account();
    return id.isEmpty() ? tmpSavePath() : tmpSavePath() + QLatin1Char('/') + accountFolderName(id);
}

QString iCloudLoginManager::backupInfoFilepath() const
{
    return tempBackupPath() + QStringLiteral("/BackupInfo.plist");
}

int iCloudLoginManager::creatediCloudManagerObj()
{
    QWriteLocker lock(&m_mgrLock);
    if (!pMgr)
        pMgr = iCloud_manager_creater();
    if (!pMgr)
        return -1;
    const int res = pMgr->init();
    if (res != 0) {
        log(QStringLiteral("iCloud_manager init res:%1").arg(res));
        iCloud_manager_diposer(pMgr);
        pMgr = nullptr;
    }
    return res;
}

void iCloudLoginManager::releaseMgr()
{
    {
        QWriteLocker lock(&m_mgrLock);
        if (pMgr) {
            pMgr->exit();
            iCloud_manager_diposer(pMgr);
            pMgr = nullptr;
        }
    }
    QMutexLocker lock(&m_fieldLock);
    m_account.clear();
    m_firstName.clear();
    m_lastName.clear();
    m_storageInfoDict.clear();
}

void iCloudLoginManager::icloudLoginWithUser(
    const QString &user, QString password, const std::function<void(iCloudLoginRes)> &completed)
{
    releaseMgr();
    creatediCloudManagerObj();
    QReadLocker lock(&m_mgrLock);
    if (!pMgr) {
        password.fill(QChar(0));
        log(QStringLiteral("iCloud_manager_creater faild!"));
        lock.unlock();
        if (completed)
            completed(ICLOUD_LOGIN_UNKNOWERROR);
        return;
    }
    queryKey = QStringLiteral("Lgoin");
    QByteArray secret = password.toUtf8();
    password.fill(QChar(0));
    iCloudCallbackImp callback(this);
    const int res = pMgr->login_signin(user.toUtf8().constData(), secret.constData(), &callback);
    secret.fill('\0');
    lock.unlock();
    log(QStringLiteral("login_signin res:%1").arg(uint(res), 0, 16));
    iCloudLoginRes result = ICLOUD_LOGIN_UNKNOWERROR;
    switch (res) {
    case 0:
        result = ICLOUD_LOGIN_SUCCESS;
        break;
    case ICLOUD_SIGNIN_TWO_FACTOR:
        result = ICLOUD_LOGIN_DOUBLEVERIFY;
        break;
    case ICLOUD_SIGNIN_BAD_ACCOUNT:
        result = ICLOUD_LOGIN_AACCOUNTERROR;
        break;
    case ICLOUD_SIGNIN_LOCKED:
        result = ICLOUD_LOGIN_AACCOUNTLOCKED;
        break;
    default:
        break;
    }
    if (result == ICLOUD_LOGIN_SUCCESS || result == ICLOUD_LOGIN_DOUBLEVERIFY) {
        QMutexLocker fields(&m_fieldLock);
        m_account = user;
    }
    if (completed)
        completed(result);
}

void iCloudLoginManager::verifyWithCode(QString code, bool isMsg, const std::function<void(int)> &completed)
{
    QByteArray secret = code.toUtf8();
    code.fill(QChar(0));
    int value = -3;
    {
        QReadLocker lock(&m_mgrLock);
        if (!pMgr) {
            log(QStringLiteral("icloud mananger obj is null!!"));
        } else {
            iCloudCallbackImp callback(this);
            const int res = pMgr->login_verify(secret.constData(), isMsg ? 1 : 0, &callback);
            log(QStringLiteral("login_verify res:%1").arg(uint(res), 0, 16));
            value = res == 0                      ? 0
                : res == ICLOUD_VERIFY_WRONG_CODE ? -1
                : res == ICLOUD_VERIFY_TOO_MANY   ? -2
                                                  : -3;
        }
    }
    secret.fill('\0');
    if (completed)
        completed(value);
}

int iCloudLoginManager::sendDeviceCode()
{
    QReadLocker lock(&m_mgrLock);
    if (!pMgr) {
        log(QStringLiteral("icloud mananger obj is null!!"));
        return -2;
    }
    iCloudCallbackImp callback(this);
    const int res = pMgr->login_send_authentication(&callback);
    log(QStringLiteral("send message res:%1").arg(uint(res), 0, 16));
    return res == 0 ? 0 : res == ICLOUD_SEND_DEVICE_TOO_MANY ? -1 : -2;
}

int iCloudLoginManager::sendMessageCode()
{
    QReadLocker lock(&m_mgrLock);
    if (!pMgr) {
        log(QStringLiteral("icloud mananger obj is null!!"));
        return -2;
    }
    iCloudCallbackImp callback(this);
    const int res = pMgr->login_send_message(&callback);
    log(QStringLiteral("send message res:%1").arg(uint(res), 0, 16));
    return res == 0 ? 0 : res == ICLOUD_SEND_MESSAGE_TOO_MANY ? -1 : -2;
}

void iCloudLoginManager::signout()
{
    {
        QMutexLocker lock(&m_fieldLock);
        m_firstName.clear();
        m_lastName.clear();
        m_storageInfoDict.clear();
    }
    if (!account().isEmpty()) {
        removeBackupWithPath(tempBackupPath());
        removeBackupWithPath(driveDownloadPath());
    }
    {
        QReadLocker lock(&m_mgrLock);
        if (pMgr) {
            const int res = pMgr->login_signout();
            log(QStringLiteral("login_signout res:%1").arg(uint(res), 0, 16));
        }
    }
    releaseMgr();
}

void iCloudLoginManager::reset()
{
    dataHandle = nullptr;
    // With no account the path names the parent of every account's working
    // folder, which is never discarded as a whole.
    const bool hasAccount = !account().isEmpty();
    const QString working = tempBackupPath();
    if (hasAccount) {
        removeBackupWithPath(working);
        removeBackupWithPath(driveDownloadPath());
    }
    makeOwnerFolder(working);
    makeOwnerFolder(savePath());
    if (hasAccount) {
        QVariantMap index = readIndex(backupInfoFilepath());
        index.insert(QStringLiteral("ID"), account());
        writeIndex(backupInfoFilepath(), index);
    }
    m_isStop.store(false);
}

void iCloudLoginManager::stop()
{
    m_isStop.store(true);
}

void iCloudLoginManager::removeBackupWithPath(const QString &path)
{
    // Account data is deleted, never moved to a trash where it would outlive
    // the sign-out.
    if (!FileTree::remove(path))
        log(QStringLiteral("Could not discard %1").arg(path));
}

QString iCloudLoginManager::driveDownloadPath() const
{
    const QString id = account();
    return id.isEmpty()
        ? QString()
        : StandardPaths::privateTemporary() + QStringLiteral("/iCloud/drive/") + accountFolderName(id);
}

bool iCloudLoginManager::removeSavedBackup(const QString &path)
{
    // Only a folder of the saved-downloads folder.
    const QFileInfo info(path);
    if (path.isEmpty() || info.isSymLink()
        || QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(savePath())
        || !savedNamePattern().match(info.fileName()).hasMatch()) {
        log(QStringLiteral("not a saved iCloud download: %1").arg(path));
        return false;
    }
    const bool removed = m_removerForTesting ? m_removerForTesting(path) : FileTree::remove(path);
    if (!removed)
        log(QStringLiteral("Could not delete the saved iCloud download %1").arg(path));
    return removed;
}

QString iCloudLoginManager::saveBackup()
{
    const QString working = tempBackupPath();
    const QString index = backupInfoFilepath();
    if (QFileInfo::exists(index)) {
        QVariantMap info = readIndex(index);
        if (!info.isEmpty() || QFileInfo(index).size() > 0) {
            info.insert(QStringLiteral("SaveTime"),
                QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
            writeIndex(index, info);
        }
    }
    const QString base = savePath() + QLatin1Char('/') + accountFolderName(account()) + QLatin1Char('_')
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString target = base;
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = base + QLatin1Char('_') + QString::number(n);
    moveFormerSavedDownloads();
    if (account().isEmpty() || !QFileInfo(working).isDir() || !makeOwnerFolder(savePath())
        || !FileTree::copy(working, target)) {
        log(QStringLiteral("save iCloud download failed: %1").arg(target));
        FileTree::remove(target);
        return QString();
    }
    FileTree::restrictToOwner(target);
    return target;
}

QStringList iCloudLoginManager::savedBackupFolders(const QString &appleId) const
{
    if (appleId.isEmpty())
        return {};
    moveFormerSavedDownloads();
    const QDir folder(savePath());
    const QRegularExpression pattern(QStringLiteral("^%1_\\d{8}_\\d{6}(_\\d+)?$")
                                         .arg(QRegularExpression::escape(accountFolderName(appleId))));
    QStringList found;
    const QStringList names
        = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::Reversed);
    for (const QString &name : names) {
        if (!pattern.match(name).hasMatch())
            continue;
        const QString path = folder.filePath(name);
        if (readIndex(path + QStringLiteral("/BackupInfo.plist")).value(QStringLiteral("ID")).toString()
            == appleId)
            found.append(path);
    }
    return found;
}

QString iCloudLoginManager::operationName(int operation)
{
    static const char *const names[] = {nullptr, "Signin", "Verify", "Send Authentication Code",
        "Send Message Code", "Account", "Storage", "Calendar", "Contact", "Note Folder", "Note Info",
        "Note ATTACHMENT", "Note Media", "Album", "Photo", "Reminder Collection", "Reminder List",
        "Reminder Info", "Reminder_Alarms", "Reminder Attachments"};
    if (operation >= 1 && operation <= 19)
        return QString::fromLatin1(names[operation]);
    return QString::number(operation);
}

void iCloudLoginManager::onStart(int operation)
{
    log(QStringLiteral("oprator:%1 onStart").arg(operationName(operation)));
}

void iCloudLoginManager::onEnd(int operation)
{
    log(QStringLiteral("oprator:%1 onEnd").arg(operationName(operation)));
    queryKey.clear();
}

void iCloudLoginManager::onError(int operation, const QString &description)
{
    log(QStringLiteral("oprator:%1 Error:%2").arg(operationName(operation), description));
    if (dataHandle && !description.isEmpty())
        dataHandle(false, QByteArray());
}

void iCloudLoginManager::onReceived(int operation, const QString &content)
{
    log(QStringLiteral("oprator:%1 onReceived").arg(operationName(operation)));
    if (content.isEmpty())
        return;
    // Sign-in, verification and code answers can carry session tokens: they
    // are never kept.
    if (operation >= OPERATION_LOGIN_SIGNIN && operation <= OPERATION_LOGIN_MESSAGE)
        return;
    // A damaged answer fails its query: it is neither kept nor handed on.
    QJsonParseError error;
    const QJsonDocument answer = QJsonDocument::fromJson(content.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || (!answer.isObject() && !answer.isArray())) {
        log(QStringLiteral("oprator:%1 damaged answer: %2")
                .arg(operationName(operation), error.errorString()));
        m_answerDamaged = true;
        return;
    }
    if (operation == OPERAION_QUERY_ACCOUNT || operation == OPERATON_QUERY_STORAGE)
        jsonStr = content;
    const QString written = writeJsonData(
        tempBackupPath() + QLatin1Char('/') + operationName(operation) + QStringLiteral(".json"), content);
    if (!written.isEmpty())
        writeConfigFileForOpration(QFileInfo(written).fileName());
    if (dataHandle)
        dataHandle(true, content.toUtf8());
}

QString iCloudLoginManager::writeJsonData(const QString &path, const QString &text)
{
    const QFileInfo info(path);
    const QString folder = info.path();
    const QString base = info.completeBaseName();
    const QString extension = info.suffix();
    QString target = path;
    for (qint64 n = 1; QFileInfo::exists(target); ++n)
        target = folder + QLatin1Char('/') + QStringLiteral("%1_%2.%3").arg(base).arg(n).arg(extension);
    if (text.isEmpty())
        return QString();
    QDir().mkpath(folder);
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // The answers hold the account's data: this user's only.
    file.setPermissions(kOwnerFile);
    file.write(text.toUtf8());
    if (!file.commit())
        return QString();
    QFile::setPermissions(target, kOwnerFile);
    return target;
}

void iCloudLoginManager::writeConfigFileForOpration(const QString &fileName)
{
    if (queryKey.isEmpty()) {
        log(QStringLiteral("query Key is nil!!!"));
        return;
    }
    QVariantMap index = readIndex(backupInfoFilepath());
    const QVariant value = index.value(queryKey);
    if (!value.isValid()) {
        index.insert(queryKey, fileName);
    } else if (value.metaType().id() == QMetaType::QString) {
        index.insert(queryKey, QVariantList {value, fileName});
    } else if (value.metaType().id() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        list.append(fileName);
        index.insert(queryKey, list);
    } else {
        index.insert(queryKey, QVariantList {fileName});
    }
    writeIndex(backupInfoFilepath(), index);
}

bool iCloudLoginManager::runQuery(const char *logLine, const QString &key, bool setKey,
    const QueryDataHandle *handler, const std::function<int(iCloudMgr *, iCloudCallback *)> &call,
    bool diskQuery)
{
    QReadLocker lock(&m_mgrLock);
    if (!pMgr) {
        log(QStringLiteral("icloud mananger obj is null!!"));
        return false;
    }
    if (handler)
        dataHandle = *handler;
    if (setKey)
        queryKey = key;
    iCloudCallbackImp callback(this);
    m_answerDamaged = false;
    int res = call(pMgr, &callback);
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
        log(QString::fromUtf8(logLine).arg(uint(res), 0, 16));
    }
    return res == 0;
}

bool iCloudLoginManager::queryAccountInfo()
{
    const bool ok = runQuery("queryAccountCompleted res:%1", QStringLiteral("Account"), true, nullptr,
        [](iCloudMgr *m, iCloudCallback *cb) { return m->query_account(cb); });
    if (ok && !jsonStr.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(jsonStr.toUtf8());
        if (doc.isObject()) {
            const QJsonObject object = doc.object();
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

bool iCloudLoginManager::queryStorageInfo()
{
    const bool ok = runQuery("query_storage res:%1", QStringLiteral("Storage"), true, nullptr,
        [](iCloudMgr *m, iCloudCallback *cb) { return m->query_storage(cb); });
    if (ok && !jsonStr.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(jsonStr.toUtf8());
        if (doc.isObject()) {
            QVariantMap numbers;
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

bool iCloudLoginManager::queryAlbumPhotosWithAlbum(const iCloudAlbum &album, const QueryDataHandle &handler)
{
    const QByteArray guid = album.guid().toUtf8();
    const QString line = QStringLiteral("query Album Photos WithAlbum:%1 res:").arg(album.guid());
    return runQuery((line + QStringLiteral("%1")).toUtf8().constData(), album.guid(), true, &handler,
        [&album, &guid](iCloudMgr *m, iCloudCallback *cb) {
            return m->query_photo_info(
                cb, iCLOUD_ALBUM_TYPE(album.albumType()), quint32(album.photosCount()), guid.constData());
        });
}

int iCloudLoginManager::queryReminderVersion()
{
    QReadLocker lock(&m_mgrLock);
    if (!pMgr) {
        log(QStringLiteral("icloud mananger obj is null!!"));
        return -1;
    }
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

bool iCloudLoginManager::queryReminderAttachmentsInfo(const QStringList &ids, const QueryDataHandle &handler)
{
    const IdList list(ids);
    return runQuery("query Reminder attachments res:%1", QString(), false, &handler,
        [&list](iCloudMgr *m, iCloudCallback *cb) {
            return m->query_reminder_attachment(cb, list.data(), list.count());
        });
}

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

QString iCloudLoginManager::resultText(int code)
{
    switch (code) {
    case ICLOUD_OK:
        return QString();
    case ICLOUD_NETWORK_LOST:
        return QStringLiteral("the network connection was lost");
    case ICLOUD_TIMED_OUT:
        return QStringLiteral("the server did not answer in time");
    case ICLOUD_BAD_ANSWER:
        return QStringLiteral("the server's answer was damaged");
    case ICLOUD_HTTP_ERROR:
        return QStringLiteral("the server answered with an error");
    case ICLOUD_NOT_SIGNED_IN:
        return QStringLiteral("the sign-in is no longer valid");
    case ICLOUD_CANCELLED:
        return QStringLiteral("stopped");
    case ICLOUD_REFUSED_REDIRECT:
        return QStringLiteral("the server sent the download on to another server");
    case ICLOUD_WRONG_SIZE:
        return QStringLiteral("a file was not the size the account gives");
    case ICLOUD_FILE_ERROR:
        return QStringLiteral("a file could not be written on this computer");
    default:
        return QStringLiteral("the server refused the request");
    }
}

bool iCloudLoginManager::downloadFileWithUrlStr(
    const QString &url, const QString &path, qint64 expectedSize, int *result)
{
    const auto answer = [result](int code) {
        if (result)
            *result = code;
        return code == ICLOUD_OK;
    };
    QReadLocker lock(&m_mgrLock);
    if (!pMgr) {
        log(QStringLiteral("icloud mananger obj is null!!"));
        return answer(ICLOUD_NOT_SIGNED_IN);
    }
    if (url.isEmpty()) {
        log(QStringLiteral("url si null!"));
        return answer(ICLOUD_BAD_ARGUMENT);
    }
    if (path.isEmpty()) {
        log(QStringLiteral("file Path si null!"));
        return answer(ICLOUD_BAD_ARGUMENT);
    }
    iCloudDownloadImp callback(this);
    const int res = pMgr->download_attachment(
        &callback, url.toUtf8().constData(), path.toUtf8().constData(), expectedSize);
    if (res != 0)
        log(QStringLiteral("download Faild!:%1 savepath:%2").arg(url, path));
    return answer(res);
}

void iCloudLoginManager::downloadEnd(int code)
{
    if (code != 0)
        log(QStringLiteral("%1 Error:%2").arg(QLatin1String(Q_FUNC_INFO)).arg(code));
}

void iCloudLoginManager::downloadError(int code, const QString &description)
{
    log(QStringLiteral("%1 Error:%2 des:%3").arg(QLatin1String(Q_FUNC_INFO)).arg(code).arg(description));
}
