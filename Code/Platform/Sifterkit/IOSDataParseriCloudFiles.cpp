// The parser's iCloud state and reports, the download of the files the
// answers name (photos, videos, note attachments), and the scan of a saved
// download.
#include "IOSDataParser.h"

#include "private/iCloudParseState.h"

#include "Foundation/Dispatch.h"
#include "Foundation/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace iCloudParsing;

namespace {

constexpr qsizetype kParallelDownloads = 4;
// The shortest pause between two reports of one type.
constexpr qint64 kReportPauseMs = 200;

qint64 reportClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
// A relative path from a saved files index, resolved inside folder, or empty.
QString insidePath(const QString &folder, const QString &relative)
{
    if (relative.isEmpty() || QDir::isAbsolutePath(relative))
        return QString();
    const QString clean = QDir::cleanPath(relative);
    if (clean == QLatin1String("..") || clean.startsWith(QLatin1String("../")))
        return QString();
    const QString path = QDir(folder).filePath(clean);
    const QString real = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || root.isEmpty() || !real.startsWith(root + QLatin1Char('/')))
        return QString();
    return real;
}

// The answer files of one index key of a saved download, read one at a
// time as a range-for walks them (an unreadable one reads as empty).
struct SavedAnswers
{
    QString folder;
    QStringList names;
    struct Iterator
    {
        const SavedAnswers *answers;
        qsizetype at;
        QByteArray operator*() const
        {
            QFile file(QDir(answers->folder).filePath(answers->names.at(at)));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
        Iterator &operator++()
        {
            ++at;
            return *this;
        }
        bool operator!=(const Iterator &other) const { return at != other.at; }
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, names.size()}; }
};

} // namespace

QMutex &iCloudParsing::stateLock()
{
    static QMutex lock;
    return lock;
}

void IOSDataParser::setupiCloudParser()
{
    QMutexLocker lock(&stateLock());
    auto state = std::make_shared<iCloudParse>();
    if (m_iCloud)
        state->downloader = m_iCloud->downloader;
    m_iCloud = state;
    m_stopped = false;
}

void IOSDataParser::releaseiCloudParser()
{
    QMutexLocker lock(&stateLock());
    if (m_iCloud) {
        auto downloader = m_iCloud->downloader;
        m_iCloud = std::make_shared<iCloudParse>();
        m_iCloud->downloader = downloader;
    }
}

void IOSDataParser::setiCloudFileDownloader(const iCloudFileDownloader &downloader)
{
    QMutexLocker lock(&stateLock());
    if (!m_iCloud)
        m_iCloud = std::make_shared<iCloudParse>();
    m_iCloud->downloader = downloader;
}

IOSItemList IOSDataParser::iCloudItemsOfType(IOSDataType type)
{
    auto st = stateOf(m_iCloud);
    QMutexLocker lock(&st->lock);
    IOSItemList items;
    switch (type) {
    case IOSDataTypeContact:
        return st->contacts;
    case IOSDataTypeCalendar:
        return st->events;
    case IOSDataTypeNote:
        for (const IOSiCloudNotePtr &note : std::as_const(st->notes))
            items.append(note->item);
        return items;
    case IOSDataTypeNoteAttachment:
        return st->noteAttachments;
    case IOSDataTypeReminder:
        // One download holds the reminders of one store version.
        items = st->reminders;
        for (const IOSiCloudReminderPtr &reminder : std::as_const(st->newReminders))
            items.append(reminder->item);
        return items;
    case IOSDataTypePhoto:
        return st->photos;
    case IOSDataTypePhotoVideo:
        return st->videos;
    default:
        return items;
    }
}

