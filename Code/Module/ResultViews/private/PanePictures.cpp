/*
 * Gives a pane a picture for each attachment at once and reports later reads by position. show()
 * records the list and the data source, then takes each picture from the loader's cache or
 * requests it; the loader runs read() through the decoder, and pictureReady() turns its answer
 * into arrived().
 */
#include "PanePictures.h"

#include "DetailPaneParts.h"

#include "Sifterkit/IOSAttachmentItem.h"
#include "AppKit/ImageStore.h"

namespace {

// Pictures come reduced to this width: wider than either pane shows them.
constexpr int kMaxReadWidth = 1024;

} // namespace

PanePictures::PanePictures(QObject *parent)
    : QObject(parent)
    , m_dataSource(std::make_shared<std::atomic<quint64>>(0))
{
    // Captures the shared number instead of this, so a load can still read it after this object is
    // gone. The number is read when the load runs, not when it is requested.
    m_decoder = [source = m_dataSource](const IOSBaseItemPtr &item) {
        return read(item_cast<IOSAttachmentItem>(item), source->load());
    };
    m_loader = new VisibleItemsLoader(QStringLiteral("com.kovamir.panePictures"), m_decoder, this);
    connect(m_loader, &VisibleItemsLoader::pictureReady, this, &PanePictures::pictureReady);
}

QList<QImage> PanePictures::show(const QList<Attachment> &attachments, quint64 dataSource)
{
    m_shown = attachments;
    // Stored before the requests below, since their loads read it.
    m_dataSource->store(dataSource);
    QList<IOSBaseItemPtr> visible;
    for (const Attachment &attachment : attachments)
        visible.append(attachment);
    // Before any request: a load checks the list when it runs.
    m_loader->setVisibleItems(visible);
    QList<QImage> pictures;
    for (const Attachment &attachment : attachments) {
        QImage picture;
        if (!m_loader->cachedPicture(attachment, &picture)) {
            picture = standIn();
            m_loader->requestPicture(attachment);
        }
        pictures.append(picture);
    }
    return pictures;
}

QImage PanePictures::standIn()
{
    return ImageStore::image(QStringLiteral("message_Dphoto"), QSize(150, 150));
}

QImage PanePictures::read(const Attachment &attachment, quint64 dataSource)
{
    if (!attachment)
        return standIn();
    const QImage picture = DetailPaneParts::attachmentPicture(attachment, dataSource);
    // Only shrinks: 4000 × 3000 becomes 1024 × 768, while 800 wide stays as it is. A null picture
    // has width 0 and passes through null.
    return picture.width() > kMaxReadWidth ? picture.scaledToWidth(kMaxReadWidth, Qt::SmoothTransformation)
                                           : picture;
}

void PanePictures::pictureReady(const IOSBaseItemPtr &attachment, const QImage &picture)
{
    // Runs through the whole list without stopping, because an attachment shown at two places
    // needs a signal for each. One that has left m_shown matches nothing.
    for (int i = 0; i < m_shown.size(); ++i) {
        if (m_shown.at(i).get() == attachment.get())
            Q_EMIT arrived(i, picture);
    }
}
