/*
 * Owns a model for each listed data type and connects these models to the shared parser that scans
 * a device or a backup. A full scan sets up the parser, opens a new scan generation and starts at
 * once or through the dispatch queue. Fetched items come back through the parser's delegate
 * methods, are stored in the matching model and are then reported to this manager's own delegate.
 * The generation counter and the cancelled and parsing flags decide whether a queued start or a
 * posted report is still wanted, so beginning and stopping a scan change them together under one
 * lock.
 */
#include "IOSDataManager.h"

#include "IOSAccountContactModel.h"
#include "IOSAccountModel.h"
#include "IOSAppFileModel.h"
#include "IOSAttachmentModel.h"
#include "IOSBookModel.h"
#include "IOSCalendarModel.h"
#include "IOSCallHistoryModel.h"
#include "IOSContactModel.h"
#include "IOSFaceTimeModel.h"
#include "IOSNoteModel.h"
#include "IOSPhotoModel.h"
#include "IOSReminderModel.h"
#include "IOSSafariBookmarkModel.h"
#include "IOSSafariHisrotyModel.h"
#include "IOSSocialModel.h"
#include "IOSViberCallHistoryModel.h"
#include "IOSVoiceMailModel.h"
#include "IOSVoiceMemoModel.h"
#include "IOSiCloudDiskModel.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/Dispatch.h"
#include "Foundation/PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

namespace {

// The types in the order the results screen lists them.
constexpr std::array<IOSDataType, 35> kModelOrder {
    IOSDataTypeContact,
    IOSDataTypeSMS,
    IOSDataTypeSMSAttachment,
    IOSDataTypeCallHistory,
    IOSDataTypeFaceTime,
    IOSDataTypeVoiceMail,
    IOSDataTypeNote,
    IOSDataTypeNoteAttachment,
    IOSDataTypeReminder,
    IOSDataTypeReminderAttachment,
    IOSDataTypeCalendar,
    IOSDataTypeCalendarAttachment,
    IOSDataTypeVoiceMemo,
    IOSDataTypeSafariBookmark,
    IOSDataTypeSafariHistory,
    IOSDataTypeBook,
    IOSDataTypeAppPhoto,
    IOSDataTypeAppVideo,
    IOSDataTypeAppAudio,
    IOSDataTypeAppDocument,
    IOSDataTypeWhatsApp,
    IOSDataTypeWhatsAppAttachment,
    IOSDataTypeViberCallHistory,
    IOSDataTypeViber,
    IOSDataTypeViberAttachment,
    IOSDataTypeKik,
    IOSDataTypeKikAttachment,
    IOSDataTypeLine,
    IOSDataTypeLineAttachment,
    IOSDataTypeWeChatContact,
    IOSDataTypeWeChat,
    IOSDataTypeWeChatAttachment,
    IOSDataTypePhoto,
    IOSDataTypePhotoVideo,
    IOSDataTypeiCloudDisk,
};

// Photo, photo video or Viber: the device export holds the photo library.
constexpr quint32 kExportPhotoTypes = 0x8000006;

void log(const QString &text)
{
    VXLog::shared()->writeData(text);
}

// The address tells managers apart in the log, so an init line can be paired with its dealloc
// line.
QString describe(const QObject *object)
{
    return QStringLiteral("<IOSDataManager: 0x%1>").arg(quintptr(object), 0, 16);
}

} // namespace

IOSDataManager::IOSDataManager(QObject *parent)
    : QObject(parent)
{
    // A model is made for each listed type whether it is selected or not; the selection is applied
    // later, in modelForType. The manager is the QObject parent, so the raw pointers in both
    // containers live as long as it does.
    m_models.reserve(int(kModelOrder.size()));
    for (IOSDataType type : kModelOrder) {
        IOSBaseModel *model = makeModelForType(type, this);
        m_models.append(model);
        // The index is the type's bit number, which makes model() a direct lookup. A type added to
        // kModelOrder therefore needs a bit number that is not negative and fits the array.
        m_modelByBit[size_t(IOSDataTypeBitNumber(type))] = model;
    }
    log(QStringLiteral(">>> %1 init").arg(describe(this)));
}

