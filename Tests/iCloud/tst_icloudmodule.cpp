/*
 * Drives the iCloud recovery screens as a user would, with real clicks and key presses against a
 * test HTTP server and an account store, then checks labels, page numbers, folders on disk and
 * exported pages. init() builds a fresh environment with two accounts before a test and cleanup()
 * takes it down in reverse. A test usually goes through openModule(), signIn() and download(),
 * whose waits leave the module on a settled page. Message boxes block the code that opens them, so
 * their answers are queued beforehand as polling timers that run inside the box's own event loop.
 * Text collected by those timers also serves as proof that a box did or did not appear.
 */
#include "ExportCheck.h"
#include "ICloudTestEnv.h"
#include "StoreFixture.h"

#include "iCloud/LoginViewController.h"
#include "iCloud/RecoverFromiCloudViewController.h"
#include "iCloud/iCloudSavedSubViewController.h"
#include "iCloud/iCloudSelectView.h"
#include "iCloud/iCloudSelectViewController.h"
#include "Results/AppDataTypeEntity.h"
#include "Results/DataDisplayViewController.h"
#include "Results/DataRecoveryWindowController.h"
#include "Results/LeftDataViewController.h"
#include "Controls/KPMCheckBox.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/LoadButton.h"
#include "Controls/QKCheckBoxBtn.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXButton.h"
#include "DataManager/IOSDataManager.h"
#include "iCloudClient/LocaliCloudDataParser.h"
#include "iCloudClient/MemoryCredentialStore.h"
#include "iCloudClient/iCloudLoginManager.h"

#include "QKLibrary/VXTButton.h"
#include "QKBaseLib/Helper.h"
#include "AppKit/Workspace.h"
#include "Foundation/FileTree.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"

#include "../Support/WindowWatch.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kId = QStringLiteral("a@x.com");
const QString kOther = QStringLiteral("ba@x.com"); // holds kId as a substring
// Shared by both accounts that init() writes, so the two differ by Apple ID and not by password.
const QString kPassword = QStringLiteral("Pw 7hq2!secret");

// Answers the next message box (a modal window with a message field; other
// modal windows are passed by) with a button ("leftButton", "rightButton") or
// by closing it (empty), keeping its text.
// Answers still waiting for their box; dropped between tests so one test's
// answer never lands on the next test's box.
QList<QPointer<QTimer>> &pendingAnswers()
{
    // The timers delete themselves once they have answered or run out of time. QPointer turns such
    // entries to null, so the list may keep them until the next drop.
    static QList<QPointer<QTimer>> pending;
    return pending;
}

void dropPendingAnswers()
{
    for (const QPointer<QTimer> &timer : std::as_const(pendingAnswers())) {
        // Null means the timer has already answered or expired and deleted itself.
        if (timer) {
            // deleteLater() takes effect only when an event loop runs again. Without the stop, the
            // timer could still fire in that loop and answer a box it was not meant for.
            timer->stop();
            timer->deleteLater();
        }
    }
    pendingAnswers().clear();
}

// Answers the next boxes one after another, each with its button; the next
// answer waits before the button is clicked, as the click may open the next
// box at once (a modal run the test cannot reach until it ends).
void answerBoxesFrom(std::shared_ptr<QStringList> said, QStringList buttons)
{
    // Ends the chain: {"leftButton", "rightButton"} arms a timer for the left button, which passes
    // on {"rightButton"}, which passes on an empty list.
    if (buttons.isEmpty())
        return;
    // Has no parent. It is deleted by its own handler after an answer or the deadline, or by
    // dropPendingAnswers().
    auto *timer = new QTimer;
    pendingAnswers().append(timer);
    timer->setInterval(5);
    // Counted from the moment the answer is queued, not from the box's opening. After 60 seconds
    // without a box the timer goes away and leaves the collected text as it was, so the waiting
    // test fails on its own check.
    auto deadline = std::make_shared<QDeadlineTimer>(60000);
    // Captures by value: the handler usually outlives this call, and the shared pointer keeps the
    // text list alive even if the test function has already returned.
    QObject::connect(timer, &QTimer::timeout, [timer, buttons, said, deadline] {
        QWidget *box = QApplication::activeModalWidget();
        auto *field = box && box->isVisible()
            ? box->findChild<KUILinkTextField *>(QStringLiteral("messageField"))
            : nullptr;
        // Keep polling while no box is up. Past the deadline control falls through to the clean-up
        // below, and the second check on the field leaves before anything is clicked.
        if (!field && !deadline->hasExpired())
            return;
        // Must come before the click. If the click opens another box, its event loop would let
        // this timer fire again and press the same button there.
        timer->stop();
        timer->deleteLater();
        if (!field)
            return;
        // Read before the click, since the box and its field may be gone once the button has been
        // handled.
        said->append(field->stringValue());
        answerBoxesFrom(said, buttons.mid(1));
        QTest::mouseClick(box->findChild<QKColorButton *>(buttons.first()), Qt::LeftButton);
    });
    timer->start();
}

// Queues one answer and returns at once with a string that stays empty until a box is answered.
// Call it before the action that opens the box, as that action may not return until the box is
// closed. Tests read a string that is still empty as "no box came".
std::shared_ptr<QString> answerNextBox(const QString &button)
{
    auto said = std::make_shared<QString>();
    auto *timer = new QTimer;
    pendingAnswers().append(timer);
    timer->setInterval(5);
    // Each queued answer has its own 60 seconds. An answer meant to prove that no box appears
    // should be dropped after the check, or it would wait on for a later box.
    auto deadline = std::make_shared<QDeadlineTimer>(60000);
    QObject::connect(timer, &QTimer::timeout, [timer, button, said, deadline] {
        QWidget *box = QApplication::activeModalWidget();
        auto *field = box && box->isVisible()
            ? box->findChild<KUILinkTextField *>(QStringLiteral("messageField"))
            : nullptr;
        if (!field && !deadline->hasExpired())
            return;
        // Stopped before the button is pressed, so this answer is used for one box at most even if
        // the press opens a second one.
        timer->stop();
        timer->deleteLater();
        if (!field)
            return;
        *said = field->stringValue();
        // An empty name closes the box without choosing a button, which the module has to treat
        // differently from "No".
        if (button.isEmpty())
            box->close();
        else
            QTest::mouseClick(box->findChild<QKColorButton *>(button), Qt::LeftButton);
    });
    timer->start();
    return said;
}

