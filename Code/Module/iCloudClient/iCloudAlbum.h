#pragma once

#include <QString>
#include <QtGlobal>

// One photo album to query: made by the scan from the album list it parsed.
class iCloudAlbum
{
public:
    QString guid() const { return m_guid; }
    void setGuid(const QString &guid) { m_guid = guid; }
    qint64 photosCount() const { return m_photosCount; }
    void setPhotosCount(qint64 count) { m_photosCount = count; }
    qint32 albumType() const { return m_albumType; }
    void setAlbumType(qint32 type) { m_albumType = type; }

private:
    QString m_guid;
    qint64 m_photosCount = 0;
    qint32 m_albumType = 0;
};
