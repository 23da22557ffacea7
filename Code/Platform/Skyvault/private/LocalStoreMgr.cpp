/*
 * Answers the iCloud client calls from JSON files in a local account folder instead of from a
 * server. A session runs init, login_signin and, for a two-factor account, login_verify; until
 * then queries are refused. A list query goes through storeFile, which reads and caches a file,
 * then pick or pages, which select and slice its entries, then orDamaged, which swaps in the raw
 * bytes of an unreadable file, and deliver, which sends the answers to the callback. The account
 * file also scripts delays and failures, applied by waitAnswerDelay and scriptedFailureAt. Cached
 * files, damaged files and script run counts are shared under m_lock. Downloads are fetched over
 * HTTP.
 */
#include "LocalStoreMgr.h"

#include "Foundation/DiskSpace.h"
#include "Foundation/UserDefaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// A value that is neither an array nor an object comes out as an empty object, because toObject()
// falls back to one.
QByteArray compact(const QJsonValue &value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// An Apple ID names one folder directly inside the store, or none.
bool isAccountFolderName(const QString &id)
{
    // The id is joined to the store path as it stands, so a separator or a dot name would lead to
    // a folder outside the store or to the store itself.
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..")
        && !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('\\')) && !id.contains(QChar(0));
}

// Equal texts compared in time that does not depend on where they differ.
bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    // Texts of different length are told apart at once; only the contents of equally long ones are
    // compared in constant time.
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // The differing bits of every byte pair are gathered with OR and there is no early exit, so
    // diff stays 0 only when all bytes match.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

// Store files up to this size are kept parsed between queries.
constexpr qint64 kCachedFileLimit = 4 * 1024 * 1024;

} // namespace

// The time-out of one request (the setting, or its default).
int LocalStoreMgr::requestTimeoutMs()
{
    const int set
        = UserDefaults::standard().objectForKey(QString::fromLatin1(kiCloudRequestTimeoutKey)).toInt();
    // A missing, unreadable, zero or negative setting reads as 0 or less and gives the default.
    return set > 0 ? set : kiCloudRequestTimeoutDefault;
}

LocalStoreMgr::LocalStoreMgr(const QString &storePath)
    : m_storePath(storePath)
{ }

int LocalStoreMgr::init()
{
    // The folder must already exist; it is not created here. Without it m_ready stays unset and
    // login_signin answers ICLOUD_NO_STORE.
    if (m_storePath.isEmpty() || !QFileInfo(m_storePath).isDir())
        return ICLOUD_NO_STORE;
    m_ready = true;
    return ICLOUD_OK;
}

void LocalStoreMgr::exit()
{
    // Sign-ins and queries are refused after this until init() succeeds again. Cached files stay
    // in m_files until the next login_signin clears them.
    m_ready = false;
    m_signedIn = false;
    m_needCode = false;
    m_folder.clear();
}

// Reads a JSON file of the signed-in account's folder, from the cache when it is there. A file
// that is missing or can't be opened gives an empty object and is not marked damaged, so its lists
// simply come out empty.
QJsonObject LocalStoreMgr::storeFile(const QString &name)
{
    QMutexLocker lock(&m_lock);
    auto it = m_files.constFind(name);
    if (it != m_files.constEnd())
        return *it;
    QJsonObject object;
    QFile file(QDir(m_folder).filePath(name));
    if (!m_folder.isEmpty() && file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        object = doc.object();
        // A damaged file is answered as it is, as a server would send a
        // damaged answer; never as an empty list.
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            m_damaged.insert(name, bytes.isEmpty() ? QByteArray(" ") : bytes);
    }
    // Large files (a long contact list) are read again when asked for, not
    // kept in memory for the whole sign-in.
    if (file.size() <= kCachedFileLimit)
        m_files.insert(name, object);
    return object;
}

// Ends an operation with OnError followed by OnEnd and hands the code back, so a caller can return
// the call itself. It doesn't send OnStart; the caller must have done so.
int LocalStoreMgr::fail(iCLOUD_MANAGER_OPERATION op, iCloudCallback *cb, int code, const char *text)
{
    if (cb) {
        cb->OnError(op, code, text);
        cb->OnEnd(op, code);
    }
    return code;
}

// On refusal this sends the whole series OnStart, OnError, OnEnd. A caller must therefore ask
// before sending its own OnStart, as deliver does, or the callback would see two starts.
bool LocalStoreMgr::signedIn(iCLOUD_MANAGER_OPERATION op, iCloudCallback *cb)
{
    if (m_ready && m_signedIn)
        return true;
    if (cb) {
        cb->OnStart(op);
        fail(op, cb, ICLOUD_NOT_SIGNED_IN, "not signed in");
    }
    return false;
}

