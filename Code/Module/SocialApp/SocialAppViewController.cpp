/*
 * Builds the module's frame, a list of apps, an entrance for the chosen app and a bottom bar, and
 * steers between the module's pages. A click on an app stores it as the current item and opens its
 * entrance; from there the buttons lead to the connect page or the backup list. Page changes go
 * through displayViewWithType(), while m_currentViewType decides what Back, Home, closing the
 * window and device events mean at that moment. The pages report back through the delegate
 * methods, which lock or free the buttons or open the next page.
 */
#include "SocialAppViewController.h"

#include "SABackupViewController.h"
#include "SAConnectViewController.h"
#include "private/SAPageParts.h"

#include "Results/DataDisplayViewController.h"
#include "Backups/BackupDecryptManager.h"
#include "DeviceScreens/BackupPasswordOffer.h"
#include "AppUI/AlertManager.h"
#include "AppUI/MessageWindowController.h"
#include "AppShared/CurrentDevice.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/MainWindowCtrProtocol.h"
#include "AppShared/UsageEvent.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXButton.h"

#include "QKLibrary/VXListViewCell.h"
#include "QKBaseLib/VXLog.h"
#include "AppKit/ImageStore.h"
#include "AppKit/LabelFactory.h"
#include "Foundation/Localizable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace SAPageParts;

// The items are made here and not in loadView(), so socialAppItems() has its five entries before a
// view exists.
SocialAppViewController::SocialAppViewController(QObject *parent)
    : ModuleViewController(parent)
    , m_socialAppItems(SocialAppItem::socialAppItems())
{ }

SocialAppViewController::~SocialAppViewController() = default;

