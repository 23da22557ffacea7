#pragma once

#include "ModuleViewController.h"

// Back up and restore chat apps: a module that works with one device (see
// DeviceModuleViewController). Runs no work yet.
class SocialAppViewController : public DeviceModuleViewController
{
    Q_OBJECT
public:
    explicit SocialAppViewController(QObject *parent = nullptr);

protected:
    QWidget *loadView() override;
};