// Looks up the failure scripted for an operation and returns how many answers to send before it
// strikes, or -1 for none. Each call that returns a failure uses up one run, so it is to be called
// once per operation.
int LocalStoreMgr::scriptedFailureAt(const char *name, int *code)
{
    // accountFile() is read before m_lock is taken, because reading a store file takes that lock
    // itself.
    const QJsonObject script
        = accountFile().value(QStringLiteral("failures")).toObject().value(QLatin1String(name)).toObject();
    if (script.isEmpty())
        return -1;
    QMutexLocker lock(&m_lock);
    const int times = script.value(QStringLiteral("times")).toInt(1);
    int &runs = m_scriptRuns[QLatin1String(name)];
    // A negative "times" never runs out. With the default of 1 the first call fails and the second
    // goes through, until login_signin clears the counts.
    if (times >= 0 && runs >= times)
        return -1;
    ++runs;
    *code = script.value(QStringLiteral("code")).toInt(ICLOUD_NETWORK_LOST);
    // "afterAnswers" wins over "afterFiles"; with neither, the result is 0 and the failure strikes
    // before the first answer.
    return script.value(QStringLiteral("afterAnswers"))
        .toInt(script.value(QStringLiteral("afterFiles")).toInt(0));
}

int LocalStoreMgr::waitAnswerDelay(iCloudCallback *cb, const char *name)
{
    // A server slower than the time-out fails the request once it is over.
    const QJsonObject account = accountFile();
    // A delay set for this operation under "slowAnswers" wins over the general "answerDelayMs";
    // with neither there is no wait.
    const int configured = account.value(QStringLiteral("slowAnswers"))
                               .toObject()
                               .value(QLatin1String(name))
                               .toInt(account.value(QStringLiteral("answerDelayMs")).toInt(0));
    const int timeout = requestTimeoutMs();
    int delay = qMin(configured, timeout);
    // The wait is cut into steps of at most 10 ms so that a cancel is noticed quickly. A delay of
    // 25 ms sleeps 10, 10 and 5, asking before each step.
    while (delay > 0) {
        if (cb && cb->OnCancelled())
            return ICLOUD_CANCELLED;
        const int step = qMin(delay, 10);
        QThread::msleep(ulong(step));
        delay -= step;
    }
    // Asked once more after the last step, and the only time when there is no delay, so a cancel
    // is also seen between answers that come at once.
    if (cb && cb->OnCancelled())
        return ICLOUD_CANCELLED;
    // A delay equal to the time-out already counts as timed out. With a time-out of 60000, a delay
    // of 59999 is answered and one of 60000 fails after the full wait.
    return configured >= timeout ? ICLOUD_TIMED_OUT : ICLOUD_OK;
}

LocalStoreMgr::Answers LocalStoreMgr::orDamaged(const QString &file, const Answers &answers)
{
    // Every caller made answers from storeFile(file), which noted a damaged
    // file: it is not read again here (a long list would be parsed twice).
    QMutexLocker lock(&m_lock);
    const auto it = m_damaged.constFind(file);
    // The raw bytes replace the whole list of answers, so a damaged file gives exactly one answer
    // however many pages were built from it.
    return it == m_damaged.constEnd() ? answers : Answers {*it};
}

// Sends the answers one by one, each after its delay, and finishes with a single OnEnd. A scripted
// failure, a time-out or a cancel stops the series; the answers already delivered stay delivered,
// so a receiver must cope with a partial list.
int LocalStoreMgr::deliver(
    iCLOUD_MANAGER_OPERATION op, const char *name, iCloudCallback *cb, const Answers &answers)
{
    if (!signedIn(op, cb))
        return ICLOUD_NOT_SIGNED_IN;
    cb->OnStart(op);
    int code = 0;
    const int failAt = scriptedFailureAt(name, &code);
    // The loop runs one step past the last answer so that a failure can also strike after all of
    // them. With 3 answers, a failAt of 0 fails before the first, and 3 fails after the third but
    // before the successful OnEnd.
    for (int i = 0; i <= answers.size(); ++i) {
        if (i == failAt)
            return fail(op, cb, code, "the network connection was lost");
        if (i == answers.size())
            break;
        if (const int waited = waitAnswerDelay(cb, name); waited != ICLOUD_OK)
            return fail(op, cb, waited,
                waited == ICLOUD_TIMED_OUT ? "the server did not answer in time" : "cancelled");
        // The local copy keeps the bytes alive while the callback reads them; the pointer should
        // not be kept after OnReceived returns.
        const QByteArray answer = answers.at(i);
        cb->OnReceived(op, answer.constData(), quint32(answer.size()));
    }
    cb->OnEnd(op, ICLOUD_OK);
    return ICLOUD_OK;
}

