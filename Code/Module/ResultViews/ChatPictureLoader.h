#pragma once

#include "Sifterkit/IOSBaseItem.h"

#include <QCache>
#include <QImage>
#include <QList>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class DispatchQueue;

// Pictures of the chat pane's bubbles that come from files: photos, videos,
// stickers, animations and the map of a shared place; with its own decoder,
// the pictures of the note and reminder panes too (PanePictures).
//
// The row delegate never reads a file: for a row it paints it asks here. The
// answer comes from a memory cache (bounded by bytes, least recently used
// out), else a load is queued on the loader's own queue, which runs one load
// at a time. A load drops out when the item's row is no longer on screen,
// else decodes the picture (reduced to what a bubble shows) and posts it to
// the GUI thread, where it enters the cache and pictureReady() is sent. The
// GUI thread never decodes.
class ChatPictureLoader : public QObject
{
    Q_OBJECT
public:
    // Reads the picture of an attachment; runs on the loader's worker.
    using Decoder = std::function<QImage(const IOSBaseItemPtr &attachment)>;

    explicit ChatPictureLoader(QObject *parent = nullptr);
    ~ChatPictureLoader() override;

    // The attachments whose rows are on screen; loads of others are dropped.
    void setVisibleItems(const QList<IOSBaseItemPtr> &attachments);
    bool isItemVisible(const IOSBaseItemPtr &attachment) const;

    // Whether the picture is known; picture is then set (null when the item
    // has no readable picture). GUI thread.
    bool cachedPicture(const IOSBaseItemPtr &attachment, QImage *picture) const;
    // Queues a load unless one is queued or the picture is known;
    // pictureReady follows. GUI thread.
    void requestPicture(const IOSBaseItemPtr &attachment);
    // Forgets every picture and drops the loads not delivered yet (another
    // conversation is shown).
    void clear();

    // Where pictures come from (KPMSizeManager::loadAttachmentPicture unless
    // set; tests count and hold loads with it).
    void setDecoder(Decoder decoder);

    qint64 cacheBytes() const { return m_cache.totalCost(); }
    qint64 cacheBound() const { return m_cache.maxCost(); }
    void setCacheBound(qint64 bytes);

    // Figures for tests and the measuring tool.
    qint64 decodedCount() const { return m_decoded.load(); }
    qint64 droppedCount() const { return m_dropped.load(); }
    // Waits until every queued load has run (tests, measuring tool).
    void waitForIdle();

Q_SIGNALS:
    // GUI thread: the picture of the attachment is now in the cache.
    void pictureReady(const IOSBaseItemPtr &attachment);

private:
    struct Shared;
    struct Entry
    {
        IOSBaseItemPtr item; // keeps the key's address from being reused
        QImage picture;
    };
    void deliver(const IOSBaseItemPtr &attachment, const QImage &picture, quint64 generation);

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<DispatchQueue> m_queue;
    QCache<const IOSBaseItem *, Entry> m_cache;
    std::atomic<qint64> m_decoded {0};
    std::atomic<qint64> m_dropped {0};
};
