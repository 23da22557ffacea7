/*
 * Drives the device connection screens through simulated devices and checks which screen stands in
 * front, its texts and pictures, and what its buttons and links do. A test writes a device
 * description into a folder and connects it to the simulated backend; the event travels through
 * the shared device manager to an Owner, which passes it to its DeviceConnectViewManager, and that
 * picks the screen. Screen timers follow a manual clock that the tests advance, while device
 * events still need the event loop to run. The device manager, the clocks and the iTunes check are
 * shared by the process, so they are set anew around each test.
 */
#include "DeviceFolderFixture.h"
#include "WindowWatch.h"

#include "DeviceScreens/DeviceConnectDFUViewCtr.h"
#include "DeviceScreens/DeviceConnectPasswordViewCtr.h"
#include "DeviceScreens/DeviceConnectRecoverViewCtr.h"
#include "DeviceScreens/DeviceConnectTrustViewCtr.h"
#include "DeviceScreens/DeviceConnectViewManager.h"
#include "DeviceScreens/DeviceNotConnectViewCtr.h"
#include "DeviceScreens/DeviceNotRecognizedViewCtr.h"
#include "DeviceScreens/LockDeviceWinCtr.h"
#include "DeviceScreens/iTunesNeedUpdateViewCtr.h"
#include "AppUI/AlertManager.h"
#include "AppUI/FullSizeWindow.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"
#include "Controls/QKImageView.h"
#include "Controls/QKSegmentedView.h"

#include "Handsetlink/IOSDeviceManager.h"
#include "Handsetlink/SimulatedDeviceBackend.h"
#include "AppKit/Workspace.h"
#include "Foundation/Clock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

namespace {

// An owner as the device and chat-app modules are: it hosts the manager's
// view above its bottom-left box, forwards the device events and opens
// system repair when asked.
class Owner : public QObject, public IOSDeviceManagerDelegate, public DeviceConnectViewManagerDelegate
{
public:
    Owner()
    {
        // The module page in the main window of the default size.
        page.resize(1000, 560 - 37);
        // The page is 560 - 37 = 523 high. The box below keeps a fixed 40, and the stretch of 1
        // gives the manager's view the rest, less the layout's spacing.
        auto *layout = new QVBoxLayout(&page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(manager.view(), 1);
        leftBox = new QWidget(&page);
        leftBox->setObjectName(QStringLiteral("leftBox"));
        leftBox->setFixedHeight(40);
        layout->addWidget(leftBox);
        manager.setDelegate(this);
        manager.setLeftButtonBoxView(leftBox);
        page.show();
        // The delegate is set before listening starts, so that a connect event raised from then on
        // finds this owner. The manager's view and box are already in place by then.
        IOSDeviceManager::shareManager()->setDelegate(this);
        IOSDeviceManager::shareManager()->startDeviceListener();
    }
    void iOSDeviceManagerDeviceConnect(IOSDeviceManager *, const IOSDevicePtr &device) override
    {
        if (current)
            return; // a second device is not announced
        current = device;
        manager.connectDevice(device);
    }
    void iOSDeviceManagerDeviceDisConnect(IOSDeviceManager *, const IOSDevicePtr &device) override
    {
        // A second device was not announced to the manager, so its leaving must not take away the
        // screen of the current one.
        if (device != current)
            return;
        // Cleared before the manager is told, so the owner already has no device while the manager
        // changes screens.
        current.reset();
        manager.disConnectDevice(device);
    }
    void iOSDeviceManagerDeviceStateChanged(IOSDeviceManager *, const IOSDevicePtr &device) override
    {
        // The comparison is by object: a state change keeps the same device pointer, so current
        // needs no update here.
        if (device == current)
            manager.deviceStateDidChange(device);
    }
    // Counted rather than flagged, so a test can tell one request from two for a single click.
    void deviceConnectViewManagerToSystemRepair() override { ++repairRequests; }

    QWidget page;
    QWidget *leftBox = nullptr;
    DeviceConnectViewManager manager;
    IOSDevicePtr current;
    int repairRequests = 0;
};

// Gives null when another kind of screen is in front, so the same call both fetches a screen and
// checks which one is shown.
template <typename T> T *screen(const DeviceConnectViewManager &manager)
{
    return qobject_cast<T *>(manager.currentViewCtr());
}

// Clicks the middle of the first link only. A failed QVERIFY leaves this helper but not its
// caller: the test is marked as failed and still runs on.
void clickLink(KUILinkTextField *field)
{
    QVERIFY(field && field->isVisible());
    // As the user sees it: laid out.
    QCoreApplication::sendPostedEvents();
    // The link rectangles depend on the layout, so pending events are handled before they are
    // read; otherwise the click could land beside the link.
    QCoreApplication::processEvents();
    const QList<KUILinkTextField::LinkRecord> links = field->linkRecords();
    QVERIFY(!links.isEmpty());
    const QPoint at = links.first().rect.center().toPoint();
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, at);
}

// Cuts the first link out of the whole text by its recorded range; a field without links gives an
// empty string, which then fails the caller's comparison.
QString linkText(KUILinkTextField *field)
{
    const QList<KUILinkTextField::LinkRecord> links = field->linkRecords();
    if (links.isEmpty())
        return QString();
    return field->stringValue().mid(links.first().range.location, links.first().range.length);
}

// Holds the watcher in its settle wait until released.
class GateClock : public Clock
{
public:
    void sleepFor(int msecs, const std::atomic<bool> *) override
    {
        // Only the 1500 ms sleep blocks; others return at once. The first semaphore tells the test
        // that the wait has begun, the second holds the watcher's thread. The stop flag is not
        // looked at, so a test must release the gate even after stopping the watcher.
        if (msecs == 1500) {
            settling.release();
            gate.acquire();
        }
    }
    QSemaphore settling;
    QSemaphore gate;
};

} // namespace

class DeviceConnectTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Time for the screens, replaced in init() and moved on by the tests with advance().
    std::shared_ptr<ManualClock> m_clock;
    // What the program asked the workspace to open, one "kind target" string per request.
    QStringList m_opened;
    // Not reset between tests, so every plugged device gets its own UDID and folder for the whole
    // run.
    int m_serial = 0;

    // Describes a device in a folder of its own, connects it and waits until the owner has taken
    // it. The owner must have no device yet: it ignores a second one, and the wait would then run
    // out.
    IOSDevicePtr plug(Owner &owner, qint32 state, const QString &iOS = QStringLiteral("16.4.1"),
        const QJsonObject &script = {}, const QString &model = QStringLiteral("iPhone X"))
    {
        // The serial is padded to four digits: the first device is 00000001-AA, the twelfth
        // 00000012-AA.
        const QString udid = QStringLiteral("0000%1-AA").arg(++m_serial, 4, 10, QLatin1Char('0'));
        QJsonObject json = DeviceFolderFixture::description(udid, state);
        json.insert(QStringLiteral("iOSVersion"), iOS);
        json.insert(QStringLiteral("model"), model);
        if (!script.isEmpty())
            json.insert(QStringLiteral("script"), script);
        const QString folder = m_dir.filePath(udid);
        DeviceFolderFixture::writeJson(folder, json);
        const IOSDevicePtr device = IOSDeviceManager::shareManager()->simulatedBackend()->connect(folder);
        // QTRY_VERIFY contains a bare return, which would not compile in a function that returns a
        // pointer, hence the lambda. After a timeout the test is marked as failed, but plug()
        // still returns the device.
        [&] { QTRY_VERIFY(owner.current == device); }();
        return device;
    }
    static SimulatedDeviceBackend *backend() { return IOSDeviceManager::shareManager()->simulatedBackend(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Installed once for all tests; init() empties the list it fills, so counts in a test
        // start from zero.
        Workspace::setRecorderForTesting([this](const QString &kind, const QString &target) {
            m_opened.append(kind + QLatin1Char(' ') + target);
            return true;
        });
    }

    void init()
    {
        // A new clock for each test, so timers left by an earlier one cannot fire when this one
        // advances.
        m_clock = std::make_shared<ManualClock>();
        Clock::setCurrent(Clock::DeviceScreens, m_clock);
        // The device layer's sleeps pass at once, so waits on its worker need no real time. Only
        // trustWatcherStops() puts another clock in its place.
        Clock::setCurrent(Clock::DeviceLayer, std::make_shared<ManualClock>(ManualClock::Sleeps::PassAtOnce));
        // Repeated here because a test that fails early leaves before its own line that lifts the
        // check.
        DeviceConnectViewManager::setNeedUpdateITunesCheckForTesting(nullptr);
        IOSDeviceManager::shareManager()->resetForTesting();
        m_opened.clear();
    }

    void cleanup()
    {
        IOSDeviceManager::shareManager()->resetForTesting();
        // Objects given to deleteLater() are destroyed now, before the next test replaces the
        // clocks and plugs its devices.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Each device state gets its screen; a usable device keeps the screen in front.
    void screenForState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("iOS");
        QTest::addColumn<QString>("screenClass");
        QTest::addColumn<QString>("title");
        // State 0 plugs nothing in, so its row checks the screen the manager starts with.
        QTest::newRow("no device") << 0 << QStringLiteral("16.4.1")
                                   << QStringLiteral("DeviceNotConnectViewCtr")
                                   << QStringLiteral("Connect your Device to PC");
        QTest::newRow("DFU")
            << 2 << QStringLiteral("16.4.1") << QStringLiteral("DeviceConnectDFUViewCtr")
            << QStringLiteral("iPhone X is in DFU Mode. Please follow the Steps below to Exit DFU Mode");
        QTest::newRow("recovery") << 3 << QStringLiteral("16.4.1")
                                  << QStringLiteral("DeviceConnectRecoverViewCtr")
                                  << QStringLiteral(
                                         "iPhone X is in Recovery Mode, Please Exit Recovery Mode First");
        QTest::newRow("trust") << 4 << QStringLiteral("16.4.1") << QStringLiteral("DeviceConnectTrustViewCtr")
                               << QStringLiteral("Please follow the steps below to trust this computer.");
        QTest::newRow("locked") << 5 << QStringLiteral("16.4.1")
                                << QStringLiteral("DeviceConnectPasswordViewCtr")
                                << QStringLiteral("Please Enter Screen Passcode to Unlock the Device");
    }
    void screenForState()
    {
        QFETCH(int, state);
        QFETCH(QString, iOS);
        QFETCH(QString, screenClass);
        QFETCH(QString, title);
        Owner owner;
        // Every row begins on the not-connected screen, so for the other states the screen found
        // later is the result of plugging in.
        QTRY_VERIFY(owner.manager.currentViewCtr());
        QCOMPARE(
            owner.manager.currentViewCtr()->metaObject()->className(), QByteArray("DeviceNotConnectViewCtr"));
        if (state != 0)
            plug(owner, state, iOS);
        ViewController *shown = owner.manager.currentViewCtr();
        QCOMPARE(QByteArray(shown->metaObject()->className()), screenClass.toLatin1());
        QVERIFY(shown->view()->isVisible());
        // The title is looked up by object name, so each of these screen classes must keep a label
        // named lblTitle.
        auto *lblTitle = shown->view()->findChild<QLabel *>(QStringLiteral("lblTitle"));
        QVERIFY(lblTitle);
        QCOMPARE(lblTitle->text(), title);

        if (state != 0) {
            // Usable now: the screen stays (the owner shows its own page); unplugged: not connected.
            backend()->setState(owner.current->UDID(), 1);
            // Lets the state change arrive. Without this the next comparison could pass merely
            // because the event was still waiting.
            QTest::qWait(0);
            QCoreApplication::processEvents();
            // The same object is expected, not just the same class: the manager must not rebuild
            // the screen for a usable device.
            QCOMPARE(owner.manager.currentViewCtr(), shown);
            backend()->disconnect(owner.current->UDID());
            QTRY_VERIFY(screen<DeviceNotConnectViewCtr>(owner.manager));
        }
    }

    void notConnectedTexts()
    {
        Owner owner;
        auto *notConnected = screen<DeviceNotConnectViewCtr>(owner.manager);
        QVERIFY(notConnected);
        QCOMPARE(notConnected->iphoneImageView()->imageName(), QStringLiteral("device1"));
        QCOMPARE(notConnected->markImageView()->imageName(), QStringLiteral("notRec"));
        QVERIFY(!notConnected->iphoneImageView()->image().isNull());
        // Only the ending is compared; the words before it are left unchecked.
        QVERIFY(notConnected->lblTitleTip()->text().endsWith(QStringLiteral(
            " supports scanning SMS, contacts, pictures, WhatsApp and other data from the device…")));
        QCOMPARE(notConnected->lblWarningTip()->text(),
            QStringLiteral(
                "1. Make sure your device's screen is unlocked;\n2. Make sure the USB is connected."));
        QCOMPARE(linkText(notConnected->notRecognizeURL()),
            QStringLiteral("Device is connected but unrecognized?"));
    }

    // Not recognised: Back goes into the owner's box, stays there across a
    // device event, and empties it when clicked.
    void notRecognisedAndBack()
    {
        Owner owner;
        clickLink(screen<DeviceNotConnectViewCtr>(owner.manager)->notRecognizeURL());
        auto *notRecognised = screen<DeviceNotRecognizedViewCtr>(owner.manager);
        QVERIFY(notRecognised);
        QVERIFY(owner.manager.hasEnterDeviceNotRecognized());
        QCOMPARE(notRecognised->notRecognizedTitle()->text(),
            QStringLiteral("No Device Detected! Please Follow the Steps Below to Try Again"));
        QCOMPARE(notRecognised->usbLineTip()->text(), QStringLiteral("4. Replace with a new USB cable."));
        QCOMPARE(linkText(notRecognised->systemRepairTip()), QStringLiteral("Fix iOS System"));
        QKColorButton *back = notRecognised->backBtn();
        // The button sits in a container of its own, and that container is what is placed in the
        // owner's box; hence two steps up.
        QCOMPARE(back->parentWidget()->parentWidget(), owner.leftBox);
        QVERIFY(back->isVisible());

        clickLink(notRecognised->systemRepairTip());
        // The click passes from the screen through the manager to its delegate, and must arrive
        // exactly once.
        QCOMPARE(owner.repairRequests, 1);

        // A locked device replaces the screen and ends the not-recognised state, but the Back
        // button placed in the owner's box is left alone.
        plug(owner, 5);
        QVERIFY(screen<DeviceConnectPasswordViewCtr>(owner.manager));
        QVERIFY(!owner.manager.hasEnterDeviceNotRecognized());
        QVERIFY(back->isVisible());

        QTest::mouseClick(back, Qt::LeftButton);
        // The search goes through all levels, so the container may not leave a button behind in
        // the box either.
        QVERIFY(owner.leftBox->findChildren<QAbstractButton *>().isEmpty());
        // Back pressed this late only clears the box; it must not bring the not-connected screen
        // over the passcode screen.
        QVERIFY(screen<DeviceConnectPasswordViewCtr>(owner.manager));
    }

    void lockedDevice()
    {
        Owner owner;
        plug(owner, 5);
        auto *passcode = screen<DeviceConnectPasswordViewCtr>(owner.manager);
        QVERIFY(passcode);
        QCOMPARE(passcode->passwordImageView()->imageName(), QStringLiteral("phone2-2"));
        QCOMPARE(linkText(passcode->lblTip()), QStringLiteral("Zenoa >>"));
        // The keyboard reaches the link: Tab to it, Return opens the page.
        passcode->lblTip()->setFocus();
        QTest::keyClick(passcode->lblTip(), Qt::Key_Return);
        // One key press must open one page; a second entry would mean that the link was followed
        // twice.
        QCOMPARE(m_opened.size(), 1);
        QVERIFY(m_opened.first().contains(QStringLiteral("zenoa")));
        // Unlocked: trust asked next, then usable.
        backend()->setState(owner.current->UDID(), 4);
        // The same device goes from state 5 to 4 without being plugged in again, so the manager
        // has to change screens on the state event alone.
        QTRY_VERIFY(screen<DeviceConnectTrustViewCtr>(owner.manager));
    }

    void trustDrawing_data()
    {
        QTest::addColumn<QString>("iOS");
        QTest::addColumn<bool>("twoStep");
        // The drawing changes between iOS 10.3 and 11.0. A device that gives no version gets the
        // two-step drawing, like the newer ones.
        QTest::newRow("10.3") << QStringLiteral("10.3") << false;
        QTest::newRow("11.0") << QStringLiteral("11.0") << true;
        QTest::newRow("empty") << QStringLiteral("") << true;
    }
    void trustDrawing()
    {
        QFETCH(QString, iOS);
        QFETCH(bool, twoStep);
        Owner owner;
        plug(owner, 4, iOS);
        auto *trust = screen<DeviceConnectTrustViewCtr>(owner.manager);
        QVERIFY(trust);
        QCOMPARE(trust->isTwoStep(), twoStep);
        // The two titles exclude each other: 11.0 shows the first and the passcode picture, 10.3
        // only the second title.
        QCOMPARE(trust->lblTrustTitle()->isVisible(), twoStep);
        QCOMPARE(trust->passwordImageView()->isVisible(), twoStep);
        QCOMPARE(trust->lblTrustTitle2()->isVisible(), !twoStep);
        QCOMPARE(trust->lblTip()->stringValue(),
            QStringLiteral("Notes:\n1. If you forgot the lock screen passcode, then you can try Zenoa >>\n"
                           "2. If you don't see the Trust prompt, please re-plug your phone."));
    }

    // The repair module's way: the watcher polls the device until it trusts.
    void trustWatcher()
    {
        Owner owner;
        const IOSDevicePtr device = plug(owner, 4);
        // The polling rule is added after the device is connected: the description is read back,
        // extended, written to the same folder and loaded again by UDID.
        QJsonObject json = backend()->deviceJson(*device);
        json.insert(QStringLiteral("trustAfterPolls"), 3);
        DeviceFolderFixture::writeJson(backend()->deviceFolder(*device), json);
        backend()->updateFromJson(device->UDID());
        auto *trust = screen<DeviceConnectTrustViewCtr>(owner.manager);
        QVERIFY(trust);
        // Atomic because the watcher calls the function below from its own thread while the test
        // reads the count.
        std::atomic<int> polls {0};
        bool done = false;
        // The screen's own watcher asks the device, which trusts after three polls.
        trust->startListenDeviceState(
            [device, &polls] {
                // True means "still untrusted, ask again"; the first false ends the polling and
                // leads to the completion.
                ++polls;
                return device->deviceState() == DeviceStateUntrusted;
            },
            [&done] { done = true; });
        // Both functions hold references to locals of this test, so it has to wait for the
        // completion before it returns.
        QTRY_VERIFY(done);
        // Only one call is demanded, so the check does not depend on how the script's three polls
        // are shared out.
        QVERIFY(polls.load() >= 1);
        // The trusted device reaches the manager as a state change; the screen stays for the owner.
        QTRY_COMPARE(device->deviceState(), 1);
    }

    void trustWatcherStops()
    {
        // Replaces the clock from init() before any watcher starts. It holds the watcher inside
        // its settle wait, so the stop below falls at a known moment and not by luck of timing.
        auto gate = std::make_shared<GateClock>();
        Clock::setCurrent(Clock::DeviceLayer, gate);
        DeviceConnectTrustViewCtr trust;
        bool done = false;
        trust.startListenDeviceState([] { return false; }, [&done] { done = true; });
        // Returns once the watcher has entered the wait; after 5 seconds the test fails instead of
        // hanging.
        QVERIFY(gate->settling.tryAcquire(1, 5000));
        // Stopped first, released second. In the other order the completion could run before the
        // stop and the test would prove nothing.
        trust.stopListenDeviceTrust();
        gate->gate.release();
        // Gives a wrongly sent completion 50 ms of event loop to arrive before its absence is
        // checked.
        QTest::qWait(50);
        QVERIFY(!done);

        // Answering no at once: the completion follows the settle, without a poll.
        trust.startListenDeviceState([] { return false; }, [&done] { done = true; });
        // The same screen is used again, so an earlier stop must not hold back a new watch.
        QVERIFY(gate->settling.tryAcquire(1, 5000));
        gate->gate.release();
        QTRY_VERIFY(done);
    }

    void unlockWindow_data()
    {
        QTest::addColumn<bool>("byClose");
        QTest::newRow("OK") << false;
        QTest::newRow("close button") << true;
    }
    void unlockWindow()
    {
        QFETCH(bool, byClose);
        // runAlert() reaches the window through a handler registered here; it is taken out again
        // at the end so that other tests do not inherit it.
        LockDeviceWinCtr::registerWithAlertManager();
        QString title;
        QString tip;
        // Arranged before the alert runs, because the alert does not return until its window is
        // closed. The texts are copied while the window exists and compared afterwards.
        whenModal([&](QWidget *window) {
            title = window->findChild<QLabel *>(QStringLiteral("titleFeild"))->text();
            tip = window->findChild<KUILinkTextField *>(QStringLiteral("unLockField"))->stringValue();
            if (byClose)
                static_cast<FullSizeWindow *>(window)
                    ->standardWindowButton(FullSizeWindow::CloseButton)
                    ->click();
            else
                QTest::mouseClick(
                    window->findChild<QKColorButton *>(QStringLiteral("leftButton")), Qt::LeftButton);
        });
        // OK and the close button give the same answer, so a caller cannot tell them apart by it.
        QCOMPARE(AlertManager::runAlert(nullptr, AlertTypeUnlockAndTrust), 0);
        QCOMPARE(title, QStringLiteral("Please unlock the device and tap Trust."));
        QCOMPARE(tip, QStringLiteral("2. If you forgot the lock screen passcode, then you can try Zenoa >>"));
        QVERIFY(visibleWindows<QDialog>(QStringLiteral("LockDeviceWinCtr")).isEmpty());
        AlertManager::setLockDeviceWindowHandler(nullptr);
    }

    void dfuScreen()
    {
        Owner owner;
        plug(owner, 2);
        auto *dfu = screen<DeviceConnectDFUViewCtr>(owner.manager);
        QVERIFY(dfu);
        // Steps are counted from 0. The first group starts with picture 7; the second has 4 at
        // step 0 and 6 at step 2.
        QCOMPARE(dfu->tepImageView(0)->imageName(), QStringLiteral("7"));
        QVERIFY(dfu->lblTep(0)->text().contains(QStringLiteral("<b>Volume Up</b>")));
        // Choosing the second group by keyboard: its steps and pictures.
        dfu->segmentView()->setFocus();
        QTest::keyClick(dfu->segmentView(), Qt::Key_Right);
        // The key press must change both the segment and the steps: a control that moved without
        // telling the screen would pass here and fail on the next lines.
        QCOMPARE(dfu->segmentView()->currentSegment(), 1);
        QCOMPARE(dfu->tepImageView(0)->imageName(), QStringLiteral("4"));
        QCOMPARE(dfu->tepImageView(2)->imageName(), QStringLiteral("6"));
        QVERIFY(dfu->lblTep(0)->text().contains(QStringLiteral("<b>Volume Down</b>")));
        QVERIFY(dfu->lblTep(0)->text().contains(QStringLiteral("<b>Side</b>")));
        dfu->setupDFUCategory(7);
        // A category without steps must clear the labels, not leave the text of the group shown
        // before.
        QVERIFY(dfu->lblTep(1)->text().isEmpty());
        // "Top (or Side)": Side's first occurrence is inside it; both parts heavy.
        const QList<QPair<int, int>> ranges = DeviceConnectDFUViewCtr::emphasisedRanges(QStringLiteral(
            "1. Keep holding both Top (or Side) and Home buttons at the same time for 10 seconds. "));
        QCOMPARE(ranges.size(), 4);
        clickLink(dfu->systemRepairTip());
        QCOMPARE(owner.repairRequests, 1);
        // Out of DFU mode into recovery mode.
        backend()->setState(owner.current->UDID(), 3);
        // The device stays connected, so the screens change directly, without the not-connected
        // one being required in between.
        QTRY_VERIFY(screen<DeviceConnectRecoverViewCtr>(owner.manager));
    }

    // Into recovery mode through the device layer, with the scripted refusals.
    void enterRecovery_data()
    {
        QTest::addColumn<QJsonObject>("script");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("reaches");
        // The answer and the outcome are separate columns: 0 says only that the request was taken,
        // as the last row shows, where the device still does not reach recovery mode. A refusal
        // such as -3 is passed on unchanged.
        QTest::newRow("accepted") << QJsonObject() << 0 << true;
        QTest::newRow("refused") << QJsonObject {{"enterRecoveryResult", -3}} << -3 << false;
        QTest::newRow("never reached") << QJsonObject {{"enterRecoveryReaches", false}} << 0 << false;
    }
    void enterRecovery()
    {
        QFETCH(QJsonObject, script);
        QFETCH(int, answer);
        QFETCH(bool, reaches);
        Owner owner;
        const IOSDevicePtr device = plug(owner, 1, QStringLiteral("16.4.1"), script);
        // State 1 brings up no screen of its own, so this is still the one from before the device
        // was plugged in.
        ViewController *before = owner.manager.currentViewCtr();
        QCOMPARE(IOSDeviceManager::shareManager()->enterRecoveryMode(device), answer);
        if (reaches) {
            QTRY_VERIFY(screen<DeviceConnectRecoverViewCtr>(owner.manager));
        } else {
            // A wait for something not to happen: 20 ms for a stray state change to arrive before
            // device and screen are compared.
            QTest::qWait(20);
            QCOMPARE(device->deviceState(), 1);
            QCOMPARE(owner.manager.currentViewCtr(), before);
        }
    }

    // Exit from recovery mode: success only when the request was accepted and
    // the device came back out of recovery mode.
    void exitRecovery_data()
    {
        QTest::addColumn<QJsonObject>("script");
        QTest::addColumn<bool>("succeeds");
        // An empty script is the plain success. The next rows change one thing at a time; the last
        // joins a reconnection with state 3, so coming back is not by itself taken for success.
        QTest::newRow("in place") << QJsonObject() << true;
        QTest::newRow("restarts") << QJsonObject {{"exitRecoveryReconnects", true}} << true;
        QTest::newRow("request fails") << QJsonObject {{"exitRecoveryResult", -1}} << false;
        QTest::newRow("stays in recovery") << QJsonObject {{"exitRecoveryState", 3}} << false;
        QTest::newRow("restarts into recovery")
            << QJsonObject {{"exitRecoveryReconnects", true}, {"exitRecoveryState", 3}} << false;
    }
    void exitRecovery()
    {
        QFETCH(QJsonObject, script);
        QFETCH(bool, succeeds);
        Owner owner;
        plug(owner, 3, QStringLiteral("16.4.1"), script);
        auto *recover = screen<DeviceConnectRecoverViewCtr>(owner.manager);
        QVERIFY(recover);
        QCOMPARE(recover->recoveryImageView()->imageName(), QStringLiteral("device3"));
        QCOMPARE(recover->recoveryBtn()->text(), QStringLiteral("Exit Recovery Mode"));
        QTest::mouseClick(recover->recoveryBtn(), Qt::LeftButton);
        // Checked straight after the click, with no wait: the screen must show the exit as running
        // before any answer from the device.
        QCOMPARE(recover->lblTitle()->text(), QStringLiteral("Exiting Recovery Mode, Please Wait..."));
        QVERIFY(recover->isExitRecoverying());
        QVERIFY(!recover->recoveryBtn()->isVisible());
        QCOMPARE(recover->statusImageView()->imageName(), QStringLiteral("Recovering"));
        // The device's events arrive during the wait; the screen stays in front.
        QTest::qWait(20);
        QCOMPARE(screen<DeviceConnectRecoverViewCtr>(owner.manager), recover);
        QVERIFY(owner.current);

        // One millisecond short of the wait, the text must be unchanged, also in the row where the
        // request has already failed; the next millisecond brings the verdict.
        m_clock->advance(DeviceConnectRecoverViewCtr::kExitWaitMs - 1);
        QCOMPARE(recover->lblTitle()->text(), QStringLiteral("Exiting Recovery Mode, Please Wait..."));
        m_clock->advance(1);
        if (succeeds) {
            QCOMPARE(recover->lblTitle()->text(), QStringLiteral("Exited Recovery Mode Successfully"));
            QCOMPARE(recover->statusImageView()->imageName(), QStringLiteral("Recover_Success"));
            QVERIFY(!recover->systemRepairTip()->isVisible());
            m_clock->advance(DeviceConnectRecoverViewCtr::kSuccessShownMs);
            // A usable device: the manager keeps the screen, the owner shows its page.
            QCOMPARE(owner.manager.currentViewCtr(), recover);
            // Success is also checked on the device itself, not only by the text on the screen.
            QCOMPARE(owner.current->deviceState(), 1);
            // Unplugged afterwards: not connected.
            backend()->disconnect(owner.current->UDID());
            QTRY_VERIFY(screen<DeviceNotConnectViewCtr>(owner.manager));
        } else {
            QCOMPARE(recover->lblTitle()->text(), QStringLiteral("Failed to Exit Recovery Mode"));
            QVERIFY(recover->lblFailedTip()->isVisible());
            QVERIFY(recover->lblFailedTip()->text().contains(QStringLiteral("try again")));
            QVERIFY(recover->recoveryBtn()->isVisible());
            QVERIFY(recover->systemRepairTip()->isVisible());
            QVERIFY(!recover->isExitRecoverying());
            // All three failing scripts end with the device in recovery mode, so the offer to try
            // again still makes sense.
            QCOMPARE(owner.current->deviceState(), 3);
            // The try again is the same button.
            m_clock->advance(60000);
            // Failure is a resting state: a minute later nothing has replaced the message or
            // started a new attempt by itself.
            QCOMPARE(recover->lblTitle()->text(), QStringLiteral("Failed to Exit Recovery Mode"));
        }
    }

    // A device that leaves for good during the exit: the screen waits for it
    // a while and then says the exit failed.
    void exitRecoveryDeviceNeverBack()
    {
        Owner owner;
        const IOSDevicePtr device = plug(owner, 3);
        auto *recover = screen<DeviceConnectRecoverViewCtr>(owner.manager);
        QTest::mouseClick(recover->recoveryBtn(), Qt::LeftButton);
        // Lets the exit request and its events run before the device is pulled out.
        QTest::qWait(20);
        backend()->disconnect(device->UDID());
        QTRY_VERIFY(!owner.current);
        // Normally a disconnect brings the not-connected screen at once. During an exit the device
        // may be restarting, so the recovery screen has to stay.
        QCOMPARE(screen<DeviceConnectRecoverViewCtr>(owner.manager), recover);
        m_clock->advance(DeviceConnectRecoverViewCtr::kExitWaitMs);
        // At the end of the normal wait a missing device is not yet a failure; the verdict falls
        // only after kComeBackLimitMs more.
        QCOMPARE(recover->lblTitle()->text(), QStringLiteral("Exiting Recovery Mode, Please Wait..."));
        m_clock->advance(DeviceConnectRecoverViewCtr::kComeBackLimitMs);
        QCOMPARE(recover->lblTitle()->text(), QStringLiteral("Failed to Exit Recovery Mode"));
    }

    // A state change during the wait replaces the screen; it then shows and sends nothing.
    void exitRecoveryReplaced()
    {
        Owner owner;
        // The script lets the exit lead to state 5, a locked device, whose screen takes over while
        // the recovery screen is still waiting.
        const IOSDevicePtr device
            = plug(owner, 3, QStringLiteral("16.4.1"), QJsonObject {{"exitRecoveryState", 5}});
        // A guarded pointer, which becomes null if the replaced screen is deleted.
        QPointer<DeviceConnectRecoverViewCtr> recover = screen<DeviceConnectRecoverViewCtr>(owner.manager);
        QTest::mouseClick(recover->recoveryBtn(), Qt::LeftButton);
        QTRY_VERIFY(screen<DeviceConnectPasswordViewCtr>(owner.manager));
        // Attached after the passcode screen has appeared, so that change is not counted and any
        // later one is.
        QSignalSpy changed(&owner.manager, &DeviceConnectViewManager::currentViewChanged);
        // Both waits are added so that the verdict and the end of the success display would fall
        // within this one step.
        m_clock->advance(
            DeviceConnectRecoverViewCtr::kExitWaitMs + DeviceConnectRecoverViewCtr::kSuccessShownMs);
        QCOMPARE(changed.count(), 0);
        // The replaced screen must have cancelled its timers, not merely ignored them.
        QCOMPARE(m_clock->pending(), 0);
    }

    void iTunesTooOld()
    {
        // Set before the owner is built, since the manager chooses its first screen during that
        // construction.
        DeviceConnectViewManager::setNeedUpdateITunesCheckForTesting(
            [](const IOSDevicePtr &) { return true; });
        Owner owner;
        auto *itunes = screen<iTunesNeedUpdateViewCtr>(owner.manager);
        QVERIFY(itunes);
        QCOMPARE(itunes->lblTip()->text(), QStringLiteral("Please upgrade your iTunes and click Retry."));
        DeviceConnectViewManager::setNeedUpdateITunesCheckForTesting(nullptr);
        // The check was lifted just before, so Retry has to ask it again; a remembered answer
        // would keep this screen. The new screen is expected at once, without a wait.
        QTest::mouseClick(itunes->retryBtn(), Qt::LeftButton);
        QVERIFY(screen<DeviceNotConnectViewCtr>(owner.manager));
    }

    // Every screen at the default window size, for the documentation
    // (KOVAMIR_SCREENSHOT_DIR names the folder).
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("KOVAMIR_SCREENSHOT_DIR");
        // Without the folder the test is reported as skipped, so an ordinary run writes no
        // pictures.
        if (folder.isEmpty())
            QSKIP("KOVAMIR_SCREENSHOT_DIR not set");
        // A picture that cannot be saved marks the test as failed, but QVERIFY leaves only this
        // lambda, so the remaining pictures are still taken.
        auto shoot = [&](Owner &owner, const QString &name) {
            QVERIFY(owner.page.grab().save(folder + QLatin1Char('/') + name));
        };
        {
            Owner owner;
            shoot(owner, QStringLiteral("not-connected.png"));
            clickLink(screen<DeviceNotConnectViewCtr>(owner.manager)->notRecognizeURL());
            auto *back = owner.manager.deviceNotRecognizedViewCtr()->leftBottomView();
            // Placed by hand, because the owner gives its box no layout that would position the
            // button.
            back->move(30, 4);
            shoot(owner, QStringLiteral("not-connected-unrecognized.png"));
            plug(owner, 5);
            // Takes the Back button out of the box, which would otherwise still be in the passcode
            // picture.
            QTest::mouseClick(owner.manager.deviceNotRecognizedViewCtr()->backBtn(), Qt::LeftButton);
            shoot(owner, QStringLiteral("not-connected-passcode.png"));
        }
        {
            DeviceConnectViewManager::setNeedUpdateITunesCheckForTesting(
                [](const IOSDevicePtr &) { return true; });
            Owner owner;
            shoot(owner, QStringLiteral("not-connected-itunes.png"));
            // Lifted again so that the blocks below start on the usual screen.
            DeviceConnectViewManager::setNeedUpdateITunesCheckForTesting(nullptr);
        }
        for (const auto &[iOS, name] :
            {std::pair {"16.4.1", "trust-two-step.png"}, std::pair {"10.3", "trust-one-step.png"}}) {
            Owner owner;
            plug(owner, 4, QString::fromLatin1(iOS));
            shoot(owner, QString::fromLatin1(name));
            // Unplugged before this turn's owner goes out of scope, so the next one starts without
            // a device.
            backend()->disconnect(owner.current->UDID());
            QTRY_VERIFY(!owner.current);
        }
        {
            // Prepared first: the window is shown modally, and this function takes its picture and
            // closes it so that the call below can return.
            whenModal([&](QWidget *window) {
                QVERIFY(window->grab().save(folder + QStringLiteral("/trust-unlock-window.png")));
                window->close();
            });
            LockDeviceWinCtr::showLockDeviceWindow();
        }
        {
            Owner owner;
            plug(owner, 2);
            shoot(owner, QStringLiteral("dfu.png"));
            screen<DeviceConnectDFUViewCtr>(owner.manager)->segmentView()->setCurrentSegment(1);
            // Segment and category are both set, so the picture does not depend on whether
            // choosing a segment in code also changes the steps.
            screen<DeviceConnectDFUViewCtr>(owner.manager)->setupDFUCategory(1);
            shoot(owner, QStringLiteral("dfu-iphone7.png"));
            screen<DeviceConnectDFUViewCtr>(owner.manager)->segmentView()->setCurrentSegment(2);
            screen<DeviceConnectDFUViewCtr>(owner.manager)->setupDFUCategory(2);
            shoot(owner, QStringLiteral("dfu-other.png"));
        }
        // Each script gives its end picture. The empty one also supplies the pictures before and
        // during the exit, which look no different for the failing one.
        for (const auto &[script, name] : {std::pair {QJsonObject(), "recovery-success.png"},
                 std::pair {QJsonObject {{"exitRecoveryState", 3}}, "recovery-failed.png"}}) {
            Owner owner;
            plug(owner, 3, QStringLiteral("16.4.1"), script);
            auto *recover = screen<DeviceConnectRecoverViewCtr>(owner.manager);
            if (script.isEmpty())
                shoot(owner, QStringLiteral("recovery.png"));
            QTest::mouseClick(recover->recoveryBtn(), Qt::LeftButton);
            if (script.isEmpty())
                shoot(owner, QStringLiteral("recovery-exiting.png"));
            // The event loop must run before the clock moves: the device's state has to be in when
            // the verdict falls at the end of the wait.
            QTest::qWait(20);
            m_clock->advance(DeviceConnectRecoverViewCtr::kExitWaitMs);
            shoot(owner, QString::fromLatin1(name));
        }
    }
};

// Supplies main() with the QApplication the widgets need, and calls init() and cleanup() around
// every row of every test.
QTEST_MAIN(DeviceConnectTest)
#include "tst_deviceconnect.moc"