// Splits entries into answers of "pageSize" entries each, 200 by default, stored under key. The
// fields of first go into the first page only, so a receiver must take them from there.
LocalStoreMgr::Answers LocalStoreMgr::pages(
    const QString &key, const QJsonArray &entries, const QJsonObject &first)
{
    // At least 1, since a page size of 0 would divide by zero in the next line.
    const qsizetype size = qMax(1, accountFile().value(QStringLiteral("pageSize")).toInt(200));
    // Rounded up, and never below one page: 450 entries at 200 make 3 pages, starting at 0, 200
    // and 400, while an empty list still makes one page with an empty array.
    const qsizetype count = qMax<qsizetype>(1, (entries.size() + size - 1) / size);
    // Everything is captured by value, so the page maker doesn't depend on this call's parameters
    // still existing.
    return Answers(count, [key, entries, first, size](qsizetype index) {
        QJsonObject page = index == 0 ? first : QJsonObject();
        QJsonArray slice;
        for (qsizetype i = index * size; i < qMin(entries.size(), (index + 1) * size); ++i)
            slice.append(entries.at(i));
        page.insert(key, slice);
        return compact(page);
    });
}

// A null array gives an empty list and null entries are skipped, so the result can be shorter than
// count.
QStringList LocalStoreMgr::idList(const char *const *ids, quint32 count)
{
    QStringList list;
    for (quint32 i = 0; ids && i < count; ++i) {
        if (ids[i])
            list.append(QString::fromUtf8(ids[i]));
    }
    return list;
}

// Returns the entries in the order of ids, not of the list. Unknown ids are left out without an
// error: asking for B, X, A where X is missing gives B, A. An id asked for twice is returned
// twice.
QJsonArray LocalStoreMgr::pick(const QJsonArray &list, const QString &idKey, const QStringList &ids)
{
    QHash<QString, QJsonValue> byId;
    // When two entries share an id, the later one replaces the earlier.
    for (const QJsonValue &entry : list)
        byId.insert(entry.toObject().value(idKey).toString(), entry);
    QJsonArray picked;
    for (const QString &id : ids) {
        auto it = byId.constFind(id);
        if (it != byId.constEnd())
            picked.append(*it);
    }
    return picked;
}

// Checks the Apple ID and password against the account folder. It either signs in, or for a
// two-factor account leaves m_needCode set and m_signedIn unset, so that queries stay refused
// until login_verify succeeds.
int LocalStoreMgr::login_signin(const char *appleId, const char *password, iCloudCallback *cb)
{
    m_signedIn = false;
    m_needCode = false;
    // A new sign-in gives the user a fresh allowance of wrong codes and code requests.
    m_wrongCodes = m_deviceCodes = m_messageCodes = 0;
    {
        QMutexLocker lock(&m_lock);
        // Cached files are keyed by name alone, so those of a previous account would otherwise be
        // served for this one.
        m_files.clear();
        m_scriptRuns.clear();
    }
    if (cb)
        cb->OnStart(OPERATION_LOGIN_SIGNIN);
    if (!m_ready)
        return fail(OPERATION_LOGIN_SIGNIN, cb, ICLOUD_NO_STORE, "no account store");
    const QString id = QString::fromUtf8(appleId ? appleId : "");
    const QString folder = QDir(m_storePath).filePath(id);
    if (!isAccountFolderName(id) || !QFileInfo(folder + QStringLiteral("/account.json")).isFile())
        return fail(
            OPERATION_LOGIN_SIGNIN, cb, ICLOUD_SIGNIN_BAD_ACCOUNT, "unknown Apple ID or wrong password");
    // Set before the account file is read, because store files are looked up in m_folder. The
    // failures below clear it again.
    m_folder = folder;
    const QJsonObject account = accountFile();
    int scripted = 0;
    if (scriptedFailureAt("login_signin", &scripted) >= 0) {
        m_folder.clear();
        return fail(OPERATION_LOGIN_SIGNIN, cb, scripted, "the network connection was lost");
    }
    // The store keeps a hash of the password, never the password itself.
    QByteArray given = password ? QByteArray(password) : QByteArray();
    const QByteArray digest = QCryptographicHash::hash(given, QCryptographicHash::Sha256).toHex();
    // Overwrites this copy of the password once it is hashed; the caller's own buffer is not
    // touched.
    given.fill('\0');
    const QByteArray expected
        = account.value(QStringLiteral("passwordSha256")).toString().toLatin1().toLower();
    // An account without a stored hash can't be signed in to. The answer is the same as for an
    // unknown Apple ID, so it doesn't tell which of the two was wrong.
    if (expected.isEmpty() || !sameSecret(digest, expected)) {
        m_folder.clear();
        return fail(
            OPERATION_LOGIN_SIGNIN, cb, ICLOUD_SIGNIN_BAD_ACCOUNT, "unknown Apple ID or wrong password");
    }
    // Checked after the password, so only someone who knows it learns that the account is locked
    // or needs a code.
    if (account.value(QStringLiteral("locked")).toBool()) {
        m_folder.clear();
        return fail(OPERATION_LOGIN_SIGNIN, cb, ICLOUD_SIGNIN_LOCKED, "account locked");
    }
    // The two-factor result comes through OnEnd alone, without OnError: it asks for the next step
    // and is not a failure.
    if (account.value(QStringLiteral("twoFactor")).toBool()) {
        m_needCode = true;
        if (cb)
            cb->OnEnd(OPERATION_LOGIN_SIGNIN, ICLOUD_SIGNIN_TWO_FACTOR);
        return ICLOUD_SIGNIN_TWO_FACTOR;
    }
    m_signedIn = true;
    if (cb) {
        const QByteArray answer = R"({"status":"signedIn"})";
        cb->OnReceived(OPERATION_LOGIN_SIGNIN, answer.constData(), quint32(answer.size()));
        cb->OnEnd(OPERATION_LOGIN_SIGNIN, ICLOUD_OK);
    }
    return ICLOUD_OK;
}

