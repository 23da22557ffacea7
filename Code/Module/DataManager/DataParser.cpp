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
    m_dataManager->startParseExportDataWithBackupPath(QDir(folder).filePath(serial));
}

void DataParser::addDeviceBackupFile(const QString &deviceFileName, const QString &localPath)
{
    m_dataManager->parseDeviceFile(deviceFileName, localPath);
}

void DataParser::addDataFinished()
{
    m_dataManager->parseDeviceFileFinished();
}

void DataParser::addCFSData(const QString &folder)
{
    setCfsBackupPath(folder);
}

void DataParser::stopParse()
{
    m_isParsingStoped.store(true);
    if (m_isParsingData.load())
        m_dataManager->stopParse();
}

void DataParser::parseFinished()
{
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
    if (DataParserDelegate *d = m_delegate.get())
        d->dataParserDidParseFinished(this, code);
}
