#include "IOSAppFileItem.h"
#include "IOSBookItem.h"
#include "IOSDataParser.h"
#include "ParseContext.h"
#include "ParseUtil.h"

#include <QFileInfo>
#include <QSet>

// The files that apps keep in their containers (AppDomain-<bundle id> and
// their app groups), by kind of file, and the books of the Books app.

namespace {

const QSet<QString> kPhotoExtensions = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("heic"),
                                        QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("tif"), QStringLiteral("tiff"),
                                        QStringLiteral("webp")};
const QSet<QString> kVideoExtensions = {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"), QStringLiteral("avi"),
                                        QStringLiteral("3gp"), QStringLiteral("mkv")};
const QSet<QString> kAudioExtensions = {QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"), QStringLiteral("wav"),
                                        QStringLiteral("caf"), QStringLiteral("amr"), QStringLiteral("opus"), QStringLiteral("aiff"),
                                        QStringLiteral("flac")};
const QSet<QString> kDocumentExtensions = {QStringLiteral("pdf"), QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("xls"),
                                           QStringLiteral("xlsx"), QStringLiteral("ppt"), QStringLiteral("pptx"), QStringLiteral("txt"),
                                           QStringLiteral("rtf"), QStringLiteral("pages"), QStringLiteral("numbers"), QStringLiteral("key"),
                                           QStringLiteral("epub"), QStringLiteral("csv"), QStringLiteral("zip")};
const QSet<QString> kBookExtensions = {QStringLiteral("epub"), QStringLiteral("pdf"), QStringLiteral("ibooks")};

IOSDataType appFileType(const QString &extension)
{
    if (kPhotoExtensions.contains(extension))
        return IOSDataTypeAppPhoto;
    if (kVideoExtensions.contains(extension))
        return IOSDataTypeAppVideo;
    if (kAudioExtensions.contains(extension))
        return IOSDataTypeAppAudio;
    if (kDocumentExtensions.contains(extension))
        return IOSDataTypeAppDocument;
    return 0;
}

// The app a domain belongs to; empty for domains that are not an app's or
// whose files other readers present (chats, notes, the browser).
QString appOf(const QString &domain)
{
    QString app;
    if (domain.startsWith(QLatin1String("AppDomain-")))
        app = domain.mid(10);
    else if (domain.startsWith(QLatin1String("AppDomainGroup-")))
        app = domain.mid(15);
    else
        return QString();
    static const QStringList own = {QStringLiteral("net.whatsapp."), QStringLiteral("com.apple.notes"), QStringLiteral("com.apple.mobilesafari"),
                                    QStringLiteral("com.viber"), QStringLiteral("com.kik"), QStringLiteral("jp.naver.line"),
                                    QStringLiteral("com.tencent.xin")};
    for (const QString &prefix : own) {
        if (app.contains(prefix))
            return QString();
    }
    return app;
}

} // namespace

void Readers::appFiles(const ParseContext &context)
{
    IOSItemList photos, videos, audio, documents, books;
    const BackupIndex &backup = *context.backup;
    const auto &entries = backup.entries();
    qint64 row = 0;
    IOSDataType missing = 0; // types whose missing file was reported
    for (const BackupIndex::Entry &entry : entries) {
        if ((++row & 1023) == 0) {
            if (context.stopped())
                return;
            context.progress(float(row) / float(qMax<qint64>(1, entries.size())));
        }
        if (entry.flags != 1)
            continue;
        const QString extension = QFileInfo(entry.relativePath).suffix().toLower();
        const bool isBook = (entry.domain == QLatin1String("BooksDomain") || (entry.domain == QLatin1String("MediaDomain") && entry.relativePath.startsWith(QLatin1String("Books/"))))
            && kBookExtensions.contains(extension);
        const QString app = isBook ? QString() : appOf(entry.domain);
        const IOSDataType type = isBook ? IOSDataTypeBook : (app.isEmpty() ? 0 : appFileType(extension));
        if (type == 0 || !context.wants(type) || entry.relativePath.startsWith(QLatin1String("Library/Preferences/")))
            continue;
        const QString local = backup.localPath(entry);
        if (local.isEmpty()) {
            if (!(missing & type))
                context.error(type, IOSDataParserErrorFileMissing);
            missing |= type;
            continue;
        }
        qint64 size = -1, modified = 0, created = 0;
        backup.loadFileInfo(entry, &size, &modified, &created);
        if (size < 0)
            size = QFileInfo(local).size();
        const QString name = ParseUtil::safeFileName(QFileInfo(entry.relativePath).fileName(), entry.fileID);
        if (isBook) {
            auto book = std::make_shared<IOSBookItem>();
            book->setName(name);
            book->setSize(size);
            book->setStrSize(ParseUtil::displaySize(size));
            book->setLocalPath(local);
            book->setDevicePath(entry.relativePath);
            books.append(book);
            continue;
        }
        auto file = std::make_shared<IOSAppFileItem>();
        file->setName(name);
        file->setExtension(extension);
        file->setSize(size);
        file->setStrSize(ParseUtil::displaySize(size));
        if (modified > 0)
            file->setDate(ParseUtil::dateFromUnix(double(modified)));
        file->setLocalPath(local);
        file->setDevicePath(entry.relativePath);
        file->setAppDomain(app);
        if (type == IOSDataTypeAppPhoto) {
            file->setThumbPath(local);
            photos.append(file);
        } else if (type == IOSDataTypeAppVideo) {
            videos.append(file);
        } else if (type == IOSDataTypeAppAudio) {
            audio.append(file);
        } else {
            documents.append(file);
        }
    }
    context.items(IOSDataTypeAppPhoto, photos);
    context.items(IOSDataTypeAppVideo, videos);
    context.items(IOSDataTypeAppAudio, audio);
    context.items(IOSDataTypeAppDocument, documents);
    context.items(IOSDataTypeBook, books);
}
