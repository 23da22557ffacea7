#pragma once

#include "AppShared/ModuleViewController.h"

#include <QPointer>
#include <QPushButton>

class LoginViewController;

// Recover from iCloud. The main window makes it once and keeps it; it gets
// showSetup every time its tile is opened. For now it shows the sign-in page
// under its Home button; the pages after the sign-in come later.
class RecoverFromiCloudViewController : public PlaceholderModuleViewController
{
    Q_OBJECT
public:
    explicit RecoverFromiCloudViewController(QObject *parent = nullptr);

    void showSetup();
    int showSetupCount() const { return m_showSetupCount; }

    // The sign-in page disables Home while a sign-in runs.
    void setHomeButtonEnabled(bool enabled);
    QPushButton *homeButton() const { return m_homeButton; }
    LoginViewController *loginViewController() const;

protected:
    QWidget *loadView() override;

private:
    int m_showSetupCount = 0;
    QPointer<QPushButton> m_homeButton;
    QPointer<LoginViewController> m_login;
};
