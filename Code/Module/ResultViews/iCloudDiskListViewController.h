#pragma once

#include "iCloudDiskListViewDelegate.h"

#include "DataManager/GroupItem.h"
#include "DataManager/IOSBaseModel.h"

#include "QKLibrary/VXTableView.h"
#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QPointer>
#include <QVariantMap>

class QKCheckBoxBtn;
class QLabel;
class QPushButton;
class VXButton;

// One iCloud Drive folder (videos, audio files, documents, archives or other
// files) in two tables: above, the files of this computer's iCloud Drive
// folder; below, those downloaded from the signed-in account. Each table has
// its own select-all box; the state sent to the pane is the folder's over all
// its items. Rows come from the folder's filtered items, so the pane's search
// narrows both tables. No preview: a double click asks to export first. The
// Select All menu command is not acted on. GUI thread only.
class iCloudDiskListViewController : public ViewController,
                                     public VXTableViewDataSource,
                                     public VXTableViewDelegate
{
    Q_OBJECT
public:
    explicit iCloudDiskListViewController(QObject *parent = nullptr);
    ~iCloudDiskListViewController() override;

    // Given by the pane, in this order, before the view loads.
    void setModel(IOSBaseModel *model) { m_model = model; }
    IOSBaseModel *model() const { return m_model.data(); }
    void setTableSettings(const QVariantMap &settings) { m_tableSettings = settings; }
    void setGroupItem(const GroupItemPtr &group) { m_groupItem = group; }
    GroupItemPtr groupItem() const { return m_groupItem; }
    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    // The Apple ID in the account section's title; the signed-in one when unset.
    void setAppleID(const QString &appleID) { m_appleID = appleID; }

    void reloadData();
    void updateSelectionState(qint64) { reloadData(); }
    void parseDataDidFinished() { }

    // Outlets and lists, for the pane and tests.
    const IOSItemList &localItems() const { return m_localItems; }
    const IOSItemList &iCloudItems() const { return m_iCloudItems; }
    VXTableView *tableView1() const { return m_tableView1; }
    VXTableView *tableView2() const { return m_tableView2; }
    QKCheckBoxBtn *selectAllButton1() const { return m_selectAllButton1; }
    QKCheckBoxBtn *selectAllButton2() const { return m_selectAllButton2; }
    QLabel *localLabel() const { return m_localLabel; }
    QLabel *iCloudDiskLabel() const { return m_iCloudDiskLabel; }
    QWidget *localView() const { return m_localView; }
    QWidget *iCloudView() const { return m_iCloudView; }
    VXButton *backButtonView() const { return m_backButton; }
    QLabel *backLabel() const { return m_backLabel; }

    // Actions (also the user's clicks).
    void backButton();
    void localSelectAllAction();
    void iCloudSelectAllAction();
    void cellViewCheckAction1(QKCheckBoxBtn *box);
    void cellViewCheckAction2(QKCheckBoxBtn *box);
    void tableView1DoubleAction(VXTableView *table);
    void tableView2DoubleAction(VXTableView *table);

    // The folder's icon in the name column.
    QString getListIconImage() const;

    // Table.
    qint64 numberOfRowsInTableView(VXTableView *tableView) override;
    QWidget *tableViewViewForTableColumnRow(
        VXTableView *tableView, VXTableColumn *column, qint64 row) override;
    double tableViewHeightOfRow(VXTableView *, qint64) override { return 30; }

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    struct Section;
    QWidget *makeSection(QWidget *parent, bool local);
    void setupTable(VXTableView *table);
    bool isParsingData();
    const IOSItemList &itemsOf(VXTableView *table) const;
    void checkRow(VXTableView *table, QKCheckBoxBtn *box);
    void selectAll(VXTableView *table, QKCheckBoxBtn *box);
    void doubleClick(VXTableView *table);
    void updateCheckAllStates();
    // The folder's state over all its items, kept in it and sent to the pane.
    void reportFolderState();
    void layoutSections();

    QPointer<IOSBaseModel> m_model;
    QVariantMap m_tableSettings;
    GroupItemPtr m_groupItem;
    WeakDelegate<iCloudDiskListViewDelegate> m_delegate;
    QString m_appleID;

    IOSItemList m_localItems;
    IOSItemList m_iCloudItems;

    QWidget *m_backView = nullptr;
    VXButton *m_backButton = nullptr;
    QLabel *m_backLabel = nullptr;
    QWidget *m_localView = nullptr;
    QWidget *m_localBar = nullptr;
    QLabel *m_localLabel = nullptr;
    QKCheckBoxBtn *m_selectAllButton1 = nullptr;
    QPointer<VXTableView> m_tableView1;
    QWidget *m_iCloudView = nullptr;
    QWidget *m_iCloudBar = nullptr;
    QLabel *m_iCloudDiskLabel = nullptr;
    QKCheckBoxBtn *m_selectAllButton2 = nullptr;
    QPointer<VXTableView> m_tableView2;
};
