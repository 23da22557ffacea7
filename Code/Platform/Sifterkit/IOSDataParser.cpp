#include "IOSDataParser.h"

#include "IOSDataParserLoss.h"
#include "private/BackupIndex.h"
#include "private/ParseContext.h"
#include "private/ParseUtil.h"

#include "Foundation/Dispatch.h"
#include "Foundation/SqliteDatabase.h"
#include "Foundation/StandardPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>
#include <QUuid>

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

QMutex g_sharedMutex;
IOSDataParser *g_testParser = nullptr;

constexpr IOSDataType kContactTypes = IOSDataTypeContact;
constexpr IOSDataType kMessageTypes = IOSDataTypeSMS | IOSDataTypeSMSAttachment;
constexpr IOSDataType kCallTypes = IOSDataTypeCallHistory | IOSDataTypeFaceTime;
constexpr IOSDataType kPhotoTypes = IOSDataTypePhoto | IOSDataTypePhotoVideo;
constexpr IOSDataType kNoteTypes = IOSDataTypeNote | IOSDataTypeNoteAttachment;
constexpr IOSDataType kWhatsAppTypes = IOSDataTypeWhatsApp | IOSDataTypeWhatsAppAttachment
    | IOSDataTypeWhatsAppBusiness | IOSDataTypeWhatsAppBusinessAttachment;
constexpr IOSDataType kCfsTypes = IOSDataTypeCallHistory | IOSDataTypeFaceTime | IOSDataTypeSafariHistory;

struct ReaderStep
{
    IOSDataType types;
    void (*run)(const ParseContext &);
    // The manifest domains whose files the reader looks up, read before the
    // steps start (a domain left out is still read, when first asked for);
    // none: the reader goes through every file of the backup.
    std::array<const char *, 2> domains;
};

const ReaderStep kSteps[] = {
    {kContactTypes, &Readers::contacts, {"HomeDomain"}},
    {kMessageTypes, &Readers::messages, {"HomeDomain", "MediaDomain"}},
    {kCallTypes, &Readers::calls, {"HomeDomain", "WirelessDomain"}},
    {IOSDataTypeVoiceMail, &Readers::voiceMails, {"HomeDomain"}},
    {kNoteTypes, &Readers::notes, {"HomeDomain", "AppDomainGroup-group.com.apple.notes"}},
    {IOSDataTypeVoiceMemo, &Readers::voiceMemos,
        {"MediaDomain", "AppDomainGroup-group.com.apple.VoiceMemos.shared"}},
    {kPhotoTypes, &Readers::photos, {"CameraRollDomain"}},
    {kWhatsAppTypes, &Readers::whatsApp, {"AppDomainGroup-group.net.whatsapp.WhatsApp.shared"}},
    {IOSDataTypeCalendar | IOSDataTypeCalendarAttachment, &Readers::calendar, {"HomeDomain"}},
    {IOSDataTypeReminder | IOSDataTypeReminderAttachment, &Readers::reminders, {"HomeDomain"}},
    {IOSDataTypeSafariBookmark | IOSDataTypeSafariHistory, &Readers::safari,
        {"HomeDomain", "AppDomain-com.apple.mobilesafari"}},
    {IOSDataTypeAppPhoto | IOSDataTypeAppVideo | IOSDataTypeAppAudio | IOSDataTypeAppDocument
            | IOSDataTypeBook,
        &Readers::appFiles, {}},
    {IOSDataTypeViber | IOSDataTypeViberAttachment | IOSDataTypeViberCallHistory, &Readers::viber,
        {"AppDomain-com.viber"}},
    {IOSDataTypeKik | IOSDataTypeKikAttachment | IOSDataTypeLine | IOSDataTypeLineAttachment,
        &Readers::kikAndLine,
        {"AppDomainGroup-group.com.kik.chat", "AppDomainGroup-group.com.linecorp.line"}},
    {IOSDataTypeWeChat | IOSDataTypeWeChatAttachment | IOSDataTypeWeChatContact, &Readers::weChat,
        {"AppDomain-com.tencent.xin"}},
};