void IOSDataParser::reportiCloud(IOSDataType type)
{
    if (isStopped())
        return;
    // The downloads run on a worker; the delegate and the models it fills live
    // on the GUI thread, so the report goes there as the local scan's do. Each
    // report hands over (and the receiver sorts) the type's whole list, so an
    // answer in many pages is not reported page by page: a report waiting
    // already takes the newer pages along, and the next one waits at least
    // four times as long as the last one took on the GUI thread, so that
    // thread stays mostly free. flushiCloudReports hands over the rest at
    // the end.
    auto st = stateOf(m_iCloud);
    qint64 delay = 0;
    {
        QMutexLocker lock(&st->lock);
        st->dirtyReports.insert(type);
        if (st->queuedReports.contains(type))
            return;
        st->queuedReports.insert(type);
        const auto last = st->lastReportEnd.constFind(type);
        if (last != st->lastReportEnd.constEnd())
            delay = qMax<qint64>(0, *last + st->reportPause.value(type) - reportClockMs());
    }
    if (delay > 0)
        Dispatch::after(int(delay), this, [this, st, type] { deliveriCloudReport(st, type); });
    else
        Dispatch::onMain(this, [this, st, type] { deliveriCloudReport(st, type); });
}

void IOSDataParser::flushiCloudReports()
{
    auto st = stateOf(m_iCloud);
    QList<IOSDataType> types;
    {
        QMutexLocker lock(&st->lock);
        types = st->dirtyReports.values();
    }
    for (IOSDataType type : std::as_const(types))
        Dispatch::onMain(this, [this, st, type] { deliveriCloudReport(st, type); });
}

void IOSDataParser::deliveriCloudReport(const std::shared_ptr<iCloudParse> &st, IOSDataType type)
{
    {
        QMutexLocker lock(&st->lock);
        st->queuedReports.remove(type);
        // Handed over already by an earlier delivery (a flush and a waiting
        // report can both arrive).
        if (!st->dirtyReports.remove(type))
            return;
    }
    // The delegate is the one of now; a report of a download that was
    // stopped or replaced meanwhile goes nowhere.
    if (isStopped() || stateOf(m_iCloud) != st)
        return;
    const IOSItemList items = iCloudItemsOfType(type);
    const qint64 start = reportClockMs();
    if (IOSDataParserDelegate *d = m_delegate.get(); d && !items.isEmpty())
        d->dataParserDidFetchedData(this, items, type);
    const qint64 end = reportClockMs();
    QMutexLocker lock(&st->lock);
    st->lastReportEnd.insert(type, end);
    st->reportPause.insert(type, qMax<qint64>(kReportPauseMs, 4 * (end - start)));
}
int IOSDataParser::startDownloadFilesWithType(qint32 category, const QString &path)
{
    auto st = stateOf(m_iCloud);
    QList<PendingFile> work;
    iCloudFileDownloader downloader;
    {
        QMutexLocker lock(&st->lock);
        downloader = st->downloader;
        QList<PendingFile> keep;
        for (const PendingFile &file : std::as_const(st->pending)) {
            const bool note = file.key.startsWith(QLatin1String("note/"));
            const bool wanted
                = note ? (category & 0x100) : (file.isVideo ? (category & 0x4) : (category & 0x2));
            (wanted ? work : keep).append(file);
        }
        st->pending = keep;
    }
    // A few downloads at a time: each waits mostly on the network.
    std::atomic<qsizetype> next {0};
    std::atomic<int> failed {0};
    auto fetch = [&] {
        for (qsizetype i = next++; i < work.size(); i = next++) {
            const PendingFile &file = work.at(i);
            if (isStopped() || !downloader) {
                ++failed;
                continue;
            }
            const bool note = file.key.startsWith(QLatin1String("note/"));
            const QString folder
                = QDir(path).filePath(note ? QStringLiteral("Notes") : QStringLiteral("Photos"));
            const QString local = downloader(file.url, folder, file.name, file.size);
            if (local.isEmpty()) {
                ++failed;
                continue;
            }
            file.setPath(local);
            QMutexLocker lock(&st->lock);
            st->filesIndex.insert(file.key, QDir(path).relativeFilePath(local));
        }
    };
    // Threads of their own, so what a download keeps per thread goes with them.
    std::vector<std::thread> workers;
    for (qsizetype k = 0; k < qMin<qsizetype>(kParallelDownloads, work.size()); ++k)
        workers.emplace_back(fetch);
    for (std::thread &worker : workers)
        worker.join();
    {
        QMutexLocker lock(&st->lock);
        if (!work.isEmpty()) {
            QSaveFile index(QDir(path).filePath(QLatin1String(kFilesIndex)));
            if (index.open(QIODevice::WriteOnly)) {
                index.write(QJsonDocument(st->filesIndex).toJson(QJsonDocument::Compact));
                index.commit();
            }
        }
    }
    if (category & 0x100) {
        reportiCloud(IOSDataTypeNote);
        reportiCloud(IOSDataTypeNoteAttachment);
    }
    if (category & 0x2)
        reportiCloud(IOSDataTypePhoto);
    if (category & 0x4)
        reportiCloud(IOSDataTypePhotoVideo);
    return failed.load();
}

