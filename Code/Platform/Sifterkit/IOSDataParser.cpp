#include "IOSDataParser.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QUuid>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "StandardPaths.h"
#include "private/BackupIndex.h"
#include "private/ParseContext.h"
#include "private/ParseUtil.h"
#include "private/SqliteDatabase.h"

namespace {

QMutex g_sharedMutex;
IOSDataParser *g_testParser = nullptr;

constexpr IOSDataType kContactTypes = IOSDataTypeContact;
constexpr IOSDataType kMessageTypes = IOSDataTypeSMS | IOSDataTypeSMSAttachment;
constexpr IOSDataType kCallTypes = IOSDataTypeCallHistory | IOSDataTypeFaceTime;
constexpr IOSDataType kPhotoTypes = IOSDataTypePhoto | IOSDataTypePhotoVideo;
constexpr IOSDataType kNoteTypes = IOSDataTypeNote | IOSDataTypeNoteAttachment;
constexpr IOSDataType kWhatsAppTypes = IOSDataTypeWhatsApp | IOSDataTypeWhatsAppAttachment | IOSDataTypeWhatsAppBusiness | IOSDataTypeWhatsAppBusinessAttachment;
constexpr IOSDataType kCfsTypes = IOSDataTypeCallHistory | IOSDataTypeFaceTime | IOSDataTypeSafariHistory;

struct ReaderStep
{
    IOSDataType types;
    void (*run)(const ParseContext &);
};

const ReaderStep kSteps[] = {
    {kContactTypes, &Readers::contacts},
    {kMessageTypes, &Readers::messages},
    {kCallTypes, &Readers::calls},
    {IOSDataTypeVoiceMail, &Readers::voiceMails},
    {kNoteTypes, &Readers::notes},
    {IOSDataTypeVoiceMemo, &Readers::voiceMemos},
    {kPhotoTypes, &Readers::photos},
    {kWhatsAppTypes, &Readers::whatsApp},
    {IOSDataTypeCalendar | IOSDataTypeCalendarAttachment, &Readers::calendar},
    {IOSDataTypeReminder | IOSDataTypeReminderAttachment, &Readers::reminders},
    {IOSDataTypeSafariBookmark | IOSDataTypeSafariHistory, &Readers::safari},
    {IOSDataTypeAppPhoto | IOSDataTypeAppVideo | IOSDataTypeAppAudio | IOSDataTypeAppDocument | IOSDataTypeBook, &Readers::appFiles},
    {IOSDataTypeViber | IOSDataTypeViberAttachment | IOSDataTypeViberCallHistory, &Readers::viber},
    {IOSDataTypeKik | IOSDataTypeKikAttachment | IOSDataTypeLine | IOSDataTypeLineAttachment, &Readers::kikAndLine},
    {IOSDataTypeWeChat | IOSDataTypeWeChatAttachment | IOSDataTypeWeChatContact, &Readers::weChat},
};

// A device file name: "Domain/relative/path", "Domain-relative/path" or an
// absolute path on the device.
bool splitDeviceFileName(const QString &name, QString *domain, QString *relativePath)
{
    if (name.startsWith(QLatin1String("/var/mobile/"))) {
        const QString rest = name.mid(12);
        *relativePath = rest;
        if (rest.startsWith(QLatin1String("Media/DCIM/")) || rest.startsWith(QLatin1String("Media/PhotoData/")))
            *domain = QStringLiteral("CameraRollDomain");
        else if (rest.startsWith(QLatin1String("Media/")))
            *domain = QStringLiteral("MediaDomain");
        else
            *domain = QStringLiteral("HomeDomain");
        return true;
    }
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    if (slash > 0 && name.left(slash).contains(QLatin1String("Domain"))) {
        const QString head = name.left(slash);
        const qsizetype dash = head.indexOf(QLatin1String("Domain-"));
        // "HomeDomain-Library/SMS/sms.db": the domain is "HomeDomain" only when
        // the text after the dash is not a domain suffix of its own.
        if (dash > 0 && !head.startsWith(QLatin1String("AppDomain")) && !head.startsWith(QLatin1String("SysContainerDomain"))
            && !head.startsWith(QLatin1String("SysSharedContainerDomain")) && !head.startsWith(QLatin1String("PluginKitDomain"))) {
            *domain = head.left(dash + 6);
            *relativePath = head.mid(dash + 7) + name.mid(slash);
        } else {
            *domain = head;
            *relativePath = name.mid(slash + 1);
        }
        return !domain->isEmpty() && !relativePath->isEmpty();
    }
    return false;
}

} // namespace

