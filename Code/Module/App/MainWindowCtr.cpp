/*
 * Runs the main window: a title strip above a stack that holds the home page and the module opened
 * from it. A tile click arrives in mainViewCtrDidClicked, which drops the former module, makes the
 * next one, sets the title and brings its view to the front. backHome shows the home page again
 * but keeps the module object until the next click, so m_currentModule, not the pointer, tells
 * which page is in front. Device callbacks keep the shared CurrentDevice up to date and reach a
 * module only while it is in front. The constructor has to build the strip and the stack before
 * awakeFromNib fills them.
 */
#include "MainWindowCtr.h"

#include "MainViewCtr.h"
#include "ModuleItem.h"
#include "private/MainWindow.h"
#include "private/MainWindowFrame.h"

#include "Device/RecoverFromDeviceManager.h"
#include "Repair/RepairSystemViewController.h"
#include "SocialApp/SocialAppViewController.h"
#include "iCloud/RecoverFromiCloudViewController.h"
#include "iTunes/RecoverFromiTunesViewController.h"
#include "AppUI/TitleBarView.h"
#include "AppShared/CurrentDevice.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/UsageEvent.h"

#include "Handsetlink/IOSDeviceManager.h"
#include "QKBaseLib/Helper.h"
#include "QKBaseLib/VXLog.h"
#include "AppKit/ImageStore.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"
#include "Foundation/ObjCFormat.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kTitleBarHeight = 37;
// The window's size on first run, and the smallest it can be made.
constexpr int kDefaultWidth = 1000;
constexpr int kDefaultHeight = 560;
constexpr int kStripLeftMargin = 62;

// One factory for the whole process, created empty on first use. While it is empty, makeModule
// falls back to the built-in classes.
MainWindowCtr::ModuleFactory &moduleFactory()
{
    static MainWindowCtr::ModuleFactory factory;
    return factory;
}

void logLine(const QString &text)
{
    VXLog::shared()->writeData(text);
}

// A cast across from QObject to the interface. It gives null both for a null object and for one
// that does not implement ModuleProtocol, so callers need a single check.
ModuleProtocol *asModule(QObject *object)
{
    return dynamic_cast<ModuleProtocol *>(object);
}

QString deviceModelText(const IOSDevicePtr &device)
{
    return device ? device->deviceModel() : QStringLiteral("(null)");
}

} // namespace

MainWindowCtr::MainWindowCtr(QObject *parent)
    : QObject(parent)
{
    // The window keeps the device in use from its first connection on.
    CurrentDevice::shared()->setDevice(nullptr);
    auto *window = new MainWindow(kTitleBarHeight);
    window->setObjectName(QStringLiteral("MainWindow"));
    // Closing only hides the window; the destructor deletes it.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->resize(kDefaultWidth, kDefaultHeight);
    window->setMinimumSize(kDefaultWidth, kDefaultHeight);
    // The size, place and maximized state it had when it was last closed.
    MainWindowFrame::restore(window, kTitleBarHeight);
    m_window = window;
    // The handler is looked up at each close, so setWindowShouldClose can be called at any time
    // later. While none is set, the module in front decides through isShouldCloseWindow.
    window->setShouldClose(
        [this] { return m_windowShouldClose ? m_windowShouldClose() : isShouldCloseWindow(); });
    window->setWillClose([window] { MainWindowFrame::save(window); });

    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_barView = new TitleBarView(window);
    m_barView->setObjectName(QStringLiteral("barView"));
    m_barView->setFixedHeight(kTitleBarHeight);
    auto *barLayout = new QHBoxLayout(m_barView);
    // The window's close and minimize buttons sit at the strip's left end.
    barLayout->setContentsMargins(kStripLeftMargin, 0, 14, 0);
    barLayout->setSpacing(8);
    m_titleImageView = new QLabel(m_barView);
    m_titleImageView->setObjectName(QStringLiteral("titleImageView"));
    m_titleImageView->setFixedSize(24, 24);
    barLayout->addWidget(m_titleImageView);
    m_lblTitle = new QLabel(m_barView);
    m_lblTitle->setObjectName(QStringLiteral("lblTitle"));
    // mainTitleWithType writes HTML into this label.
    m_lblTitle->setTextFormat(Qt::RichText);
    barLayout->addWidget(m_lblTitle);
    // The stretch takes the free width, so the menu bar that setMainMenu adds later ends up at the
    // right end.
    barLayout->addStretch(1);
    m_barLayout = barLayout;
    layout->addWidget(m_barView);

    m_disPlayBox = new QStackedWidget(window);
    m_disPlayBox->setObjectName(QStringLiteral("disPlayBox"));
    m_disPlayBox->setAutoFillBackground(true);
    layout->addWidget(m_disPlayBox, 1);

    awakeFromNib();
    windowDidLoad();
}

