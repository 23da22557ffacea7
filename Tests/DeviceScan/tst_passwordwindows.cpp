// The passcode window, the backup-password window and the encrypted-backup
// confirmation, driven as a user would against simulated devices. With
// KOVAMIR_SCREENSHOTS set to a folder, each window's look is saved there.

#include "DeviceScanFixture.h"
#include "PrivateHome.h"
#include "WindowWatch.h"

#include "DeviceScreens/EncryptBackupWindowController.h"
#include "DeviceScreens/EnterEncryptPasswordWinCtr.h"
#include "DeviceScreens/ScreenLockWindowController.h"
#include "DeviceScreens/TemporaryBackupPassword.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"

#include "Handsetlink/IOSBackupManager.h"
#include "QKBaseLib/Helper.h"
#include "Foundation/Localizable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

namespace {

// Each simulated device is connected under this id, and encrypted() looks the state up by it, so a
// test that connects under another id would be judged by the wrong device.
const QString Udid = QStringLiteral("00008030-001A2D0C3E88802F");

// Saves the window's look when screenshots are asked for; checks it drew.
void shoot(QWidget *window, const QString &name)
{
    // A failed QVERIFY here returns from shoot() alone. The failure is recorded against the
    // running test, but the caller carries on with its next line.
    const QPixmap shot = window->grab();
    QVERIFY(!shot.isNull() && shot.width() > 100 && shot.height() > 60);
    const QString dir = qEnvironmentVariable("KOVAMIR_SCREENSHOTS");
    if (!dir.isEmpty())
        QVERIFY(shot.save(dir + QLatin1Char('/') + name));
}

// Clicks the named button of the modal box once it shows.
void answerBox(const QString &button)
{
    // Has to be armed before the call that opens the box, because that call does not return until
    // the box is answered. If no child has the given name nothing is clicked, and the box stays
    // open.
    whenModal([button](QWidget *modal) {
        if (auto *b = modal->findChild<QAbstractButton *>(button))
            QTest::mouseClick(b, Qt::LeftButton);
    });
}

// Reads the state kept for the simulated device rather than what a window shows, so the tests can
// tell a real change on the device from a window that merely reports one.
bool encrypted()
{
    return devicePasswordState(Udid).encrypted;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init() and cleanup() around
// each test and around each data row. A slot ending in _data supplies the rows for the test it is
// named after. Anything process-wide that a test changes is therefore seen by the tests declared
// after it.
class TestPasswordWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void passcodeWindowWithoutShowAgain();
    void passcodeAnswers_data();
    void passcodeAnswers();
    void passcodeCloseAsksFirst();
    void belowIOS13NoWindow();
    void backupPasswordWindow();
    void backupPasswordWindowEndedByOwner();
    void backupPasswordButtonsFitTheirTitles();
    void encryptedBackupConfirmation_data();
    void encryptedBackupConfirmation();

private:
    // Shared by the whole run and deleted with the test object. Each test that connects a device
    // names its own subfolder; the rows of passcodeAnswers() share one.
    QTemporaryDir m_dir;
    // Parent for the password sheets. As a widget held by value it needs a live QApplication, so
    // main() has to create the application before this object.
    QWidget m_parent;
};

void TestPasswordWindows::initTestCase()
{
    // Set once for the whole run; neither cleanup() nor a later test changes it.
    Helper::setNetworkOverrideForTesting(1);
    m_parent.resize(900, 600);
    m_parent.show();
}

// Starts each test and data row without devices from the one before, and with a fresh manual
// clock, so time passed in one row does not carry over into the next.
void TestPasswordWindows::init()
{
    IOSDeviceManager::shareManager()->resetForTesting();
    Clock::setCurrent(Clock::DeviceLayer, std::make_shared<ManualClock>(ManualClock::Sleeps::PassAtOnce));
}

// Devices are disconnected while the manual clock is still in place; only then is the clock
// dropped and the manager reset. If the disconnect check fails, the function returns early, and
// the next init() installs a new clock and resets the manager anyway.
void TestPasswordWindows::cleanup()
{
    QVERIFY(TestDeviceBackend::disconnectAll());
    Clock::setCurrent(Clock::DeviceLayer, nullptr);
    IOSDeviceManager::shareManager()->resetForTesting();
}

void TestPasswordWindows::passcodeWindowWithoutShowAgain()
{
    ScreenLockWindowController window;
    window.setShowAgain(false);
    window.window()->show();
    // isVisible() is false for any widget whose window is hidden, so the window must be up before
    // the two "not visible" checks below can prove anything.
    QVERIFY(QTest::qWaitForWindowExposed(window.window()));
    QCOMPARE(window.titleLabel()->text(),
        QStringLiteral("Please enter the passcode to unlock your device to continue."));
    QVERIFY(!window.showAgainButton()->isVisible());
    QVERIFY(!window.tipsLabel()->isVisible());
    shoot(window.window(), QStringLiteral("passcode-backup.png"));
    window.endWithCode(0);
}

// Each row gives the operation, the simulated device's first answer and the expected result. The
// answer column is a QJsonValue because the rows mix words with a bare number, -77.
void TestPasswordWindows::passcodeAnswers_data()
{
    QTest::addColumn<bool>("add");
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<int>("code"); // 99: the window stays and offers Show Again
    QTest::newRow("add, accepted") << true << QJsonValue(QStringLiteral("accept")) << 0;
    QTest::newRow("add, accepted late (-1)") << true << QJsonValue(QStringLiteral("acceptLate")) << 0;
    QTest::newRow("add, prompt ignored") << true << QJsonValue(QStringLiteral("ignore")) << 99;
    QTest::newRow("add, prompt timed out") << true << QJsonValue(QStringLiteral("timeout")) << 99;
    QTest::newRow("add, refused") << true << QJsonValue(QStringLiteral("refuse")) << 99;
    QTest::newRow("add, unknown code") << true << QJsonValue(-77) << 99;
    QTest::newRow("remove, accepted") << false << QJsonValue(QStringLiteral("accept")) << 0;
    // Refusal differs by direction: a refused removal ends the window with -2, while a refused
    // add, above, keeps it open for another try.
    QTest::newRow("remove, refused") << false << QJsonValue(QStringLiteral("refuse")) << -2;
    QTest::newRow("remove, prompt ignored") << false << QJsonValue(QStringLiteral("ignore")) << 99;
}

// Runs one add or removal through the passcode window. Rows with 99 go through two rounds: the
// scripted answer leaves the window open, the armed handler clicks Show Again, and the second
// request is accepted.
void TestPasswordWindows::passcodeAnswers()
{
    QFETCH(bool, add);
    QFETCH(QJsonValue, answer);
    QFETCH(int, code);
    // The device's password before: none to add one, a known one to remove it.
    QJsonObject extra;
    if (!add)
        extra = {{QStringLiteral("backupEncrypted"), true},
            {QStringLiteral("backupPassword"), QStringLiteral("secret 7")}};
    // The array holds a single answer, so only the first request gets the scripted reply.
    const IOSDevicePtr device = connectScanDevice(m_dir.filePath(QStringLiteral("passcode")), Udid,
        QStringLiteral("16.4"), {{QStringLiteral("passcodeAnswers"), QJsonArray {answer}}}, extra);
    QVERIFY(device);
    ScreenLockWindowController window;
    QList<qint64> codes;
    bool stayed = false;
    if (code == 99) {
        // The window stays with "Show Again" on; asking again reaches the
        // device, which now accepts.
        whenModal([&](QWidget *) {
            // The button turns on only after the device has answered, so this polls. If it times
            // out, the macro leaves just this lambda, stayed remains false and the test fails
            // further down.
            QTRY_VERIFY(window.showAgainButton()->isEnabled());
            stayed = true;
            shoot(window.window(), QStringLiteral("passcode-show-again.png"));
            QTest::mouseClick(window.showAgainButton(), Qt::LeftButton);
        });
    }
    // Collects into a list rather than one variable, so a completion called twice before the check
    // shows up as a wrong size.
    auto done = [&codes](qint64 c) { codes.append(c); };
    if (add)
        window.addDeviceBackupPassword(device, QStringLiteral("secret 7"), done);
    else
        window.removeDeviceBackupPassword(device, QStringLiteral("secret 7"), done);
    QTRY_COMPARE(codes.size(), 1);
    // 99 is a marker of the table, not a code the window reports. "add, prompt ignored" has 99 and
    // must finish with 0 after the retry, while "remove, refused" must finish with -2.
    QCOMPARE(codes.first(), qint64(code == 99 ? 0 : code));
    QCOMPARE(stayed, code == 99);
    // Add rows all end encrypted, since even the 99 rows are accepted on the second try. For
    // removals, code 0 and code 99 end unencrypted, and only -2 leaves the password in place.
    QCOMPARE(encrypted(), add ? true : code != 0 && code != 99);
}

// Tries to close the waiting passcode window twice, answering No the first time and Yes the
// second. The handlers are nested because the confirmation box opens while the passcode window is
// itself modal.
void TestPasswordWindows::passcodeCloseAsksFirst()
{
    const IOSDevicePtr device = connectScanDevice(m_dir.filePath(QStringLiteral("close")), Udid,
        QStringLiteral("15.4"), {{QStringLiteral("passcodeAnswer"), QStringLiteral("ignore")}});
    QVERIFY(device);
    ScreenLockWindowController window;
    QString asked;
    whenModal([&](QWidget *modal) {
        QTRY_VERIFY(window.showAgainButton()->isEnabled());
        // "No" keeps the window.
        whenModal([&](QWidget *box) {
            // If the message field is not found, asked stays empty and the startsWith() check at
            // the end fails, so a missing text cannot go unnoticed.
            if (auto *message = box->findChild<KUILinkTextField *>(QStringLiteral("messageField")))
                asked = message->stringValue();
            QTest::mouseClick(
                box->findChild<QAbstractButton *>(QStringLiteral("rightButton")), Qt::LeftButton);
        });
        // The confirmation opens inside this call, so the handler that answers No has to be armed
        // before it, and the visibility check can follow directly.
        modal->close();
        QVERIFY(window.window()->isVisible());
        // "Yes" closes it and cancels.
        answerBox(QStringLiteral("leftButton"));
        // The second attempt uses Escape instead of close(), which shows that both routes lead to
        // the same question.
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    QList<qint64> codes;
    window.addDeviceBackupPassword(device, QStringLiteral("x1"), [&codes](qint64 c) { codes.append(c); });
    // Comparing the whole list checks the code and the count together: the attempt answered with
    // No must not have reported anything.
    QTRY_COMPARE(codes, QList<qint64> {-1});
    QVERIFY(asked.startsWith(QStringLiteral("Are you sure you want to cancel?")));
    // The device started without a password, so a cancelled add has to leave it that way.
    QVERIFY(!encrypted());
}

void TestPasswordWindows::belowIOS13NoWindow()
{
    const IOSDevicePtr device = connectScanDevice(m_dir.filePath(QStringLiteral("old")), Udid,
        QStringLiteral("12.5"), {},
        {{QStringLiteral("backupEncrypted"), true}, {QStringLiteral("backupPassword"), QStringLiteral("p")}});
    QVERIFY(device);
    // Created before the window and the request, so that even a brief appearance of the window is
    // counted.
    ShowRecorder shows(QStringLiteral("ScreenLockWindowController"));
    ScreenLockWindowController window;
    QList<qint64> codes;
    window.removeDeviceBackupPassword(
        device, QStringLiteral("wrong"), [&codes](qint64 c) { codes.append(c); });
    // The device's own answer, unchanged.
    QTRY_COMPARE(codes, QList<qint64> {-31});
    QCOMPARE(shows.shows, 0);
}

// Follows one sheet through its life: empty entry, a wrong password that leaves it open, a
// corrected entry, and the end with 0. The states are checked in that order because each step
// starts from what the previous one left.
void TestPasswordWindows::backupPasswordWindow()
{
    const IOSDevicePtr device
        = connectScanDevice(m_dir.filePath(QStringLiteral("own")), Udid, QStringLiteral("16.4"), {},
            {{QStringLiteral("backupEncrypted"), true},
                {QStringLiteral("backupPassword"), QStringLiteral("harbour 42")}});
    QVERIFY(device);
    EnterEncryptPasswordWinCtr window;
    window.setDevice(device);
    // Run as the removal starts: the window shows it is verifying.
    int unlockTold = 0;
    bool sawVerifying = false;
    // The verifying state is over by the time the test function regains control, so it is sampled
    // in this callback. The result goes into a variable because a failed QVERIFY here would leave
    // only the lambda.
    window.setRemovePwdUnclockScreenBlock([&] {
        ++unlockTold;
        // The whole checking line shows, and Cancel stays usable.
        QLabel *tips = window.bottomTipsLabel();
        // heightForWidth() against the real height shows that the wrapped text is not cut off.
        // geometry() is relative to the label's parent, so the containment check holds only while
        // the label sits directly in the window.
        sawVerifying = window.isSpinning() && tips->isVisible() && !window.encrytPasswordBtn()->isEnabled()
            && !window.passwordEnter()->isEnabled() && window.cancelBtn()->isEnabled()
            && tips->heightForWidth(tips->width()) <= tips->height()
            && window.window()->rect().contains(tips->geometry());
        shoot(window.window(), QStringLiteral("backup-password-verifying.png"));
    });
    QList<int> codes;
    window.beginSheet(&m_parent, [&codes](int c) { codes.append(c); });
    QVERIFY(QTest::qWaitForWindowExposed(window.window()));
    QVERIFY(window.cancelBtn()->isVisible());
    QCOMPARE(window.encrytPasswordBtn()->text(), QStringLiteral("Remove Password"));
    QVERIFY(!window.encrytPasswordBtn()->isEnabled());
    QVERIFY(window.lblSuggest()->stringValue().contains(QStringLiteral("Zenoa - iTunes Backup")));
    QCOMPARE(window.lblSuggest()->linkRecords().isEmpty(), false);
    shoot(window.window(), QStringLiteral("backup-password-empty.png"));

    // A wrong password: the device refuses, the error shows, the spinner stops.
    QTest::keyClicks(window.passwordEnter(), QStringLiteral("harbour 41"));
    QVERIFY(window.encrytPasswordBtn()->isEnabled());
    QTest::mouseClick(window.encrytPasswordBtn(), Qt::LeftButton);
    QTRY_VERIFY(window.errorLabel()->isVisible());
    QVERIFY(sawVerifying);
    // One click gives one call; a second would mean the removal was started twice.
    QCOMPARE(unlockTold, 1);
    QCOMPARE(window.errorLabel()->text(), EnterEncryptPasswordWinCtr::refusedText());
    // Selected, so the next try types over it.
    QCOMPARE(window.passwordEnter()->selectedText(), QStringLiteral("harbour 41"));
    QVERIFY(!window.isSpinning());
    QVERIFY(window.passwordEnter()->isEnabled());
    QVERIFY(encrypted());
    shoot(window.window(), QStringLiteral("backup-password-wrong.png"));
    // Typing hides the error; an empty entry disables "Remove Password".
    window.passwordEnter()->selectAll();
    // The whole text is selected, so a single Backspace empties the field and exercises both rules
    // at once.
    QTest::keyClick(window.passwordEnter(), Qt::Key_Backspace);
    QVERIFY(!window.errorLabel()->isVisible());
    QVERIFY(!window.encrytPasswordBtn()->isEnabled());
    QTest::keyClicks(window.passwordEnter(), QStringLiteral("harbour 42"));
    // Return in the field must start the removal just as a click on the button does.
    QTest::keyClick(window.passwordEnter(), Qt::Key_Return);
    // A list with only 0 also proves that the refused attempt did not end the sheet.
    QTRY_COMPARE(codes, QList<int> {0});
    // The typed password must not linger in the field once the sheet has ended.
    QVERIFY(window.passwordEnter()->text().isEmpty());
    QVERIFY(!encrypted());
}

void TestPasswordWindows::backupPasswordWindowEndedByOwner()
{
    // The device goes away while the passcode window waits: the owner ends
    // the sheet with -4, which also ends the passcode window.
    const IOSDevicePtr device = connectScanDevice(m_dir.filePath(QStringLiteral("gone")), Udid,
        QStringLiteral("16.4"), {{QStringLiteral("passcodeAnswer"), QStringLiteral("ignore")}},
        {{QStringLiteral("backupEncrypted"), true},
            {QStringLiteral("backupPassword"), QStringLiteral("pw")}});
    QVERIFY(device);
    EnterEncryptPasswordWinCtr window;
    window.setDevice(device);
    QList<int> codes;
    window.beginSheet(&m_parent, [&codes](int c) { codes.append(c); });
    QTest::keyClicks(window.passwordEnter(), QStringLiteral("pw"));
    // Once the passcode window offers "Show Again", the owner ends everything.
    QTimer watch;
    // The passcode window comes up while the click below is being handled, so there is no line in
    // this function at which to wait for it; a short timer looks for it instead.
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ScreenLockWindowController *lock = window.screenLockWindowController();
        // The order matters: the controller may not exist yet, and its window is asked for only
        // once it is loaded.
        if (lock && lock->isWindowLoaded() && lock->window()->isVisible()
            && lock->showAgainButton()->isEnabled()) {
            // Stopped first, so that events handled while the sheet closes cannot bring a second
            // closeWithCode() call.
            watch.stop();
            window.closeWithCode(-4);
        }
    });
    watch.start();
    QTest::mouseClick(window.encrytPasswordBtn(), Qt::LeftButton);
    // Two windows end here, but the sheet's completion must run once, with the owner's code.
    QTRY_COMPARE(codes, QList<int> {-4});
    QVERIFY(!window.window()->isVisible());
    QVERIFY(window.passwordEnter()->text().isEmpty());

    // Cancel ends with -1.
    EnterEncryptPasswordWinCtr second;
    // The same device can be used again because the removal above never finished; it still has its
    // password, as the last check confirms.
    second.setDevice(device);
    QList<int> secondCodes;
    second.beginSheet(&m_parent, [&secondCodes](int c) { secondCodes.append(c); });
    QTest::mouseClick(second.cancelBtn(), Qt::LeftButton);
    // No waiting here or after Escape: the completion has to run within the event itself.
    QCOMPARE(secondCodes, QList<int> {-1});
    // Escape cancels too: never read as a removal.
    EnterEncryptPasswordWinCtr third;
    third.setDevice(device);
    QList<int> thirdCodes;
    third.beginSheet(&m_parent, [&thirdCodes](int c) { thirdCodes.append(c); });
    QTest::keyClicks(third.passwordEnter(), QStringLiteral("pw"));
    QTest::keyClick(third.passwordEnter(), Qt::Key_Escape);
    QCOMPARE(thirdCodes, QList<int> {-1});
    QVERIFY(encrypted());
}

// The action is either the object name of a button or one of the words close and escape, which the
// test handles separately. Plain literals become QStrings through an overload of QTestData.
void TestPasswordWindows::encryptedBackupConfirmation_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("code");
    QTest::newRow("Continue") << "leftButton" << 0;
    QTest::newRow("Cancel") << "rightButton" << 1;
    QTest::newRow("closed") << "close" << -1;
    QTest::newRow("Escape") << "escape" << -1;
}

