#pragma once

#include "Sifterkit/IOSBaseItem.h"
#include "Sifterkit/IOSDataType.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <utility>

class IOSDataManager;

// Files of an iCloud download that could not be fetched, by kind.
struct iCloudMissingFiles
{
    int contactPictures = 0;
    int photos = 0; // photos and videos
    int attachments = 0; // note, reminder and calendar attachments
    int driveFiles = 0; // iCloud Drive files
    // Chosen kinds that could not be downloaded (whole or in part): the
    // kind's BackupCategory bits and why, as an English sentence to localize.
    QList<std::pair<qint32, QString>> failedKinds;
    // Names of files that could not be downloaded (the first ones).
    QStringList fileNames;
    // Why files could not be downloaded: each reason once, as English
    // sentences to localize (iCloudLoginManager::resultText).
    QStringList fileReasons;
    int total() const
    {
        return contactPictures + photos + attachments + driveFiles + int(failedKinds.size());
    }
};

// Reports of a scan, always on the GUI thread. A receiver overrides the
// reports it handles; the others do nothing.
class IOSDataManagerDelegate
{
public:
    virtual ~IOSDataManagerDelegate() = default;
    // Parse progress, 0 to 1.
    virtual void dataManagerProgressDidChanged(IOSDataManager *, float /*progress*/) { }
    // The whole list now held by the model of that one type.
    virtual void dataManagerDidFetchedData(
        IOSDataManager *, const IOSItemList & /*items*/, IOSDataType /*type*/)
    { }
    // The end of the scan: the parser's code on local scans; 1 done or 3
    // failed on iCloud downloads.
    virtual void dataManagerDidParseFinished(IOSDataManager *, quint64 /*code*/) { }
    // An error report of the parser (its code, with the data type in the high
    // 32 bits), before the end of the scan; tools print these.
    virtual void dataManagerDidParseError(IOSDataManager *, quint64 /*error*/) { }
    // iCloud downloads only.
    virtual void dataManagerQueryStorageInfoEnd(IOSDataManager *) { }
    virtual void dataManagerAndNotEnoughSpaceDownload(IOSDataManager *, qint64 /*bytes*/) { }
    virtual void dataManagerDealQueryInfoFaild(IOSDataManager *) { }
    virtual void dataManagerTipNoNetwork(IOSDataManager *) { }
    // A download that ended with what arrived: the files that did not, sent
    // after the end of the scan.
    virtual void dataManagerFilesNotDownloaded(IOSDataManager *, const iCloudMissingFiles & /*missing*/) { }
};
