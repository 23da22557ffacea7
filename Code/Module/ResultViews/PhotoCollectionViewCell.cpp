/*
 * Builds the layers of a grid cell through GridCellLook and keeps them in step with the cell's
 * state. Selection and drag highlighting both write m_checkState, and updateCheckImage() turns
 * that into the check picture. The item is held weakly, so item() is null once its owner drops it.
 * A reused cell passes through prepareForReuse() before it takes its next item.
 */
#include "PhotoCollectionViewCell.h"

#include "PreviewGradientView.h"

#include <QLabel>
#include <QPushButton>

PhotoCollectionViewCell::PhotoCollectionViewCell(QWidget *parent)
    : VXCollectionViewCell(parent)
{
    setObjectName(QStringLiteral("PhotoCollectionViewCell"));
    resize(CellSide, CellSide);
    // Centres the picture in the cell: (130 - 122) / 2 leaves 4 pixels on each side.
    const int inset = (CellSide - ImageSide) / 2;
    const QRect imageRect(inset, inset, ImageSide, ImageSide);

    // As the cell wakes: no name, no play button, no deleted mark.
    const GridCellLook::PictureLayers picture = GridCellLook::makePictureLayers(this, imageRect, 28);
    m_imageView = picture.image;
    m_preGradientView = picture.strip;
    m_fileName = picture.name;
    // Qt parses this text as HTML, so a name set here needs its own < and & escaped.
    m_fileName->setTextFormat(Qt::RichText); // the search highlight
    const GridCellLook::MarkLayers marks = GridCellLook::makeMarkLayers(this, imageRect);
    m_deleteImageView = marks.deleted;
    m_checkImage = marks.check;
    m_playBtn = marks.play;
    connect(m_playBtn, &QPushButton::clicked, this, &PhotoCollectionViewCell::playAction);
    updateCheckImage();
}

void PhotoCollectionViewCell::prepareForReuse()
{
    VXCollectionViewCell::prepareForReuse();
    m_imageView->clear();
    m_showsPlaceholder = false;
    m_fileName->clear();
    m_fileName->hide();
    m_preGradientView->hide();
    m_playBtn->hide();
    m_deleteImageView->hide();
    setSelected(false);
    setDragHighlighted(false);
    // Runs before m_item is reset, since item() could no longer supply the old item afterwards. An
    // item already destroyed is not reported.
    if (IOSBaseItemPtr old = item(); old && itemLeft)
        itemLeft(old);
    m_item.reset();
}

void PhotoCollectionViewCell::setSelected(bool selected)
{
    VXCollectionViewCell::setSelected(selected);
    m_checkState = selected ? 1 : 0;
    updateCheckImage();
}

void PhotoCollectionViewCell::setDragHighlighted(bool highlighted)
{
    VXCollectionViewCell::setDragHighlighted(highlighted);
    m_checkState = 0;
    updateCheckImage();
}

void PhotoCollectionViewCell::updateCheckImage()
{
    GridCellLook::showCheckImage(m_checkImage, GridCellLook::checkImageName(m_checkState));
}

void PhotoCollectionViewCell::setIsDeleteFile(bool deleted)
{
    m_isDeleteFile = deleted;
    m_deleteImageView->setVisible(deleted);
}

void PhotoCollectionViewCell::playAction()
{
    auto *delegate = m_delegate.get();
    // The delegate is tested first, so a click without one does not take the play lock.
    if (!delegate || !m_playLock.take(this))
        return;
    delegate->centerPlayButtonDidClicked(item());
}

void PhotoCollectionViewCell::setImage(const QImage &image)
{
    m_showsPlaceholder = GridCellLook::showPicture(m_imageView, image, ImageSide);
}

void PhotoCollectionViewCell::showPlaceholder()
{
    m_showsPlaceholder = GridCellLook::showPicture(m_imageView, QImage(), ImageSide);
}
