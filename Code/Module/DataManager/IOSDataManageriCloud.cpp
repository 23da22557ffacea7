// The iCloud roads of the scan orchestrator: a download of the signed-in
// account's data, the scan of a saved download, and the copy of downloaded
// iCloud Drive files into a saved download.
#include "IOSDataManager.h"

#include "BackupCategory.h"
#include "DataSourceEvents.h"
#include "DataUsageEvents.h"
#include "ExportPath.h"
#include "IOSiCloudDiskModel.h"
#include "private/iCloudTask.h"

#include "iCloudClient/LocaliCloudDataParser.h"
#include "iCloudClient/iCloudLoginManager.h"

#include "Sifterkit/IOSiCloudDiskItem.h"
#include "Sifterkit/iCloudDiskFiles.h"
#include "QKBaseLib/Helper.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/DiskSpace.h"
#include "Foundation/Dispatch.h"
#include "Foundation/StandardPaths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>
#include <QWaitCondition>

using namespace iCloudKinds;

namespace {
void log(const QString &text)
{
    VXLog::shared()->writeData(text);
}

// The node of a drive answer: a dictionary, or the first element of an array.
QJsonObject nodeOf(bool ok, const QByteArray &data)
{
    // A failed query, an empty body, broken JSON and an array whose first element is no object all
    // come back as an empty object, so the callers need only one isEmpty() test.
    if (!ok || data.isEmpty()) {
        log(QStringLiteral("[error] no node data"));
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        log(QStringLiteral("[error] %1").arg(error.errorString()));
        return {};
    }
    if (doc.isArray()) {
        const QJsonArray array = doc.array();
        return !array.isEmpty() && array.first().isObject() ? array.first().toObject() : QJsonObject();
    }
    return doc.object();
}

} // namespace

// Answers whether the iCloud work has ended, waiting up to msecs for it. 0 only asks, and -1 gives
// a deadline that never expires.
bool IOSDataManager::waitForiCloudTask(int msecs) const
{
    if (!m_iCloudTask)
        return true;
    QMutexLocker locker(&m_iCloudTask->lock);
    QDeadlineTimer deadline(msecs);
    // The count is tested again after each wake-up, since a condition variable can wake while work
    // is still running. The wait gives up the lock while it sleeps, so a worker can take it to
    // change the count.
    while (m_iCloudTask->running > 0) {
        // At the deadline the count decides and not the timeout, because the last work may have
        // ended just as the time ran out.
        if (!m_iCloudTask->idle.wait(&m_iCloudTask->lock, deadline))
            return m_iCloudTask->running == 0;
    }
    return true;
}

void IOSDataManager::finishiCloudTask()
{
    // The task object is made by the first beginiCloudScan(); before that no iCloud work has run
    // and there is nothing to stop.
    if (!m_iCloudTask)
        return;
    {
        // Flag and generation change under the same lock as in beginiCloudScan(), so a start and a
        // stop cannot mix their halves, such as a cleared cancel flag beside a generation that has
        // already moved on.
        std::lock_guard lock(m_scan->startLock);
        m_canceled.store(true);
        // Makes the running worker's number stale: a run begun as 5 finds 6 here, and its
        // iCloudEnd() then returns without a report.
        m_scan->generation.fetch_add(1);
    }
    // A download still running is stopped, then waited for (it reads this
    // manager until it ends): the client cancels its transfer, the parser its
    // file downloads, drive files not started are dropped, and every other
    // step checks the cancel flag.
    if (!waitForiCloudTask(0)) {
        log(QStringLiteral(">>> stopping the iCloud download"));
        iCloudLoginManager::shared()->stop();
        IOSDataParser *p = parser();
        // The parser is stopped only while this manager is its delegate; otherwise a parse that
        // reports to someone else would be cut off.
        if (p->delegate() == static_cast<IOSDataParserDelegate *>(this))
            p->stopParse();
        m_iCloudTask->drivePool.clear();
    }
    waitForiCloudTask(-1);
}

