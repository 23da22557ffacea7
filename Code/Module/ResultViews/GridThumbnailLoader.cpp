/*
 * Produces square thumbnails for the picture grids and keeps them both in memory and as small PNG
 * files. The constructor gives the base loader a decode function and a cache key function; the
 * decoder tries the item's kept thumbnail file, then its in-memory thumbnail, then each source
 * path in order. A newly made square is written to the thumbnail folder and its path stored on the
 * record, which makes the next load take the first route. The memory cache and the table of
 * reserved file names are shared by all loaders, the latter under a mutex.
 */
#include "GridThumbnailLoader.h"

#include "AppShared/GlobalFunction.h"
#include "DataManager/ExportPath.h"

#include "Sifterkit/IOSAppFileItem.h"
#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSPhotoItem.h"
#include "Sifterkit/IOSiCloudDiskItem.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>

#include <cmath>

namespace {

constexpr qint64 kDefaultCacheBound = 48ll * 1024 * 1024;

// The file names handed out in the thumbnail folder, shared by every grid.
struct ThumbnailNames
{
    // Held while names is replaced, used to reserve or release a name, and while the reserved file
    // is written.
    QMutex mutex;
    std::unique_ptr<ExportPath> names;
};

ThumbnailNames &thumbnailNames()
{
    static ThumbnailNames names;
    return names;
}

bool isFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// Decodes the picture at path at no more than what a square of side needs.
QImage decodeCovering(const QString &path, int side)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && full.width() > 0 && full.height() > 0) {
        // The larger ratio makes both sides reach the square. A 4000 by 3000 picture for side 240
        // gives max(0.06, 0.08) = 0.08 and is decoded at 320 by 240. Smaller pictures are not
        // enlarged here, and when the size can't be read from the header the picture is decoded in
        // full.
        const double scale = std::max(double(side) / full.width(), double(side) / full.height());
        if (scale < 1.0)
            reader.setScaledSize(QSize(std::max(side, int(std::ceil(full.width() * scale))),
                std::max(side, int(std::ceil(full.height() * scale)))));
    }
    return reader.read();
}

QString itemName(const IOSBaseItemPtr &item)
{
    if (auto photo = item_cast<IOSPhotoItem>(item))
        return photo->name();
    if (auto attachment = item_cast<IOSAttachmentItem>(item))
        return attachment->name();
    if (auto file = item_cast<IOSAppFileItem>(item))
        return file->name();
    if (auto drive = item_cast<IOSiCloudDiskItem>(item))
        return drive->name();
    return QString();
}

// Whether the record keeps the path of its thumbnail file (setResolvedThumbPath).
bool keepsThumbPath(const IOSBaseItemPtr &item)
{
    // These kinds have to match the ones setResolvedThumbPath() handles. A kind listed only here
    // would get a new file at each decode, because its path would be stored nowhere.
    return item_cast<IOSPhotoItem>(item) || item_cast<IOSAttachmentItem>(item)
        || item_cast<IOSAppFileItem>(item);
}

QImage inMemoryThumb(const IOSBaseItemPtr &item)
{
    if (auto photo = item_cast<IOSPhotoItem>(item))
        return photo->thumb();
    if (auto attachment = item_cast<IOSAttachmentItem>(item))
        return attachment->thumb();
    return QImage();
}

// Keeps the thumbnail as a small file, so that the next run of a grid reads
// it instead of the full picture, and tells the record where it is.
void writeThumbnailFile(const IOSBaseItemPtr &item, const QImage &image, GridThumbnailLoader::Naming naming,
    std::atomic<qint64> &written)
{
    // The PNG is encoded in memory before the lock is taken, so other workers wait only for the
    // naming and the disk write.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return;
    QString name = ExportPath::safeFileName(itemName(item), QStringLiteral("thumbnail"));
    if (naming == GridThumbnailLoader::Naming::PicAsPng)
        name = ExportPath::replacePicExtension(name);
    ThumbnailNames &names = thumbnailNames();
    QMutexLocker locker(&names.mutex);
    const QString folder = GridThumbnailLoader::thumbnailsFolder();
    // The name table belongs to one folder and is rebuilt when the thumbnail folder has changed.
    if (!names.names || names.names->folder() != QDir::cleanPath(folder))
        names.names = std::make_unique<ExportPath>(folder);
    if (!names.names->ensureFolder())
        return;
    const QString path = names.names->reserve(name, ExportPath::Naming::NumberedSuffix);
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves no
    // partial picture under the final path. The record learns the path only after the commit.
    QSaveFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(png) == png.size()
        && file.commit()) {
        GridThumbnailLoader::setResolvedThumbPath(item, path);
        ++written;
    } else if (!path.isEmpty()) {
        // Gives the name back so that a failed write does not use it up. The caller still returns
        // the decoded image.
        names.names->release(path);
    }
}

