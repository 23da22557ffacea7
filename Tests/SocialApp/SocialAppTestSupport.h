#pragma once

#include "ChatAppDeviceFixture.h"

#include "SocialApp/SocialAppViewController.h"
#include "AppUI/MessageWindowController.h"
#include "AppShared/MainWindowCtrProtocol.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"

#include "Device/DeviceScreenClock.h"
#include "QKDataAnalysis/VXGALogManager.h"

#include "../Support/WindowWatch.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QVBoxLayout>

// A main window that records what the module asks of it.
class FakeMainWindow : public QObject, public MainWindowCtrProtocol
{
public:
    IOSDevicePtr device;
    int homes = 0;
    QList<QPair<qint32, qint32>> changes;
    IOSDevicePtr currentDevice() const override { return device; }
    void backHome() override { ++homes; }
    void changeModuleFrom(qint32 from, qint32 to) override { changes.append({from, to}); }
};

// A window at the main window's content size holding one chat-app module.
struct SocialAppHost
{
    FakeMainWindow main;
    QWidget window;
    SocialAppViewController *module = nullptr;

    SocialAppHost()
    {
        window.setObjectName(QStringLiteral("socialAppHost"));
        window.resize(1000, 523); // the main window's content area at its default size
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        module = new SocialAppViewController(&window);
        module->setModuleType(5);
        module->setMainWindowCtr(&main);
        layout->addWidget(module->view());
        window.show();
    }
};

// Runs the event loop and moves the screen clock on until done() holds (or 20 s pass).
inline bool runUntil(ManualScreenClock *clock, const std::function<bool()> &done, int step = 100)
{
    QDeadlineTimer deadline(20000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (clock)
            clock->advance(step);
    }
    return true;
}

// Clicks the button of the message box that is (or will be) open; answers
// the box's text once it was shown (shared, as the click may come late).
inline std::shared_ptr<QString> answerMessage(const QByteArray &button)
{
    auto text = std::make_shared<QString>();
    whenModal([button, text](QWidget *modal) {
        if (auto *field = modal->findChild<KUILinkTextField *>(QStringLiteral("messageField")))
            *text = field->stringValue();
        if (auto *b = modal->findChild<QKColorButton *>(QString::fromLatin1(button)))
            b->click();
    });
    return text;
}

inline bool hasEvent(const QString &action, const QString &label = QString())
{
    for (const GAEvent &event : VXGALogManager::shared()->recordedEvents()) {
        if (event.action == action && (label.isEmpty() || event.label == label))
            return true;
    }
    return false;
}

// Clicks the app at list position index, as a user would.
inline void chooseApp(SocialAppViewController *module, int index)
{
    VXListView *list = module->listView();
    const QRect rect = list->rectOfItem(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

inline void activateLink(KUILinkTextField *field)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
}