MainWindowCtr::~MainWindowCtr()
{
    // A quit from the menu ends the run with the window still open.
    if (m_window && m_window->isVisible())
        MainWindowFrame::save(m_window);
    // Takes the strip, the stack and the pages in it along, since they are its children. This
    // happens before the QObject base destructor deletes the child controllers.
    delete m_window.data();
    CurrentDevice::shared()->setDevice(nullptr);
}

QWidget *MainWindowCtr::window() const
{
    return m_window;
}

void MainWindowCtr::awakeFromNib()
{
    logLine(QStringLiteral("Main Window awakeFromNib"));
    // The palette colour shows because the constructor turned on autoFillBackground for the stack.
    QPalette palette = m_disPlayBox->palette();
    palette.setColor(QPalette::Window, QColor(249, 249, 249));
    m_disPlayBox->setPalette(palette);

    setModuleTitle(ModuleTypeHome);

    m_mainViewCtr = new MainViewCtr(this);
    m_mainViewCtr->setDelegate(this);
    showContent(m_mainViewCtr->view());

    // The device manager's one delegate slot, set off the GUI thread.
    QPointer<MainWindowCtr> self(this);
    Dispatch::async([self] {
        // The block may run after the controller has gone; the pointer then reads null and no
        // delegate is set.
        if (MainWindowCtr *ctr = self.data())
            IOSDeviceManager::shareManager()->setDelegate(ctr);
    });
}

void MainWindowCtr::windowDidLoad()
{
    logLine(QStringLiteral("Main windowDidLoad"));
}

void MainWindowCtr::setMainMenu(QMenuBar *menuBar)
{
    if (!menuBar)
        return;
    // An earlier bar is deleted when another replaces it. Passing the same bar again must not
    // delete it, hence the comparison.
    if (m_mainMenu && m_mainMenu != menuBar)
        delete m_mainMenu.data();
    m_mainMenu = menuBar;
    // Where the desktop shows a global menu the bar goes there; otherwise it
    // sits at the right end of the title strip.
    menuBar->setParent(m_barView);
    menuBar->setNativeMenuBar(true);
    menuBar->setStyleSheet(
        QStringLiteral("QMenuBar { background: transparent; border: none; }"
                       " QMenuBar::item { background: transparent; padding: 4px 8px; }"
                       " QMenuBar::item:selected { background: rgba(0, 0, 0, 20); border-radius: 3px; }"));
    m_barLayout->addWidget(menuBar, 0, Qt::AlignVCenter);
    // findChild gives null when the bar has no such item, and setCheckUpdateMenu accepts that.
    setCheckUpdateMenu(menuBar->findChild<QAction *>(QStringLiteral("checkUpdateItem")));
}

void MainWindowCtr::setCheckUpdateMenu(QAction *action)
{
    m_checkUpdateMenu = action;
    // The item is only ever hidden here, for brand 6 or where updates are not allowed; nothing
    // here shows it again.
    if (action && (GlobalFunction::brandName() == 6 || !GlobalFunction::allowUpdate()))
        action->setVisible(false);
}

