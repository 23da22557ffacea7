/*
 * Shows the backups found on this computer and takes a chosen one through to the results screen.
 * Two nested stacks make up the view: the outer one holds the module's own page and the results
 * screen, the inner one the backup list and the permission guide. A refresh scans in the
 * background and fills the table back on the main thread, with a generation number to drop a
 * result that a newer refresh has overtaken. The Next button and a directly imported backup meet
 * in startProcessWithEntity, which has an encrypted backup decrypted before its scan starts.
 */
#include "RecoverFromiTunesViewController.h"

#include "Results/DataDisplayViewController.h"
#include "Backups/BackupDecryptManager.h"
#include "AppUI/AlertManager.h"
#include "AppUI/MessageWindowController.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/MainWindowCtrProtocol.h"
#include "AppShared/UsageEvent.h"
#include "Controls/ColorManager.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXButton.h"

#include "QKBaseLib/VXLog.h"
#include "AppKit/ImageStore.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"
#include "Foundation/StandardPaths.h"

#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The static lives as long as the process, so a folder set for one test stays in force for later
// controllers until an empty string replaces it.
QString &importFolderForTesting()
{
    static QString folder;
    return folder;
}

QKColorButton *makeButton(QWidget *parent, const char *name, bool filled)
{
    auto *button = new QKColorButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    if (filled)
        GlobalFunction::setDefaultColorBtn(button);
    else
        GlobalFunction::setBorderColorBtn(button);
    return button;
}

// A title that needs 70 still gets a width of 96, one that needs 140 gets 140. The size is fixed,
// so a title changed later has to come through here again or it may be cut off.
void fitButton(QKColorButton *button, const QString &title)
{
    button->setText(title);
    button->setFixedSize(std::max(96, DataDisplayViewController::getButtonWidth(title)), 36);
}

} // namespace

RecoverFromiTunesViewController::RecoverFromiTunesViewController(QObject *parent)
    : ModuleViewController(parent)
    , m_backupFileManager(std::make_shared<BackupFileManager>())
{ }

// m_tableView is a plain pointer that does not turn null when Qt destroys the table, so the null
// test alone is not enough and isViewLoaded is asked first.
RecoverFromiTunesViewController::~RecoverFromiTunesViewController()
{
    // The view may have gone with the main window already.
    if (isViewLoaded() && m_tableView)
        m_tableView->clearDataSourceAndDelegate();
}

void RecoverFromiTunesViewController::setImportFolderForTesting(const QString &folder)
{
    importFolderForTesting() = folder;
}

void RecoverFromiTunesViewController::sendEvent(const QString &action, const QString &label)
{
    UsageEvent::sendOptionalLabel(UsageCategory::RecoverFromiTunes, action, label);
}

