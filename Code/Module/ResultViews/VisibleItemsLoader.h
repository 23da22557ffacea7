#pragma once

#include "Sifterkit/IOSBaseItem.h"

#include <QCache>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class DispatchQueue;

// Pictures kept for painting, bounded by bytes, least recently used out.
// Thread-safe: the loader's worker fills it, the GUI thread reads it. One
// cache may serve several loaders (the picture grids share one).
class PictureCache
{
public:
    explicit PictureCache(qint64 bound);

    // Whether a picture is kept under key; picture is then set (null when the
    // item has no readable picture).
    bool find(const QString &key, QImage *picture) const;
    // keep: an item the entry holds on to, so that a key made from its
    // address cannot name another item while the entry lives.
    void insert(const QString &key, const QImage &picture, const IOSBaseItemPtr &keep = {});
    void clear();

    qint64 bytes() const;
    qint64 bound() const;
    void setBound(qint64 bytes);

private:
    struct Entry
    {
        QImage picture;
        IOSBaseItemPtr keep;
    };
    mutable QMutex m_mutex;
    QCache<QString, Entry> m_entries;
};

// The one loader of pictures for the items a view shows: the picture grids,
// the chat pane's bubbles and the note and reminder panes. What differs per
// view is handed in: the decoder (which file, what size, a thumbnail file on
// disk) and, for the grids, a cache shared by all of them with pictures named
// by their source file.
//
// The view says which items are on screen and asks for their pictures; the
// GUI thread never reads or decodes a file. A request is answered from the
// cache when it can be; else the item joins the queue of the loader's worker,
// which runs one load at a time, oldest request first. Only items on screen
// wait there: an item that leaves the screen (or was never on it) leaves the
// queue at once, so after a scroll or a jump the worker turns to the new
// screen without first passing over what the user scrolled by. A load puts
// the picture into the cache and posts it to the GUI thread; pictureReady()
// follows only while the item is still on screen (a picture for an item that
// left waits in the cache). clear() and the loader's end drop what is queued;
// a load that runs is let finish and its picture is not delivered.
class VisibleItemsLoader : public QObject
{
    Q_OBJECT
public:
    // Reads the picture of an item; runs on the loader's worker.
    using Decoder = std::function<QImage(const IOSBaseItemPtr &item)>;
    // Names the picture of an item in the cache; runs on either thread.
    // Empty: the item's picture is not kept.
    using CacheKey = std::function<QString(const IOSBaseItemPtr &item)>;

    // queueName: the worker's name; decoder: see setDecoder.
    VisibleItemsLoader(const QString &queueName, Decoder decoder, QObject *parent = nullptr);
    ~VisibleItemsLoader() override;

    // The items on screen, all at once or one by one. Queued loads of items
    // that are not among them are dropped.
    void setVisibleItems(const QList<IOSBaseItemPtr> &items);
    void setItemVisible(const IOSBaseItemPtr &item, bool visible);
    bool isItemVisible(const IOSBaseItemPtr &item) const;

    // Whether the picture is known; picture is then set (null when the item
    // has no readable picture). GUI thread.
    bool cachedPicture(const IOSBaseItemPtr &item, QImage *picture) const;
    // The known picture, or a null image.
    QImage cachedImage(const IOSBaseItemPtr &item) const;
    // Queues a load unless the picture is known, the item's load is queued or
    // runs, or the item is not on screen; pictureReady follows. GUI thread.
    void requestPicture(const IOSBaseItemPtr &item);
    // Forgets the items on screen and the cache's pictures and drops the
    // loads not delivered yet (the view shows something else).
    void clear();

    // Where pictures come from (tests count and hold loads with it).
    void setDecoder(Decoder decoder);
    // Keeps pictures in cache under key's names instead of the loader's own
    // cache under each item's identity. A picture named by key is kept only
    // when it could be read: its file may become readable later.
    void setCache(std::shared_ptr<PictureCache> cache, CacheKey key);
    PictureCache *cache() const;

    // Figures for tests and the measuring tools: loads run (the decoder
    // called) and loads dropped because their item was not on screen.
    qint64 decodedCount() const;
    qint64 droppedCount() const;
    // Waits until every queued load has run (tests, measuring tools).
    void waitForIdle();

Q_SIGNALS:
    // GUI thread: the picture of the item, now in the cache; the item is on
    // screen.
    void pictureReady(const IOSBaseItemPtr &item, const QImage &picture);

private:
    struct Shared;
    void drain();
    void deliver(const IOSBaseItemPtr &item, const QImage &picture, quint64 generation);

    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<DispatchQueue> m_queue;
};