IOSDataManager::~IOSDataManager()
{
    finishiCloudTask();
    // The shared parser outlives us. A start still queued for this manager
    // never runs; a scan of ours is stopped and waited for, so no worker is
    // left reading for a manager that is gone (its posted reports are
    // dropped with us).
    {
        // Taking the lock waits for a queued start that is just running, and the raised generation
        // makes one that has not run yet give up. The block ends here so that the lock is not held
        // during waitUntilIdle.
        std::lock_guard lock(m_scan->startLock);
        m_scan->generation.fetch_add(1);
    }
    if (IOSDataParser *p = IOSDataParser::shared()) {
        // Another manager may have become the delegate since, and its scan must go on.
        if (p->delegate() == static_cast<IOSDataParserDelegate *>(this)) {
            // Cleared before the stop, so the parser does not keep this object as its delegate
            // while it winds down.
            p->setDelegate(nullptr, nullptr);
            if (m_isParsing.load()) {
                p->stopParse();
                p->waitUntilIdle();
            }
        }
    }
    log(QStringLiteral(">>> %1 dealloc").arg(describe(this)));
}

IOSBaseModel *IOSDataManager::makeModelForType(IOSDataType type, QObject *parent)
{
    // One class can serve several types and learns from the type argument which one it holds. A
    // new type needs an entry here and in kModelOrder, or it gets the plain base model or no model
    // at all.
    switch (type) {
    case IOSDataTypeContact:
        return new IOSContactModel(type, parent);
    case IOSDataTypeVoiceMail:
        return new IOSVoiceMailModel(type, parent);
    case IOSDataTypeVoiceMemo:
        return new IOSVoiceMemoModel(type, parent);
    case IOSDataTypeNoteAttachment:
    case IOSDataTypeSMSAttachment:
    case IOSDataTypeWhatsAppAttachment:
    case IOSDataTypeKikAttachment:
    case IOSDataTypeLineAttachment:
    case IOSDataTypeViberAttachment:
    case IOSDataTypeWeChatAttachment:
    case IOSDataTypeCalendarAttachment:
    case IOSDataTypeReminderAttachment:
        return new IOSAttachmentModel(type, parent);
    case IOSDataTypeAppPhoto:
    case IOSDataTypeAppAudio:
    case IOSDataTypeAppVideo:
    case IOSDataTypeAppDocument:
        return new IOSAppFileModel(type, parent);
    case IOSDataTypePhoto:
    case IOSDataTypePhotoVideo:
        return new IOSPhotoModel(type, parent);
    case IOSDataTypeSMS:
    case IOSDataTypeWhatsApp:
    case IOSDataTypeViber:
        return new IOSSocialModel(type, parent);
    case IOSDataTypeKik:
    case IOSDataTypeLine:
    case IOSDataTypeWeChat:
        return new IOSAccountModel(type, parent);
    case IOSDataTypeWeChatContact:
        return new IOSAccountContactModel(type, parent);
    case IOSDataTypeCallHistory:
        return new IOSCallHistoryModel(type, parent);
    case IOSDataTypeFaceTime:
        return new IOSFaceTimeModel(type, parent);
    case IOSDataTypeViberCallHistory:
        return new IOSViberCallHistoryModel(type, parent);
    case IOSDataTypeCalendar:
        return new IOSCalendarModel(type, parent);
    case IOSDataTypeReminder:
        return new IOSReminderModel(type, parent);
    case IOSDataTypeNote:
        return new IOSNoteModel(type, parent);
    case IOSDataTypeBook:
        return new IOSBookModel(type, parent);
    case IOSDataTypeSafariBookmark:
        return new IOSSafariBookmarkModel(type, parent);
    case IOSDataTypeSafariHistory:
        return new IOSSafariHisrotyModel(type, parent);
    case IOSDataTypeiCloudDisk:
        return new IOSiCloudDiskModel(type, parent);
    // A type without a class of its own still gets a model, so the result is never null and the
    // constructor can store it unchecked.
    default:
        return new IOSBaseModel(type, parent);
    }
}

QList<IOSBaseModel *> IOSDataManager::dataModels() const
{
    // The order is that of kModelOrder.
    return m_models;
}

IOSBaseModel *IOSDataManager::model(IOSDataType type) const
{
    // Unlike modelForType, this ignores the selection and finds the model of an unselected type
    // too. A type without a bit number gives null.
    const int bit = IOSDataTypeBitNumber(type);
    return bit < 0 ? nullptr : m_modelByBit[size_t(bit)];
}

