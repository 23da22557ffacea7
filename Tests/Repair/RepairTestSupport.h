#pragma once

#include "Repair/RepairSystemViewController.h"
#include "AppShared/MainWindowCtrProtocol.h"
#include "Controls/KUILinkTextField.h"

#include "Handsetlink/IOSDeviceManager.h"
#include "Handsetlink/SimulatedDeviceBackend.h"

#include "../Handsetlink/DeviceFolderFixture.h"

#include <QApplication>
#include <QJsonObject>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

// A main window that records what the module asks of it.
class FakeMainWindow : public QObject, public MainWindowCtrProtocol
{
public:
    IOSDevicePtr device;
    int homes = 0;
    IOSDevicePtr currentDevice() const override { return device; }
    void backHome() override { ++homes; }
    void changeModuleFrom(qint32, qint32) override { }
};

// A window at the main window's content size holding one repair module.
struct RepairHost
{
    FakeMainWindow main;
    QWidget window;
    RepairSystemViewController *module = nullptr;

    explicit RepairHost(const IOSDevicePtr &current = {})
    {
        main.device = current;
        window.setObjectName(QStringLiteral("repairHost"));
        window.resize(1000, 523); // the main window's content area at its default size
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        module = new RepairSystemViewController(&window);
        module->setModuleType(4);
        module->setMainWindowCtr(&main);
        layout->addWidget(module->view());
        window.show();
    }
};

// A simulated device in a folder below root.
inline IOSDevicePtr connectDevice(const QString &root, const QString &udid, qint32 state,
    const QString &iOSVersion, const QJsonObject &extra = {})
{
    QJsonObject json = DeviceFolderFixture::description(udid, state, QStringLiteral("iPhone10,3"));
    json.insert(QStringLiteral("iOSVersion"), iOSVersion);
    json.insert(QStringLiteral("model"), QStringLiteral("iPhone X"));
    for (auto it = extra.begin(); it != extra.end(); ++it)
        json.insert(it.key(), it.value());
    const QString folder = root + QLatin1Char('/') + udid;
    DeviceFolderFixture::writeJson(folder, json);
    return IOSDeviceManager::shareManager()->simulatedBackend()->connect(folder);
}

// Activates a link field from the keyboard, as a user tabbing to it would.
inline void activateLink(KUILinkTextField *field)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
}
