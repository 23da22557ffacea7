#pragma once

#include "AppKit/WindowController.h"

class KUILinkTextField;
class QLabel;

// Guides the user to let this program read the backup folders it may not
// list: names them, opens the first one's location in the file manager, and
// refreshes. Ends with 0 through its refresh link once every backup folder
// can be read (the link does nothing before), and with -1 when closed.
class SAPermissionWindowController : public WindowController
{
    Q_OBJECT
public:
    explicit SAPermissionWindowController(QObject *parent = nullptr);

    void clickOpenSystemSettingsAction();
    void clickPermissionRefreshAction();

    KUILinkTextField *permissionStep1() const { return m_permissionStep1; }
    QLabel *permissionStep2() const { return m_permissionStep2; }
    KUILinkTextField *permissionStep3() const { return m_permissionStep3; }
    QLabel *permissionStep31() const { return m_permissionStep31; }

protected:
    QDialog *loadWindow() override;
    void windowDidLoad() override;

private:
    QLabel *m_foldersLabel = nullptr;
    KUILinkTextField *m_permissionStep1 = nullptr;
    QLabel *m_permissionStep2 = nullptr;
    KUILinkTextField *m_permissionStep3 = nullptr;
    QLabel *m_permissionStep31 = nullptr;
};
