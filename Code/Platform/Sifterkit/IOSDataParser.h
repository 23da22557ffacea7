#pragma once

#include "IOSBaseItem.h"
#include "IOSDataType.h"

#include <QObject>
#include <QString>
#include <atomic>

#include "WeakDelegate.h"

class IOSDataParser;

// Reports of the parser, on the parser's threads. Optional here: the default
// bodies do nothing.
class IOSDataParserDelegate
{
public:
    virtual ~IOSDataParserDelegate() = default;
    virtual void dataParserBackupBegin(IOSDataParser *, const QString & /*path*/) {}
    virtual void backupDidReadyBegined(IOSDataParser *) {}
    virtual void backupDidReadyCompleted(IOSDataParser *) {}
    virtual void dataParserBackupProgress(IOSDataParser *, float /*progress*/) {}
    virtual void dataParserBackupFinished(IOSDataParser *, qint32 /*result*/, qint32 /*errorCode*/) {}
    virtual void dataParseDidBegined(IOSDataParser *) {}
    virtual void dataParserParseProgress(IOSDataParser *, float /*progress*/) {}
    virtual void dataParserDidFetchedData(IOSDataParser *, const IOSItemList & /*items*/, IOSDataType /*type*/) {}
    virtual void dataParserDidParseError(IOSDataParser *, quint64 /*error*/) {}
    virtual void dataParserDidParseFinished(IOSDataParser *, quint64 /*code*/) {}
};

// The one shared parser. Set up before each start, then started with one of
// the start operations; it reports through its delegate on its own threads and
// sends exactly one end report per start. Operations are virtual so tests can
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

    template<typename T>
    void setDelegate(T *delegate) { m_delegate.set(delegate); }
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

protected:
    WeakDelegate<IOSDataParserDelegate> m_delegate;
    std::atomic<bool> m_stopped{false};

private:
    bool m_deviceBackup = false;
    IOSDataType m_selectedDataType = IOSDataTypeAll;
    bool m_parseDeleted = true;
    QString m_backupPath;
};
