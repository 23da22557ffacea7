/*
 * Declares the controller that owns the module's state: the chosen app, the page shown, the pages
 * to return to and the backup record to restore. One object takes several roles: a module for the
 * main window, the delegate of its pages and of the results screen, and the data source and
 * delegate of the app list. The pages therefore do not call each other; they report here, and this
 * class passes on the app, the record and the device. Public getters expose the state and widgets
 * without giving up ownership.
 */
#pragma once

#include "SABackupListViewController.h"
#include "SABackupViewController.h"
#include "SAConnectViewController.h"
#include "SARestoreViewController.h"
#include "SocialAppDelegates.h"

#include "Results/AppDataTypeEntity.h"
#include "Results/DataDisplayViewController.h"
#include "Results/DataDisplayViewDelegate.h"
#include "Backups/BackupDecryptManager.h"
#include "AppShared/ModuleViewController.h"

#include "QKLibrary/VXListView.h"

#include <QPointer>

class BackupPasswordOffer;
class KUILinkTextField;
class QKColorButton;
class QLabel;
class QStackedWidget;
class VXButton;

// The chat-app module (module type 5): the user picks WhatsApp, LINE, Kik,
// Viber or WeChat, then backs the app's data up from a device, or opens the
// list of its backups to view one in the results screen or restore it to a
// device. The module holds one page at a time and routes device events to it.
class SocialAppViewController : public ModuleViewController,
                                public DataDisplayViewDelegate,
                                public SAConnectViewDelegate,
                                public SABackupViewDelegate,
                                public SARestoreViewDelegate,
                                public SABackupListViewDelegate,
                                public VXListViewDataSource,
                                public VXListViewDelegate
{
    Q_OBJECT
public:
    explicit SocialAppViewController(QObject *parent = nullptr);
    ~SocialAppViewController() override;

    // ModuleProtocol
    bool isWorking() override { return false; }
    // True lets the window close. The call may wait on a question to the user, and on true a
    // running backup has already been stopped.
    bool isShouldCloseWindow() override;
    void connectDevice(const IOSDevicePtr &device) override;
    void disConnectDevice(const IOSDevicePtr &device) override;
    void deviceStatusChanged(const IOSDevicePtr &device) override;
    // Does not keep the device; it only refreshes the connect page if that page is shown.
    void setCurrentDevice(const IOSDevicePtr &device) override;

    // DataDisplayViewDelegate
    void backToPreviousPage() override;
    // Also the last step of clickHomeAction(). It asks nothing itself, so a running backup has to
    // be stopped before the call.
    void backToHomePage() override;
    DataDisplaySource dataDisplaySource() override { return DataDisplaySourceSocialApp; }
    // Restores the record in m_entityWillRestore, so that has to be set first.
    void restoreSocialAppToDevice() override;

    // The pages' delegates
    SocialAppItemPtr currentSocialApp() override { return m_currentSocialAppItem; }
    void displayViewWithType(quint64 type) override;
    void startParseWithEntity(const BackupFileEntityPtr &entity) override;
    void startRestoreWithEntity(const BackupFileEntityPtr &entity) override;
    void deviceConnectViewManagerToSystemRepair() override;
    void connectSuccess(bool success) override;
    void backupStartPrepare() override;
    void backupDidStart() override;
    void backupDidFinish() override;
    void restoreDidStarted() override;
    void restoreDidFinished() override;

    // VXListViewDataSource / VXListViewDelegate
    qint64 numberOfItemsInListView(VXListView *listView) override;
    VXListViewCell *listViewCellForItemAtIndex(VXListView *listView, qint64 index) override;
    double listViewWidthOfItem(VXListView *listView, qint64 index) override;
    void listViewWillDisplayCellForItemAtIndex(
        VXListView *listView, VXListViewCell *cell, qint64 index) override;
    void listViewDidHighlightItemAtIndex(VXListView *listView, qint64 index) override;
    void listViewDidUnhighlightItemAtIndex(VXListView *listView, qint64 index) override;
    void listViewDidClickItemAtIndex(VXListView *listView, qint64 index) override;

    // Actions.
    void clickBackAction();
    void clickHomeAction();
    void clickNextAction();
    void clickBackupAction();
    void clickRestoreAction();

    // State and pages, for the main window and tests.
    QList<SocialAppItemPtr> socialAppItems() const { return m_socialAppItems; }
    quint64 currentViewType() const { return m_currentViewType; }
    quint64 lastViewType() const { return m_lastViewType; }
    // Changes where Back leads from the connect page, and whether backToPreviousPage() picks the
    // backup list or the entrance.
    void setLastViewType(quint64 type) { m_lastViewType = type; }
    quint64 beforeRestoreViewType() const { return m_beforeRestoreViewType; }
    bool willConnectForBackup() const { return m_willConnectForBackup; }
    BackupFileEntityPtr entityWillRestore() const { return m_entityWillRestore; }
    void setEntityWillRestore(const BackupFileEntityPtr &entity) { m_entityWillRestore = entity; }
    // The device the module works with: the current device (CurrentDevice).
    IOSDevicePtr currentDevice() const;
    // This and the next getters return null while the page does not exist, so callers have to test
    // the result.
    SAConnectViewController *connectViewController() const { return m_connectViewController; }
    SABackupViewController *backupViewController() const { return m_backupViewController; }
    SARestoreViewController *restoreViewController() const { return m_restoreViewController; }
    SABackupListViewController *listViewController() const { return m_listViewController; }
    DataDisplayViewController *dataDisplayViewController() const { return m_dataDisplayViewController; }
    BackupDecryptManager *backupDecryptManager() const { return m_backupDecryptManager; }

    // The widget getters return null until loadView() has run.
    QStackedWidget *mainBox() const { return m_mainBox; }
    QStackedWidget *socialAppBox() const { return m_socialAppBox; }
    QWidget *homeView() const { return m_homeView; }
    QWidget *entranceView() const { return m_entranceView; }
    VXListView *listView() const { return m_listView; }
    VXButton *homeButton() const { return m_homeButton; }
    QKColorButton *backButton() const { return m_backButton; }
    QKColorButton *nextButton() const { return m_nextButton; }
    QLabel *homeTitleLabel() const { return m_homeTitleLabel; }
    QLabel *entranceTitleLabel() const { return m_entranceTitleLabel; }
    QLabel *entranceTipsLabel() const { return m_entranceTipsLabel; }
    QKColorButton *backupButton() const { return m_backupButton; }
    QKColorButton *restoreButton() const { return m_restoreButton; }
    KUILinkTextField *backupListLinkLabel() const { return m_backupListLinkLabel; }

Q_SIGNALS:
    // A page was shown.
    void pageShown(quint64 type);

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    void showPage(QWidget *page);
    void replacePage(QObject *old, QWidget *oldView);
    void setEntranceTexts();
    // Decrypts the record first when it is encrypted without a decrypted copy;
    // next runs on code 0 only.
    void decryptThen(const BackupFileEntityPtr &entity, std::function<void()> next);
    void showResultsScreen(const BackupFileEntityPtr &entity);
    // Does nothing before the view is loaded.
    void setHomeAndBackEnabled(bool enabled);
    // The restore page's share of the device events.
    bool isRestoring() const;
    void deviceArrivedForRestore(const IOSDevicePtr &device);
    void deviceLeftRestore(const IOSDevicePtr &device);
    // Pages 4 and 5.
    void showOtherPage(quint64 type);

    // Filled once in the constructor. The position is the list index, not the app's type: index 1
    // is LINE, whose type is 4.
    QList<SocialAppItemPtr> m_socialAppItems;
    // Null until the user clicks an app, so currentSocialApp() can return null.
    SocialAppItemPtr m_currentSocialAppItem;
    // A SocialAppViewType value. Device events, Back, Home and the close question are all decided
    // by it, so it has to match the page on screen.
    quint64 m_currentViewType = SocialAppViewTypeAppList;
    // The page to return to from the connect page. For the results screen only the value 5, the
    // backup list, makes a difference.
    quint64 m_lastViewType = SocialAppViewTypeAppList;
    // Kept apart from m_lastViewType because a restore can pass through the connect page, which
    // has a return page of its own. Back on the restore page reads this one.
    quint64 m_beforeRestoreViewType = SocialAppViewTypeBackupList;
    // True when the connect page was opened for a backup. connectSuccess() reads it to continue
    // with page 3, or with page 4 when it is false.
    bool m_willConnectForBackup = false;
    BackupFileEntityPtr m_entityWillRestore;

    // The pages are held by QPointer, which turns null when the object is deleted. Code that
    // waited on a message must therefore test them again before use.
    QPointer<SAConnectViewController> m_connectViewController;
    // The device road's offer of what is left changed on a device's backup password.
    QPointer<BackupPasswordOffer> m_passwordOffer;
    QPointer<SABackupViewController> m_backupViewController;
    QPointer<SARestoreViewController> m_restoreViewController;
    QPointer<SABackupListViewController> m_listViewController;
    QPointer<DataDisplayViewController> m_dataDisplayViewController;
    QPointer<BackupDecryptManager> m_backupDecryptManager;

    // Plain pointers to widgets that Qt's parent chain deletes: the others sit below m_mainBox, so
    // nothing here may delete them. Once m_mainBox is gone they all dangle together.
    QStackedWidget *m_mainBox = nullptr;
    QWidget *m_socialAppView = nullptr;
    // Switches between m_homeView and m_entranceView only. It sits inside m_socialAppView, so the
    // bottom bar stays in place when the two change.
    QStackedWidget *m_socialAppBox = nullptr;
    QWidget *m_homeView = nullptr;
    QWidget *m_entranceView = nullptr;
    QWidget *m_leftButtonBox = nullptr;
    VXButton *m_homeButton = nullptr;
    // Enabled and disabled together with m_homeButton through setHomeAndBackEnabled().
    QKColorButton *m_backButton = nullptr;
    QKColorButton *m_nextButton = nullptr;
    QLabel *m_homeTitleLabel = nullptr;
    VXListView *m_listView = nullptr;
    QLabel *m_entranceTitleLabel = nullptr;
    QLabel *m_entranceTipsLabel = nullptr;
    QKColorButton *m_backupButton = nullptr;
    QKColorButton *m_restoreButton = nullptr;
    KUILinkTextField *m_backupListLinkLabel = nullptr;
};
