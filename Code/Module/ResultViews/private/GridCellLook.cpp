#include "GridCellLook.h"

#include "PreviewGradientView.h"

#include "AppKit/ImageStore.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

namespace {

// The play button: its icon only, and the focus frame when it has the focus,
// with no bevel or background in any state. It draws itself instead of taking
// a style sheet: cells are made while the grid opens and scrolls, and a style
// sheet makes every cell parse it and build a style of its own.
class IconOnlyButton : public QPushButton
{
public:
    explicit IconOnlyButton(QWidget *parent)
        : QPushButton(parent)
    { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        icon().paint(&painter, rect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        if (hasFocus()) {
            QStyleOptionButton button;
            initStyleOption(&button);
            QStyleOptionFocusRect frame;
            frame.QStyleOption::operator=(button);
            frame.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &button, this);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
        }
    }
};

} // namespace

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
    // White 11-pixel text, by palette and font (see IconOnlyButton).
    QPalette palette = layers.name->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    layers.name->setPalette(palette);
    QFont font = layers.name->font();
    font.setPixelSize(11);
    layers.name->setFont(font);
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

    layers.play = new IconOnlyButton(cell);
    layers.play->setObjectName(QStringLiteral("playBtn"));
    layers.play->setFlat(true);
    layers.play->setGeometry(picture.center().x() - 20, picture.center().y() - 20, 40, 40);
    layers.play->setIcon(ImageStore::icon(QStringLiteral("grid_play")));
    layers.play->setIconSize(QSize(40, 40));
    layers.play->hide();
    return layers;
}

bool showPicture(QLabel *image, const QImage &picture, int side)
{
    if (picture.isNull()) {
        image->setPixmap(ImageStore::pixmap(
            QStringLiteral("DefaultPhoto"), QSize(side, side), image->devicePixelRatioF()));
        return true;
    }
    image->setPixmap(QPixmap::fromImage(picture));
    return false;
}

} // namespace GridCellLook
