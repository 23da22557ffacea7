#pragma once

#include "DataDisplaySource.h"
#include "IOSBaseModel.h"
#include "IOSDataManagerDelegate.h"

#include "iCloudClient/LocaliCloudDataParserDelegate.h"

#include "Handsetlink/IOSDevice.h"
#include "Sifterkit/IOSDataParser.h"
#include "Foundation/WeakDelegate.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// Runs one scan at a time for its owner: configures the shared parser, turns
// its reports (posted by the parser to the GUI thread) into model changes, and
// reports progress, fetched items and the end to its delegate on the GUI
// thread. Owns one model per data type for its whole life; destroying it stops
// its scan and waits until the parser's worker has left it.
class IOSDataManager : public QObject, public IOSDataParserDelegate, public LocaliCloudDataParserDelegate
{
    Q_OBJECT
public:
    explicit IOSDataManager(QObject *parent = nullptr);
    ~IOSDataManager() override;

    // The model class that serves a type. Every type starts with the base
    // model; the per-type models are created here as they are written.
    static IOSBaseModel *makeModelForType(IOSDataType type, QObject *parent);

    // The 35 models in the order the results screen lists the types.
    QList<IOSBaseModel *> dataModels() const;
    // The model of one type bit, or nullptr when the bit was not chosen for
    // the scan or no model has exactly that type.
    IOSBaseModel *modelForType(IOSDataType type) const;

    IOSBaseModel *contactModel() const { return model(IOSDataTypeContact); }
    IOSBaseModel *smsModel() const { return model(IOSDataTypeSMS); }
    IOSBaseModel *smsAttachmentModel() const { return model(IOSDataTypeSMSAttachment); }
    IOSBaseModel *callHistoryModel() const { return model(IOSDataTypeCallHistory); }
    IOSBaseModel *facetimeModel() const { return model(IOSDataTypeFaceTime); }
    IOSBaseModel *voiceMailModel() const { return model(IOSDataTypeVoiceMail); }
    IOSBaseModel *noteModel() const { return model(IOSDataTypeNote); }
    IOSBaseModel *noteAttachmentModel() const { return model(IOSDataTypeNoteAttachment); }
    IOSBaseModel *reminderModel() const { return model(IOSDataTypeReminder); }
    IOSBaseModel *reminderAttachmentsModel() const { return model(IOSDataTypeReminderAttachment); }
    IOSBaseModel *calendarModel() const { return model(IOSDataTypeCalendar); }
    IOSBaseModel *calendarAttachmentsModel() const { return model(IOSDataTypeCalendarAttachment); }
    IOSBaseModel *voiceMemoModel() const { return model(IOSDataTypeVoiceMemo); }
    IOSBaseModel *safariBookmarkModel() const { return model(IOSDataTypeSafariBookmark); }
    IOSBaseModel *safariHisrotyModel() const { return model(IOSDataTypeSafariHistory); }
    IOSBaseModel *bookModel() const { return model(IOSDataTypeBook); }
    IOSBaseModel *appPhotoModel() const { return model(IOSDataTypeAppPhoto); }
    IOSBaseModel *appVideoModel() const { return model(IOSDataTypeAppVideo); }
    IOSBaseModel *appAudioModel() const { return model(IOSDataTypeAppAudio); }
    IOSBaseModel *appDocumentModel() const { return model(IOSDataTypeAppDocument); }
    IOSBaseModel *whatsappModel() const { return model(IOSDataTypeWhatsApp); }
    IOSBaseModel *whatsappAttachemntModel() const { return model(IOSDataTypeWhatsAppAttachment); }
    IOSBaseModel *viberCallHistoryModel() const { return model(IOSDataTypeViberCallHistory); }
    IOSBaseModel *viberModel() const { return model(IOSDataTypeViber); }
    IOSBaseModel *viberAttachmentModel() const { return model(IOSDataTypeViberAttachment); }
    IOSBaseModel *kikModel() const { return model(IOSDataTypeKik); }
    IOSBaseModel *kikAttachmentModel() const { return model(IOSDataTypeKikAttachment); }
    IOSBaseModel *lineModel() const { return model(IOSDataTypeLine); }
    IOSBaseModel *lineAttachmentModel() const { return model(IOSDataTypeLineAttachment); }
    IOSBaseModel *weChatContactModel() const { return model(IOSDataTypeWeChatContact); }
    IOSBaseModel *weChatModel() const { return model(IOSDataTypeWeChat); }
    IOSBaseModel *weChatAttachmentModel() const { return model(IOSDataTypeWeChatAttachment); }
    IOSBaseModel *photoModel() const { return model(IOSDataTypePhoto); }
    IOSBaseModel *photoVideoModel() const { return model(IOSDataTypePhotoVideo); }
    IOSBaseModel *iCloudModel() const { return model(IOSDataTypeiCloudDisk); }

