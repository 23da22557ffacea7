#pragma once

#include "IOSBaseItem.h"
#include "IOSDataType.h"
#include "IOSiCloudRecords.h"

#include "Foundation/WeakDelegate.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class IOSDataParser;
class BackupIndex;

// Codes of dataParserDidParseError: the low 32 bits are one of these, bits 32
// to 39 the bit number of the data type concerned (0 for the backup itself),
// bits 40 to 63 how many items the report concerns (0: not counted).
enum IOSDataParserError : quint32 {
    IOSDataParserErrorNoManifest = 1, // neither Manifest.db nor Manifest.mbdb readable
    IOSDataParserErrorEncrypted = 2, // the backup is encrypted
    IOSDataParserErrorDatabaseMissing = 3, // the manifest names no such database, or its file is gone
    IOSDataParserErrorDatabaseCorrupt = 4, // not a database, truncated or damaged
    IOSDataParserErrorUnknownSchema = 5, // the tables the reader needs are not there
    IOSDataParserErrorFileMissing = 6, // a row names a file the backup does not hold
    IOSDataParserErrorFileRefused = 7, // not a regular file, a link out of the backup, or too large
};

// Codes of dataParserDidParseFinished.
enum IOSDataParserResult : quint64 {
    IOSDataParserResultDone = 0,
    IOSDataParserResultStopped = 1,
    IOSDataParserResultFailed = 2, // nothing could be read (see the error report)
    IOSDataParserResultDoneWithErrors = 3, // completed with errors: a file was refused or damaged
};

// Reports of the parser. The parser's worker threads never call the delegate:
// every report is posted to the GUI thread (the thread the parser and its
// delegate live on) and the delegate, held weakly, is read there. A delegate
// destroyed before a report runs gets no report. Optional here: the default
// bodies do nothing.
class IOSDataParserDelegate
{
public:
    virtual ~IOSDataParserDelegate() = default;
    virtual void dataParserBackupBegin(IOSDataParser *, const QString & /*path*/) { }
    virtual void backupDidReadyBegined(IOSDataParser *) { }
    virtual void backupDidReadyCompleted(IOSDataParser *) { }
    virtual void dataParserBackupProgress(IOSDataParser *, float /*progress*/) { }
    virtual void dataParserBackupFinished(IOSDataParser *, qint32 /*result*/, qint32 /*errorCode*/) { }
    virtual void dataParseDidBegined(IOSDataParser *) { }
    virtual void dataParserParseProgress(IOSDataParser *, float /*progress*/) { }
    virtual void dataParserDidFetchedData(
        IOSDataParser *, const IOSItemList & /*items*/, IOSDataType /*type*/)
    { }
    virtual void dataParserDidParseError(IOSDataParser *, quint64 /*error*/) { }
    virtual void dataParserDidParseFinished(IOSDataParser *, quint64 /*code*/) { }
};

// The one shared parser. Set up before each start, then started with one of
// the start operations; it reports to the delegate set when the start was
// asked for, on the GUI thread, and sends exactly one end report per start.
// Starts run one after the other on a worker; within a scan the independent
// databases are read on a few threads at once, and the reports keep the
// order of one thread: one begin, rising progress, each chosen type once in
// the order of the reader steps, then the end. Operations are virtual so tests can
// install a parser of their own with setSharedForTesting.
class IOSDataParser : public QObject
{
    Q_OBJECT
public:
    static IOSDataParser *shared();
    static void setSharedForTesting(IOSDataParser *parser); // nullptr: the real one
    // Working folder of the parser; removed by the shell at quit.
    static QString dataParseTmpDataPath();

    explicit IOSDataParser(QObject *parent = nullptr);
    ~IOSDataParser() override;

    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    void setDelegate(QObject *object, IOSDataParserDelegate *delegate) { m_delegate.set(object, delegate); }
    IOSDataParserDelegate *delegate() const { return m_delegate.get(); }

    virtual void setDeviceBackup(bool on) { m_deviceBackup = on; }
    virtual void setSelectedDataType(IOSDataType types) { m_selectedDataType = types; }
    virtual void setParseDeleted(bool on) { m_parseDeleted = on; }
    virtual void setBackupPath(const QString &path) { m_backupPath = path; }
    bool deviceBackup() const { return m_deviceBackup; }
    IOSDataType selectedDataType() const { return m_selectedDataType; }
    bool parseDeleted() const { return m_parseDeleted; }
    QString backupPath() const { return m_backupPath; }

    // Local starts, each given a folder.
    virtual void startParseFullBackupWithPath(const QString &path);
    virtual void startParseWithBackupPath(const QString &path);
    virtual void startParseAppWithBackupPath(const QString &path);
    virtual void startParseCFSDataWithBackupPath(const QString &path);
    virtual void startParsePhotoWithBackupPath(const QString &path);
    virtual void startParseVoiceMemoWithBackupPath(const QString &path);
    // A device backup in progress: start, then one call per file as it
    // arrives, then the end.
    virtual void startParseDeviceBackup();
    virtual void parseDeviceFile(const QString &deviceFileName, const QString &localPath);
    virtual void parseDeviceFileFinished();