void MainWindowCtr::setWindowShouldClose(std::function<bool()> handler)
{
    m_windowShouldClose = std::move(handler);
}

void MainWindowCtr::setWindowMinimizedChanged(std::function<void(bool)> handler)
{
    m_window->setMinimizedChanged(std::move(handler));
}

void MainWindowCtr::setModuleFactoryForTesting(ModuleFactory factory)
{
    // Replaces the factory for every MainWindowCtr; an empty one brings back the built-in classes.
    moduleFactory() = std::move(factory);
}

IOSDevicePtr MainWindowCtr::currentDevice() const
{
    return CurrentDevice::shared()->device();
}

void MainWindowCtr::setCurrentDevice(const IOSDevicePtr &device)
{
    CurrentDevice::shared()->setDevice(device);
}

ModuleProtocol *MainWindowCtr::currentViewCtr() const
{
    return asModule(m_currentViewCtr);
}

RecoverFromiCloudViewController *MainWindowCtr::icloudViewController() const
{
    return qobject_cast<RecoverFromiCloudViewController *>(m_icloudViewController.data());
}

// Differs from currentViewCtr after backHome: the module still exists then, but it is not in
// front, so this gives null and device events pass it by.
ModuleProtocol *MainWindowCtr::moduleInFront() const
{
    return m_currentModule != ModuleTypeHome ? currentViewCtr() : nullptr;
}

void MainWindowCtr::showContent(QWidget *content)
{
    if (!content)
        return;
    // Each page is added once; later calls only switch to it. The stack becomes the parent of the
    // page it takes in.
    if (m_disPlayBox->indexOf(content) < 0)
        m_disPlayBox->addWidget(content);
    m_disPlayBox->setCurrentWidget(content);
}

// The result has no parent yet, so the caller has to adopt or delete it. A factory that is set
// answers for every type, and an unknown type gives null without one.
QObject *MainWindowCtr::makeModule(qint32 type)
{
    if (moduleFactory())
        return moduleFactory()(type);
    switch (type) {
    case ModuleTypeDevice:
        return new RecoverFromDeviceManager;
    case ModuleTypeITunes:
        return new RecoverFromiTunesViewController;
    case ModuleTypeICloud:
        return new RecoverFromiCloudViewController;
    case ModuleTypeRepair:
        return new RepairSystemViewController;
    case ModuleTypeSocialApp:
        return new SocialAppViewController;
    default:
        return nullptr;
    }
}

void MainWindowCtr::dropCurrentModule()
{
    QObject *old = m_currentViewCtr;
    // The pointer is cleared before anything else, so nothing reaches the old module through it
    // while it waits for deletion. The iCloud controller stops at the next check: it is kept, with
    // its page, for the next visit.
    m_currentViewCtr.clear();
    if (!old || old == m_icloudViewController)
        return;
    // The module may be the sender of the request that replaces it: let it
    // finish before it goes.
    if (ModuleProtocol *module = asModule(old)) {
        if (QWidget *view = module->view()) {
            // removeWidget does not delete the view, which stays a child of the stack, so it has
            // to be disposed of here.
            m_disPlayBox->removeWidget(view);
            view->hide();
            view->deleteLater();
        }
    }
    old->deleteLater();
}