// Creates and connects the widgets but leaves titles and images to viewDidLoad. The outer stack is
// returned without a parent, for the caller to place.
QWidget *RecoverFromiTunesViewController::loadView()
{
    m_mainBox = new QStackedWidget;
    m_mainBox->setObjectName(QStringLiteral("RecoverFromiTunesView"));

    m_recoverFromiTunesView = new QWidget;
    m_recoverFromiTunesView->setObjectName(QStringLiteral("recoverFromiTunesView"));
    // A child widget does not paint its Window colour unless this is set; without it the white
    // below would have no effect.
    m_recoverFromiTunesView->setAutoFillBackground(true);
    QPalette palette = m_recoverFromiTunesView->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_recoverFromiTunesView->setPalette(palette);
    auto *layout = new QVBoxLayout(m_recoverFromiTunesView);
    layout->setContentsMargins(30, 20, 30, 0);
    layout->setSpacing(14);

    m_titleLabel = new QLabel(m_recoverFromiTunesView);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setWordWrap(true);
    layout->addWidget(m_titleLabel);

    m_recoverFromiTunesBox = new QStackedWidget(m_recoverFromiTunesView);
    m_recoverFromiTunesBox->setObjectName(QStringLiteral("recoverFromiTunesBox"));
    // The stretch of 1 gives the inner stack the height left over by the title and the bottom bar,
    // which is fixed at 64.
    layout->addWidget(m_recoverFromiTunesBox, 1);

    // The list page: the table with the empty notice and the spinner over it.
    m_backupListView = new QWidget;
    m_backupListView->setObjectName(QStringLiteral("backupListView"));
    auto *listLayout = new QVBoxLayout(m_backupListView);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_tableView = new VXTableView(m_backupListView);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    listLayout->addWidget(m_tableView);
    m_hasNoBackupView = new QWidget(m_backupListView);
    m_hasNoBackupView->setObjectName(QStringLiteral("hasNoBackupView"));
    auto *empty = new QVBoxLayout(m_hasNoBackupView);
    empty->setAlignment(Qt::AlignCenter);
    m_hasNoBackupImageView = new QLabel(m_hasNoBackupView);
    m_hasNoBackupImageView->setObjectName(QStringLiteral("hasNoBackupImageView"));
    m_hasNoBackupImageView->setAlignment(Qt::AlignCenter);
    m_hasNoBackupLabel = new QLabel(m_hasNoBackupView);
    m_hasNoBackupLabel->setObjectName(QStringLiteral("hasNoBackupLabel"));
    m_hasNoBackupLabel->setTextFormat(Qt::PlainText);
    m_hasNoBackupLabel->setAlignment(Qt::AlignCenter);
    m_hasNoBackupLabel->setWordWrap(true);
    empty->addWidget(m_hasNoBackupImageView);
    empty->addSpacing(12);
    empty->addWidget(m_hasNoBackupLabel);
    m_loadingImageView = new QLabel(m_backupListView);
    m_loadingImageView->setObjectName(QStringLiteral("loadingImageView"));
    m_loadingImageView->hide();
    // The empty notice and the spinner are children of this page but not part of listLayout, so no
    // layout moves them. The filter sees the page's resize and show events and places them by
    // hand.
    m_backupListView->installEventFilter(this);
    m_recoverFromiTunesBox->addWidget(m_backupListView);

    // The guide for a backup folder this user may not read.
    m_permissionView = new QWidget;
    m_permissionView->setObjectName(QStringLiteral("permissionView"));
    auto *guide = new QVBoxLayout(m_permissionView);
    guide->setContentsMargins(40, 30, 40, 30);
    guide->setSpacing(14);
    // Looping over the addresses of the members lets the loop fill the fields themselves. The
    // layout keeps the order of adding, so the link of step 3 and the note must be added after
    // these two.
    for (QLabel **label : {&m_permissionStep1, &m_permissionStep2}) {
        *label = new QLabel(m_permissionView);
        (*label)->setTextFormat(Qt::PlainText);
        (*label)->setWordWrap(true);
        guide->addWidget(*label);
    }
    m_permissionStep1->setObjectName(QStringLiteral("permissionStep1"));
    m_permissionStep2->setObjectName(QStringLiteral("permissionStep2"));
    m_permissionStep3 = new KUILinkTextField(m_permissionView);
    m_permissionStep3->setObjectName(QStringLiteral("permissionStep3"));
    m_permissionStep3->setMinimumHeight(22);
    guide->addWidget(m_permissionStep3);
    m_permissionStep31 = new QLabel(m_permissionView);
    m_permissionStep31->setObjectName(QStringLiteral("permissionStep31"));
    m_permissionStep31->setTextFormat(Qt::PlainText);
    m_permissionStep31->setWordWrap(true);
    guide->addWidget(m_permissionStep31);
    guide->addStretch(1);
    m_recoverFromiTunesBox->addWidget(m_permissionView);

    // Home, the import link and the buttons.
    auto *bottomView = new QWidget(m_recoverFromiTunesView);
    bottomView->setObjectName(QStringLiteral("bottomControlView"));
    bottomView->setFixedHeight(64);
    auto *bottom = new QHBoxLayout(bottomView);
    bottom->setContentsMargins(0, 12, 0, 12);
    bottom->setSpacing(12);
    m_homeButton = new VXButton(bottomView);
    m_homeButton->setObjectName(QStringLiteral("homeButton"));
    m_homeButton->setFixedSize(32, 32);
    m_linkTextField = new KUILinkTextField(bottomView);
    m_linkTextField->setObjectName(QStringLiteral("linkTextField"));
    m_linkTextField->setMinimumWidth(300);
    m_linkTextField->setFixedHeight(20);
    m_foldersButton = makeButton(bottomView, "foldersButton", false);
    m_deleteButton = makeButton(bottomView, "deleteButton", false);
    m_refreshButton = makeButton(bottomView, "refreshButton", false);
    m_nextButton = makeButton(bottomView, "nextButton", true);
    bottom->addWidget(m_homeButton);
    // The link field takes the spare width, which keeps the home button at the left edge and the
    // other buttons at the right.
    bottom->addWidget(m_linkTextField, 1);
    bottom->addWidget(m_foldersButton);
    bottom->addWidget(m_deleteButton);
    bottom->addWidget(m_refreshButton);
    bottom->addWidget(m_nextButton);
    layout->addWidget(bottomView);

    m_mainBox->addWidget(m_recoverFromiTunesView);

    connect(m_homeButton, &QAbstractButton::clicked, this, &RecoverFromiTunesViewController::clickHomeAction);
    connect(m_nextButton, &QAbstractButton::clicked, this, &RecoverFromiTunesViewController::clickNextAction);
    connect(m_refreshButton, &QAbstractButton::clicked, this,
        &RecoverFromiTunesViewController::clickRefreshAction);
    connect(
        m_deleteButton, &QAbstractButton::clicked, this, &RecoverFromiTunesViewController::clickDeleteAction);
    connect(m_foldersButton, &QAbstractButton::clicked, this,
        &RecoverFromiTunesViewController::clickFoldersAction);
    m_mainBox->installEventFilter(this);
    return m_mainBox;
}

