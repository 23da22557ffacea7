#pragma once

#include "ModuleViewController.h"

// Recover from an iTunes-style backup. Runs no work yet: the window may
// always close.
class RecoverFromiTunesViewController : public PlaceholderModuleViewController
{
    Q_OBJECT
public:
    explicit RecoverFromiTunesViewController(QObject *parent = nullptr);

protected:
    QWidget *loadView() override;
};