    // The receiver of the reports, held weakly; set on the GUI thread.
    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    void setDelegate(QObject *object, IOSDataManagerDelegate *delegate) { m_delegate.set(object, delegate); }
    IOSDataManagerDelegate *delegate() const { return m_delegate.get(); }

    DataDisplaySource dataSource() const { return m_dataSource.load(); }
    void setDataSource(DataDisplaySource source) { m_dataSource.store(source); }
    IOSDataType selectedDataType() const { return m_selectedDataType.load(); }
    void setSelectedDataType(IOSDataType types) { m_selectedDataType.store(types); }
    qint32 selectedVBackupType() const { return m_selectedVBackupType.load(); }
    void setSelectedVBackupType(qint32 category) { m_selectedVBackupType.store(category); }
    bool deviceBackup() const { return m_deviceBackup.load(); }
    void setDeviceBackup(bool on) { m_deviceBackup.store(on); }
    bool isParsing() const { return m_isParsing.load(); }
    QString version() const;
    void setVersion(const QString &version);

    // Local scans. Each start except the photo, voice-memo and export-folder
    // ones begins a new scan (clears the stop and sets isParsing) before the
    // parse is started, so an end that comes at once is never lost.
    void startBackupAndParse(const IOSDevicePtr &device, const QString &path, qint32 backupCategory);
    void parseDeviceFile(const QString &deviceFileName, const QString &localFileName);
    // The backup's files were all handed over: they are read; when none
    // could be named by domain (a real device names its files by their
    // hashed place only), the finished backup folder is read instead.
    void parseDeviceFileFinished(const QString &backupFolder);
    void startParseFullBackupWithPath(const QString &path);
    void startParseWithBackupPath(const QString &path);
    void startParseAppWithBackupPath(const QString &path);
    // False when the folder is not there (no pass starts, none ends).
    bool startParseCFSDataWithBackupPath(const QString &path);
    void startParsePhotoWithBackupPath(const QString &path);
    void startParseVoiceMemoWithBackupPath(const QString &path);
    // Returns how many passes it started (photos, voice memos), each ending
    // with its own report.
    int startParseExportDataWithBackupPath(const QString &path);
    // Ends the scan: nothing more is reported or stored for it.
    void stopParse();
    // The scan was stopped: its reports are dropped.
    bool isCanceled() const { return m_canceled.load(); }

    // iCloud roads (IOSDataManageriCloud.cpp): a download of the signed-in
    // account's data of the BackupCategory set and the scan of a saved
    // download.
    void startParseriCloudDataWithType(qint32 category);
    void startParseriCloudDataWithBackupPath(const QString &path);
    // The signed-in iCloud account, for the screens above the data layer:
    // its storage figures, the folder of the running download, keeping that
    // download as a saved one (returns its folder) and stopping its work.
    static QVariantMap iCloudStorageInfo();
    static QString iCloudTempBackupPath();
    static QString saveiCloudBackup();
    static void stopiCloud();
    // The Apple ID signed in, empty when none.
    static QString iCloudAccount();
    // Waits up to msecs until no iCloud task of this manager runs (tools, tests).
    bool waitForiCloudTask(int msecs) const;
    void localiCloudDataDidFetchedData(
        LocaliCloudDataParser *parser, const IOSItemList &items, IOSDataType type) override;
    void localiCloudDataDidParseFinished(LocaliCloudDataParser *parser, quint64 code) override;