void TestPasswordWindows::encryptedBackupConfirmation()
{
    QFETCH(QString, action);
    QFETCH(int, code);
    // Generated anew for each row, so the expected texts below are built from it rather than
    // written out.
    const QString password = TemporaryBackupPassword::generate();
    // The caller owns the returned controller; the unique_ptr deletes it at the end of the row.
    std::unique_ptr<EncryptBackupWindowController> window(EncryptBackupWindowController::instance(password));
    QCOMPARE(window->leftButton()->text(), QStringLiteral("Continue"));
    QCOMPARE(window->rightButton()->text(), QStringLiteral("Cancel"));
    QVERIFY(window->titleField()->text().startsWith(
        QStringLiteral("The iOS 13 and above requires an encrypted backup")));
    // The password shows once, in red, with its reminder.
    const QString html = window->messageField()->text();
    QVERIFY(html.contains(
        QStringLiteral("<span style=\"color:#F95252\">%1 (remember this password)</span>").arg(password)));
    // Turning the markup into plain text checks the sentence as the user reads it, whatever tags
    // lie between its words.
    QTextDocument text;
    text.setHtml(html);
    QVERIFY(text.toPlainText().startsWith(
        QStringLiteral("This program will set a backup password to %1 (remember").arg(password)));
    // Armed before runModal(), which blocks until the action below has ended the window.
    whenModal([&](QWidget *modal) {
        if (action == QLatin1String("leftButton"))
            shoot(modal, QStringLiteral("encrypted-backup.png"));
        if (action == QLatin1String("close"))
            modal->close();
        else if (action == QLatin1String("escape"))
            QTest::keyClick(modal, Qt::Key_Escape);
        else
            QTest::mouseClick(modal->findChild<QAbstractButton *>(action), Qt::LeftButton);
    });
    // The returned value and the stored code must agree: Cancel gives 1 in both, and closing gives
    // -1 in both.
    QCOMPARE(window->runModal(), code);
    QCOMPARE(window->resultCode(), qint64(code));
}

