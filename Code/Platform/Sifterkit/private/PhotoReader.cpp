#include "IOSDataParser.h"
#include "IOSDataParserLoss.h"
#include "IOSPhotoItem.h"
#include "ParseContext.h"
#include "ParseUtil.h"

#include "Foundation/SqliteDatabase.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

const QString kDomain = QStringLiteral("CameraRollDomain");

struct AssetRow
{
    QDateTime date;
    bool isVideo = false;
    bool trashed = false;
    bool adjusted = false;
    double duration = 0;
};

bool isMediaExtension(QStringView extension, bool *video)
{
    // Compared in place, in any case: this runs for every file.
    static const char *const pictures[]
        = {"jpg", "jpeg", "png", "heic", "heif", "gif", "tif", "tiff", "dng", "bmp", "webp"};
    static const char *const videos[] = {"mov", "mp4", "m4v", "3gp", "avi"};
    auto among = [extension](const auto &names) {
        return std::any_of(std::begin(names), std::end(names), [extension](const char *name) {
            return extension.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0;
        });
    };
    *video = among(videos);
    return *video || among(pictures);
}

// Path pieces by plain search: these run for every photo, and QFileInfo or
// QString::section cost several times more.
QStringView lastComponent(QStringView path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QStringView parentPath(QStringView path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringView() : path.left(slash);
}

QStringView suffixOf(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QStringView() : name.mid(dot + 1);
}

// "Media/<directory>/<file name>" made in one piece (the names are almost
// always ASCII).
QString assetPath(QByteArrayView directory, QByteArrayView fileName)
{
    const auto ascii = [](QByteArrayView bytes) {
        return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    };
    if (!ascii(directory) || !ascii(fileName))
        return QStringLiteral("Media/") + QString::fromUtf8(directory) + QLatin1Char('/')
            + QString::fromUtf8(fileName);
    QString path;
    path.reserve(7 + directory.size() + fileName.size());
    path.append(QLatin1StringView("Media/"));
    path.append(QLatin1StringView(directory.data(), directory.size()));
    path.append(QLatin1Char('/'));
    path.append(QLatin1StringView(fileName.data(), fileName.size()));
    return path;
}

// Asset rows by "Media/<directory>/<file name>".
QHash<QString, AssetRow> readAssets(const ParseContext &context, bool *haveDatabase)
{
    QHash<QString, AssetRow> rows;
    *haveDatabase = false;
    if (!context.backup->find(kDomain, QStringLiteral("Media/PhotoData/Photos.sqlite")))
        return rows;
    SqliteDatabase db;
    if (!openBackupDatabase(
            context, db, kDomain, QStringLiteral("Media/PhotoData/Photos.sqlite"), IOSDataTypePhoto))
        return rows;
    // ZASSET from iOS 14, ZGENERICASSET before.
    const QString t
        = db.hasTable(QStringLiteral("ZASSET")) ? QStringLiteral("ZASSET") : QStringLiteral("ZGENERICASSET");
    if (!db.hasColumn(t, QStringLiteral("ZFILENAME")) || !db.hasColumn(t, QStringLiteral("ZDIRECTORY"))) {
        context.error(IOSDataTypePhoto, IOSDataParserErrorUnknownSchema);
        return rows;
    }
    *haveDatabase = true;
    const QString sql = QStringLiteral("SELECT ZDIRECTORY, ZFILENAME, %1, %2, %3, %4, %5 FROM %6")
                            .arg(db.columnOr(t, QStringLiteral("ZDATECREATED")),
                                db.columnOr(t, QStringLiteral("ZKIND"), QStringLiteral("0")),
                                db.columnOr(t, QStringLiteral("ZTRASHEDSTATE"), QStringLiteral("0")),
                                db.firstColumnOf(t,
                                    {QStringLiteral("ZHASADJUSTMENTS"), QStringLiteral("ZADJUSTMENTSSTATE")},
                                    QStringLiteral("0")),
                                db.columnOr(t, QStringLiteral("ZDURATION"), QStringLiteral("0")), t);
    SqliteQuery q(db, sql);
    while (q.step()) {
        AssetRow row;
        if (!q.isNull(2))
            row.date = ParseUtil::dateFrom2001(q.real(2));
        row.isVideo = q.int64(3) == 1;
        row.trashed = q.int64(4) != 0;
        row.adjusted = q.int64(5) != 0;
        row.duration = q.real(6);
        rows.insert(assetPath(q.utf8(0), q.utf8(1)), row);
    }
    if (q.failed())
        context.error(IOSDataTypePhoto, IOSDataParserErrorDatabaseCorrupt);
    return rows;
}

// The rendered edit of a photo, under Mutations/<folder>/<base name>/Adjustments/.
void findRender(
    const BackupIndex &backup, const BackupIndex::Entry &entry, const QString &name, IOSPhotoItem &item)
{
    const QString folder = entry.relativePath.mid(6).section(QLatin1Char('/'), 0, -2);
    const QString base = QFileInfo(name).completeBaseName();
    for (const char *render : {"FullSizeRender.jpg", "FullSizeRender.heic", "FullSizeRender.mov"}) {
        const QString relative = QStringLiteral("Media/PhotoData/Mutations/") + folder + QLatin1Char('/')
            + base + QStringLiteral("/Adjustments/") + QLatin1String(render);
        const QString renderLocal = backup.localPath(kDomain, relative);
        if (!renderLocal.isEmpty()) {
            item.setIsAdjustments(true);
            item.setAdjusLocalPath(renderLocal);
            item.setAdjusDevicePath(QStringLiteral("/var/mobile/") + relative);
            return;
        }
    }
}

// Thumbnails by the original's path: ".../Thumbnails/V2/DCIM/100APPLE/IMG_0001.JPG/5005.JPG".
QHash<QString, QString> readThumbnails(const BackupIndex &backup)
{
    QHash<QString, QString> thumbs;
    const QString thumbRoot = QStringLiteral("Media/PhotoData/Thumbnails/V2/");
    for (const BackupIndex::Entry *entry : backup.filesUnder(kDomain, thumbRoot)) {
        const QString original
            = QStringLiteral("Media/") + parentPath(QStringView(entry->relativePath).mid(thumbRoot.size()));
        if (!thumbs.contains(original)) {
            const QString local = backup.storedFile(*entry, nullptr);
            if (!local.isEmpty())
                thumbs.insert(original, local);
        }
    }
    return thumbs;
}

// The records of the DCIM files, photos and videos apart.
struct PhotoScan
{
    const ParseContext &context;
    const QHash<QString, AssetRow> &assets;
    bool haveDatabase = false;
    QHash<QString, QString> thumbs;
    // Album names repeat from photo to photo: one shared text each.
    QSet<QString> sharedTexts;
    IOSItemList photos, videos;
    // The records made, with the index of their file (their sizes come last).
    std::vector<std::pair<IOSPhotoItem *, qsizetype>> made;
    // Listed photos and videos whose file is not in the backup.
    quint32 missingPhotos = 0;
    quint32 missingVideos = 0;

    QString shared(const QString &text) { return *sharedTexts.insert(text); }

    void add(const BackupIndex::Entry &entry, qsizetype file)
    {
        const BackupIndex &backup = *context.backup;
        const QString name
            = ParseUtil::safeFileName(lastComponent(entry.relativePath).toString(), entry.fileID());
        bool video = false;
        if (!isMediaExtension(suffixOf(name), &video))
            return;
        // Listed, but its file is not a file of the backup (gone, or a pipe,
        // link, folder or device in its place): the record stays, without a
        // file, and the loss is counted and reported once per type.
        const QString local = backup.storedFile(entry, nullptr);
        qint64 deleted = 0;
        AssetRow row;
        auto found = assets.constFind(entry.relativePath);
        if (found != assets.constEnd()) {
            row = *found;
            video = row.isVideo || video;
            deleted = row.trashed ? 1 : 0;
        } else if (haveDatabase) {
            deleted = -1; // a file the library no longer lists
        }
        if (!context.keep(deleted))
            return;
        if (local.isEmpty())
            ++(video ? missingVideos : missingPhotos);
        qint64 modified = 0, created = 0;
        if (!row.date.isValid()) // the manifest record is only needed for a date
            backup.loadFileInfo(entry, nullptr, &modified, &created);
        auto item = std::make_shared<IOSPhotoItem>();
        item->setIsDeleted(deleted);
        item->setName(name);
        item->setIsVideo(video);
        QDateTime date = row.date;
        if (!date.isValid() && (created > 0 || modified > 0))
            date = ParseUtil::dateFromUnix(double(created > 0 ? created : modified));
        item->setDate(date);
        item->setGroupTitle(ParseUtil::displayDay(date));
        item->setDuration(row.duration);
        item->setLocalPath(local);
        item->setDevicePath(QStringLiteral("/var/mobile/") + entry.relativePath);
        item->setThumbPath(thumbs.value(entry.relativePath));
        item->setAlbumName(shared(lastComponent(parentPath(entry.relativePath)).toString()));
        if (row.adjusted)
            findRender(backup, entry, name, *item);
        made.emplace_back(item.get(), file);
        (video ? videos : photos).append(item);
    }
};

} // namespace

