#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

// Images by name ("home_n", "logoblue24") from Resources/Images: an SVG is
// preferred, a PNG is used otherwise. Results are cached.
class ImageStore
{
public:
    static bool exists(const QString &name);
    // The image at its natural size (an SVG at its view-box size), for the
    // given device pixel ratio. A null pixmap when there is no such image.
    static QPixmap pixmap(const QString &name, qreal devicePixelRatio = 1.0);
    // The image drawn at size (logical pixels).
    static QPixmap pixmap(const QString &name, const QSize &size, qreal devicePixelRatio = 1.0);
    static QIcon icon(const QString &name);
    static QSize naturalSize(const QString &name);
    static void clearCache();
};
