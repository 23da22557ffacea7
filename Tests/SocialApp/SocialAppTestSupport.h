#pragma once

#include "ChatAppDeviceFixture.h"

#include "SocialApp/SocialAppViewController.h"
#include "AppUI/MessageWindowController.h"
#include "AppShared/CurrentDevice.h"
#include "AppShared/MainWindowCtrProtocol.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"

#include "QKDataAnalysis/VXGALogManager.h"

#include "../Support/HoldingClock.h"
#include "../Support/WindowWatch.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

// A main window that records what the module asks of it. Like the real one,
// it keeps the device in use in CurrentDevice.
class FakeMainWindow : public QObject, public MainWindowCtrProtocol
{
public:
    ~FakeMainWindow() override { CurrentDevice::shared()->setDevice(nullptr); }
    IOSDevicePtr device() const { return CurrentDevice::shared()->device(); }
    void setDevice(const IOSDevicePtr &device) { CurrentDevice::shared()->setDevice(device); }
    int homes = 0;
    QList<QPair<qint32, qint32>> changes;
    IOSDevicePtr currentDevice() const override { return device(); }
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
inline bool runUntil(ManualClock *clock, const std::function<bool()> &done, int step = 100)
{
    QDeadlineTimer deadline(20000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // A little real time for each step, so work on other threads keeps
        // up with the screen clock.
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
        if (clock)
            clock->advance(step);
    }
    return true;
}

// Runs action on the next message box (a modal window with a message field)
// once it shows; other modal windows meanwhile (the password sheet, a
// window closing) are passed over, and a slow machine gets a minute.
inline QList<QPointer<QTimer>> &pendingMessageBoxAnswers()
{
    static QList<QPointer<QTimer>> pending;
    return pending;
}

// Drops the answers still waiting for a box, so one test's answer never
// lands on the next test's box.
inline void cancelPendingMessageBoxAnswers()
{
    for (const QPointer<QTimer> &timer : std::as_const(pendingMessageBoxAnswers())) {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    }
    pendingMessageBoxAnswers().clear();
}

inline void whenMessageBox(std::function<void(QWidget *)> action)
{
    auto *timer = new QTimer;
    pendingMessageBoxAnswers().append(timer);
    timer->setInterval(5);
    auto deadline = std::make_shared<QDeadlineTimer>(60000);
    QObject::connect(timer, &QTimer::timeout, [timer, action, deadline] {
        QWidget *modal = QApplication::activeModalWidget();
        const bool box = modal && modal->isVisible()
            && modal->findChild<KUILinkTextField *>(QStringLiteral("messageField"));
        if (!box && !deadline->hasExpired())
            return;
        timer->stop();
        timer->deleteLater();
        if (box)
            action(modal);
    });
    timer->start();
}

// Clicks the button of the message box that is (or will be) open; answers
// the box's text once it was shown (shared, as the click may come late).
inline std::shared_ptr<QString> answerMessage(const QByteArray &button)
{
    auto text = std::make_shared<QString>();
    whenMessageBox([button, text](QWidget *modal) {
        if (auto *field = modal->findChild<KUILinkTextField *>(QStringLiteral("messageField")))
            *text = field->stringValue();
        if (auto *b = modal->findChild<QKColorButton *>(QString::fromLatin1(button)))
            b->click();
    });
    return text;
}

// Answers the next message boxes one after another, each with its button;
// answers their texts as they were shown.
inline void answerMessagesFrom(std::shared_ptr<QStringList> texts, QList<QByteArray> buttons)
{
    if (buttons.isEmpty())
        return;
    whenMessageBox([texts, buttons](QWidget *modal) mutable {
        const QByteArray button = buttons.takeFirst();
        if (auto *field = modal->findChild<KUILinkTextField *>(QStringLiteral("messageField")))
            texts->append(field->stringValue());
        else
            texts->append(QString());
        if (auto *b = modal->findChild<QKColorButton *>(QString::fromLatin1(button)))
            b->click();
        answerMessagesFrom(texts, buttons);
    });
}

inline std::shared_ptr<QStringList> answerMessages(const QList<QByteArray> &buttons)
{
    auto texts = std::make_shared<QStringList>();
    answerMessagesFrom(texts, buttons);
    return texts;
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
