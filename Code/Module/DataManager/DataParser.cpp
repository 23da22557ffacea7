#include "DataParser.h"

#include "DataManager/IOSDataManager.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/DeviceFolderName.h"

#include <QDir>

DataParser::DataParser(const IOSDevicePtr &device, qint32 backupCategory, QObject *parent)
    : QObject(parent)
    , m_device(device)
    , m_selectedCategory(backupCategory)
{
    m_dataManager = new IOSDataManager(this);
    m_dataManager->setDelegate(this, static_cast<IOSDataManagerDelegate *>(this));
    m_dataManager->setDataSource(DataDisplaySource(m_dataDisplaySource));
    log(QStringLiteral(">>> DataParser for %1, category 0x%2")
            .arg(device ? device->UDID() : QString())
            .arg(quint32(backupCategory), 0, 16));
}

DataParser::~DataParser()
{
    // The orchestrator stops and waits for its parser when it goes.
    delete m_dataManager;
    m_dataManager = nullptr;
}

void DataParser::log(const QString &text) const
{
    VXLog::shared()->writeData(text);
}

void DataParser::setDelegate(QObject *object, DataParserDelegate *delegate)
{
    m_delegate.set(object, delegate);
}

void DataParser::setDataDisplaySource(quint64 source)
{
    m_dataDisplaySource = source;
    m_dataManager->setDataSource(DataDisplaySource(source));
}

QString DataParser::backupPath() const
{
    QMutexLocker locker(&m_pathLock);
    return m_backupPath;
}

void DataParser::setBackupPath(const QString &path)
{
    QMutexLocker locker(&m_pathLock);
    m_backupPath = path;
}

QString DataParser::cfsBackupPath() const
{
    QMutexLocker locker(&m_pathLock);
    return m_cfsBackupPath;
}

void DataParser::setCfsBackupPath(const QString &path)
{
    QMutexLocker locker(&m_pathLock);
    m_cfsBackupPath = path;
}

QString DataParser::workFolder() const
{
    QMutexLocker locker(&m_pathLock);
    return m_workFolder;
}

void DataParser::setWorkFolder(const QString &folder)
{
    QMutexLocker locker(&m_pathLock);
    m_workFolder = folder;
}

void DataParser::addExportDataPath(const QString &folder)
{
    if (folder.isEmpty()) {
        log(QStringLiteral(">>> DataParser: no working folder, the exported media are not read"));
        return;
    }
    const IOSDevicePtr d = device();
    const QString serial = d ? d->serialNumber() : QString();
    // The export folder is named by the serial number; nothing else is read.
    if (!DeviceFolderName::isSafe(serial)) {
        log(QStringLiteral(">>> DataParser: no usable serial number, the exported media are not read"));
        return;
    }
    m_openJobs += m_dataManager->startParseExportDataWithBackupPath(QDir(folder).filePath(serial));
}

void DataParser::addDeviceBackupFile(const QString &deviceFileName, const QString &localPath)
{
    m_dataManager->parseDeviceFile(deviceFileName, localPath);
}

void DataParser::addDataFinished()
{
    m_awaitingBackup = false;
    ++m_openJobs;
    m_dataManager->parseDeviceFileFinished(backupPath());
}

void DataParser::addCFSData(const QString &folder)
{
    setCfsBackupPath(folder);
}

void DataParser::startBackupPass()
{
    m_awaitingBackup = true;
    m_dataManager->startBackupAndParse(device(), QString(), selectedCategory());
}

bool DataParser::startCFSPass(const QString &folder)
{
    if (!m_dataManager->startParseCFSDataWithBackupPath(folder))
        return false;
    ++m_openJobs;
    return true;
}

bool DataParser::passJobEnded(quint64 &code)
{
    m_openJobs = qMax(0, m_openJobs - 1);
    // A stop wins; a pass whose jobs all read nothing read nothing; one that
    // read something while another job failed completed with errors.
    if (!m_passHasCode)
        m_passCode = code;
    else if (m_passCode == 1 || code == 1)
        m_passCode = 1;
    else if (m_passCode != code)
        m_passCode = 3;
    m_passHasCode = true;
    if (m_openJobs > 0 || m_awaitingBackup)
        return false;
    setIsParsingData(false);
    code = m_passCode;
    m_passHasCode = false;
    if (m_finishReported)
        return false;
    if (m_endWhenIdle) {
        // The flow ended early while media were read: their outcome is the scan's.
        reportFinished(code);
        return false;
    }
    return true;
}

void DataParser::stopParse()
{
    m_stopAsked = true;
    m_isParsingStoped.store(true);
    if (m_isParsingData.load())
        m_dataManager->stopParse();
}

void DataParser::parseFinished()
{
    // No backup follows; the media already being read still report theirs.
    m_awaitingBackup = false;
    // A stopped orchestrator drops the jobs' reports: nothing to wait for.
    if (m_openJobs > 0 && !m_stopAsked && !m_dataManager->isCanceled()) {
        m_endWhenIdle = true;
        return;
    }
    reportFinished(2);
}

void DataParser::reportProgress(float progress)
{
    if (DataParserDelegate *d = m_delegate.get())
        d->dataParserProgressDidChanged(this, progress);
}

void DataParser::reportFetched(const IOSItemList &items, IOSDataType type)
{
    if (DataParserDelegate *d = m_delegate.get())
        d->dataParserDidFetchedData(this, items, type);
}

void DataParser::reportFinished(quint64 code)
{
    // One end a scan: a job's late report after the flow ended is not a second.
    if (m_finishReported)
        return;
    m_finishReported = true;
    if (DataParserDelegate *d = m_delegate.get())
        d->dataParserDidParseFinished(this, code);
}