// The thumbnail of an item, pixels a side: from its thumbnail file when it
// has one, else decoded from its picture (then written as a file). Worker.
QImage readThumbnail(
    const IOSBaseItemPtr &item, int pixels, GridThumbnailLoader::Naming naming, std::atomic<qint64> &written)
{
    const QString kept = GridThumbnailLoader::resolvedThumbPath(item);
    if (isFile(kept)) {
        // A kept file that no longer decodes falls through to the sources below. One made for
        // another size is resized in memory, while the file itself stays as it is.
        QImage image = QImageReader(kept).read();
        if (!image.isNull() && image.size() != QSize(pixels, pixels))
            image = GridThumbnailLoader::squareThumbnail(image, pixels);
        if (!image.isNull())
            return image;
    }
    QImage source = inMemoryThumb(item);
    if (source.isNull()) {
        for (const QString &path : GridThumbnailLoader::sourceCandidates(item)) {
            if (!isFile(path))
                continue;
            // A path that is missing or can't be decoded passes the turn to the next candidate;
            // the first picture that decodes wins.
            source = decodeCovering(path, pixels);
            if (!source.isNull())
                break;
        }
    }
    if (source.isNull())
        return QImage();
    const QImage image = GridThumbnailLoader::squareThumbnail(source, pixels);
    // Only records that remember the file's path get one: for the others it
    // would be written again at every decode.
    if (keepsThumbPath(item))
        writeThumbnailFile(item, image, naming, written);
    return image;
}

} // namespace

GridThumbnailLoader::GridThumbnailLoader(int side, Naming naming, QObject *parent)
    : VisibleItemsLoader(QStringLiteral("com.backuplist.loadThumbnael"), Decoder(), parent)
    , m_side(side)
    , m_written(std::make_shared<std::atomic<qint64>>(0))
{
    qreal ratio = 1.0;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        ratio = std::max<qreal>(1.0, app->devicePixelRatio());
    // The square is made in device pixels: side 120 at ratio 1.5 gives 180. Tagging the result
    // with the same ratio makes it draw at 120 logical pixels again.
    const int pixels = int(std::lround(side * ratio));
    // The lambda captures values and a shared counter instead of this, so the decoder itself never
    // touches the loader object from a worker.
    setDecoder([pixels, ratio, naming, written = m_written](const IOSBaseItemPtr &item) {
        QImage image = readThumbnail(item, pixels, naming, *written);
        if (!image.isNull())
            image.setDevicePixelRatio(ratio);
        return image;
    });
    // The file the picture comes from names it; an item without one is not
    // cached (its in-memory thumbnail is its own).
    setCache(std::shared_ptr<PictureCache>(std::shared_ptr<PictureCache>(), sharedCache()),
        [side](const IOSBaseItemPtr &item) {
            // The key joins the first candidate path and the logical side, as in "/a/b.jpg#120",
            // so grids with different cell sizes don't share entries. The path is not checked for
            // existence here.
            const QStringList sources = sourceCandidates(item);
            return sources.isEmpty() ? QString() : sources.first() + QLatin1Char('#') + QString::number(side);
        });
}

QStringList GridThumbnailLoader::sourceCandidates(const IOSBaseItemPtr &item)
{
    QStringList paths;
    if (auto photo = item_cast<IOSPhotoItem>(item)) {
        // An edited photo shows its rendered version; a video only a thumbnail.
        paths << photo->thumbPath();
        if (!photo->isVideo())
            paths << (photo->isAdjustments() ? photo->adjusLocalPath() : QString()) << photo->localPath();
    } else if (auto attachment = item_cast<IOSAttachmentItem>(item)) {
        paths << attachment->thumbPath() << attachment->localPath();
    } else if (auto file = item_cast<IOSAppFileItem>(item)) {
        paths << file->localPath();
    } else if (auto drive = item_cast<IOSiCloudDiskItem>(item)) {
        paths << drive->path();
    }
    // Records return empty strings for paths they lack. Dropping them lets callers treat an empty
    // list as no source and first() as a real path.
    paths.removeAll(QString());
    return paths;
}

QString GridThumbnailLoader::resolvedThumbPath(const IOSBaseItemPtr &item)
{
    if (auto photo = item_cast<IOSPhotoItem>(item))
        return photo->resolveThumbPath();
    if (auto attachment = item_cast<IOSAttachmentItem>(item))
        return attachment->resolvedThumbPath();
    if (auto file = item_cast<IOSAppFileItem>(item))
        return file->resolvedThumbPath();
    // Other kinds get an empty path, which readThumbnail() takes as having no kept file.
    return QString();
}

void GridThumbnailLoader::setResolvedThumbPath(const IOSBaseItemPtr &item, const QString &path)
{
    if (auto photo = item_cast<IOSPhotoItem>(item))
        photo->setResolveThumbPath(path);
    else if (auto attachment = item_cast<IOSAttachmentItem>(item))
        attachment->setResolvedThumbPath(path);
    else if (auto file = item_cast<IOSAppFileItem>(item))
        file->setResolvedThumbPath(path);
}

QString GridThumbnailLoader::thumbnailsFolder()
{
    return GlobalFunction::getTempDir() + QStringLiteral("/Thumbnails");
}

QImage GridThumbnailLoader::squareThumbnail(const QImage &image, int side)
{
    if (image.isNull() || side <= 0)
        return QImage();
    // A 400 by 300 image for side 120 is scaled to 160 by 120, then cut from x = 20, losing 20
    // pixels on the left and right. Smaller images are enlarged.
    const QImage covering
        = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const int x = (covering.width() - side) / 2;
    const int y = (covering.height() - side) / 2;
    // The conversion to premultiplied ARGB gives a format that QPainter draws quickly, so the work
    // is done once here and not at each paint.
    return covering.copy(x, y, side, side).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

PictureCache *GridThumbnailLoader::sharedCache()
{
    static PictureCache cache(kDefaultCacheBound);
    return &cache;
}
