/*
 * Runs the page that lists an app's backups: it builds the views, loads the list in the background
 * and acts on the chosen row. The table reads its rows from m_backupFileManager, so each change to
 * that list is followed by a reload and a new selection. refreshBackupList() fills a separate
 * manager and copies the result over on the main thread, with a generation number to discard
 * results that a newer refresh has overtaken. Viewing and restoring are passed on to the delegate
 * once the backup's folder has been found on disk.
 */
#include "SABackupListViewController.h"

#include "SAPermissionWindowController.h"
#include "private/SAPageParts.h"

#include "Backups/BackupButtonCellView.h"
#include "Backups/BackupImageCellView.h"
#include "Backups/BackupTextCellView.h"
#include "AppUI/MessageWindowController.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/ColorManager.h"
#include "Controls/KUILinkTextField.h"

#include "AppKit/ImageStore.h"
#include "AppKit/LabelFactory.h"
#include "Foundation/Clock.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

using namespace SAPageParts;

// Runs before the delegate is set: the public template constructor delegates here, then stores the
// delegate and calls configure(). Nothing here may depend on app().
SABackupListViewController::SABackupListViewController(QObject *parent)
    : ViewController(parent)
    , m_backupFileManager(std::make_shared<BackupFileManager>())
{ }

SABackupListViewController::~SABackupListViewController()
{
    // m_tableView is only assigned in loadView(), so there is nothing to detach from if the page
    // was never shown. Otherwise the table must stop calling this object, which is its data source
    // and delegate.
    if (isViewLoaded() && m_tableView)
        m_tableView->clearDataSourceAndDelegate();
}

SocialAppItemPtr SABackupListViewController::app() const
{
    // Null when there is no delegate, so callers have to test the result.
    return m_delegate ? m_delegate->currentSocialApp() : nullptr;
}

void SABackupListViewController::configure()
{
    // The type and name set here are what each refresh copies into its new manager. With no
    // current app they keep the manager's defaults.
    m_backupFileManager->setSupportSnapshot(false);
    if (const SocialAppItemPtr item = app()) {
        m_backupFileManager->setBackupAppType(item->type());
        m_backupFileManager->setBackupAppName(item->pathName());
    }
}

QWidget *SABackupListViewController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("SABackupListViewController"));
    m_root = root;
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(12);
    m_titleLabel = LabelFactory::make(root, "titleLabel", LabelStyle().wordWrap(true));
    m_titleLabel->setFont(GlobalFunction::getFontWithSize(16, 2));
    m_listView = new QWidget(root);
    m_listView->setObjectName(QStringLiteral("listView"));
    auto *list = new QVBoxLayout(m_listView);
    list->setContentsMargins(0, 0, 0, 0);
    m_tableView = new VXTableView(m_listView);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    list->addWidget(m_tableView);
    m_hasNoBackupView = new QWidget(m_listView);
    m_hasNoBackupView->setObjectName(QStringLiteral("hasNoBackupView"));
    auto *empty = new QVBoxLayout(m_hasNoBackupView);
    empty->setAlignment(Qt::AlignCenter);
    m_hasNoBackupImageView
        = imageLabel(m_hasNoBackupView, "hasNoBackupImageView", QStringLiteral("No Result"), QSize(120, 120));
    m_hasNoBackupLabel = LabelFactory::make(
        m_hasNoBackupView, "hasNoBackupLabel", LabelStyle().wordWrap(true).alignment(Qt::AlignCenter));
    m_hasNoBackupLabel->setStyleSheet(QStringLiteral("color: #8a8f99;"));
    empty->addWidget(m_hasNoBackupImageView, 0, Qt::AlignHCenter);
    empty->addWidget(m_hasNoBackupLabel);
    m_loadingImageView = new QLabel(m_listView);
    m_loadingImageView->setObjectName(QStringLiteral("loadingImageView"));
    m_loadingImageView->hide();
    // The empty view and the loading image are children of m_listView but in no layout, so they
    // have to be placed by hand whenever it is resized or shown.
    m_listView->installEventFilter(this);
    m_linkTextField = link(root, "linkTextField");
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_listView, 1);
    layout->addWidget(m_linkTextField);
    return root;
}