// A saved download as the client writes it: folder name and index "ID".
QString writeSavedFolder(const QString &name, const QString &id)
{
    const QString folder = QDir(iCloudLoginManager::shared()->backupPath()).filePath(name);
    QDir().mkpath(folder);
    // The name and the ID come from separate arguments, so a test can make them disagree. The save
    // time is fixed: two folders written here tie on it unless the file is written again. The
    // folder holds no data besides this file.
    PropertyList::writeFile(folder + QStringLiteral("/BackupInfo.plist"),
        QVariantMap {
            {QStringLiteral("ID"), id}, {QStringLiteral("SaveTime"), QStringLiteral("2026/01/02 10:11:12")}},
        PropertyList::Format::Xml);
    return folder;
}

// Gives -2 when the results list has no entry for the type, which keeps "not listed" apart from a
// listed type with zero items.
qint64 shownCount(DataDisplayViewController *screen, IOSDataType type)
{
    AppDataTypeEntity *entity = screen->leftDataViewController()->entityForType(type);
    return entity ? entity->count : -2;
}

} // namespace

// Holds what one test needs and rebuilds it for the next. Qt Test runs the private slots as tests,
// pairs a slot with its _data() slot, and calls init() and cleanup() around every data row, so
// rows share no window, server or account.
class tst_iCloudModule : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void savedDownloadsMatchExactly_data();
    void savedDownloadsMatchExactly();
    void walkThrough();
    void closeQuestionAnswers_data();
    void closeQuestionAnswers();
    void leavingDownloadAsks_data();
    void leavingDownloadAsks();
    void failedDownloadOffersNoSave();
    void failedCountIsFailure_data();
    void failedCountIsFailure();
    void pickerChoice();
    void deleteSavedDownload();
    void deleteRunsBesideTheList();
    void accountCheckFails();
    void failedDownloadOffersRetryAndRelogin();
    void progressFromWorkDone();

private:
    // Kept out of the slots section, because Qt Test would otherwise try to run argument-free
    // helpers as tests. They move the module forward in a fixed order: open, sign in, download.
    RecoverFromiCloudViewController *openModule();
    void signIn(RecoverFromiCloudViewController *module);
    void download(RecoverFromiCloudViewController *module);

    std::unique_ptr<ICloudTestEnv> m_env;
    std::unique_ptr<TestHttpServer> m_server;
    // Parent of the module and host of its view. Pointers to the module and its screens should not
    // be used after this is reset.
    std::unique_ptr<QWidget> m_window;
    // Expected numbers for the kId account only; the counts of the second account are not kept.
    StoreFixture::Counts m_counts;
};

void tst_iCloudModule::init()
{
    // Comes first, as its store is what the accounts are written to further down.
    m_env = std::make_unique<ICloudTestEnv>();
    m_server = std::make_unique<TestHttpServer>(TestHttpServer::OwnThread);
    m_server->setKeepAlive(true);
    // The login manager is one shared object that outlives a test, so an account left signed in by
    // an earlier test has to be cleared before this one begins.
    iCloudLoginManager::shared()->signout();
    iCloudLoginManager::shared()->reset();
    // Replaces the shared credential store for the length of a test. cleanup() passes nullptr to
    // end the replacement.
    CredentialStore::setSharedForTesting(std::make_shared<MemoryCredentialStore>());
    Helper::setNetworkOverrideForTesting(1);
    Workspace::setRecorderForTesting([](const QString &, const QString &) { return true; });
    // Removes the wait before a failed account check is reported; cleanup() sets it back with -1.
    iCloudSelectViewController::setAccountFailDelayForTesting(0);
    // Needs both the store and the running server, so it follows their creation. Tests that want
    // failures or other routes change the account or the server after this point and before
    // signing in.
    m_counts = StoreFixture::writeFullAccount(m_env->store, kId, kPassword, *m_server);
    StoreFixture::writeFullAccount(m_env->store, kOther, kPassword, *m_server);
}

// Runs after failed tests too, which is why settings made by a single test may be undone here.
// Answers go first so none fires during the teardown, then the window, and the server and
// environment last because the screens may use them until they are gone.
void tst_iCloudModule::cleanup()
{
    dropPendingAnswers();
    m_window.reset();
    CredentialStore::setSharedForTesting(nullptr);
    Helper::setNetworkOverrideForTesting(-1);
    Workspace::setRecorderForTesting({});
    iCloudSelectViewController::setAccountFailDelayForTesting(-1);
    // Set by failedCountIsFailure() alone. Removing it here also covers the case where a check
    // there fails and returns early.
    UserDefaults::standard().removeObjectForKey(QString::fromLatin1(LocaliCloudDataParser::kDriveFolderKey));
    iCloudLoginManager::shared()->signout();
    m_server.reset();
    m_env.reset();
}

RecoverFromiCloudViewController *tst_iCloudModule::openModule()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(1000, 680);
    // The window is passed as parent and no test deletes the module, so the returned pointer is
    // good until m_window is reset or openModule() is called again.
    auto *module = new RecoverFromiCloudViewController(m_window.get());
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(module->view());
    // The window has to be shown before the tests run, as isVisible() is false for any widget
    // inside a hidden window.
    m_window->show();
    (void)QTest::qWaitForWindowExposed(m_window.get());
    return module;
}

