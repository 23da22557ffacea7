/*
 * Drives the sign-in page and its two-factor window with simulated clicks and keys, against an
 * account written to a store that is made anew for each run. init() puts an in-memory keychain,
 * hand-stepped tickers and a forced network state in place of the real ones, and cleanup() takes
 * them out again. A test writes its account, builds a page with makePage() and then polls m_jumps,
 * which goes up when the page reports a finished sign-in, or the state of the page. Answers to
 * modal boxes are registered before the click that leads to the box, because they run later, from
 * the event loop.
 */
#include "ICloudTestEnv.h"
#include "StoreFixture.h"

#include "iCloud/DoubleWindowController.h"
#include "iCloud/LoginViewController.h"
#include "iCloud/SecondTicker.h"
#include "Controls/KPMCheckBox.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"
#include "Controls/QKKeyEventTextField.h"
#include "Controls/QKUIInputView.h"
#include "Controls/VXButton.h"
#include "iCloudClient/MemoryCredentialStore.h"
#include "iCloudClient/iCloudLoginManager.h"

#include "QKLibrary/VXTButton.h"
#include "QKBaseLib/Helper.h"
#include "QKDataAnalysis/VXGALogManager.h"
#include "AppKit/Workspace.h"
#include "Foundation/UserDefaults.h"

#include "../Support/WindowWatch.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

const QString kId = QStringLiteral("ada@example.org");
// The space inside matters to trimmedAndRefused(). The same text is searched for in
// everythingWritten(), so it has to be something that no file would hold by chance.
const QString kPassword = QStringLiteral("Pw 7hq2!secret");
const QString kCode = QStringLiteral("482913");

// Every text a box shows.
QString textsOf(QWidget *window)
{
    // The search goes through nested children too. Each widget's text ends up on its own line, so
    // a phrase looked for with contains() has to sit within a single label or link.
    QStringList texts;
    for (QLabel *label : window->findChildren<QLabel *>())
        texts.append(label->text());
    for (KUILinkTextField *field : window->findChildren<KUILinkTextField *>())
        texts.append(field->stringValue());
    return texts.join(QLatin1Char('\n'));
}

// Answers the next modal box by closing it, keeping what it said.
std::shared_ptr<QString> closeNextBox()
{
    // Shared with the handler, which runs after this function has returned. The string stays empty
    // until the box has opened, so callers poll it with QTRY_VERIFY rather than read it once.
    auto said = std::make_shared<QString>();
    whenModal([said](QWidget *modal) {
        *said = textsOf(modal);
        modal->close();
    });
    return said;
}

// All three fields have to match exactly. init() clears the recorded events, so a hit comes from
// the running test and not from an earlier one.
bool hasEvent(const QString &category, const QString &action, const QString &label)
{
    for (const GAEvent &event : VXGALogManager::shared()->recordedEvents()) {
        if (event.category == category && event.action == action && event.label == label)
            return true;
    }
    return false;
}

// Sends each digit straight to the box at its index, so it does not depend on the focus moving on
// by itself. It stops at the shorter of the code and the row of boxes.
void typeCode(DoubleWindowController *window, const QString &code)
{
    const QList<QKKeyEventTextField *> boxes = window->inputView()->textFieldArr();
    for (int i = 0; i < code.size() && i < boxes.size(); ++i)
        QTest::keyClick(boxes.at(i), code.at(i).toLatin1());
}

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each one and around
// each data row of signInResults(). State that must not leak from one run to the next belongs in
// those two.
class tst_iCloudScreens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void signInResults_data();
    void signInResults();
    void trimmedAndRefused();
    void noNetwork();
    void keptPasswordReadBack();
    void keychainMissingIsClear();
    void revealAndReturn();
    void twoFactorCodes();
    void codeRequestsAndCountdowns();
    void twoFactorClosedByUser();