void SABackupListViewController::viewDidLoad()
{
    // The table needs its columns and cell factories before refreshBackupList() leads to a reload.
    buildTable();
    m_titleLabel->setText(loc("Select your device backup file to view or restore"));
    setLink(m_linkTextField,
        loc("Have an App backup file with this program or iTunes backup file but not listed here? Authorize "
            "to obtain more backup "
            "files."),
        loc("Authorize to obtain more backup files."), [this] { clickOpenPermissionAction(); });
    m_hasNoBackupView->hide();
    m_hasNoBackupLabel->setText(loc("No backup file was found. Please back up first!"));
    refreshBackupList();
    m_linkTextField->setVisible(!BackupFileManager::hasPermission());
}

bool SABackupListViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_listView && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        layoutOverlays();
    // The event is passed on in either case; the filter only watches and does not consume it.
    return ViewController::eventFilter(watched, event);
}

void SABackupListViewController::layoutOverlays()
{
    // Leaves a strip of 35 pixels at the top and a border of 1 on the other sides uncovered. A
    // list view of 600 by 400 gives an area at (1, 35) of 598 by 364, with its centre at (299,
    // 216), so the loading image of 40 by 40 goes to (279, 196).
    const QRect area = m_listView->rect().adjusted(1, 35, -1, -1);
    m_hasNoBackupView->setGeometry(area);
    const int side = 40;
    m_loadingImageView->setGeometry(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    m_hasNoBackupView->raise();
    m_loadingImageView->raise();
}

// ---------------------------------------------------------------------------
// Refresh

void SABackupListViewController::refreshBackupList()
{
    // Called for its effect: this method is public and may run before the page is shown, while the
    // callbacks below use widgets that loadView() creates.
    view();
    m_refreshing = true;
    // Each refresh takes a new number and its callbacks compare it with the latest. If a second
    // refresh starts while the first is loading, the first holds 1 and finds 2, so it returns and
    // only the second fills the table.
    const quint64 generation = ++m_refreshGeneration;
    QPointer<SABackupListViewController> self = this;
    Clock::current(Clock::DeviceScreens)->after(300, this, [self, generation] {
        if (!self || !self->m_refreshing || generation != self->m_refreshGeneration)
            return;
        self->m_loadingImageView->setPixmap(ImageStore::pixmap(
            QStringLiteral("loading52"), QSize(40, 40), self->m_loadingImageView->devicePixelRatioF()));
        self->layoutOverlays();
        GlobalFunction::addAnimation(self->m_loadingImageView, false);
    });
    // The new list is built apart, by a manager of its own, and put in place
    // on the GUI thread with the reload: the table never reads a list while
    // another thread rebuilds it.
    auto fresh = std::make_shared<BackupFileManager>();
    fresh->setSupportSnapshot(false);
    // Copied here, before the background work starts, so that the worker need not read the manager
    // the table is using.
    fresh->setBackupAppType(m_backupFileManager->backupAppType());
    fresh->setBackupAppName(m_backupFileManager->backupAppName());
    // The worker refreshes fresh alone, and the captured shared pointer keeps that manager alive
    // even if the page is closed meanwhile. Whether the page still exists is tested back on the
    // main thread, and again after the delay.
    Dispatch::async([self, fresh, generation] {
        fresh->refresh();
        Dispatch::toMain(self, [self, fresh, generation] {
            if (!self)
                return;
            Clock::current(Clock::DeviceScreens)->after(1000, self, [self, fresh, generation] {
                if (!self || generation != self->m_refreshGeneration)
                    return;
                // Both lists are replaced and m_refreshing is reset before showList(), and the
                // signal comes last, so a listener finds the new rows in the table and
                // isRefreshing() false.
                self->m_backupFileManager->setDecryptedEntities(fresh->decryptedEntities());
                self->m_backupFileManager->setEntities(fresh->entities());
                self->m_refreshing = false;
                GlobalFunction::removeAnimation(self->m_loadingImageView);
                self->m_loadingImageView->hide();
                self->showList();
                Q_EMIT self->backupListRefreshed();
            });
        });
    });
}

void SABackupListViewController::showList()
{
    const bool permitted = BackupFileManager::hasPermission();
    const qint64 count = m_backupFileManager->count();
    if (count > 0) {
        // The first record is marked before the reload because the cells choose their images by
        // the record's selected flag. The table's own selection is set after the reload, when the
        // row exists.
        const BackupFileEntityPtr first = m_backupFileManager->entityAtIndex(0);
        first->setSelected(true);
        first->setRemovable(true);
    }
    m_tableView->reloadData();
    m_hasNoBackupView->setVisible(count == 0);
    m_linkTextField->setVisible(!permitted);
    if (count > 0)
        m_tableView->selectRowIndexes({0}, false);
    layoutOverlays();
}

// ---------------------------------------------------------------------------
// Actions

void SABackupListViewController::startParseWithEntity(const BackupFileEntityPtr &entity)
{
    // False for a missing path as well as for a plain file, so a folder removed since the last
    // refresh ends in the message below and not in the delegate.
    if (entity && QFileInfo(entity->path()).isDir()) {
        if (m_delegate)
            m_delegate->startParseWithEntity(entity);
        return;
    }
    MessageWindowController::showMessage(
        loc("The backup does not exist or was corrupt!"), QString(), MessageIconExclamation, loc("OK"));
}

void SABackupListViewController::clickLookBackupAction(qint64 row)
{
    // A double click passes the table's selected row, which can be -1 when no row is selected.
    if (row < 0 || row >= m_backupFileManager->count())
        return;
    startParseWithEntity(m_backupFileManager->entityAtIndex(row));
}

void SABackupListViewController::clickDeleteBackupAction(qint64 row)
{
    // The message waits for an answer, and the page may be destroyed in that time, so no member is
    // touched until self has been tested.
    QPointer<SABackupListViewController> self = this;
    const qint64 answer
        = MessageWindowController::showMessage(loc("Are you sure you want to delete this backup file?"),
            QString(), MessageIconExclamation, loc("No"), loc("Yes"));
    if (!self || answer != 0)
        return;
    const BackupFileEntityPtr entity = m_backupFileManager->entityAtIndex(row);
    // Only the program's own backups can be deleted here; the row stays
    // until the folder has gone, and a move that fails says why.
    if (!entity || entity->iTunesBackup())
        return;
    m_backupFileManager->removeEntityAtIndex(row, this, [this](bool removed, const QString &reason) {
        if (!removed) {
            MessageWindowController::showMessage(
                loc("The backup could not be moved to the Trash.") + QLatin1Char(' ') + reason, QString(),
                MessageIconExclamation, loc("OK"));
            return;
        }
        // Removal shifts the rows below: with four rows, deleting row 1 turns the old row 2 into
        // row 1. The old selection is dropped so that it does not pass to another backup, and the
        // first row is selected after the reload.
        m_tableView->deselectAll();
        m_tableView->reloadData();
        m_hasNoBackupView->setVisible(m_backupFileManager->count() == 0);
        if (m_backupFileManager->count() > 0)
            m_tableView->selectRowIndexes({0}, false);
    });
}

void SABackupListViewController::startRestore()
{
    // Without a loaded table the row is -1, which takes the same path as no selection and asks the
    // user to choose a backup.
    const qint64 row = m_tableView ? m_tableView->selectedRow() : -1;
    const SocialAppItemPtr item = app();
    if (row < 0 || row >= m_backupFileManager->count()) {
        MessageWindowController::showMessage(
            locFormat("Select a %@ backup file to restore", {item ? item->name() : QString()}), QString(),
            MessageIconExclamation, loc("OK"));
        return;
    }
    const BackupFileEntityPtr entity = m_backupFileManager->entityAtIndex(row);
    // The list may be older than the disk, so the folder is tested again right before the restore
    // is handed over.
    if (!entity || !QFileInfo(entity->path()).isDir()) {
        MessageWindowController::showMessage(
            loc("The backup does not exist or was corrupt!"), QString(), MessageIconExclamation, loc("OK"));
        return;
    }
    if (m_delegate)
        m_delegate->startRestoreWithEntity(entity);
}

void SABackupListViewController::clickOpenPermissionAction()
{
    // A result of 0 reloads the list, and showList() then also updates the link, which is hidden
    // once permission is there.
    SAPermissionWindowController window;
    if (window.runModal() == 0)
        refreshBackupList();
}