// The manifest domains the chosen steps look up; none when one of them goes
// through every file.
std::optional<QStringList> domainsOf(const QList<const ReaderStep *> &steps)
{
    QStringList domains;
    for (const ReaderStep *step : steps) {
        if (!step->domains[0])
            return std::nullopt;
        for (const char *domain : step->domains) {
            if (domain && !domains.contains(QLatin1String(domain)))
                domains << QString::fromLatin1(domain);
        }
    }
    return domains;
}

// A device file name: "Domain/relative/path", "Domain-relative/path" or an
// absolute path on the device.
bool splitDeviceFileName(const QString &name, QString *domain, QString *relativePath)
{
    if (name.startsWith(QLatin1String("/var/mobile/"))) {
        const QString rest = name.mid(12);
        *relativePath = rest;
        if (rest.startsWith(QLatin1String("Media/DCIM/"))
            || rest.startsWith(QLatin1String("Media/PhotoData/")))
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
        if (dash > 0 && !head.startsWith(QLatin1String("AppDomain"))
            && !head.startsWith(QLatin1String("SysContainerDomain"))
            && !head.startsWith(QLatin1String("SysSharedContainerDomain"))
            && !head.startsWith(QLatin1String("PluginKitDomain"))) {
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
    // The delegate when the start was asked for; read only on its thread.
    WeakDelegate<IOSDataParserDelegate> delegate;
};

struct IOSDataParser::Private
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    struct Queued
    {
        quint64 generation = 0;
        WeakDelegate<IOSDataParserDelegate> delegate;
        std::function<void(Job &)> work;
    };
    std::deque<Queued> queue;
    bool running = false;
    bool quitting = false;
    std::atomic<quint64> stopGeneration {0};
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
        struct stat st
        {
        };
        const QByteArray native = QFile::encodeName(g_workRoot);
        if (::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
            && (st.st_mode & 0077) == 0)
            return g_workRoot;
    }
    const QString made = StandardPaths::makePrivateFolder(
        StandardPaths::privateTemporary(), QStringLiteral("Kovamir-parser-"));
    if (!made.isEmpty())
        g_workRoot = made;
    return g_workRoot;
}

} // namespace

QString IOSDataParser::dataParseTmpDataPath()
{
    // Made again when a scan's end removed it.
    return workRoot(true);
}

quint64 IOSDataParser::makeError(IOSDataType type, IOSDataParserError code, quint32 count)
{
    const int bit = IOSDataTypeBitNumber(type);
    return (quint64(qMin<quint32>(count, 0xffffff)) << 40) | (quint64(bit < 0 ? 0 : bit) << 32)
        | quint64(code);
}

IOSDataType IOSDataParser::errorDataType(quint64 error)
{
    const quint64 bit = (error >> 32) & 0xff;
    return bit == 0 || bit > 63 ? 0 : IOSDataType(1) << bit;
}

