#pragma once

#include "../GridShadowView.h"

#include "Controls/ColorManager.h"

#include "AppKit/ImageStore.h"
#include "AppKit/ScrollBarLook.h"

#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QRect>
#include <QScrollArea>
#include <QScrollBar>
#include <QString>
#include <QTimer>

class PreviewGradientView;

// Looks and small behaviours shared by the cells of the three grids.
namespace GridCellLook {

// The layers of a thumbnail cell under its frame: the picture, and the file
// name over a dark strip at the picture's foot.
struct PictureLayers
{
    QLabel *image = nullptr;
    PreviewGradientView *strip = nullptr;
    QLabel *name = nullptr; // plain text
};

// The layers over the frame: the deleted mark and the check image at the
// picture's top corners, the play button ("playBtn") at its centre.
struct MarkLayers
{
    QLabel *deleted = nullptr;
    QLabel *check = nullptr;
    QPushButton *play = nullptr;
};

// Both are made as children of cell around the picture's rect; the name, the
// strip (stripHeight high), the deleted mark and the play button start hidden.
PictureLayers makePictureLayers(QWidget *cell, const QRect &picture, int stripHeight);
MarkLayers makeMarkLayers(QWidget *cell, const QRect &picture);

// Shows the picture in a cell's image layer, or the placeholder
// "DefaultPhoto" (side × side) when the picture is null; answers whether the
// placeholder shows.
bool showPicture(QLabel *image, const QImage &picture, int side);

// "CheckBox_On" for 1, "CheckBox_Off" for 0, "CheckBox_Mix" otherwise.
inline QString checkImageName(qint64 state)
{
    if (state == 1)
        return QStringLiteral("CheckBox_On");
    if (state == 0)
        return QStringLiteral("CheckBox_Off");
    return QStringLiteral("CheckBox_Mix");
}

inline void showCheckImage(QLabel *label, const QString &name)
{
    if (label) {
        label->setPixmap(ImageStore::pixmap(name, label->size(), label->devicePixelRatioF()));
        label->setProperty("imageName", name);
    }
}

// The border of a cell: selected blue with the glow for a checked or marked
// cell, light blue with the glow while hovered, else the normal grey.
inline void applyBorder(GridShadowView *frame, qint64 checkState, bool entered)
{
    if (!frame)
        return;
    if (checkState != 0) {
        frame->setBorderColor(ColorManager::photoSelectedBorderColor());
        frame->setMasksToBounds(false);
    } else if (entered) {
        frame->setBorderColor(ColorManager::photoHoverBorderColor());
        frame->setMasksToBounds(false);
    } else {
        frame->setBorderColor(ColorManager::photoNormalBorderColor());
        frame->setMasksToBounds(true);
    }
}

// The scroll area a grid sits in: no frame, no horizontal bar, the flat
// vertical bar, white where the grid does not reach.
inline QScrollArea *makeScrollArea(QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBarLook::makeFlat(area->verticalScrollBar());
    area->setWidgetResizable(false);
    area->viewport()->setAutoFillBackground(true);
    QPalette palette = area->viewport()->palette();
    palette.setColor(QPalette::Window, Qt::white);
    area->viewport()->setPalette(palette);
    return area;
}

// A play button that takes one press a second.
class PlayLock
{
public:
    // Whether a press is taken now; a taken press locks for a second.
    bool take(QObject *context)
    {
        if (m_locked)
            return false;
        m_locked = true;
        QTimer::singleShot(1000, context, [this] { m_locked = false; });
        return true;
    }
    bool isLocked() const { return m_locked; }

private:
    bool m_locked = false;
};

} // namespace GridCellLook
