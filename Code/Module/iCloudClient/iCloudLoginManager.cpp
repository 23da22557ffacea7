/*
 * Runs an iCloud sign-in session and manages the folders its downloads pass through. A sign-in
 * replaces the object behind pMgr; calls on it hold the read lock, while creating and releasing it
 * take the write lock. reset() empties the account's working folder and marks it with the Apple
 * ID, saveBackup() copies that folder to a time-stamped one, and savedBackupFolders() finds the
 * copies again by name and index. Working paths are derived from the account, so folders must be
 * discarded before the account is cleared.
 */
#include "iCloudLoginManager.h"

#include "private/AnswerIndex.h"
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
#include <QMutexLocker>
#include <QRegularExpression>
#include <QUrl>

using namespace AnswerIndex;

namespace {

// An Apple ID as one folder name: characters that could leave the folder are
// percent-encoded.
QString accountFolderName(const QString &account)
{
    // A slash is encoded and "@" and "+" stay, so "a/b@x" becomes "a%2Fb@x" and remains one folder
    // level.
    QString name = QString::fromLatin1(QUrl::toPercentEncoding(account, "@+"));
    // Percent-encoding leaves dots alone, so ".." would still name the parent folder; with the
    // first dot replaced it becomes "%2E.".
    if (name.startsWith(QLatin1Char('.')))
        name.replace(0, 1, QStringLiteral("%2E"));
    return name;
}

// Makes every missing folder of path (below an existing one) readable by
// this user only.
bool makeOwnerFolder(const QString &path)
{
    // The missing folders are noted before mkpath(), since afterwards new and old ones look alike.
    // With /a present and /a/b/c wanted, the list is /a/b, /a/b/c, and /a keeps its permissions.
    QStringList missing;
    for (QString at = QDir::cleanPath(path); !at.isEmpty() && !QFileInfo::exists(at);
         at = QFileInfo(at).path()) {
        missing.prepend(at);
        // A root is its own parent, so without this stop the loop could go on forever.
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
    // Only the pointer is static, so the object is not destroyed at exit and its destructor does
    // not release the session then.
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

// Returns a copy taken under the field lock, because a sign-in or release on another thread may
// replace the text meanwhile. The other field getters work the same way.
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

// Called before each save and each listing, so saved downloads from the former place turn up with
// the others. It returns at once when the former folder is gone or is a link.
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
        // The new folder is made only when the first download qualifies, so a call with nothing to
        // move creates nothing.
        if (!moved && !makeOwnerFolder(savePath()))
            return;
        moved = true;
        // An existing target is not overwritten. The download stays where it was and is tried
        // again on the next call.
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

// Without an account this is the parent of every account's working folder, so callers that delete
// must check the account first.
QString iCloudLoginManager::tempBackupPath() const
{
    const QString id = account();
    return id.isEmpty() ? tmpSavePath() : tmpSavePath() + QLatin1Char('/') + accountFolderName(id);
}

QString iCloudLoginManager::backupInfoFilepath() const
{
    return tempBackupPath() + QStringLiteral("/BackupInfo.plist");
}

// Returns -1 when no object could be made, otherwise the result of init(), where 0 means ready.
int iCloudLoginManager::creatediCloudManagerObj()
{
    QWriteLocker lock(&m_mgrLock);
    if (!pMgr)
        pMgr = iCloud_manager_creater();
    if (!pMgr)
        return -1;
    const int res = pMgr->init();
    // An object that fails to initialise is disposed of here, so a non-null pMgr seen under the
    // lock has been initialised.
    if (res != 0) {
        log(QStringLiteral("iCloud_manager init res:%1").arg(res));
        iCloud_manager_diposer(pMgr);
        pMgr = nullptr;
    }
    return res;
}

// The write lock waits until every running call on pMgr has returned. A thread that still holds
// the read lock must not come here, or it would wait for itself.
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
    // Taken only after the manager lock is released, so the two are not held together here.
    QMutexLocker lock(&m_fieldLock);
    m_account.clear();
    m_firstName.clear();
    m_lastName.clear();
    m_storageInfoDict.clear();
}

void iCloudLoginManager::icloudLoginWithUser(
    const QString &user, QString password, const std::function<void(iCloudLoginRes)> &completed)
{
    // Clears the former account as well, so a failed sign-in leaves no account set.
    releaseMgr();
    creatediCloudManagerObj();
    QReadLocker lock(&m_mgrLock);
    // The result of the creation is not needed: a failure leaves pMgr null. The test also covers a
    // release by another thread between the two locks.
    if (!pMgr) {
        password.fill(QChar(0));
        log(QStringLiteral("iCloud_manager_creater faild!"));
        // Released before the completion, which may itself sign out or sign in again and then
        // needs the write lock.
        lock.unlock();
        if (completed)
            completed(ICLOUD_LOGIN_UNKNOWERROR);
        return;
    }
    queryKey = QStringLiteral("Lgoin");
    // login_signin() gets only a pointer to these bytes, so they must last until it returns; they
    // are zeroed straight after.
    QByteArray secret = password.toUtf8();
    password.fill(QChar(0));
    iCloudCallbackImp callback(this);
    const int res = pMgr->login_signin(user.toUtf8().constData(), secret.constData(), &callback);
    secret.fill('\0');
    lock.unlock();
    // Cast to unsigned so that a negative code logs as its bit pattern: -1 appears as ffffffff.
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
    // An account waiting for its second factor is kept too, because verifyWithCode() does not set
    // it and the working folder depends on it.
    if (result == ICLOUD_LOGIN_SUCCESS || result == ICLOUD_LOGIN_DOUBLEVERIFY) {
        QMutexLocker fields(&m_fieldLock);
        m_account = user;
    }
    if (completed)
        completed(result);
}

// Completes with 0 when the code is accepted, -1 for a wrong code, -2 after too many tries and -3
// for anything else.
void iCloudLoginManager::verifyWithCode(QString code, bool isMsg, const std::function<void(int)> &completed)
{
    QByteArray secret = code.toUtf8();
    code.fill(QChar(0));
    // Stays at -3 when there is no session.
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

// Returns 0 when sent, -1 when too many codes were asked for, and -2 for any other failure, a
// missing session included. sendMessageCode() answers alike.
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
    // Local data goes before the server is told, so it is discarded whatever login_signout()
    // answers. Both paths need the account, which releaseMgr() clears at the end. Saved downloads
    // are left in place.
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
    // The read lock above has ended with its block; releaseMgr() takes the write lock and would
    // otherwise never get it.
    releaseMgr();
}

// Prepares for a fresh download: drops the data handle, the account's working files and the
// pending index and answer numbers, then makes the folders again.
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
    m_pendingIndex.clear();
    m_nextAnswerNumber.clear();
    makeOwnerFolder(working);
    makeOwnerFolder(savePath());
    if (hasAccount) {
        // Saved copies inherit this index, and savedBackupFolders() lists only folders whose ID
        // equals the Apple ID, so a copy without the entry would not be found.
        QVariantMap index = readIndex(backupInfoFilepath());
        index.insert(QStringLiteral("ID"), account());
        writeIndex(backupInfoFilepath(), index);
    }
    // Lowered last, so an earlier stop() holds until the folders and the index are ready.
    m_isStop.store(false);
}

// Only raises the flag and returns without waiting for running work to notice it.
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

// Without an account the answer is empty, not a parent folder as in tempBackupPath(). The folder
// lies outside the working folder, so saveBackup() does not copy it.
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
    // The name test matters as much as the parent test: savePath() with a trailing slash has
    // savePath() as its parent part, and only its empty file name keeps the whole folder from
    // being deleted.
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

// Returns the new folder, or an empty string on failure. The working folder is copied, not moved,
// so it stays usable after the save.
QString iCloudLoginManager::saveBackup()
{
    const QString working = tempBackupPath();
    const QString index = backupInfoFilepath();
    if (QFileInfo::exists(index)) {
        QVariantMap info = readIndex(index);
        if (!info.isEmpty() || QFileInfo(index).size() > 0) {
            // Written into the working index before the copy is made, so that the copy carries its
            // save time.
            info.insert(QStringLiteral("SaveTime"),
                QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
            writeIndex(index, info);
        }
    }
    const QString base = savePath() + QLatin1Char('/') + accountFolderName(account()) + QLatin1Char('_')
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString target = base;
    // When names collide, the tries run base, base_1, base_2 until one is free.
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = base + QLatin1Char('_') + QString::number(n);
    moveFormerSavedDownloads();
    if (account().isEmpty() || !QFileInfo(working).isDir() || !makeOwnerFolder(savePath())
        || !FileTree::copy(working, target)) {
        log(QStringLiteral("save iCloud download failed: %1").arg(target));
        // A half-made copy is removed, or savedBackupFolders() could list it as a complete
        // download.
        FileTree::remove(target);
        return QString();
    }
    FileTree::restrictToOwner(target);
    return target;
}

// Gives the newest download first: the names share one prefix and a fixed-width time, so reversed
// name order is reversed time order, and base_1 comes before base.
QStringList iCloudLoginManager::savedBackupFolders(const QString &appleId) const
{
    if (appleId.isEmpty())
        return {};
    moveFormerSavedDownloads();
    const QDir folder(savePath());
    // Escaped because an Apple ID holds pattern characters: an unescaped dot in "a.b@x" would also
    // match "acb@x".
    const QRegularExpression pattern(QStringLiteral("^%1_\\d{8}_\\d{6}(_\\d+)?$")
                                         .arg(QRegularExpression::escape(accountFolderName(appleId))));
    QStringList found;
    const QStringList names
        = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::Reversed);
    for (const QString &name : names) {
        if (!pattern.match(name).hasMatch())
            continue;
        const QString path = folder.filePath(name);
        // The index must name the same Apple ID, compared with case, so a folder that merely has a
        // fitting name is left out.
        if (readIndex(path + QStringLiteral("/BackupInfo.plist")).value(QStringLiteral("ID")).toString()
            == appleId)
            found.append(path);
    }
    return found;
}

// The texts are sentence parts without capital or full stop, for use inside a longer message. A
// code without its own case gets the default text.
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

// Returns true only for ICLOUD_OK; the exact code goes to result when the caller passes a pointer.
bool iCloudLoginManager::downloadFileWithUrlStr(
    const QString &url, const QString &path, qint64 expectedSize, int *result)
{
    const auto answer = [result](int code) {
        if (result)
            *result = code;
        return code == ICLOUD_OK;
    };
    // Held for the whole transfer. Downloads can run side by side, but a sign-out or new sign-in
    // waits in releaseMgr() until they have ended.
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
    // A code of 0 is a normal end and is not logged. Failures are only logged here; the caller of
    // downloadFileWithUrlStr() learns of them from its return value.
    if (code != 0)
        log(QStringLiteral("%1 Error:%2").arg(QLatin1String(Q_FUNC_INFO)).arg(code));
}

void iCloudLoginManager::downloadError(int code, const QString &description)
{
    log(QStringLiteral("%1 Error:%2 des:%3").arg(QLatin1String(Q_FUNC_INFO)).arg(code).arg(description));
}
