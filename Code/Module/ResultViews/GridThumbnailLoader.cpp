#include "GridThumbnailLoader.h"

#include "AppShared/GlobalFunction.h"
#include "DataManager/ExportPath.h"

#include "Sifterkit/IOSAppFileItem.h"
#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSPhotoItem.h"
#include "Sifterkit/IOSiCloudDiskItem.h"
#include "Foundation/Dispatch.h"

#include <QBuffer>
#include <QCache>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QSaveFile>
#include <QSet>

#include <cmath>

namespace {

constexpr qint64 kDefaultCacheBound = 48ll * 1024 * 1024;

// Scaled thumbnails of every grid, least recently used out.
struct MemoryCache
{
    QMutex mutex;
    QCache<QString, QImage> images {kDefaultCacheBound};
};

MemoryCache &memoryCache()
{
    static MemoryCache cache;
    return cache;
}

// The file names handed out in the thumbnail folder, shared by every grid.
struct ThumbnailNames
{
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

} // namespace

struct GridThumbnailLoader::Shared
{
    mutable QMutex mutex;
    bool alive = true;
    QSet<const IOSBaseItem *> visible;
    QSet<const IOSBaseItem *> inFlight;
    qreal devicePixelRatio = 1.0;
};

GridThumbnailLoader::GridThumbnailLoader(int side, Naming naming, QObject *parent)
    : QObject(parent)
    , m_side(side)
    , m_naming(naming)
    , m_shared(std::make_shared<Shared>())
    , m_queue(std::make_unique<DispatchQueue>(QStringLiteral("com.backuplist.loadThumbnael"), 1))
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        m_shared->devicePixelRatio = std::max<qreal>(1.0, app->devicePixelRatio());
}

GridThumbnailLoader::~GridThumbnailLoader()
{
    {
        QMutexLocker locker(&m_shared->mutex);
        m_shared->alive = false;
    }
    m_queue->cancelPending();
    m_queue.reset(); // waits for the load that runs
}

void GridThumbnailLoader::setItemVisible(const IOSBaseItemPtr &item, bool visible)
{
    if (!item)
        return;
    if (auto photo = item_cast<IOSPhotoItem>(item)) {
        photo->setVisible(visible);
        return;
    }
    if (auto attachment = item_cast<IOSAttachmentItem>(item)) {
        attachment->setVisible(visible);
        return;
    }
    QMutexLocker locker(&m_shared->mutex);
    if (visible)
        m_shared->visible.insert(item.get());
    else
        m_shared->visible.remove(item.get());
}