void RecoverFromiTunesViewController::viewDidLoad()
{
    // The table has to exist before anything below asks for a refresh, because the refresh ends by
    // reloading it and selecting a row.
    buildTable();
    m_titleLabel->setFont(GlobalFunction::getFontWithSize(16, 2));
    m_linkTextField->drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithBlock(
        AttributedString(loc("Backups don't display on list? Import now>>")), loc("Import now>>"),
        ColorManager::themeColor(), ColorManager::themeColor(), GlobalFunction::getFontWithSize(12, 0),
        [this] { clickImportAction(); });
    const QString name = GlobalFunction::bundelName();
    m_permissionStep1->setText(loc("1. These backup folders cannot be read by your user account:"));
    m_permissionStep2->setText(
        loc("2. Give your user account read access to them, or remove them with \"Backup Folders\"."));
    m_permissionStep3->drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithBlock(
        AttributedString(loc("3. Then click here to refresh.")), loc("refresh"), ColorManager::themeColor(),
        ColorManager::themeColor(), GlobalFunction::getFontWithSize(12, 1),
        [this] { clickPermissionRefreshAction(); });
    m_permissionStep31->setText(
        loc("Note: %@ only reads backups; it never changes them.").replace(QStringLiteral("%@"), name));
    fitButton(m_nextButton, loc("Next"));
    fitButton(m_refreshButton, loc("Refresh"));
    fitButton(m_deleteButton, loc("Delete"));
    fitButton(m_foldersButton, loc("Backup Folders"));
    // Both sentences go in with one arg call, so a "%2" inside the first translation would not be
    // mistaken for the second place marker.
    m_hasNoBackupLabel->setText(QStringLiteral("%1\n%2").arg(
        loc("No iTunes backups detected."), loc("Try to recover data from your device or iCloud backup.")));
    m_hasNoBackupLabel->setStyleSheet(QStringLiteral("color: #8a8f99;"));
    m_hasNoBackupImageView->setPixmap(ImageStore::pixmap(
        QStringLiteral("No Result"), QSize(120, 120), m_hasNoBackupImageView->devicePixelRatioF()));
    const QSize homeSize(32, 32);
    const qreal dpr = m_homeButton->devicePixelRatioF();
    const QPixmap homeN = ImageStore::pixmap(QStringLiteral("home_n"), homeSize, dpr);
    m_homeButton->setButtonStateImageWithNormal(homeN,
        ImageStore::pixmap(QStringLiteral("home_hp"), homeSize, dpr),
        ImageStore::pixmap(QStringLiteral("home_hp"), homeSize, dpr),
        ImageStore::pixmap(QStringLiteral("home_d"), homeSize, dpr));
    m_hasNoBackupView->hide();
    showEmptyPage();
    // Moves straight on to the list page or the guide, either of which takes the empty notice off
    // the screen again until the scan has shown whether it is needed.
    refreshBackupList(false);
}

void RecoverFromiTunesViewController::viewDidAppear()
{
    if (isViewLoaded())
        m_tableView->reloadData();
}