void Readers::photos(const ParseContext &context)
{
    const BackupIndex &backup = *context.backup;
    bool haveDatabase = false;
    // The backup folder is listed while the library is read.
    std::thread lister([&backup] { backup.prepareListing(); });
    const QHash<QString, AssetRow> assets = readAssets(context, &haveDatabase);
    lister.join();
    context.progress(0.3f);
    PhotoScan scan {context, assets, haveDatabase, readThumbnails(backup), {}, {}, {}, {}, 0, 0};

    const QList<const BackupIndex::Entry *> files = backup.filesUnder(kDomain, QStringLiteral("Media/DCIM/"));
    // The sizes come from the file system, one call per file: asked on a
    // thread of their own while the records are made, and set at the end.
    QList<qint64> sizes;
    std::thread sizer([&] { sizes = backup.storedSizes(files, context.isStopped); });
    scan.made.reserve(size_t(files.size()));
    bool stopped = false;
    for (qsizetype i = 0; i < files.size() && !stopped; ++i) {
        if (((i + 1) & 1023) == 0) {
            stopped = context.stopped();
            context.progress(0.3f + 0.7f * float(i + 1) / float(files.size()));
        }
        scan.add(*files.at(i), i);
    }
    sizer.join();
    if (stopped)
        return;
    for (const auto &[item, file] : scan.made)
        item->setSize(item->localPath().isEmpty() ? 0 : sizes.value(file, -1));
    // Damaged manifest records of camera-roll media are photos or videos
    // that cannot be read at all: counted with their type.
    quint32 damagedPhotos = 0, damagedVideos = 0;
    for (const BackupIndex::DamagedRecord &record :
        backup.takeDamaged(kDomain, QStringLiteral("Media/DCIM/"))) {
        bool video = false;
        isMediaExtension(suffixOf(record.relativePath), &video);
        ++(video ? damagedVideos : damagedPhotos);
    }
    const auto loss = [&](IOSDataType type, IOSDataParserError code, quint32 count) {
        if (count > 0)
            context.error(type, code, count);
    };
    loss(IOSDataTypePhoto, IOSDataParserErrorRecordDamaged, damagedPhotos);
    loss(IOSDataTypePhotoVideo, IOSDataParserErrorRecordDamaged, damagedVideos);
    loss(IOSDataTypePhoto, IOSDataParserErrorFileLost, scan.missingPhotos);
    loss(IOSDataTypePhotoVideo, IOSDataParserErrorFileLost, scan.missingVideos);
    context.items(IOSDataTypePhoto, scan.photos);
    context.items(IOSDataTypePhotoVideo, scan.videos);
}