IOSDataParser::IOSDataParser(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{ }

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
    d->queue.push_back(Private::Queued {d->stopGeneration.load(), m_delegate, std::move(work)});
    if (!d->worker.joinable()) {
        d->worker = std::thread([this] {
            for (;;) {
                Private::Queued next;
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
                job.generation = next.generation;
                job.delegate = std::move(next.delegate);
                const QString root = workRoot(true);
                if (!root.isEmpty())
                    job.workFolder
                        = root + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
                next.work(job);
                if (!job.workFolder.isEmpty()) {
                    QDir(job.workFolder).removeRecursively();
                    // The working folder of the process goes too once empty;
                    // the next scan makes a new one.
                    QDir().rmdir(root);
                }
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

namespace {

// Reports of one scan, posted to the GUI thread where the delegate lives and
// is read: the worker threads never touch the delegate. The delegate is the
// guarded copy taken when the scan was queued, so a delegate destroyed before
// a report runs simply gets none.
class ReportPoster
{
public:
    ReportPoster(IOSDataParser *parser, WeakDelegate<IOSDataParserDelegate> delegate)
        : m_parser(parser)
        , m_delegate(std::move(delegate))
    { }
    void post(std::function<void(IOSDataParserDelegate *, IOSDataParser *)> report) const
    {
        Dispatch::toMain(m_parser, [parser = m_parser, delegate = m_delegate, report = std::move(report)] {
            if (IOSDataParserDelegate *d = delegate.get())
                report(d, parser);
        });
    }

private:
    IOSDataParser *m_parser;
    WeakDelegate<IOSDataParserDelegate> m_delegate;
};

// The reader steps of one scan run on a few threads at once, each on its own
// databases. Their reports are handed on in step order: a step's reports wait
// until every earlier step has finished, so the delegate sees the same order
// as from one thread. Progress is the share of all steps done, only rising.
class StepRunner
{
public:
    StepRunner(
        const ReportPoster &poster, const QList<const ReaderStep *> &steps, std::function<bool()> stopped)
        : m_poster(poster)
        , m_steps(steps)
        , m_stopped(std::move(stopped))
        , m_pending(size_t(steps.size()))
        , m_finished(size_t(steps.size()), false)
        , m_shares(size_t(steps.size()), 0.0f)
    { }

    bool damaged() const { return m_damaged.load(); }

    void run(const ParseContext &base)
    {
        progress(-1, 0);
        // Every step at once, up to one thread per core: the steps read
        // different databases, and most of their time goes into making records
        // rather than reading. At least four, so a slow step on a small machine
        // does not hold the others back.
        const int threads = qMax(1, qMin(int(m_steps.size()), qMax(4, QThread::idealThreadCount())));
        std::atomic<int> next {0};
        auto work = [&] {
            for (int i = next++; i < m_steps.size(); i = next++) {
                if (!m_stopped()) {
                    const ParseContext context = contextFor(base, i);
                    m_steps.at(i)->run(context);
                    // The step's checks of whole databases end with it.
                    context.checks->wait();
                }
                finish(i);
            }
        };
        std::vector<std::thread> pool;
        for (int t = 1; t < threads; ++t)
            pool.emplace_back(work);
        work();
        for (std::thread &thread : pool)
            thread.join();
    }

private:
    ParseContext contextFor(const ParseContext &base, int step)
    {
        ParseContext context = base;
        // Steps may read the same database (calendar and reminders): each
        // copies into a folder of its own.
        context.workFolder = base.workFolder + QStringLiteral("/step-") + QString::number(step);
        context.reportError = [this, step](IOSDataType type, quint64 code) {
            // A refused or damaged file means the scan is not complete; a type
            // whose database or file is simply absent is not damage.
            if (isDataLossError(code))
                m_damaged = true;
            const quint64 error
                = IOSDataParser::makeError(type, IOSDataParserError(quint32(code)), quint32(code >> 40));
            queue(step, [error](IOSDataParserDelegate *d, IOSDataParser *p) {
                d->dataParserDidParseError(p, error);
            });
        };
        context.reportItems = [this, step](IOSDataType type, const IOSItemList &items) {
            queue(step, [items, type](IOSDataParserDelegate *d, IOSDataParser *p) {
                d->dataParserDidFetchedData(p, items, type);
            });
        };
        context.reportProgress = [this, step](float share) { progress(step, share); };
        context.checks = std::make_shared<DatabaseChecks>();
        return context;
    }
    void queue(int step, std::function<void(IOSDataParserDelegate *, IOSDataParser *)> report)
    {
        std::lock_guard lock(m_orderMutex);
        if (m_stopped())
            return;
        m_pending[size_t(step)].push_back(std::move(report));
        flush();
    }
    void finish(int step)
    {
        progress(step, 1.0f);
        std::lock_guard lock(m_orderMutex);
        m_finished[size_t(step)] = true;
        flush();
    }
    // Hands on what the steps in order have reported; under m_orderMutex.
    void flush()
    {
        for (; m_next < m_steps.size(); ++m_next) {
            for (auto &report : m_pending[size_t(m_next)]) {
                if (!m_stopped())
                    m_poster.post(std::move(report));
            }
            m_pending[size_t(m_next)].clear();
            if (!m_finished[size_t(m_next)])
                break;
        }
    }
    void progress(int step, float share)
    {
        std::lock_guard lock(m_progressMutex);
        if (step >= 0)
            m_shares[size_t(step)] = qMax(m_shares[size_t(step)], qBound(0.0f, share, 1.0f));
        float done = 1.0f;
        for (float s : m_shares)
            done += s;
        const float value = qBound(0.0f, done / float(m_steps.size() + 1), 1.0f);
        if ((value < m_lastProgress + 0.005f && value < 1.0f) || value <= m_lastProgress || m_stopped())
            return;
        m_lastProgress = value;
        m_poster.post(
            [value](IOSDataParserDelegate *d, IOSDataParser *p) { d->dataParserParseProgress(p, value); });
    }

    const ReportPoster &m_poster;
    const QList<const ReaderStep *> &m_steps;
    std::function<bool()> m_stopped;
    std::mutex m_orderMutex;
    std::vector<std::vector<std::function<void(IOSDataParserDelegate *, IOSDataParser *)>>> m_pending;
    std::vector<bool> m_finished;
    int m_next = 0;
    std::mutex m_progressMutex;
    std::vector<float> m_shares;
    float m_lastProgress = -1;
    std::atomic<bool> m_damaged {false};
};

} // namespace

void IOSDataParser::runBackupJob(Job &job, const QString &path, IOSDataType types, bool parseDeleted,
    const std::shared_ptr<const BackupIndex> &handed)
{
    std::function<bool()> stopped
        = [this, generation = job.generation] { return d->stopGeneration.load() != generation; };
    const ReportPoster poster(this, job.delegate);
    ParseUtil::resetLocalTimeCache(); // the zone may have changed since the last scan
    poster.post([](IOSDataParserDelegate *d, IOSDataParser *p) { d->dataParseDidBegined(p); });

    QList<const ReaderStep *> steps;
    for (const ReaderStep &step : kSteps) {
        if (step.types & types)
            steps << &step;
    }
    // Only the manifest's files of the domains the chosen steps look up are
    // read: a scan of one type does not pay for the whole backup.
    BackupIndex backup;
    QString error;
    const BackupIndex *index = handed ? handed.get() : &backup;
    const bool opened = path.isEmpty() || backup.openBackup(path, job.workFolder, &error, domainsOf(steps));
    // Files of the backup itself that were refused or read only in part.
    bool damaged = false;
    for (const BackupIndex::Problem &problem : backup.problems()) {
        damaged = true;
        const bool manifest = problem.file.startsWith(QLatin1String("Manifest.")) && problem.damaged;
        const quint64 code = makeError(0,
            manifest              ? IOSDataParserErrorManifestDamaged
                : problem.damaged ? IOSDataParserErrorDatabaseCorrupt
                                  : IOSDataParserErrorFileRefused);
        poster.post(
            [code](IOSDataParserDelegate *d, IOSDataParser *p) { d->dataParserDidParseError(p, code); });
    }
    auto fail = [&](IOSDataParserError code) {
        const quint64 error = makeError(0, code);
        const quint64 result = stopped() ? IOSDataParserResultStopped : IOSDataParserResultFailed;
        poster.post([error, result](IOSDataParserDelegate *d, IOSDataParser *p) {
            d->dataParserDidParseError(p, error);
            d->dataParserDidParseFinished(p, result);
        });
    };
    if (!opened) {
        fail(backup.listsNothing()     ? IOSDataParserErrorManifestEmpty
                : backup.isEncrypted() ? IOSDataParserErrorEncrypted
                                       : IOSDataParserErrorNoManifest);
        return;
    }
    if (path.isEmpty() && !handed) {
        fail(IOSDataParserErrorNoManifest);
        return;
    }

    ParseContext context;
    context.backup = index;
    context.workFolder = job.workFolder;
    context.parseDeleted = parseDeleted;
    context.selected = types;
    context.isStopped = stopped;
    // SQLite's check of every page of Manifest.db, beside the steps: damage
    // in rows the scan did not read may still have hidden files from it.
    bool manifestPasses = true;
    std::thread manifestCheck([&] { manifestPasses = index->checkManifest(stopped); });
    StepRunner runner(poster, steps, stopped);
    runner.run(context);
    manifestCheck.join();
    if (runner.damaged())
        damaged = true;
    auto report = [&](quint64 code) {
        damaged = true;
        poster.post(
            [code](IOSDataParserDelegate *d, IOSDataParser *p) { d->dataParserDidParseError(p, code); });
    };
    // Manifest.db's rows of a domain read during the steps were damaged, or
    // its check found damage.
    if ((index->damagedLater() || !manifestPasses) && !stopped())
        report(makeError(0, IOSDataParserErrorManifestDamaged));
    // Damaged records of the manifest no reader told as its own.
    if (const int records = index->untakenDamaged(); records > 0 && !stopped())
        report(makeError(0, IOSDataParserErrorRecordDamaged, quint32(records)));
    // Attachments and media the readers could not use because the file there
    // was refused (their types already reported them as missing).
    if (index->refusedFiles() > 0 && !stopped())
        report(makeError(0, IOSDataParserErrorFileRefused));
    const quint64 result = stopped() ? IOSDataParserResultStopped
        : damaged                    ? IOSDataParserResultDoneWithErrors
                                     : IOSDataParserResultDone;
    poster.post(
        [result](IOSDataParserDelegate *d, IOSDataParser *p) { d->dataParserDidParseFinished(p, result); });
}

void IOSDataParser::runFolderJob(
    Job &job, const QString &path, IOSDataType types, bool parseDeleted, bool voiceMemos)
{
    // An exported folder becomes a list of files under the paths the readers look at.
    auto index = std::make_shared<BackupIndex>();
    QDirIterator it(path, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    const QString root = QDir(path).absolutePath();
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = QDir(root).relativeFilePath(file);
        if (relative.startsWith(QLatin1String("..")))
            continue;
        const QString name = QFileInfo(file).fileName();
        if (voiceMemos) {
            index->addFile(
                QStringLiteral("MediaDomain"), QStringLiteral("Media/Recordings/") + relative, file);
        } else if (name == QLatin1String("Photos.sqlite")) {
            index->addFile(
                QStringLiteral("CameraRollDomain"), QStringLiteral("Media/PhotoData/Photos.sqlite"), file);
        } else {
            const qsizetype dcim = relative.indexOf(QLatin1String("DCIM/"));
            const QString devicePath = dcim >= 0 ? QStringLiteral("Media/") + relative.mid(dcim)
                                                 : QStringLiteral("Media/DCIM/") + relative;
            index->addFile(QStringLiteral("CameraRollDomain"), devicePath, file);
        }
    }
    // The folder's list goes to its own pass only: the list of a device
    // backup being handed over meanwhile is left alone.
    runBackupJob(
        job, QString(), types & (voiceMemos ? IOSDataTypeVoiceMemo : kPhotoTypes), parseDeleted, index);
}

void IOSDataParser::startParseFullBackupWithPath(const QString &path)
{
    const IOSDataType types = selectedDataType();
    const bool deleted = parseDeleted();
    enqueue([this, path, types, deleted](Job &job) { runBackupJob(job, path, types, deleted, nullptr); });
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
    enqueue([this, path, types, deleted](Job &job) { runBackupJob(job, path, types, deleted, nullptr); });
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
    // The list of this backup is taken now, so the pass reads exactly the
    // files handed over for it, whatever runs on the worker before it.
    std::shared_ptr<const BackupIndex> handed;
    {
        std::lock_guard lock(d->deviceMutex);
        if (d->deviceIndex && d->deviceIndex->count() > 0)
            handed = std::move(d->deviceIndex);
        d->deviceIndex.reset();
    }
    // Files handed over one by one are parsed from that list; otherwise the
    // finished backup folder is read.
    const QString path = handed ? QString() : backupPath();
    enqueue(
        [this, path, types, deleted, handed](Job &job) { runBackupJob(job, path, types, deleted, handed); });
}

void IOSDataParser::stopParse()
{
    m_stopped = true;
    d->stopGeneration++;
}
