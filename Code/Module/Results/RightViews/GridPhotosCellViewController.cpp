/*
 * Shows one picture in a square cell, with a frame, a check mark, a deleted mark and a play button
 * laid over it. loadView builds the widgets once, and the setters call view() before they touch
 * them. m_checkState is shared by selection, dragging and hovering: it is set first, then the
 * check mark and the frame are drawn from it. A click on the play button goes to the delegate with
 * the cell's item.
 */
#include "GridPhotosCellViewController.h"

#include "GridShadowView.h"
#include "AppKit/ImageStore.h"
#include "PreviewGradientView.h"
#include "RightGridBaseView.h"

#include <QLabel>
#include <QPushButton>

GridPhotosCellViewController::GridPhotosCellViewController(QObject *parent)
    : ViewController(parent)
{
}

// Siblings made later lie above earlier ones, so the order of creation is the stacking order:
// picture, gradient, name, frame, marks, play button.
QWidget *GridPhotosCellViewController::loadView()
{
    auto *root = new RightGridBaseView;
    root->setObjectName(QStringLiteral("GridPhotosCell"));
    root->resize(CellSide, CellSide);
    const int inset = (CellSide - ImageSide) / 2;
    const QRect imageRect(inset, inset, ImageSide, ImageSide);

    m_cellImageView = new QLabel(root);
    m_cellImageView->setGeometry(imageRect);
    m_cellImageView->setScaledContents(true);
    // Mouse events pass through the picture, as through the name and marks below, to the widgets
    // underneath.
    m_cellImageView->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_preGradientView = new PreviewGradientView(root);
    // bottom() is the last row inside the rectangle, so 29 rows above it plus a height of 30 ends
    // exactly at the picture's edge. A picture covering rows 10 to 109 gets its strip on rows 80
    // to 109.
    m_preGradientView->setGeometry(imageRect.x(), imageRect.bottom() - 29, ImageSide, 30);
    m_preGradientView->hide();
    m_fileName = new QLabel(root);
    // File names are shown as they are: a name containing "<b>" must not be read as rich text.
    m_fileName->setTextFormat(Qt::PlainText);
    m_fileName->setAlignment(Qt::AlignCenter);
    m_fileName->setStyleSheet(QStringLiteral("color: white; font-size: 11px;"));
    m_fileName->setGeometry(imageRect.x() + 4, imageRect.bottom() - 19, ImageSide - 8, 16);
    m_fileName->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fileName->hide();

    // The frame lies over the picture: its fill is clear, its border and
    // glow frame the picture.
    m_shadowView = new GridShadowView(root);
    m_shadowView->setBackGroundColor(Qt::transparent);
    m_shadowView->setBorderWidth(2);
    const int margin = GridShadowView::margin();
    // The frame widget is larger than the picture by margin() on each side, which leaves room for
    // the glow outside the border.
    m_shadowView->setGeometry(imageRect.adjusted(-margin, -margin, margin, margin));

    m_cellDeleteImageView = new QLabel(root);
    m_cellDeleteImageView->setGeometry(imageRect.x() + 6, imageRect.y() + 6, 20, 20);
    m_cellDeleteImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    GridCellLook::showCheckImage(m_cellDeleteImageView, QStringLiteral("delete_hp"));
    m_cellDeleteImageView->hide();

    m_checkImage = new QLabel(root);
    // 18 wide from right() - 23 leaves 6 columns free at the edge, matching the gap of the deleted
    // mark on the left.
    m_checkImage->setGeometry(imageRect.right() - 23, imageRect.y() + 6, 18, 18);
    m_checkImage->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_playBtn = new QPushButton(root);
    m_playBtn->setObjectName(QStringLiteral("playBtn"));
    m_playBtn->setFlat(true);
    m_playBtn->setCursor(Qt::PointingHandCursor);
    m_playBtn->setGeometry(imageRect.center().x() - 20, imageRect.center().y() - 20, 40, 40);
    m_playBtn->setIcon(ImageStore::icon(QStringLiteral("grid_play")));
    m_playBtn->setIconSize(QSize(40, 40));
    m_playBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    m_playBtn->hide();
    connect(m_playBtn, &QPushButton::clicked, this, &GridPhotosCellViewController::playAction);

    connect(root, &RightGridBaseView::mouseEntered, this, &GridPhotosCellViewController::mouseEntered);
    connect(root, &RightGridBaseView::mouseExited, this, &GridPhotosCellViewController::mouseExited);
    updateCheckImage();
    updateBorderIsEntered(false);
    return root;
}

void GridPhotosCellViewController::setIsSelected(bool selected)
{
    // Set first, because both calls below draw from m_checkState.
    m_checkState = selected ? 1 : 0;
    updateCheckImage();
    updateBorderIsEntered(selected);
}

void GridPhotosCellViewController::mouseDragSelected(bool marked)
{
    m_checkState = marked ? 1 : 0;
    view();
    // During a drag the check mark keeps its unchecked picture and the frame alone shows the
    // choice. The state is stored, so the next updateCheckImage draws the mark that belongs to it.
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
    // An exit without an earlier enter changes nothing. It would otherwise redraw a cell that
    // setIsSelected(true) has just framed as entered.
    if (m_mouseInside)
        updateBorderIsEntered(false);
    m_mouseInside = false;
}

void GridPhotosCellViewController::playAction()
{
    auto *delegate = m_delegate.get();
    // The delegate is tested first, so the lock is not taken when there is nobody to tell.
    if (!delegate || !m_playLock.take(this))
        return;
    delegate->centerPlayButtonDidClicked(item());
}

void GridPhotosCellViewController::setImage(const QImage &image)
{
    view();
    if (image.isNull()) {
        showPlaceholder();
        return;
    }
    m_cellImageView->setPixmap(QPixmap::fromImage(image));
    m_hasImage = true;
    m_showsPlaceholder = false;
}

void GridPhotosCellViewController::showPlaceholder()
{
    view();
    m_cellImageView->setPixmap(ImageStore::pixmap(QStringLiteral("DefaultPhoto"), QSize(ImageSide, ImageSide),
                                                  m_cellImageView->devicePixelRatioF()));
    // The placeholder counts as an image as well; m_showsPlaceholder tells it from a real picture.
    m_hasImage = true;
    m_showsPlaceholder = true;
}