// Opens a new run and returns its number, which the worker hands back to iCloudEnd() to prove that
// it is still the current one. The task object is made once and used again by later runs, so what
// one run leaves in it must be cleared by the next.
quint64 IOSDataManager::beginiCloudScan()
{
    if (!m_iCloudTask) {
        m_iCloudTask = std::make_shared<iCloudTask>();
        // At most four Drive files are transferred at the same time; further ones wait in the
        // pool's queue.
        m_iCloudTask->drivePool.setMaxThreadCount(4);
    }
    std::lock_guard lock(m_scan->startLock);
    // fetch_add() returns the value before the addition: with 4 stored it returns 4 and stores 5,
    // so the added 1 makes the returned number equal the stored one.
    const quint64 generation = m_scan->generation.fetch_add(1) + 1;
    m_canceled.store(false);
    m_isParsing.store(true);
    return generation;
}

// Reports the end of a run, with code 1 when it went through and 3 when the storage query failed,
// space was short or the chosen kinds all failed. The generation must be the one beginiCloudScan()
// returned for this run.
void IOSDataManager::iCloudEnd(quint64 code, quint64 generation)
{
    if (m_scan->generation.load() != generation)
        return; // stopped or replaced: the end belongs to nobody
    // What the parser holds back between reports arrives before the end.
    if (parser()->delegate() == static_cast<IOSDataParserDelegate *>(this))
        parser()->flushiCloudReports();
    // The parser argument is null because this end is declared by the manager itself and not by a
    // parser.
    dataParserDidParseFinished(nullptr, code);
}

// Sets up parser and client on the calling thread, then runs the download in the background.
// category is a bit mask of the chosen kinds. The delegate and the file downloader must be in
// place before the worker starts, because its first answers already go through them.
void IOSDataManager::startParseriCloudDataWithType(qint32 category)
{
    IOSDataParser *p = parser();
    iCloudLoginManager *client = iCloudLoginManager::shared();
    p->setDeviceBackup(false);
    p->setDelegate(this);
    p->setupiCloudParser();
    client->reset();
    const quint64 generation = beginiCloudScan();
    // Copied only after beginiCloudScan(), which creates the task on the first run. The copy keeps
    // the task alive for the worker even if the manager goes away.
    std::shared_ptr<iCloudTask> task = m_iCloudTask;
    // Entered here and not in the worker, so a wait that begins right after this call already sees
    // the work as running.
    task->enter();
    // The task is shared by successive runs; without this the failures of the last download would
    // be reported again with this one.
    task->clearFailures();
    // Photos and note attachments arrive under their own names, made safe
    // and unique inside their folder; a failed download leaves nothing.
    p->setiCloudFileDownloader(
        [task, client](const QString &url, const QString &folder, const QString &name, qint64 size) {
            const QString target = task->reserve(folder, name);
            if (target.isEmpty())
                return QString();
            int result = ICLOUD_OK;
            // Success needs both the client's word and a file on disk. Any other outcome gives the
            // parser an empty path.
            if (!client->downloadFileWithUrlStr(url, target, size, &result) || !QFileInfo(target).isFile()) {
                // The remains are deleted before the name is given back. In the other order
                // another download could take the name and then lose its file to this line.
                QFile::remove(target);
                task->release(folder, target);
                task->failFile(name, result);
                return QString();
            }
            return target;
        });
    QPointer<IOSDataManager> self(this);
    Dispatch::async([self, task, category, generation] {
        // The pointer is null once the manager is destroyed. The run is then skipped, but the task
        // is still left, so the count of running work stays even.
        if (self)
            self->runiCloudDownload(category, generation);
        task->leave();
    });
}