private:
    LoginViewController *makePage();

    std::unique_ptr<ICloudTestEnv> m_env;
    // The same object that CredentialStore hands out during a test, so a test can look at what the
    // page stored or make the keychain unavailable.
    std::shared_ptr<MemoryCredentialStore> m_keychain;
    // In order of creation, which codeRequestsAndCountdowns() relies on to tell two tickers apart.
    // These are plain pointers to objects created with the caller's parent, so an entry is good
    // only as long as its ticker lives.
    QList<ManualSecondTicker *> m_tickers;
    std::unique_ptr<QWidget> m_window;
    // Completed sign-ins since init(). makePage() does not reset it, so a test with two pages
    // counts on.
    int m_jumps = 0;
};

void tst_iCloudScreens::init()
{
    m_env = std::make_unique<ICloudTestEnv>();
    // The login manager is shared by the whole process. Without this, an account signed in by an
    // earlier test would still be there, and noNetwork() expects none.
    iCloudLoginManager::shared()->signout();
    iCloudLoginManager::shared()->reset();
    m_keychain = std::make_shared<MemoryCredentialStore>();
    CredentialStore::setSharedForTesting(m_keychain);
    // 1 stands for a working network; noNetwork() changes it to 0, and cleanup() passes -1 when
    // the test is over.
    Helper::setNetworkOverrideForTesting(1);
    VXGALogManager::shared()->clearRecordedEvents();
    m_tickers.clear();
    // The factory captures this test object, so cleanup() has to remove it before the object goes
    // away.
    SecondTicker::setFactoryForTesting([this](QObject *parent) {
        auto *ticker = new ManualSecondTicker(parent);
        m_tickers.append(ticker);
        return ticker;
    });
    m_jumps = 0;
}

void tst_iCloudScreens::cleanup()
{
    // The window goes first, while the keychain, the ticker factory and the store it was working
    // with are still in place.
    m_window.reset();
    SecondTicker::setFactoryForTesting({});
    CredentialStore::setSharedForTesting(nullptr);
    Helper::setNetworkOverrideForTesting(-1);
    iCloudLoginManager::shared()->reset();
    m_env.reset();
}

LoginViewController *tst_iCloudScreens::makePage()
{
    // The assignment destroys the window of an earlier call, so pointers into that page must not
    // be used afterwards.
    m_window = std::make_unique<QWidget>();
    m_window->resize(1000, 680);
    auto *page = new LoginViewController(m_window.get());
    auto *layout = new QVBoxLayout(m_window.get());
    layout->addWidget(page->view());
    page->setJumpVcBlock([this](int index) {
        // A failed QCOMPARE only leaves this lambda. The count then stays as it was, so the
        // caller's check of m_jumps fails as well.
        QCOMPARE(index, 1);
        ++m_jumps;
    });
    m_window->show();
    // Focus checks and key presses need an active window. The result of the wait is dropped, so a
    // window that never becomes active shows up in the checks that depend on it.
    m_window->activateWindow();
    (void)QTest::qWaitForWindowActive(m_window.get());
    page->viewDidAppear();
    return page;
}

void tst_iCloudScreens::signInResults_data()
{
    // The account column holds extra settings for the stored account, and password is what gets
    // typed. The "wrong password" row, for instance, types "nope" against kPassword and expects
    // the box text, 0 jumps and the event label "Incorrect".
    QTest::addColumn<QJsonObject>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("shown"); // part of the box's text, empty: no box
    QTest::addColumn<int>("jumps");
    QTest::addColumn<QString>("event");
    QTest::newRow("right password") << QJsonObject() << kPassword << QString() << 1
                                    << QStringLiteral("LoginSuccessfully");
    QTest::newRow("wrong password") << QJsonObject() << QStringLiteral("nope")
                                    << QStringLiteral("Your Apple ID or password is incorrect.") << 0
                                    << QStringLiteral("Incorrect");
    QTest::newRow("locked account") << QJsonObject {{"locked", true}} << kPassword
                                    << QStringLiteral("This Apple ID is locked") << 0
                                    << QStringLiteral("Locked");
}