// Expects the sign-in page (0) and ends on the picker page (1) with counting finished, so that
// callers can read counts and change the choice at once. It signs in as kId in every test.
void tst_iCloudModule::signIn(RecoverFromiCloudViewController *module)
{
    QCOMPARE(module->currentVCType(), qint64(0));
    LoginViewController *page = module->loginViewController();
    page->appleIDTextField()->setText(kId);
    // Typed as key events rather than set as text, so the field's own input handling takes part.
    QTest::keyClicks(page->passwordSecureTextField(), kPassword);
    QTest::mouseClick(page->logInButton(), Qt::LeftButton);
    // Signing in goes through the server, hence a longer limit than the default five seconds of
    // the QTRY macros.
    QTRY_COMPARE_WITH_TIMEOUT(module->currentVCType(), qint64(1), 10000);
    QTRY_VERIFY(!module->selectViewController()->isCounting());
}

// Expects the picker page with something chosen; with nothing chosen the module shows a box and
// stays there. A box raised during the download needs its answer queued before this call.
void tst_iCloudModule::download(RecoverFromiCloudViewController *module)
{
    QCOMPARE(module->nextButton()->text(), QStringLiteral("Download"));
    QTest::mouseClick(module->nextButton(), Qt::LeftButton);
    QTRY_COMPARE(module->currentVCType(), qint64(2));
    DataDisplayViewController *screen = module->dataDisplayViewController();
    // Both conditions count: parsing must have ended and there must be something to export. A
    // download that fails as a whole is therefore started by clicking the button directly, not
    // through this helper.
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isParsing() && screen->recoverToComputerButton()->isEnabled(), 30000);
}

void tst_iCloudModule::savedDownloadsMatchExactly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("listed");
    QTest::newRow("own") << QStringLiteral("a@x.com_20260102_101112") << kId << true;
    // The trailing _1 is still part of an accepted name, so a second download saved within the
    // same second is not lost from the list.
    QTest::newRow("own, second in one second") << QStringLiteral("a@x.com_20260102_101112_1") << kId << true;
    QTest::newRow("other account holding the Apple ID")
        << QStringLiteral("ba@x.com_20260102_101112") << kOther << false;
    // This row and the next break one half of the rule each: first the name fits but the stored ID
    // is another account's, then the ID fits but the name has no time part. Either mismatch hides
    // the folder.
    QTest::newRow("own name, other ID") << QStringLiteral("a@x.com_20260103_101112") << kOther << false;
    QTest::newRow("own ID, foreign name") << QStringLiteral("a@x.com_copy") << kId << false;
    QTest::newRow("prefix of a longer ID")
        << QStringLiteral("a@x.com.au_20260102_101112") << QStringLiteral("a@x.com.au") << false;
}

void tst_iCloudModule::savedDownloadsMatchExactly()
{
    QFETCH(QString, name);
    QFETCH(QString, id);
    QFETCH(bool, listed);
    const QString folder = writeSavedFolder(name, id);
    // Asks the login manager directly before any window exists, so a wrong match is told apart
    // from a fault in how the screens show it.
    QCOMPARE(
        iCloudLoginManager::shared()->savedBackupFolders(kId), listed ? QStringList {folder} : QStringList());

    // The banner and the list of the module follow the same rule.
    RecoverFromiCloudViewController *module = openModule();
    signIn(module);
    QCOMPARE(module->bottomBox()->isVisible(), listed);
    module->showSavedList();
    QCOMPARE(module->saveBoxViewController()->listedPaths(), listed ? QStringList {folder} : QStringList());
    QCOMPARE(module->saveBoxViewController()->subLabel()->text(),
        QStringLiteral("%1 scan sessions in total").arg(listed ? 1 : 0));
}