// Creates the widgets and connects the buttons; viewDidLoad() then fills in texts, fonts, images
// and the list. Two stacks are nested: m_mainBox holds m_socialAppView, whose m_socialAppBox
// switches between the home and entrance views above one shared bottom bar. The returned m_mainBox
// has no parent yet.
QWidget *SocialAppViewController::loadView()
{
    m_mainBox = new QStackedWidget;
    m_mainBox->setObjectName(QStringLiteral("SocialAppView"));
    m_socialAppView = new QWidget;
    m_socialAppView->setObjectName(QStringLiteral("socialAppView"));
    // Qt does not paint a plain child widget's palette background unless this is set, so the white
    // below would have no effect without it.
    m_socialAppView->setAutoFillBackground(true);
    QPalette palette = m_socialAppView->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_socialAppView->setPalette(palette);
    auto *layout = new QVBoxLayout(m_socialAppView);
    layout->setContentsMargins(30, 20, 30, 0);
    layout->setSpacing(10);
    m_socialAppBox = new QStackedWidget(m_socialAppView);
    m_socialAppBox->setObjectName(QStringLiteral("socialAppBox"));
    layout->addWidget(m_socialAppBox, 1);

    // The app list.
    m_homeView = new QWidget;
    m_homeView->setObjectName(QStringLiteral("homeView"));
    auto *home = new QVBoxLayout(m_homeView);
    home->setContentsMargins(0, 30, 0, 30);
    home->setSpacing(30);
    m_homeTitleLabel = LabelFactory::make(
        m_homeView, "homeTitleLabel", LabelStyle().wordWrap(true).alignment(Qt::AlignCenter));
    m_listView = new VXListView(m_homeView);
    m_listView->setObjectName(QStringLiteral("listView"));
    m_listView->setFixedHeight(184);
    m_listView->setFocusPolicy(Qt::StrongFocus);
    // The stretches of 1 above and 2 below share the spare height: 300 spare pixels put 100 above
    // the title and 200 below the list.
    home->addStretch(1);
    home->addWidget(m_homeTitleLabel);
    home->addWidget(m_listView);
    home->addStretch(2);
    m_socialAppBox->addWidget(m_homeView);

    // The entrance of the chosen app.
    m_entranceView = new QWidget;
    m_entranceView->setObjectName(QStringLiteral("entranceView"));
    auto *entrance = new QVBoxLayout(m_entranceView);
    entrance->setContentsMargins(60, 30, 60, 30);
    entrance->setSpacing(18);
    m_entranceTitleLabel = LabelFactory::make(
        m_entranceView, "entranceTitleLabel", LabelStyle().wordWrap(true).alignment(Qt::AlignCenter));
    m_entranceTipsLabel = LabelFactory::make(
        m_entranceView, "entranceTipsLabel", LabelStyle().wordWrap(true).alignment(Qt::AlignCenter));
    m_entranceTipsLabel->setStyleSheet(QStringLiteral("color: #5c6370;"));
    m_backupButton = button(m_entranceView, "backupButton", true);
    m_restoreButton = button(m_entranceView, "restoreButton", true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_backupButton);
    buttons->addSpacing(30);
    buttons->addWidget(m_restoreButton);
    buttons->addStretch(1);
    m_backupListLinkLabel = link(m_entranceView, "backupListLinkLabel");
    m_backupListLinkLabel->setAlignment(Qt::AlignHCenter);
    entrance->addStretch(1);
    entrance->addWidget(m_entranceTitleLabel);
    entrance->addWidget(m_entranceTipsLabel);
    entrance->addSpacing(20);
    entrance->addLayout(buttons);
    entrance->addWidget(m_backupListLinkLabel);
    entrance->addStretch(2);
    m_socialAppBox->addWidget(m_entranceView);

    // Home, the connection screens' Back, and the page buttons.
    auto *bottomView = new QWidget(m_socialAppView);
    bottomView->setObjectName(QStringLiteral("bottomView"));
    // The margins of 12 above and below leave 40 pixels for the buttons, enough for the 32 pixel
    // Home button.
    bottomView->setFixedHeight(64);
    auto *bottom = new QHBoxLayout(bottomView);
    bottom->setContentsMargins(0, 12, 0, 12);
    m_homeButton = new VXButton(bottomView);
    m_homeButton->setObjectName(QStringLiteral("homeButton"));
    m_homeButton->setFixedSize(32, 32);
    m_homeButton->setFocusPolicy(Qt::StrongFocus);
    m_leftButtonBox = new QWidget(bottomView);
    m_leftButtonBox->setObjectName(QStringLiteral("leftButtonBox"));
    m_backButton = button(bottomView, "backButton", false);
    m_nextButton = button(bottomView, "nextButton", true);
    bottom->addWidget(m_homeButton);
    bottom->addWidget(m_leftButtonBox);
    bottom->addStretch(1);
    bottom->addWidget(m_backButton);
    bottom->addWidget(m_nextButton);
    layout->addWidget(bottomView);
    m_mainBox->addWidget(m_socialAppView);

    connect(m_homeButton, &QAbstractButton::clicked, this, &SocialAppViewController::clickHomeAction);
    connect(m_backButton, &QAbstractButton::clicked, this, &SocialAppViewController::clickBackAction);
    connect(m_nextButton, &QAbstractButton::clicked, this, &SocialAppViewController::clickNextAction);
    connect(m_backupButton, &QAbstractButton::clicked, this, &SocialAppViewController::clickBackupAction);
    connect(m_restoreButton, &QAbstractButton::clicked, this, &SocialAppViewController::clickRestoreAction);
    return m_mainBox;
}

// Runs on the widgets that loadView() made. The list needs its data source, delegate and cell
// class before reloadData(), because the reload asks this object for the item count and for cells
// named "Cell". The first page is shown last, when the widgets have their contents.
void SocialAppViewController::viewDidLoad()
{
    m_homeTitleLabel->setText(loc("Select a social app you want to backup and restore"));
    m_homeTitleLabel->setFont(GlobalFunction::getFontWithSize(16, 2));
    m_entranceTitleLabel->setFont(GlobalFunction::getFontWithSize(16, 2));
    m_listView->setDataSource(this);
    m_listView->setDelegate(this);
    m_listView->setItemSpacing(5);
    m_listView->registerClass([] { return new VXListViewCell; }, QStringLiteral("Cell"));
    m_listView->reloadData();
    setButtonTitle(m_backButton, loc("Back"));
    setButtonTitle(m_nextButton, loc("Restore"));
    const QSize size(32, 32);
    const qreal dpr = m_homeButton->devicePixelRatioF();
    m_homeButton->setButtonStateImageWithNormal(ImageStore::pixmap(QStringLiteral("home_n"), size, dpr),
        ImageStore::pixmap(QStringLiteral("home_hp"), size, dpr),
        ImageStore::pixmap(QStringLiteral("home_hp"), size, dpr),
        ImageStore::pixmap(QStringLiteral("home_d"), size, dpr));
    m_homeButton->setToolTip(loc("Home"));
    displayViewWithType(SocialAppViewTypeAppList);
}

