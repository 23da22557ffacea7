// Closing and cancelling while work runs, as a user does it, on backup
// fixtures in the main window: the close button of the window and the menu's
// Quit while a backup is scanned (the scan runs through a parser the test
// ends when it wants, so the question is up while the scan ends), and Cancel,
// the close button and Escape of the password sheet while a password is being
// checked (an encrypted backup whose key takes many rounds to derive).

#include "BackupFixture.h"
#include "PrivateHome.h"
#include "SampleBackup.h"
#include "WindowWatch.h"

#include "App/AppDelegate.h"
#include "App/MainViewCtr.h"
#include "App/MainWindowCtr.h"
#include "App/ModuleItem.h"
#include "iTunes/RecoverFromiTunesViewController.h"
#include "Results/DataDisplayViewController.h"
#include "Backups/BackupDecryptManager.h"
#include "Backups/BackupFileEntity.h"
#include "Backups/BackupFileManager.h"
#include "Backups/PasswordValidationWindowController.h"
#include "Backups/iTunesBackUpDecrypt.h"
#include "AppUI/FullSizeWindow.h"
#include "AppUI/MessageWindowController.h"
#include "AppUI/QKShakeWindow.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"

#include "QKLibrary/VXTableView.h"
#include "Vaultopen/VaultEncryptor.h"
#include "QKBaseLib/Helper.h"
#include "Foundation/Localizable.h"

#include "../DataManager/FakeParser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

const QString kUdid = QStringLiteral("00008110-001C2D3E4F506172");
const QString kEncryptedUdid = QStringLiteral("00008120-000A1B2C3D4E5F60");
const QByteArray kPassword = "correct horse 7";
const QString kRunning = QStringLiteral("The program is running. Are you sure you want to cancel?");
const QString kVerifying = QStringLiteral("Verifying password, please wait…");

QString backupFolder()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/MobileSync/Backup");
}

// A backup with a few contacts, describing its device.
void makeBackup(const QString &folder, const QString &name, const QString &udid, const QDateTime &date)
{
    BackupFixture fixture(folder, QStringLiteral("17.4"));
    SampleBackup::addContacts(fixture, 3);
    fixture.write();
    SampleBackup::Device device;
    device.name = name;
    device.productType = QStringLiteral("iPhone14,2");
    device.productVersion = QStringLiteral("17.4");
    device.udid = udid;
    device.date = date;
    QVERIFY(SampleBackup::describeDevice(folder, device));
}

// Every file below a folder with its size and content hash: a backup is
// unchanged when this is.
QStringList contentsOf(const QString &folder)
{
    QStringList entries;
    QDirIterator it(
        folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QString entry = QDir(folder).relativeFilePath(path);
        if (it.fileInfo().isFile()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                entry += QLatin1Char(' ')
                    + QString::fromLatin1(
                        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        }
        entries.append(entry);
    }
    entries.sort();
    return entries;
}

qint64 rowNamed(RecoverFromiTunesViewController *module, const QString &name)
{
    BackupFileManager *list = module->backupFileManager();
    for (qint64 i = 0; i < list->count(); ++i) {
        if (list->entityAtIndex(i)->backupName() == name)
            return i;
    }
    return -1;
}

// The decrypted copies in the temporary root, with those being removed.
QStringList decryptedCopies()
{
    return QDir(GlobalFunction::getDecryptedDir())
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

QKShakeWindow *visibleSheet()
{
    const auto sheets = visibleWindows<QKShakeWindow>(QStringLiteral("PasswordValidationWindowController"));
    return sheets.isEmpty() ? nullptr : sheets.first();
}

// The label shows its whole text: the text's lines fit its height at its
// width, and the label lies inside its window.
bool showsWholeText(QLabel *label)
{
    const QRect inWindow(label->mapTo(label->window(), QPoint(0, 0)), label->size());
    return label->isVisible() && label->heightForWidth(label->width()) <= label->height()
        && label->window()->rect().contains(inWindow);
}

QPoint tileCentre(MainWindowCtr *ctr, qint32 type)
{
    for (const auto &item : ctr->mainViewCtr()->moduleItems()) {
        if (item->moduleType() == type)
            return item->displayRect().center().toPoint();
    }
    return {};
}

QAbstractButton *closeButton(QWidget *window)
{
    return window->findChild<QAbstractButton *>(QStringLiteral("window_closeButton"));
}

QString messageOf(QWidget *box)
{
    auto *field = box->findChild<KUILinkTextField *>(QStringLiteral("messageField"));
    return field ? field->stringValue() : QString();
}

// Answers the message box that opens while it lives with one of its buttons
// (after running before, if given; no button: leaves it up), keeping the
// box's message.
class BoxAnswerer : public QObject
{
public:
    explicit BoxAnswerer(const QString &button, std::function<void(QWidget *)> before = nullptr)
        : m_button(button)
        , m_before(std::move(before))
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const auto boxes = visibleWindows<FullSizeWindow>(QStringLiteral("MessageWindowController"));
            if (boxes.isEmpty())
                return;
            m_timer.stop();
            message = messageOf(boxes.first());
            if (m_before)
                m_before(boxes.first());
            answered = true;
            if (!m_button.isEmpty()) {
                QTest::mouseClick(boxes.first()->findChild<QKColorButton *>(m_button), Qt::LeftButton);
                return;
            }
            // A box that should close itself and does not is closed after a
            // long while, so the test fails instead of waiting for ever.
            QTimer::singleShot(20000, this, [this, box = QPointer<QWidget>(boxes.first())] {
                if (box && box->isVisible()) {
                    leftUp = true;
                    box->close();
                }
            });
        });
        m_timer.start();
    }
    QString message;
    bool answered = false;
    bool leftUp = false; // the box did not close by itself

