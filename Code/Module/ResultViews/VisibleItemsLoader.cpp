#include "VisibleItemsLoader.h"

#include "Foundation/Dispatch.h"

#include <QMutexLocker>
#include <QSet>

#include <atomic>

namespace {

// Bytes of decoded pictures a loader keeps for painting when it has no
// shared cache (the chat pane's pictures come reduced to at most 600 pixels
// a side, so some forty of them).
constexpr qint64 kDefaultCacheBound = 64ll * 1024 * 1024;

// What a picture costs in the cache: its bytes, at least 1 KB for the entry.
qint64 costOf(const QImage &picture)
{
    return qMax<qint64>(1024, picture.sizeInBytes());
}

} // namespace

PictureCache::PictureCache(qint64 bound)
    : m_entries(qMax<qint64>(0, bound))
{ }

bool PictureCache::find(const QString &key, QImage *picture) const
{
    if (key.isEmpty())
        return false;
    QMutexLocker locker(&m_mutex);
    const Entry *entry = m_entries.object(key);
    if (!entry)
        return false;
    if (picture)
        *picture = entry->picture;
    return true;
}

void PictureCache::insert(const QString &key, const QImage &picture, const IOSBaseItemPtr &keep)
{
    if (key.isEmpty())
        return;
    QMutexLocker locker(&m_mutex);
    m_entries.insert(key, new Entry {picture, keep}, costOf(picture));
}

void PictureCache::clear()
{
    QMutexLocker locker(&m_mutex);
    m_entries.clear();
}

qint64 PictureCache::bytes() const
{
    QMutexLocker locker(&m_mutex);
    return m_entries.totalCost();
}

qint64 PictureCache::bound() const
{
    QMutexLocker locker(&m_mutex);
    return m_entries.maxCost();
}

void PictureCache::setBound(qint64 bytes)
{
    QMutexLocker locker(&m_mutex);
    m_entries.setMaxCost(qMax<qint64>(0, bytes));
}

// What the GUI thread and the worker both read, under the mutex.
struct VisibleItemsLoader::Shared
{
    mutable QMutex mutex;
    bool alive = true;
    // Whether the worker has a drain queued or running; it runs until the
    // queue is empty, so one at a time is enough.
    bool draining = false;
    QSet<const IOSBaseItem *> visible;
    // Items on screen whose load has not started, oldest request first.
    QList<IOSBaseItemPtr> queued;
    // Items whose load is queued or runs.
    QSet<const IOSBaseItem *> inFlight;
    // Raised by clear(): loads of an older generation are not delivered.
    quint64 generation = 0;
    Decoder decoder;
    CacheKey key;
    std::shared_ptr<PictureCache> cache;
    std::atomic<qint64> decoded {0};
    std::atomic<qint64> dropped {0};

    // The name of an item's picture in the cache.
    QString keyOf(const IOSBaseItemPtr &item) const
    {
        if (!item)
            return QString();
        if (key)
            return key(item);
        return QLatin1Char('@') + QString::number(quintptr(item.get()), 16);
    }

    // Takes the item's queued load out of the queue (mutex held).
    void unqueue(const IOSBaseItemPtr &item)
    {
        if (queued.removeOne(item)) {
            inFlight.remove(item.get());
            ++dropped;
        }
    }
};