// The road of a user: sign in, choose, download, results, export, save when
// closing, sign in again, open the saved download, sign out.
void tst_iCloudModule::walkThrough()
{
    // A download of the other account, whose name contains kId as a substring. It gives the later
    // check for a hidden banner something to hide.
    writeSavedFolder(QStringLiteral("ba@x.com_20260102_101112"), kOther);
    RecoverFromiCloudViewController *module = openModule();
    signIn(module);
    iCloudSelectViewController *picker = module->selectViewController();
    // The account counts every Drive file (also one without an extension) and
    // every photo record (one photo is in two albums).
    const qint64 driveFiles = m_counts.driveFiles + 1;
    // In the order of the picker's tiles: Drive, photos with videos, contacts, notes, reminders,
    // events. Other tests rely on the same indexes.
    const QList<qint64> expected {driveFiles, m_counts.photos + m_counts.videos + 1, m_counts.contacts,
        m_counts.notes, m_counts.reminders, m_counts.events};
    QCOMPARE(picker->dataCountArray(), expected);
    QCOMPARE(picker->selectViewArray().at(2)->stringValue(),
        QStringLiteral("Contacts(%1)").arg(m_counts.contacts));
    QVERIFY(!module->bottomBox()->isVisible()); // another account's download is not offered

    // Only contacts and notes.
    QTest::mouseClick(picker->checkAllBtn(), Qt::LeftButton);
    // Everything is chosen after sign-in, so one click on the overall check box clears it all.
    QCOMPARE(picker->selectType(), 0);
    // One tile is clicked on its body and the next on its check box, as both must toggle the
    // choice.
    QTest::mouseClick(picker->selectViewArray().at(2), Qt::LeftButton);
    QTest::mouseClick(picker->selectViewArray().at(3)->checkBtn(), Qt::LeftButton);
    // The type is a bit mask: contacts give 0x8 and notes 0x100, together 0x108.
    QCOMPARE(picker->selectType(), 0x108);
    // -1 is the mixed state: some tiles are chosen, but not all of them.
    QCOMPARE(picker->checkAllBtn()->state(), -1);
    download(module);
    DataDisplayViewController *screen = module->dataDisplayViewController();
    QCOMPARE(module->dataDisplaySource(), DataDisplaySource(DataDisplaySourceICloud));
    QTRY_COMPARE(shownCount(screen, IOSDataTypeContact), qint64(m_counts.contacts));
    QTRY_COMPARE(shownCount(screen, IOSDataTypeNote), qint64(m_counts.notes));
    QTRY_COMPARE(shownCount(screen, IOSDataTypePhoto), qint64(-2)); // not chosen, not listed

    // Export everything and read the contacts page back.
    QTemporaryDir exportRoot;
    QTest::mouseClick(screen->leftDataViewController()->selectAllCheckBox(), Qt::LeftButton);
    // Registered before the click, because the file panel is modal and the test cannot act on it
    // once the click is being handled.
    whenModal([&exportRoot](QWidget *modal) {
        auto *panel = qobject_cast<QFileDialog *>(modal);
        QVERIFY(panel);
        panel->setDirectory(exportRoot.path());
        // accept() is protected in QFileDialog but public in QDialog. As it is virtual, the call
        // through the base still runs the file dialog's version.
        static_cast<QDialog *>(panel)->accept();
    });
    QTest::mouseClick(screen->recoverToComputerButton(), Qt::LeftButton);
    auto exported = answerNextBox(QStringLiteral("rightButton"));
    QTRY_VERIFY_WITH_TIMEOUT(
        screen->dataRecoveryWindowController() && screen->dataRecoveryWindowController()->isFinished(),
        20000);
    // Waited for separately: the export may be finished a moment before the timer has read and
    // answered the box.
    QTRY_VERIFY(exported->startsWith(QStringLiteral("Recovered successfully!\n")));
    QString contactsText;
    for (const QString &file : ExportCheck::filesBelow(exportRoot.path())) {
        // The text of all pages is joined, so the checks do not depend on which page file holds a
        // given entry.
        if (file.endsWith(QStringLiteral(".html")))
            contactsText += ExportCheck::Page::parseFile(exportRoot.filePath(file)).text();
    }
    for (int i = 0; i < m_counts.contacts; ++i)
        QVERIFY2(contactsText.contains(QStringLiteral("First%1").arg(i)), qPrintable(QString::number(i)));
    QVERIFY(contactsText.contains(QStringLiteral("Shopping")));

    // Closing asks; "Yes" keeps the download and signs out.
    QVERIFY(iCloudLoginManager::shared()->savedBackupFolders(kId).isEmpty());
    // Has to be queued first: isShouldCloseWindow() shows the question itself and returns only
    // after it is answered.
    auto question = answerNextBox(QStringLiteral("leftButton"));
    QVERIFY(module->isShouldCloseWindow());
    QVERIFY(question->contains(QStringLiteral("unencrypted")));
    QVERIFY(!question->contains(QStringLiteral("breach")));
    QVERIFY(iCloudLoginManager::shared()->account().isEmpty());
    // Kept for two later checks: the list must show exactly this folder, and signing out must
    // leave it on disk.
    const QStringList saved = iCloudLoginManager::shared()->savedBackupFolders(kId);
    QCOMPARE(saved.size(), 1);

    // A new run: sign in, the banner offers the saved download, open it.
    module->displayViewControllerWithType(0);
    signIn(module);
    QVERIFY(module->bottomBox()->isVisible());
    // Links are operated by keyboard here, with focus and Return, which also shows they can be
    // reached without a mouse.
    module->saveLinkLabel()->setFocus();
    QTest::keyClick(module->saveLinkLabel(), Qt::Key_Return);
    QTRY_VERIFY(module->saveBox()->isVisible());
    iCloudSavedSubViewController *list = module->saveBoxViewController();
    QCOMPARE(list->listedPaths(), saved);
    // The third label of a row shows "..." until its value arrives, so it is waited for rather
    // than read at once.
    QTRY_VERIFY(list->rowLabels(0).at(2)->text() != QStringLiteral("..."));
    QTest::mouseClick(list->scanButton(0), Qt::LeftButton);
    QTRY_COMPARE(module->currentVCType(), qint64(2));
    QVERIFY(!module->saveBox()->isVisible());
    // The same results screen serves both uses; the source tells a reopened download from a fresh
    // one, and it returns to the fresh kind after Back.
    QCOMPARE(module->dataDisplaySource(), DataDisplaySource(DataDisplaySourceICloudBackup));
    screen = module->dataDisplayViewController();
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isParsing() && screen->recoverToComputerButton()->isEnabled(), 30000);
    QTRY_COMPARE(shownCount(screen, IOSDataTypeContact), qint64(m_counts.contacts));
    QTRY_COMPARE(shownCount(screen, IOSDataTypeNote), qint64(m_counts.notes));
    QVERIFY(!module->bottomBox()->isVisible()); // no banner above the results' own bar

    // Back returns to the picker; Logout signs out.
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    QTRY_COMPARE(module->currentVCType(), qint64(1));
    QCOMPARE(module->dataDisplaySource(), DataDisplaySource(DataDisplaySourceICloud));
    module->selectViewController()->logoutLabel()->setFocus();
    QTest::keyClick(module->selectViewController()->logoutLabel(), Qt::Key_Return);
    QTRY_COMPARE(module->currentVCType(), qint64(0));
    QVERIFY(iCloudLoginManager::shared()->account().isEmpty());
    QVERIFY(QFileInfo::exists(saved.first()));
}