private:
    QString m_button;
    std::function<void(QWidget *)> m_before;
    QTimer m_timer;
};

// The main window with the box drawn where it shows, over a dimmed window.
void shoot(QWidget *window, QWidget *box, const QString &name)
{
    QImage image = window->grab().toImage();
    QVERIFY(!image.isNull());
    if (box) {
        QPainter painter(&image);
        painter.fillRect(image.rect(), QColor(0, 0, 0, 40));
        painter.drawPixmap(
            QPoint((window->width() - box->width()) / 2, (window->height() - box->height()) / 2),
            box->grab());
    }
    const QString dir = qEnvironmentVariable("KOVAMIR_SCREENSHOTS");
    if (!dir.isEmpty())
        QVERIFY(image.save(dir + QLatin1Char('/') + name));
}

} // namespace

class TestCloseDuringWork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void questionGoesWhenTheScanEnds();
    void quitFromTheMenuFollowsTheScanToo();
    void answeringYesStopsTheScanAndCloses();
    void noKeepsTheScan();
    void passwordCheckCanBeCancelled_data();
    void passwordCheckCanBeCancelled();
    void passwordCheckAsksWhenCancellingEndsTheScan();
    void passwordSheetSizesToItsTexts();

private:
    // The backup module with its scan started and still running.
    void startScan();
    RecoverFromiTunesViewController *module() const
    {
        return qobject_cast<RecoverFromiTunesViewController *>(m_ctr->currentViewCtrObject());
    }

    // The encrypted backup's row chosen and its password being checked; the
    // sheet is returned.
    QKShakeWindow *checkPassword();

    std::unique_ptr<FakeParser> m_parser;
    std::unique_ptr<MainWindowCtr> m_ctr;
    std::unique_ptr<AppDelegate> m_delegate;
};

void TestCloseDuringWork::initTestCase()
{
    Helper::setNetworkOverrideForTesting(0);
    QApplication::setQuitOnLastWindowClosed(false);
    GlobalFunction::setFreeSpaceOverrideForTesting(1e12);
    makeBackup(backupFolder() + QLatin1Char('/') + kUdid, QStringLiteral("Anna's iPhone"), kUdid,
        QDateTime(QDate(2024, 3, 18), QTime(19, 42, 7), Qt::UTC));
    // The encrypted one: written plain elsewhere, then encrypted into the
    // backup folder with a key that takes seconds to derive, so a check runs
    // long enough to be cancelled.
    const QString staging = qEnvironmentVariable("HOME") + QStringLiteral("/staging/") + kEncryptedUdid;
    makeBackup(staging, QStringLiteral("Work iPhone"), kEncryptedUdid,
        QDateTime(QDate(2024, 5, 2), QTime(7, 30, 12), Qt::UTC));
    VaultEncryptor::Options options;
    options.passwordIterations = 8000000;
    options.iterations = 100;
    QString error;
    QVERIFY2(VaultEncryptor::encryptBackup(
                 staging, backupFolder() + QLatin1Char('/') + kEncryptedUdid, kPassword, options, &error),
        qPrintable(error));
}

void TestCloseDuringWork::init()
{
    // A copy an earlier case removes is gone before this one looks.
    QTRY_VERIFY_WITH_TIMEOUT(
        !decryptedCopies().join(QLatin1Char('|')).contains(QStringLiteral(".removing-")), 20000);
    m_parser = std::make_unique<FakeParser>();
    m_ctr = std::make_unique<MainWindowCtr>();
    m_delegate = std::make_unique<AppDelegate>();
    m_delegate->setMainCtr(m_ctr.get());
    m_ctr->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_ctr->window()));
}