// Only looks at the events and passes them on to the base class, so both watched widgets still
// handle them as usual. A show event of the outer stack serves as the sign that the module has
// appeared.
bool RecoverFromiTunesViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_backupListView && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        layoutListOverlays();
    if (watched == m_mainBox && event->type() == QEvent::Show)
        viewDidAppear();
    return ModuleViewController::eventFilter(watched, event);
}

void RecoverFromiTunesViewController::layoutListOverlays()
{
    // On a 400 by 300 page the area starts at (1, 35) and measures 398 by 264, leaving the top 35
    // of the table uncovered. Its centre is (199, 166), which puts the spinner at (179, 146).
    const QRect area = m_backupListView->rect().adjusted(1, 35, -1, -1);
    m_hasNoBackupView->setGeometry(area);
    const int side = 40;
    m_loadingImageView->setGeometry(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    // The spinner is raised last so that it ends up above the notice.
    m_hasNoBackupView->raise();
    m_loadingImageView->raise();
}

// ---------------------------------------------------------------------------
// Pages

void RecoverFromiTunesViewController::showPermissionPage()
{
    m_mainBox->setCurrentWidget(m_recoverFromiTunesView);
    m_recoverFromiTunesBox->setCurrentWidget(m_permissionView);
    const QString name = GlobalFunction::bundelName();
    m_titleLabel->setText(
        loc("%@ have no permissions to read iTunes backup, please access backup by following steps below.")
            .replace(QStringLiteral("%@"), name));
    // Starts from the bare sentence and not from the label's present text; otherwise each visit to
    // the guide would add the folders once more. The folders are asked for anew each time, one to
    // a line.
    QString steps = loc("1. These backup folders cannot be read by your user account:");
    for (const QString &folder : BackupFileManager::unreadableBackupFolders())
        steps += QStringLiteral("\n    ") + folder;
    m_permissionStep1->setText(steps);
    // The module's own pages clear this flag and showScanPage sets it. isShouldCloseWindow relies
    // on it to decide whether closing the window needs a question.
    m_hasEnterScanPage = false;
}

void RecoverFromiTunesViewController::showiTunesListPage()
{
    // Changes only what is visible and leaves the rows alone, so it serves both the start of a
    // refresh and the return from the results screen.
    m_mainBox->setCurrentWidget(m_recoverFromiTunesView);
    m_recoverFromiTunesBox->setCurrentWidget(m_backupListView);
    m_hasNoBackupView->hide();
    m_hasEnterScanPage = false;
}

void RecoverFromiTunesViewController::showEmptyPage()
{
    m_mainBox->setCurrentWidget(m_recoverFromiTunesView);
    m_recoverFromiTunesBox->setCurrentWidget(m_backupListView);
    // The notice is placed before it is shown, because the first call comes from viewDidLoad, when
    // the page may not yet have had a resize or show event.
    layoutListOverlays();
    m_hasNoBackupView->show();
    m_hasEnterScanPage = false;
}

void RecoverFromiTunesViewController::showScanPage()
{
    // With no results screen the current page and the flag stay as they are, so a caller has to
    // create the screen first.
    if (!m_dataDisplayViewController)
        return;
    QWidget *screen = m_dataDisplayViewController->view();
    // indexOf gives -1 for a widget that is not in the stack, so a screen shown a second time is
    // not added again.
    if (m_mainBox->indexOf(screen) < 0)
        m_mainBox->addWidget(screen);
    m_mainBox->setCurrentWidget(screen);
    m_hasEnterScanPage = true;
}

// ---------------------------------------------------------------------------
// Refresh

void RecoverFromiTunesViewController::startSpinner()
{
    m_loadingImageView->setPixmap(ImageStore::pixmap(
        QStringLiteral("loading52"), QSize(40, 40), m_loadingImageView->devicePixelRatioF()));
    m_loadingImageView->raise();
    GlobalFunction::addAnimation(m_loadingImageView, false);
}

void RecoverFromiTunesViewController::stopSpinner()
{
    GlobalFunction::removeAnimation(m_loadingImageView);
    m_loadingImageView->hide();
}

void RecoverFromiTunesViewController::clickRefreshAction()
{
    refreshBackupList(false);
}

void RecoverFromiTunesViewController::clickPermissionRefreshAction()
{
    // The refresh reports its own outcome before it returns, so "SipGuide" or
    // "SipGuideToBackupList" is sent ahead of the "Refresh" event below.
    refreshBackupList(true);
    sendEvent(QStringLiteral("SipGuidePage"), QStringLiteral("Refresh"));
}

// Checks access, switches page and starts the scan, then returns before the scan is done; what
// depends on the new list has to wait for backupListRefreshed. fromGuide changes nothing but the
// usage events.
void RecoverFromiTunesViewController::refreshBackupList(bool fromGuide)
{
    view();
    // This way out starts no scan and leaves the generation alone, so the call does not lead to a
    // backupListRefreshed of its own.
    if (!BackupFileManager::hasPermission()) {
        showPermissionPage();
        sendEvent(QStringLiteral("iTunesBackupList"), QStringLiteral("SipGuide"));
        return;
    }
    if (fromGuide)
        sendEvent(QStringLiteral("SipGuidePage"), QStringLiteral("SipGuideToBackupList"));
    m_titleLabel->setText(loc("Please Select an iTunes Backup to Scan"));
    showiTunesListPage();
    // Next and Delete work on the list that is about to be scanned again, so they are off until it
    // is back. Refresh is off as well, though importFolder and the folders dialog can still start
    // a second scan.
    m_nextButton->setEnabled(false);
    m_deleteButton->setEnabled(false);
    m_refreshButton->setEnabled(false);
    m_refreshing = true;
    // If refresh 5 starts while 4 is running, the field holds 5 by the time 4 reports. 4 then
    // returns without touching the page, and the buttons stay off until 5 is done.
    const quint64 generation = ++m_refreshGeneration;
    // The spinner waits 300 ms and starts only if its own refresh is still the current one; a
    // timer left from an overtaken refresh does nothing.
    QTimer::singleShot(300, this, [this, generation] {
        if (isViewLoaded() && m_refreshing && generation == m_refreshGeneration)
            startSpinner();
    });
    // The refresh holds the list while it runs; the result is shown only
    // while the controller lives.
    std::shared_ptr<BackupFileManager> manager = m_backupFileManager;
    // The pointer turns null when the controller is destroyed. The background part must therefore
    // carry this and the shared manager, not a bare this.
    QPointer<RecoverFromiTunesViewController> self = this;
    Dispatch::async([manager, self, generation] {
        manager->refresh();
        // self is tested and used on the main thread only. The controller is a main-thread object,
        // so it cannot vanish there between the test and the use.
        Dispatch::toMain(nullptr, [self, generation] {
            if (!self)
                return;
            // The second of delay counts from the end of the scan: one that takes 50 ms has its
            // spinner from 300 ms and its list at about 1050 ms, so the spinner does not just
            // flash. A newer refresh can start in that second, which is why the generation is
            // compared only after it.
            QTimer::singleShot(1000, self, [self, generation] {
                if (!self || !self->isViewLoaded() || generation != self->m_refreshGeneration)
                    return;
                self->m_refreshing = false;
                self->stopSpinner();
                // Next comes on even for an empty list, where clickNextAction answers with a
                // message. Delete waits until there is a row to act on.
                self->m_nextButton->setEnabled(true);
                self->m_refreshButton->setEnabled(true);
                const qint64 count = self->m_backupFileManager->count();
                if (count > 0) {
                    // The record is marked as selected before the table reloads, since cells take
                    // their text colour from the record: a cell built for this row then comes out
                    // white.
                    const BackupFileEntityPtr first = self->m_backupFileManager->entityAtIndex(0);
                    first->setSelected(true);
                    first->setRemovable(true);
                }
                self->m_tableView->reloadData();
                if (count > 0) {
                    self->m_tableView->selectRowIndexes({0}, false);
                    self->m_deleteButton->setEnabled(true);
                    self->sendEvent(QStringLiteral("iTunesBackupList"), QStringLiteral("HasiTunesBackup"));
                } else {
                    self->showEmptyPage();
                    self->sendEvent(QStringLiteral("iTunesBackupList"), QStringLiteral("NoiTunesBackup"));
                }
                // Sent last, when the page, the buttons and the selection are in place, and for an
                // empty list as well as a full one.
                Q_EMIT self->backupListRefreshed();
            });
        });
    });
}

// ---------------------------------------------------------------------------
// Actions

void RecoverFromiTunesViewController::clickHomeAction()
{
    backToHomePage();
}

void RecoverFromiTunesViewController::clickDoubleAction()
{
    // A double click with no row selected is dropped here; passed on, it would bring up the
    // message that asks for a selection.
    if (m_tableView && m_tableView->selectedRow() >= 0)
        clickNextAction();
}

void RecoverFromiTunesViewController::clickNextAction()
{
    // Sent before the selection is checked, so the count includes clicks that lead no further than
    // a message.
    sendEvent(QStringLiteral("ClickNext"));
    const BackupFileEntityPtr entity = selectedEntity();
    if (!entity) {
        MessageWindowController::showMessage(loc("Please select an iTunes backup."), QString(), 1, loc("OK"));
        sendEvent(QStringLiteral("BeforeScaniTunesBackup"), QStringLiteral("SelectiTunesTip"));
        return;
    }
    // The list shows the disk as it was at the last refresh, and the folder may have gone since,
    // for instance with an unplugged drive. isDir is false for a missing path and for a plain file
    // alike.
    if (!QFileInfo(entity->path()).isDir()) {
        MessageWindowController::showMessage(
            loc("The backup does not exist or was corrupt!"), QString(), 1, loc("OK"));
        return;
    }
    startProcessWithEntity(entity);
}

void RecoverFromiTunesViewController::startProcessWithEntity(const BackupFileEntityPtr &entity)
{
    // A plain backup goes straight to the scan, and so does an encrypted one whose decrypted
    // folder is still there. A recorded path alone is not enough: if its folder has been removed,
    // the backup is decrypted again.
    const QString decrypted = entity->decryptedPath();
    if (entity->isEncrypted() && (decrypted.isEmpty() || !QFileInfo(decrypted).isDir())) {
        sendEvent(QStringLiteral("BeforeScaniTunesBackup"), QStringLiteral("iTunesBackupEncrypt"));
        // deleteLater puts the destruction off until control is back in the event loop, so an
        // earlier manager that is still on the call stack is not destroyed in the middle of its
        // own work.
        if (m_backupDecryptManager)
            m_backupDecryptManager->deleteLater();
        m_backupDecryptManager = new BackupDecryptManager(this);
        QPointer<RecoverFromiTunesViewController> self = this;
        // The answer comes through the callback, and only code 0 leads on to the scan. With
        // another code nothing more happens here and the current page stays.
        m_backupDecryptManager->startDecrypt(entity, view()->window(), [self, entity](qint64 code) {
            if (!self || code != 0)
                return;
            self->sendEvent(QStringLiteral("BeforeScaniTunesBackup"), QStringLiteral("iTunesBackupSuccess"));
            // After the sheet's own turn has ended.
            QTimer::singleShot(0, self, [self, entity] {
                if (self)
                    self->startScanWithEntity(entity);
            });
        });
        return;
    }
    startScanWithEntity(entity);
}

void RecoverFromiTunesViewController::startScanWithEntity(const BackupFileEntityPtr &entity)
{
    sendEvent(QStringLiteral("BeginScaniTunesBackup"));
    VXLog::shared()->writeData(QStringLiteral(">>> iOS Version: %1").arg(entity->iosVersion()));
    // An encrypted backup is read from its decrypted folder. A plain one, or one with no decrypted
    // path recorded, is read from its own folder.
    const QString folder = entity->isEncrypted() && !entity->decryptedPath().isEmpty()
        ? entity->decryptedPath()
        : entity->path();
    // Has to come before showScanPage, which does nothing without a results screen, and before the
    // parse, which is called on that screen. Showing the page first also means that
    // m_hasEnterScanPage is set while the parse runs.
    DataDisplayViewController::replaceScreen(m_dataDisplayViewController, m_mainBox, this);
    showScanPage();
    if (!folder.isEmpty())
        m_dataDisplayViewController->startParseWithBackupPath(folder);
}

void RecoverFromiTunesViewController::clickImportAction()
{
    // Sent when the link is clicked, before a folder is picked, so cancelled imports are counted
    // too.
    sendEvent(QStringLiteral("BeforeScaniTunesBackup"), QStringLiteral("ImportiTunes"));
    QString folder = importFolderForTesting();
    if (folder.isEmpty()) {
        folder = QFileDialog::getExistingDirectory(view()->window(), QString(), StandardPaths::documents(),
            QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    }
    // The panel answers with an empty string when the user cancels.
    if (folder.isEmpty())
        return;
    // The import runs from the event loop 100 ms later, so this method returns before anything has
    // been opened. With this as the timer's context, the call is dropped if the controller goes
    // first.
    QTimer::singleShot(100, this, [this, folder] { importFolder(folder); });
}

void RecoverFromiTunesViewController::importFolder(const QString &folder)
{
    // Whether the folder is itself a backup is asked first, and such a folder is opened without
    // joining the backup folders. Only a folder that is not a backup is searched for backups
    // inside it.
    if (const BackupFileEntityPtr entity = m_backupFileManager->createEntityWithPath(folder)) {
        sendEvent(QStringLiteral("BeforeScaniTunesBackup"), QStringLiteral("ImportiTunesSucess"));
        startProcessWithEntity(entity);
        return;
    }
    // A folder of backups joins the backup folders and is listed from now on.
    if (!m_backupFileManager->findBackupFileWithPath(folder, true).isEmpty()) {
        BackupFileManager::addUserBackupFolder(folder);
        // The folder must be stored before this call, since it is the new scan that brings its
        // backups into the list.
        refreshBackupList(false);
        return;
    }
    MessageWindowController::showMessage(
        loc("No iTunes backups in the folder you have selected. Please choose again."), QString(), 1,
        loc("OK"));
}

void RecoverFromiTunesViewController::clickDeleteAction()
{
    // Without a table or a selection the row is negative, and the missing entity that follows
    // leads to the message below.
    const qint64 row = m_tableView ? m_tableView->selectedRow() : -1;
    const BackupFileEntityPtr entity = m_backupFileManager->entityAtIndex(row);
    if (!entity) {
        MessageWindowController::showMessage(loc("Please select an iTunes backup."), QString(), 1, loc("OK"));
        return;
    }
    // A backup without a name is asked about by its folder's name, so the question does not show
    // empty quotes.
    QString name = entity->backupName();
    if (name.isEmpty())
        name = QFileInfo(entity->path()).fileName();
    // The message answers with a number: 1 stands for the move, and any other answer leaves the
    // backup where it is.
    const QString question = loc("Move the backup \"%@\" to the Trash?").replace(QStringLiteral("%@"), name);
    // Cancel is the default: Return alone never moves a backup away.
    if (MessageWindowController::showMessageWithLeftDefault(
            question, QString(), 0, loc("Move to Trash"), loc("Cancel"))
        != 1)
        return;
    // The row stays until the folder has gone; a move that fails says why.
    m_deleteButton->setEnabled(false);
    // The index is looked up again from the entity because the list may have changed while the
    // question was open: a backup clicked at row 2 can be at row 3 by now. The old row is kept
    // only to choose the next selection.
    m_backupFileManager->removeEntityAtIndex(
        m_backupFileManager->indexOfEntity(entity), this, [this, row](bool removed, const QString &reason) {
            // Done before the outcome is looked at, so the button also comes back after a failed
            // move. It stays off only when no backup is left.
            m_deleteButton->setEnabled(m_backupFileManager->count() > 0);
            if (!removed) {
                MessageWindowController::showMessage(
                    loc("The backup could not be moved to the Trash.") + QLatin1Char(' ') + reason, QString(),
                    1, loc("OK"));
                return;
            }
            // The selection is a row number, and after the removal that number belongs to another
            // backup, so it is dropped before the rows are read again.
            m_tableView->deselectAll();
            m_tableView->reloadData();
            if (m_backupFileManager->count() == 0) {
                showEmptyPage();
                return;
            }
            // Of 5 backups, deleting row 1 selects row 1 again, now the one that moved up.
            // Deleting row 4 leaves 4 backups, and min(4, 3) selects the new last row. The empty
            // list has returned above, so the result is never -1.
            const qint64 next = std::min(row, m_backupFileManager->count() - 1);
            m_tableView->selectRowIndexes({next}, false);
        });
}

void RecoverFromiTunesViewController::clickFoldersAction()
{
    // The dialog lives on the stack and owns its widgets, so they go when the method returns. The
    // lambdas may hold plain pointers to them because the connections end with the dialog.
    QDialog dialog(view()->window());
    dialog.setObjectName(QStringLiteral("backupFoldersDialog"));
    dialog.setWindowTitle(loc("Backup Folders"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *intro = new QLabel(
        loc("Backups are looked for in these folders. Folders you added can be removed."), &dialog);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("folderList"));
    for (const QString &folder : BackupFileManager::systemBackupFolders()) {
        auto *item = new QListWidgetItem(folder, list);
        // Enabled but not selectable: the system folders can be read in the list but not picked
        // for removal.
        item->setFlags(Qt::ItemIsEnabled);
        item->setForeground(QColor(0x8a, 0x8f, 0x99));
    }
    for (const QString &folder : BackupFileManager::userBackupFolders()) {
        auto *item = new QListWidgetItem(folder, list);
        // Marks the row as one the user added. The system rows carry no such value, and an unset
        // value reads as false, so Remove passes them over.
        item->setData(Qt::UserRole, true);
    }
    list->setMinimumSize(520, 180);
    layout->addWidget(list);
    auto *buttons = new QHBoxLayout;
    auto *add = makeButton(&dialog, "addFolderButton", false);
    fitButton(add, loc("Add Folder…"));
    auto *remove = makeButton(&dialog, "removeFolderButton", false);
    fitButton(remove, loc("Remove"));
    auto *done = makeButton(&dialog, "doneButton", true);
    fitButton(done, loc("Done"));
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    buttons->addWidget(done);
    layout->addLayout(buttons);
    const auto update = [list, remove] {
        QListWidgetItem *item = list->currentItem();
        remove->setEnabled(item && item->data(Qt::UserRole).toBool());
    };
    // No current item has changed yet, so the signal below has not fired; this first call sets the
    // Remove button for the opening state.
    update();
    connect(list, &QListWidget::currentItemChanged, &dialog, update);
    connect(add, &QAbstractButton::clicked, &dialog, [&dialog, list] {
        const QString folder = QFileDialog::getExistingDirectory(&dialog, QString(), StandardPaths::home(),
            QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        // A row is added only if the manager accepts the folder. The row shows the cleaned
        // absolute path, so "/data/x/../backups" appears as "/data/backups"; Remove later hands
        // this text back to the manager.
        if (!folder.isEmpty() && BackupFileManager::addUserBackupFolder(folder)) {
            auto *item = new QListWidgetItem(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()), list);
            item->setData(Qt::UserRole, true);
        }
    });
    connect(remove, &QAbstractButton::clicked, &dialog, [list, update] {
        QListWidgetItem *item = list->currentItem();
        if (!item || !item->data(Qt::UserRole).toBool())
            return;
        BackupFileManager::removeUserBackupFolder(item->text());
        // Deleting an item also takes it out of the list widget, so update then judges the button
        // by the row that is current afterwards.
        delete item;
        update();
    });
    connect(done, &QAbstractButton::clicked, &dialog, &QDialog::accept);
    dialog.exec();
    // Adding and removing take effect at once and not with Done, so the list is scanned again
    // however the dialog was closed.
    refreshBackupList(false);
}

// ---------------------------------------------------------------------------
// Results screen owner and module contract

void RecoverFromiTunesViewController::backToPreviousPage()
{
    // Works from the list already held and starts no new scan. Access is tested before the count,
    // so that unreadable folders lead to the guide and not to the empty notice.
    if (!BackupFileManager::hasPermission())
        showPermissionPage();
    else if (m_backupFileManager->count() == 0)
        showEmptyPage();
    else
        showiTunesListPage();
}

void RecoverFromiTunesViewController::backToHomePage()
{
    goHome();
}

// Returns true when the window may close. The module's own pages never ask; the results screen
// asks one question during a scan and another once the scan is over.
bool RecoverFromiTunesViewController::isShouldCloseWindow()
{
    if (!m_hasEnterScanPage || !m_dataDisplayViewController)
        return true;
    // The alerts let events through while they are open, so the screen may be destroyed in the
    // meantime; the guarded pointer makes that visible to the tests below.
    QPointer<DataDisplayViewController> screen = m_dataDisplayViewController;
    if (screen->isParsing()) {
        // The question follows the scan: a scan that ends while it is up
        // takes it away, and the window stays.
        if (AlertManager::runAlertWhile(
                nullptr, AlertTypeCancelRunning, [screen] { return screen && screen->isParsing(); })
            != 0)
            return false;
        sendEvent(QStringLiteral("ScaniTunesProgress"), QStringLiteral("ScanCloseSteup001"));
        // The scan can end between the user's answer and this line, so its state is asked once
        // more before it is stopped.
        if (screen && screen->isParsing())
            screen->stopParse();
        return true;
    }
    // Here too 0 is the answer that lets the window close.
    return AlertManager::runAlert(nullptr, AlertTypeQuitScan) == 0;
}