void tst_iCloudScreens::signInResults()
{
    QFETCH(QJsonObject, account);
    QFETCH(QString, password);
    QFETCH(QString, shown);
    QFETCH(int, jumps);
    QFETCH(QString, event);
    StoreFixture::writeAccount(m_env->store, kId, kPassword, account);
    LoginViewController *page = makePage();
    QTest::keyClicks(page->appleIDTextField(), kId);
    QTest::keyClicks(page->passwordSecureTextField(), password);
    QVERIFY(page->logInButton()->isEnabled());
    // The box is answered by the keyboard: Return on the focus, which is OK,
    // not the link to the web page.
    std::shared_ptr<QString> said;
    auto focused = std::make_shared<QString>();
    auto opened = std::make_shared<int>(0);
    // Counts attempts to open something outside the program. The count has to stay 0, which shows
    // that Return did not reach the link.
    Workspace::setRecorderForTesting([opened](const QString &, const QString &) {
        ++*opened;
        return true;
    });
    if (!shown.isEmpty()) {
        said = std::make_shared<QString>();
        whenModal([said, focused](QWidget *modal) {
            *said = textsOf(modal);
            // Without an active window the focus widget says nothing about this box. The name is
            // then left empty and the comparison with "okButton" fails.
            const bool active = QTest::qWaitForWindowActive(modal);
            QWidget *focus = QApplication::focusWidget();
            *focused = active && focus && modal->isAncestorOf(focus) ? focus->objectName() : QString();
            QTest::keyClick(focus ? focus : modal, Qt::Key_Return);
            // A box Return did not close fails the test below, not by hanging.
            if (modal->isVisible())
                modal->close();
        });
    }
    QTest::mouseClick(page->logInButton(), Qt::LeftButton);
    // Checked before anything runs the event loop, because the sign-in may finish there and enable
    // the field again.
    QVERIFY(!page->appleIDTextField()->isEnabled());
    QTRY_VERIFY(!page->isSigningIn());
    if (said)
        QTRY_VERIFY2(said->contains(shown), qPrintable(*said));
    QCOMPARE(m_jumps, jumps);
    QVERIFY(hasEvent(QStringLiteral("RecoverFromiCloud"), QStringLiteral("ClickLogin"), event));
    if (said) {
        // The handler stores the name of the focused widget before it presses Return, so the name
        // is final once no modal box is left.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(*focused, QStringLiteral("okButton"));
        QCOMPARE(*opened, 0);
    }
    Workspace::setRecorderForTesting({});
    // The fields are usable again; a wrong password is cleared and its field
    // has the focus; the Apple ID is remembered.
    QVERIFY(page->appleIDTextField()->isEnabled());
    // The branch follows the password, not the outcome. The locked account is refused with the
    // right password, and there the field keeps its text.
    if (password == kPassword) {
        QCOMPARE(page->passwordSecureTextField()->text(), password);
    } else {
        QCOMPARE(page->passwordSecureTextField()->text(), QString());
        // Asks the window for its focus widget instead of calling hasFocus(), which would also
        // need the window to be active.
        QTRY_COMPARE(
            page->passwordSecureTextField()->window()->focusWidget(), page->passwordSecureTextField());
        QVERIFY(!page->logInButton()->isEnabled());
    }
    // Runs for all rows, so the Apple ID has to be stored after a refused sign-in too.
    QCOMPARE(UserDefaults::standard().stringForKey(QStringLiteral("appleID")), kId);
    // Nothing the user typed as a password reaches a file.
    QVERIFY(!m_env->everythingWritten().contains(kPassword.toUtf8()));
}

