// The module's pages: showing one, viewing a backup in the results screen and
// the road to a restore.

#include "SocialAppViewController.h"

#include "SABackupViewController.h"
#include "SAConnectViewController.h"
#include "private/SAPageParts.h"

#include "Results/DataDisplayViewController.h"
#include "Backups/BackupDecryptManager.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/MainWindowCtrProtocol.h"
#include "Controls/QKColorButton.h"

#include "QKBaseLib/VXLog.h"

#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>

using namespace SAPageParts;

// Takes the old page's view out of the stack and frees both objects with deleteLater, so an old
// page whose own handler asked for the switch stays alive until control is back in the event loop.
// Either pointer may be null, for a first visit or a page whose view was never loaded.
void SocialAppViewController::replacePage(QObject *old, QWidget *oldView)
{
    if (oldView) {
        m_socialAppBox->removeWidget(oldView);
        oldView->deleteLater();
    }
    if (old)
        old->deleteLater();
}

void SocialAppViewController::showPage(QWidget *page)
{
    // indexOf gives -1 for a widget the stack doesn't hold, so a page is added on its first
    // showing and merely raised after that.
    if (m_socialAppBox->indexOf(page) < 0)
        m_socialAppBox->addWidget(page);
    m_socialAppBox->setCurrentWidget(page);
}

void SocialAppViewController::displayViewWithType(quint64 type)
{
    // The result is dropped. The call is there so that the view is loaded before the buttons and
    // stacks below are used.
    view();
    // Showing the same type again keeps m_lastViewType. Going from the app list to Connect and
    // then to Connect again leaves the app list as the last type, not Connect itself.
    if (type != m_currentViewType) {
        m_lastViewType = m_currentViewType;
        m_currentViewType = type;
    }
    // The results screen is a page of the outer stack m_mainBox, while the other types share
    // m_socialAppBox. This branch returns early because the code below would bring m_socialAppView
    // back to the front.
    if (type == SocialAppViewTypeResults) {
        m_backButton->hide();
        m_nextButton->hide();
        if (m_dataDisplayViewController) {
            QWidget *screen = m_dataDisplayViewController->view();
            if (m_mainBox->indexOf(screen) < 0)
                m_mainBox->addWidget(screen);
            m_mainBox->setCurrentWidget(screen);
        }
        Q_EMIT pageShown(type);
        return;
    }
    m_mainBox->setCurrentWidget(m_socialAppView);
    m_backButton->setVisible(type != SocialAppViewTypeAppList);
    m_nextButton->setVisible(type == SocialAppViewTypeBackupList);
    switch (type) {
    case SocialAppViewTypeAppList:
        m_socialAppBox->setCurrentWidget(m_homeView);
        m_listView->setFocus();
        break;
    case SocialAppViewTypeEntrance:
        setEntranceTexts();
        m_socialAppBox->setCurrentWidget(m_entranceView);
        m_backupButton->setFocus();
        break;
    case SocialAppViewTypeConnect: {
        // The old page is kept in a local pointer before the member is overwritten. A new page is
        // built on each visit, so nothing of the last connection carries over.
        QPointer<SAConnectViewController> old = m_connectViewController;
        auto *page = new SAConnectViewController(this, this);
        page->setLeftButtonBoxView(m_leftButtonBox);
        m_connectViewController = page;
        const IOSDevicePtr device = mainWindowCurrentDevice();
        page->setCurrentDevice(device);
        // isViewLoaded is asked first, so that view() isn't called on a page that never had one
        // just to throw the result away.
        replacePage(old, old && old->isViewLoaded() ? old->view() : nullptr);
        // A device in state 1 that needs no iTunes update goes straight to setupConnectView, and
        // the page isn't put into the stack here. In the other cases, a missing device included,
        // the connect page is shown.
        if (device && device->deviceState() == 1 && !GlobalFunction::isNeedUpdateITunes(device))
            page->setupConnectView(device);
        else
            showPage(page->view());
        break;
    }
    case SocialAppViewTypeBackup: {
        QPointer<SABackupViewController> old = m_backupViewController;
        auto *page = new SABackupViewController(this, this);
        m_backupViewController = page;
        page->setCurrentDevice(mainWindowCurrentDevice());
        replacePage(old, old && old->isViewLoaded() ? old->view() : nullptr);
        showPage(page->view());
        break;
    }
    // showOtherPage takes whatever isn't Restore for the backup list, so a new type must not be
    // added to this pair without a branch of its own there.
    case SocialAppViewTypeRestore:
    case SocialAppViewTypeBackupList:
        showOtherPage(type);
        break;
    default:
        break;
    }
    Q_EMIT pageShown(type);
}