VisibleItemsLoader::VisibleItemsLoader(const QString &queueName, Decoder decoder, QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
    , m_queue(std::make_unique<DispatchQueue>(queueName, 1))
{
    m_shared->decoder = std::move(decoder);
    m_shared->cache = std::make_shared<PictureCache>(kDefaultCacheBound);
}

VisibleItemsLoader::~VisibleItemsLoader()
{
    {
        QMutexLocker locker(&m_shared->mutex);
        m_shared->alive = false;
        m_shared->queued.clear();
    }
    m_queue->cancelPending();
    m_queue.reset(); // waits for the one load that runs
}

void VisibleItemsLoader::setVisibleItems(const QList<IOSBaseItemPtr> &items)
{
    QSet<const IOSBaseItem *> visible;
    visible.reserve(items.size());
    for (const IOSBaseItemPtr &item : items)
        visible.insert(item.get());
    QMutexLocker locker(&m_shared->mutex);
    m_shared->visible.swap(visible);
    const QList<IOSBaseItemPtr> queued = m_shared->queued;
    for (const IOSBaseItemPtr &item : queued) {
        if (!m_shared->visible.contains(item.get()))
            m_shared->unqueue(item);
    }
}

void VisibleItemsLoader::setItemVisible(const IOSBaseItemPtr &item, bool visible)
{
    if (!item)
        return;
    QMutexLocker locker(&m_shared->mutex);
    if (visible) {
        m_shared->visible.insert(item.get());
    } else {
        m_shared->visible.remove(item.get());
        m_shared->unqueue(item);
    }
}

bool VisibleItemsLoader::isItemVisible(const IOSBaseItemPtr &item) const
{
    QMutexLocker locker(&m_shared->mutex);
    return m_shared->visible.contains(item.get());
}

bool VisibleItemsLoader::cachedPicture(const IOSBaseItemPtr &item, QImage *picture) const
{
    // Only the GUI thread changes the key and the cache.
    return m_shared->cache->find(m_shared->keyOf(item), picture);
}

QImage VisibleItemsLoader::cachedImage(const IOSBaseItemPtr &item) const
{
    QImage picture;
    cachedPicture(item, &picture);
    return picture;
}

void VisibleItemsLoader::requestPicture(const IOSBaseItemPtr &item)
{
    if (!item || cachedPicture(item, nullptr))
        return;
    bool start = false;
    {
        QMutexLocker locker(&m_shared->mutex);
        if (!m_shared->alive || m_shared->inFlight.contains(item.get()))
            return;
        if (!m_shared->visible.contains(item.get())) {
            ++m_shared->dropped;
            return;
        }
        m_shared->inFlight.insert(item.get());
        m_shared->queued.append(item);
        start = !m_shared->draining;
        m_shared->draining = true;
    }
    if (start)
        m_queue->async([this] { drain(); });
}

// The worker: runs the queued loads one by one until none is left. The loader
// waits for a running drain before it goes, so this is valid while alive.
void VisibleItemsLoader::drain()
{
    Shared &shared = *m_shared;
    for (;;) {
        IOSBaseItemPtr item;
        Decoder decoder;
        std::shared_ptr<PictureCache> cache;
        QString key;
        quint64 generation;
        {
            QMutexLocker locker(&shared.mutex);
            if (!shared.alive || shared.queued.isEmpty()) {
                shared.draining = false;
                return;
            }
            item = shared.queued.takeFirst();
            decoder = shared.decoder;
            cache = shared.cache;
            key = shared.keyOf(item);
            generation = shared.generation;
        }
        // Another item of the same picture may have filled the cache.
        QImage picture;
        if (!cache->find(key, &picture)) {
            picture = decoder ? decoder(item) : QImage();
            ++shared.decoded;
            QMutexLocker locker(&shared.mutex);
            // A picture named after its file is kept only when it was read.
            if (shared.generation == generation && (!shared.key || !picture.isNull()))
                cache->insert(key, picture, shared.key ? IOSBaseItemPtr() : item);
        }
        {
            QMutexLocker locker(&shared.mutex);
            if (shared.generation == generation)
                shared.inFlight.remove(item.get());
        }
        Dispatch::toMain(this, [this, item, picture, generation] { deliver(item, picture, generation); });
    }
}

void VisibleItemsLoader::deliver(const IOSBaseItemPtr &item, const QImage &picture, quint64 generation)
{
    {
        QMutexLocker locker(&m_shared->mutex);
        if (m_shared->generation != generation || !m_shared->visible.contains(item.get()))
            return;
    }
    Q_EMIT pictureReady(item, picture);
}

void VisibleItemsLoader::clear()
{
    {
        QMutexLocker locker(&m_shared->mutex);
        ++m_shared->generation;
        m_shared->visible.clear();
        m_shared->queued.clear();
        m_shared->inFlight.clear();
    }
    m_shared->cache->clear();
}

void VisibleItemsLoader::setDecoder(Decoder decoder)
{
    QMutexLocker locker(&m_shared->mutex);
    m_shared->decoder = std::move(decoder);
}

void VisibleItemsLoader::setCache(std::shared_ptr<PictureCache> cache, CacheKey key)
{
    QMutexLocker locker(&m_shared->mutex);
    m_shared->cache = std::move(cache);
    m_shared->key = std::move(key);
}

PictureCache *VisibleItemsLoader::cache() const
{
    return m_shared->cache.get();
}

qint64 VisibleItemsLoader::decodedCount() const
{
    return m_shared->decoded.load();
}

qint64 VisibleItemsLoader::droppedCount() const
{
    return m_shared->dropped.load();
}

void VisibleItemsLoader::waitForIdle()
{
    m_queue->waitForDone();
}