// Also ends a sign-in that still waits for its code. With neither under way the answer is
// ICLOUD_NOT_SIGNED_IN.
int LocalStoreMgr::login_signout()
{
    const bool was = m_signedIn || m_needCode;
    m_signedIn = false;
    m_needCode = false;
    m_folder.clear();
    return was ? ICLOUD_OK : ICLOUD_NOT_SIGNED_IN;
}

int LocalStoreMgr::login_verify(const char *code, int byMessage, iCloudCallback *cb)
{
    Q_UNUSED(byMessage);
    if (cb)
        cb->OnStart(OPERATION_LOGIN_VERIFY);
    if (!m_ready || !m_needCode)
        return fail(OPERATION_LOGIN_VERIFY, cb, ICLOUD_NOT_SIGNED_IN, "no code is awaited");
    const QJsonObject account = accountFile();
    const int maxWrong = account.value(QStringLiteral("maxWrongCodes")).toInt(3);
    // Once the allowance is used up even a right code is refused; only a new login_signin resets
    // the count.
    if (m_wrongCodes >= maxWrong)
        return fail(OPERATION_LOGIN_VERIFY, cb, ICLOUD_VERIFY_TOO_MANY, "too many wrong codes");
    QByteArray given = code ? QByteArray(code) : QByteArray();
    bool match = false;
    // sameSecret stands before match in the OR, so it runs for every accepted code and the time
    // taken doesn't show which one matched.
    for (const QJsonValue &accepted : account.value(QStringLiteral("codes")).toArray())
        match = sameSecret(given, accepted.toString().toUtf8()) || match;
    given.fill('\0');
    if (!match) {
        ++m_wrongCodes;
        // The wrong code that reaches the limit already reports it. With the default of 3, the
        // first two answer ICLOUD_VERIFY_WRONG_CODE and the third ICLOUD_VERIFY_TOO_MANY.
        const int result = m_wrongCodes >= maxWrong ? ICLOUD_VERIFY_TOO_MANY : ICLOUD_VERIFY_WRONG_CODE;
        return fail(OPERATION_LOGIN_VERIFY, cb, result, "wrong code");
    }
    m_needCode = false;
    m_signedIn = true;
    if (cb)
        cb->OnEnd(OPERATION_LOGIN_VERIFY, ICLOUD_OK);
    return ICLOUD_OK;
}

// No code is sent anywhere; the accepted codes are those listed in the account file. The call only
// counts the request and reports the result.
int LocalStoreMgr::login_send_authentication(iCloudCallback *cb)
{
    if (cb)
        cb->OnStart(OPERATION_LOGIN_AUTHENTICATION);
    if (!m_ready || !m_needCode)
        return fail(OPERATION_LOGIN_AUTHENTICATION, cb, ICLOUD_NOT_SIGNED_IN, "no code is awaited");
    // Incremented before the comparison, so with the default of 3 the fourth request is the first
    // to be refused.
    if (++m_deviceCodes > accountFile().value(QStringLiteral("maxCodeRequests")).toInt(3))
        return fail(
            OPERATION_LOGIN_AUTHENTICATION, cb, ICLOUD_SEND_DEVICE_TOO_MANY, "too many codes requested");
    if (cb)
        cb->OnEnd(OPERATION_LOGIN_AUTHENTICATION, ICLOUD_OK);
    return ICLOUD_OK;
}

