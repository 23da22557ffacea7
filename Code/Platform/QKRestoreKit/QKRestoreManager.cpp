/*
 * Looks up firmware in a JSON catalogue, reads, hashes and unpacks firmware files, and restores a
 * device that is in recovery or DFU mode. Look-ups share one cache under g_catalogLock. A restore
 * takes two blocking calls on different threads: startRepairSystem publishes a RestoreSession and
 * works to its end, while getRootProgress picks that session up, passes its percentages on and
 * returns its result. A device of the real backend goes to FirmwareRestoreTool; otherwise a
 * scripted sequence of stages is played.
 */
#include "QKRestoreManager.h"

#include "FirmwareRestoreTool.h"
#include "private/FirmwareArchive.h"

#include "Handsetlink/IOSDeviceManager.h"
#include "Handsetlink/LibimobiledeviceBackend.h"
#include "Handsetlink/SimulatedDeviceBackend.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/Clock.h"
#include "Foundation/MainBundle.h"
#include "Foundation/PropertyList.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include <openssl/evp.h>

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QWaitCondition>

#include <atomic>
#include <memory>

namespace {

void log(const QString &text)
{
    VXLog::shared()->writeData(QStringLiteral("[QKRestoreKit] ") + text);
}

// ---- Catalogue ----

struct CatalogEntry
{
    QString url;
    QString version;
    QString sha1;
};

// fetchCatalog gives up once more than this has arrived, so an address that leads to something
// huge cannot fill the memory.
constexpr qint64 CatalogMaxBytes = 4 * 1024 * 1024;
constexpr qint64 CatalogLifetimeMs = 5 * 60 * 1000;
// A real build manifest is a few hundred kilobytes.
constexpr qint64 ManifestMaxBytes = 32 * 1024 * 1024;

// Guards the cache, the record of the last failure and g_seenEpoch. It is held during the fetch
// too, so look-ups on other threads wait and then share one answer.
QMutex g_catalogLock;
QString g_catalogAddress;
qint64 g_catalogTime = 0;
QHash<QString, CatalogEntry> g_catalog;
std::atomic<int> g_networkTimeout {20000};

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty();
}

// Format: {"<product type>": {"url": "...", "version": "...", "sha1": "<40 hex>"}, ...}
QHash<QString, CatalogEntry> parseCatalog(const QByteArray &data)
{
    QHash<QString, CatalogEntry> catalog;
    const QJsonDocument document = QJsonDocument::fromJson(data);
    // Data that is not a JSON object gives an empty object and so an empty catalogue; every
    // product type then counts as not listed.
    const QJsonObject root = document.object();
    static const QRegularExpression sha1Pattern(QStringLiteral("^[0-9a-fA-F]{40}$"));
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QJsonObject object = it.value().toObject();
        CatalogEntry entry;
        const QString url = object.value(QLatin1String("url")).toString().trimmed();
        // A value that fails its test is left empty but the entry is kept, so a listed product may
        // have no address or no checksum.
        if (isWebAddress(QUrl(url)))
            entry.url = url;
        entry.version = object.value(QLatin1String("version")).toString().trimmed();
        const QString sha1 = object.value(QLatin1String("sha1")).toString().trimmed();
        // Lower case, to compare directly with what getFirmwareSHA1From returns.
        if (sha1Pattern.match(sha1).hasMatch())
            entry.sha1 = sha1.toLower();
        if (!it.key().isEmpty())
            catalog.insert(it.key(), entry);
    }
    return catalog;
}

