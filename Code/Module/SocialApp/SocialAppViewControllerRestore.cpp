// The module's restore and backup-list pages and their share of the device
// events.

#include "SocialAppViewController.h"

#include "SABackupListViewController.h"
#include "SARestoreViewController.h"
#include "private/SAPageParts.h"

#include <QStackedWidget>

using namespace SAPageParts;

// Builds a new restore or backup-list page and swaps it for the old one. The restore page gets its
// device, backup and return type before showPage asks for its view.
void SocialAppViewController::showOtherPage(quint64 type)
{
    if (type == SocialAppViewTypeRestore) {
        QPointer<SARestoreViewController> old = m_restoreViewController;
        auto *page = new SARestoreViewController(this, this);
        m_restoreViewController = page;
        page->setCurrentDevice(mainWindowCurrentDevice());
        page->setCurrentBackupFileEntity(m_entityWillRestore);
        page->setBeforeRestoreViewType(m_beforeRestoreViewType);
        replacePage(old, old && old->isViewLoaded() ? old->view() : nullptr);
        showPage(page->view());
        return;
    }
    QPointer<SABackupListViewController> old = m_listViewController;
    auto *page = new SABackupListViewController(this, this);
    m_listViewController = page;
    replacePage(old, old && old->isViewLoaded() ? old->view() : nullptr);
    showPage(page->view());
}

bool SocialAppViewController::isRestoring() const
{
    // Without a restore page the answer is false, so callers needn't test for one.
    return m_restoreViewController && m_restoreViewController->isRestoring();
}

void SocialAppViewController::deviceArrivedForRestore(const IOSDevicePtr &device)
{
    if (!m_restoreViewController)
        return;
    // A target the user chose that is still there stays the target.
    const IOSDevicePtr target = m_restoreViewController->currentDevice();
    // State 0 counts as gone. With a target in state 1, a second phone that is plugged in changes
    // nothing here; with no target, or one in state 0, the new device takes its place.
    if (target && target->deviceState() != 0)
        return;
    m_restoreViewController->setCurrentDevice(device);
    m_restoreViewController->refreshTargets();
}

void SocialAppViewController::deviceLeftRestore(const IOSDevicePtr &device)
{
    if (m_restoreViewController)
        m_restoreViewController->deviceDidDisconnected(device);
}

void SocialAppViewController::clickNextAction()
{
    // The next button is visible on the backup list alone, and this test also ignores a call that
    // arrives while another page is current.
    if (m_currentViewType != SocialAppViewTypeBackupList || !m_listViewController)
        return;
    sendEvent(QStringLiteral("BackuplistToRestore"));
    // Set before startRestore, since showOtherPage copies this value into the restore page it
    // builds.
    m_beforeRestoreViewType = SocialAppViewTypeBackupList;
    m_listViewController->startRestore();
}