struct IOSDataParser::Job
{
    quint64 generation = 0;
    QString workFolder;
};

struct IOSDataParser::Private
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::pair<quint64, std::function<void(Job &)>>> queue;
    bool running = false;
    bool quitting = false;
    std::atomic<quint64> stopGeneration{0};
    std::thread worker;
    // Files handed over during a device backup.
    std::mutex deviceMutex;
    std::unique_ptr<BackupIndex> deviceIndex;
};

IOSDataParser *IOSDataParser::shared()
{
    QMutexLocker locker(&g_sharedMutex);
    if (g_testParser)
        return g_testParser;
    static IOSDataParser *real = new IOSDataParser;
    return real;
}

void IOSDataParser::setSharedForTesting(IOSDataParser *parser)
{
    QMutexLocker locker(&g_sharedMutex);
    g_testParser = parser;
}

namespace {

QMutex g_workRootMutex;
QString g_workRoot;

// The parser's working folder: made once per process with mkdtemp under the
// per-user temporary root, so no other user can plant or share it. With
// check set, a folder that is gone or no longer ours is replaced by a new one.
QString workRoot(bool check)
{
    QMutexLocker lock(&g_workRootMutex);
    if (!g_workRoot.isEmpty()) {
        if (!check)
            return g_workRoot;
        struct stat st {};
        const QByteArray native = QFile::encodeName(g_workRoot);
        if (::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0)
            return g_workRoot;
    }
    const QString made = StandardPaths::makePrivateFolder(StandardPaths::privateTemporary(), QStringLiteral("Kovamir-parser-"));
    if (!made.isEmpty())
        g_workRoot = made;
    return g_workRoot;
}

} // namespace

QString IOSDataParser::dataParseTmpDataPath()
{
    return workRoot(false);
}

quint64 IOSDataParser::makeError(IOSDataType type, IOSDataParserError code)
{
    const int bit = IOSDataTypeBitNumber(type);
    return (quint64(bit < 0 ? 0 : bit) << 32) | quint64(code);
}

IOSDataType IOSDataParser::errorDataType(quint64 error)
{
    const quint64 bit = error >> 32;
    return bit == 0 || bit > 63 ? 0 : IOSDataType(1) << bit;
}

IOSDataParser::IOSDataParser(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
}

IOSDataParser::~IOSDataParser()
{
    {
        std::lock_guard lock(d->mutex);
        d->quitting = true;
        d->stopGeneration++;
    }
    d->wake.notify_all();
    if (d->worker.joinable())
        d->worker.join();
}

void IOSDataParser::enqueue(std::function<void(Job &)> work)
{
    m_stopped = false;
    std::lock_guard lock(d->mutex);
    d->queue.emplace_back(d->stopGeneration.load(), std::move(work));
    if (!d->worker.joinable()) {
        d->worker = std::thread([this] {
            for (;;) {
                std::pair<quint64, std::function<void(Job &)>> next;
                {
                    std::unique_lock lock(d->mutex);
                    d->wake.wait(lock, [this] { return d->quitting || !d->queue.empty(); });
                    if (d->queue.empty()) {
                        d->idle.notify_all();
                        return;
                    }
                    next = std::move(d->queue.front());
                    d->queue.pop_front();
                    d->running = true;
                }
                Job job;
                job.generation = next.first;
                const QString root = workRoot(true);
                if (!root.isEmpty())
                    job.workFolder = root + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
                next.second(job);
                if (!job.workFolder.isEmpty())
                    QDir(job.workFolder).removeRecursively();
                {
                    std::lock_guard lock(d->mutex);
                    d->running = false;
                    if (d->queue.empty())
                        d->idle.notify_all();
                }
            }
        });
    }
    d->wake.notify_one();
}

void IOSDataParser::waitUntilIdle()
{
    std::unique_lock lock(d->mutex);
    d->idle.wait(lock, [this] { return d->queue.empty() && !d->running; });
}