IOSBaseModel *IOSDataManager::modelForType(IOSDataType type) const
{
    // Types are bit flags, so this tests whether the type belongs to the current selection. The
    // null for an unselected type is what makes the fetch methods below discard its data.
    if ((type & selectedDataType()) == 0)
        return nullptr;
    for (IOSBaseModel *candidate : m_models) {
        // The whole value has to be equal, so a combination of several types finds no model even
        // when each of them is selected.
        if (candidate->type() == type)
            return candidate;
    }
    return nullptr;
}

QString IOSDataManager::version() const
{
    // The copy for the caller is made while the lock is held, so another thread can replace the
    // version meanwhile.
    QMutexLocker lock(&m_versionLock);
    return m_version;
}

void IOSDataManager::setVersion(const QString &version)
{
    QMutexLocker lock(&m_versionLock);
    m_version = version;
}

IOSDataParser *IOSDataManager::parser() const
{
    return IOSDataParser::shared();
}

QString IOSDataManager::backupVersion(const QString &path)
{
    const QString infoPath = QDir(path).filePath(QStringLiteral("Info.plist"));
    // A folder without this file gives an empty version, as does a file that lacks a usable entry.
    if (!QFileInfo::exists(infoPath))
        return QString();
    const QVariant info = PropertyList::readFile(infoPath);
    // toMap() gives an empty map for content of another kind, and the missing value then fails the
    // type check below.
    const QVariant value = info.toMap().value(QStringLiteral("Product Version"));
    // QVariant would also turn a number into text; this check accepts nothing but a real string.
    if (value.metaType().id() != QMetaType::QString)
        return QString();
    return value.toString();
}

bool IOSDataManager::parseDeletedForSource() const
{
    // Deleted records are looked for with each source but this one.
    return dataSource() != DataDisplaySourceSocialApp;
}

// Overwrites what an earlier scan left in the shared parser, so it has to run before the start.
// When setTypesAndDeleted is false, the types and the deleted switch stay as they are and
// parseDeleted is ignored.
void IOSDataManager::configureParser(
    IOSDataParser *p, bool deviceBackup, bool setTypesAndDeleted, bool parseDeleted)
{
    p->setDeviceBackup(deviceBackup);
    // Being the delegate also marks the scan as this manager's: stopParse and the destructor
    // compare against it before they stop anything.
    p->setDelegate(this);
    if (setTypesAndDeleted) {
        p->setSelectedDataType(selectedDataType());
        p->setParseDeleted(parseDeleted);
    }
}

// Starts the parser on the calling thread. The generation and both flags are set first, so that
// reports arriving during the start already belong to the new scan. The lock is held throughout,
// so a stop from another thread waits until the parser has been started and can then really stop
// it.
void IOSDataManager::beginScanAndStart(const std::function<void(IOSDataParser *)> &start)
{
    IOSDataParser *p = parser();
    std::lock_guard lock(m_scan->startLock);
    m_scan->generation.fetch_add(1);
    m_canceled.store(false);
    m_isParsing.store(true);
    start(p);
}

void IOSDataManager::beginScanAndQueue(const std::function<void(IOSDataParser *)> &start)
{
    IOSDataParser *p = parser();
    // The queued job holds its own share of the scan state and does not capture this, so it can
    // still take the lock and check the generation after the manager is gone.
    std::shared_ptr<ScanState> scan = m_scan;
    quint64 generation;
    {
        std::lock_guard lock(scan->startLock);
        // fetch_add returns the old value, hence the + 1: with 4 stored, the counter becomes 5 and
        // the job remembers 5. A stop before the job runs raises it to 6, and the job then ends
        // without starting the parser.
        generation = scan->generation.fetch_add(1) + 1;
        m_canceled.store(false);
        m_isParsing.store(true);
    }
    Dispatch::async([scan, generation, p, start] {
        // The check and the start share one lock, so no stop or newer scan can slip in between
        // them.
        std::lock_guard lock(scan->startLock);
        if (scan->generation.load() == generation)
            start(p);
    });
}

