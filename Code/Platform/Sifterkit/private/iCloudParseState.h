#pragma once

// The state of one iCloud download, or scan of a saved download, of the
// parser: shared by its answer readers (IOSDataParseriCloud.cpp) and its
// state, report and file steps (IOSDataParseriCloudFiles.cpp).
#include "../IOSAttachmentItem.h"
#include "../IOSDataParser.h"
#include "../IOSPhotoItem.h"

#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace iCloudParsing {

// A file of the download still to be fetched, or fetched.
struct PendingFile
{
    QString key; // "note/<guid>", "photo/<guid>": its entry in the files index
    QString url;
    QString name;
    qint64 size = -1; // the record's length, -1 when it gives none
    bool isVideo = false;
    std::function<void(const QString &)> setPath;
};

inline constexpr const char *kFilesIndex = "DownloadedFiles.json";

// Guards the parser's m_iCloud (the state is replaced at each start).
QMutex &stateLock();

// The state held in field, made when there is none.
template <typename State> std::shared_ptr<State> stateOf(std::shared_ptr<State> &field)
{
    QMutexLocker lock(&stateLock());
    if (!field)
        field = std::make_shared<State>();
    return field;
}

} // namespace iCloudParsing

struct IOSDataParser::iCloudParse
{
    QMutex lock;
    iCloudFileDownloader downloader;
    QString contactSavePath;
    IOSItemList contacts;
    QList<IOSiCloudContactIconPtr> icons;
    qsizetype iconsDone = 0;
    QHash<QString, QString> calendarNames;
    IOSItemList events;
    QList<IOSiCloudNotePtr> notes;
    QHash<QString, IOSiCloudNotePtr> noteByAttachment; // saved downloads: attachment -> note
    QHash<QString, IOSiCloudNotePtr> noteByMedia;
    struct Attachment
    {
        IOSAttachmentItemPtr item;
        IOSiCloudNotePtr note;
        QString guid;
        QString mediaUUID;
        bool matched = false;
    };
    QList<Attachment> attachments;
    QHash<QString, QJsonObject> media;
    IOSItemList noteAttachments;
    IOSItemList reminders;
    QList<IOSiCloudReminderPtr> newReminders;
    QHash<QString, IOSPhotoItemPtr> photoByGuid;
    IOSItemList photos;
    IOSItemList videos;
    QList<iCloudParsing::PendingFile> pending;
    QJsonObject filesIndex;
    // Reports: types whose report waits for the GUI thread, types with news
    // not yet handed over, and when each type's last report ended and the
    // pause before its next one (ms of reportClockMs).
    QSet<IOSDataType> queuedReports;
    QSet<IOSDataType> dirtyReports;
    QHash<IOSDataType, qint64> lastReportEnd;
    QHash<IOSDataType, qint64> reportPause;
};