// ---------------------------------------------------------------------------
// The app list

qint64 SocialAppViewController::numberOfItemsInListView(VXListView *)
{
    return m_socialAppItems.size();
}

// The cell comes back without contents for its index; listViewWillDisplayCellForItemAtIndex()
// fills it. The identifier must be the one registered in viewDidLoad().
VXListViewCell *SocialAppViewController::listViewCellForItemAtIndex(VXListView *listView, qint64)
{
    return listView->dequeueReusableCellWithIdentifier(QStringLiteral("Cell"));
}

// As wide as the list is high, which makes the cells square. The five cells and the four gaps of 5
// take 5 * 184 + 4 * 5 = 940 pixels.
double SocialAppViewController::listViewWidthOfItem(VXListView *, qint64)
{
    return 184;
}

// Sets every property again, text colour and icon included, because a reused cell may still carry
// another app's contents or the white text of a highlight.
void SocialAppViewController::listViewWillDisplayCellForItemAtIndex(
    VXListView *, VXListViewCell *cell, qint64 index)
{
    // value() gives a null pointer for an index outside the list, where at() would assert, so a
    // stale index ends in the return below.
    const SocialAppItemPtr item = m_socialAppItems.value(index);
    if (!item)
        return;
    cell->setText(item->name());
    cell->setImage(ImageStore::pixmap(item->icon(), QSize(96, 96), cell->devicePixelRatioF()));
    cell->setTextColor(Qt::black);
    cell->setBackgroundColor(QColor(249, 249, 249));
    cell->setHighlightedColor(QColor(8, 130, 224));
    cell->setCornerRadius(6);
}

// The cell changes its background itself, from the colour set when it was displayed. Text and icon
// have to be switched here to stay readable on the blue, and listViewDidUnhighlightItemAtIndex()
// must undo both.
void SocialAppViewController::listViewDidHighlightItemAtIndex(VXListView *listView, qint64 index)
{
    const SocialAppItemPtr item = m_socialAppItems.value(index);
    // The list may have no cell for this index, so the cell is tested as well as the item.
    if (VXListViewCell *cell = listView->cellForItemAtIndex(index); cell && item) {
        cell->setTextColor(Qt::white);
        cell->setImage(ImageStore::pixmap(item->highlighedIcon(), QSize(96, 96), cell->devicePixelRatioF()));
    }
}

void SocialAppViewController::listViewDidUnhighlightItemAtIndex(VXListView *listView, qint64 index)
{
    const SocialAppItemPtr item = m_socialAppItems.value(index);
    if (VXListViewCell *cell = listView->cellForItemAtIndex(index); cell && item) {
        cell->setTextColor(Qt::black);
        cell->setImage(ImageStore::pixmap(item->icon(), QSize(96, 96), cell->devicePixelRatioF()));
    }
}

void SocialAppViewController::listViewDidClickItemAtIndex(VXListView *, qint64 index)
{
    const SocialAppItemPtr item = m_socialAppItems.value(index);
    if (!item)
        return;
    // Stored before the page changes, because pages ask for the app through currentSocialApp() and
    // the entrance texts carry its name.
    m_currentSocialAppItem = item;
    if (!item->eventName().isEmpty())
        UsageEvent::send(UsageCategory::SelectAppCategory, item->eventName());
    displayViewWithType(SocialAppViewTypeEntrance);
}