// Reads the catalogue on the calling thread; false when unreachable.
bool fetchCatalog(const QUrl &url, QHash<QString, CatalogEntry> *catalog)
{
    // Created here so that it belongs to the calling thread; the local event loop below delivers
    // its signals.
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(g_networkTimeout.load());
    // Declared after the manager so that it is destroyed first; the manager is the reply's parent
    // and would otherwise delete it as well.
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QEventLoop loop;
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        if (received > CatalogMaxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // If the reply has already finished, its signal is past and nothing would end the loop.
    if (!reply->isFinished())
        loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (tooLarge || reply->error() != QNetworkReply::NoError || status != 200) {
        log(QStringLiteral("catalogue not read: %1 (status %2)").arg(reply->errorString()).arg(status));
        return false;
    }
    *catalog = parseCatalog(reply->readAll());
    return true;
}

// A catalogue that could not be read is not asked again for this long, so the
// look-ups of one screen wait for one time-out, not one each.
constexpr qint64 CatalogRetryMs = 30 * 1000;
// The failure is remembered with its address, so a changed address is tried at once.
QString g_failedAddress;
qint64 g_failedTime = 0;
// Raised by clearCatalogCache, which never waits for a look-up under way.
std::atomic<quint64> g_catalogEpoch {0};
// The last clear request applied to the cache; read and written under g_catalogLock.
quint64 g_seenEpoch = 0;

QKRestoreManager::CatalogAnswer catalogEntry(const QString &productType, CatalogEntry *entry)
{
    *entry = {};
    // The address may have been set by another process (the local catalogue
    // tool) while this one runs: read the stored defaults again.
    UserDefaults::standard().synchronize();
    const QString address = UserDefaults::standard()
                                .stringForKey(QString::fromLatin1(QKRestoreManager::CatalogURLKey))
                                .trimmed();
    const QUrl url(address);
    if (!isWebAddress(url))
        return QKRestoreManager::CatalogNotConfigured;
    if (productType.isEmpty())
        return QKRestoreManager::CatalogNotListed;
    QMutexLocker locker(&g_catalogLock);
    // clearCatalogCache only raises the counter, and the cache is emptied here under the lock. The
    // remembered failure goes too, so a clear also allows an immediate new attempt.
    if (const quint64 epoch = g_catalogEpoch.load(); epoch != g_seenEpoch) {
        g_seenEpoch = epoch;
        g_catalog.clear();
        g_catalogAddress.clear();
        g_catalogTime = 0;
        g_failedAddress.clear();
        g_failedTime = 0;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The stored address starts empty, so the first look-up fetches. After that a catalogue read
    // at minute 0 still answers at minute 4 and is fetched again at minute 6, or as soon as the
    // address changes.
    if (g_catalogAddress != address || now - g_catalogTime > CatalogLifetimeMs) {
        if (g_failedAddress == address && now - g_failedTime < CatalogRetryMs)
            return QKRestoreManager::CatalogUnreachable;
        QHash<QString, CatalogEntry> catalog;
        if (!fetchCatalog(url, &catalog)) {
            g_failedAddress = address;
            // Taken anew after the fetch, which may itself have waited 20 seconds for its
            // time-out; counted from before it, only 10 of the 30 seconds would remain.
            g_failedTime = QDateTime::currentMSecsSinceEpoch();
            return QKRestoreManager::CatalogUnreachable;
        }
        g_failedAddress.clear();
        g_catalog = catalog;
        g_catalogAddress = address;
        g_catalogTime = now;
    }
    if (!g_catalog.contains(productType))
        return QKRestoreManager::CatalogNotListed;
    *entry = g_catalog.value(productType);
    return QKRestoreManager::CatalogFound;
}

// Drops the reason: not configured, unreachable and not listed all come back as an empty entry.
// lookUpFirmware keeps them apart.
CatalogEntry catalogEntry(const QString &productType)
{
    CatalogEntry entry;
    catalogEntry(productType, &entry);
    return entry;
}

// ---- Restore ----

struct RestoreSession
{
    // Guards progress, ended and result. The followed flag is read and set under g_sessionLock
    // instead, together with g_session.
    QMutex lock;
    QWaitCondition changed;
    QList<int> progress; // not yet delivered
    bool ended = false;
    // Set by the getRootProgress call that takes the session, so a later call waits for a new
    // restore and does not get an old result again.
    bool followed = false;
    int result = 0;
};

QMutex g_sessionLock;
QWaitCondition g_sessionStarted;
// Shared ownership lets both threads keep the session for as long as they use it, even after a
// newer restore has replaced it here.
std::shared_ptr<RestoreSession> g_session;
std::atomic<int> g_restoreStartTimeout {60000};
std::atomic<bool> g_stopRestore {false};
QMutex g_programLock;
QString g_restoreProgram = QStringLiteral("idevicerestore");
QMutex g_logLock;

// These numbers end up in the log and as getRootProgress's result beside FirmwareRestoreTool's
// codes -5 to -10, so a new one must not collide with those.
enum RestoreError {
    RestoreNoDevice = -2, // no device in recovery or DFU mode
    RestoreNoFirmware = -3, // the folder holds no unpacked firmware
    RestoreDeviceLost = -4, // the device left during the restore
    RestoreStalled = -1001, // the device did not wake from DFU mode
};

// The working side of a restore: it writes the log lines and feeds the session that
// getRootProgress reads. Creating one removes the previous log, so the file covers a single run.
// After end nothing more should be added, since the follower may already have returned.
class RestoreRun
{
public:
    explicit RestoreRun(std::shared_ptr<RestoreSession> session)
        : m_session(std::move(session))
    {
        QMutexLocker locker(&g_logLock);
        QFile::remove(QKRestoreManager::repairLogPath());
    }

    void stage(const QString &name) { appendLog(QStringLiteral("STAGE: ") + name); }
    void error(int code) { appendLog(QStringLiteral("ERROR: %1").arg(code)); }

    void progress(int percent)
    {
        QMutexLocker locker(&m_session->lock);
        m_session->progress.append(percent);
        m_session->changed.wakeAll();
    }

    void end(int result)
    {
        // The closing line is written before ended is set, so whoever getRootProgress returns to
        // finds the log complete.
        if (result != 0)
            appendLog(QStringLiteral("ERROR: %1").arg(result));
        else
            appendLog(QStringLiteral("DONE"));
        log(QStringLiteral("restore ended with %1").arg(result));
        QMutexLocker locker(&m_session->lock);
        // Result and flag change under one lock, so a follower that sees ended also sees the
        // matching result.
        m_session->result = result;
        m_session->ended = true;
        m_session->changed.wakeAll();
    }

private:
    static void appendLog(const QString &line)
    {
        // The file is opened and closed for each line, so a reader can follow the log while the
        // restore runs. If it cannot be opened the line is dropped and the restore goes on.
        QMutexLocker locker(&g_logLock);
        const QString path = QKRestoreManager::repairLogPath();
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::Append | QIODevice::Text))
            file.write(line.toUtf8() + '\n');
    }

    std::shared_ptr<RestoreSession> m_session;
};