bool GridThumbnailLoader::isItemVisible(const IOSBaseItemPtr &item) const
{
    if (auto photo = item_cast<IOSPhotoItem>(item))
        return photo->isVisible();
    if (auto attachment = item_cast<IOSAttachmentItem>(item))
        return attachment->isVisible();
    QMutexLocker locker(&m_shared->mutex);
    return m_shared->visible.contains(item.get());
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
    const QImage covering
        = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const int x = (covering.width() - side) / 2;
    const int y = (covering.height() - side) / 2;
    return covering.copy(x, y, side, side).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

qint64 GridThumbnailLoader::cacheBytes()
{
    MemoryCache &cache = memoryCache();
    QMutexLocker locker(&cache.mutex);
    return cache.images.totalCost();
}

qint64 GridThumbnailLoader::cacheBound()
{
    MemoryCache &cache = memoryCache();
    QMutexLocker locker(&cache.mutex);
    return cache.images.maxCost();
}

void GridThumbnailLoader::setCacheBound(qint64 bytes)
{
    MemoryCache &cache = memoryCache();
    QMutexLocker locker(&cache.mutex);
    cache.images.setMaxCost(std::max<qint64>(0, bytes));
}

void GridThumbnailLoader::clearCache()
{
    MemoryCache &cache = memoryCache();
    QMutexLocker locker(&cache.mutex);
    cache.images.clear();
}

QString GridThumbnailLoader::cacheKey(const IOSBaseItemPtr &item) const
{
    // The file the picture comes from names it; an item without one is not
    // cached (its in-memory thumbnail is its own).
    QStringList sources = sourceCandidates(item);
    if (sources.isEmpty())
        return QString();
    return sources.first() + QLatin1Char('#') + QString::number(m_side);
}

QImage GridThumbnailLoader::cachedImage(const IOSBaseItemPtr &item) const
{
    if (!item)
        return QImage();
    const QString key = cacheKey(item);
    if (key.isEmpty())
        return QImage();
    MemoryCache &cache = memoryCache();
    QMutexLocker locker(&cache.mutex);
    const QImage *image = cache.images.object(key);
    return image ? *image : QImage();
}

void GridThumbnailLoader::requestThumbnail(const IOSBaseItemPtr &item)
{
    if (!item)
        return;
    {
        QMutexLocker locker(&m_shared->mutex);
        if (m_shared->inFlight.contains(item.get()))
            return;
        m_shared->inFlight.insert(item.get());
    }
    ++m_pending;
    m_queue->async([this, shared = m_shared, item] {
        bool alive;
        {
            QMutexLocker locker(&shared->mutex);
            alive = shared->alive;
        }
        // The loader waits for a running load before it goes, so this is valid.
        if (alive)
            runLoad(item);
        QMutexLocker locker(&shared->mutex);
        shared->inFlight.remove(item.get());
        if (alive)
            --m_pending;
    });
}

void GridThumbnailLoader::runLoad(const IOSBaseItemPtr &item)
{
    if (!isItemVisible(item)) {
        ++m_dropped;
        return;
    }
    const qreal dpr = m_shared->devicePixelRatio;
    const int pixels = int(std::lround(m_side * dpr));
    const QString key = cacheKey(item);
    QImage image;
    if (!key.isEmpty()) {
        MemoryCache &cache = memoryCache();
        QMutexLocker locker(&cache.mutex);
        if (const QImage *cached = cache.images.object(key))
            image = *cached;
    }
    if (image.isNull()) {
        const QString written = resolvedThumbPath(item);
        if (isFile(written)) {
            image = QImageReader(written).read();
            if (!image.isNull() && image.size() != QSize(pixels, pixels))
                image = squareThumbnail(image, pixels);
        }
    }
    if (image.isNull()) {
        QImage source = inMemoryThumb(item);
        if (source.isNull()) {
            for (const QString &path : sourceCandidates(item)) {
                if (!isFile(path))
                    continue;
                source = decodeCovering(path, pixels);
                if (!source.isNull())
                    break;
            }
        }
        if (!source.isNull()) {
            image = squareThumbnail(source, pixels);
            ++m_decoded;
            // Keep it as a small file, so that the next run of this grid reads
            // 120 points instead of the full picture.
            // Only records that remember the file's path get one: for the
            // others it would be written again at every decode.
            QByteArray png;
            QBuffer buffer(&png);
            if (keepsThumbPath(item) && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG")) {
                QString name = ExportPath::safeFileName(itemName(item), QStringLiteral("thumbnail"));
                if (m_naming == Naming::PicAsPng)
                    name = ExportPath::replacePicExtension(name);
                ThumbnailNames &names = thumbnailNames();
                QMutexLocker locker(&names.mutex);
                const QString folder = thumbnailsFolder();
                if (!names.names || names.names->folder() != QDir::cleanPath(folder))
                    names.names = std::make_unique<ExportPath>(folder);
                if (names.names->ensureFolder()) {
                    const QString path = names.names->reserve(name, ExportPath::Naming::NumberedSuffix);
                    QSaveFile file(path);
                    if (!path.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(png) == png.size()
                        && file.commit()) {
                        setResolvedThumbPath(item, path);
                        ++m_written;
                    } else if (!path.isEmpty()) {
                        names.names->release(path);
                    }
                }
            }
        }
    }
    if (!image.isNull()) {
        image.setDevicePixelRatio(dpr);
        if (!key.isEmpty()) {
            MemoryCache &cache = memoryCache();
            QMutexLocker locker(&cache.mutex);
            if (!cache.images.contains(key))
                cache.images.insert(key, new QImage(image), image.sizeInBytes());
        }
    }
    Dispatch::toMain(nullptr, [this, shared = m_shared, item, image] {
        if (shared->alive)
            Q_EMIT thumbnailReady(item, image);
    });
}

void GridThumbnailLoader::waitForIdle()
{
    m_queue->waitForDone();
}