void TestCloseDuringWork::cleanup()
{
    m_delegate.reset();
    m_ctr.reset();
    m_parser.reset();
}

void TestCloseDuringWork::startScan()
{
    QTest::mouseClick(
        m_ctr->mainViewCtr()->modulesView(), Qt::LeftButton, {}, tileCentre(m_ctr.get(), ModuleTypeITunes));
    QTRY_VERIFY(module());
    RecoverFromiTunesViewController *backups = module();
    QTRY_VERIFY_WITH_TIMEOUT(
        backups->backupFileManager()->count() == 2 && backups->nextButton()->isEnabled(), 20000);
    backups->tableView()->selectRowIndexes({rowNamed(backups, QStringLiteral("Anna's iPhone"))}, false);
    QTest::mouseClick(backups->nextButton(), Qt::LeftButton);
    QTRY_VERIFY(backups->hasEnterScanPage());
    QTRY_VERIFY(!m_parser->calls().isEmpty());
    QVERIFY(backups->dataDisplayViewController()->isParsing());
}

// The scan ends while the question is up: the question closes itself and
// the window stays open, with the results of the finished scan.
void TestCloseDuringWork::questionGoesWhenTheScanEnds()
{
    startScan();
    DataDisplayViewController *screen = module()->dataDisplayViewController();
    QWidget *window = m_ctr->window();
    BoxAnswerer question(QString(), [this, window](QWidget *box) {
        shoot(window, box, QStringLiteral("window-close-question.png"));
        m_parser->finish(0);
    });
    QTest::mouseClick(closeButton(window), Qt::LeftButton);
    QCOMPARE(question.message, kRunning);
    QVERIFY(!question.leftUp);
    QVERIFY(visibleWindows<FullSizeWindow>(QStringLiteral("MessageWindowController")).isEmpty());
    QVERIFY(window->isVisible());
    QVERIFY(!m_delegate->isTermiate());
    QVERIFY(!screen->isParsing());
    QCOMPARE(m_parser->stopCount(), 0);
    // Closing again asks about the results, not about a scan.
    BoxAnswerer results(QStringLiteral("rightButton"));
    QTest::mouseClick(closeButton(window), Qt::LeftButton);
    QVERIFY(results.message.startsWith(QStringLiteral("Are you sure you want to quit?")));
    QVERIFY(window->isVisible());
}

// The menu's Quit asks the same question, which follows the scan the same way.
void TestCloseDuringWork::quitFromTheMenuFollowsTheScanToo()
{
    startScan();
    BoxAnswerer question(QString(), [this](QWidget *) { m_parser->finish(0); });
    m_delegate->terminate();
    QCOMPARE(question.message, kRunning);
    QVERIFY(!question.leftUp);
    QVERIFY(visibleWindows<FullSizeWindow>(QStringLiteral("MessageWindowController")).isEmpty());
    QVERIFY(m_ctr->window()->isVisible());
    QVERIFY(!m_delegate->isTermiate());
    QCOMPARE(m_parser->stopCount(), 0);
}

// Yes: the scan is stopped and the window closes, which quits.
void TestCloseDuringWork::answeringYesStopsTheScanAndCloses()
{
    startScan();
    DataDisplayViewController *screen = module()->dataDisplayViewController();
    BoxAnswerer yes(QStringLiteral("leftButton"));
    QWidget *window = m_ctr->window();
    QTest::mouseClick(closeButton(window), Qt::LeftButton);
    QCOMPARE(yes.message, kRunning);
    QVERIFY(!window->isVisible());
    QVERIFY(m_delegate->isTermiate());
    QCOMPARE(m_parser->stopCount(), 1);
    QVERIFY(!screen->isParsing());
    // The quit that follows needs no second answer.
    QVERIFY(m_delegate->applicationShouldTerminate());
}

// No: the scan goes on and the window stays.
void TestCloseDuringWork::noKeepsTheScan()
{
    startScan();
    DataDisplayViewController *screen = module()->dataDisplayViewController();
    BoxAnswerer no(QStringLiteral("rightButton"));
    QWidget *window = m_ctr->window();
    QTest::mouseClick(closeButton(window), Qt::LeftButton);
    QCOMPARE(no.message, kRunning);
    QVERIFY(window->isVisible());
    QVERIFY(!m_delegate->isTermiate());
    QCOMPARE(m_parser->stopCount(), 0);
    QVERIFY(screen->isParsing());
    m_parser->finish(0);
    QTRY_VERIFY(!screen->isParsing());
}

