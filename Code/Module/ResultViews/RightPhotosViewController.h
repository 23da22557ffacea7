#pragma once

#include "GridPhotosCellViewDelegate.h"
#include "GridPhotosGroupViewDelegate.h"
#include "QKImageBrowser.h"
#include "QKImageBrowserDataSource.h"
#include "RightPhotosViewDelegate.h"
#include "private/ImageBrowserSession.h"

#include "Controls/GXCollectionView.h"
#include "Controls/GXCollectionViewDelegate.h"
#include "DataManager/GroupItem.h"
#include "DataManager/IOSBaseModel.h"

#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QPointer>
#include <QScrollArea>
#include <QVariantMap>

#include <memory>
#include <vector>

class GridPhotosCellViewController;
class GridPhotosGroupViewController;
class GridThumbnailLoader;

// The photo grid: the photos and videos of one model as thumbnails in
// titled, collapsible groups (the model's filtered groups). Checking an item,
// a group or everything writes the items' check flags and reports the check
// state over all items of the model to the right pane; a double click plays
// a video or opens the image browser. Thumbnails load off the GUI thread
// (GridThumbnailLoader).
class RightPhotosViewController : public ViewController,
                                  public GXCollectionViewDelegate,
                                  public GridPhotosGroupViewDelegate,
                                  public GridPhotosCellViewDelegate,
                                  public QKImageBrowserDataSource,
                                  public QKImageBrowserDelegate
{
    Q_OBJECT
public:
    explicit RightPhotosViewController(QObject *parent = nullptr);
    ~RightPhotosViewController() override;

    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    void setModel(IOSBaseModel *model) { m_model = model; }
    IOSBaseModel *model() const { return m_model.data(); }

    void updateSelectionState(qint64 state);
    void reloadData(bool emptyCaches);
    void reloadData() { reloadData(false); }
    void parseDataDidFinished();

    // Own operations of the handlers.
    void selectItemAtIndex(qint64 index, bool selected);
    void updateMouseDragSelect(bool marked);
    qint64 checkGroupItemSelectState(GXCollectionViewGroup *group) const;
    void updateGroupCheckState(const IOSBaseItemPtr &item, GridPhotosCellViewController *cell);
    // Reports the check state of what the grid shows to the pane.
    virtual void updateCheckAllState();

    GXCollectionView *collectionView() const { return m_collectionView; }
    QScrollArea *scrollView() const { return m_scrollView; }
    GridThumbnailLoader *thumbnailLoader() const { return m_loader; }
    // The flat item list of the last reload (made on each call).
    IOSItemList totalGroupsArray() const;
    QKImageBrowser *imageBrowser() const { return m_browserSession.browser(); }

    // GXCollectionViewDelegate
    QSizeF cellSizeForCollectionView(GXCollectionView *view) override;
    ViewController *reusableViewControllerForCollectionView(GXCollectionView *view) override;
    void collectionViewWillShowViewController(
        GXCollectionView *view, ViewController *controller, const QVariant &item) override;
    std::optional<bool> collectionViewScrollRemoveInVisibleView() override;
    void collectionViewViewControllerBecameInvisible(
        GXCollectionView *view, ViewController *controller) override;
    void collectionViewDidClickItem(
        GXCollectionView *view, const QVariant &item, quint64 index, ViewController *controller) override;
    bool answersDoubleClick() const override { return true; }
    void collectionViewDidDoubleClickViewControllerAtIndex(GXCollectionView *view, qint64 index) override;
    quint64 groupHeaderHeightForCollectionView(GXCollectionView *view) override;
    ViewController *collectionViewHeaderForGroup(
        GXCollectionView *view, GXCollectionViewGroup *group) override;
    std::optional<QList<std::shared_ptr<GXCollectionViewGroup>>> groupViewFromDataSource(
        QVariantList &items) override;
    void updateGroupViewCheckState(ViewController *header, GXCollectionViewGroup *group) override;
    void collectionViewDidShowViewController(
        GXCollectionView *view, ViewController *controller, const QVariant &item) override;
    void collectionViewShiftSelectedItemAtIndex(GXCollectionView *view, qint64 index) override;
    void collectionViewRegularMouseDraggedEventBegin() override;
    void collectionViewRegularMouseDraggedEventEnd() override;
    void collectionViewOnMenuSelectAll() override;
    void collectionViewUpdateDataModelSelectAtIndex(GXCollectionView *view, qint64 index) override;

    // GridPhotosGroupViewDelegate
    bool collectionViewIsParsingData() override;
    void groupCellViewMouseDownWithTitle(const QString &title) override;
    void groupCellViewCheckBtnChange(GridPhotosGroupViewController *header, QKCheckBoxBtn *checkBox,
        GXCollectionViewGroup *group) override;

    // GridPhotosCellViewDelegate
    void centerPlayButtonDidClicked(const IOSBaseItemPtr &item) override;

    // QKImageBrowserDataSource / QKImageBrowserDelegate
    quint64 numberOfImagesInBrowser(QKImageBrowser *browser) override;
    QImage imageBrowserImageForIndex(QKImageBrowser *browser, quint64 index) override;
    void closeButtonClick() override;
    void exportImageAction() override;

protected:
    void viewDidLoad() override;
    virtual bool isParsingData();
    // The flat item list the groups index into, filled while groups are made,
    // one run (a group's items) at a time: appendFlatItems adds the run's
    // items to the grid's items and answers the run's range (its group's).
    void clearFlatItems();
    GXRange appendFlatItems(const IOSItemList &run, QVariantList &items);
    ImageBrowserSession &browserSession() { return m_browserSession; }

private:
    IOSBaseItemPtr itemAtIndex(qint64 index) const;
    GridPhotosCellViewController *cellAtIndex(qint64 index) const;
    // The visible header showing the group, or nullptr.
    GridPhotosGroupViewController *headerOfGroup(GXCollectionViewGroup *group) const;
    void refreshHeaderOfIndex(qint64 index);
    void thumbnailReady(const IOSBaseItemPtr &item, const QImage &image);
    void openBrowserAtIndex(qint64 index);

    WeakDelegate<RightPhotosViewDelegate> m_delegate;
    QPointer<IOSBaseModel> m_model;
    QPointer<QScrollArea> m_scrollView;
    QPointer<GXCollectionView> m_collectionView;
    GridThumbnailLoader *m_loader = nullptr;
    QList<IOSItemList> m_flatRuns;
    std::vector<qint64> m_runStarts;
    qint64 m_flatCount = 0;
    // Counts the reloads (the first one waits for the next turn).
    quint64 m_reloads = 0;
    GroupItemList m_shownGroupItems;
    // Last: its browser waits for a load that reads it.
    ImageBrowserSession m_browserSession;
};
