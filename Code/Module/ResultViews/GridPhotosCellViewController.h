#pragma once

#include "GridPhotosCellViewDelegate.h"
#include "GridShadowView.h"
#include "PreviewGradientView.h"
#include "private/GridCellLook.h"

#include "Sifterkit/IOSBaseItem.h"
#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

// A cell of the photo grid: the thumbnail in a shadowed frame, the check
// image, the deleted mark, the centre play button and an optional file name
// over a gradient strip. The owner binds it to an item and sets its image;
// the grid reuses it for other items.
class GridPhotosCellViewController : public ViewController
{
    Q_OBJECT
public:
    static constexpr int CellSide = 132;
    static constexpr int ImageSide = 120;

    explicit GridPhotosCellViewController(QObject *parent = nullptr);

    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    void setDelegate(QObject *object, GridPhotosCellViewDelegate *delegate)
    {
        m_delegate.set(object, delegate);
    }

    IOSBaseItemPtr item() const { return m_item.lock(); }
    void setItem(const IOSBaseItemPtr &item) { m_item = item; }
    qint64 checkState() const { return m_checkState; }
    bool isDeleteFile() const { return m_isDeleteFile; }

    void setIsSelected(bool selected);
    void mouseDragSelected(bool marked);
    void updateCheckImage();
    void setIsDeleteFile(bool deleted);
    void updateBorderIsEntered(bool entered);
    void mouseEntered();
    void mouseExited();
    void playAction();

    // The thumbnail shown, or the placeholder "DefaultPhoto".
    void setImage(const QImage &image);
    void showPlaceholder();
    bool hasImage() const { return m_hasImage; }
    bool showsPlaceholder() const { return m_showsPlaceholder; }

    QLabel *cellImageView() const { return m_cellImageView; }
    QPushButton *playBtn() const { return m_playBtn; }
    QLabel *fileName() const { return m_fileName; }
    QLabel *checkImage() const { return m_checkImage; }
    PreviewGradientView *preGradientView() const { return m_preGradientView; }
    QLabel *cellDeleteImageView() const { return m_cellDeleteImageView; }
    GridShadowView *shadowView() const { return m_shadowView; }

protected:
    QWidget *loadView() override;

private:
    WeakDelegate<GridPhotosCellViewDelegate> m_delegate;
    std::weak_ptr<IOSBaseItem> m_item;
    qint64 m_checkState = 0;
    bool m_isDeleteFile = false;
    bool m_mouseInside = false;
    bool m_hasImage = false;
    bool m_showsPlaceholder = false;
    GridCellLook::PlayLock m_playLock;
    QPointer<QLabel> m_cellImageView;
    QPointer<QPushButton> m_playBtn;
    QPointer<QLabel> m_fileName;
    QPointer<QLabel> m_checkImage;
    QPointer<PreviewGradientView> m_preGradientView;
    QPointer<QLabel> m_cellDeleteImageView;
    QPointer<GridShadowView> m_shadowView;
};