QKShakeWindow *TestCloseDuringWork::checkPassword()
{
    QTest::mouseClick(
        m_ctr->mainViewCtr()->modulesView(), Qt::LeftButton, {}, tileCentre(m_ctr.get(), ModuleTypeITunes));
    [&] { QTRY_VERIFY(module()); }();
    RecoverFromiTunesViewController *backups = module();
    if (!backups)
        return nullptr;
    if (!QTest::qWaitFor(
            [backups] {
                return backups->backupFileManager()->count() == 2 && backups->nextButton()->isEnabled();
            },
            20000))
        return nullptr;
    backups->tableView()->selectRowIndexes({rowNamed(backups, QStringLiteral("Work iPhone"))}, false);
    QTest::mouseClick(backups->nextButton(), Qt::LeftButton);
    if (!QTest::qWaitFor([] { return visibleSheet() != nullptr; }, 20000))
        return nullptr;
    QKShakeWindow *sheet = visibleSheet();
    auto *field = sheet->findChild<QLineEdit *>(QStringLiteral("passwordEnter"));
    QTest::keyClicks(field, QString::fromUtf8(kPassword));
    QTest::mouseClick(sheet->findChild<QKColorButton *>(QStringLiteral("encrytPasswordBtn")), Qt::LeftButton);
    return sheet;
}

void TestCloseDuringWork::passwordCheckCanBeCancelled_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << QStringLiteral("cancel");
    QTest::newRow("close button") << QStringLiteral("close");
    QTest::newRow("Escape") << QStringLiteral("escape");
}

// While "Verifying password, please wait…" shows, Cancel, the sheet's close
// button and Escape stop the check: the sheet goes at once, the library ends
// the run, the copy it began is removed and the backup is as it was.
void TestCloseDuringWork::passwordCheckCanBeCancelled()
{
    QFETCH(QString, how);
    const QString encrypted = backupFolder() + QLatin1Char('/') + kEncryptedUdid;
    const QStringList backupBefore = contentsOf(encrypted);
    const QStringList copiesBefore = decryptedCopies();
    QKShakeWindow *sheet = checkPassword();
    QVERIFY(sheet);
    RecoverFromiTunesViewController *backups = module();
    iTunesBackUpDecrypt *wrapper = iTunesBackUpDecrypt::shareManager();
    QVERIFY(wrapper->isRunning());

    // Checking: the whole line shows; Cancel and the close button can be used.
    auto *tips = sheet->findChild<QLabel *>(QStringLiteral("bottomTipsLabel"));
    auto *cancel = sheet->findChild<QKColorButton *>(QStringLiteral("cancelBtn"));
    QAbstractButton *close = sheet->standardWindowButton(FullSizeWindow::CloseButton);
    QCOMPARE(tips->text(), kVerifying);
    QVERIFY(showsWholeText(tips));
    QVERIFY(QFontMetricsF(tips->font()).horizontalAdvance(kVerifying) <= tips->width());
    QVERIFY(!sheet->findChild<QLineEdit *>(QStringLiteral("passwordEnter"))->isEnabled());
    QVERIFY(cancel->isVisible() && cancel->isEnabled());
    QVERIFY(close && close->isVisible() && close->isEnabled());
    if (how == QLatin1String("cancel"))
        shoot(m_ctr->window(), sheet, QStringLiteral("window-password-verifying.png"));

    // No question (one would be answered No here): the sheet goes at once,
    // and the check ends.
    BoxAnswerer noQuestion(QStringLiteral("rightButton"));
    if (how == QLatin1String("cancel"))
        QTest::mouseClick(cancel, Qt::LeftButton);
    else if (how == QLatin1String("close"))
        QTest::mouseClick(close, Qt::LeftButton);
    else
        QTest::keyClick(sheet, Qt::Key_Escape);
    QVERIFY(!noQuestion.answered);
    QVERIFY(!sheet->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!wrapper->isRunning(), 20000);
    QTRY_COMPARE(decryptedCopies(), copiesBefore);
    // The list as before: nothing decrypted, the backup untouched.
    QVERIFY(!backups->hasEnterScanPage());
    QVERIFY(backups->nextButton()->isEnabled());
    const BackupFileEntityPtr record
        = backups->backupFileManager()->entityAtIndex(rowNamed(backups, QStringLiteral("Work iPhone")));
    QVERIFY(record->decryptedPath().isEmpty());
    QCOMPARE(backups->tableView()->selectedRow(), rowNamed(backups, QStringLiteral("Work iPhone")));
    QCOMPARE(contentsOf(encrypted), backupBefore);
    QVERIFY(backups->backupDecryptManager()->password().isEmpty());
}