void tst_iCloudScreens::trimmedAndRefused()
{
    StoreFixture::writeAccount(m_env->store, kId, kPassword);
    LoginViewController *page = makePage();
    // Only spaces as the password: the button is usable but the attempt is refused.
    QTest::keyClicks(page->appleIDTextField(), kId);
    QTest::keyClicks(page->passwordSecureTextField(), QStringLiteral("   "));
    QVERIFY(page->logInButton()->isEnabled());
    std::shared_ptr<QString> said = closeNextBox();
    QTest::mouseClick(page->logInButton(), Qt::LeftButton);
    QTRY_VERIFY(said->contains(QStringLiteral("Apple ID and password are empty!")));
    // No progress image and a usable button mean that the refused attempt did not leave a sign-in
    // running.
    QVERIFY(page->loginLoadImage()->isHidden());
    QVERIFY(page->logInButton()->isEnabled());
    // Leading spaces and a line break around the Apple ID are dropped; the
    // space inside the password stays.
    page->appleIDTextField()->setText(QStringLiteral("  ") + kId + QStringLiteral("\n"));
    // setText() replaces the three spaces typed before; keyClicks() would add to them.
    page->passwordSecureTextField()->setText(kPassword);
    QTest::mouseClick(page->logInButton(), Qt::LeftButton);
    // The account exists only under kId, so a jump shows that the padded text was cut down to it.
    QTRY_COMPARE(m_jumps, 1);
}

void tst_iCloudScreens::noNetwork()
{
    StoreFixture::writeAccount(m_env->store, kId, kPassword);
    // Overrides the 1 set by init(). The Apple ID and password below are right, which leaves the
    // network as the only reason for failing.
    Helper::setNetworkOverrideForTesting(0);
    LoginViewController *page = makePage();
    page->appleIDTextField()->setText(kId);
    page->passwordSecureTextField()->setText(kPassword);
    std::shared_ptr<QString> said = closeNextBox();
    QTest::mouseClick(page->logInButton(), Qt::LeftButton);
    QTRY_VERIFY(said->contains(QStringLiteral("Network Abnormal!")));
    QTRY_VERIFY(!page->isSigningIn());
    QCOMPARE(m_jumps, 0);
    QVERIFY(iCloudLoginManager::shared()->account().isEmpty());
}

void tst_iCloudScreens::keptPasswordReadBack()
{
    StoreFixture::writeAccount(m_env->store, kId, kPassword);
    {
        LoginViewController *page = makePage();
        page->appleIDTextField()->setText(kId);
        page->passwordSecureTextField()->setText(kPassword);
        QTest::mouseClick(page->remembPwd(), Qt::LeftButton);
        QCOMPARE(page->remembPwd()->state(), 1);
        QTest::mouseClick(page->logInButton(), Qt::LeftButton);
        QTRY_COMPARE(m_jumps, 1);
        // Polled apart from the jump, so the test does not depend on which of the two comes first.
        QTRY_COMPARE(m_keychain->passwordFor(kId), kPassword);
    }
    // The next page finds the Apple ID and its kept password.
    LoginViewController *page = makePage();
    QCOMPARE(page->appleIDTextField()->text(), kId);
    // The Apple ID has to be there as soon as the page is built, but the password may arrive from
    // the keychain a little later, hence the polling.
    QTRY_COMPARE(page->passwordSecureTextField()->text(), kPassword);
    QVERIFY(page->logInButton()->isEnabled());
    // Signing in with "Keep password" off forgets it.
    QCOMPARE(page->remembPwd()->state(), 1);
    QTest::mouseClick(page->remembPwd(), Qt::LeftButton);
    QTest::mouseClick(page->logInButton(), Qt::LeftButton);
    // 2 because the counter still holds the jump from the first page.
    QTRY_COMPARE(m_jumps, 2);
    QTRY_VERIFY(!m_keychain->contains(kId));
    QVERIFY(!m_env->everythingWritten().contains(kPassword.toUtf8()));
}

