#pragma once

#include "PreviewGradientView.h"
#include "private/GridCellLook.h"

#include "Controls/VXCollectionViewCell.h"

#include "Sifterkit/IOSBaseItem.h"
#include "Foundation/WeakDelegate.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

// What a cell of the attachment grid asks of its owner.
class PhotoCollectionViewCellDelegate
{
public:
    virtual ~PhotoCollectionViewCellDelegate() = default;
    virtual void centerPlayButtonDidClicked(const IOSBaseItemPtr &) { }
};

// A cell of the attachment grid: the thumbnail with the file name over a
// gradient strip, the check image and the deleted mark. The base cell draws
// the hover and selected rings; the check image follows the check state.
class PhotoCollectionViewCell : public VXCollectionViewCell
{
    Q_OBJECT
public:
    static constexpr int CellSide = 130;
    static constexpr int ImageSide = 122;

    explicit PhotoCollectionViewCell(QWidget *parent = nullptr);

    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }

    IOSBaseItemPtr item() const { return m_item.lock(); }
    void setItem(const IOSBaseItemPtr &item) { m_item = item; }
    qint64 checkState() const { return m_checkState; }
    bool isDeleteFile() const { return m_isDeleteFile; }

    void prepareForReuse() override;
    void setSelected(bool selected);
    void setDragHighlighted(bool highlighted);
    void updateCheckImage();
    void setIsDeleteFile(bool deleted);
    void playAction();

    void setImage(const QImage &image);
    void showPlaceholder();
    bool showsPlaceholder() const { return m_showsPlaceholder; }
    // Called when the cell goes to the reuse pool: its item is off screen.
    std::function<void(const IOSBaseItemPtr &)> itemLeft;

    QLabel *imageView() const { return m_imageView; }
    QPushButton *playBtn() const { return m_playBtn; }
    QLabel *fileName() const { return m_fileName; }
    QLabel *checkImage() const { return m_checkImage; }
    PreviewGradientView *preGradientView() const { return m_preGradientView; }
    QLabel *deleteImageView() const { return m_deleteImageView; }

private:
    WeakDelegate<PhotoCollectionViewCellDelegate> m_delegate;
    std::weak_ptr<IOSBaseItem> m_item;
    qint64 m_checkState = 0;
    bool m_isDeleteFile = false;
    bool m_showsPlaceholder = false;
    GridCellLook::PlayLock m_playLock;
    QPointer<QLabel> m_imageView;
    QPointer<QPushButton> m_playBtn;
    QPointer<QLabel> m_fileName;
    QPointer<QLabel> m_checkImage;
    QPointer<PreviewGradientView> m_preGradientView;
    QPointer<QLabel> m_deleteImageView;
};