// The download itself, on the background thread: account and storage query, space check, the
// queries of the kinds, attachments, photos, Drive, and then the end. A failure in the first
// stages sends the end with code 3 and returns; later failures are collected in the task and
// reported after the end with code 1.
void IOSDataManager::runiCloudDownload(qint32 category, quint64 generation)
{
    iCloudLoginManager *client = iCloudLoginManager::shared();
    IOSDataParser *p = parser();
    const QString working = client->tempBackupPath();

    bool storage = false;
    // Up to three attempts, ending at the first storage answer. The account is asked again each
    // time, and only the storage query decides success.
    for (int attempt = 0; attempt < 3 && !storage; ++attempt) {
        client->queryAccountInfo();
        storage = client->queryStorageInfo();
    }
    if (!storage) {
        iCloudEnd(3, generation);
        log(QStringLiteral("query storage info failed"));
        postReport([this](IOSDataManagerDelegate *d) { d->dataManagerDealQueryInfoFaild(this); }, true);
        return;
    }
    postReport([this](IOSDataManagerDelegate *d) { d->dataManagerQueryStorageInfoEnd(this); });

    const QVariantMap info = client->storageInfoDict();
    // Without storage figures the space check is skipped and the download goes ahead.
    if (!info.isEmpty()) {
        log(QStringLiteral("iCloud storeinfo:%1")
                .arg(QString::fromUtf8(
                    QJsonDocument(QJsonObject::fromVariantMap(info)).toJson(QJsonDocument::Compact))));
        qint64 need = 0;
        const qint64 photos = info.value(QStringLiteral("photos")).toLongLong();
        if (category & kPimKinds) {
            // The account's used storage less backups and photos. With 50 GB used, 20 GB of
            // backups and 25 GB of photos, 5 GB are needed; when photos are chosen as well, the
            // block below raises this to 30 GB. Choosing Drive alone adds nothing, so only the
            // margin is then asked for.
            need = info.value(QStringLiteral("usedStorageInBytes")).toLongLong()
                - info.value(QStringLiteral("backups")).toLongLong() - photos;
            log(QStringLiteral("Size Of Contact, Calendar, Notes, Reminders:%1").arg(need));
        }
        if (category & kPhotosAndVideos) {
            need += photos;
            log(QStringLiteral("Size Of Photos And Videos:%1").arg(need));
        }
        // A result above zero is the number of bytes missing, and it is handed to the delegate as
        // it is.
        const qint64 shortfall = DiskSpace::shortfall(need + kSpaceMargin, StandardPaths::privateTemporary());
        if (shortfall > 0) {
            iCloudEnd(3, generation);
            log(QStringLiteral("not enough space: %1").arg(shortfall));
            postReport([this, shortfall](IOSDataManagerDelegate *d) {
                d->dataManagerAndNotEnoughSpaceDownload(this, shortfall);
            });
            return;
        }
    }
    // Leaves without an end report. When finishiCloudTask() set the flag it also moved the
    // generation on, so an end sent from here would be dropped anyway.
    if (isCanceled())
        return;
    // The progress shown is the work done, step by step: no guess from the
    // account's storage, which says nothing of what a download fetches.
    m_iCloudTask->stepsDone.store(0);
    // One step for the preparation, one for each chosen kind and one for attachments. Contacts,
    // notes and Drive without attachments make 4, so the first report below is 0.25. Each term
    // counted here needs its own iCloudStepDone() call; otherwise the progress stops short of 1 or
    // runs past it.
    m_iCloudTask->steps = 1;
    for (qint32 kind : {kContacts, kCalendar, kNotes, kReminders, kPhotosAndVideos, kDrive})
        m_iCloudTask->steps += (category & kind) ? 1 : 0;
    m_iCloudTask->steps += (category & kAttachmentKinds) ? 1 : 0;
    iCloudStepDone();

    if (category & kDrive) {
        // What this parser finds comes back through localiCloudDataDidFetchedData(), so the
        // delegate is set before the start.
        LocaliCloudDataParser::shared()->setDelegate(this);
        LocaliCloudDataParser::shared()->startParser();
    }

    if (!iCloudKindQueries(category)) {
        // Every chosen kind failed: nothing arrived to show or keep.
        iCloudEnd(3, generation);
        if (!isCanceled()) {
            log(QStringLiteral("query iCloud data failed"));
            postReport([this](IOSDataManagerDelegate *d) { d->dataManagerDealQueryInfoFaild(this); });
        }
        return;
    }
    // Comes after the kind queries, whose note answers give the parser the attachments to fetch.
    // The number returned is added to the failed attachments.
    m_iCloudTask->failedAttachments += p->startDownloadFilesWithType(category & kAttachmentKinds, working);
    if (category & kAttachmentKinds)
        iCloudStepDone();

    // Stays true when no photos were chosen, which keeps the network tip at the end from appearing
    // for them.
    bool photosOk = true;
    if (category & kPhotosAndVideos) {
        photosOk = iCloudPhotoQuery(category & kPhotosAndVideos);
        iCloudStepDone();
    }

    // The walk only queues the file transfers and can return while they still run, hence the wait
    // on the pool below. With nothing queued that wait returns at once.
    if ((category & kDrive) && !isCanceled())
        iCloudDriveWalk(generation);
    // The end comes after the last file arrived, so a saved download or an
    // export made at the end holds every file.
    m_iCloudTask->drivePool.waitForDone();
    if (category & kDrive)
        iCloudStepDone();

    // Files that could not be downloaded do not fail the download: it ends
    // with what arrived, and the missing files are reported after the end.
    const iCloudMissingFiles missing = m_iCloudTask->missing();
    iCloudEnd(1, generation);
    if (missing.total() > 0 && !isCanceled()) {
        log(QStringLiteral(
            "iCloud files not downloaded: contact pictures %1, photos %2, attachments %3, drive "
            "files %4, kinds failed %5")
                .arg(missing.contactPictures)
                .arg(missing.photos)
                .arg(missing.attachments)
                .arg(missing.driveFiles)
                .arg(missing.failedKinds.size()));
        postReport(
            [this, missing](IOSDataManagerDelegate *d) { d->dataManagerFilesNotDownloaded(this, missing); });
    }
    // The tip needs both a failed photo query and no network at this moment. A query that failed
    // with the network up shows only among the failed kinds.
    if (!photosOk && !Helper::isConnectNetwork()) {
        // The usage event is sent only while iCloud is the shown source; the tip to the delegate
        // goes out either way.
        if (dataSource() == DataDisplaySourceICloud)
            DataUsageEvents::send(DataSourceEvents::category(DataDisplaySourceICloud),
                QStringLiteral("DownloadiCloudFinsh"), QStringLiteral("NetError"));
        log(QStringLiteral("iCloud photo query failed without network"));
        postReport([this](IOSDataManagerDelegate *d) { d->dataManagerTipNoNetwork(this); });
    }
}