void tst_iCloudScreens::keychainMissingIsClear()
{
    StoreFixture::writeAccount(m_env->store, kId, kPassword);
    // Has to come before the page is built, so that the page never sees a working keychain.
    m_keychain->setAvailable(false);
    LoginViewController *page = makePage();
    page->appleIDTextField()->setText(kId);
    page->passwordSecureTextField()->setText(kPassword);
    // Ticking the box says at once that nothing can be kept, and unticks it.
    QTest::mouseClick(page->remembPwd(), Qt::LeftButton);
    QTRY_VERIFY(!page->keychainNote()->isHidden());
    QVERIFY(page->keychainNote()->text().contains(QStringLiteral("no keychain service")));
    QCOMPARE(page->remembPwd()->state(), 0);
    QTest::mouseClick(page->logInButton(), Qt::LeftButton);
    // A missing keychain costs only the kept password; signing in still works.
    QTRY_COMPARE(m_jumps, 1);
    QVERIFY(!m_env->everythingWritten().contains(kPassword.toUtf8()));
}

void tst_iCloudScreens::revealAndReturn()
{
    StoreFixture::writeAccount(m_env->store, kId, kPassword);
    // Stored before makePage(), since the page fills in the remembered Apple ID while it is being
    // set up.
    UserDefaults::standard().setObject(kId, QStringLiteral("appleID"));
    LoginViewController *page = makePage();
    // A remembered Apple ID without a kept password.
    QCOMPARE(page->appleIDTextField()->text(), kId);
    QVERIFY(page->passwordSecureTextField()->text().isEmpty());
    QVERIFY(!page->logInButton()->isEnabled()); // nothing to sign in with yet
    QTRY_VERIFY(page->appleIDTextField()->hasFocus());
    // Return with an empty password does nothing.
    QTest::keyClick(page->appleIDTextField(), Qt::Key_Return);
    QVERIFY(!page->isSigningIn());
    // Reveal, then empty the plain field: back to the masked one.
    QTest::keyClicks(page->passwordSecureTextField(), QStringLiteral("abc"));
    QVERIFY(page->logInButton()->isEnabled());
    QVERIFY(page->showPasswordButton()->isEnabled());
    QTest::mouseClick(page->showPasswordButton(), Qt::LeftButton);
    QVERIFY(!page->passwordTextField()->isHidden());
    QCOMPARE(page->passwordTextField()->text(), QStringLiteral("abc"));
    // This has to empty the masked field as well. kPassword is typed into that field further down,
    // and a leftover "abc" in front of it would make the sign-in fail.
    page->passwordTextField()->clear();
    QVERIFY(page->passwordTextField()->isHidden());
    QVERIFY(!page->passwordSecureTextField()->isHidden());
    QVERIFY(!page->showPasswordButton()->isEnabled());
    QVERIFY(!page->logInButton()->isEnabled());
    // Return in the password field signs in.
    QTest::keyClicks(page->passwordSecureTextField(), kPassword);
    QTest::keyClick(page->passwordSecureTextField(), Qt::Key_Return);
    QTRY_COMPARE(m_jumps, 1);
}