// Kept apart from viewDidLoad() because the tips name the chosen app and have to be set again when
// another one is picked. Without a chosen app the name is empty and the texts are still valid.
void SocialAppViewController::setEntranceTexts()
{
    const QString name = m_currentSocialAppItem ? m_currentSocialAppItem->name() : QString();
    m_entranceTitleLabel->setText(loc("Backup and restore data from your phone"));
    m_entranceTipsLabel->setText(
        locFormat("Backup %@ data to computer with 1-click, including messages, photos, and videos. And "
                  "support to preview and restore items from the backup files.",
            {name}));
    setButtonTitle(m_backupButton, loc("Backup"), 160);
    setButtonTitle(m_restoreButton, loc("Restore"), 160);
    setLink(m_backupListLinkLabel, loc("To view the previous backup files"),
        loc("To view the previous backup files"), [this] {
            sendEvent(QStringLiteral("FunctionSelect"), QStringLiteral("ViewBackupFile"));
            displayViewWithType(SocialAppViewTypeBackupList);
        });
}

// ---------------------------------------------------------------------------
// Buttons

void SocialAppViewController::clickBackupAction()
{
    // Must be set before the connect page opens: connectSuccess() reads it to choose between the
    // backup and the restore page.
    m_willConnectForBackup = true;
    sendEvent(QStringLiteral("FunctionSelect"), QStringLiteral("Backup"));
    displayViewWithType(SocialAppViewTypeConnect);
}

void SocialAppViewController::clickRestoreAction()
{
    // Goes to the backup list and not to the connect page, because a restore starts from a backup
    // record the user has to choose first.
    sendEvent(QStringLiteral("FunctionSelect"), QStringLiteral("Restore"));
    displayViewWithType(SocialAppViewTypeBackupList);
}

// Where Back leads depends on the page. Entrance returns to the app list; backup and backup list
// return to the entrance; connect and restore return to a remembered page, m_lastViewType and
// m_beforeRestoreViewType. The app list and the results screen fall to the default and do nothing.
void SocialAppViewController::clickBackAction()
{
    switch (m_currentViewType) {
    case SocialAppViewTypeEntrance:
        displayViewWithType(SocialAppViewTypeAppList);
        break;
    case SocialAppViewTypeConnect:
        if (m_connectViewController && m_connectViewController->hasEnterDeviceNotRecognized()) {
            // A fresh connect page.
            m_currentViewType = SocialAppViewTypeAppList;
            // Showing the connect page again may overwrite m_lastViewType, so it is saved and put
            // back. If the user came from the entrance (1), the next Back still leads to 1 and not
            // to the app list (0) set just above.
            const quint64 last = m_lastViewType;
            displayViewWithType(SocialAppViewTypeConnect);
            m_lastViewType = last;
        } else {
            displayViewWithType(m_lastViewType);
        }
        break;
    case SocialAppViewTypeBackup:
        if (m_backupViewController && m_backupViewController->isBackuping()) {
            // The message waits for the user while events go on, so this controller may be deleted
            // meanwhile. The guard is tested before any member is touched, and only answer 0 goes
            // on to stop the backup.
            QPointer<SocialAppViewController> self = this;
            const qint64 answer = MessageWindowController::showMessage(
                loc("The program is running, are you sure you want to cancel?"), QString(),
                MessageIconExclamation, loc("No"), loc("Yes"));
            if (!self || answer != 0)
                return;
            // Tested again, since the backup page may have gone while the question was up.
            // stopBackup() comes before the page change so that the work does not run on behind
            // the entrance.
            if (m_backupViewController)
                m_backupViewController->stopBackup();
        }
        displayViewWithType(SocialAppViewTypeEntrance);
        break;
    case SocialAppViewTypeRestore:
        // The page the restore was started from: restoreSocialAppToDevice() sets it to the results
        // screen, and it begins as the backup list.
        displayViewWithType(m_beforeRestoreViewType);
        break;
    case SocialAppViewTypeBackupList:
        displayViewWithType(SocialAppViewTypeEntrance);
        break;
    default:
        break;
    }
}

