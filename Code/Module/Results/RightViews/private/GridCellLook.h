#pragma once

#include "Controls/ColorManager.h"
#include "../GridShadowView.h"
#include "AppKit/ImageStore.h"

#include <QLabel>
#include <QObject>
#include <QScrollArea>
#include <QString>
#include <QTimer>

// Looks and small behaviours shared by the cells of the three grids.
namespace GridCellLook {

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

// The scroll area a grid sits in: no frame, no horizontal bar, white where
// the grid does not reach.
inline QScrollArea *makeScrollArea(QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