void MainWindowCtr::mainViewCtrDidClicked(ModuleItem *item)
{
    if (!item)
        return;
    dropCurrentModule();
    logLine(QStringLiteral("mainViewCtrDidClicked %1").arg(item->moduleName()));

    const qint32 type = item->moduleType();
    QObject *controller = nullptr;
    if (type == ModuleTypeICloud) {
        // The iCloud controller is made on the first visit and reused after that, unlike the
        // others, which are made anew on each click. showSetup is therefore called on every visit.
        if (!m_icloudViewController) {
            m_icloudViewController = makeModule(type);
            if (m_icloudViewController)
                m_icloudViewController->setParent(this);
        }
        controller = m_icloudViewController;
        // The built-in class is called directly. An object of another class from the factory is
        // reached by method name instead, so its showSetup has to be a slot or Q_INVOKABLE.
        if (auto *icloud = qobject_cast<RecoverFromiCloudViewController *>(controller))
            icloud->showSetup();
        else if (controller)
            QMetaObject::invokeMethod(controller, "showSetup", Qt::DirectConnection);
    } else {
        controller = makeModule(type);
        if (controller)
            controller->setParent(this);
    }
    ModuleProtocol *module = asModule(controller);
    // Reached when nothing was made or the object does not implement ModuleProtocol. Deleting null
    // does nothing, so both cases share the line.
    if (!module) {
        delete controller;
        return;
    }
    m_currentViewCtr = controller;

    // Type, name and the link to this window are set before view() is called, so the module has
    // them if it builds its page then.
    module->setModuleType(type);
    module->setModuleName(item->moduleName());
    m_currentModule = type;
    setModuleTitle(type);
    module->setMainWindowCtr(this);
    showContent(module->view());

    if (Helper::isConnectNetwork()) {
        // Indexed directly by module type: type 3, for example, gives ClickEnterRecoverFromiCloud.
        // Slot 0 is only a filler, and the range check below keeps it and any larger type from
        // being used.
        static const char *const actions[]
            = {nullptr, "ClickEnterRecoverFromDevice", "ClickEnterRecoverFromiTunes",
                "ClickEnterRecoverFromiCloud", "ClickEnterRepairSystem", "ClickEnterSocialData"};
        if (type >= 1 && type <= 5)
            UsageEvent::send(UsageCategory::FunctionClickFromHome, QString::fromLatin1(actions[type]));
    }
    // Sent last, so that listeners find the module, the title and the page already switched.
    Q_EMIT currentModuleChanged(type);
}

// Takes the same path as a tile click, including the drop of the module that may have asked for
// the change. The type it comes from is only logged.
void MainWindowCtr::changeModuleFrom(qint32 fromModuleType, qint32 toModuleType)
{
    logLine(QStringLiteral("fromModuleType %1 toModuleType %2").arg(fromModuleType).arg(toModuleType));
    for (const std::shared_ptr<ModuleItem> &item : m_mainViewCtr->moduleItems()) {
        if (item->moduleType() == toModuleType) {
            mainViewCtrDidClicked(item.get());
            return;
        }
    }
    // No tile opens that module: stay where we are.
}

// The module is not dropped here; the next tile click does that. Until then m_currentModule keeps
// it from getting device events or holding up a close.
void MainWindowCtr::backHome()
{
    GlobalFunction::resetRecv_DeviceLabel();
    m_currentModule = ModuleTypeHome;
    showContent(m_mainViewCtr->view());
    setModuleTitle(ModuleTypeHome);
    Q_EMIT currentModuleChanged(ModuleTypeHome);
}

// On the home page the window may close at once; otherwise the module in front can refuse.
bool MainWindowCtr::isShouldCloseWindow()
{
    if (m_currentModule == ModuleTypeHome)
        return true;
    ModuleProtocol *module = currentViewCtr();
    return module ? module->isShouldCloseWindow() : true;
}

bool MainWindowCtr::isWorking()
{
    ModuleProtocol *module = moduleInFront();
    return module ? module->isWorking() : false;
}

void MainWindowCtr::setModuleTitle(qint32 type)
{
    mainTitleWithType(type);
}