int LocalStoreMgr::login_send_message(iCloudCallback *cb)
{
    if (cb)
        cb->OnStart(OPERATION_LOGIN_MESSAGE);
    if (!m_ready || !m_needCode)
        return fail(OPERATION_LOGIN_MESSAGE, cb, ICLOUD_NOT_SIGNED_IN, "no code is awaited");
    // Counted apart from the device requests, so using up one kind leaves the other available.
    if (++m_messageCodes > accountFile().value(QStringLiteral("maxCodeRequests")).toInt(3))
        return fail(OPERATION_LOGIN_MESSAGE, cb, ICLOUD_SEND_MESSAGE_TOO_MANY, "too many codes requested");
    if (cb)
        cb->OnEnd(OPERATION_LOGIN_MESSAGE, ICLOUD_OK);
    return ICLOUD_OK;
}

int LocalStoreMgr::query_account(iCloudCallback *cb)
{
    const QJsonObject profile = storeFile(QStringLiteral("profile.json"));
    return deliver(OPERAION_QUERY_ACCOUNT, "query_account", cb,
        orDamaged(QStringLiteral("profile.json"), {compact(profile)}));
}

int LocalStoreMgr::query_storage(iCloudCallback *cb)
{
    // storeFile runs while the arguments are built, so a damaged file is already noted when
    // orDamaged looks for it. The other queries rely on the same order.
    return deliver(OPERATON_QUERY_STORAGE, "query_storage", cb,
        orDamaged(QStringLiteral("storage.json"), {compact(storeFile(QStringLiteral("storage.json")))}));
}

int LocalStoreMgr::query_calendar(iCloudCallback *cb)
{
    const QJsonObject calendars = storeFile(QStringLiteral("calendars.json"));
    QJsonObject first;
    // The calendars travel with the first page of events. When the file has no "collections",
    // inserting the undefined value leaves the key out.
    first.insert(QStringLiteral("collections"), calendars.value(QStringLiteral("collections")));
    return deliver(OPERAION_QUERY_CALENDAR, "query_calendar", cb,
        orDamaged(QStringLiteral("calendars.json"),
            pages(QStringLiteral("events"), calendars.value(QStringLiteral("events")).toArray(), first)));
}

int LocalStoreMgr::query_contact(iCloudCallback *cb)
{
    return deliver(OPERAION_QUERY_CONTACT, "query_contact", cb,
        orDamaged(QStringLiteral("contacts.json"),
            pages(QStringLiteral("contacts"),
                storeFile(QStringLiteral("contacts.json")).value(QStringLiteral("contacts")).toArray())));
}

int LocalStoreMgr::query_note_folder(iCloudCallback *cb)
{
    return deliver(OPERAION_QUERY_NOTE_FOLDER, "query_note_folder", cb,
        orDamaged(QStringLiteral("notes.json"),
            pages(QStringLiteral("folders"),
                storeFile(QStringLiteral("notes.json")).value(QStringLiteral("folders")).toArray())));
}

int LocalStoreMgr::query_note_info(iCloudCallback *cb)
{
    return deliver(OPERAION_QUERY_NOTE_INFO, "query_note_info", cb,
        orDamaged(QStringLiteral("notes.json"),
            pages(QStringLiteral("notes"),
                storeFile(QStringLiteral("notes.json")).value(QStringLiteral("notes")).toArray())));
}

int LocalStoreMgr::query_note_attachment(iCloudCallback *cb, const char *const *ids, quint32 count)
{
    const QJsonArray all
        = storeFile(QStringLiteral("notes.json")).value(QStringLiteral("attachments")).toArray();
    // Only the attachments asked for are paged; when none of the ids is known, the answer is still
    // one page with an empty list.
    return deliver(OPERAION_QUERY_NOTE_ATTACHMENT, "query_note_attachment", cb,
        orDamaged(QStringLiteral("notes.json"),
            pages(QStringLiteral("attachments"), pick(all, QStringLiteral("guid"), idList(ids, count)))));
}

int LocalStoreMgr::query_note_media(iCloudCallback *cb, const char *const *ids, quint32 count)
{
    const QJsonArray all = storeFile(QStringLiteral("notes.json")).value(QStringLiteral("media")).toArray();
    return deliver(OPERAION_QUERY_NOTE_MEDIA, "query_note_media", cb,
        orDamaged(QStringLiteral("notes.json"),
            pages(QStringLiteral("media"), pick(all, QStringLiteral("MediaUUID"), idList(ids, count)))));
}

int LocalStoreMgr::query_photo_album(iCloudCallback *cb)
{
    return deliver(OPERAION_QUERY_PHOTO_ALBUM, "query_photo_album", cb,
        orDamaged(QStringLiteral("photos.json"),
            pages(QStringLiteral("albums"),
                storeFile(QStringLiteral("photos.json")).value(QStringLiteral("albums")).toArray())));
}

