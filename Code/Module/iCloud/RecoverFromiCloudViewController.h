#pragma once

#include "iCloudSelectDataManager.h"

#include "Results/DataDisplayViewDelegate.h"
#include "AppShared/ModuleViewController.h"

#include <QPointer>

#include <memory>

class DataDisplayViewController;
class iCloudSavedSubViewController;
class iCloudSelectViewController;
class KeyLinkField;
class KUILinkTextField;
class LoginViewController;
class MaskView;
class QKColorButton;
class QLabel;
class QStackedWidget;
class VXButton;

// Recover from iCloud (module type 3). The main window makes it once and
// keeps it; every later opening shows the page the user left. Pages: 0 the
// sign-in page, 1 the data-type picker, 2 the results screen of a fresh
// download (source 3) or of a saved download (source 4). A banner offers the
// signed-in account's saved downloads in a box that slides in over the page.
// Leaving a finished fresh download (Back, Home, closing the window) asks
// once whether to keep it; the account is signed out whenever the window may
// close.
class RecoverFromiCloudViewController : public ModuleViewController, public DataDisplayViewDelegate
{
    Q_OBJECT
public:
    explicit RecoverFromiCloudViewController(QObject *parent = nullptr);
    ~RecoverFromiCloudViewController() override;

    // ModuleProtocol
    bool isWorking() override;
    bool isShouldCloseWindow() override;
    void connectDevice(const IOSDevicePtr &) override { }
    void disConnectDevice(const IOSDevicePtr &) override { }
    void deviceStatusChanged(const IOSDevicePtr &) override { }
    void setCurrentDevice(const IOSDevicePtr &) override { }

    // DataDisplayViewDelegate
    void backToPreviousPage() override;
    void backToHomePage() override;
    DataDisplaySource dataDisplaySource() override;
    void parsingEnd() override;
    bool shouldLeaveResults() override;

    void showSetup();
    int showSetupCount() const { return m_showSetupCount; }
    // The page switch of the child pages: 0 sign-in, 1 and 3 picker, 2 download.
    void displayViewControllerWithType(qint64 type);
    void homeButtonAction();
    void nextButtonAction();
    void backAction();
    // The banner's link: the saved downloads slide in.
    void showSavedList();
    void showSaveView(bool show);
    // Shows the banner when the signed-in account has more saved downloads
    // than threshold.
    void showBottomView(int threshold);

    // The sign-in page disables Home while a sign-in runs.
    void setHomeButtonEnabled(bool enabled);

    qint64 currentVCType() const { return m_currentVCType; }
    qint64 prePage() const { return m_prePage; }
    bool isSave() const { return m_isSave; }
    int bannerDistance() const { return m_bottomBoxToBottom; }
    LoginViewController *loginViewController() const;
    iCloudSelectViewController *selectViewController() const;
    DataDisplayViewController *dataDisplayViewController() const;
    iCloudSavedSubViewController *saveBoxViewController() const;
    VXButton *homeButton() const { return m_homeButton; }
    QKColorButton *nextButton() const { return m_nextButton; }
    QKColorButton *backButton() const { return m_backButton; }
    QWidget *bottomBox() const { return m_bottomBox; }
    // The banner's link (Return or Space opens the list).
    KUILinkTextField *saveLinkLabel() const;
    QWidget *saveBox() const { return m_saveBox; }
    QStackedWidget *mainBox() const { return m_mainBox; }

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initForms();
    void initUI();
    void addLoginiCloudView();
    void addSelectTypeView();
    void addParseView();
    void saveScan();
    void makeResultsScreen();
    void showPage(QWidget *page);
    void collectionGAWithType(qint32 categories);
    void layoutSaveBox();
    // Asks once whether to keep a finished fresh download that is about to
    // be left (Back, Home, closing): "Yes" saves it. False when the user
    // closed the question or the save failed: the page stays.
    bool askToKeepDownload();
    std::function<void(qint64)> addJumpBlock();

    int m_showSetupCount = 0;
    qint64 m_currentVCType = 0;
    qint64 m_prePage = 0;
    bool m_isSave = false;
    bool m_downloadAnswered = false; // the keep question of the shown download was answered
    bool m_pageBuilt = false;
    int m_bottomBoxToBottom = 0;
    QPointer<LoginViewController> m_loginViewController;
    QPointer<iCloudSelectViewController> m_selectViewController;
    QPointer<DataDisplayViewController> m_dataDisplayViewController;
    QPointer<iCloudSavedSubViewController> m_saveBoxViewController;
    std::unique_ptr<iCloudSelectDataManager> m_iCloudDataManager;

    QPointer<QWidget> m_root;
    QStackedWidget *m_mainBox = nullptr;
    QWidget *m_bottomView = nullptr;
    VXButton *m_homeButton = nullptr;
    QKColorButton *m_nextButton = nullptr;
    QKColorButton *m_backButton = nullptr;
    QWidget *m_bottomBox = nullptr;
    QLabel *m_bannerText = nullptr;
    KeyLinkField *m_saveLinkLabel = nullptr;
    QWidget *m_saveBox = nullptr;
    QPointer<MaskView> m_blackView;
};