void IOSDataParser::runBackupJob(Job &job, const QString &path, IOSDataType types, bool parseDeleted)
{
    auto stopped = [this, &job] { return d->stopGeneration.load() != job.generation; };
    ParseUtil::resetLocalTimeCache(); // the zone may have changed since the last scan
    if (auto *delegate = m_delegate.get())
        delegate->dataParseDidBegined(this);

    BackupIndex backup;
    QString error;
    std::unique_ptr<BackupIndex> handed;
    const BackupIndex *index = &backup;
    if (path.isEmpty()) {
        std::lock_guard lock(d->deviceMutex);
        handed = std::move(d->deviceIndex);
        if (handed)
            index = handed.get();
    }
    const bool opened = path.isEmpty() || backup.openBackup(path, job.workFolder, &error);
    // Files of the backup itself that were refused or read only in part.
    std::atomic<bool> damaged{false};
    for (const BackupIndex::Problem &problem : backup.problems()) {
        damaged = true;
        if (auto *delegate = m_delegate.get())
            delegate->dataParserDidParseError(this, makeError(0, problem.damaged ? IOSDataParserErrorDatabaseCorrupt : IOSDataParserErrorFileRefused));
    }
    if (!opened) {
        const bool encrypted = backup.isEncrypted();
        if (auto *delegate = m_delegate.get()) {
            delegate->dataParserDidParseError(this, makeError(0, encrypted ? IOSDataParserErrorEncrypted : IOSDataParserErrorNoManifest));
            delegate->dataParserDidParseFinished(this, stopped() ? IOSDataParserResultStopped : IOSDataParserResultFailed);
        }
        return;
    }
    if (path.isEmpty() && !handed) {
        if (auto *delegate = m_delegate.get()) {
            delegate->dataParserDidParseError(this, makeError(0, IOSDataParserErrorNoManifest));
            delegate->dataParserDidParseFinished(this, IOSDataParserResultFailed);
        }
        return;
    }

    QList<const ReaderStep *> steps;
    for (const ReaderStep &step : kSteps) {
        if (step.types & types)
            steps << &step;
    }
    float lastProgress = -1;
    auto progress = [&](float value) {
        value = qBound(0.0f, value, 1.0f);
        if (value < lastProgress + 0.005f && value < 1.0f)
            return;
        if (value <= lastProgress)
            return;
        lastProgress = value;
        if (auto *delegate = m_delegate.get(); delegate && !stopped())
            delegate->dataParserParseProgress(this, value);
    };
    const float stepCount = float(steps.size() + 1);
    progress(1.0f / stepCount);

    ParseContext context;
    context.backup = index;
    context.workFolder = job.workFolder;
    context.parseDeleted = parseDeleted;
    context.selected = types;
    context.isStopped = stopped;
    context.reportError = [this, &stopped, &damaged](IOSDataType type, quint64 code) {
        // A refused or damaged file means the scan is not complete; a type
        // whose database or file is simply absent is not damage.
        if (code == IOSDataParserErrorDatabaseCorrupt || code == IOSDataParserErrorFileRefused)
            damaged = true;
        if (auto *delegate = m_delegate.get(); delegate && !stopped())
            delegate->dataParserDidParseError(this, makeError(type, IOSDataParserError(code)));
    };
    context.reportItems = [this, &stopped](IOSDataType type, const IOSItemList &items) {
        if (auto *delegate = m_delegate.get(); delegate && !stopped())
            delegate->dataParserDidFetchedData(this, items, type);
    };
    for (int i = 0; i < steps.size() && !stopped(); ++i) {
        context.reportProgress = [&, i](float share) { progress((float(i + 1) + qBound(0.0f, share, 1.0f)) / stepCount); };
        steps.at(i)->run(context);
        progress(float(i + 2) / stepCount);
    }
    // Attachments and media the readers could not use because the file there
    // was refused (their types already reported them as missing).
    if (index->refusedFiles() > 0 && !stopped()) {
        damaged = true;
        if (auto *delegate = m_delegate.get())
            delegate->dataParserDidParseError(this, makeError(0, IOSDataParserErrorFileRefused));
    }
    if (auto *delegate = m_delegate.get())
        delegate->dataParserDidParseFinished(this, stopped() ? IOSDataParserResultStopped
                                                   : damaged ? IOSDataParserResultDoneWithErrors
                                                             : IOSDataParserResultDone);
}