int LocalStoreMgr::query_photo_info(
    iCloudCallback *cb, iCLOUD_ALBUM_TYPE type, quint32 photoCount, const char *albumId)
{
    Q_UNUSED(type);
    Q_UNUSED(photoCount);
    // A null album id becomes an empty text, which matches the records that carry no "albumGuid".
    const QString album = QString::fromUtf8(albumId ? albumId : "");
    QJsonArray records;
    for (const QJsonValue &record :
        storeFile(QStringLiteral("photos.json")).value(QStringLiteral("records")).toArray()) {
        if (record.toObject().value(QStringLiteral("albumGuid")).toString() == album)
            records.append(record);
    }
    QJsonObject first;
    // Names the album in the first page, so even an album without records is answered with its id.
    first.insert(QStringLiteral("albumGuid"), album);
    return deliver(OPERAION_QUERY_PHOTO_INFO, "query_photo_info", cb,
        orDamaged(QStringLiteral("photos.json"), pages(QStringLiteral("records"), records, first)));
}

int LocalStoreMgr::query_reminder_version()
{
    // No callback reports the refusal here: 0 stands both for not being signed in and for a file
    // without a version.
    if (!m_ready || !m_signedIn)
        return 0;
    return storeFile(QStringLiteral("reminders.json")).value(QStringLiteral("version")).toInt(0);
}

int LocalStoreMgr::query_reminder_collection(iCloudCallback *cb)
{
    return deliver(OPERAION_QUERY_REMINDER_COLLECTION, "query_reminder_collection", cb,
        orDamaged(QStringLiteral("reminders.json"),
            pages(QStringLiteral("collections"),
                storeFile(QStringLiteral("reminders.json")).value(QStringLiteral("collections")).toArray())));
}

int LocalStoreMgr::query_reminder_list(iCloudCallback *cb)
{
    return deliver(OPERAION_QUERY_REMINDER_LIST, "query_reminder_list", cb,
        orDamaged(QStringLiteral("reminders.json"),
            pages(QStringLiteral("lists"),
                storeFile(QStringLiteral("reminders.json")).value(QStringLiteral("lists")).toArray())));
}

int LocalStoreMgr::query_reminder_info(iCloudCallback *cb, const char *id)
{
    // Wraps the id in a one-element array for the overload below. A null id passes a count of 0
    // and gets an empty page.
    const char *ids[] = {id};
    return query_reminder_info(cb, ids, id ? 1 : 0);
}

int LocalStoreMgr::query_reminder_info(iCloudCallback *cb, const char *const *ids, quint32 count)
{
    const QJsonArray all
        = storeFile(QStringLiteral("reminders.json")).value(QStringLiteral("reminders")).toArray();
    return deliver(OPERAION_QUERY_REMINDER_INFO, "query_reminder_info", cb,
        orDamaged(QStringLiteral("reminders.json"),
            pages(QStringLiteral("reminders"), pick(all, QStringLiteral("guid"), idList(ids, count)))));
}

int LocalStoreMgr::query_reminder_alarm(iCloudCallback *cb, const char *const *ids, quint32 count)
{
    const QJsonArray all
        = storeFile(QStringLiteral("reminders.json")).value(QStringLiteral("alarms")).toArray();
    return deliver(OPERAION_QUERY_REMINDER_ALARM, "query_reminder_alarm", cb,
        orDamaged(QStringLiteral("reminders.json"),
            pages(QStringLiteral("alarms"), pick(all, QStringLiteral("guid"), idList(ids, count)))));
}

int LocalStoreMgr::query_reminder_attachment(iCloudCallback *cb, const char *const *ids, quint32 count)
{
    const QJsonArray all
        = storeFile(QStringLiteral("reminders.json")).value(QStringLiteral("attachments")).toArray();
    return deliver(OPERAION_QUERY_REMINDER_ATTACHMENT, "query_reminder_attachment", cb,
        orDamaged(QStringLiteral("reminders.json"),
            pages(QStringLiteral("attachments"), pick(all, QStringLiteral("guid"), idList(ids, count)))));
}

int LocalStoreMgr::unlock_note_attachment(
    iCloudCallback *cb, ICLOUD_LOCKED_CONTEXT *, const unsigned char *, quint32)
{
    if (cb)
        cb->OnStart(OPERAION_UNLOCK_NOTE_ATTACHMENT);
    // fail sends only OnError and OnEnd, which is why OnStart goes out first, as in
    // decrypt_data_encrypted.
    return fail(OPERAION_UNLOCK_NOTE_ATTACHMENT, cb, ICLOUD_NOT_SUPPORTED, "not supported");
}