void tst_iCloudModule::closeQuestionAnswers_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("savedAfter");
    QTest::newRow("No") << QStringLiteral("rightButton") << true << 0;
    // The empty button closes the question. That counts as "not now": the window stays open, the
    // account stays signed in and nothing is saved.
    QTest::newRow("window closed") << QString() << false << 0;
    QTest::newRow("Yes") << QStringLiteral("leftButton") << true << 1;
}

// The answer holds: nothing is saved unless asked, and one photo that could
// not be fetched does not fail the download.
void tst_iCloudModule::closeQuestionAnswers()
{
    QFETCH(QString, button);
    QFETCH(bool, closes);
    QFETCH(int, savedAfter);
    // Cuts the answer for one photo after 1000 bytes, so that file fails while the rest of the
    // account downloads normally.
    m_server->setRoute(
        "/files/photo2", {.body = StoreFixture::fileBytes(QStringLiteral("photo2")), .cutAt = 1000});
    RecoverFromiCloudViewController *module = openModule();
    signIn(module);
    // 0x6 is both photo bits and 0x8 is contacts, so a partly failing type is downloaded next to
    // an intact one.
    module->selectViewController()->setupType(0x6 | 0x8);
    auto missing = answerNextBox(QStringLiteral("rightButton"));
    download(module);
    DataDisplayViewController *screen = module->dataDisplayViewController();
    QTRY_VERIFY(!missing->isEmpty());
    QVERIFY2(missing->contains(QStringLiteral("1 photo or video")), qPrintable(*missing));
    QVERIFY(!missing->contains(QStringLiteral("Data download failed")));
    QTRY_COMPARE(shownCount(screen, IOSDataTypeContact), qint64(m_counts.contacts));
    // The results list photos and videos as separate types, while the picker counts them in one
    // tile, hence the sum.
    QTRY_COMPARE(shownCount(screen, IOSDataTypePhoto) + shownCount(screen, IOSDataTypePhotoVideo),
        qint64(m_counts.photos + m_counts.videos));
    QCOMPARE(iCloudLoginManager::shared()->savedBackupFolders(kId).size(), 0); // nothing saved on its own

    // The returned text is not needed. The timer holds its own reference to it, so dropping the
    // result does not cancel the answer.
    answerNextBox(button);
    QCOMPARE(module->isShouldCloseWindow(), closes);
    QCOMPARE(iCloudLoginManager::shared()->savedBackupFolders(kId).size(), savedAfter);
    // Signing out goes with closing: the account is empty exactly in the rows where the window may
    // close.
    QCOMPARE(iCloudLoginManager::shared()->account().isEmpty(), closes);
    // Looks at the folder itself, as savedBackupFolders() filters by name and ID and would not
    // show leftovers under other names.
    const QStringList left
        = QDir(iCloudLoginManager::shared()->backupPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(left.size(), savedAfter);
}

void tst_iCloudModule::leavingDownloadAsks_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("savedAfter");
    QTest::addColumn<bool>("leaves");
    // Two ways out times three answers give six rows, so Back and Home are held to the same
    // behaviour.
    for (const char *way : {"Back", "Home"}) {
        QTest::addRow("%s, Yes", way)
            << QString::fromLatin1(way) << QStringLiteral("leftButton") << 1 << true;
        QTest::addRow("%s, No", way) << QString::fromLatin1(way) << QStringLiteral("rightButton") << 0
                                     << true;
        QTest::addRow("%s, question closed", way) << QString::fromLatin1(way) << QString() << 0 << false;
    }
}

// Back and Home from a finished download ask the same one question as
// closing; closing the question stays on the results; once answered, the
// later sign-out and a new download ask nothing more.
void tst_iCloudModule::leavingDownloadAsks()
{
    QFETCH(QString, way);
    QFETCH(QString, button);
    QFETCH(int, savedAfter);
    QFETCH(bool, leaves);
    RecoverFromiCloudViewController *module = openModule();
    signIn(module);
    module->selectViewController()->setupType(0x8);
    download(module);
    DataDisplayViewController *screen = module->dataDisplayViewController();
    // The cast to the common base lets one pointer hold either button.
    QAbstractButton *leave = way == QLatin1String("Back")
        ? static_cast<QAbstractButton *>(screen->backButton())
        : static_cast<QAbstractButton *>(screen->homeButton());
    // Without a download to keep there would be no question, and the answer queued next would wait
    // in vain.
    QTRY_VERIFY(leave->isEnabled() && screen->hasiCloudDownloadToKeep());
    auto question = answerNextBox(button);
    QTest::mouseClick(leave, Qt::LeftButton);
    QTRY_VERIFY(!question->isEmpty()); // Home sends its click a moment later
    QVERIFY2(question->startsWith(QStringLiteral("Do you want to save the downloaded iCloud data?")),
        qPrintable(*question));
    // Back and Home both end on the picker page (1). Closing the question leaves the results page
    // (2) in place.
    QTRY_COMPARE(module->currentVCType(), leaves ? qint64(1) : qint64(2));
    QCOMPARE(iCloudLoginManager::shared()->savedBackupFolders(kId).size(), savedAfter);
    // The question is still open in this case, so closing the window would rightly ask again; the
    // checks below hold only after an answer.
    if (!leaves)
        return;
    // Answered once: closing asks nothing more.
    auto more = answerNextBox(QStringLiteral("rightButton"));
    QVERIFY(module->isShouldCloseWindow());
    // The unused answer is removed before its text is checked, so it can neither change the result
    // now nor answer a later box.
    dropPendingAnswers();
    QVERIFY(more->isEmpty());
    QCOMPARE(iCloudLoginManager::shared()->savedBackupFolders(kId).size(), savedAfter);
}

