#pragma once

#include "AppShared/ModuleViewController.h"

// Recover from iCloud. The main window makes it once and keeps it; it gets
// showSetup every time its tile is opened. Runs no work yet.
class RecoverFromiCloudViewController : public PlaceholderModuleViewController
{
    Q_OBJECT
public:
    explicit RecoverFromiCloudViewController(QObject *parent = nullptr);

    void showSetup();
    int showSetupCount() const { return m_showSetupCount; }

protected:
    QWidget *loadView() override;

private:
    int m_showSetupCount = 0;
};
