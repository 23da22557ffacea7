#include "IOSContactItem.h"

#include <QStringList>
#include <QMutexLocker>

QVariant IOSContactItem::valueForKey(const QString &key) const
{
    if (key == QLatin1StringView("contactId"))
        return QVariant::fromValue(contactId());
    if (key == QLatin1StringView("displayName"))
        return QVariant::fromValue(displayName());
    if (key == QLatin1StringView("prefix"))
        return QVariant::fromValue(prefix());
    if (key == QLatin1StringView("first"))
        return QVariant::fromValue(first());
    if (key == QLatin1StringView("middle"))
        return QVariant::fromValue(middle());
    if (key == QLatin1StringView("last"))
        return QVariant::fromValue(last());
    if (key == QLatin1StringView("suffix"))
        return QVariant::fromValue(suffix());
    if (key == QLatin1StringView("phoneticFirst"))
        return QVariant::fromValue(phoneticFirst());
    if (key == QLatin1StringView("phoneticMiddle"))
        return QVariant::fromValue(phoneticMiddle());
    if (key == QLatin1StringView("phoneticLast"))
        return QVariant::fromValue(phoneticLast());
    if (key == QLatin1StringView("pronunciationFirst"))
        return QVariant::fromValue(pronunciationFirst());
    if (key == QLatin1StringView("pronunciationLast"))
        return QVariant::fromValue(pronunciationLast());
    if (key == QLatin1StringView("nickName"))
        return QVariant::fromValue(nickName());
    if (key == QLatin1StringView("maidenName"))
        return QVariant::fromValue(maidenName());
    if (key == QLatin1StringView("organization"))
        return QVariant::fromValue(organization());
    if (key == QLatin1StringView("department"))
        return QVariant::fromValue(department());
    if (key == QLatin1StringView("jopTitle"))
        return QVariant::fromValue(jopTitle());
    if (key == QLatin1StringView("phoneticORG"))
        return QVariant::fromValue(phoneticORG());
    if (key == QLatin1StringView("note"))
        return QVariant::fromValue(note());
    if (key == QLatin1StringView("birthday"))
        return QVariant::fromValue(birthday());
    if (key == QLatin1StringView("displayBirthday"))
        return QVariant::fromValue(displayBirthday());
    if (key == QLatin1StringView("alt_birthday"))
        return QVariant::fromValue(alt_birthday());
    if (key == QLatin1StringView("birthdayType"))
        return QVariant::fromValue(birthdayType());
    if (key == QLatin1StringView("creationDate"))
        return QVariant::fromValue(creationDate());
    if (key == QLatin1StringView("modificationDate"))
        return QVariant::fromValue(modificationDate());
    if (key == QLatin1StringView("image"))
        return QVariant::fromValue(image());
    if (key == QLatin1StringView("thumb"))
        return QVariant::fromValue(thumb());
    if (key == QLatin1StringView("phoneInfos"))
        return QVariant::fromValue(phoneInfos());
    if (key == QLatin1StringView("emailInfos"))
        return QVariant::fromValue(emailInfos());
    if (key == QLatin1StringView("urlInfos"))
        return QVariant::fromValue(urlInfos());
    if (key == QLatin1StringView("addressInfos"))
        return QVariant::fromValue(addressInfos());
    if (key == QLatin1StringView("dateInfos"))
        return QVariant::fromValue(dateInfos());
    if (key == QLatin1StringView("relateNameInfos"))
        return QVariant::fromValue(relateNameInfos());
    if (key == QLatin1StringView("socialInfos"))
        return QVariant::fromValue(socialInfos());
    if (key == QLatin1StringView("imInfos"))
        return QVariant::fromValue(imInfos());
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
