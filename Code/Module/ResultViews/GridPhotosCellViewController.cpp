/*
 * Builds one grid cell from stacked layers and keeps its check mark, border and picture in step
 * with a few stored values. The setters go through view(), which loads the widgets if needed, and
 * then update the layer concerned. The mouse entering or leaving changes just the border, and a
 * click on the play button passes the cell's item to the delegate.
 */
#include "GridPhotosCellViewController.h"

#include "GridShadowView.h"
#include "PreviewGradientView.h"
#include "RightGridBaseView.h"

#include <QLabel>
#include <QPushButton>

GridPhotosCellViewController::GridPhotosCellViewController(QObject *parent)
    : ViewController(parent)
{ }

QWidget *GridPhotosCellViewController::loadView()
{
    auto *root = new RightGridBaseView;
    root->setObjectName(QStringLiteral("GridPhotosCell"));
    root->resize(CellSide, CellSide);
    // Centres the picture: with a cell of 160 and a picture of 140 pixels it would start 10 pixels
    // in.
    const int inset = (CellSide - ImageSide) / 2;
    const QRect imageRect(inset, inset, ImageSide, ImageSide);

    const GridCellLook::PictureLayers picture = GridCellLook::makePictureLayers(root, imageRect, 30);
    m_cellImageView = picture.image;
    m_preGradientView = picture.strip;
    m_fileName = picture.name;

    // The frame lies over the picture: its fill is clear, its border and
    // glow frame the picture.
    m_shadowView = new GridShadowView(root);
    m_shadowView->setBackGroundColor(Qt::transparent);
    m_shadowView->setBorderWidth(2);
    const int margin = GridShadowView::margin();
    // Grows the frame by the margin on each side to leave room for the glow; a margin of 6 around
    // 140 pixels would give 152.
    m_shadowView->setGeometry(imageRect.adjusted(-margin, -margin, margin, margin));

    // Made after the frame because later siblings lie on top; otherwise the frame would cover the
    // play button and take its clicks.
    const GridCellLook::MarkLayers marks = GridCellLook::makeMarkLayers(root, imageRect);
    m_cellDeleteImageView = marks.deleted;
    m_checkImage = marks.check;
    m_playBtn = marks.play;
    m_playBtn->setCursor(Qt::PointingHandCursor);
    connect(m_playBtn, &QPushButton::clicked, this, &GridPhotosCellViewController::playAction);

    connect(root, &RightGridBaseView::mouseEntered, this, &GridPhotosCellViewController::mouseEntered);
    connect(root, &RightGridBaseView::mouseExited, this, &GridPhotosCellViewController::mouseExited);
    updateCheckImage();
    updateBorderIsEntered(false);
    return root;
}

void GridPhotosCellViewController::setIsSelected(bool selected)
{
    m_checkState = selected ? 1 : 0;
    updateCheckImage();
    updateBorderIsEntered(selected);
}

void GridPhotosCellViewController::mouseDragSelected(bool marked)
{
    m_checkState = marked ? 1 : 0;
    view();
    // During a drag the box looks unchecked whether the cell is marked or not; the mark shows in
    // the border, drawn from the state set above.
    GridCellLook::showCheckImage(m_checkImage, QStringLiteral("CheckBox_Off"));
    updateBorderIsEntered(marked);
}

void GridPhotosCellViewController::updateCheckImage()
{
    view();
    GridCellLook::showCheckImage(m_checkImage, GridCellLook::checkImageName(m_checkState));
}

void GridPhotosCellViewController::setIsDeleteFile(bool deleted)
{
    m_isDeleteFile = deleted;
    view();
    m_cellDeleteImageView->setVisible(deleted);
}

void GridPhotosCellViewController::updateBorderIsEntered(bool entered)
{
    view();
    GridCellLook::applyBorder(m_shadowView, m_checkState, entered);
}

void GridPhotosCellViewController::mouseEntered()
{
    m_mouseInside = true;
    updateBorderIsEntered(true);
}

void GridPhotosCellViewController::mouseExited()
{
    // An exit with no enter before it leaves the border alone.
    if (m_mouseInside)
        updateBorderIsEntered(false);
    m_mouseInside = false;
}

void GridPhotosCellViewController::playAction()
{
    auto *delegate = m_delegate.get();
    // The delegate is tested first, so without one the lock is not taken. A refused lock drops the
    // click.
    if (!delegate || !m_playLock.take(this))
        return;
    delegate->centerPlayButtonDidClicked(item());
}

void GridPhotosCellViewController::setImage(const QImage &image)
{
    view();
    m_showsPlaceholder = GridCellLook::showPicture(m_cellImageView, image, ImageSide);
    // Set for the placeholder too, which comes through here as a null image; m_showsPlaceholder
    // keeps what showPicture() reported.
    m_hasImage = true;
}

void GridPhotosCellViewController::showPlaceholder()
{
    setImage(QImage());
}
