#pragma once

#include "RightDataViewDelegate.h"

#include "ResultViews/AttachPhotoViewController.h"
#include "ResultViews/AttachPhotoViewDelegate.h"
#include "ResultViews/RightGridViewController.h"
#include "ResultViews/RightGridViewDelegate.h"
#include "ResultViews/RightListViewController.h"
#include "ResultViews/RightListViewDelegate.h"
#include "ResultViews/RightPhotosViewController.h"
#include "ResultViews/RightPhotosViewDelegate.h"
#include "ResultViews/RightSearchNoMatchViewController.h"
#include "ResultViews/iCloudDiskListViewController.h"
#include "ResultViews/iCloudDiskListViewDelegate.h"
#include "ResultViews/iCloudDiskPhotoViewDelegate.h"
#include "ResultViews/iCloudDiskPhotosViewController.h"
#include "Controls/QKComboBox.h"
#include "DataManager/GroupItem.h"
#include "DataManager/IOSBaseModel.h"
#include "DataManager/SearchCondition.h"

#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class AppDataTypeEntity;
class DispatchQueue;
class QLineEdit;

// The right pane of the results screen: a search field, the state filter
// (all, deleted, existing) and the account filter above one child view of the
// chosen data type: the item list, the folder grid, the photo grid, the
// attachment grid of an open folder, or the no-match view. Runs every search
// on the chosen type's model (off the GUI thread) and passes every change of
// the type's check state up to the results screen. GUI thread only.
class RightDetailViewController : public ViewController,
                                  public RightListViewDelegate,
                                  public RightGridViewDelegate,
                                  public RightPhotosViewDelegate,
                                  public AttachPhotoViewDelegate,
                                  public iCloudDiskListViewDelegate,
                                  public iCloudDiskPhotoViewDelegate,
                                  public QKComboBoxDelegate
{
    Q_OBJECT
public:
    explicit RightDetailViewController(QObject *parent = nullptr);
    ~RightDetailViewController() override;

    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }

    // From the results screen. A null model or entity shows nothing (a new
    // scan starts).
    void showDataWithModel(IOSBaseModel *model, AppDataTypeEntity *entity);
    void updateSelectionState(AppDataTypeEntity *entity);
    void reloadData(bool emptyCaches);
    void reloadData() { reloadData(false); }
    void parseDataDidFinished();
    // The same, as steps for the results screen to run one per turn of the
    // event loop after a scan: the shown view's own end, the filters (the
    // account list reads every item), the reload and the no-data view.
    QList<std::function<void()>> parseDataDidFinishedSteps();
    // Opens a folder of the folder grid.
    void showSecondLevelWithModel(
        IOSBaseModel *model, const QVariantMap &tableSettings, const GroupItemPtr &group);

    // Children.
    void rightListViewSelectionDidChanged(qint64 state) override;
    void rightGridViewSelectionDidChanged(qint64 state) override;
    void rightPhotosViewSelectionDidChanged(qint64 state) override;
    void attachPhotoViewSelectionDidChanged(qint64 state) override;
    void iCloudDiskListViewSelectionDidChanged(qint64 state) override;
    void iCloudDiskPhotoViewSelectionDidChanged(qint64 state) override;
    bool isParsingData() override;
    void backToGridView() override;
    void cellViewDoubleClickWithGroup(
        const GroupItemPtr &group, IOSBaseModel *model, const QVariantMap &tableSettings) override;
    void comboBoxSelectedItem(QKComboBox *box, const ComboBoxItemPtr &item) override;

    // Search field.
    void controlTextDidChange();
    // byReturn: editing ended with the Return key.
    void controlTextDidEndEditing(bool byReturn);
    // Runs the search of the field and filters now.
    void startFiltering();

    IOSBaseModel *currentDataModel() const { return m_model.data(); }
    AppDataTypeEntity *currentAppDataTypeEntity() const { return m_entity.data(); }
    QLineEdit *searchBar() const { return m_searchBar; }
    QKComboBox *leftFilter() const { return m_leftFilter; }
    QKComboBox *rightFilter() const { return m_rightFilter; }
    qint64 leftFilterIndex() const { return m_leftFilterIndex; }
    qint64 rightFilterIndex() const { return m_rightFilterIndex; }
    // The account item index each account-filter row stands for (account
    // types; the all-accounts row of messages and calls is not in it).
    QList<qint64> accountRowItems() const { return m_accountRowItems; }
    std::optional<SearchCondition> lastSearchCondition() const { return m_lastSearchCondition; }
    bool hasEnterFolder() const { return m_hasEnterFolder; }
    GroupItemPtr groupItem() const { return m_groupItem; }
    RightListViewController *listViewController() const { return m_listViewController; }
    RightGridViewController *gridViewController() const { return m_gridViewController; }
    RightPhotosViewController *photosViewController() const { return m_photosViewController; }
    AttachPhotoViewController *attachPhotoViewController() const { return m_attachPhotoViewController; }
    RightSearchNoMatchViewController *noMatchViewController() const { return m_noMatchViewController; }
    iCloudDiskListViewController *iCloudDiskListViewCtl() const { return m_iCloudDiskListViewController; }
    iCloudDiskPhotosViewController *iCloudDiskPhotosViewCtl() const
    {
        return m_iCloudDiskPhotosViewController;
    }
    // The view in the box now (nullptr: none).
    QWidget *shownView() const { return m_shownView; }
    // Searches started and not yet reported back.
    int searchesInFlight() const { return m_searchesInFlight; }
    // Drops the searches queued and waits for the one running: called before
    // the models they read go.
    void stopSearches();

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void releaseChildren();
    void showChild(ViewController *child);
    // The whole type's figures the state filter shows, read by the search's
    // worker so that the GUI thread does not walk every item.
    struct ItemCounts
    {
        qint64 count = -1;
        qint64 deleted = 0;
    };
    // searchFollows: a search is started next; the account filter lists
    // accounts the model has not read yet when that search reports.
    void resetFilter(bool searchFollows = false);
    void setupLeftFilter();
    void setupLeftFilter(const ItemCounts &counts, bool searchFollows);
    void setupRightFilter(bool searchFollows = false);
    void searchFinished(quint64 generation, const ItemCounts &counts);
    void showNoMatchView();
    void dropNoMatchView();
    void makeGridView();
    qint64 folderStatesOfModel() const;
    bool isAccountType() const;
    bool isAccountMessageType() const;
    bool isAllAccountType() const;
    // The accounts of messages and calls the account filter lists (no empty
    // texts), in the model's order.
    QStringList allAccountTexts() const;
    void layoutFilters();
    static int filterWidthFor(QKComboBox *box, const QStringList &names);

    WeakDelegate<RightDataViewDelegate> m_delegate;
    QPointer<IOSBaseModel> m_model;
    QPointer<AppDataTypeEntity> m_entity;

    QWidget *m_topView = nullptr;
    QLineEdit *m_searchBar = nullptr;
    QWidget *m_mainBox = nullptr;
    QPointer<QWidget> m_shownView;
    QKComboBox *m_leftFilter = nullptr;
    QKComboBox *m_rightFilter = nullptr;
    qint64 m_leftFilterIndex = 0;
    qint64 m_rightFilterIndex = 0;
    int m_rightFilterLeading = 202;
    int m_leftFilterWidth = 178;
    int m_rightFilterWidth = 178;
    bool m_filtersEnabled = false;
    QList<qint64> m_accountRowItems;
    QStringList m_allAccountTexts;

    GroupItemPtr m_groupItem;
    bool m_hasEnterFolder = false;
    std::optional<SearchCondition> m_lastSearchCondition;
    // The account row of the last search: two accounts may read alike.
    qint64 m_lastSearchAccountRow = -1;
    std::unique_ptr<DispatchQueue> m_searchQueue;
    quint64 m_searchGeneration = 0;
    int m_searchesInFlight = 0;

    QPointer<RightListViewController> m_listViewController;
    QPointer<RightGridViewController> m_gridViewController;
    QPointer<RightPhotosViewController> m_photosViewController;
    QPointer<AttachPhotoViewController> m_attachPhotoViewController;
    QPointer<RightSearchNoMatchViewController> m_noMatchViewController;
    QPointer<iCloudDiskListViewController> m_iCloudDiskListViewController;
    QPointer<iCloudDiskPhotosViewController> m_iCloudDiskPhotosViewController;
};