// Fetches the album list, then for each album its photo records and right after them the files.
// False means that the list or at least one album could not be queried; files that failed to
// download are only counted.
bool IOSDataManager::iCloudPhotoQuery(qint32 kinds)
{
    iCloudLoginManager *client = iCloudLoginManager::shared();
    IOSDataParser *p = parser();
    QList<IOSiCloudAlbumRecordPtr> albums;
    // Must be called straight after the failed query, because the client keeps only its last
    // result. It returns false so that the callers can return or store the outcome in one step. A
    // canceled query is not recorded as a failed kind.
    const auto failed = [this, client, kinds] {
        if (!isCanceled())
            m_iCloudTask->failKind(kinds, iCloudLoginManager::resultText(client->lastQueryResult()));
        return false;
    };
    // The handler fills a local list by reference, so this relies on the query having finished
    // with the handler when it returns.
    if (!client->queryPhotoAlbumsDataHander([p, &albums](bool ok, const QByteArray &data) {
            if (ok)
                albums.append(p->startParseiCloudAlbumsWithJSON(data));
        }))
        return failed();
    if (albums.isEmpty()) {
        // An account without albums has nothing to download; no failure.
        log(QStringLiteral("No iCloud Albums~!"));
        return true;
    }
    bool result = true;
    for (const IOSiCloudAlbumRecordPtr &album : std::as_const(albums)) {
        if (album->photoCount < 1) {
            log(QStringLiteral("album:%1  No photos!!!").arg(album->name));
            continue;
        }
        log(QStringLiteral("album:%1  photosc count:%2").arg(album->name).arg(album->photoCount));
        // A stop counts as success here, so the user who canceled gets no network tip.
        if (isCanceled())
            return true;
        iCloudAlbum query;
        query.setAlbumType(album->type);
        query.setPhotosCount(album->photoCount);
        query.setGuid(album->guid);
        // One album that fails does not hide another's failure.
        if (!client->queryAlbumPhotosWithAlbum(query, [this, p, album](bool ok, const QByteArray &data) {
                // An answer that arrives after a cancel is dropped and adds no records.
                if (ok && !isCanceled())
                    p->startParseiCloudAlbumPhototsForAlbum(album, data);
            }))
            result = failed();
        // Runs even when this album's query failed, so the files of records that did arrive are
        // still fetched.
        if (!isCanceled())
            m_iCloudTask->failedPhotos += p->startDownloadFilesWithType(kinds, client->tempBackupPath());
    }
    return result;
}