// Sets the strip's background, the logo, the rich text label and the window title together. A type
// without a key, such as home, shows the application name alone.
void MainWindowCtr::mainTitleWithType(qint32 type)
{
    QString logo;
    if (type != ModuleTypeHome) {
        m_titleImageName = QStringLiteral("MainWinTitle_Blue");
        logo
            = GlobalFunction::brandName() == 4 ? QStringLiteral("logoblue24") : QStringLiteral("logowhite24");
    } else {
        m_titleImageName = QStringLiteral("MainWinTitle");
        logo = QStringLiteral("logoblue24");
    }
    m_barView->setBackImageNamed(m_titleImageName);
    m_titleImageView->setPixmap(
        ImageStore::pixmap(logo, QSize(24, 24), m_titleImageView->devicePixelRatioF()));
    m_titleImageView->setProperty("imageName", logo);

    // Arabic uses keys of its own, because its text is a format that takes in the application name
    // rather than a section name to be joined on after it.
    const bool arabic = GlobalFunction::isArabicLanguage();
    QString key;
    switch (type) {
    case ModuleTypeDevice:
        key = arabic ? QStringLiteral("MainTitle-Recover Data from iOS Devices")
                     : QStringLiteral("Main-Recover Data from iOS Devices");
        break;
    case ModuleTypeITunes:
        key = arabic ? QStringLiteral("MainTitle-Recover Data from Backup")
                     : QStringLiteral("Recover Data from Backup");
        break;
    case ModuleTypeICloud:
        key = arabic ? QStringLiteral("MainTitle-Recover Data from iCloud")
                     : QStringLiteral("Recover Data from iCloud");
        break;
    case ModuleTypeRepair:
        key = arabic ? QStringLiteral("MainTitle-Fix iOS System") : QStringLiteral("Fix iOS System");
        break;
    case ModuleTypeSocialApp:
        key = arabic ? QStringLiteral("MainTitle-Backup & Restore Social App")
                     : QStringLiteral("Backup & Restore Social App");
        break;
    default:
        break;
    }
    const QString name = GlobalFunction::bundelName();
    const QString section = key.isEmpty() ? QString() : NSLocalizedString(key);
    QString plain;
    QString html;
    const QString big = QStringLiteral("<span style=\"font-size:15px; font-weight:500;\">%1</span>");
    if (section.isEmpty()) {
        plain = name;
        html = QStringLiteral(
            "<span style=\"color: rgb(51, 51, 51); font-size:15px; font-weight:500;\">%1</span>")
                   .arg(name.toHtmlEscaped());
    } else {
        // With the name "App" and the section "Fix iOS System" this gives "App - Fix iOS System".
        // In Arabic the format decides where the name stands, so its place is searched for rather
        // than assumed.
        plain = arabic ? formatObjC(section, {name}) : QStringLiteral("%1 - %2").arg(name, section);
        const qsizetype at = plain.indexOf(name);
        QString body;
        // The name gets the larger span and the text around it stays at 13px. The three pieces are
        // cut first and escaped after, because the position counts characters of the plain text:
        // escaping turns the "&" in "Backup & Restore" into "&amp;" and would shift it.
        if (at >= 0 && !name.isEmpty())
            body = plain.left(at).toHtmlEscaped() + big.arg(name.toHtmlEscaped())
                + plain.mid(at + name.size()).toHtmlEscaped();
        else
            body = plain.toHtmlEscaped();
        html = QStringLiteral("<span style=\"color: white; font-size:13px;\">%1</span>").arg(body);
    }
    m_lblTitle->setText(html);
    m_lblTitle->setProperty("plainTitle", plain);
    m_lblTitle->adjustSize();
    // The window title does not render markup, so it gets the plain text.
    m_window->setWindowTitle(plain);
}