// Titles longer than the buttons' least width (other languages) are not cut.
void TestPasswordWindows::backupPasswordButtonsFitTheirTitles()
{
    // The strings are process-wide and must be replaced before the sheet is built.
    Localizable::setStringForTesting(QStringLiteral("Cancel"), QStringLiteral("Entsperren abbrechen"));
    Localizable::setStringForTesting(
        QStringLiteral("Remove Password"), QStringLiteral("Passwort jetzt entfernen"));
    EnterEncryptPasswordWinCtr window;
    QList<int> codes;
    window.beginSheet(&m_parent, [&codes](int c) { codes.append(c); });
    // Put back as soon as the sheet has its titles, and before the first check that can return
    // early. Otherwise a failure here would leave the long titles to
    // encryptedBackupConfirmation(), which expects "Cancel".
    Localizable::setStringForTesting(QStringLiteral("Cancel"), QStringLiteral("Cancel"));
    Localizable::setStringForTesting(QStringLiteral("Remove Password"), QStringLiteral("Remove Password"));
    QVERIFY(QTest::qWaitForWindowExposed(window.window()));
    for (QKColorButton *button : {window.cancelBtn(), window.encrytPasswordBtn()}) {
        // sizeHint() follows the title while 120 is the floor, so a long title may widen the
        // button and a short one may not shrink it.
        QVERIFY(button->width() >= button->sizeHint().width());
        QVERIFY(button->width() >= 120);
        QVERIFY(window.window()->rect().contains(button->geometry()));
    }
    QVERIFY(!window.cancelBtn()->geometry().intersects(window.encrytPasswordBtn()->geometry()));
    // No device was set on this sheet, and Cancel still has to end it with -1.
    QTest::mouseClick(window.cancelBtn(), Qt::LeftButton);
    QCOMPARE(codes, QList<int> {-1});
}

// Written out instead of QTEST_MAIN so that the private home is in place before QApplication
// starts. The temporary folder is declared first and so is deleted last, after the test object and
// the application are gone.
int main(int argc, char **argv)
{
    QTemporaryDir home;
    usePrivateHome(home.path());
    QApplication app(argc, argv);
    TestPasswordWindows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_passwordwindows.moc"
