#include "LocaliCloudDataParser.h"

#include "Sifterkit/IOSiCloudDiskItem.h"
#include "Sifterkit/iCloudDiskFiles.h"
#include "Foundation/StandardPaths.h"

#include <QDirIterator>
#include <QFileInfo>

LocaliCloudDataParser *LocaliCloudDataParser::shared()
{
    static LocaliCloudDataParser *instance = new LocaliCloudDataParser;
    return instance;
}

QStringList LocaliCloudDataParser::kindFolderNames()
{
    return {QStringLiteral("Photo"), QStringLiteral("Video"), QStringLiteral("Audio"),
            QStringLiteral("Document"), QStringLiteral("Archive"), QStringLiteral("Other")};
}

IOSItemList LocaliCloudDataParser::filesIn(const QString &folder, int kind, bool fromAccount) const
{
    IOSItemList items;
    QDirIterator it(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        auto item = std::make_shared<IOSiCloudDiskItem>();
        item->setName(info.fileName());
        item->setPath(info.filePath());
        item->setExtension(info.suffix());
        item->setSize(info.size());
        item->setDate(info.lastModified());
        item->setType(kind >= 0 ? kind : iCloudDiskFiles::kindForExtension(info.suffix()));
        item->setIsiCloudDisk(fromAccount);
        item->setSelected(0);
        items.append(item);
    }
    return items;
}

void LocaliCloudDataParser::startParser()
{
    if (m_running.exchange(true))
        return;
    const QString folder = StandardPaths::home() + QStringLiteral("/Library/Mobile Documents");
    const IOSItemList items = QFileInfo(folder).isDir() ? filesIn(folder, -1, false) : IOSItemList();
    LocaliCloudDataParserDelegate *d = m_delegate.get();
    if (d && !items.isEmpty())
        d->localiCloudDataDidFetchedData(this, items, IOSDataTypeiCloudDisk);
    m_running.store(false);
    if (d)
        d->localiCloudDataDidParseFinished(this, 1);
}

void LocaliCloudDataParser::startParserBackupWithPath(const QString &path)
{
    if (m_running.exchange(true))
        return;
    const QString root = path + QStringLiteral("/iCloud Disk");
    const QStringList kinds = kindFolderNames();
    for (int kind = 0; kind < kinds.size(); ++kind) {
        for (const bool fromAccount : {false, true}) {
            const QString folder = root + QLatin1Char('/') + kinds.at(kind) + QLatin1Char('/')
                + (fromAccount ? QStringLiteral("iCloud") : QStringLiteral("Local"));
            if (!QFileInfo(folder).isDir())
                continue;
            const IOSItemList items = filesIn(folder, kind, fromAccount);
            if (LocaliCloudDataParserDelegate *d = m_delegate.get(); d && !items.isEmpty())
                d->localiCloudDataDidFetchedData(this, items, IOSDataTypeiCloudDisk);
        }
    }
    m_running.store(false);
}