void IOSDataManager::startBackupAndParse(
    const IOSDevicePtr &device, const QString &path, qint32 backupCategory)
{
    Q_UNUSED(backupCategory);
    log(QStringLiteral("*** startBackupAndParse: %1").arg(path));
    if (!QFileInfo::exists(path))
        QDir().mkpath(path);
    if (device) {
        setVersion(device->iOSVersion());
        // The photo exports fetch originals from this device, and only this one.
        for (IOSDataType type : {IOSDataType(IOSDataTypePhoto), IOSDataType(IOSDataTypePhotoVideo)}) {
            // model() is used and not modelForType(), so the device is set even when photos are
            // not selected now.
            if (auto *photos = dynamic_cast<IOSPhotoModel *>(model(type)))
                photos->setDeviceIdentify(device->identify());
        }
    }
    IOSDataParser *p = parser();
    log(QStringLiteral("*** startBackupAndParse: parser setup begin"));
    // Set up before the start, or the first reports could go to the delegate of an earlier scan.
    configureParser(p, true, true, parseDeletedForSource());
    beginScanAndStart([](IOSDataParser *parser) { parser->startParseDeviceBackup(); });
    log(QStringLiteral("*** startBackupAndParse: parser setup end"));
}

void IOSDataManager::parseDeviceFile(const QString &deviceFileName, const QString &localFileName)
{
    parser()->parseDeviceFile(deviceFileName, localFileName);
}

void IOSDataManager::parseDeviceFileFinished(const QString &backupFolder)
{
    log(QStringLiteral("*** parseDeviceFileFinished"));
    IOSDataParser *p = parser();
    // An empty folder keeps the backup path the parser already has. A new one is set first, so
    // that the call below works with it.
    if (!backupFolder.isEmpty())
        p->setBackupPath(backupFolder);
    p->parseDeviceFileFinished();
}

void IOSDataManager::startParseFullBackupWithPath(const QString &path)
{
    log(QStringLiteral("*** startParseFullBackupWithPath: %1").arg(path));
    IOSDataParser *p = parser();
    // Keeps the current deviceBackup() value, where startBackupAndParse forces it to true and the
    // chat-app and call-history starts force it to false.
    configureParser(p, deviceBackup(), true, parseDeletedForSource());
    beginScanAndStart([path](IOSDataParser *parser) { parser->startParseFullBackupWithPath(path); });
}

void IOSDataManager::startParseWithBackupPath(const QString &path)
{
    log(QStringLiteral(">>> startParseWithBackupPath: %1").arg(path));
    // A path that is not a folder ends here: the version stays as it was, no scan begins and the
    // delegate gets no report.
    if (!QFileInfo(path).isDir())
        return;
    // Read before the start is queued, so version() already fits this backup when the first report
    // arrives. A backup without a readable version clears the previous one.
    setVersion(backupVersion(path));
    IOSDataParser *p = parser();
    configureParser(p, deviceBackup(), true, parseDeletedForSource());
    beginScanAndQueue([path](IOSDataParser *parser) { parser->startParseWithBackupPath(path); });
}

void IOSDataManager::startParseAppWithBackupPath(const QString &path)
{
    log(QStringLiteral(">>> startParseAppWithBackupPath: %1").arg(path));
    if (!QFileInfo(path).isDir())
        return;
    setVersion(backupVersion(path));
    IOSDataParser *p = parser();
    // The backups the system made of chat apps hold no deleted records.
    configureParser(p, false, true, false);
    beginScanAndQueue([path](IOSDataParser *parser) { parser->startParseAppWithBackupPath(path); });
}

bool IOSDataManager::startParseCFSDataWithBackupPath(const QString &path)
{
    log(QStringLiteral(">>> startParseCFSDataWithBackupPath: %1").arg(path));
    // False tells the caller that no scan was begun and no finish report will follow. True means
    // that the start was queued, not that anything was found.
    if (!QFileInfo(path).isDir())
        return false;
    setVersion(backupVersion(path));
    IOSDataParser *p = parser();
    // The parser is shared: the call-history pass may be this scan's first
    // start, so it sets this scan's types and deleted switch, never keeping
    // an earlier scan's.
    configureParser(p, false, true, parseDeletedForSource());
    beginScanAndQueue([path](IOSDataParser *parser) { parser->startParseCFSDataWithBackupPath(path); });
    return true;
}

void IOSDataManager::startParsePhotoWithBackupPath(const QString &path)
{
    log(QStringLiteral("*** startParsePhotoWithBackupPath: %1").arg(path));
    // This pass does not open a scan of its own: generation, flags and delegate stay untouched.
    // After stopParse its reports are therefore still held back by the cancelled flag.
    IOSDataParser *p = parser();
    p->setParseDeleted(parseDeletedForSource());
    p->startParsePhotoWithBackupPath(path);
}