    // "Product Version" of the folder's Info.plist; a null text when missing.
    static QString backupVersion(const QString &path);

    // Adds items to the model of the type instead of replacing them (the
    // iCloud Drive roads), then reports the model's whole list.
    void appendFetchedData(const IOSItemList &items, IOSDataType type);

    // Parser reports, on the GUI thread (a report from another thread is
    // handled there and posted on).
    void dataParserBackupBegin(IOSDataParser *parser, const QString &path) override;
    void backupDidReadyBegined(IOSDataParser *parser) override;
    void backupDidReadyCompleted(IOSDataParser *parser) override;
    void dataParserBackupProgress(IOSDataParser *parser, float progress) override;
    void dataParserBackupFinished(IOSDataParser *parser, qint32 result, qint32 errorCode) override;
    void dataParseDidBegined(IOSDataParser *parser) override;
    void dataParserParseProgress(IOSDataParser *parser, float progress) override;
    void dataParserDidFetchedData(IOSDataParser *parser, const IOSItemList &items, IOSDataType type) override;
    void dataParserDidParseError(IOSDataParser *parser, quint64 error) override;
    void dataParserDidParseFinished(IOSDataParser *parser, quint64 code) override;

protected:
    // Posts a report to the GUI thread. It is sent only when the delegate is
    // still there and, unless alwaysSend, the scan it belongs to was neither
    // stopped nor followed by another start in the meantime.
    void postReport(std::function<void(IOSDataManagerDelegate *)> send, bool alwaysSend = false);
    // Begins a scan and starts the parse while no stop can come in between:
    // clears the stop, sets isParsing and opens a new report generation
    // before start runs, so an end that comes at once is never lost.
    void beginScanAndStart(const std::function<void(IOSDataParser *)> &start);
    // The same, with the parse started on the global pool; a scan that was
    // stopped or replaced before the task runs never reaches the parser.
    void beginScanAndQueue(const std::function<void(IOSDataParser *)> &start);
    IOSDataParser *parser() const;

private:
    IOSBaseModel *model(IOSDataType type) const;
    void configureParser(
        IOSDataParser *parser, bool deviceBackup, bool setTypesAndDeleted, bool parseDeleted);
    bool parseDeletedForSource() const;

    struct iCloudTask;
    std::shared_ptr<iCloudTask> m_iCloudTask;
    quint64 beginiCloudScan();
    // Ends the reports of a running iCloud task, stops its download and waits
    // for the stop (the destructor).
    void finishiCloudTask();
    void runiCloudDownload(qint32 category, quint64 generation);
    // One step of the running iCloud download done: the progress moves on.
    void iCloudStepDone();
    bool iCloudKindQueries(qint32 category);
    // The reminder queries of a download; why(kind, ok) notes a failure.
    bool iCloudReminderQueries(const std::function<bool(qint32, bool)> &why);
    bool iCloudPhotoQuery(qint32 category);
    void iCloudDriveWalk(quint64 generation);
    void iCloudEnd(quint64 code, quint64 generation);

    QList<IOSBaseModel *> m_models;
    std::array<IOSBaseModel *, 64> m_modelByBit {};

    WeakDelegate<IOSDataManagerDelegate> m_delegate;
    std::atomic<DataDisplaySource> m_dataSource {0};
    std::atomic<IOSDataType> m_selectedDataType {0};
    std::atomic<qint32> m_selectedVBackupType {0};
    std::atomic<bool> m_deviceBackup {false};
    std::atomic<bool> m_isParsing {false};
    std::atomic<bool> m_canceled {false};
    // Shared with queued starts, which may run after this object is gone.
    struct ScanState
    {
        std::mutex startLock; // a start and a stop never interleave
        std::atomic<quint64> generation {0};
    };
    std::shared_ptr<ScanState> m_scan = std::make_shared<ScanState>();
    mutable QMutex m_versionLock;
    QString m_version;
};
