/*
 * Declares a controller with several roles: data source and layout delegate of the collection
 * view, and data source and delegate of the image browser. The delegate, model and group are set
 * first; viewDidLoad() then builds the widgets and fills the lists. Until then the widget getters
 * return null, while the loader getter already works. A group set later needs reloadData(true) to
 * reach the grid.
 */
#pragma once

#include "AttachPhotoViewDelegate.h"
#include "PhotoCollectionViewCell.h"
#include "QKImageBrowserDataSource.h"
#include "private/ImageBrowserSession.h"

#include "Controls/VXButton.h"
#include "Controls/VXCollectionView.h"
#include "Controls/VXCollectionViewDataSource.h"
#include "Controls/VXCollectionViewFlowLayoutDelegate.h"
#include "DataManager/GroupItem.h"
#include "DataManager/IOSBaseModel.h"

#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVariantMap>

class GridThumbnailLoader;
class VXCollectionViewFlowLayout;

// The picture grid of one folder of an attachment or app-file model, with a
// bar holding the folder's name and a back button. The collection view's
// selection is the check state: clicks, Shift and Command clicks, the rubber
// band and Select All check and uncheck the items; a double click opens the
// image browser. Thumbnails load off the GUI thread (GridThumbnailLoader).
class AttachPhotoViewController : public ViewController,
                                  public VXCollectionViewDataSource,
                                  public VXCollectionViewFlowLayoutDelegate,
                                  public QKImageBrowserDataSource,
                                  public QKImageBrowserDelegate
{
    Q_OBJECT
public:
    explicit AttachPhotoViewController(QObject *parent = nullptr);
    ~AttachPhotoViewController() override;

    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    void setModel(IOSBaseModel *model) { m_model = model; }
    IOSBaseModel *model() const { return m_model.data(); }
    void setGroup(const GroupItemPtr &group) { m_group = group; }
    GroupItemPtr group() const { return m_group; }

    void updateSelectionState(qint64 state);
    void reloadData(bool refill);
    void reloadData() { reloadData(false); }
    void parseDataDidFinished();
    // Does not redraw. Called alone it can leave the grid showing an old item count;
    // reloadData(true) does both steps in order.
    void setupData();
    // Has to follow a change of item states, or the folder and the delegate keep the old ones.
    void noticeDelegateSelectionDidChanged();
    void clickBackAction();
    void menuSelectAll();
    void viewWillDisappear() override;

    IOSItemList contents() const { return m_contents; }
    IOSItemList totalContents() const { return m_totalContents; }
    VXCollectionView *collectionView() const { return m_collectionView; }
    QScrollArea *scrollView() const { return m_scrollView; }
    VXButton *backButton() const { return m_backButton; }
    QLabel *backLabel() const { return m_backLabel; }
    GridThumbnailLoader *thumbnailLoader() const { return m_loader; }
    QKImageBrowser *imageBrowser() const { return m_browserSession.browser(); }

    // VXCollectionViewDataSource
    qint64 collectionViewNumberOfItemsInSection(VXCollectionView *view, qint64 section) override;
    VXCollectionViewCell *collectionViewCellForItemAtIndexPath(
        VXCollectionView *view, const VXIndexPath &path) override;

    // VXCollectionViewFlowLayoutDelegate
    std::optional<QSizeF> collectionViewLayoutSizeForItemAtIndexPath(
        VXCollectionView *, VXCollectionViewLayout *, const VXIndexPath &) override;
    // The cell callback above only dequeues a cell; item, name, check state and picture are put in
    // here.
    void collectionViewWillDisplayCell(
        VXCollectionView *view, VXCollectionViewCell *cell, const VXIndexPath &path) override;
    // This and the next two answer false while the delegate reports parsing, which blocks new
    // selections but leaves existing checks as they are.
    bool collectionViewShouldSelectItemAtIndexPath(VXCollectionView *, const VXIndexPath &) override;
    bool collectionViewShouldDragHighlightItemAtIndexPath(VXCollectionView *, const VXIndexPath &) override;
    bool collectionViewCanDragSelection(VXCollectionView *) override;
    void collectionViewDidSelectItemAtIndexPath(VXCollectionView *view, const VXIndexPath &path) override;
    void collectionViewDidDeselectItemAtIndexPath(VXCollectionView *view, const VXIndexPath &path) override;
    void collectionViewDidDragHighlightItemAtIndexPath(
        VXCollectionView *view, const VXIndexPath &path) override;
    void collectionViewDidDragUnhighlightItemAtIndexPath(
        VXCollectionView *view, const VXIndexPath &path) override;
    // The path is a pointer here and may be null; the call is then ignored.
    void collectionViewDidDoubleClickItemAtIndexPath(
        VXCollectionView *view, const VXIndexPath *path) override;

    // QKImageBrowserDataSource / QKImageBrowserDelegate
    quint64 numberOfImagesInBrowser(QKImageBrowser *browser) override;
    QImage imageBrowserImageForIndex(QKImageBrowser *browser, quint64 index) override;
    void closeButtonClick() override;
    void exportImageAction() override;

protected:
    void viewDidLoad() override;

private:
    bool isParsingData();
    IOSBaseItemPtr itemAt(qint64 row) const;
    PhotoCollectionViewCell *cellAt(const VXIndexPath &path) const;
    // dragHighlighted has three cases: nullopt for a plain check or uncheck, true for a drag mark
    // put on, false for one taken off.
    void setItemFlag(const VXIndexPath &path, bool selected, std::optional<bool> dragHighlighted);
    void thumbnailReady(const IOSBaseItemPtr &item, const QImage &image);

    WeakDelegate<AttachPhotoViewDelegate> m_delegate;
    // Not owned: turns null when the model is deleted, and the code then goes on with no folders
    // and DataDisplaySourceNone.
    QPointer<IOSBaseModel> m_model;
    GroupItemPtr m_group;
    // Filtered items, where index i is row i of the grid. Changed only in setupData(), together
    // with the row index, so the two stay in step.
    IOSItemList m_contents;
    // The group's items with the filter ignored; used for the folder's check state, not for
    // display.
    IOSItemList m_totalContents;
    // Finds the row of a finished load without a search. The keys are not owned; m_contents keeps
    // the items alive.
    QHash<const IOSBaseItem *, qint64> m_rowOfItem;
    // The widgets belong to the view's tree, so these pointers turn null when it is deleted.
    QPointer<QWidget> m_backView;
    QPointer<VXButton> m_backButton;
    QPointer<QLabel> m_backLabel;
    QPointer<QScrollArea> m_scrollView;
    QPointer<VXCollectionView> m_collectionView;
    std::shared_ptr<VXCollectionViewFlowLayout> m_layout;
    // A child of this controller, so it is not deleted by hand.
    GridThumbnailLoader *m_loader = nullptr;
    // Last: its browser waits for a load that reads it.
    ImageBrowserSession m_browserSession;
};
