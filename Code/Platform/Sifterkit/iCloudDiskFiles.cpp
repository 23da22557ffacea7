#include "iCloudDiskFiles.h"

#include <QDateTime>
#include <QSet>

namespace iCloudDiskFiles {

int kindForExtension(const QString &extension)
{
    static const QSet<QString> pictures {
        "jpg", "jpeg", "png", "gif", "heic", "heif", "tif", "tiff", "bmp", "webp", "raw", "dng"};
    static const QSet<QString> videos {"mov", "mp4", "m4v", "avi", "mkv", "3gp", "wmv", "mpg", "mpeg"};
    static const QSet<QString> audios {
        "mp3", "m4a", "aac", "wav", "aiff", "aif", "flac", "caf", "amr", "ogg"};
    static const QSet<QString> documents {"pdf", "txt", "rtf", "doc", "docx", "xls", "xlsx", "ppt", "pptx",
        "pages", "numbers", "key", "csv", "html", "htm", "md", "json", "xml", "epub"};
    static const QSet<QString> archives {"zip", "rar", "7z", "gz", "tgz", "bz2", "xz", "tar", "dmg", "iso"};
    const QString ext = extension.toLower();
    if (pictures.contains(ext))
        return 0;
    if (videos.contains(ext))
        return 1;
    if (audios.contains(ext))
        return 2;
    if (documents.contains(ext))
        return 3;
    if (archives.contains(ext))
        return 4;
    return 5;
}

IOSiCloudDiskItemPtr itemWithDictionary(const QVariantMap &entry)
{
    auto item = std::make_shared<IOSiCloudDiskItem>();
    const QString extension = entry.value(QStringLiteral("extension")).toString();
    QString name = entry.value(QStringLiteral("name")).toString();
    if (!extension.isEmpty() && !name.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive))
        name += QLatin1Char('.') + extension;
    item->setName(name);
    item->setExtension(extension);
    item->setType(kindForExtension(extension));
    item->setSize(entry.value(QStringLiteral("size")).toLongLong());
    const QVariant date = entry.value(QStringLiteral("dateModified"));
    item->setDate(date.metaType().id() == QMetaType::QString
            ? QDateTime::fromString(date.toString(), Qt::ISODate)
            : QDateTime::fromMSecsSinceEpoch(date.toLongLong()));
    return item;
}

} // namespace iCloudDiskFiles
