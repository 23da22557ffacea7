#pragma once

#include "AppKit/ViewController.h"

#include <QPointer>

class RepairSystemViewController;

// A sub-screen of the repair module (the mode guide, the firmware page, the
// repair run). The module forwards Back, Home, its device's departure and
// the may-I-close question to the sub-screen in front through these hooks.
class RepairSystemBaseController : public ViewController
{
    Q_OBJECT
public:
    explicit RepairSystemBaseController(QObject *parent = nullptr);

    RepairSystemViewController *mainController() const;
    void setMainController(RepairSystemViewController *controller);

    virtual void backButtonAction() { }
    virtual void homeButtonAction() { }
    virtual void deviceConnectedAction() { }
    virtual void deviceDisconnectedAction() { }
    virtual bool whetherCloseApp() { return true; }

private:
    QPointer<QObject> m_mainController; // the module, held weakly
};