// A download whose queries failed as a whole offers no save: closing asks
// nothing and keeps nothing.
void tst_iCloudModule::failedDownloadOffersNoSave()
{
    StoreFixture::updateAccount(
        m_env->store, kId, {{"failures", QJsonObject {{"query_storage", QJsonObject {{"times", -1}}}}}});
    RecoverFromiCloudViewController *module = openModule();
    signIn(module);
    auto failure = answerNextBox(QString()); // the Retry / Re-login box closed
    // Clicked directly instead of through download(), which waits for results that can be
    // exported.
    QTest::mouseClick(module->nextButton(), Qt::LeftButton);
    QTRY_VERIFY(failure->startsWith(QStringLiteral("Data download failed!")));
    DataDisplayViewController *screen = module->dataDisplayViewController();
    QTRY_VERIFY(!screen->isParsing());
    QVERIFY(!screen->hasiCloudDownloadToKeep());
    // Set to "Yes" on purpose: if the question did appear, a folder would be saved and the last
    // check would fail as well.
    auto question = answerNextBox(QStringLiteral("leftButton"));
    QVERIFY(module->isShouldCloseWindow());
    dropPendingAnswers();
    QVERIFY(question->isEmpty());
    QVERIFY(iCloudLoginManager::shared()->savedBackupFolders(kId).isEmpty());
}

// The values are the type numbers used in the server's size queries, which are not the picker's
// tile indexes: contacts are type 3 but tile 2.
void tst_iCloudModule::failedCountIsFailure_data()
{
    QTest::addColumn<int>("failing");
    QTest::newRow("iCloud Drive") << 0;
    QTest::newRow("photos") << 1;
    QTest::newRow("contacts") << 3;
}

