/*
 * Answers key lookups for a contact, joins an address into lines, and turns picture bytes into a
 * QImage only when the picture is first asked for. Each picture has its bytes, an image and a
 * decoded flag, read and changed together under m_guardMutex. Setting the bytes drops the image
 * and clears the flag; setting an image raises the flag, so the bytes are not decoded over it.
 */
#include "IOSContactItem.h"

#include <QMutexLocker>
#include <QStringList>

QVariant IOSContactItem::valueForKey(const QString &key) const
{
    // The two pictures are not in the field list, so they are answered by hand below; asking for
    // one may decode it.
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSContactItem)
    if (key == QLatin1StringView("image"))
        return QVariant::fromValue(image());
    if (key == QLatin1StringView("thumb"))
        return QVariant::fromValue(thumb());
    return IOSBaseItem::valueForKey(key);
}

QString IOSContactAddressInfo::fullAddress() const
{
    QStringList parts;
    for (const QString &part : {street(), city(), state(), zip(), country()}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QLatin1Char('\n'));
}

QImage IOSContactItem::image() const
{
    QMutexLocker locker(&m_guardMutex);
    if (!m_imageDecoded) {
        // Raised before the attempt, so bytes that cannot be decoded are tried once and not on
        // every call.
        m_imageDecoded = true;
        if (m_image.isNull() && !m_imageData.isEmpty())
            m_image = QImage::fromData(m_imageData);
    }
    return m_image;
}

void IOSContactItem::setImage(const QImage &image)
{
    QMutexLocker locker(&m_guardMutex);
    m_image = image;
    // This holds for a null image too: image() then stays null, whatever the bytes are, until
    // setImageData is called.
    m_imageDecoded = true;
}

QByteArray IOSContactItem::imageData() const
{
    QMutexLocker locker(&m_guardMutex);
    return m_imageData;
}

void IOSContactItem::setImageData(const QByteArray &data)
{
    QMutexLocker locker(&m_guardMutex);
    m_imageData = data;
    m_image = QImage();
    m_imageDecoded = false;
}

QImage IOSContactItem::thumb() const
{
    QMutexLocker locker(&m_guardMutex);
    if (!m_thumbDecoded) {
        m_thumbDecoded = true;
        if (m_thumb.isNull() && !m_thumbData.isEmpty())
            m_thumb = QImage::fromData(m_thumbData);
    }
    return m_thumb;
}

void IOSContactItem::setThumb(const QImage &image)
{
    QMutexLocker locker(&m_guardMutex);
    m_thumb = image;
    m_thumbDecoded = true;
}

QByteArray IOSContactItem::thumbData() const
{
    QMutexLocker locker(&m_guardMutex);
    return m_thumbData;
}

void IOSContactItem::setThumbData(const QByteArray &data)
{
    QMutexLocker locker(&m_guardMutex);
    m_thumbData = data;
    m_thumb = QImage();
    m_thumbDecoded = false;
}