int LocalStoreMgr::decrypt_data_encrypted(
    iCloudCallback *cb, ICLOUD_LOCKED_CONTEXT *, const unsigned char *, quint32)
{
    if (cb)
        cb->OnStart(OPERAION_DECRYPT_FILE_ENCYPTED);
    return fail(OPERAION_DECRYPT_FILE_ENCYPTED, cb, ICLOUD_NOT_SUPPORTED, "not supported");
}

// An unknown id gives an empty object, which query_disk_node uses to tell that there is no such
// folder.
QJsonObject LocalStoreMgr::driveNode(const QString &id)
{
    return storeFile(QStringLiteral("drive.json"))
        .value(QStringLiteral("nodes"))
        .toObject()
        .value(id)
        .toObject();
}

int LocalStoreMgr::query_disk_info(iCloudCallback *cb)
{
    const QString root = storeFile(QStringLiteral("drive.json")).value(QStringLiteral("root")).toString();
    // The node is wrapped in an array of one, the same shape that the trash and folder queries
    // answer.
    return deliver(OPERAION_ICLOUD_DISK, "query_disk_info", cb,
        orDamaged(QStringLiteral("drive.json"), {compact(QJsonArray {driveNode(root)})}));
}

int LocalStoreMgr::query_disk_trash(iCloudCallback *cb)
{
    const QString trash = storeFile(QStringLiteral("drive.json")).value(QStringLiteral("trash")).toString();
    return deliver(OPERAION_ICLOUD_DISK, "query_disk_trash", cb,
        orDamaged(QStringLiteral("drive.json"), {compact(QJsonArray {driveNode(trash)})}));
}

int LocalStoreMgr::query_disk_node(const char *nodeId, int length, iCloudCallback *cb)
{
    // The length is given in bytes of UTF-8, not in characters; a null id is read as empty
    // whatever the length says.
    const QString id = QString::fromUtf8(nodeId ? nodeId : "", nodeId ? length : 0);
    const QJsonObject node = driveNode(id);
    if (node.isEmpty() && signedIn(OPERAION_ICLOUD_DISK, cb)) {
        cb->OnStart(OPERAION_ICLOUD_DISK);
        return fail(OPERAION_ICLOUD_DISK, cb, ICLOUD_BAD_ARGUMENT, "no such folder");
    }
    return deliver(OPERAION_ICLOUD_DISK, "query_disk_node", cb, {compact(QJsonArray {node})});
}

int LocalStoreMgr::query_disk_url(const char *documentId, int length, iCloudCallback *cb)
{
    const QString id = QString::fromUtf8(documentId ? documentId : "", documentId ? length : 0);
    const QJsonValue url
        = storeFile(QStringLiteral("drive.json")).value(QStringLiteral("documents")).toObject().value(id);
    if (!url.isString() && signedIn(OPERAION_ICLOUD_DISK, cb)) {
        cb->OnStart(OPERAION_ICLOUD_DISK);
        return fail(OPERAION_ICLOUD_DISK, cb, ICLOUD_BAD_ARGUMENT, "no such document");
    }
    // Builds an answer of the form [{"document_id": id, "data_token": {"url": url}}].
    QJsonObject token;
    token.insert(QStringLiteral("url"), url);
    QJsonObject entry;
    entry.insert(QStringLiteral("document_id"), id);
    entry.insert(QStringLiteral("data_token"), token);
    return deliver(OPERAION_ICLOUD_DISK, "query_disk_url", cb,
        orDamaged(QStringLiteral("drive.json"), {compact(QJsonArray {entry})}));
}

