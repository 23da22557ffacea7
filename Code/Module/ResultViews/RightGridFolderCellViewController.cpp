/*
 * Builds one folder tile and redraws its title, check image and border as its state changes.
 * loadView creates the child widgets, so the setters call view() before using them. The border
 * depends on m_checkState and on the hover signals of the root view, so a selection change and a
 * mouse move both end in GridCellLook::applyBorder.
 */
#include "RightGridFolderCellViewController.h"

#include "GridShadowView.h"
#include "RightGridBaseView.h"
#include "private/GridCellLook.h"

#include "AppShared/KPMCommonFunction.h"

#include "AppKit/ImageStore.h"

#include <QFontMetrics>
#include <QLabel>

RightGridFolderCellViewController::RightGridFolderCellViewController(QObject *parent)
    : ViewController(parent)
{ }

QWidget *RightGridFolderCellViewController::loadView()
{
    auto *root = new RightGridBaseView;
    root->setObjectName(QStringLiteral("RightGridFolderCell"));
    root->resize(CellWidth, CellHeight);
    // Gives x 4, y 4 and 120 by 120: the square is centred in the 128 wide cell, and its right()
    // and bottom() are both 123.
    const QRect imageRect((CellWidth - ImageSide) / 2, 4, ImageSide, ImageSide);

    m_shadowView = new GridShadowView(root);
    m_shadowView->setBackGroundColor(QColor(247, 249, 251));
    m_shadowView->setBorderWidth(1);
    const int margin = GridShadowView::margin();
    m_shadowView->setGeometry(imageRect.adjusted(-margin, -margin, margin, margin));

    m_cellImageView = new QLabel(root);
    m_cellImageView->setGeometry(imageRect.adjusted(20, 20, -20, -20));
    // Mouse events pass through to the root, which tracks the hover.
    m_cellImageView->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_checkImage = new QLabel(root);
    m_checkImage->setGeometry(imageRect.right() - 23, imageRect.y() + 6, 18, 18);
    m_checkImage->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_folderName = new QLabel(root);
    m_folderName->setGeometry(0, imageRect.bottom() + 6, CellWidth, 20);
    m_folderName->setAlignment(Qt::AlignCenter);
    // setCellCheckTitle writes HTML, so the format is fixed rather than guessed.
    m_folderName->setTextFormat(Qt::RichText);
    m_folderName->setStyleSheet(QStringLiteral("color: #333333; font-size: 12px;"));
    m_folderName->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(root, &RightGridBaseView::mouseEntered, this, &RightGridFolderCellViewController::mouseEntered);
    connect(root, &RightGridBaseView::mouseExited, this, &RightGridFolderCellViewController::mouseExited);
    // Needs the image label's geometry, since the pixmap is requested at that size, here 80 by 80.
    setFolderImage(QStringLiteral("default blue"));
    GridCellLook::applyBorder(m_shadowView, 0, false);
    updateCheckImage();
    return root;
}

void RightGridFolderCellViewController::setCellCheckTitle(const QString &title)
{
    view();
    // Elided as plain text, before highlighting adds markup that a cut could break. Cutting the
    // middle keeps an item count at the end, such as (12), visible.
    const QString shown
        = QFontMetrics(m_folderName->font()).elidedText(title, Qt::ElideMiddle, CellWidth - 8);
    m_folderName->setText(KPMCommonFunction::setupSearchConditionHighlight(shown, 5).toHtml());
    m_folderName->setToolTip(title);
    m_folderName->setProperty("plainTitle", title);
}

void RightGridFolderCellViewController::setCellSelectState(qint64 state)
{
    m_checkState = state;
    updateCheckImage();
    view();
    GridCellLook::applyBorder(m_shadowView, state, false);
}

void RightGridFolderCellViewController::mouseDragSelected(bool marked)
{
    m_checkState = marked ? 1 : 0;
    view();
    GridCellLook::showCheckImage(m_checkImage, QStringLiteral("CheckBox_Off"));
    updateBorderIsEntered(marked);
}

void RightGridFolderCellViewController::updateCheckImage()
{
    view();
    GridCellLook::showCheckImage(m_checkImage, GridCellLook::checkImageName(m_checkState));
}

void RightGridFolderCellViewController::setLoadFinish(bool finished)
{
    m_loadFinish = finished;
    // Draws the border of state 0 but keeps m_checkState, so the next hover change draws the real
    // state again.
    if (!finished) {
        view();
        GridCellLook::applyBorder(m_shadowView, 0, false);
    }
}

void RightGridFolderCellViewController::updateBorderIsEntered(bool entered)
{
    view();
    GridCellLook::applyBorder(m_shadowView, m_checkState, entered);
}

void RightGridFolderCellViewController::mouseEntered()
{
    m_mouseInside = true;
    updateBorderIsEntered(true);
}

void RightGridFolderCellViewController::mouseExited()
{
    // An exit without an earlier enter leaves the border as it is.
    if (m_mouseInside)
        updateBorderIsEntered(false);
    m_mouseInside = false;
}

void RightGridFolderCellViewController::setFolderImage(const QString &name)
{
    view();
    m_folderImageName = name;
    m_cellImageView->setPixmap(
        ImageStore::pixmap(name, m_cellImageView->size(), m_cellImageView->devicePixelRatioF()));
}