// The chosen device, when it is connected in recovery or DFU mode.
IOSDevicePtr deviceInRestoreMode(const QString &identify)
{
    if (identify.isEmpty())
        return nullptr;
    const IOSDevicePtr device = IOSDeviceManager::shareManager()->deviceWithIdentify(identify);
    if (!device)
        return nullptr;
    const qint32 state = device->deviceState();
    return state == DeviceStateDFU || state == DeviceStateRecovery ? device : nullptr;
}

bool folderHasFiles(const QString &folder)
{
    // A folder that does not exist lists nothing and so counts as empty, which runRestore reports
    // as RestoreNoFirmware.
    return !QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
}

// A device of the real backend: Debian's idevicerestore does the work.
int runTool(RestoreRun &run, const QString &folder, bool advanceMode, quint64 ecid)
{
    FirmwareRestoreTool::Setup setup;
    {
        // The name is copied so that the lock is not held for the whole restore; setRestoreProgram
        // can then run meanwhile and affects the next one.
        QMutexLocker locker(&g_programLock);
        setup.program = g_restoreProgram;
    }
    setup.firmware = folder;
    setup.erase = advanceMode;
    setup.ecid = ecid;
    run.stage(advanceMode ? QStringLiteral("restore tool, erasing") : QStringLiteral("restore tool"));
    const FirmwareRestoreTool::Outcome outcome = FirmwareRestoreTool::run(
        setup, [&run](int percent) { run.progress(percent); }, &g_stopRestore);
    // The tool's own progress stops at 99; the closing 100 is added here on success alone.
    if (outcome.code != 0)
        run.stage(QStringLiteral("failed: ") + outcome.message);
    else
        run.progress(100);
    return outcome.code;
}