// Counts the items of one type straight from the store file, without callbacks; -1 means that no
// count can be given.
long LocalStoreMgr::get_item_size(iCLOUD_TYPE_NUMBER type)
{
    if (!m_ready || !m_signedIn)
        return -1;
    // A scripted failure answers -1 for its "type" (every type without one).
    const QJsonObject script = accountFile()
                                   .value(QStringLiteral("failures"))
                                   .toObject()
                                   .value(QStringLiteral("get_item_size"))
                                   .toObject();
    // The type is compared before scriptedFailureAt is called, so asking for another type doesn't
    // use up a run of the script.
    if (!script.isEmpty() && script.value(QStringLiteral("type")).toInt(int(type)) == int(type)) {
        int code = 0;
        if (scriptedFailureAt("get_item_size", &code) >= 0)
            return -1;
    }
    // A damaged store file has no count.
    static const char *const files[]
        = {"drive.json", "photos.json", "notes.json", "contacts.json", "calendars.json", "reminders.json"};
    if (type >= NUMBER_DISK && type <= NUMBER_REMINDER) {
        const QString file = QLatin1String(files[type]);
        // Called for its side effect of noting a damaged file, and before the lock below because
        // it takes m_lock itself.
        storeFile(file);
        QMutexLocker lock(&m_lock);
        if (m_damaged.contains(file))
            return -1;
    }
    switch (type) {
    case NUMBER_PHOTO:
        return long(
            storeFile(QStringLiteral("photos.json")).value(QStringLiteral("records")).toArray().size());
    case NUMBER_NOTE:
        return long(storeFile(QStringLiteral("notes.json")).value(QStringLiteral("notes")).toArray().size());
    case NUMBER_CONTACT:
        return long(
            storeFile(QStringLiteral("contacts.json")).value(QStringLiteral("contacts")).toArray().size());
    case NUMBER_CALENDAR:
        return long(
            storeFile(QStringLiteral("calendars.json")).value(QStringLiteral("events")).toArray().size());
    case NUMBER_REMINDER: {
        const QJsonObject reminders = storeFile(QStringLiteral("reminders.json"));
        // A non-zero version keeps the reminders in one list at the top; version 0 keeps them
        // inside each collection, so those lists are added up.
        if (reminders.value(QStringLiteral("version")).toInt(0) != 0)
            return long(reminders.value(QStringLiteral("reminders")).toArray().size());
        long count = 0;
        for (const QJsonValue &collection : reminders.value(QStringLiteral("collections")).toArray())
            count += long(collection.toObject().value(QStringLiteral("reminders")).toArray().size());
        return count;
    }
    case NUMBER_DISK: {
        long count = 0;
        for (const QJsonValue &node :
            storeFile(QStringLiteral("drive.json")).value(QStringLiteral("nodes")).toObject()) {
            // Counts the files listed in every node. Folders and entries without a type are left
            // out: a root listing one folder and one file, plus that folder's node with two files,
            // makes 3.
            for (const QJsonValue &item : node.toObject().value(QStringLiteral("items")).toArray()) {
                const QString kind = item.toObject().value(QStringLiteral("type")).toString();
                if (!kind.isEmpty() && kind != QLatin1String("FOLDER"))
                    ++count;
            }
        }
        return count;
    }
    }
    return -1;
}

int LocalStoreMgr::download_attachment(
    iCloudDownloadCallback *cb, const char *url, const char *path, qint64 expectedSize)
{
    if (cb)
        cb->OnStart();
    // Each way out below goes through this, so OnStart is matched by one OnEnd, with OnError
    // before it when the download failed.
    auto end = [cb](int code, const char *text) {
        if (cb) {
            if (code != ICLOUD_OK)
                cb->OnError(code, text);
            cb->OnEnd(code);
        }
        return code;
    };
    const QString address = QString::fromUtf8(url ? url : "");
    const QString target = QString::fromUtf8(path ? path : "");
    const QUrl parsed(address);
    if (target.isEmpty() || !parsed.isValid()
        || (parsed.scheme() != QLatin1String("http") && parsed.scheme() != QLatin1String("https")))
        return end(ICLOUD_BAD_ARGUMENT, "not a download address");
    // A scripted loss strikes the download with index afterFiles, once its
    // first afterBytes bytes have arrived.
    qint64 cutAfter = -1;
    const QJsonObject script = accountFile()
                                   .value(QStringLiteral("failures"))
                                   .toObject()
                                   .value(QStringLiteral("download_attachment"))
                                   .toObject();
    // The atomic counter gives every download its own index, even when several run at once. Calls
    // refused above for their address or path are not counted.
    const int index = m_downloads.fetch_add(1);
    if (!script.isEmpty()) {
        QMutexLocker lock(&m_lock);
        const int times = script.value(QStringLiteral("times")).toInt(1);
        int &runs = m_scriptRuns[QStringLiteral("download_attachment")];
        // With "afterFiles" 2 and "times" 1, downloads 0 and 1 pass, number 2 is cut and number 3
        // passes again. A negative "times" cuts every download from number 2 on.
        if (index >= script.value(QStringLiteral("afterFiles")).toInt(0) && (times < 0 || runs < times)) {
            ++runs;
            cutAfter = script.value(QStringLiteral("afterBytes")).toInteger(0);
        }
    }
    // A cutAfter of -1 means that no loss is scripted, while 0 is a real value: the loss strikes
    // before any byte is kept.
    const int code = httpGet(cb, address, target, cutAfter, expectedSize);
    const char *text = code == ICLOUD_OK  ? ""
        : code == ICLOUD_CANCELLED        ? "cancelled"
        : code == ICLOUD_TIMED_OUT        ? "the server did not answer in time"
        : code == ICLOUD_REFUSED_REDIRECT ? "sent on to another server"
        : code == ICLOUD_WRONG_SIZE       ? "not the size of its record"
        : code == ICLOUD_FILE_ERROR       ? "could not be written"
                                          : "download failed";
    return end(code, text);
}
