/*
 * Runs a guide window that names the backup folders the current user account cannot read and stays
 * open until they become readable or the user closes it. loadWindow() builds the dialog with empty
 * labels; windowDidLoad() then fills them and ties the two links to the click handlers. Both
 * handlers ask BackupFileManager afresh on a click, so no permission state is kept here.
 */
#include "SAPermissionWindowController.h"

#include "private/SAPageParts.h"

#include "Backups/BackupFileManager.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/UsageEvent.h"
#include "Controls/KUILinkTextField.h"

#include "QKBaseLib/VXLog.h"
#include "AppKit/LabelFactory.h"
#include "AppKit/Workspace.h"
#include "Foundation/Localizable.h"

#include <QDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace SAPageParts;

namespace {

// Return and Enter activate the focused link; they never end the window.
class PermissionDialog : public QDialog
{
protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // QDialog would click its default button on these two keys. They arrive here when the
        // focused widget has not used them, and accepting them ends their journey. Other keys keep
        // their usual effect, such as Escape, which rejects the dialog.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }
};

} // namespace

SAPermissionWindowController::SAPermissionWindowController(QObject *parent)
    : WindowController(parent)
{ }

QDialog *SAPermissionWindowController::loadWindow()
{
    auto *dialog = new PermissionDialog;
    dialog->setObjectName(QStringLiteral("SAPermissionWindowController"));
    dialog->setMinimumWidth(560);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(30, 24, 30, 24);
    layout->setSpacing(12);
    m_permissionStep1 = link(dialog, "permissionStep1");
    m_foldersLabel = LabelFactory::make(dialog, "foldersLabel", LabelStyle().wordWrap(true));
    m_foldersLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_permissionStep2 = LabelFactory::make(dialog, "permissionStep2", LabelStyle().wordWrap(true));
    m_permissionStep3 = link(dialog, "permissionStep3");
    m_permissionStep31 = LabelFactory::make(dialog, "permissionStep31", LabelStyle().wordWrap(true));
    m_permissionStep31->setStyleSheet(QStringLiteral("color: #8a8f99;"));
    layout->addWidget(m_permissionStep1);
    layout->addWidget(m_foldersLabel);
    layout->addWidget(m_permissionStep2);
    layout->addWidget(m_permissionStep3);
    layout->addWidget(m_permissionStep31);
    // Closed by its window button: -1.
    setCloseCode(-1);
    return dialog;
}

void SAPermissionWindowController::windowDidLoad()
{
    QDialog *dialog = window();
    dialog->setAutoFillBackground(true);
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, Qt::white);
    dialog->setPalette(palette);
    // This platform has no full-disk-access setting: the folders this user
    // cannot list are named, and the file manager opens where they are.
    setLink(
        m_permissionStep1,
        loc("1. These backup folders cannot be read by your user account. Show in the file manager"),
        loc("Show in the file manager"), [this] { clickOpenSystemSettingsAction(); }, true);
    // The list is taken once, when the window loads, so a folder that becomes readable later stays
    // named here. Each folder gets its own indented line; with none, the label is blank.
    QStringList folders;
    for (const QString &folder : BackupFileManager::unreadableBackupFolders())
        folders << QStringLiteral("    ") + folder;
    m_foldersLabel->setText(folders.join(QLatin1Char('\n')));
    m_permissionStep2->setText(
        locFormat("2. Give your user account read access to them, so that %@ can list the backups in them.",
            {GlobalFunction::bundelName()}));
    setLink(
        m_permissionStep3, loc("3. Then click here to refresh."), loc("refresh"),
        [this] { clickPermissionRefreshAction(); }, true);
    m_permissionStep31->setText(loc("Note: If you already authorized and refreshed several attempts without "
                                    "success, please restart your computer and try again."));
}

void SAPermissionWindowController::clickOpenSystemSettingsAction()
{
    VXLog::shared()->writeData(QStringLiteral(">>> clickOpenSystemSettingsAction"));
    UsageEvent::send(
        UsageCategory::RecoverFromiTunes, QStringLiteral("SipGuidePage"), QStringLiteral("SystemSetting"));
    // Asked again because access may have changed since the label was filled. With an empty list
    // nothing opens.
    const QStringList folders = BackupFileManager::unreadableBackupFolders();
    // The parent folder is opened, because the folder itself cannot be listed: for
    // /data/sync/Backup the file manager shows /data/sync. Folders after the first are reachable
    // through the label's text alone.
    if (!folders.isEmpty())
        Workspace::openFolder(QFileInfo(folders.first()).absolutePath());
}

void SAPermissionWindowController::clickPermissionRefreshAction()
{
    UsageEvent::send(
        UsageCategory::RecoverFromiTunes, QStringLiteral("SipGuidePage"), QStringLiteral("Refresh"));
    // While a folder is still unreadable the click changes nothing on screen: the window stays
    // open and the user can try again.
    if (BackupFileManager::hasPermission())
        endModal(0);
}
