#pragma once

#include "Results/AppDataTypeEntity.h"
#include "Results/DataDisplayViewController.h"
#include "Results/DataDisplayViewDelegate.h"
#include "Backups/BackupDecryptManager.h"
#include "Backups/BackupFileManager.h"
#include "AppShared/ModuleViewController.h"

#include "QKLibrary/VXTableRowView.h"
#include "QKLibrary/VXTableView.h"

#include <QHash>
#include <QPointer>

#include <memory>

class KUILinkTextField;
class QKColorButton;
class QLabel;
class QStackedWidget;
class VXButton;

// The module behind the home tile for recovering from a backup (module type
// 2): lists the backups on this computer in a table, lets the user add a
// backup folder from anywhere (a folder that is a backup opens at once),
// deletes a backup to the Trash, decrypts an encrypted one with the user's
// password and hands the chosen backup to the results screen, whose view
// takes the module's place until the user goes back.
class RecoverFromiTunesViewController : public ModuleViewController,
                                        public DataDisplayViewDelegate,
                                        public VXTableViewDataSource,
                                        public VXTableViewDelegate,
                                        public VXTableRowViewDelegate
{
    Q_OBJECT
public:
    explicit RecoverFromiTunesViewController(QObject *parent = nullptr);
    ~RecoverFromiTunesViewController() override;

    // ModuleProtocol
    bool isWorking() override { return false; }
    bool isShouldCloseWindow() override;
    void connectDevice(const IOSDevicePtr &) override { }
    void disConnectDevice(const IOSDevicePtr &) override { }
    void deviceStatusChanged(const IOSDevicePtr &) override { }
    void setCurrentDevice(const IOSDevicePtr &) override { }

    // DataDisplayViewDelegate
    void backToPreviousPage() override;
    void backToHomePage() override;
    DataDisplaySource dataDisplaySource() override { return DataDisplaySourceITunes; }

    // VXTableViewDataSource / VXTableViewDelegate / VXTableRowViewDelegate
    qint64 numberOfRowsInTableView(VXTableView *tableView) override;
    void tableViewSortDescriptorsDidChange(
        VXTableView *tableView, const QList<VXSortDescriptor> &oldDescriptors) override;
    QWidget *tableViewViewForTableColumnRow(
        VXTableView *tableView, VXTableColumn *column, qint64 row) override;
    double tableViewHeightOfRow(VXTableView *tableView, qint64 row) override;
    VXTableRowView *tableViewRowViewForRow(VXTableView *tableView, qint64 row) override;
    void tableRowViewSelectedDidChange(VXTableRowView *rowView) override;

    // Actions.
    void clickHomeAction();
    void clickNextAction();
    void clickDoubleAction();
    void clickImportAction();
    void clickRefreshAction();
    void clickDeleteAction();
    void clickFoldersAction();
    void clickPermissionRefreshAction();
    void refreshBackupList(bool fromGuide);
    // Opens a picked folder: a backup is processed at once; a folder holding
    // backups is added to the backup folders and the list refreshed.
    void importFolder(const QString &folder);
    void startProcessWithEntity(const BackupFileEntityPtr &entity);
    void startScanWithEntity(const BackupFileEntityPtr &entity);

    // Pages.
    void showPermissionPage();
    void showiTunesListPage();
    void showEmptyPage();
    void showScanPage();

    // State and outlets, for the main window and tests.
    bool hasEnterScanPage() const { return m_hasEnterScanPage; }
    BackupFileManager *backupFileManager() const { return m_backupFileManager.get(); }
    DataDisplayViewController *dataDisplayViewController() const { return m_dataDisplayViewController; }
    BackupDecryptManager *backupDecryptManager() const { return m_backupDecryptManager; }
    VXTableView *tableView() const { return m_tableView; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QWidget *hasNoBackupView() const { return m_hasNoBackupView; }
    QLabel *hasNoBackupLabel() const { return m_hasNoBackupLabel; }
    QWidget *permissionView() const { return m_permissionView; }
    QWidget *backupListView() const { return m_backupListView; }
    QLabel *loadingImageView() const { return m_loadingImageView; }
    KUILinkTextField *linkTextField() const { return m_linkTextField; }
    VXButton *homeButton() const { return m_homeButton; }
    QKColorButton *nextButton() const { return m_nextButton; }
    QKColorButton *refreshButton() const { return m_refreshButton; }
    QKColorButton *deleteButton() const { return m_deleteButton; }
    QKColorButton *foldersButton() const { return m_foldersButton; }
    QStackedWidget *mainBox() const { return m_mainBox; }
    // A refresh is running (until its list is shown).
    bool isRefreshing() const { return m_refreshing; }

    // Tests: the folder the import panel answers (empty: the panel is shown).
    static void setImportFolderForTesting(const QString &folder);

Q_SIGNALS:
    // The refreshed list is in the table.
    void backupListRefreshed();

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;
    void viewDidAppear() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTable();
    void startSpinner();
    void stopSpinner();
    void layoutListOverlays();
    BackupFileEntityPtr selectedEntity() const;
    // Finds the rows that would read the same (name, date, model) and what
    // of their folders tells them apart.
    void noteLookAlikes();
    // The folder shown under the name of a look-alike row; empty for others.
    QString lookAlikeFolder(const BackupFileEntityPtr &entity) const;
    QString rowToolTip(const BackupFileEntityPtr &entity) const;
    void sendEvent(const QString &action, const QString &label = QString());

    bool m_hasEnterScanPage = false;
    bool m_refreshing = false;
    quint64 m_refreshGeneration = 0;
    // The folder shown under the name, by the look-alike backup's path.
    QHash<QString, QString> m_lookAlikeFolders;
    // Shared with a refresh running in the background, which may outlive the
    // module.
    std::shared_ptr<BackupFileManager> m_backupFileManager;
    QPointer<DataDisplayViewController> m_dataDisplayViewController;
    QPointer<BackupDecryptManager> m_backupDecryptManager;

    QStackedWidget *m_mainBox = nullptr;
    QWidget *m_recoverFromiTunesView = nullptr;
    QWidget *m_permissionView = nullptr;
    QWidget *m_backupListView = nullptr;
    QStackedWidget *m_recoverFromiTunesBox = nullptr;
    QWidget *m_hasNoBackupView = nullptr;
    QLabel *m_hasNoBackupImageView = nullptr;
    QLabel *m_hasNoBackupLabel = nullptr;
    QLabel *m_loadingImageView = nullptr;
    QLabel *m_permissionStep1 = nullptr;
    QLabel *m_permissionStep2 = nullptr;
    KUILinkTextField *m_permissionStep3 = nullptr;
    QLabel *m_permissionStep31 = nullptr;
    VXTableView *m_tableView = nullptr;
    QLabel *m_titleLabel = nullptr;
    KUILinkTextField *m_linkTextField = nullptr;
    VXButton *m_homeButton = nullptr;
    QKColorButton *m_nextButton = nullptr;
    QKColorButton *m_refreshButton = nullptr;
    QKColorButton *m_deleteButton = nullptr;
    QKColorButton *m_foldersButton = nullptr;
};