// Lists the Drive from its root and then its trash, depth first. Folder and address queries run
// one after another on this thread, while the file transfers go to the pool and may outlast this
// function.
void IOSDataManager::iCloudDriveWalk(quint64 generation)
{
    // Null when the iCloud model is of another class; the walk then goes on without telling it the
    // folder name.
    auto *model = dynamic_cast<IOSiCloudDiskModel *>(iCloudModel());
    // A new random name for each walk keeps the files of two downloads apart.
    const QString folderName
        = QStringLiteral("iCloudDisk-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (model)
        model->setUniqueDirectoryName(folderName);
    iCloudLoginManager *client = iCloudLoginManager::shared();
    // Beside the working folder, and discarded with it.
    const QString folder = client->driveDownloadPath() + QLatin1Char('/') + folderName;
    std::shared_ptr<iCloudTask> task = m_iCloudTask;
    QPointer<IOSDataManager> self(this);

    // Each folder is read once: a folder that lists itself or one above it
    // is reported, never followed; so are folders nested deeper than the
    // bound.
    QSet<QString> visited;
    const auto failDrive = [&task](const QString &reason) { task->failKind(kDrive, reason); };
    // Files below the Drive's trash are listed as deleted.
    std::function<void(const QJsonObject &, int, bool)> scan = [&](const QJsonObject &node, int depth,
                                                                   bool deleted) {
        // The starting folder is marked too, which catches a folder further down that lists the
        // root.
        visited.insert(node.value(QStringLiteral("drivewsid")).toString());
        for (const QJsonValue &value : node.value(QStringLiteral("items")).toArray()) {
            // The generation is tested beside the flag because a newer run clears the flag; with
            // the flag alone the old walk would carry on. The return leaves one level, and each
            // level above stops at its own next entry.
            if (isCanceled() || m_scan->generation.load() != generation)
                return;
            if (!value.isObject())
                continue;
            const QJsonObject entry = value.toObject();
            const QString type = entry.value(QStringLiteral("type")).toString();
            if (type.isEmpty())
                continue;
            if (type == QLatin1String("FOLDER")) {
                const QString id = entry.value(QStringLiteral("drivewsid")).toString();
                if (visited.contains(id)) {
                    log(QStringLiteral("[error] iCloud Drive folder listed again: %1").arg(id));
                    failDrive(QStringLiteral("a folder lists itself or a folder above it; it was read once"));
                    continue;
                }
                // The root is depth 0. With a limit of 3, folders would be opened down to depth 3,
                // and any listed there reported instead. This also bounds the recursion on the
                // worker's stack.
                if (depth >= kDriveDepthLimit) {
                    log(QStringLiteral("[error] iCloud Drive folder too deep: %1").arg(id));
                    failDrive(QStringLiteral("folders nested too deeply were not read"));
                    continue;
                }
                QJsonObject child;
                if (!client->queryiCloudDiskNode(
                        id, [&child](bool ok, const QByteArray &data) { child = nodeOf(ok, data); })) {
                    // A folder that cannot be read costs only its own contents; the walk goes on
                    // with the next entry.
                    failDrive(iCloudLoginManager::resultText(client->lastQueryResult()));
                    continue;
                }
                // Entered only when the answer could be parsed and its count is not 0. A missing
                // count reads as 0.
                if (!child.isEmpty() && child.value(QStringLiteral("fileCount")).toInteger() != 0) {
                    // An answer that does not name itself gets the id it was asked by, so the scan
                    // does not mark an empty id as visited.
                    if (child.value(QStringLiteral("drivewsid")).toString().isEmpty())
                        child.insert(QStringLiteral("drivewsid"), id);
                    // Marks the id that was asked for as well, in case the answer names itself
                    // differently.
                    visited.insert(id);
                    // The deleted mark is handed down, so everything below a trashed folder
                    // carries it.
                    scan(child, depth + 1, deleted);
                }
                continue;
            }
            IOSiCloudDiskItemPtr item = iCloudDiskFiles::itemWithDictionary(entry.toVariantMap());
            item->setIsiCloudDisk(true);
            item->setSelected(0);
            if (deleted)
                item->setIsDeleted(1);
            // An entry without an extension is passed over: it is neither downloaded nor counted
            // as a failure.
            if (item->extension().isEmpty())
                continue;
            QString url;
            const bool located = client->queryiCloudDiskUrl(
                entry.value(QStringLiteral("docwsid")).toString(), [&url](bool ok, const QByteArray &data) {
                    if (!ok) {
                        log(QStringLiteral("[error] no download address"));
                        return;
                    }
                    // The address lies in the first element under data_token. Qt's JSON calls give
                    // empty values for anything absent or of the wrong type, so broken JSON, an
                    // empty array and a missing key all leave url empty, and one test below covers
                    // them.
                    const QJsonArray answer = QJsonDocument::fromJson(data).array();
                    if (!answer.isEmpty())
                        url = answer.first()
                                  .toObject()
                                  .value(QStringLiteral("data_token"))
                                  .toObject()
                                  .value(QStringLiteral("url"))
                                  .toString();
                });
            if (url.isEmpty()) {
                // A file without an address is a file not downloaded.
                if (!located)
                    log(QStringLiteral("[error] no download address: %1").arg(item->name()));
                ++task->failedDriveFiles;
                task->failFile(item->name());
                continue;
            }
            // Stored under the file's own name, made safe and unique.
            const QString target = task->reserve(folder, item->name());
            if (target.isEmpty()) {
                ++task->failedDriveFiles;
                task->failFile(item->name());
                continue;
            }
            // The record's size: a file of another length is refused.
            const qint64 size = entry.contains(QStringLiteral("size"))
                ? entry.value(QStringLiteral("size")).toInteger(-1)
                : qint64(-1);
            task->enter();
            // Everything is captured by value, because the job may run after this function has
            // returned and its locals are gone.
            task->drivePool.start([self, task, client, url, target, folder, item, size] {
                int result = ICLOUD_OK;
                if (client->downloadFileWithUrlStr(url, target, size, &result)
                    && QFileInfo(target).isFile()) {
                    // Set before the item is handed to the GUI thread, so the model receives it
                    // with its path. A file that fails is not added to the model at all.
                    item->setPath(target);
                    // Models change on the GUI thread only; posted before the
                    // task is left, so it runs before the end report.
                    Dispatch::onMain(self.data(), [self, item] {
                        if (self)
                            self->appendFetchedData({item}, IOSDataTypeiCloudDisk);
                    });
                } else {
                    log(QStringLiteral("Download failed with error: %1").arg(url));
                    QFile::remove(target);
                    task->release(folder, target);
                    // Up to four pool threads can arrive here together, so the counter and
                    // failFile() must bear concurrent calls.
                    ++task->failedDriveFiles;
                    task->failFile(item->name(), result);
                }
                task->leave();
            });
        }
    };

    QJsonObject root;
    if (!client->queryiCloudDiskHander(
            [&root](bool ok, const QByteArray &data) { root = nodeOf(ok, data); })) {
        log(QStringLiteral("[warning] Get iCloud disk info is error"));
        failDrive(iCloudLoginManager::resultText(client->lastQueryResult()));
    } else if (root.isEmpty()) {
        log(QStringLiteral("[error] Data fetching failed"));
        failDrive(iCloudLoginManager::resultText(ICLOUD_BAD_ANSWER));
    } else {
        scan(root, 0, false);
    }
    QJsonObject trash;
    // Asked for even when the root failed, so either half of the Drive can arrive without the
    // other.
    if (!client->queryiCloudDiskTrashHander(
            [&trash](bool ok, const QByteArray &data) { trash = nodeOf(ok, data); })) {
        log(QStringLiteral("[warning] Get iCloud disk trash info is error"));
        failDrive(iCloudLoginManager::resultText(client->lastQueryResult()));
    } else if (trash.isEmpty()) {
        log(QStringLiteral("[error] Data fetching failed"));
        failDrive(iCloudLoginManager::resultText(ICLOUD_BAD_ANSWER));
    } else {
        scan(trash, 0, true);
    }
}

// Scans a download saved earlier: the same setup as a live download, but the parser is switched to
// a backup path and there are no network queries in this function.
void IOSDataManager::startParseriCloudDataWithBackupPath(const QString &path)
{
    const QString index = QDir(path).filePath(QStringLiteral("BackupInfo.plist"));
    // Tested before anything is changed, so a wrong path leaves the parser and a running scan as
    // they were. No end is reported in that case.
    if (!QFileInfo::exists(index)) {
        log(QStringLiteral("backup not exist:%1").arg(index));
        return;
    }
    setVersion(QString(QLatin1String("")));
    IOSDataParser *p = parser();
    p->setDeviceBackup(true);
    p->setBackupPath(path);
    p->setDelegate(this);
    p->setupiCloudParser();
    iCloudLoginManager::shared()->reset();
    const quint64 generation = beginiCloudScan();
    std::shared_ptr<iCloudTask> task = m_iCloudTask;
    task->enter();
    QPointer<IOSDataManager> self(this);
    Dispatch::async([self, task, p, path, generation] {
        // The flag is read again on the worker, since a stop may have come between the start and
        // this point.
        if (self && !self->isCanceled()) {
            LocaliCloudDataParser::shared()->setDelegate(self.data());
            LocaliCloudDataParser::shared()->startParserBackupWithPath(path);
            p->startParseiCloudBackupWithPath(path);
            // Sent after both parsers have returned, as this one end stands for the two of them.
            self->iCloudEnd(1, generation);
        }
        task->leave();
    });
}

// Items of the local parser enter the models by the same call as the downloaded Drive files.
void IOSDataManager::localiCloudDataDidFetchedData(
    LocaliCloudDataParser *, const IOSItemList &items, IOSDataType type)
{
    appendFetchedData(items, type);
}

// Left empty because the scan's end is sent by iCloudEnd(), not by this parser.
void IOSDataManager::localiCloudDataDidParseFinished(LocaliCloudDataParser *, quint64)
{ }

QVariantMap IOSDataManager::iCloudStorageInfo()
{
    return iCloudLoginManager::shared()->storageInfoDict();
}

// The working folder into which runiCloudDownload() has its files written.
QString IOSDataManager::iCloudTempBackupPath()
{
    return iCloudLoginManager::shared()->tempBackupPath();
}

QString IOSDataManager::saveiCloudBackup()
{
    return iCloudLoginManager::shared()->saveBackup();
}

// Stops the client only. The cancel flag and the generation stay as they are, unlike in
// finishiCloudTask().
void IOSDataManager::stopiCloud()
{
    iCloudLoginManager::shared()->stop();
}

QString IOSDataManager::iCloudAccount()
{
    return iCloudLoginManager::shared()->account();
}
