#pragma once

#include "Sifterkit/IOSBaseItem.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class DispatchQueue;

// Thumbnails of the picture grids (photo grid, attachment grid).
//
// A cell asks for the thumbnail of its item; the answer comes at once from a
// process-wide memory cache (scaled images, bounded by bytes, least recently
// used out), else a load is queued on the loader's own queue
// "com.backuplist.loadThumbnael", which runs one load at a time. A load:
// drops out when the item is no longer on screen; reads the item's cached
// thumbnail file when it has one, else decodes its picture (the in-memory
// thumbnail, the backup's thumbnail file or the full file), scales it once to
// the cell's square (centred, cut to fill) and writes it as PNG into
// "Thumbnails" under the per-user temporary root, under the item's name made
// one safe, unique file name; then posts the image to the GUI thread. The GUI
// thread never decodes.
class GridThumbnailLoader : public QObject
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
    ~GridThumbnailLoader() override;

    int side() const { return m_side; }

    // Marks whether the item's cell is on screen (the record's own flag when it
    // has one, else a flag kept here). Loads of items not on screen are dropped.
    void setItemVisible(const IOSBaseItemPtr &item, bool visible);
    bool isItemVisible(const IOSBaseItemPtr &item) const;

    // The cached image for the item, or a null image. GUI thread.
    QImage cachedImage(const IOSBaseItemPtr &item) const;
    // Queues a load unless the image is cached; thumbnailReady follows.
    void requestThumbnail(const IOSBaseItemPtr &item);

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
    static qint64 cacheBytes();
    static qint64 cacheBound();
    static void setCacheBound(qint64 bytes);
    static void clearCache();

    // Figures for tests and the measuring tool.
    qint64 decodedCount() const { return m_decoded.load(); }
    qint64 filesWritten() const { return m_written.load(); }
    qint64 droppedCount() const { return m_dropped.load(); }
    qint64 pendingCount() const { return m_pending.load(); }
    // Waits until every queued load has run (tests, measuring tool).
    void waitForIdle();

Q_SIGNALS:
    // GUI thread; image is null when the item has no readable picture.
    void thumbnailReady(const IOSBaseItemPtr &item, const QImage &image);

private:
    struct Shared;
    void runLoad(const IOSBaseItemPtr &item);
    QString cacheKey(const IOSBaseItemPtr &item) const;

    int m_side;
    Naming m_naming;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<DispatchQueue> m_queue;
    std::atomic<qint64> m_decoded {0};
    std::atomic<qint64> m_written {0};
    std::atomic<qint64> m_dropped {0};
    std::atomic<qint64> m_pending {0};
};