// Ignored on the results screen, which goes home through backToHomePage() itself. During a backup
// it asks first, as Back does, and leaves only after stopBackup().
void SocialAppViewController::clickHomeAction()
{
    if (m_currentViewType == SocialAppViewTypeResults)
        return;
    if (m_currentViewType == SocialAppViewTypeBackup && m_backupViewController
        && m_backupViewController->isBackuping()) {
        QPointer<SocialAppViewController> self = this;
        const qint64 answer = MessageWindowController::showMessage(loc("Are you sure you want to return?"),
            QString(), MessageIconExclamation, loc("No"), loc("Yes"));
        if (!self || answer != 0)
            return;
        if (m_backupViewController)
            m_backupViewController->stopBackup();
    }
    backToHomePage();
}

void SocialAppViewController::setHomeAndBackEnabled(bool enabled)
{
    // The buttons are null until loadView() has run, and a page's callback must not reach them
    // before that.
    if (!isViewLoaded())
        return;
    m_homeButton->setEnabled(enabled);
    m_backButton->setEnabled(enabled);
}

void SocialAppViewController::backupStartPrepare()
{
    // Back and Home stay off while the backup is being prepared, because their cancel question
    // depends on isBackuping(). They come back in backupDidStart(), when a running backup can be
    // cancelled.
    setHomeAndBackEnabled(false);
}

void SocialAppViewController::backupDidStart()
{
    setHomeAndBackEnabled(true);
}

void SocialAppViewController::backupDidFinish()
{
    setHomeAndBackEnabled(true);
}

void SocialAppViewController::restoreDidStarted()
{
    // Unlike a backup, a restore keeps both buttons off until restoreDidFinished(), so it cannot
    // be left halfway.
    setHomeAndBackEnabled(false);
}

void SocialAppViewController::restoreDidFinished()
{
    setHomeAndBackEnabled(true);
}

// ---------------------------------------------------------------------------
// The module contract

bool SocialAppViewController::isShouldCloseWindow()
{
    // The questions follow the work: a backup or restore that ends while
    // one is up takes it away, and the window stays.
    QPointer<SocialAppViewController> self = this;
    if (m_currentViewType == SocialAppViewTypeBackup && m_backupViewController
        && m_backupViewController->isBackuping()) {
        // The condition below runs while the alert is up, so it holds its own guarded pointer and
        // not this: if the page is deleted, the condition turns false.
        QPointer<SABackupViewController> backup = m_backupViewController;
        if (AlertManager::runAlertWhile(
                nullptr, AlertTypeCancelRunning, [backup] { return backup && backup->isBackuping(); })
            != 0)
            return false;
        if (self && m_backupViewController)
            m_backupViewController->stopBackup();
        // The backup's password offer must not be lost to the quit.
        if (const IOSDevicePtr device = self ? currentDevice() : nullptr)
            BackupPasswordOffer::settleBeforeQuit(device, view()->window(), {});
        return true;
    }
    // A running restore never lets the window close. The message only informs, its answer is not
    // read, and the result is false even if the restore ends while it is shown.
    if (m_currentViewType == SocialAppViewTypeRestore && isRestoring()) {
        MessageWindowController::showMessageWhile(
            loc("Stopping the program midway will cause data loss, please wait for the scan to complete."),
            QString(), MessageIconExclamation, loc("Yes"), QString(),
            [self] { return self && self->isRestoring(); });
        return false;
    }
    // No work is watched here, so the alert stays until it is answered, and only answer 0 lets the
    // window close.
    if (m_currentViewType == SocialAppViewTypeResults)
        return AlertManager::runAlert(nullptr, AlertTypeCancelRunning) == 0;
    return true;
}

void SocialAppViewController::connectDevice(const IOSDevicePtr &device)
{
    // The main window tells an arrival once the device became current; the
    // module works with that device only.
    if (!device || device != currentDevice())
        return;
    if (m_backupViewController)
        m_backupViewController->setCurrentDevice(device);
    // A device whose backup password this application left changed is
    // offered its fix as soon as the module sees it.
    if (!m_passwordOffer)
        m_passwordOffer = new BackupPasswordOffer(this);
    // The offer is created once and reused for later devices. It gets a null view until this
    // module's view is loaded.
    m_passwordOffer->start(device, isViewLoaded() ? view() : nullptr);
    deviceArrivedForRestore(device);
    if (m_currentViewType == SocialAppViewTypeConnect && m_connectViewController)
        m_connectViewController->setupConnectView(device);
}