    virtual void stopParse();
    bool isStopped() const { return m_stopped.load(); }
    // Blocks until every start so far has posted its end report (tests, quit).
    // The reports run when the GUI thread next handles its events.
    void waitUntilIdle();

    static quint64 makeError(IOSDataType type, IOSDataParserError code, quint32 count = 0);
    // iCloud downloads (IOSDataParseriCloud.cpp): one operation per answer of
    // the iCloud client, each run on the caller's thread (the download
    // worker); their reports are posted to the GUI thread as the scan's are.
    // (url, folder, wanted name, the record's size or -1) -> the downloaded
    // file's path, or empty (a file of another size is refused).
    using iCloudFileDownloader
        = std::function<QString(const QString &, const QString &, const QString &, qint64)>;
    virtual void setupiCloudParser();
    virtual void releaseiCloudParser();
    void setiCloudFileDownloader(const iCloudFileDownloader &downloader);
    virtual void startParseiCloudContactWithJSON(const QByteArray &json, const QString &savePath);
    virtual void startParseiCloudCalendarWithJSON(const QByteArray &json);
    virtual QList<IOSiCloudNotePtr> startParseiCloudNoteWithJSON(const QByteArray &json);
    virtual void startParseiCloudNoteAttachmentsForItem(const IOSiCloudNotePtr &note, const QByteArray &json);
    virtual void startParseiCloudNoteMediasForItem(const IOSiCloudNotePtr &note, const QByteArray &json);
    virtual void startParseLowVersioniCloudReminderListWithJSON(const QByteArray &json);
    virtual QList<IOSiCloudReminderListPtr> startParseiCloudReminderListWithJSON(const QByteArray &json);
    virtual QList<IOSiCloudReminderPtr> startParseiCloudRemindersInfoWithJSON(
        const QByteArray &json, const QList<IOSiCloudReminderListPtr> &lists);
    virtual void startParseiCloudReminderAlarmsInfoForItem(
        const IOSiCloudReminderPtr &reminder, const QByteArray &json);
    virtual QList<IOSiCloudAlbumRecordPtr> startParseiCloudAlbumsWithJSON(const QByteArray &json);
    virtual void startParseiCloudAlbumPhototsForAlbum(
        const IOSiCloudAlbumRecordPtr &album, const QByteArray &json);
    virtual void startMatchingAttachments();
    virtual QList<IOSiCloudContactIconPtr> needDownloadIconContacts();
    virtual void contactFetchedData();
    // Downloads the pending files of the categories (BackupCategory bits:
    // 0x2 photos, 0x4 videos, 0x100 notes) below path; answers how many
    // could not be downloaded.
    virtual int startDownloadFilesWithType(qint32 category, const QString &path);
    // Parses a saved download; returns when done.
    virtual void startParseiCloudBackupWithPath(const QString &path);
    // Hands every iCloud list with news not yet reported to the delegate
    // (posted to the GUI thread); call before the end is reported.
    void flushiCloudReports();

    static IOSDataParserError errorCode(quint64 error) { return IOSDataParserError(error & 0xffffffffu); }
    // The one-bit data type of an error; 0 for the backup itself.
    static IOSDataType errorDataType(quint64 error);
    // How many items an error concerns; 0 when it does not count them.
    static quint32 errorCount(quint64 error) { return quint32(error >> 40); }

protected:
    WeakDelegate<IOSDataParserDelegate> m_delegate;
    std::atomic<bool> m_stopped {false};

private:
    struct Job;
    struct Private;
    void enqueue(std::function<void(Job &)> work);
    // Reads the backup at path, or, with path empty, the files of handed.
    void runBackupJob(Job &job, const QString &path, IOSDataType types, bool parseDeleted,
        const std::shared_ptr<const BackupIndex> &handed);
    void runFolderJob(Job &job, const QString &path, IOSDataType types, bool parseDeleted, bool voiceMemos);
    std::unique_ptr<Private> d;

    struct iCloudParse;
    std::shared_ptr<iCloudParse> m_iCloud;
    // Hands a type's current iCloud list to the delegate on the GUI thread.
    void reportiCloud(IOSDataType type);
    void deliveriCloudReport(const std::shared_ptr<iCloudParse> &state, IOSDataType type);
    IOSItemList iCloudItemsOfType(IOSDataType type);

    bool m_deviceBackup = false;
    IOSDataType m_selectedDataType = IOSDataTypeAll;
    bool m_parseDeleted = true;
    QString m_backupPath;
};
