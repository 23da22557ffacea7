/*
 * Resolves image names to resource paths, then loads or draws the files at a requested pixel size.
 * A single process-wide Store holds the name index, the natural sizes and the finished pixmaps,
 * and its mutex covers each access to them. The public methods take the lock, look up the path
 * and, where pixels are needed, release it before rendering. The index is built at the first
 * lookup and again after clearCache().
 */
#include "ImageStore.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// All fields below are read and written with mutex held. Functions ending in Locked expect the
// caller to hold it and must not lock it themselves: QMutex is not recursive, so that would
// deadlock.
struct Store
{
    QMutex mutex;
    bool indexed = false;
    QHash<QString, QString> paths; // name (with or without extension) -> resource path
    QHash<QString, QSize> natural;
    QHash<QString, QPixmap> pixmaps;
};

Store &store()
{
    static Store s;
    return s;
}

bool isSvg(const QString &path)
{
    return path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
}

void indexLocked(Store &s)
{
    if (s.indexed)
        return;
    s.indexed = true;
    QDirIterator it(QStringLiteral(":/Images"), QDir::Files, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files.append(it.next());
    files.sort(); // the same name in two folders resolves the same way every run
    for (const QString &path : std::as_const(files)) {
        const QFileInfo fi(path);
        // A full file name found in two folders goes to the last path in sort order, because
        // insert() replaces the earlier entry.
        s.paths.insert(fi.fileName(), path);
        const QString base = fi.completeBaseName();
        auto existing = s.paths.constFind(base);
        // The bare name keeps its first path unless an SVG can displace a non-SVG. With a/x.png,
        // b/x.svg and c/x.svg, "x" starts at a/x.png, moves to b/x.svg and stays there.
        if (existing == s.paths.cend() || (!isSvg(existing.value()) && isSvg(path)))
            s.paths.insert(base, path);
    }
}

QString pathLocked(Store &s, const QString &name)
{
    indexLocked(s);
    return s.paths.value(name);
}

QSize naturalSizeLocked(Store &s, const QString &path)
{
    auto cached = s.natural.constFind(path);
    if (cached != s.natural.cend())
        return cached.value();
    QSize size;
    if (isSvg(path)) {
        QSvgRenderer renderer(path);
        if (renderer.isValid()) {
            const QRectF box = renderer.viewBoxF();
            size = box.isEmpty() ? renderer.defaultSize() : QSizeF(box.size()).toSize();
        }
    } else {
        size = QImageReader(path).size();
    }
    // An invalid size is stored too, so an unreadable file is not opened again at each query.
    s.natural.insert(path, size);
    return size;
}

// Keyed by path, so "home_n" and "home_n.svg" share an entry when they resolve to the same file. A
// 24 by 24 image at ratio 2 ends in "|24x24@2".
QString cacheKey(const QString &path, const QSize &size, qreal dpr)
{
    return path + QLatin1Char('|') + QString::number(size.width()) + QLatin1Char('x')
        + QString::number(size.height()) + QLatin1Char('@') + QString::number(dpr);
}

// Uses no shared state, so callers run it without the lock. The result is stretched to exactly
// pixelSize; proportions are not kept.
QImage render(const QString &path, const QSize &pixelSize)
{
    if (isSvg(path)) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid())
            return QImage();
        QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels, which would show wherever the SVG paints nothing.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        return image;
    }
    QImage image(path);
    if (!image.isNull() && image.size() != pixelSize)
        image = image.scaled(pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

bool ImageStore::exists(const QString &name)
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    return !pathLocked(s, name).isEmpty();
}

QSize ImageStore::naturalSize(const QString &name)
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    const QString path = pathLocked(s, name);
    return path.isEmpty() ? QSize() : naturalSizeLocked(s, path);
}

QPixmap ImageStore::pixmap(const QString &name, qreal devicePixelRatio)
{
    // An unknown name has an empty natural size, which the other overload turns into a null
    // pixmap.
    return pixmap(name, naturalSize(name), devicePixelRatio);
}

QPixmap ImageStore::pixmap(const QString &name, const QSize &size, qreal devicePixelRatio)
{
    if (size.isEmpty() || devicePixelRatio <= 0)
        return QPixmap();
    Store &s = store();
    QString path;
    QString key;
    {
        QMutexLocker lock(&s.mutex);
        path = pathLocked(s, name);
        if (path.isEmpty())
            return QPixmap();
        key = cacheKey(path, size, devicePixelRatio);
        auto cached = s.pixmaps.constFind(key);
        if (cached != s.pixmaps.cend())
            return cached.value();
    }
    // Rendering happens between two short locks, so other threads can look up images meanwhile. A
    // fractional size is rounded: 15 logical pixels at ratio 1.5 give 22.5, hence 23.
    const QSize pixels(qRound(size.width() * devicePixelRatio), qRound(size.height() * devicePixelRatio));
    QPixmap pm = QPixmap::fromImage(render(path, pixels));
    // A failed render is not cached, so the next call tries again.
    if (pm.isNull())
        return pm;
    pm.setDevicePixelRatio(devicePixelRatio);
    QMutexLocker lock(&s.mutex);
    s.pixmaps.insert(key, pm);
    return pm;
}

QImage ImageStore::image(const QString &name, const QSize &size, qreal devicePixelRatio)
{
    if (size.isEmpty() || devicePixelRatio <= 0)
        return QImage();
    QString path;
    {
        // The lock covers the path lookup only, letting worker threads render side by side.
        Store &s = store();
        QMutexLocker lock(&s.mutex);
        path = pathLocked(s, name);
    }
    if (path.isEmpty())
        return QImage();
    QImage img = render(
        path, QSize(qRound(size.width() * devicePixelRatio), qRound(size.height() * devicePixelRatio)));
    img.setDevicePixelRatio(devicePixelRatio);
    return img;
}

QIcon ImageStore::icon(const QString &name)
{
    QIcon icon;
    const QPixmap normal = pixmap(name, 1.0);
    if (normal.isNull())
        return icon;
    // Both pixmaps have the same logical size: a 24-pixel image is stored with 24 and with 48 real
    // pixels.
    icon.addPixmap(normal);
    icon.addPixmap(pixmap(name, 2.0));
    return icon;
}

void ImageStore::clearCache()
{
    Store &s = store();
    QMutexLocker lock(&s.mutex);
    s.pixmaps.clear();
    s.natural.clear();
    s.paths.clear();
    // Reset together with paths; otherwise the emptied index would count as complete and no name
    // would be found.
    s.indexed = false;
}