void IOSDataManager::startParseVoiceMemoWithBackupPath(const QString &path)
{
    log(QStringLiteral("*** startParseVoiceMemoWithBackupPath: %1").arg(path));
    IOSDataParser *p = parser();
    p->setParseDeleted(parseDeletedForSource());
    p->startParseVoiceMemoWithBackupPath(path);
}

int IOSDataManager::startParseExportDataWithBackupPath(const QString &path)
{
    log(QStringLiteral("*** startParseExportDataWithBackupPath: %1").arg(path));
    IOSDataParser *p = parser();
    p->setParseDeleted(parseDeletedForSource());
    // Both passes below run on the same parser, so the path and the deleted switch are set once,
    // ahead of them.
    p->setBackupPath(path);
    const QDir folder(path);
    const IOSDataType types = selectedDataType();
    const QString photoData = folder.filePath(QStringLiteral("PhotoData"));
    int started = 0;
    // A pass needs a selected type as well as its folder on disk. One bit of the mask is enough:
    // types of 0x4 leave 0x4, which is not zero.
    if ((quint32(types) & kExportPhotoTypes) && QFileInfo(photoData).isDir()) {
        p->startParsePhotoWithBackupPath(photoData);
        ++started;
    }
    const QString recordings = folder.filePath(QStringLiteral("Recordings"));
    if ((types & IOSDataTypeVoiceMemo) && QFileInfo(recordings).isDir()) {
        p->startParseVoiceMemoWithBackupPath(recordings);
        ++started;
    }
    // The answer is 0, 1 or 2. With 0 neither folder qualified, so the caller should not wait for
    // a pass to finish.
    return started;
}

void IOSDataManager::stopParse()
{
    log(QStringLiteral(">>> stopParse"));
    IOSDataParser *p = parser();
    // With the lock held, a queued start has either run already and is stopped below, or it finds
    // the new generation afterwards and gives up.
    std::lock_guard lock(m_scan->startLock);
    // The flags change even when the parser now works for another manager, because this manager's
    // own reports have to end in either case.
    m_canceled.store(true);
    m_isParsing.store(false);
    // Reports already posted for this scan are dropped when they run, and a
    // start still queued for it never runs.
    m_scan->generation.fetch_add(1);
    // The parser is shared: only a scan of this manager is stopped, never the
    // one another manager has started since (a results screen that goes
    // stops its manager while the next screen's scan runs).
    if (p->delegate() != static_cast<IOSDataParserDelegate *>(this))
        return;
    p->stopParse();
    p->releaseiCloudParser();
}

// Hands one report to the delegate on the main thread, or drops it. With alwaysSend the report
// skips the test for a cancelled or replaced scan, but it still needs a delegate.
void IOSDataManager::postReport(std::function<void(IOSDataManagerDelegate *)> send, bool alwaysSend)
{
    // The parser's reports arrive on the GUI thread and are handed on at
    // once; a report from another thread is posted there.
    const quint64 generation = m_scan->generation.load();
    // The generation is captured at posting time and compared when the report runs. A report
    // posted in generation 7 is dropped once a stop or a new scan has made it 8, even though a new
    // scan has cleared m_canceled again.
    Dispatch::onMain(this, [this, generation, alwaysSend, send = std::move(send)] {
        if (!alwaysSend && (m_canceled.load() || m_scan->generation.load() != generation))
            return;
        // The delegate is looked up when the report runs, so the report goes to whichever delegate
        // is set at that moment, or to none.
        if (IOSDataManagerDelegate *d = m_delegate.get())
            send(d);
    });
}

// The backup callbacks from here to dataParseDidBegined write to the log and pass nothing on to
// the delegate.
void IOSDataManager::dataParserBackupBegin(IOSDataParser *, const QString &path)
{
    log(QStringLiteral(">>> %1, BackupPath:%2").arg(QLatin1String(Q_FUNC_INFO), path));
}

void IOSDataManager::backupDidReadyBegined(IOSDataParser *)
{
    log(QStringLiteral(">>> %1").arg(QLatin1String(Q_FUNC_INFO)));
}

void IOSDataManager::backupDidReadyCompleted(IOSDataParser *)
{
    log(QStringLiteral(">>> %1").arg(QLatin1String(Q_FUNC_INFO)));
}

