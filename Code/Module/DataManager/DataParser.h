#pragma once

#include "DataManager/IOSDataManagerDelegate.h"

#include "Handsetlink/IOSDevice.h"
#include "Sifterkit/IOSBaseItem.h"
#include "Sifterkit/IOSDataType.h"
#include "Foundation/WeakDelegate.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class DataParser;
class IOSDataManager;

// Reports of the device pipeline's parser object, on the GUI thread.
class DataParserDelegate
{
public:
    virtual ~DataParserDelegate() = default;
    virtual void dataParserDidStarted(DataParser *) { }
    virtual void dataParserProgressDidChanged(DataParser *, float /*progress*/) { }
    virtual void dataParserDidFetchedData(DataParser *, const IOSItemList & /*items*/, IOSDataType /*type*/)
    { }
    virtual void dataParserDidParseFinished(DataParser *, quint64 /*code*/) { }
};

// The parser object of one device scan from iOS 13: owns its orchestrator,
// feeds it the exported media, each backed-up file as it arrives and the
// (decrypted) call-history backup, and passes the orchestrator's reports on
// to its delegate (the results screen). The subclasses of the device module
// choose the order of the passes; this class makes none.
//
// Threads: lives on the GUI thread; addDeviceBackupFile may be called from
// the device framework's thread. The flags are atomics set from either side.
class DataParser : public QObject, public IOSDataManagerDelegate
{
    Q_OBJECT
public:
    // ParserStep: the pass now running.
    enum ParserStep : quint64 {
        ParserStepNone = 0,
        ParserStepSingle = 1,
        ParserStepCFS = 2,
        ParserStepRemaining = 3
    };

    DataParser(const IOSDevicePtr &device, qint32 backupCategory, QObject *parent = nullptr);
    ~DataParser() override;

    // Made with the object (on the GUI thread, so files handed over from the
    // framework's thread find it), with this object as its delegate.
    IOSDataManager *dataManager() const { return m_dataManager; }
    // The receiver is held weakly as a QObject and its interface.
    void setDelegate(QObject *object, DataParserDelegate *delegate);
    DataParserDelegate *delegate() const { return m_delegate.get(); }

    void addExportDataPath(const QString &folder);
    void addDeviceBackupFile(const QString &deviceFileName, const QString &localPath);
    void addDataFinished();
    void addCFSData(const QString &folder);
    virtual void startParse() { }
    void stopParse();
    // Ends the scan early: the delegate hears the end with 2.
    void parseFinished();

    bool isParsingData() const { return m_isParsingData.load(); }
    void setIsParsingData(bool on) { m_isParsingData.store(on); }
    bool isParsingStoped() const { return m_isParsingStoped.load(); }
    void setIsParsingStoped(bool on) { m_isParsingStoped.store(on); }
    bool cfsParseFinished() const { return m_cfsParseFinished.load(); }
    void setCfsParseFinished(bool on) { m_cfsParseFinished.store(on); }
    qint32 selectedCategory() const { return m_selectedCategory; }
    void setSelectedCategory(qint32 category) { m_selectedCategory = category; }
    IOSDevicePtr device() const { return m_device.lock(); }
    quint64 dataDisplaySource() const { return m_dataDisplaySource; }
    void setDataDisplaySource(quint64 source);
    quint64 parserStep() const { return m_parserStep.load(); }
    void setParserStep(quint64 step) { m_parserStep.store(step); }
    QString backupPath() const;
    void setBackupPath(const QString &path);
    QString cfsBackupPath() const;
    void setCfsBackupPath(const QString &path);
    // The working folder the device's exported media go into (below a folder
    // named by its serial number); the device module hands it in.
    QString workFolder() const;
    void setWorkFolder(const QString &folder);

protected:
    void log(const QString &text) const;
    // Reports to the delegate (GUI thread).
    void reportProgress(float progress);
    void reportFetched(const IOSItemList &items, IOSDataType type);
    void reportFinished(quint64 code);

private:
    std::weak_ptr<IOSDevice> m_device;
    qint32 m_selectedCategory = 0;
    quint64 m_dataDisplaySource = 1;
    std::atomic<bool> m_isParsingData {false};
    std::atomic<bool> m_isParsingStoped {false};
    std::atomic<bool> m_cfsParseFinished {false};
    std::atomic<quint64> m_parserStep {ParserStepNone};
    mutable QMutex m_pathLock;
    QString m_backupPath;
    QString m_cfsBackupPath;
    QString m_workFolder;
    WeakDelegate<DataParserDelegate> m_delegate;
    IOSDataManager *m_dataManager = nullptr;
};