int runRestore(RestoreRun &run, const QString &folder, bool advanceMode, const QString &identify)
{
    run.stage(QStringLiteral("verify firmware"));
    // Both conditions are tested before anything touches the device, and the firmware comes first:
    // with both missing, the result is -3.
    if (folder.isEmpty() || !folderHasFiles(folder))
        return RestoreNoFirmware;
    const IOSDevicePtr device = deviceInRestoreMode(identify);
    if (!device)
        return RestoreNoDevice;
    const bool dfu = device->deviceState() == DeviceStateDFU;
    run.stage(dfu ? QStringLiteral("device in DFU mode") : QStringLiteral("device in recovery mode"));
    LibimobiledeviceBackend *real = IOSDeviceManager::shareManager()->realBackend();
    if (real && device->backend() == static_cast<IOSDeviceBackend *>(real))
        return runTool(run, folder, advanceMode, real->chipIdOf(*device));

    // The simulated device's script: "firmwareRestore" "stall" (the device
    // does not wake) or "fail" ("firmwareRestoreError", default -1).
    QJsonObject script;
    // Milliseconds; each step of a stage sleeps a fifth of this, 600 by default.
    int stepDelay = 3000;
    SimulatedDeviceBackend *simulated = IOSDeviceManager::shareManager()->simulatedBackend();
    if (simulated) {
        script = simulated->deviceJson(*device).value(QLatin1String("script")).toObject();
        if (script.contains(QLatin1String("stepDelayMs")))
            stepDelay = qMax(0, script.value(QLatin1String("stepDelayMs")).toInt());
    }
    const QString outcome = script.value(QLatin1String("firmwareRestore")).toString();
    const std::shared_ptr<Clock> clock = Clock::current(Clock::DeviceLayer);

    struct Stage
    {
        const char *name;
        int from;
        int to;
    };
    // The stages run through 1 to 100 without a gap. Without the erase stage, "restore system"
    // starts at 41 and takes over its share.
    QList<Stage> stages {{"prepare device", 1, 5}, {"send firmware", 6, 40}};
    if (advanceMode)
        stages.append({"erase user data", 41, 50});
    stages.append({"restore system", advanceMode ? 51 : 41, 95});
    stages.append({"finish", 96, 100});

    for (const Stage &stage : stages) {
        run.stage(QString::fromLatin1(stage.name));
        // Only stages after "send firmware" start above 40, so a scripted stall or failure comes
        // once that stage is through.
        if (outcome == QLatin1String("stall") && stage.from > 40) {
            run.stage(QStringLiteral("waiting for the device to boot"));
            // Logged before the wait, so the log shows the stall 150 seconds before the result
            // reaches the follower.
            run.error(RestoreStalled);
            clock->sleepFor(150000, nullptr);
            return RestoreStalled;
        }
        if (outcome == QLatin1String("fail") && stage.from > 40) {
            const int error = script.value(QLatin1String("firmwareRestoreError")).toInt(-1);
            // 0 would mean success to every caller, so a scripted error of 0 is turned into -1.
            return error == 0 ? -1 : error;
        }
        // From 6 to 40 the step is 34 / 5 = 6, giving 6, 12, 18, 24, 30 and 36; the line after the
        // loop adds the missing 40. From 1 to 5 the division gives 0, and the minimum of 1 keeps
        // the loop moving.
        for (int percent = stage.from; percent <= stage.to; percent += qMax(1, (stage.to - stage.from) / 5)) {
            // Asked before each step, so a device that is unplugged midway ends the restore with
            // -4.
            if (device->deviceState() == DeviceStateNone)
                return RestoreDeviceLost;
            run.progress(percent);
            clock->sleepFor(stepDelay / 5, nullptr);
        }
        run.progress(stage.to);
    }
    // The restored device starts normally.
    if (simulated)
        simulated->setState(device->UDID(), DeviceStateNormal);
    return 0;
}

} // namespace

QString QKRestoreManager::getDeviceFirmwareDownUrl(const QString &productType)
{
    return catalogEntry(productType).url;
}

QString QKRestoreManager::getDeviceFirmwareVersion(const QString &productType)
{
    return catalogEntry(productType).version;
}

QString QKRestoreManager::getDeviceFirmwareSHA1Of(const QString &productType)
{
    return catalogEntry(productType).sha1;
}

// Unlike the single getters, this tells why nothing was found. CatalogFound means the product is
// listed; its address or checksum can still be empty. All three pointers are written in every case
// and must not be null.
QKRestoreManager::CatalogAnswer QKRestoreManager::lookUpFirmware(
    const QString &productType, QString *url, QString *version, QString *sha1)
{
    CatalogEntry entry;
    const CatalogAnswer answer = catalogEntry(productType, &entry);
    *url = entry.url;
    *version = entry.version;
    *sha1 = entry.sha1;
    return answer;
}

bool QKRestoreManager::getFirmwareManifestInfo(
    const QString &path, QStringList *productTypes, QString *version)
{
    // Cleared first so that no earlier values survive a failure. After false, one of the two may
    // still be filled, so callers should go by the return value.
    productTypes->clear();
    version->clear();
    QByteArray data;
    if (!FirmwareArchive::readEntry(path, QStringLiteral("BuildManifest.plist"), ManifestMaxBytes, &data))
        return false;
    const QVariantMap manifest = PropertyList::fromData(data).toMap();
    *version = manifest.value(QStringLiteral("ProductVersion")).toString().trimmed();
    for (const QVariant &type : manifest.value(QStringLiteral("SupportedProductTypes")).toList()) {
        const QString text = type.toString().trimmed();
        if (!text.isEmpty())
            productTypes->append(text);
    }
    // A manifest must name both a version and at least one product type to be of use; blank types
    // were skipped above.
    return !version->isEmpty() && !productTypes->isEmpty();
}