void tst_iCloudModule::failedCountIsFailure()
{
    QFETCH(int, failing);
    // This computer's Drive folder holds files: they must not hide the failure.
    QTemporaryDir local;
    for (const char *name : {"a.txt", "b.pdf", "c.jpg"}) {
        QFile file(local.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // Points the local Drive count at the three files just written, in place of whatever folder
    // the computer running the test has.
    UserDefaults::standard().setObject(
        local.path(), QString::fromLatin1(LocaliCloudDataParser::kDriveFolderKey));
    StoreFixture::updateAccount(m_env->store, kId,
        {{"failures", QJsonObject {{"get_item_size", QJsonObject {{"type", failing}, {"times", -1}}}}}});
    RecoverFromiCloudViewController *module = openModule();
    signIn(module);
    iCloudSelectViewController *picker = module->selectViewController();
    const int tile = failing == 0 ? 0 : failing == 1 ? 1 : 2;
    // A failed count must stay -1. For Drive, adding the three local files to it would give 2 and
    // look like a real count.
    QCOMPARE(picker->dataCountArray().at(tile), qint64(-1));
    QVERIFY(picker->selectViewArray().at(tile)->stringValue().endsWith(QStringLiteral("(-1)")));
    // The other tiles are counted; the Drive tile adds this computer's files.
    QCOMPARE(picker->dataCountArray().at(4), qint64(m_counts.reminders));
    // Checked only when the Drive query succeeds: the account's files, the one without an
    // extension and the three local files.
    if (failing != 0)
        QCOMPARE(
            picker->dataCountArray().at(0), qint64(m_counts.driveFiles + 1 + 3)); // account + this computer
}

void tst_iCloudModule::pickerChoice()
{
    RecoverFromiCloudViewController *module = openModule();
    signIn(module);
    iCloudSelectViewController *picker = module->selectViewController();
    // After sign-in every category is chosen, so a user can download without touching the tiles.
    QCOMPARE(picker->selectType(), iCloudSelectViewController::kAllCategories);
    // Photos needs both its bits to be chosen by a preselection.
    picker->setupType(0x2 | 0x8);
    // Traced: 0x2 | 0x8 is 0xA, which holds just one of the photo bits in 0x6. The photos tile
    // stays off and its lone bit is dropped, leaving 0x8.
    QCOMPARE(picker->selectType(), 0x8);
    QVERIFY(!picker->selectViewArray().at(1)->selected());
    // Nothing chosen: Download asks for a choice and stays.
    picker->setupType(0);
    auto said = answerNextBox(QStringLiteral("rightButton"));
    QTest::mouseClick(module->nextButton(), Qt::LeftButton);
    QTRY_COMPARE(*said, QStringLiteral("Please select the data type you would like to recover."));
    QCOMPARE(module->currentVCType(), qint64(1));
    // "View saved iCloud data" opens the saved downloads over the page,
    // without a new count; Escape closes them.
    const QString saved = writeSavedFolder(QStringLiteral("a@x.com_20260102_101112"), kId);
    // Created after the count of the sign-in has finished, so it records only counts started from
    // here on.
    QSignalSpy counted(picker, &iCloudSelectViewController::countFinished);
    QTest::mouseClick(picker->viewBtn(), Qt::LeftButton);
    QCOMPARE(module->currentVCType(), qint64(1));
    // The same object as before shows that the page was kept, not built anew, under the list.
    QCOMPARE(module->selectViewController(), picker);
    QTRY_VERIFY(module->saveBox()->isVisible());
    QCOMPARE(module->saveBoxViewController()->listedPaths(), QStringList {saved});
    QCOMPARE(picker->selectType(), 0);
    QVERIFY(!picker->isCounting());
    QCOMPARE(counted.size(), 0);
    // Keys go to the focused widget as they would for a user. focusWidget() is null when the
    // window is not active, and then the module's view receives the key.
    QTest::keyClick(
        QApplication::focusWidget() ? QApplication::focusWidget() : module->view(), Qt::Key_Escape);
    QTRY_VERIFY(!module->saveBox()->isVisible());
    // The refresh button, by the keyboard: its icon spins while the counts
    // are read again, and a press meanwhile starts no second count.
    picker->setupType(iCloudSelectViewController::kAllCategories);
    QTRY_VERIFY(!picker->isCounting());
    // Drops anything recorded while the choice was being restored, so the final number belongs to
    // the refresh button alone.
    counted.clear();
    picker->refreshButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(picker->refreshButton(), Qt::Key_Space);
    // Checked without waiting: the count has to be marked as running within the key press itself,
    // or the second press could start another.
    QVERIFY(picker->refreshButton()->loading());
    QVERIFY(picker->isCounting());
    QTest::keyClick(picker->refreshButton(), Qt::Key_Space);
    QTRY_VERIFY(!picker->refreshButton()->loading());
    // Two presses but one finished count: the second press fell into the running one and was
    // ignored.
    QCOMPARE(counted.size(), 1);
    QVERIFY(!picker->isCounting());
}

// Delete asks first; "Continue" deletes the folder and then the row goes; a
// failed deletion keeps the row; the banner follows when the list is closed.
void tst_iCloudModule::deleteSavedDownload()
{
    const QString older = writeSavedFolder(QStringLiteral("a@x.com_20260102_101112"), kId);
    const QString newer = writeSavedFolder(QStringLiteral("a@x.com_20260102_101112_1"), kId);
    // Writes the file again with a later time, as both folders got the same one from
    // writeSavedFolder(). This makes the expected order definite.
    PropertyList::writeFile(newer + QStringLiteral("/BackupInfo.plist"),
        QVariantMap {
            {QStringLiteral("ID"), kId}, {QStringLiteral("SaveTime"), QStringLiteral("2026/01/03 08:00:00")}},
        PropertyList::Format::Xml);
    RecoverFromiCloudViewController *module = openModule();
    signIn(module);
    QVERIFY(module->bottomBox()->isVisible());
    module->showSavedList();
    iCloudSavedSubViewController *list = module->saveBoxViewController();
    QCOMPARE(list->listedPaths(), QStringList({newer, older})); // newest first
    QCOMPARE(list->rowLabels(0).at(0)->text(), QStringLiteral("2026/01/03"));
    QCOMPARE(list->rowLabels(0).at(1)->text(), QStringLiteral("08:00:00"));

    auto asked = answerNextBox(QStringLiteral("rightButton")); // Cancel
    QTest::mouseClick(list->deleteButton(0), Qt::LeftButton);
    QTRY_VERIFY(asked->contains(QStringLiteral("deleted from this computer")));
    QCOMPARE(list->listedPaths().size(), 2);
    QVERIFY(QFileInfo::exists(newer));

    // A folder that cannot be deleted keeps its row, and the user is told.
    iCloudLoginManager::shared()->setRemoverForTesting([](const QString &) { return false; });
    auto said = std::make_shared<QStringList>();
    // The first answer is "Continue" in the question; the second dismisses the box that reports
    // the failure, which opens after it.
    answerBoxesFrom(said, {QStringLiteral("leftButton"), QStringLiteral("rightButton")});
    QTest::mouseClick(list->deleteButton(0), Qt::LeftButton);
    QTRY_COMPARE(said->size(), 2);
    // Takes the failing remover away before the real deletions below.
    iCloudLoginManager::shared()->setRemoverForTesting({});
    QVERIFY2(said->at(1).contains(QStringLiteral("could not be deleted")), qPrintable(said->at(1)));
    QCOMPARE(list->listedPaths(), QStringList({newer, older}));
    QVERIFY(QFileInfo::exists(newer));

    // Row 0 is deleted twice. The first pass removes the newer folder and leaves 1, the second
    // removes the older one, which has moved up, and leaves 0.
    for (int left : {1, 0}) {
        answerNextBox(QStringLiteral("leftButton")); // Continue
        QTest::mouseClick(list->deleteButton(0), Qt::LeftButton);
        QTRY_COMPARE(list->listedPaths().size(), left);
        QCOMPARE(list->subLabel()->text(), QStringLiteral("%1 scan sessions in total").arg(left));
    }
    QVERIFY(!QFileInfo::exists(newer) && !QFileInfo::exists(older));
    // Includes files and hidden entries, so a folder that was merely renamed or half removed would
    // show up.
    QCOMPARE(QDir(iCloudLoginManager::shared()->backupPath())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList());
    QVERIFY(module->bottomBox()->isVisible()); // until the list is closed
    QTest::mouseClick(list->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(!module->saveBox()->isVisible());
    QVERIFY(!module->bottomBox()->isVisible());
}

// The deletion runs beside the list: while it runs the row's buttons are off
// and the list still answers the keyboard (Escape closes it); the outcome
// comes back after that, and the row is gone when the list opens again.
void tst_iCloudModule::deleteRunsBesideTheList()
{
    const QString saved = writeSavedFolder(QStringLiteral("a@x.com_20260102_101112"), kId);
    // Starts with no permits, so the deletion stops at tryAcquire() until the test releases one.
    // Shared ownership keeps it alive for the remover even if the test returns early.
    auto gate = std::make_shared<QSemaphore>();
    iCloudLoginManager::shared()->setRemoverForTesting([gate](const QString &path) {
        // The limit of 30 seconds keeps a failed test from blocking the deletion for good. It must
        // not run on the test's thread, which still has to press Escape and release the gate.
        gate->tryAcquire(1, 30000);
        return FileTree::remove(path);
    });
    RecoverFromiCloudViewController *module = openModule();
    signIn(module);
    module->showSavedList();
    iCloudSavedSubViewController *list = module->saveBoxViewController();
    QCOMPARE(list->listedPaths(), QStringList {saved});
    answerNextBox(QStringLiteral("leftButton")); // Continue
    QTest::mouseClick(list->deleteButton(0), Qt::LeftButton);
    // Checked right after the click while the gate is closed, so the deletion cannot have finished
    // yet.
    QVERIFY(!list->deleteButton(0)->isEnabled() && !list->scanButton(0)->isEnabled());
    QCOMPARE(list->listedPaths(), QStringList {saved});
    QTest::keyClick(
        QApplication::focusWidget() ? QApplication::focusWidget() : module->view(), Qt::Key_Escape);
    QTRY_VERIFY(!module->saveBox()->isVisible());
    // Released only after the list is hidden, so the outcome arrives while nobody is looking at
    // the row.
    gate->release();
    QTRY_VERIFY(!QFileInfo::exists(saved));
    QTRY_VERIFY(list->listedPaths().isEmpty());
    iCloudLoginManager::shared()->setRemoverForTesting({});
    module->showSavedList();
    QVERIFY(module->saveBoxViewController()->listedPaths().isEmpty());
}

// A failed account check ends the run quietly: no counts, controls back.
void tst_iCloudModule::accountCheckFails()
{
    StoreFixture::updateAccount(
        m_env->store, kId, {{"failures", QJsonObject {{"query_account", QJsonObject {{"times", -1}}}}}});
    RecoverFromiCloudViewController *module = openModule();
    signIn(module);
    iCloudSelectViewController *picker = module->selectViewController();
    // Six zeros, unlike the -1 of a single failed count: here no counting took place, so the tiles
    // show their plain names without a number.
    QCOMPARE(picker->dataCountArray(), QList<qint64>(6, 0));
    QCOMPARE(picker->selectViewArray().at(2)->stringValue(), QStringLiteral("Contacts"));
    QVERIFY(!picker->selectViewArray().at(2)->isLoading());
    QVERIFY(!picker->refreshButton()->loading());
    QVERIFY(picker->scanButton()->isEnabled());
}

// A download whose queries fail offers Retry (a new results screen, a new
// download) and Re-login (signed out, the sign-in page).
void tst_iCloudModule::failedDownloadOffersRetryAndRelogin()
{
    // Uses -1 rather than 1 for the times, because the first download and the one started by Retry
    // both have to fail.
    StoreFixture::updateAccount(
        m_env->store, kId, {{"failures", QJsonObject {{"query_storage", QJsonObject {{"times", -1}}}}}});
    RecoverFromiCloudViewController *module = openModule();
    signIn(module);
    // Retry, then Re-login.
    auto said = std::make_shared<QStringList>();
    // In this box the right button is Retry and the left one Re-login. The second answer is armed
    // from the first, before Retry starts the new download.
    answerBoxesFrom(said, {QStringLiteral("rightButton"), QStringLiteral("leftButton")});
    QTest::mouseClick(module->nextButton(), Qt::LeftButton);
    // Retry replaces the results screen, so the old one may be destroyed while the test still
    // holds it. QPointer then turns null instead of dangling.
    QPointer<DataDisplayViewController> failed = module->dataDisplayViewController();
    QVERIFY(failed);
    QTRY_COMPARE(said->size(), 2);
    QVERIFY(said->at(0).startsWith(QStringLiteral("Data download failed!")));
    QVERIFY(said->at(1).startsWith(QStringLiteral("Data download failed!")));
    QTRY_VERIFY(module->dataDisplayViewController() != failed.data());
    QTRY_COMPARE(module->currentVCType(), qint64(0));
    QVERIFY(iCloudLoginManager::shared()->account().isEmpty());
    QVERIFY(module->homeButton()->isVisible());
}

// Returns the result of qExec(), which is 0 when all tests passed, so the caller can use it as or
// add it to an exit code.
int runiCloudModuleTests(int argc, char **argv)
{
    tst_iCloudModule test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_icloudmodule.moc"

// The account's storage (5 GB here) says nothing of a small download: the
// progress follows the work done, and no time left is told from the storage
// (it read "Remaining time: 02:54:45" for a download of seconds).
void tst_iCloudModule::progressFromWorkDone()
{
    // Slows every answer by 30 ms, so the download lasts long enough for the 5 ms timer below to
    // see values in between.
    StoreFixture::updateAccount(m_env->store, kId, {{"answerDelayMs", 30}});
    RecoverFromiCloudViewController *module = openModule();
    signIn(module);
    QStringList times;
    double mostShown = 0;
    QTimer watch;
    watch.setInterval(5);
    // Captures locals by reference, which works because the timer is a local too and is gone, with
    // its connection, when the function returns.
    connect(&watch, &QTimer::timeout, this, [&] {
        // Looked up on every tick: there may be no results screen until the download has started.
        DataDisplayViewController *screen = module->dataDisplayViewController();
        if (!screen || !screen->isParsing())
            return;
        const QString time = screen->scanningRemainingTimeLabel()->text();
        // Stores a text only when it changes, so the list holds the sequence of shown times and
        // not one entry per tick.
        if (times.isEmpty() || times.last() != time)
            times.append(time);
        // Cuts the last character, the percent sign, before reading the number: "42%" becomes 42.
        // The largest value is kept, as the final one may be missed.
        mostShown = qMax(mostShown, screen->scanningProgressLabel()->text().chopped(1).toDouble());
    });
    watch.start();
    download(module);
    watch.stop();
    for (const QString &time : std::as_const(times)) {
        if (!time.contains(QLatin1String("Remaining time")))
            continue;
        // Takes the last word and splits it at the colons. "Remaining time: 00:05" gives two
        // parts, the first being 0, and passes; "02:54:45" gives three parts and fails. So the
        // shown time must have two parts and a first part below 10.
        const QStringList parts = time.section(QLatin1Char(' '), -1).split(QLatin1Char(':'));
        QVERIFY2(parts.size() == 2 && parts.first().toInt() < 10, qPrintable(time));
    }
    // Shows that the progress moved visibly while parsing. Measured against 5 GB of storage, a
    // download this small would have stayed near zero.
    QVERIFY2(mostShown >= 20, qPrintable(QString::number(mostShown)));
}