// Where cancelling also ends the caller's scan (confirmClose), Cancel and the
// close button ask first: No keeps the check running, Yes stops it.
void TestCloseDuringWork::passwordCheckAsksWhenCancellingEndsTheScan()
{
    const QString encrypted = backupFolder() + QLatin1Char('/') + kEncryptedUdid;
    const QStringList copiesBefore = decryptedCopies();
    BackupDecryptManager manager;
    manager.setConfirmClose(true);
    QList<qint64> codes;
    manager.startDecryptWithPath(
        encrypted, m_ctr->window(), [&codes](const QString &folder, const QString &password, qint64 code) {
            QVERIFY(folder.isEmpty() && password.isEmpty());
            codes.append(code);
        });
    QTRY_VERIFY_WITH_TIMEOUT(visibleSheet(), 20000);
    QKShakeWindow *sheet = visibleSheet();
    QTest::keyClicks(
        sheet->findChild<QLineEdit *>(QStringLiteral("passwordEnter")), QString::fromUtf8(kPassword));
    QTest::mouseClick(sheet->findChild<QKColorButton *>(QStringLiteral("encrytPasswordBtn")), Qt::LeftButton);
    iTunesBackUpDecrypt *wrapper = iTunesBackUpDecrypt::shareManager();
    QVERIFY(wrapper->isRunning());

    {
        BoxAnswerer no(QStringLiteral("rightButton"));
        QTest::mouseClick(sheet->findChild<QKColorButton *>(QStringLiteral("cancelBtn")), Qt::LeftButton);
        QVERIFY(no.message.startsWith(QStringLiteral("Are you sure you want to cancel?")));
    }
    QVERIFY(sheet->isVisible());
    QVERIFY(wrapper->isRunning());
    QVERIFY(codes.isEmpty());

    BoxAnswerer yes(QStringLiteral("leftButton"));
    QTest::mouseClick(sheet->standardWindowButton(FullSizeWindow::CloseButton), Qt::LeftButton);
    QVERIFY(yes.message.startsWith(QStringLiteral("Are you sure you want to cancel?")));
    QVERIFY(!sheet->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(codes, QList<qint64> {-1}, 20000);
    QVERIFY(!wrapper->isRunning());
    QTRY_COMPARE(decryptedCopies(), copiesBefore);
}

// In a language with longer words, the checking line wraps instead of being
// cut, and the buttons are as wide as their titles.
void TestCloseDuringWork::passwordSheetSizesToItsTexts()
{
    const QString longVerifying
        = QStringLiteral("Das Passwort wird gerade überprüft. Bitte warten Sie einen Moment, "
                         "dies kann bei großen Sicherungen einige Sekunden dauern…");
    const QString longCancel = QStringLiteral("Überprüfung abbrechen und zur Liste zurückkehren");
    Localizable::setStringForTesting(kVerifying, longVerifying);
    Localizable::setStringForTesting(QStringLiteral("Cancel"), longCancel);
    QKShakeWindow *sheet = checkPassword();
    Localizable::setStringForTesting(kVerifying, kVerifying);
    Localizable::setStringForTesting(QStringLiteral("Cancel"), QStringLiteral("Cancel"));
    QVERIFY(sheet);
    auto *tips = sheet->findChild<QLabel *>(QStringLiteral("bottomTipsLabel"));
    QCOMPARE(tips->text(), longVerifying);
    QVERIFY(showsWholeText(tips));
    QVERIFY(tips->height() > QFontMetricsF(tips->font()).lineSpacing() * 1.5); // wrapped
    const QList<QKColorButton *> buttons {sheet->findChild<QKColorButton *>(QStringLiteral("cancelBtn")),
        sheet->findChild<QKColorButton *>(QStringLiteral("encrytPasswordBtn"))};
    for (QKColorButton *button : buttons) {
        QVERIFY(button->width() >= button->sizeHint().width());
        QVERIFY(sheet->rect().contains(button->geometry()));
        QVERIFY(!button->geometry().intersects(tips->geometry()));
    }
    QVERIFY(!buttons.at(0)->geometry().intersects(buttons.at(1)->geometry()));
    QTest::mouseClick(buttons.at(0), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!iTunesBackUpDecrypt::shareManager()->isRunning(), 20000);
}

int main(int argc, char **argv)
{
    // Every folder of the user lies in a folder of the test's own.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    usePrivateHome(home.path());
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(kovamir_resources);
    TestCloseDuringWork test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_closeduringwork.moc"