// Hashes in pieces of 1 MiB, so memory use does not grow with the firmware's size. An empty string
// means the file could not be read or hashed; an empty file still gives a real checksum. It blocks
// until done, and QKDownloadObj calls it from a background thread.
QString QKRestoreManager::getFirmwareSHA1From(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) != 1)
        return {};
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        // A negative count is a read error, 0 the end of the file. Telling them apart keeps the
        // checksum of a half-read file from being returned.
        if (n < 0)
            return {};
        if (n == 0)
            break;
        EVP_DigestUpdate(context.get(), buffer.constData(), size_t(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

bool QKRestoreManager::unzipFirmwareFile(const QString &path, const QString &folder)
{
    QString error;
    const bool ok = FirmwareArchive::unpack(path, folder, &error);
    if (!ok)
        log(QStringLiteral("unpacking failed: ") + error);
    return ok;
}

void QKRestoreManager::startRepairSystem(
    const QString &folder, bool advanceMode, const QString &deviceIdentify)
{
    auto session = std::make_shared<RestoreSession>();
    // Created before the session is published, so the old log is gone by the time a follower can
    // take the session.
    RestoreRun run(session);
    {
        QMutexLocker locker(&g_sessionLock);
        g_session = session;
        g_sessionStarted.wakeAll();
    }
    // The flag outlives a run, and a stop meant for an earlier restore must not end this one.
    g_stopRestore = false;
    log(QStringLiteral("restore started (deep %1)").arg(advanceMode ? 1 : 0));
    // Every way out of runRestore passes through end, which is what releases the thread waiting in
    // getRootProgress.
    run.end(runRestore(run, folder, advanceMode, deviceIdentify));
}

int QKRestoreManager::getRootProgress(
    const std::function<void(int)> &progress, const std::function<qint32()> &deviceState)
{
    std::shared_ptr<RestoreSession> session;
    {
        QMutexLocker locker(&g_sessionLock);
        // One deadline for the whole wait, so waking up for a session that is already followed
        // does not start the time again.
        QDeadlineTimer deadline(g_restoreStartTimeout.load());
        // Either call may come first: a session that has started, or even ended, is still taken
        // with its stored progress, as long as nobody has followed it. If none appears in time the
        // result is -1.
        while (!g_session || g_session->followed) {
            if (!g_sessionStarted.wait(&g_sessionLock, deadline))
                return -1;
        }
        session = g_session;
        session->followed = true;
    }
    qint32 lastState = deviceState ? deviceState() : -1;
    for (;;) {
        QList<int> values;
        bool ended = false;
        int result = 0;
        {
            QMutexLocker locker(&session->lock);
            // The wait is cut off after a second so that deviceState is asked regularly even while
            // no progress comes. Waking without news merely makes an empty round.
            if (session->progress.isEmpty() && !session->ended)
                session->changed.wait(&session->lock, QDeadlineTimer(1000));
            // The values are taken out under the lock and delivered after it is released, so a
            // slow callback does not hold up the restore thread.
            values.swap(session->progress);
            ended = session->ended;
            result = session->result;
        }
        for (int value : values) {
            if (progress)
                progress(value);
        }
        if (deviceState) {
            // A change of state is logged and nothing more; the end of the restore is decided by
            // the session alone.
            const qint32 state = deviceState();
            if (state != lastState)
                log(QStringLiteral("device state during restore: %1").arg(state));
            lastState = state;
        }
        // The flag was read in the same locked step as the values, so the last percentages have
        // been delivered before the result is returned.
        if (ended)
            return result;
    }
}

QString QKRestoreManager::repairLogPath()
{
    return StandardPaths::applicationSupport() + QLatin1Char('/') + MainBundle::bundleIdentifier()
        + QStringLiteral("/Logs/FirmwareRestore.log");
}

void QKRestoreManager::clearCatalogCache()
{
    ++g_catalogEpoch;
}

void QKRestoreManager::setNetworkTimeout(int msecs)
{
    // Zero or less brings back the default of 20 seconds. The value is read at the start of each
    // fetch, so one under way keeps its old limit.
    g_networkTimeout.store(msecs > 0 ? msecs : 20000);
}

void QKRestoreManager::stopRepairSystem()
{
    // Returns at once; FirmwareRestoreTool::run reads the flag while it works, and its code then
    // reaches getRootProgress as the result.
    g_stopRestore = true;
}

void QKRestoreManager::setRestoreProgram(const QString &program)
{
    QMutexLocker locker(&g_programLock);
    g_restoreProgram = program.isEmpty() ? QStringLiteral("idevicerestore") : program;
}

void QKRestoreManager::setRestoreStartTimeout(int msecs)
{
    // Zero or less brings back the default of 60 seconds. getRootProgress reads the value once on
    // entry, so a wait under way is not changed.
    g_restoreStartTimeout.store(msecs > 0 ? msecs : 60000);
}
