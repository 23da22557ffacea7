#pragma once

#include "MainWindowCtrProtocol.h"
#include "ModuleProtocol.h"

#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QString>

// Common ground of the module controllers: a view controller that implements
// the plain accessors of the module contract and holds the main window weakly.
// The device and close operations are each module's own.
class ModuleViewController : public ViewController, public ModuleProtocol
{
    Q_OBJECT
public:
    explicit ModuleViewController(QObject *parent = nullptr);

    QWidget *view() override { return ViewController::view(); }
    QString moduleName() const override { return m_moduleName; }
    void setModuleName(const QString &name) override { m_moduleName = name; }
    qint32 moduleType() const override { return m_moduleType; }
    void setModuleType(qint32 type) override { m_moduleType = type; }
    MainWindowCtrProtocol *mainWindowCtr() const override { return m_mainWindowCtr.get(); }
    void setMainWindowCtr(MainWindowCtrProtocol *mainWindowCtr) override;

protected:
    // Sends backHome to the main window when it is still there.
    void goHome();
    // The main window's current device, or null.
    IOSDevicePtr mainWindowCurrentDevice() const;

private:
    QString m_moduleName;
    qint32 m_moduleType = ModuleTypeHome;
    WeakDelegate<MainWindowCtrProtocol> m_mainWindowCtr;
};
