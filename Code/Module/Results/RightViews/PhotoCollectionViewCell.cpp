/*
 * Builds one photo cell as a stack of child widgets and keeps them in step with the cell's state.
 * The constructor lays the widgets out at fixed positions and hides the optional ones; later calls
 * bring in the picture or placeholder, the deleted mark and the check mark. The check mark is
 * drawn from m_checkState, so code that changes the state calls updateCheckImage() afterwards.
 * prepareForReuse() returns the cell to its empty look before it shows another item.
 */
#include "PhotoCollectionViewCell.h"

#include "AppKit/ImageStore.h"
#include "PreviewGradientView.h"

#include <QLabel>
#include <QPushButton>

PhotoCollectionViewCell::PhotoCollectionViewCell(QWidget *parent)
    : VXCollectionViewCell(parent)
{
    setObjectName(QStringLiteral("PhotoCollectionViewCell"));
    resize(CellSide, CellSide);
    const int inset = (CellSide - ImageSide) / 2;
    const QRect imageRect(inset, inset, ImageSide, ImageSide);

    m_imageView = new QLabel(this);
    m_imageView->setGeometry(imageRect);
    m_imageView->setScaledContents(true);
    // Clicks pass through the picture to what lies beneath it, while the play button still takes
    // its own.
    m_imageView->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_preGradientView = new PreviewGradientView(this);
    // bottom() is the last row inside the rectangle, so 28 rows starting at bottom() - 27 end
    // exactly on the picture's lower edge.
    m_preGradientView->setGeometry(imageRect.x(), imageRect.bottom() - 27, ImageSide, 28);
    m_fileName = new QLabel(this);
    // Rich text means a name holding "<" or "&" has to be escaped before it is set here.
    m_fileName->setTextFormat(Qt::RichText);
    m_fileName->setAlignment(Qt::AlignCenter);
    m_fileName->setStyleSheet(QStringLiteral("color: white; font-size: 11px;"));
    m_fileName->setGeometry(imageRect.x() + 4, imageRect.bottom() - 19, ImageSide - 8, 16);
    m_fileName->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_deleteImageView = new QLabel(this);
    m_deleteImageView->setGeometry(imageRect.x() + 6, imageRect.y() + 6, 20, 20);
    m_deleteImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The pixmap is made for the label's current size, so the geometry has to be set first. Later
    // calls only show or hide the label.
    GridCellLook::showCheckImage(m_deleteImageView, QStringLiteral("delete_hp"));

    m_checkImage = new QLabel(this);
    m_checkImage->setGeometry(imageRect.right() - 23, imageRect.y() + 6, 18, 18);
    m_checkImage->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_playBtn = new QPushButton(this);
    m_playBtn->setObjectName(QStringLiteral("playBtn"));
    m_playBtn->setFlat(true);
    m_playBtn->setGeometry(imageRect.center().x() - 20, imageRect.center().y() - 20, 40, 40);
    m_playBtn->setIcon(ImageStore::icon(QStringLiteral("grid_play")));
    m_playBtn->setIconSize(QSize(40, 40));
    m_playBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(m_playBtn, &QPushButton::clicked, this, &PhotoCollectionViewCell::playAction);

    // As the cell wakes: no name, no play button, no deleted mark.
    m_fileName->hide();
    m_fileName->clear();
    m_preGradientView->hide();
    m_playBtn->hide();
    m_deleteImageView->hide();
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
    // itemLeft is given the departing item, so it has to run before m_item is reset; a cell
    // without an item reports nothing.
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
    // The delegate is tested first, so a press that nobody would receive does not start the
    // one-second lock.
    if (!delegate || !m_playLock.take(this))
        return;
    delegate->centerPlayButtonDidClicked(item());
}

void PhotoCollectionViewCell::setImage(const QImage &image)
{
    // A null image, such as a failed read gives, falls back to the placeholder instead of leaving
    // the label blank.
    if (image.isNull()) {
        showPlaceholder();
        return;
    }
    m_imageView->setPixmap(QPixmap::fromImage(image));
    m_showsPlaceholder = false;
}

void PhotoCollectionViewCell::showPlaceholder()
{
    m_imageView->setPixmap(
        ImageStore::pixmap(QStringLiteral("DefaultPhoto"), QSize(ImageSide, ImageSide), m_imageView->devicePixelRatioF()));
    m_showsPlaceholder = true;
}
