#pragma once

#include "VisibleItemsLoader.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

// Thumbnails of the picture grids (photo grid, attachment grid): the
// visible-items loader with the grids' reader and the grids' cache.
//
// The memory cache is one for every grid (scaled images, bounded by bytes,
// least recently used out), each picture named by the file it comes from and
// the square's size. The loads run on the grid's queue
// "com.backuplist.loadThumbnael". A load reads the item's cached thumbnail
// file when it has one, else decodes its picture (the in-memory thumbnail,
// the backup's thumbnail file or the full file), scales it once to the cell's
// square (centred, cut to fill) and writes it as PNG into "Thumbnails" under
// the per-user temporary root, under the item's name made one safe, unique
// file name.
class GridThumbnailLoader : public VisibleItemsLoader
{
    Q_OBJECT
public:
    enum class Naming {
        // The item's name as it is.
        KeepName,
        // A final ".pic" becomes ".png".
        PicAsPng,
    };

    // side: the square's edge in logical pixels.
    explicit GridThumbnailLoader(int side, Naming naming = Naming::KeepName, QObject *parent = nullptr);

    int side() const { return m_side; }

    // The file a picture is decoded from, in the order tried; empty when the
    // item has none it can read (a video without a thumbnail file).
    static QStringList sourceCandidates(const IOSBaseItemPtr &item);
    // The cached thumbnail file the record remembers, and its store.
    static QString resolvedThumbPath(const IOSBaseItemPtr &item);
    static void setResolvedThumbPath(const IOSBaseItemPtr &item, const QString &path);
    // The folder of the thumbnail files: "Thumbnails" under the temporary root.
    static QString thumbnailsFolder();
    // The picture scaled to cover a square of side and cut to it, centred.
    static QImage squareThumbnail(const QImage &image, int side);

    // The memory cache, shared by every grid.
    static PictureCache *sharedCache();

    // Thumbnail files written (tests and the measuring tool).
    qint64 filesWritten() const { return m_written->load(); }

private:
    int m_side;
    std::shared_ptr<std::atomic<qint64>> m_written;
};