void IOSDataParser::runFolderJob(Job &job, const QString &path, IOSDataType types, bool parseDeleted, bool voiceMemos)
{
    // An exported folder becomes a list of files under the paths the readers look at.
    auto index = std::make_unique<BackupIndex>();
    QDirIterator it(path, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    const QString root = QDir(path).absolutePath();
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = QDir(root).relativeFilePath(file);
        if (relative.startsWith(QLatin1String("..")))
            continue;
        const QString name = QFileInfo(file).fileName();
        if (voiceMemos) {
            index->addFile(QStringLiteral("MediaDomain"), QStringLiteral("Media/Recordings/") + relative, file);
        } else if (name == QLatin1String("Photos.sqlite")) {
            index->addFile(QStringLiteral("CameraRollDomain"), QStringLiteral("Media/PhotoData/Photos.sqlite"), file);
        } else {
            const qsizetype dcim = relative.indexOf(QLatin1String("DCIM/"));
            const QString devicePath = dcim >= 0 ? QStringLiteral("Media/") + relative.mid(dcim) : QStringLiteral("Media/DCIM/") + relative;
            index->addFile(QStringLiteral("CameraRollDomain"), devicePath, file);
        }
    }
    {
        std::lock_guard lock(d->deviceMutex);
        d->deviceIndex = std::move(index);
    }
    runBackupJob(job, QString(), types & (voiceMemos ? IOSDataTypeVoiceMemo : kPhotoTypes), parseDeleted);
}

void IOSDataParser::startParseFullBackupWithPath(const QString &path)
{
    const IOSDataType types = selectedDataType();
    const bool deleted = parseDeleted();
    enqueue([this, path, types, deleted](Job &job) { runBackupJob(job, path, types, deleted); });
}

void IOSDataParser::startParseWithBackupPath(const QString &path)
{
    startParseFullBackupWithPath(path);
}

void IOSDataParser::startParseAppWithBackupPath(const QString &path)
{
    startParseFullBackupWithPath(path);
}

void IOSDataParser::startParseCFSDataWithBackupPath(const QString &path)
{
    const IOSDataType types = selectedDataType() & kCfsTypes;
    const bool deleted = parseDeleted();
    enqueue([this, path, types, deleted](Job &job) { runBackupJob(job, path, types, deleted); });
}

void IOSDataParser::startParsePhotoWithBackupPath(const QString &path)
{
    const IOSDataType types = selectedDataType();
    const bool deleted = parseDeleted();
    enqueue([this, path, types, deleted](Job &job) { runFolderJob(job, path, types, deleted, false); });
}

void IOSDataParser::startParseVoiceMemoWithBackupPath(const QString &path)
{
    const IOSDataType types = selectedDataType();
    const bool deleted = parseDeleted();
    enqueue([this, path, types, deleted](Job &job) { runFolderJob(job, path, types, deleted, true); });
}

void IOSDataParser::startParseDeviceBackup()
{
    std::lock_guard lock(d->deviceMutex);
    d->deviceIndex = std::make_unique<BackupIndex>();
}

void IOSDataParser::parseDeviceFile(const QString &deviceFileName, const QString &localPath)
{
    QString domain, relativePath;
    if (!splitDeviceFileName(deviceFileName, &domain, &relativePath))
        return;
    std::lock_guard lock(d->deviceMutex);
    if (!d->deviceIndex)
        d->deviceIndex = std::make_unique<BackupIndex>();
    d->deviceIndex->addFile(domain, relativePath, localPath);
}

void IOSDataParser::parseDeviceFileFinished()
{
    const IOSDataType types = selectedDataType();
    const bool deleted = parseDeleted();
    bool handed = false;
    {
        std::lock_guard lock(d->deviceMutex);
        handed = d->deviceIndex && d->deviceIndex->count() > 0;
    }
    // Files handed over one by one are parsed from that list; otherwise the
    // finished backup folder is read.
    const QString path = handed ? QString() : backupPath();
    enqueue([this, path, types, deleted](Job &job) { runBackupJob(job, path, types, deleted); });
}

void IOSDataParser::stopParse()
{
    m_stopped = true;
    d->stopGeneration++;
}
