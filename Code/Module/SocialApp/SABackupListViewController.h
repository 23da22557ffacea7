#pragma once

#include "SocialAppDelegates.h"

#include "Backups/BackupFileManager.h"

#include "QKLibrary/VXTableRowView.h"
#include "QKLibrary/VXTableView.h"
#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QPointer>

#include <memory>

class KUILinkTextField;
class QLabel;

// The list of the chosen app's backups: this program's own (in the app's
// folder below the documents backup folder) and the iTunes-style backups of
// this computer that hold the app. A backup is viewed in the results screen,
// one of the program's own is moved to the Trash, and the module's "Restore"
// restores the selected one. A refresh builds a new list on the thread pool
// and puts it in place on the GUI thread, together with the table's reload;
// sizes are measured two at a time and redraw their row when it is still
// listed.
class SABackupListViewController : public ViewController,
                                   public VXTableViewDataSource,
                                   public VXTableViewDelegate,
                                   public VXTableRowViewDelegate
{
    Q_OBJECT
public:
    template <typename T>
    explicit SABackupListViewController(T *delegate, QObject *parent = nullptr)
        : SABackupListViewController(parent)
    {
        m_delegate.set(delegate);
        configure();
    }
    ~SABackupListViewController() override;

    BackupFileManager *backupFileManager() const { return m_backupFileManager.get(); }
    // The module's "Restore".
    void startRestore();
    void startParseWithEntity(const BackupFileEntityPtr &entity);
    void refreshBackupList();
    void clickRefreshAction() { refreshBackupList(); }
    void clickLookBackupAction(qint64 row);
    void clickDeleteBackupAction(qint64 row);
    void clickOpenPermissionAction();
    bool isRefreshing() const { return m_refreshing; }

    VXTableView *tableView() const { return m_tableView; }
    QLabel *titleLabel() const { return m_titleLabel; }
    KUILinkTextField *linkTextField() const { return m_linkTextField; }
    QWidget *hasNoBackupView() const { return m_hasNoBackupView; }
    QLabel *hasNoBackupLabel() const { return m_hasNoBackupLabel; }
    QLabel *loadingImageView() const { return m_loadingImageView; }

    // VXTableViewDataSource / VXTableViewDelegate / VXTableRowViewDelegate
    qint64 numberOfRowsInTableView(VXTableView *tableView) override;
    void tableViewSortDescriptorsDidChange(
        VXTableView *tableView, const QList<VXSortDescriptor> &oldDescriptors) override;
    QWidget *tableViewViewForTableColumnRow(
        VXTableView *tableView, VXTableColumn *column, qint64 row) override;
    VXTableRowView *tableViewRowViewForRow(VXTableView *tableView, qint64 row) override;
    bool tableViewShouldSelectRow(VXTableView *, qint64) override { return true; }
    void tableRowViewSelectedDidChange(VXTableRowView *rowView) override;

Q_SIGNALS:
    // A refreshed list is in the table.
    void backupListRefreshed();

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SABackupListViewController(QObject *parent);
    void configure();
    void buildTable();
    // Kept for the next list.
    void saveColumnWidths() const;
    void layoutOverlays();
    void showList();
    SocialAppItemPtr app() const;
    void fillOperationCell(QWidget *view, const BackupFileEntityPtr &entity, qint64 row);

    WeakDelegate<SABackupListViewDelegate> m_delegate;
    // Shared with a refresh that may outlive the page.
    std::shared_ptr<BackupFileManager> m_backupFileManager;
    bool m_refreshing = false;
    quint64 m_refreshGeneration = 0;

    QPointer<QWidget> m_root;
    QLabel *m_titleLabel = nullptr;
    QWidget *m_listView = nullptr;
    VXTableView *m_tableView = nullptr;
    KUILinkTextField *m_linkTextField = nullptr;
    QWidget *m_hasNoBackupView = nullptr;
    QLabel *m_hasNoBackupImageView = nullptr;
    QLabel *m_hasNoBackupLabel = nullptr;
    QLabel *m_loadingImageView = nullptr;
};