void IOSDataParser::startParseiCloudBackupWithPath(const QString &path)
{
    setupiCloudParser();
    auto st = stateOf(m_iCloud);
    const QVariantMap index
        = PropertyList::readFile(QDir(path).filePath(QStringLiteral("BackupInfo.plist"))).toMap();
    // The answers recorded under one key, in the order they came, each read
    // when its turn comes (a long list was kept in many answers).
    auto answers = [&index, &path](const QString &key) {
        const QVariant value = index.value(key);
        QStringList names = value.metaType().id() == QMetaType::QString ? QStringList {value.toString()}
                                                                        : value.toStringList();
        names.removeIf([](const QString &name) {
            return name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..")
                || name == QLatin1String(".");
        });
        return SavedAnswers {path, names};
    };
    {
        QFile files(QDir(path).filePath(QLatin1String(kFilesIndex)));
        if (files.open(QIODevice::ReadOnly)) {
            QMutexLocker lock(&st->lock);
            st->filesIndex = QJsonDocument::fromJson(files.readAll()).object();
        }
    }
    const QJsonObject filesIndex = st->filesIndex;
    auto localFile = [&path, &filesIndex](
                         const QString &key) { return insidePath(path, filesIndex.value(key).toString()); };

    for (const QByteArray &json : answers(QStringLiteral("ContactInfo")))
        startParseiCloudContactWithJSON(json, path);
    for (const IOSiCloudContactIconPtr &icon : needDownloadIconContacts()) {
        icon->iconPath = localFile(QStringLiteral("contact/") + icon->contactId);
        contactFetchedData();
    }
    for (const QByteArray &json : answers(QStringLiteral("CalendarInfo")))
        startParseiCloudCalendarWithJSON(json);
    for (const QByteArray &json : answers(QStringLiteral("NotesInfo")))
        startParseiCloudNoteWithJSON(json);
    for (const QByteArray &json : answers(QStringLiteral("NotesAttachmentsInfo")))
        startParseiCloudNoteAttachmentsForItem(nullptr, json);
    for (const QByteArray &json : answers(QStringLiteral("NotesMediasInfo")))
        startParseiCloudNoteMediasForItem(nullptr, json);
    startMatchingAttachments();
    if (index.value(QStringLiteral("ReminderVersion")).toString() == QLatin1String("0")) {
        for (const QByteArray &json : answers(QStringLiteral("LowReminderList")))
            startParseLowVersioniCloudReminderListWithJSON(json);
    } else {
        QList<IOSiCloudReminderListPtr> lists;
        for (const QByteArray &json : answers(QStringLiteral("HeightReminderList")))
            lists.append(startParseiCloudReminderListWithJSON(json));
        for (const QByteArray &json : answers(QStringLiteral("HeightReminderInfos")))
            startParseiCloudRemindersInfoWithJSON(json, lists);
        for (const QByteArray &json : answers(QStringLiteral("HeightReminderAlarmsInfo")))
            startParseiCloudReminderAlarmsInfoForItem(nullptr, json);
    }
    for (const QByteArray &json : answers(QStringLiteral("AlbumsInfo"))) {
        for (const IOSiCloudAlbumRecordPtr &album : startParseiCloudAlbumsWithJSON(json)) {
            for (const QByteArray &photos : answers(album->guid))
                startParseiCloudAlbumPhototsForAlbum(album, photos);
        }
    }
    // The files that were downloaded, found again inside the saved download.
    {
        QMutexLocker lock(&st->lock);
        for (const PendingFile &file : std::as_const(st->pending)) {
            const QString local = localFile(file.key);
            if (!local.isEmpty())
                file.setPath(local);
        }
        st->pending.clear();
    }
    reportiCloud(IOSDataTypeNoteAttachment);
    reportiCloud(IOSDataTypePhoto);
    reportiCloud(IOSDataTypePhotoVideo);
}