// ---------------------------------------------------------------------------
// Viewing and restoring a backup

void SocialAppViewController::decryptThen(const BackupFileEntityPtr &entity, std::function<void()> next)
{
    // The entity is used without a null test, so callers check it first, as both
    // startParseWithEntity and startRestoreWithEntity do.
    const QString decrypted = entity->decryptedPath();
    // A plain backup, or one whose decrypted folder is still on disk, runs next at once, before
    // this method returns. A recorded path whose folder has been deleted doesn't count, and the
    // backup is decrypted again.
    if (!entity->isEncrypted() || (!decrypted.isEmpty() && QFileInfo(decrypted).isDir())) {
        next();
        return;
    }
    if (m_backupDecryptManager)
        m_backupDecryptManager->deleteLater();
    m_backupDecryptManager = new BackupDecryptManager(this);
    QPointer<SocialAppViewController> self = this;
    m_backupDecryptManager->startDecrypt(entity, view()->window(), [self, next](qint64 code) {
        // A code other than 0 ends the chain here: next isn't run and the current page stays.
        if (!self || code != 0)
            return;
        // After the sheet's own turn has ended.
        QTimer::singleShot(0, self, next);
    });
}

void SocialAppViewController::startParseWithEntity(const BackupFileEntityPtr &entity)
{
    if (!entity)
        return;
    QPointer<SocialAppViewController> self = this;
    decryptThen(entity, [self, entity] {
        if (!self)
            return;
        self->m_entityWillRestore = entity;
        // showResultsScreen has to come first, because it creates the screen that
        // displayViewWithType then raises and records as the current type.
        self->showResultsScreen(entity);
        self->displayViewWithType(SocialAppViewTypeResults);
    });
}

void SocialAppViewController::showResultsScreen(const BackupFileEntityPtr &entity)
{
    VXLog::shared()->writeData(QStringLiteral(">>> iOS Version: %1").arg(entity->iosVersion()));
    const QString folder = entity->isEncrypted() && !entity->decryptedPath().isEmpty()
        ? entity->decryptedPath()
        : entity->path();
    // 0 covers two cases, no chosen app and an app without a parse category. Both stop before a
    // screen is created.
    const quint32 category = m_currentSocialAppItem ? m_currentSocialAppItem->parseCategory() : 0;
    if (category == 0) {
        VXLog::shared()->writeData(QStringLiteral(">>> 不是5种社交应用！"));
        return;
    }
    if (folder.isEmpty())
        return;
    // The controller is used right after this call without a null test, so replaceScreen has to
    // leave the new one in the member it is given.
    DataDisplayViewController::replaceScreen(m_dataDisplayViewController, m_mainBox, this);
    m_mainBox->setCurrentWidget(m_dataDisplayViewController->view());
    m_dataDisplayViewController->startParseAppWithBackupPath(folder, category);
}

void SocialAppViewController::startRestoreWithEntity(const BackupFileEntityPtr &entity)
{
    // Stored before the null test, so a null entity clears the earlier choice. showOtherPage later
    // hands this member to the restore page.
    m_entityWillRestore = entity;
    if (!entity)
        return;
    QPointer<SocialAppViewController> self = this;
    decryptThen(entity, [self] {
        if (!self)
            return;
        // Cleared before the connect page is built, because this connection leads to a restore and
        // not to a new backup.
        self->m_willConnectForBackup = false;
        self->displayViewWithType(SocialAppViewTypeConnect);
    });
}
