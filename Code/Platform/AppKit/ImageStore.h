#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

// Images by name ("home_n", "logoblue24") from Resources/Images (any
// subfolder; a name may also be given with its extension): an SVG is
// preferred, a PNG is used otherwise. Results are cached.
//
// Threads: pixmap() and icon() make QPixmaps and belong to the GUI thread.
// exists(), naturalSize() and image() may be called from any thread (worker
// threads that prepare thumbnails use image()).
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
    // The image drawn at size (logical pixels) as a QImage, usable off the GUI
    // thread; not cached.
    static QImage image(const QString &name, const QSize &size, qreal devicePixelRatio = 1.0);
    static QSize naturalSize(const QString &name);
    static void clearCache();
};