// Handles the restore page first, because it may work with a device that is not the current one.
// Example: with A current and B the restore target, losing B must end in deviceLeftRestore()
// although the test against currentDevice() further down would return.
void SocialAppViewController::disConnectDevice(const IOSDevicePtr &device)
{
    VXLog::shared()->writeData(QStringLiteral("disConnectDevice"));
    if (!device)
        return;
    // The restore page follows its own target, which may be another device
    // than the one the module holds.
    if (m_currentViewType == SocialAppViewTypeRestore && m_restoreViewController) {
        const IOSDevicePtr target = m_restoreViewController->currentDevice();
        // Compared by UDID and not by pointer, so that two objects for the same device count as
        // one. The loss of any other device only refreshes the page's choice of targets.
        if (target && target->UDID() == device->UDID())
            deviceLeftRestore(device);
        else
            m_restoreViewController->refreshTargets(device);
    }
    // From here on only the current device matters: the password offer, the connect page and the
    // backup page are tied to it.
    if (device != currentDevice())
        return;
    if (m_passwordOffer)
        m_passwordOffer->deviceGone();
    if (m_currentViewType == SocialAppViewTypeConnect && m_connectViewController)
        m_connectViewController->setupConnectView(device);
    else if (m_currentViewType == SocialAppViewTypeBackup && m_backupViewController)
        m_backupViewController->deviceDidDisconnected(device);
}

void SocialAppViewController::deviceStatusChanged(const IOSDevicePtr &device)
{
    if (m_currentViewType == SocialAppViewTypeConnect && m_connectViewController)
        m_connectViewController->setupConnectView(device);
}

IOSDevicePtr SocialAppViewController::currentDevice() const
{
    return CurrentDevice::shared()->device();
}

// Stores nothing: currentDevice() reads the shared CurrentDevice each time, so the module cannot
// hold an outdated device. Only the connect page needs to be told of the change.
void SocialAppViewController::setCurrentDevice(const IOSDevicePtr &device)
{
    deviceStatusChanged(device);
}

// ---------------------------------------------------------------------------
// As the results screen's owner

void SocialAppViewController::backToPreviousPage()
{
    // Results opened from the backup list (5) go back to it. Any other origin leads to the
    // entrance, so results shown after a backup (3) return to 1 and not to the backup page.
    displayViewWithType(m_lastViewType == SocialAppViewTypeBackupList ? SocialAppViewTypeBackupList
                                                                      : SocialAppViewTypeEntrance);
}

void SocialAppViewController::backToHomePage()
{
    goHome();
}

void SocialAppViewController::restoreSocialAppToDevice()
{
    UsageEvent::send(UsageCategory::AppSituation, QStringLiteral("ShowDataToRestore"));
    // Set before the restore starts so that Back on the restore page returns to the results.
    // m_entityWillRestore must already name the record being viewed.
    m_beforeRestoreViewType = SocialAppViewTypeResults;
    startRestoreWithEntity(m_entityWillRestore);
}

void SocialAppViewController::deviceConnectViewManagerToSystemRepair()
{
    // 5 is this module's own type. Without a main window the request is dropped.
    if (MainWindowCtrProtocol *main = mainWindowCtr())
        main->changeModuleFrom(5, 4);
}

void SocialAppViewController::connectSuccess(bool)
{
    // The same flag picks both the event label and the next page, so the two always agree.
    // clickBackupAction() sets it to true for the backup path.
    sendEvent(m_willConnectForBackup ? QStringLiteral("BackupConnectSuccess")
                                     : QStringLiteral("RestoreConnectSuccess"));
    displayViewWithType(m_willConnectForBackup ? SocialAppViewTypeBackup : SocialAppViewTypeRestore);
}