// Reports state, system version and model as separate events. The network is asked about before
// each, so if the connection goes partway, only the remaining ones are left out.
void MainWindowCtr::gaDeviceWithDevice(const IOSDevicePtr &device)
{
    if (!device || device->deviceState() == DeviceStateNone)
        return;
    static const char *const states[] = {"Unknown", "Normal", "DFU", "Recovery", "Trust", "LockScreen"};
    const qint32 state = device->deviceState();
    // States 1 to 5 pick their own label, for example 4 gives "Trust"; any other value is reported
    // as "Unknown" instead of reading past the array.
    const QString stateLabel = QString::fromLatin1(state >= 1 && state <= 5 ? states[state] : states[0]);
    if (Helper::isConnectNetwork())
        UsageEvent::send(UsageCategory::Device, QStringLiteral("DeviceState"), stateLabel);
    if (Helper::isConnectNetwork()) {
        const QString version = device->iOSVersion();
        UsageEvent::send(UsageCategory::Device, QStringLiteral("DeviceSystemVersion"),
            version.isEmpty() ? QStringLiteral("Unknown") : version);
    }
    if (Helper::isConnectNetwork()) {
        const QString model = device->deviceModel();
        // An empty model sends the event without a label, whereas an empty version above is sent
        // as "Unknown".
        if (model.isEmpty())
            UsageEvent::send(UsageCategory::Device, QStringLiteral("DeviceModel"));
        else
            UsageEvent::send(UsageCategory::Device, QStringLiteral("DeviceModel"), model);
    }
}

int MainWindowCtr::enterRecoveryMode(const IOSDevicePtr &device)
{
    return IOSDeviceManager::shareManager()->enterRecoveryMode(device);
}

int MainWindowCtr::exitRecoveryMode(const IOSDevicePtr &device)
{
    return IOSDeviceManager::shareManager()->exitRecoveryMode(device);
}

// Only a device that arrives while none is current becomes the current one, and only then does the
// module in front hear of it. Later devices leave the current one alone but still go into the
// usage events.
void MainWindowCtr::iOSDeviceManagerDeviceConnect(IOSDeviceManager *, const IOSDevicePtr &device)
{
    logLine(QStringLiteral("deviceConnect %1").arg(deviceModelText(device)));
    GlobalFunction::asyncDeviceOnceConnected();
    if (ModuleProtocol *module = moduleInFront()) {
        if (!currentDevice()) {
            // Set before the module is told, so a module that asks for the current device inside
            // connectDevice gets this one.
            setCurrentDevice(device);
            module->connectDevice(device);
        }
    }
    // Covers the home page, where no module took the device above. With a module in front it is
    // normally set already.
    if (!currentDevice())
        setCurrentDevice(device);
    gaDeviceWithDevice(device);
}

void MainWindowCtr::iOSDeviceManagerDeviceDisConnect(IOSDeviceManager *manager, const IOSDevicePtr &device)
{
    logLine(QStringLiteral("deviceDisConnect %1").arg(deviceModelText(device)));
    // The module hears of the loss first, while the shared current device has not been cleared
    // yet.
    if (ModuleProtocol *module = moduleInFront())
        module->disConnectDevice(device);
    const IOSDevicePtr current = currentDevice();
    if (CurrentDevice::isSameDevice(device, current))
        setCurrentDevice(nullptr);
    // A caller may pass no manager; the shared one then supplies the device list.
    IOSDeviceManager *deviceManager = manager ? manager : IOSDeviceManager::shareManager();
    // The first listed device that is still there becomes current.
    const QList<IOSDevicePtr> devices = deviceManager->devices();
    for (const IOSDevicePtr &next : devices) {
        if (!next || next->deviceState() == DeviceStateNone)
            continue;
        setCurrentDevice(next);
        if (ModuleProtocol *module = moduleInFront())
            module->connectDevice(next);
        // Only the first usable device is taken. If the list has none, no replacement is set and
        // the module gets no connect call.
        break;
    }
}

void MainWindowCtr::iOSDeviceManagerDeviceStateChanged(IOSDeviceManager *, const IOSDevicePtr &device)
{
    logLine(QStringLiteral("deviceStateChanged %1").arg(deviceModelText(device)));
    // With the home page in front the change is only logged.
    if (ModuleProtocol *module = moduleInFront())
        module->deviceStatusChanged(currentDevice());
}
