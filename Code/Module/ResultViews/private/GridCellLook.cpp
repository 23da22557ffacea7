#include "GridCellLook.h"

#include "PreviewGradientView.h"

#include "AppKit/ImageStore.h"

namespace GridCellLook {

PictureLayers makePictureLayers(QWidget *cell, const QRect &picture, int stripHeight)
{
    PictureLayers layers;
    layers.image = new QLabel(cell);
    layers.image->setGeometry(picture);
    layers.image->setScaledContents(true);
    layers.image->setAttribute(Qt::WA_TransparentForMouseEvents);

    layers.strip = new PreviewGradientView(cell);
    layers.strip->setGeometry(picture.x(), picture.bottom() + 1 - stripHeight, picture.width(), stripHeight);
    layers.strip->hide();
    layers.name = new QLabel(cell);
    layers.name->setTextFormat(Qt::PlainText);
    layers.name->setAlignment(Qt::AlignCenter);
    layers.name->setStyleSheet(QStringLiteral("color: white; font-size: 11px;"));
    layers.name->setGeometry(picture.x() + 4, picture.bottom() - 19, picture.width() - 8, 16);
    layers.name->setAttribute(Qt::WA_TransparentForMouseEvents);
    layers.name->hide();
    return layers;
}

MarkLayers makeMarkLayers(QWidget *cell, const QRect &picture)
{
    MarkLayers layers;
    layers.deleted = new QLabel(cell);
    layers.deleted->setGeometry(picture.x() + 6, picture.y() + 6, 20, 20);
    layers.deleted->setAttribute(Qt::WA_TransparentForMouseEvents);
    showCheckImage(layers.deleted, QStringLiteral("delete_hp"));
    layers.deleted->hide();

    layers.check = new QLabel(cell);
    layers.check->setGeometry(picture.right() - 23, picture.y() + 6, 18, 18);
    layers.check->setAttribute(Qt::WA_TransparentForMouseEvents);

    layers.play = new QPushButton(cell);
    layers.play->setObjectName(QStringLiteral("playBtn"));
    layers.play->setFlat(true);
    layers.play->setGeometry(picture.center().x() - 20, picture.center().y() - 20, 40, 40);
    layers.play->setIcon(ImageStore::icon(QStringLiteral("grid_play")));
    layers.play->setIconSize(QSize(40, 40));
    layers.play->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    layers.play->hide();
    return layers;
}

bool showPicture(QLabel *image, const QImage &picture, int side)
{
    if (picture.isNull()) {
        image->setPixmap(ImageStore::pixmap(QStringLiteral("DefaultPhoto"), QSize(side, side), image->devicePixelRatioF()));
        return true;
    }
    image->setPixmap(QPixmap::fromImage(picture));
    return false;
}

} // namespace GridCellLook