void IOSDataManager::dataParserBackupProgress(IOSDataParser *, float progress)
{
    log(QStringLiteral(">>> %1, BackupProgress:%2")
            .arg(QLatin1String(Q_FUNC_INFO), QString::number(progress, 'f', 2)));
}

void IOSDataManager::dataParserBackupFinished(IOSDataParser *, qint32 result, qint32 errorCode)
{
    log(QStringLiteral(">>> %1, BackupFinished:%2, errorcode:%3")
            .arg(QLatin1String(Q_FUNC_INFO))
            .arg(result)
            .arg(errorCode));
}

void IOSDataManager::dataParseDidBegined(IOSDataParser *)
{
    log(QStringLiteral(">>> %1").arg(QLatin1String(Q_FUNC_INFO)));
}

void IOSDataManager::dataParserParseProgress(IOSDataParser *, float progress)
{
    // Tested here as well as in postReport, so a cancelled scan does not fill the main thread's
    // queue with progress reports.
    if (isCanceled())
        return;
    postReport(
        [this, progress](IOSDataManagerDelegate *d) { d->dataManagerProgressDidChanged(this, progress); });
}

void IOSDataManager::dataParserDidFetchedData(IOSDataParser *, const IOSItemList &items, IOSDataType type)
{
    // An empty batch neither replaces the model's items nor sends a report.
    if (isCanceled() || items.isEmpty())
        return;
    IOSBaseModel *target = modelForType(type);
    if (!target)
        return;

    const IOSItemList sorted = target->sortItems(items);
    // Deleted items first (undecided ones count as deleted), each part in
    // its sorted order.
    IOSItemList stored;
    // Two passes over the sorted list keep the order within each part. Sorted items A, B, C and D
    // with isDeleted() values of 0, 1, 0 and 2 are stored as B, D, A, C.
    stored.reserve(sorted.size());
    for (const IOSBaseItemPtr &item : sorted) {
        if (item->isDeleted() != 0)
            stored.append(item);
    }
    for (const IOSBaseItemPtr &item : sorted) {
        if (item->isDeleted() == 0)
            stored.append(item);
    }
    // Asked again because sorting a long list takes time and a stop may have come meanwhile; the
    // model then keeps its earlier items.
    if (isCanceled())
        return;
    target->setItems(stored);
    target->setDataSource(dataSource());
    // Groups of a type that arrives in pieces are rebuilt from the new list.
    if (target->isOneByOneParseDataType())
        target->setGroupItems(std::nullopt);
    // The list is captured by value, so the report shows this batch even if the model is refilled
    // before it runs.
    postReport([this, stored, type](
                   IOSDataManagerDelegate *d) { d->dataManagerDidFetchedData(this, stored, type); });
}

void IOSDataManager::appendFetchedData(const IOSItemList &items, IOSDataType type)
{
    if (isCanceled() || items.isEmpty())
        return;
    IOSBaseModel *target = modelForType(type);
    if (!target)
        return;
    // Adds to the model's items where dataParserDidFetchedData replaces them, and does not sort or
    // move deleted items to the front here. The report carries the list that appendItems returns,
    // not just the new items.
    const IOSItemList all = target->appendItems(items);
    target->setDataSource(dataSource());
    // Dropped whatever the type, since groups built earlier do not contain the items just added.
    target->setGroupItems(std::nullopt);
    postReport(
        [this, all, type](IOSDataManagerDelegate *d) { d->dataManagerDidFetchedData(this, all, type); });
}

void IOSDataManager::dataParserDidParseError(IOSDataParser *, quint64 error)
{
    log(QStringLiteral("*** %1, %2").arg(QLatin1String(Q_FUNC_INFO)).arg(error));
    // The error is logged even after a cancel but then not reported. m_isParsing stays as it is,
    // because the finish callback is what clears it.
    if (isCanceled())
        return;
    postReport([this, error](IOSDataManagerDelegate *d) { d->dataManagerDidParseError(this, error); });
}

void IOSDataManager::dataParserDidParseFinished(IOSDataParser *, quint64 code)
{
    log(QStringLiteral("*** %1, %2").arg(QLatin1String(Q_FUNC_INFO)).arg(code));
    // Cleared ahead of the cancel test, so the flag falls in either case, and ahead of the report,
    // so the scan already counts as over when the delegate hears of it.
    m_isParsing.store(false);
    if (isCanceled())
        return;
    postReport([this, code](IOSDataManagerDelegate *d) { d->dataManagerDidParseFinished(this, code); });
}
