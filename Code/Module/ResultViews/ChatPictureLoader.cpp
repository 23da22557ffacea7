/*
 * Decodes pictures on a worker while the cache stays on the GUI thread. requestPicture() notes the
 * item as in flight and queues a load; the worker checks under the mutex that it is still wanted,
 * decodes, and hands the result to deliver(), which fills the cache. An item has to be named in
 * setVisibleItems() before its load runs, or the load is dropped.
 */
#include "ChatPictureLoader.h"

#include "KPMSizeManager.h"

#include "Foundation/Dispatch.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace {

// Bytes of decoded pictures kept for painting (pictures come reduced to at
// most 600 pixels a side, so some forty of them).
constexpr qint64 kDefaultCacheBound = 64ll * 1024 * 1024;

} // namespace

// What the GUI thread and the worker both read, under the mutex.
struct ChatPictureLoader::Shared
{
    mutable QMutex mutex;
    bool alive = true;
    QSet<const IOSBaseItem *> visible;
    // Requested but not yet delivered or dropped; keeps repeated paints from queueing an item
    // twice.
    QSet<const IOSBaseItem *> inFlight;
    // Raised by clear(): loads of an older generation are not delivered.
    std::atomic<quint64> generation {0};
    Decoder decoder;
};

ChatPictureLoader::ChatPictureLoader(QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
    , m_queue(std::make_unique<DispatchQueue>(QStringLiteral("com.kovamir.chatPictures"), 1))
{
    m_cache.setMaxCost(kDefaultCacheBound);
}

ChatPictureLoader::~ChatPictureLoader()
{
    {
        // Locked only for the flag: the worker needs this mutex to finish, so holding it during
        // the wait below would deadlock.
        QMutexLocker locker(&m_shared->mutex);
        m_shared->alive = false;
    }
    m_queue->cancelPending();
    m_queue.reset(); // waits for the one load that runs
}

void ChatPictureLoader::setVisibleItems(const QList<IOSBaseItemPtr> &attachments)
{
    QSet<const IOSBaseItem *> visible;
    visible.reserve(attachments.size());
    for (const IOSBaseItemPtr &item : attachments)
        visible.insert(item.get());
    QMutexLocker locker(&m_shared->mutex);
    m_shared->visible.swap(visible);
}

bool ChatPictureLoader::isItemVisible(const IOSBaseItemPtr &attachment) const
{
    QMutexLocker locker(&m_shared->mutex);
    return m_shared->visible.contains(attachment.get());
}

bool ChatPictureLoader::cachedPicture(const IOSBaseItemPtr &attachment, QImage *picture) const
{
    const Entry *entry = attachment ? m_cache.object(attachment.get()) : nullptr;
    if (!entry)
        return false;
    if (picture)
        *picture = entry->picture;
    return true;
}

void ChatPictureLoader::requestPicture(const IOSBaseItemPtr &attachment)
{
    if (!attachment || m_cache.contains(attachment.get()))
        return;
    {
        QMutexLocker locker(&m_shared->mutex);
        if (m_shared->inFlight.contains(attachment.get()))
            return;
        m_shared->inFlight.insert(attachment.get());
    }
    const quint64 generation = m_shared->generation.load();
    // The bare this stays usable in the worker, counters included, because the destructor waits
    // for the queue before the members go.
    m_queue->async([this, shared = m_shared, attachment, generation] {
        Decoder decoder;
        bool run;
        {
            QMutexLocker locker(&shared->mutex);
            // The loader waits for a running load before it goes, so this is
            // valid while alive.
            run = shared->alive && shared->generation.load() == generation
                && shared->visible.contains(attachment.get());
            // Copied under the lock and called outside it, so a slow decode does not block the GUI
            // thread.
            decoder = shared->decoder;
            // Once out of the set, the item can be requested again when its row returns.
            if (!run)
                shared->inFlight.remove(attachment.get());
        }
        if (!run) {
            ++m_dropped;
            return;
        }
        const QImage picture
            = decoder ? decoder(attachment) : KPMSizeManager::loadAttachmentPicture(attachment);
        ++m_decoded;
        Dispatch::toMain(
            this, [this, attachment, picture, generation] { deliver(attachment, picture, generation); });
    });
}

void ChatPictureLoader::deliver(const IOSBaseItemPtr &attachment, const QImage &picture, quint64 generation)
{
    {
        QMutexLocker locker(&m_shared->mutex);
        m_shared->inFlight.remove(attachment.get());
    }
    // A load queued at generation 0 ends here if clear() has raised the number to 1 meanwhile.
    if (m_shared->generation.load() != generation)
        return;
    // An unreadable picture is stored too, as a null image, so that it is not loaded over and
    // over. Its 0 bytes are charged as 1024, while 600 by 600 pixels at 4 bytes each cost 1440000.
    m_cache.insert(
        attachment.get(), new Entry {attachment, picture}, qMax<qint64>(1024, picture.sizeInBytes()));
    Q_EMIT pictureReady(attachment);
}

void ChatPictureLoader::clear()
{
    m_shared->generation.fetch_add(1);
    m_queue->cancelPending();
    {
        QMutexLocker locker(&m_shared->mutex);
        m_shared->visible.clear();
        // Lets the same items be requested again at once, without waiting for stale loads.
        m_shared->inFlight.clear();
    }
    m_cache.clear();
}

void ChatPictureLoader::setDecoder(Decoder decoder)
{
    QMutexLocker locker(&m_shared->mutex);
    m_shared->decoder = std::move(decoder);
}

void ChatPictureLoader::setCacheBound(qint64 bytes)
{
    // A negative bound counts as 0; lowering the bound evicts entries at once.
    m_cache.setMaxCost(qMax<qint64>(0, bytes));
}

void ChatPictureLoader::waitForIdle()
{
    // Waits for the worker only; deliveries to the GUI thread may still be pending afterwards.
    m_queue->waitForDone();
}