void tst_iCloudScreens::twoFactorCodes()
{
    // The test enters two wrong codes, one in each sign-in, which stays below the limit of five.
    StoreFixture::writeAccount(m_env->store, kId, kPassword,
        {{"twoFactor", true}, {"codes", QJsonArray {kCode}}, {"maxWrongCodes", 5}});
    LoginViewController *page = makePage();
    page->appleIDTextField()->setText(kId);
    page->passwordSecureTextField()->setText(kPassword);
    // First sign-in: a wrong code shows in red, the digits go and the first
    // box has the focus; then the user closes the window.
    bool first = false;
    whenModal([&](QWidget *modal) {
        // Fetched inside the handler because the window may not exist before the sign-in gets to
        // its second step.
        DoubleWindowController *window = page->doubleWindowC();
        typeCode(window, QStringLiteral("111111"));
        QTRY_COMPARE(window->tipLabel()->text(), QStringLiteral("Wrong verification code."));
        QVERIFY(!window->tipLabel()->isHidden());
        QCOMPARE(window->inputView()->getInputString(), QString());
        const QList<QKKeyEventTextField *> boxes = window->inputView()->textFieldArr();
        QCOMPARE(modal->focusWidget(), boxes.first());
        // Reached only if the checks above passed, since a failing one returns from the lambda
        // alone. Waiting for this flag outside is what shows that they ran.
        first = true;
        modal->close();
    });
    QTest::mouseClick(page->logInButton(), Qt::LeftButton);
    QTRY_VERIFY(first);
    // Enabled fields mean the first attempt is over; the second must not start before that.
    QTRY_VERIFY(page->appleIDTextField()->isEnabled());
    QCOMPARE(m_jumps, 0);

    // The next sign-in sends a new code: the code of the first one has
    // expired and is refused; the new one passes.
    const QString newCode = QStringLiteral("730155");
    // Replaces the list of codes before the next click. From here on 482913 is refused and only
    // 730155 passes.
    StoreFixture::updateAccount(m_env->store, kId, {{"codes", QJsonArray {newCode}}});
    whenModal([&](QWidget *) {
        DoubleWindowController *window = page->doubleWindowC();
        typeCode(window, kCode);
        // Waiting for the message also means the refused digits are gone, so the new code starts
        // in empty boxes.
        QTRY_COMPARE(window->tipLabel()->text(), QStringLiteral("Wrong verification code."));
        typeCode(window, newCode);
    });
    QTest::mouseClick(page->logInButton(), Qt::LeftButton);
    QTRY_COMPARE(m_jumps, 1);
    // The page keeps the controller after its window has closed, so the flags can still be read.
    QVERIFY(page->doubleWindowC()->isVerifySuccess());
    QVERIFY(!page->doubleWindowC()->isCancel());
    QCOMPARE(iCloudLoginManager::shared()->account(), kId);
    QVERIFY(hasEvent(
        QStringLiteral("RecoverFromiCloud"), QStringLiteral("LoginSuccess"), QStringLiteral("Two-Factor")));
    QVERIFY(page->appleIDTextField()->isEnabled());
}

