#pragma once

#include "../VisibleItemsLoader.h"

#include <QImage>
#include <QList>
#include <QObject>

#include <atomic>
#include <memory>

class IOSAttachmentItem;

// The pictures of the attachments a note or reminder pane shows, read by the
// visible-items loader on its worker: the GUI thread never reads or decodes an
// attachment file (nor copies one from the device).
//
// The pane hands over the attachments of the item it shows and gets a
// picture for each at once: the known one, else the stand-in photo. Each
// picture read later is reported by arrived() with its place in that list.
// Showing another item drops the loads of the one before; a picture of an
// item no longer shown is never reported.
class PanePictures : public QObject
{
    Q_OBJECT
public:
    using Attachment = std::shared_ptr<IOSAttachmentItem>;

    explicit PanePictures(QObject *parent = nullptr);

    // The attachments of the item now shown, read from dataSource; returns
    // the picture to show now for each, in order.
    QList<QImage> show(const QList<Attachment> &attachments, quint64 dataSource);
    // Nothing is shown (the pane shows an item without attachments).
    void clear() { show({}, 0); }

    // The picture shown while an attachment's own one is read.
    static QImage standIn();
    // Reads the picture of an attachment as the panes show it (worker).
    static QImage read(const Attachment &attachment, quint64 dataSource);

    VisibleItemsLoader *loader() const { return m_loader; }
    // The decoder the loader runs (tests wrap it to hold or watch loads).
    VisibleItemsLoader::Decoder decoder() const { return m_decoder; }

Q_SIGNALS:
    // GUI thread: the picture of the index-th attachment of show() is read.
    void arrived(int index, const QImage &picture);

private:
    void pictureReady(const IOSBaseItemPtr &attachment, const QImage &picture);

    VisibleItemsLoader *m_loader = nullptr;
    VisibleItemsLoader::Decoder m_decoder;
    std::shared_ptr<std::atomic<quint64>> m_dataSource;
    QList<Attachment> m_shown;
};
