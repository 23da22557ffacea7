/*
 * Ties an IOSBaseModel's folder groups to a GXCollectionView and reports checks and opened folders
 * to a RightGridViewDelegate. The setters only store what they get: viewDidLoad loads the grid
 * once, and a model set later shows after the next reloadData. The model and the views are held
 * through QPointer and become null when deleted, while the group lists share ownership of the
 * groups.
 */
#pragma once

#include "RightGridViewDelegate.h"

#include "Controls/GXCollectionView.h"
#include "Controls/GXCollectionViewDelegate.h"
#include "DataManager/GroupItem.h"
#include "DataManager/IOSBaseModel.h"

#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QPointer>
#include <QScrollArea>
#include <QVariantMap>

class RightGridFolderCellViewController;

// The folder grid: one tile per filtered group of an attachment, app or
// iCloud Drive model. Checking a tile checks every item of its folder (also
// those a search hides); a double click opens the folder through the right
// pane.
class RightGridViewController : public ViewController, public GXCollectionViewDelegate
{
    Q_OBJECT
public:
    explicit RightGridViewController(QObject *parent = nullptr);
    ~RightGridViewController() override;

    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    void setModel(IOSBaseModel *model) { m_model = model; }
    IOSBaseModel *model() const { return m_model.data(); }
    void setTableSettings(const QVariantMap &settings) { m_tableSettings = settings; }
    QVariantMap tableSettings() const { return m_tableSettings; }

    void updateSelectionState(qint64 state);
    // Reads the groups from the model again, then hands them to the grid together with
    // emptyCaches.
    void reloadData(bool emptyCaches);
    void reloadData() { reloadData(false); }
    void parseDataDidFinished();
    void setupData();
    // Sends one state combined from all folders; does nothing without a delegate.
    void noticeDelegateSelectionDidChanged();
    // Called with false at the start of a drag and true at its end; both passes deselect the
    // selected items.
    void updateMouseDragSelect(bool marked);

    // The filtered folders in tile order.
    GroupItemList contents() const { return m_contents; }
    GroupItemList totalContents() const { return m_totalContents; }
    // This and scrollView() are null until viewDidLoad has run.
    GXCollectionView *collectionView() const { return m_collectionView; }
    QScrollArea *scrollView() const { return m_scrollView; }
    // The folder image of a folder kind.
    static QString folderImageName(quint64 type);

    // GXCollectionViewDelegate
    QSizeF cellSizeForCollectionView(GXCollectionView *view) override;
    ViewController *reusableViewControllerForCollectionView(GXCollectionView *view) override;
    void collectionViewWillShowViewController(
        GXCollectionView *view, ViewController *controller, const QVariant &item) override;
    std::optional<bool> collectionViewScrollRemoveInVisibleView() override;
    void collectionViewDidClickItem(
        GXCollectionView *view, const QVariant &item, quint64 index, ViewController *controller) override;
    bool answersDoubleClick() const override { return true; }
    void collectionViewDidDoubleClickViewControllerAtIndex(GXCollectionView *view, qint64 index) override;
    void collectionViewShiftSelectedItemAtIndex(GXCollectionView *view, qint64 index) override;
    void collectionViewRegularMouseDraggedEventBegin() override;
    void collectionViewRegularMouseDraggedEventEnd() override;
    void collectionViewOnMenuSelectAll() override;
    void collectionViewUpdateDataModelSelectAtIndex(GXCollectionView *view, qint64 index) override;

protected:
    void viewDidLoad() override;

private:
    bool isParsingData();
    // Null for an index outside m_contents.
    GroupItemPtr folderAtIndex(qint64 index) const;
    RightGridFolderCellViewController *tileAtIndex(qint64 index) const;
    // The folder and every item of it take the state (1 or 0).
    static void setFolderState(const GroupItemPtr &folder, qint64 state);

    WeakDelegate<RightGridViewDelegate> m_delegate;
    QPointer<IOSBaseModel> m_model;
    QVariantMap m_tableSettings;
    QPointer<QScrollArea> m_scrollView;
    QPointer<GXCollectionView> m_collectionView;
    // Tile indexes are positions in this list, so it must be handed to the collection view again
    // whenever it changes.
    GroupItemList m_contents;
    // The unfiltered groups, replaced together with m_contents, from which the check-all state is
    // built.
    GroupItemList m_totalContents;
};