void tst_iCloudScreens::codeRequestsAndCountdowns()
{
    StoreFixture::writeAccount(m_env->store, kId, kPassword,
        {{"twoFactor", true}, {"codes", QJsonArray {kCode}}, {"maxCodeRequests", 1}});
    LoginViewController *page = makePage();
    page->appleIDTextField()->setText(kId);
    page->passwordSecureTextField()->setText(kPassword);
    bool checked = false;
    whenModal([&](QWidget *modal) {
        DoubleWindowController *window = page->doubleWindowC();
        // The two-factor window creates its device ticker first and its message ticker second, so
        // they are the last two in the list. value() gives null for an index out of range, which
        // the next check catches, where at() would stop the program.
        ManualSecondTicker *device = m_tickers.value(m_tickers.size() - 2);
        ManualSecondTicker *message = m_tickers.value(m_tickers.size() - 1);
        QVERIFY(device && message);
        // On opening the device link counts from 29, "Text me" is ready.
        QCOMPARE(window->sendDeviceCodeButton()->stringValue(), QStringLiteral("Send a new code(29)"));
        QVERIFY(!window->sendDeviceCodeButton()->isEnabled());
        QVERIFY(window->sendMsgCodeButton()->isEnabled());
        QVERIFY(!window->codeIsFromMessage());
        // Within the countdown a click asks for nothing (a request would
        // start the count again).
        device->advance(28);
        // 29 less 28 leaves 1, the last second in which the link does not respond.
        QCOMPARE(window->sendDeviceCodeButton()->stringValue(), QStringLiteral("Send a new code(1)"));
        QTest::keyClick(window->sendDeviceCodeButton(), Qt::Key_Space);
        QCOMPARE(window->sendDeviceCodeButton()->stringValue(), QStringLiteral("Send a new code(1)"));
        // After it the link is ready, and a request starts its countdown again.
        device->advance(1);
        // The step from 1 to 0 enables the link, takes the number off its title and stops the
        // ticker.
        QVERIFY(window->sendDeviceCodeButton()->isEnabled());
        QCOMPARE(window->sendDeviceCodeButton()->stringValue(), QStringLiteral("Send a new code"));
        QVERIFY(!device->isRunning());
        QTest::keyClick(window->sendDeviceCodeButton(), Qt::Key_Space);
        QCOMPARE(window->sendDeviceCodeButton()->stringValue(), QStringLiteral("Send a new code(29)"));
        // "Text me" has its own countdown; its code makes the next code a text message's.
        QTest::keyClick(window->sendMsgCodeButton(), Qt::Key_Return);
        QCOMPARE(window->sendMsgCodeButton()->stringValue(), QStringLiteral("Text me(29)"));
        // Tickers move only through advance(), so an unchanged 29 shows that the text message
        // request did not touch the device countdown.
        QCOMPARE(window->sendDeviceCodeButton()->stringValue(), QStringLiteral("Send a new code(29)"));
        // The countdown starts with the key press, but this flag may change only once the request
        // has been answered, so it is polled.
        QTRY_VERIFY(window->codeIsFromMessage());
        // A second text message is one too many for this account.
        message->advance(29);
        QVERIFY(window->sendMsgCodeButton()->isEnabled());
        QTest::keyClick(window->sendMsgCodeButton(), Qt::Key_Space);
        QTRY_COMPARE(window->tipLabel()->text(), QStringLiteral("You have sent too many codes!"));
        QVERIFY(!window->tipLabel()->isHidden());
        // The refused request changes nothing here: the first text message still counts.
        QVERIFY(window->codeIsFromMessage());
        // Set before the code is typed, because the right code ends the window. It proves that
        // none of the checks above returned early.
        checked = true;
        // The code typed now counts as sent by text message, and passes.
        typeCode(window, kCode);
        Q_UNUSED(modal);
    });
    QTest::mouseClick(page->logInButton(), Qt::LeftButton);
    QTRY_COMPARE(m_jumps, 1);
    QVERIFY(checked);
}

// Closing the window and pressing Cancel both end without a jump and with usable fields; only the
// isCancel() flag tells them apart.
void tst_iCloudScreens::twoFactorClosedByUser()
{
    StoreFixture::writeAccount(
        m_env->store, kId, kPassword, {{"twoFactor", true}, {"codes", QJsonArray {kCode}}});
    LoginViewController *page = makePage();
    page->appleIDTextField()->setText(kId);
    page->passwordSecureTextField()->setText(kPassword);
    whenModal([](QWidget *modal) { modal->close(); });
    QTest::mouseClick(page->logInButton(), Qt::LeftButton);
    // The controller may still be null while the sign-in is on its way to the second step, so it
    // is tested before its window is.
    QTRY_VERIFY(page->doubleWindowC() && !page->doubleWindowC()->window()->isVisible());
    QTRY_VERIFY(page->appleIDTextField()->isEnabled());
    QVERIFY(!page->doubleWindowC()->isCancel());
    QVERIFY(!page->doubleWindowC()->isVerifySuccess());
    QCOMPARE(m_jumps, 0);
    // Cancel sets its flag.
    whenModal(
        [page](QWidget *) { QTest::mouseClick(page->doubleWindowC()->cancelButton(), Qt::LeftButton); });
    QTest::mouseClick(page->logInButton(), Qt::LeftButton);
    // The flag was false after the first window, so seeing it true can only come from the Cancel
    // click in the second.
    QTRY_VERIFY(page->doubleWindowC() && page->doubleWindowC()->isCancel());
    QTRY_VERIFY(page->appleIDTextField()->isEnabled());
    QCOMPARE(m_jumps, 0);
}

// Entry point for the test runner. A QApplication has to exist by then, since the tests create
// widgets. The result is 0 when all tests passed.
int runiCloudScreensTests(int argc, char **argv)
{
    tst_iCloudScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_icloudscreens.moc"
