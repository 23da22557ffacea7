#pragma once

#include "MainViewCtrProtocol.h"

#include "AppUI/TitleBarView.h"
#include "AppShared/MainWindowCtrProtocol.h"
#include "AppShared/ModuleProtocol.h"

#include "Handsetlink/IOSDeviceManagerDelegate.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QStackedWidget>

#include <functional>

class IOSDeviceManager;
class QHBoxLayout;

class MainViewCtr;
class MainWindow;
class RecoverFromiCloudViewController;

// The one main window: shows the home view or exactly one module, forwards
// device events to the module in front and answers whether the window may
// close.
class MainWindowCtr : public QObject,
                      public MainWindowCtrProtocol,
                      public MainViewCtrProtocol,
                      public IOSDeviceManagerDelegate
{
    Q_OBJECT
public:
    explicit MainWindowCtr(QObject *parent = nullptr);
    ~MainWindowCtr() override;

    QWidget *window() const;

    // MainViewCtrProtocol: open the tile's module.
    void mainViewCtrDidClicked(ModuleItem *item) override;

    // MainWindowCtrProtocol.
    IOSDevicePtr currentDevice() const override;
    void backHome() override;
    void changeModuleFrom(qint32 fromModuleType, qint32 toModuleType) override;

    void setCurrentDevice(const IOSDevicePtr &device);
    qint32 currentModule() const { return m_currentModule; }
    void setCurrentModule(qint32 type) { m_currentModule = type; }

    // Yes with the home view in front, else the module's answer.
    bool isShouldCloseWindow();
    bool isWorking();

    void setModuleTitle(qint32 type);
    void mainTitleWithType(qint32 type);
    void gaDeviceWithDevice(const IOSDevicePtr &device);

    int enterRecoveryMode(const IOSDevicePtr &device);
    int exitRecoveryMode(const IOSDevicePtr &device);

    // IOSDeviceManagerDelegate.
    void iOSDeviceManagerDeviceConnect(IOSDeviceManager *manager, const IOSDevicePtr &device) override;
    void iOSDeviceManagerDeviceDisConnect(IOSDeviceManager *manager, const IOSDevicePtr &device) override;
    void iOSDeviceManagerDeviceStateChanged(IOSDeviceManager *manager, const IOSDevicePtr &device) override;

    // The main menu: placed in the title strip (or the desktop's global
    // menu); its check-for-update item goes to setCheckUpdateMenu.
    void setMainMenu(QMenuBar *menuBar);
    QMenuBar *mainMenu() const { return m_mainMenu; }
    // The check-for-update menu item; hidden when updates are off.
    void setCheckUpdateMenu(QAction *action);
    QAction *checkUpdateMenu() const { return m_checkUpdateMenu; }

    // Asked when the user closes the window (the application delegate's
    // question); without one, isShouldCloseWindow decides.
    void setWindowShouldClose(std::function<bool()> handler);
    // Told when the window is minimized (true) and restored (false).
    void setWindowMinimizedChanged(std::function<void(bool)> handler);

    MainViewCtr *mainViewCtr() const { return m_mainViewCtr; }
    ModuleProtocol *currentViewCtr() const;
    QObject *currentViewCtrObject() const { return m_currentViewCtr; }
    RecoverFromiCloudViewController *icloudViewController() const;
    QStackedWidget *disPlayBox() const { return m_disPlayBox; }
    TitleBarView *barView() const { return m_barView; }
    QLabel *titleImageView() const { return m_titleImageView; }
    QLabel *lblTitle() const { return m_lblTitle; }
    QString titleImageName() const { return m_titleImageName; }

    // Tests: make the module controllers (a QObject implementing
    // ModuleProtocol) instead of the real ones; null restores them.
    using ModuleFactory = std::function<QObject *(qint32 type)>;
    static void setModuleFactoryForTesting(ModuleFactory factory);

Q_SIGNALS:
    // The module in front changed (0: the home view).
    void currentModuleChanged(qint32 type);

private:
    void awakeFromNib();
    void windowDidLoad();
    QObject *makeModule(qint32 type);
    void dropCurrentModule();
    void showContent(QWidget *content);
    ModuleProtocol *moduleInFront() const;

    QPointer<MainWindow> m_window;
    QPointer<QStackedWidget> m_disPlayBox;
    QPointer<TitleBarView> m_barView;
    QPointer<QLabel> m_titleImageView;
    QPointer<QLabel> m_lblTitle;
    QPointer<QAction> m_checkUpdateMenu;
    QPointer<QMenuBar> m_mainMenu;
    QHBoxLayout *m_barLayout = nullptr;
    QString m_titleImageName;

    MainViewCtr *m_mainViewCtr = nullptr;
    QPointer<QObject> m_currentViewCtr;
    QPointer<QObject> m_icloudViewController;
    qint32 m_currentModule = ModuleTypeHome;

    std::function<bool()> m_windowShouldClose;
};
