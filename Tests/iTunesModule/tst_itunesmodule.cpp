// Backups on this computer, their decryption and the recover-from-backup
// module, on fixture backups made here: one plain, one encrypted with the
// decryption library's own encryptor, one from iOS 9 (Manifest.mbdb) and one
// whose Info.plist is damaged. The module is driven as a user would.

#include "BackupFixture.h"
#include "PrivateHome.h"
#include "SampleBackup.h"
#include "WindowWatch.h"

#include "iTunes/RecoverFromiTunesViewController.h"
#include "Results/AppDataTypeEntity.h"
#include "Results/DataDisplayViewController.h"
#include "Results/LeftDataViewController.h"
#include "Backups/BackupDecryptManager.h"
#include "Backups/BackupFileEntity.h"
#include "Backups/BackupFileManager.h"
#include "Backups/BackupTextCellView.h"
#include "Backups/PasswordValidationWindowController.h"
#include "Backups/iTunesBackUpDecrypt.h"
#include "AppUI/QKShakeWindow.h"
#include "AppUI/VXProgressWindowController.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXButton.h"
#include "Controls/VXProgress.h"

#include "Vaultopen/VaultEncryptor.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/Dispatch.h"
#include "Foundation/FileTree.h"
#include "Foundation/PropertyList.h"
#include "Foundation/TrashMove.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <cstdlib>
#include <memory>

namespace {

// The three roads of a decryption.
enum Road { SheetRoad, WindowRoad, SilentRoad };

// Kept as bytes because the decryption calls take bytes. The tests type it as UTF-8 text and also
// search the log for it, so it must not be a phrase the log could contain for another reason.
const QByteArray kPassword = "correct horse 7";
// Both accepted shapes of a device identifier occur here: eight hex digits, a dash and sixteen
// more, or forty hex digits without a dash. The values also serve as folder names under the backup
// folder.
const QString kPlainUdid = QStringLiteral("00008110-001C2D3E4F506172");
const QString kEncryptedUdid = QStringLiteral("00008120-000A1B2C3D4E5F60");
const QString kOldUdid = QStringLiteral("5f2c8e0d9b7a6c4e3d2f1a0b9c8d7e6f5a4b3c2d");
const QString kDamagedUdid = QStringLiteral("00008101-0012345678ABCDEF");

QString root()
{
    // Read from the environment at each call, so it gives the private folder only once main has
    // set it up. Calling it from a static initialiser would be too early.
    return qEnvironmentVariable("XDG_DATA_HOME");
}

QString backupFolder()
{
    return root() + QStringLiteral("/MobileSync/Backup");
}

// A backup with contacts and messages, describing its device.
void makeBackup(const QString &folder, const SampleBackup::Device &device, BackupFixture::Manifest manifest,
    int contacts, int messages)
{
    // The fixture writes the databases and the manifest first, then the device description is
    // added to the finished folder. A failing QVERIFY leaves just this helper, so the calling test
    // goes on and fails at a later check as well.
    BackupFixture fixture(folder, device.productVersion);
    fixture.setManifest(manifest);
    SampleBackup::addContacts(fixture, contacts);
    SampleBackup::addMessages(fixture, messages, 3);
    fixture.write();
    QVERIFY(SampleBackup::describeDevice(folder, device));
}

SampleBackup::Device device(const QString &name, const QString &type, const QString &version,
    const QString &udid, const QDateTime &date)
{
    SampleBackup::Device d;
    d.name = name;
    d.productType = type;
    d.productVersion = version;
    d.udid = udid;
    d.date = date;
    return d;
}

// Sets a VXButton's send delay to zero, so callers can check the effect of the click without
// waiting the delay out. The enabled check matters because Qt drops clicks on a disabled button,
// and the test would then fail far from the cause.
void click(QAbstractButton *button)
{
    if (auto *vx = qobject_cast<VXButton *>(button))
        vx->setSendDelay(0);
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

// Notes whether a widget was disabled at any moment: a check that ends
// while a click is still being delivered enables it again before the click
// returns.
class DisabledWatch : public QObject
{
public:
    explicit DisabledWatch(QWidget *widget)
        : m_widget(widget)
    {
        // The watch must be in place before the click it is to observe, since a short disabled
        // spell is over by the time the click returns. The widget is held as a plain pointer and
        // has to outlive the calls to seen.
        widget->installEventFilter(this);
    }
    // Either a recorded spell or the present state counts, so the answer is the same whether the
    // check is still running or has already finished.
    bool seen() const { return m_seen || !m_widget->isEnabled(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt sends EnabledChange after the state has changed, so a widget that reads as not
        // enabled here has just been disabled. The change back is ignored and the flag stays set.
        if (watched == m_widget && event->type() == QEvent::EnabledChange && !m_widget->isEnabled())
            m_seen = true;
        // Returning false passes the event on, so watching does not alter how the widget behaves.
        return false;
    }

private:
    QWidget *m_widget;
    bool m_seen = false;
};

// Answers the next message box with one of its buttons and keeps its message.
void answerNextBox(const QString &button, std::shared_ptr<QString> message = nullptr)
{
    // Call this before the action that opens the box: a modal box keeps control until it is
    // answered, so nothing after that action would run. The button name and the shared string are
    // captured by value because the answer runs after this helper has returned.
    whenModal([button, message](QWidget *box) {
        if (auto *field = box->findChild<KUILinkTextField *>(QStringLiteral("messageField"));
            field && message)
            *message = field->stringValue();
        if (auto *target = box->findChild<QKColorButton *>(button))
            QTest::mouseClick(target, Qt::LeftButton);
    });
}

QString cellText(VXTableView *table, const char *identifier, qint64 row)
{
    // A missing cell gives a marker text instead of an empty string, so a comparison can tell "no
    // cell there" from "a cell without text".
    auto *cell = qobject_cast<BackupTextCellView *>(
        table->viewAtColumn(table->columnWithIdentifier(QLatin1String(identifier)), row));
    return cell ? cell->cellText() : QStringLiteral("<no cell>");
}

BackupTextCellView *textCell(VXTableView *table, const char *identifier, qint64 row)
{
    // Gives null when the row has no such cell or the cell is of another class. Callers that use
    // the result directly first scroll the row into view.
    return qobject_cast<BackupTextCellView *>(
        table->viewAtColumn(table->columnWithIdentifier(QLatin1String(identifier)), row));
}

bool hasLock(VXTableView *table, qint64 row)
{
    auto *cell = qobject_cast<VXTableCellView *>(
        table->viewAtColumn(table->columnWithIdentifier(QStringLiteral("encrypted")), row));
    // Three conditions in this order: a cell, an image view in it, and a picture that is not null.
    // A row whose image view is present but empty therefore counts as unlocked.
    return cell && cell->hasImageView() && !cell->imageView()->pixmap().isNull();
}

qint64 rowNamed(RecoverFromiTunesViewController *module, const QString &name)
{
    // The index in the manager is also the row in the table. The first match wins when names
    // repeat, and -1 means none. Ask again after a refresh or a removal, because rows move.
    BackupFileManager *list = module->backupFileManager();
    for (qint64 i = 0; i < list->count(); ++i) {
        if (list->entityAtIndex(i)->backupName() == name)
            return i;
    }
    return -1;
}

qint64 shownCount(DataDisplayViewController *screen, IOSDataType type)
{
    AppDataTypeEntity *entity = screen->leftDataViewController()->entityForType(type);
    // -1 stands for a type the results screen does not list, which keeps it apart from a listed
    // type with a count of zero.
    return entity ? entity->count : -1;
}

// Back from the results screen, answering its question with Yes.
void goBack(DataDisplayViewController *screen)
{
    // The answer is arranged first because the click opens the question. Here leftButton is Yes,
    // while in the delete question leftButton is Cancel. The helper does not wait for the list to
    // return, so callers wait for hasEnterScanPage to turn false.
    answerNextBox(QStringLiteral("leftButton"));
    screen->backButton()->click();
}

template <typename T> T *visibleSheet(const QString &name)
{
    // Searches every widget of the application, since a sheet need not be reachable from the
    // module's own view. Visibility is part of the match because a closed window can still exist
    // under the same name. Null means that none is open now.
    for (QWidget *w : QApplication::allWidgets()) {
        if (auto *window = qobject_cast<T *>(w);
            window && window->objectName() == name && window->isVisible())
            return window;
    }
    return nullptr;
}

} // namespace

class TestITunesModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the slots in the order declared here, and later ones rely on what earlier ones
    // leave behind: the opened module, the decrypted copy from encryptedBackupRoad, and the list
    // without the backup that deleteMovesToTrash removes. Moving a slot or running one alone can
    // break that chain.
    void initTestCase();
    void entityEquality_data();
    void entityEquality();
    void recordsFromPropertyLists();
    void listsBackupsWithTheirDetails();
    void encryptedBackupRoad();
    void oldBackupScans();
    void addedFolderAndPickedBackup();
    void deleteMovesToTrash();
    void removalFindsItsRowAfterRefresh();
    void stopAnswersOnceAndRemovesCopy();
    void refusals();
    void busyStartAndManagerGone();
    void damagedFilesSkipped();
    void recordMeasuresItsSize();
    void windowRoad();
    void spaceRefusedBeforeAnythingIsWritten_data();
    void spaceRefusedBeforeAnythingIsWritten();
    void spaceCheckWaitsForTheRecordsMeasurement_data();
    void spaceCheckWaitsForTheRecordsMeasurement();
    void listGoneWhileMeasuring();
    void listShowsASizeMeasuredElsewhere();
    void lookAlikeBackupsToldApart();

private:
    // Declared outside the slots section so that Qt Test does not run it as a test of its own.
    void openModule();
    // The encrypted backup inside the backup folder. Many tests decrypt or measure it, so a test
    // that needs a damaged one works on a copy.
    QString m_encrypted;
    // The unencrypted source of the encrypted backup. It lies outside the backup folder, so the
    // list does not show it, and it is encrypted again wherever a test needs a slow or separate
    // copy.
    QString m_plainStaging;
    QString m_logFolder;
    // Owns the window that carries the module's view and serves as parent for the sheets. It is
    // filled by openModule and kept for the tests that follow.
    std::unique_ptr<QWidget> m_window;
    RecoverFromiTunesViewController *m_module = nullptr;
};

// Runs before the other slots and builds the fixtures they share. If a check fails here, Qt Test
// skips the remaining tests, so they never meet half-made backups.
void TestITunesModule::initTestCase()
{
    QVERIFY(root().startsWith(QDir::tempPath()) || !root().isEmpty());
    m_logFolder = root() + QStringLiteral("/logs");
    VXLog::shared()->setLogPath(m_logFolder);
    // Pretends there are 1e12 bytes free, so the space check does not depend on the disk of the
    // machine. The test for too little space lowers the value and puts this one back.
    GlobalFunction::setFreeSpaceOverrideForTesting(1e12);

    const QString backups = backupFolder();
    QVERIFY(QDir().mkpath(backups));
    makeBackup(backups + '/' + kPlainUdid,
        device(QStringLiteral("Anna's iPhone"), QStringLiteral("iPhone14,2"), QStringLiteral("17.4"),
            kPlainUdid, QDateTime(QDate(2024, 3, 18), QTime(19, 42, 7), Qt::UTC)),
        BackupFixture::Manifest::Db, 12, 30);
    makeBackup(backups + '/' + kOldUdid,
        device(QStringLiteral("Old iPhone"), QStringLiteral("iPhone7,2"), QStringLiteral("9.3.5"), kOldUdid,
            QDateTime(QDate(2016, 8, 10), QTime(8, 15, 0), Qt::UTC)),
        BackupFixture::Manifest::Mbdb, 5, 8);
    // The encrypted one: written plain elsewhere, then encrypted into the
    // backup folder by the library's own writer.
    m_plainStaging = root() + QStringLiteral("/staging/") + kEncryptedUdid;
    // The staging folder gets this one backup and nothing else. addedFolderAndPickedBackup counts
    // on that when it adds the parent folder and expects exactly one more row.
    makeBackup(m_plainStaging,
        device(QStringLiteral("Work iPhone"), QStringLiteral("iPhone15,2"), QStringLiteral("16.6"),
            kEncryptedUdid, QDateTime(QDate(2024, 5, 2), QTime(7, 30, 12), Qt::UTC)),
        BackupFixture::Manifest::Db, 7, 20);
    m_encrypted = backups + '/' + kEncryptedUdid;
    VaultEncryptor::Options options;
    // Low iteration counts make the key derivation quick, since this backup is decrypted many
    // times. Tests that need a long run use 40000000 password iterations instead of these 1000.
    options.passwordIterations = 1000;
    options.iterations = 100;
    QString error;
    QVERIFY2(VaultEncryptor::encryptBackup(m_plainStaging, m_encrypted, kPassword, options, &error),
        qPrintable(error));
    // A damaged Info.plist: the device comes from the manifest's Lockdown.
    const QString damaged = backups + '/' + kDamagedUdid;
    makeBackup(damaged,
        device(QStringLiteral("Broken iPad"), QStringLiteral("iPad13,1"), QStringLiteral("15.7"),
            kDamagedUdid, QDateTime(QDate(2023, 1, 5), QTime(12, 0, 0), Qt::UTC)),
        BackupFixture::Manifest::Db, 2, 2);
    // The file is cut off in the middle of a tag, so it cannot be parsed as XML. Manifest.plist is
    // left whole and still supplies the device's details.
    QFile info(damaged + QStringLiteral("/Info.plist"));
    QVERIFY(info.open(QIODevice::WriteOnly | QIODevice::Truncate));
    info.write("<?xml version=\"1.0\"?><plist><dict><key>Device Name</key><str");
    info.close();
    // Entries that are no backups are passed by.
    QVERIFY(QDir().mkpath(backups + QStringLiteral("/.hidden")));
    // This folder is also used later as a folder picked by the user that holds no backups.
    QVERIFY(QDir().mkpath(backups + QStringLiteral("/not-a-backup")));
}

void TestITunesModule::entityEquality_data()
{
    // The values of each row below follow the order of these columns: path, UDID and dated flag
    // for either record, then the expected answer.
    QTest::addColumn<QString>("pathA");
    QTest::addColumn<QString>("udidA");
    QTest::addColumn<bool>("datedA");
    QTest::addColumn<QString>("pathB");
    QTest::addColumn<QString>("udidB");
    QTest::addColumn<bool>("datedB");
    QTest::addColumn<bool>("equal");
    // This row is the base case. The ones after it change or empty one property at a time, so a
    // failing row names the property that was handled wrongly.
    QTest::newRow("same folder, device and date") << "/b/1"
                                                  << "U" << true << "/b/1"
                                                  << "U" << true << true;
    QTest::newRow("same device and date elsewhere") << "/b/1"
                                                    << "U" << true << "/b/2"
                                                    << "U" << true << false;
    QTest::newRow("other date") << "/b/1"
                                << "U" << true << "/b/1"
                                << "U" << false << false;
    QTest::newRow("both without UDID") << "/b/1"
                                       << "" << true << "/b/1"
                                       << "" << true << true;
    QTest::newRow("both without date") << "/b/1"
                                       << "U" << false << "/b/1"
                                       << "U" << false << true;
    // An empty path is not treated like an empty UDID or a missing date: two records without a
    // folder are different even when device and date agree.
    QTest::newRow("no folder") << ""
                               << "U" << true << ""
                               << "U" << true << false;
}

void TestITunesModule::entityEquality()
{
    QFETCH(QString, pathA);
    QFETCH(QString, udidA);
    QFETCH(bool, datedA);
    QFETCH(QString, pathB);
    QFETCH(QString, udidB);
    QFETCH(bool, datedB);
    QFETCH(bool, equal);
    // One fixed moment is shared by both records, so the dated flags alone decide whether their
    // dates agree.
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    auto make = [&date](const QString &path, const QString &udid, bool dated) {
        auto e = std::make_shared<BackupFileEntity>();
        e->setPath(path);
        e->setIdentifier(udid);
        if (dated)
            e->setDate(date);
        return e;
    };
    const BackupFileEntityPtr a = make(pathA, udidA, datedA);
    const BackupFileEntityPtr b = make(pathB, udidB, datedB);
    // Compared both ways round, because an equality that depends on which record is asked would
    // make list lookups depend on order.
    QCOMPARE(a->isEqual(*b), equal);
    QCOMPARE(b->isEqual(*a), equal);
    // A record always equals itself, and is found in a list that holds it.
    QVERIFY(a->isEqual(*a));
    BackupFileManager list;
    // The other record is placed first on purpose. If the two are equal, the lookup for a stops at
    // index 0; otherwise it must pass over b and find a itself at index 1, even when a has no
    // folder.
    list.setEntities({b, a});
    QCOMPARE(list.indexOfEntity(a), equal ? 0 : 1);
}

// Reads records straight from the fixture folders, without the module, and checks three sources:
// the manifest when Info.plist cannot be read, a normal encrypted backup, and a folder with
// nothing but a snapshot manifest.
void TestITunesModule::recordsFromPropertyLists()
{
    BackupFileManager files;
    // Info.plist damaged: name, type, version and UDID from the Lockdown.
    const BackupFileEntityPtr damaged = files.createEntityWithPath(backupFolder() + '/' + kDamagedUdid);
    QVERIFY(damaged);
    QCOMPARE(damaged->backupName(), QStringLiteral("Broken iPad"));
    QCOMPARE(damaged->productType(), QStringLiteral("iPad13,1"));
    QCOMPARE(damaged->version(), QStringLiteral("15.7"));
    QCOMPARE(damaged->identifier(), kDamagedUdid);
    QCOMPARE(damaged->date(), QDateTime(QDate(2023, 1, 5), QTime(12, 0, 0), Qt::UTC));
    QVERIFY(damaged->isPasscodeSet());
    QVERIFY(!damaged->isEncrypted());

    const BackupFileEntityPtr encrypted = files.createEntityWithPath(m_encrypted);
    QVERIFY(encrypted && encrypted->isEncrypted());
    QCOMPARE(encrypted->iosVersion(), QStringLiteral("iPhone 14 Pro (iOS 16.6)"));
    // The date without separators: 2024-05-02 07:30:12 becomes 20240502073012. The same text ends
    // up in the name of the decrypted folder, which encryptedBackupRoad checks.
    QCOMPARE(encrypted->strTime(), QStringLiteral("20240502073012"));
    QVERIFY(iTunesBackUpDecrypt::shareManager()->isDescrypt(m_encrypted));
    QVERIFY(!iTunesBackUpDecrypt::shareManager()->isDescrypt(backupFolder() + '/' + kPlainUdid));

    // Only "Snapshot/Manifest.plist": listed while snapshots are accepted.
    const QString snapshot = root() + QStringLiteral("/snapshot-only");
    QVERIFY(QDir().mkpath(snapshot + QStringLiteral("/Snapshot")));
    QVERIFY(QFile::copy(backupFolder() + '/' + kPlainUdid + QStringLiteral("/Manifest.plist"),
        snapshot + QStringLiteral("/Snapshot/Manifest.plist")));
    QVERIFY(files.createEntityWithPath(snapshot));
    // The setting stays with this manager and works on the next read: the folder accepted one line
    // above is now refused. The size checks below use a new manager that this does not touch.
    files.setSupportSnapshot(false);
    QVERIFY(!files.createEntityWithPath(snapshot));
    QVERIFY(!files.createEntityWithPath(backupFolder() + QStringLiteral("/not-a-backup")));

    // Sizes: "..." until measured, then the folder's bytes; a second
    // request answers no at once.
    BackupFileManager list;
    const BackupFileEntityPtr plain = list.createEntityWithPath(backupFolder() + '/' + kPlainUdid);
    QCOMPARE(plain->strSize(), QStringLiteral("..."));
    QSignalSpy never(this, &QObject::destroyed);
    // The callbacks hold references to these two counters, so both answers must be in before the
    // test returns. They are atomic so that counting does not depend on which thread answers.
    std::atomic<int> measured {0};
    std::atomic<int> refused {0};
    list.loadBackupSize(plain, [&](bool did) { (did ? measured : refused)++; });
    list.loadBackupSize(plain, [&](bool did) { (did ? measured : refused)++; });
    QTRY_COMPARE(measured.load(), 1);
    // Needs no waiting: the second request was turned down at the call, while the first was still
    // measuring or had just ended.
    QCOMPARE(refused.load(), 1);
    // The expected value is measured with links skipped, the same rule the record's size follows.
    QCOMPARE(plain->size(), FileTree::size(plain->path(), FileTree::FileLinks::Skip));
    QVERIFY(plain->size() > 0);
    QVERIFY(plain->strSize() != QStringLiteral("..."));
}

// Builds the window once for the whole run and returns after the first listing has ended. As this
// is a plain helper, a failed check in it returns to listsBackupsWithTheirDetails, which then
// carries on.
void TestITunesModule::openModule()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(1100, 720);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_module = new RecoverFromiTunesViewController(m_window.get());
    QSignalSpy refreshed(m_module, &RecoverFromiTunesViewController::backupListRefreshed);
    layout->addWidget(m_module->view());
    m_window->show();
    // The window must really be on screen, because later tests click in it and ask whether parts
    // of it are visible.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(refreshed.wait(10000));
}

// Opens the module that the tests after it go on using, then compares what the table shows with
// the dates, versions and names written by initTestCase.
void TestITunesModule::listsBackupsWithTheirDetails()
{
    openModule();
    VXTableView *table = m_module->tableView();
    QCOMPARE(m_module->titleLabel()->text(), QStringLiteral("Please Select an iTunes Backup to Scan"));
    QVERIFY(!m_module->hasNoBackupView()->isVisible());
    // Four backups were made; the hidden folder and the folder without a manifest add no rows.
    QCOMPARE(table->numberOfRows(), 4);
    // Newest first; the first row is selected.
    const QStringList names {QStringLiteral("Work iPhone"), QStringLiteral("Anna's iPhone"),
        QStringLiteral("Broken iPad"), QStringLiteral("Old iPhone")};
    const QStringList models {QStringLiteral("iPhone 14 Pro (iOS 16.6)"),
        QStringLiteral("iPhone 13 Pro (iOS 17.4)"), QStringLiteral("iPad Air (4th generation) (iOS 15.7)"),
        QStringLiteral("iPhone 6 (iOS 9.3.5)")};
    const QList<QDateTime> dates {QDateTime(QDate(2024, 5, 2), QTime(7, 30, 12), Qt::UTC),
        QDateTime(QDate(2024, 3, 18), QTime(19, 42, 7), Qt::UTC),
        QDateTime(QDate(2023, 1, 5), QTime(12, 0, 0), Qt::UTC),
        QDateTime(QDate(2016, 8, 10), QTime(8, 15, 0), Qt::UTC)};
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(cellText(table, "backupName", row), names.at(row));
        // The fixtures carry UTC dates and the table shows local time, so the expected text is
        // converted too. The test then holds in whatever time zone it runs.
        QCOMPARE(cellText(table, "date", row),
            dates.at(row).toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
        if (row != 2) // the model name of the iPad comes from the table in use
            QCOMPARE(cellText(table, "iosVersion", row), models.at(row));
        else
            QVERIFY(cellText(table, "iosVersion", row).endsWith(QStringLiteral("(iOS 15.7)")));
        // Sorted newest first, the encrypted backup is in row 0, so the lock must show there and
        // in no other row.
        QCOMPARE(hasLock(table, row), row == 0);
        // Sizes arrive in the background.
        QTRY_VERIFY(cellText(table, "strSize", row) != QStringLiteral("..."));
        // Compared after the wait, when the record has its size. This shows that the cell was
        // updated with the record's own text and not just changed to something else.
        QCOMPARE(
            cellText(table, "strSize", row), m_module->backupFileManager()->entityAtIndex(row)->strSize());
    }
    QCOMPARE(table->selectedRow(), 0);
    QVERIFY(m_module->backupFileManager()->entityAtIndex(0)->isSelected());
    QVERIFY(m_module->nextButton()->isEnabled());
}

// Follows one encrypted backup through the sheet: wrong password, right password, progress,
// results screen, and back. The record keeps the path of its decrypted copy, which is what lets
// the second visit skip the password.
void TestITunesModule::encryptedBackupRoad()
{
    VXTableView *table = m_module->tableView();
    table->selectRowIndexes({rowNamed(m_module, QStringLiteral("Work iPhone"))}, false);
    click(m_module->nextButton());
    // The sheet is waited for because it opens only after the space check, which may first have to
    // measure the backup in the background.
    QTRY_VERIFY(visibleSheet<QKShakeWindow>(QStringLiteral("PasswordValidationWindowController")));
    QKShakeWindow *sheet = visibleSheet<QKShakeWindow>(QStringLiteral("PasswordValidationWindowController"));
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    auto *field = sheet->findChild<QLineEdit *>(QStringLiteral("passwordEnter"));
    auto *decrypt = sheet->findChild<QKColorButton *>(QStringLiteral("encrytPasswordBtn"));
    auto *error = sheet->findChild<QLabel *>(QStringLiteral("errorLabel"));
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    // With nothing typed there is nothing to check, so the button stays off until the field has
    // text.
    QVERIFY(!decrypt->isEnabled());

    // A wrong password: the sheet shakes, says so and takes another try.
    QSignalSpy shakes(sheet, &QKShakeWindow::shakeStarted);
    QTest::keyClicks(field, QStringLiteral("wrong password"));
    DisabledWatch fieldDisabled(field);
    click(decrypt);
    QVERIFY(fieldDisabled.seen());
    // The password is checked in the background, so the shake comes some time after the click.
    // Once it has been counted, the error text and the enabled field can be read without further
    // waiting.
    QTRY_COMPARE(shakes.count(), 1);
    QVERIFY(error->isVisible());
    QCOMPARE(error->text(), QStringLiteral("Wrong Password!"));
    QVERIFY(field->isEnabled());
    QVERIFY(m_module->dataDisplayViewController() == nullptr);
    // Typing hides the error line again.
    QTest::keyClicks(field, QString::fromUtf8(kPassword));
    // The right password was typed without clearing the field by hand. It is accepted below, so
    // the failed try must leave the field such that new typing replaces the old text.
    QVERIFY(!error->isVisible());

    // The right one: progress, then the results screen on the copy.
    QPointer<BackupDecryptManager> manager = m_module->backupDecryptManager();
    QVERIFY(manager);
    click(decrypt);
    // The password sheet gives way to the progress sheet, which ends full
    // before the results screen takes over.
    QTRY_VERIFY_WITH_TIMEOUT(m_module->hasEnterScanPage(), 30000);
    // Both outcomes are allowed: the password controller may be gone already, or still exist with
    // its sheet closed.
    QVERIFY(!manager->validationWindowController() || !manager->validationWindowController()->isSheetOpen());
    // The progress controller outlives its sheet, which is why its last state, full at 1.0 and
    // 100.0%, can still be read after the results screen has appeared.
    VXProgressWindowController *progress = manager->progressWindowController();
    QVERIFY(progress);
    QVERIFY(!progress->isSheetOpen());
    QCOMPARE(progress->titleLabel()->text(),
        QStringLiteral("Decrypting iTunes backup is in progress. This process will take some time."));
    const BackupFileEntityPtr record
        = m_module->backupFileManager()->entityAtIndex(rowNamed(m_module, QStringLiteral("Work iPhone")));
    const QString copy = record->decryptedPath();
    // The folder name is the UDID, a dash and the backup's date as digits. Only the start is
    // compared, so something may follow it.
    QVERIFY2(copy.startsWith(GlobalFunction::getDecryptedDir() + '/' + kEncryptedUdid
                 + QStringLiteral("-20240502073012")),
        qPrintable(copy));
    QVERIFY(QFileInfo::exists(copy + QStringLiteral("/Manifest.db")));
    QVERIFY(!iTunesBackUpDecrypt::shareManager()->isDescrypt(copy));
    QCOMPARE(progress->progressIndicator()->progressValue(), 1.0);
    QCOMPARE(progress->progressLabel()->text(), QStringLiteral("100.0%"));
    // The password is not kept, and never reached the log.
    QVERIFY(manager->password().isEmpty());
    // Log lines may still be waiting to be written, so they are flushed before the file is read.
    // Without this the searches below could look at an incomplete log.
    VXLog::shared()->flush();
    QFile log(VXLog::shared()->logPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // This line must be present for the next two checks to mean anything: an empty log, or one
    // from elsewhere, would also contain no password.
    QVERIFY(text.contains(">>> Decrypt success"));
    QVERIFY(!text.contains(kPassword));
    QVERIFY(!text.contains("wrong password"));

    DataDisplayViewController *screen = m_module->dataDisplayViewController();
    QCOMPARE(screen->backupPath(), copy);
    // Both conditions are needed, as the counts below are complete only when parsing has ended and
    // the screen has enabled its recover button.
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isParsing() && screen->recoverToComputerButton()->isEnabled(), 30000);
    QCOMPARE(shownCount(screen, IOSDataTypeContact), 7);
    // The screen counts one message more than the number passed to addMessages: 20 gives 21 here,
    // and 8 gives 9 for the old backup. Contacts are counted exactly as made.
    QCOMPARE(shownCount(screen, IOSDataTypeSMS), 21);

    // Back to the list; Next again scans the copy without asking.
    goBack(screen);
    QTRY_VERIFY(!m_module->hasEnterScanPage());
    click(m_module->nextButton());
    QTRY_VERIFY(m_module->hasEnterScanPage());
    // The record remembered its decrypted folder, so the scan opens that copy and no password
    // sheet appears.
    QVERIFY(!visibleSheet<QKShakeWindow>(QStringLiteral("PasswordValidationWindowController")));
    QCOMPARE(m_module->dataDisplayViewController()->backupPath(), copy);
    QTRY_VERIFY_WITH_TIMEOUT(!m_module->dataDisplayViewController()->isParsing(), 30000);
    goBack(m_module->dataDisplayViewController());
    QTRY_VERIFY(!m_module->hasEnterScanPage());
}

void TestITunesModule::oldBackupScans()
{
    // From the keyboard: the row chosen with the arrows, Return starts the scan.
    VXTableView *table = m_module->tableView();
    // The row above is selected first, so that one press of Down arrives at the wanted row. The
    // old backup is the last of four: row 2 is selected and Down leads to row 3.
    table->selectRowIndexes({rowNamed(m_module, QStringLiteral("Old iPhone")) - 1}, false);
    // Key presses act on the table only as the focused widget would receive them, so it takes the
    // focus before the arrow key is sent.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(table->selectedRow(), rowNamed(m_module, QStringLiteral("Old iPhone")));
    QTest::keyClick(table, Qt::Key_Return);
    QTRY_VERIFY(m_module->hasEnterScanPage());
    DataDisplayViewController *screen = m_module->dataDisplayViewController();
    // A backup that is not encrypted is scanned where it lies; no copy is made for it, unlike on
    // the encrypted road.
    QCOMPARE(screen->backupPath(), backupFolder() + '/' + kOldUdid);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isParsing() && screen->recoverToComputerButton()->isEnabled(), 30000);
    QCOMPARE(shownCount(screen, IOSDataTypeContact), 5);
    QCOMPARE(shownCount(screen, IOSDataTypeSMS), 9);
    goBack(screen);
    QTRY_VERIFY(!m_module->hasEnterScanPage());
}

// Takes the import action through three kinds of folder: a backup itself, a folder that holds
// backups, and one with neither. The testing hook stands in for the folder dialog and keeps its
// value until it is set again, so it is emptied after use.
void TestITunesModule::addedFolderAndPickedBackup()
{
    // A picked folder that is a backup opens at once, without being listed.
    RecoverFromiTunesViewController::setImportFolderForTesting(m_plainStaging);
    // Counted before the import, to show that opening a picked backup adds no row.
    const qint64 before = m_module->backupFileManager()->count();
    m_module->clickImportAction();
    QTRY_VERIFY(m_module->hasEnterScanPage());
    QCOMPARE(m_module->dataDisplayViewController()->backupPath(), m_plainStaging);
    QTRY_VERIFY_WITH_TIMEOUT(!m_module->dataDisplayViewController()->isParsing(), 30000);
    goBack(m_module->dataDisplayViewController());
    QTRY_VERIFY(!m_module->hasEnterScanPage());
    QCOMPARE(m_module->backupFileManager()->count(), before);

    // A picked folder holding backups joins the backup folders.
    const QString parent = QFileInfo(m_plainStaging).absolutePath();
    RecoverFromiTunesViewController::setImportFolderForTesting(parent);
    // The spy is created before the action, and each wait below looks for a further signal. One
    // spy therefore serves both the refresh after adding and the one after removing.
    QSignalSpy refreshed(m_module, &RecoverFromiTunesViewController::backupListRefreshed);
    m_module->clickImportAction();
    QVERIFY(refreshed.wait(10000));
    // The folder is stored in its cleaned form. The removal below passes the same form, so that it
    // names the stored entry.
    QCOMPARE(BackupFileManager::userBackupFolders(), QStringList {QDir::cleanPath(parent)});
    QCOMPARE(m_module->backupFileManager()->count(), before + 1);
    // Removed again by the user: gone from the list at the next refresh.
    BackupFileManager::removeUserBackupFolder(QDir::cleanPath(parent));
    // Removing the folder from the settings does not touch the list already shown; the row
    // disappears when the list is read again.
    click(m_module->refreshButton());
    QVERIFY(refreshed.wait(10000));
    QCOMPARE(m_module->backupFileManager()->count(), before);
    RecoverFromiTunesViewController::setImportFolderForTesting(QString());

    // A folder without backups says so.
    RecoverFromiTunesViewController::setImportFolderForTesting(
        backupFolder() + QStringLiteral("/not-a-backup"));
    // Shared because the box's answer writes to it later, from a callback that has its own copy of
    // the pointer.
    auto message = std::make_shared<QString>();
    answerNextBox(QStringLiteral("rightButton"), message);
    m_module->clickImportAction();
    QTRY_COMPARE(
        *message, QStringLiteral("No iTunes backups in the folder you have selected. Please choose again."));
    RecoverFromiTunesViewController::setImportFolderForTesting(QString());
}

// Walks the delete question through four endings: Return, Cancel, a confirmed move that fails, and
// one that works. Up to the last, the row and the folder must still be there. Anna's backup is
// gone afterwards, so later tests use the others.
void TestITunesModule::deleteMovesToTrash()
{
    const QString folder = backupFolder() + '/' + kPlainUdid;
    const qint64 row = rowNamed(m_module, QStringLiteral("Anna's iPhone"));
    QVERIFY(row >= 0);
    m_module->tableView()->selectRowIndexes({row}, false);
    const qint64 before = m_module->backupFileManager()->count();
    // Return alone answers Cancel, the default button.
    auto cancelIsDefault = std::make_shared<bool>(false);
    // The callback is set up before the click, because the question is modal and the click does
    // not return until it has been answered. For the same reason the result can be checked
    // directly after the click.
    whenModal([cancelIsDefault](QWidget *box) {
        auto *cancel = box->findChild<QKColorButton *>(QStringLiteral("leftButton"));
        *cancelIsDefault = cancel && cancel->isDefault();
        QTest::keyClick(box, Qt::Key_Return);
        // Should Return not end the box, it must not stay up.
        if (box->isVisible())
            QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
    });
    click(m_module->deleteButton());
    QVERIFY(*cancelIsDefault);
    QCOMPARE(m_module->backupFileManager()->count(), before);
    QVERIFY(QFileInfo::exists(folder));
    // Cancelled: nothing moves.
    answerNextBox(QStringLiteral("leftButton"));
    click(m_module->deleteButton());
    QCOMPARE(m_module->backupFileManager()->count(), before);
    QVERIFY(QFileInfo::exists(folder));
    // Confirmed, but the move fails: the row stays and the user hears why.
    TrashMove::setMoverForTesting([](const QString &, QString *reason) {
        *reason = QStringLiteral("(the disk refused)");
        return false;
    });
    // Two boxes follow one another here. This answers the question; the one for the failure box is
    // arranged after the click has returned, and it is found while the test waits below.
    answerNextBox(QStringLiteral("rightButton"));
    click(m_module->deleteButton());
    auto failure = std::make_shared<QString>();
    answerNextBox(QStringLiteral("rightButton"), failure);
    QTRY_VERIFY(!failure->isEmpty());
    // The real mover comes back only now. The move runs after the click has returned, so putting
    // it back earlier could let this attempt really move the folder.
    TrashMove::setMoverForTesting({});
    QCOMPARE(*failure, QStringLiteral("The backup could not be moved to the Trash. (the disk refused)"));
    QCOMPARE(m_module->backupFileManager()->count(), before);
    QVERIFY(rowNamed(m_module, QStringLiteral("Anna's iPhone")) >= 0);
    QVERIFY(QFileInfo::exists(folder));
    // Confirmed: the row goes once the folder is in the Trash.
    m_module->tableView()->selectRowIndexes({rowNamed(m_module, QStringLiteral("Anna's iPhone"))}, false);
    auto message = std::make_shared<QString>();
    answerNextBox(QStringLiteral("rightButton"), message);
    click(m_module->deleteButton());
    // The text is already there without waiting, since the question was opened and answered within
    // the click.
    QCOMPARE(*message, QStringLiteral("Move the backup \"Anna's iPhone\" to the Trash?"));
    // The row is removed when the background move reports success, not at the click, hence the
    // wait.
    QTRY_COMPARE(m_module->backupFileManager()->count(), before - 1);
    QCOMPARE(rowNamed(m_module, QStringLiteral("Anna's iPhone")), -1);
    QTRY_VERIFY(!QFileInfo::exists(folder));
    // The desktop Trash keeps two things for each item: the moved folder under files and a
    // description with the same name under info. Both are checked, because an item without its
    // description cannot be restored.
    QVERIFY(QFileInfo::exists(
        root() + QStringLiteral("/Trash/files/") + kPlainUdid + QStringLiteral("/Manifest.db")));
    QVERIFY(QFileInfo::exists(
        root() + QStringLiteral("/Trash/info/") + kPlainUdid + QStringLiteral(".trashinfo")));
}

// A refresh that reorders the list while a folder is being moved: the row
// removed is the moved backup's, wherever it now is.
void TestITunesModule::removalFindsItsRowAfterRefresh()
{
    const QString first = m_encrypted;
    const QString second = backupFolder() + '/' + kOldUdid;
    BackupFileManager list;
    list.setEntities({list.createEntityWithPath(first), list.createEntityWithPath(second)});
    QVERIFY(list.entityAtIndex(0) && list.entityAtIndex(1));
    // Reports success without moving anything, so the two fixture folders remain on disk for the
    // tests that follow.
    TrashMove::setMoverForTesting([](const QString &, QString *) { return true; });
    QObject context;
    auto removed = std::make_shared<int>(-1);
    list.removeEntityAtIndex(0, &context, [removed](bool ok, const QString &) { *removed = ok ? 1 : 0; });
    // Swaps the rows before the removal has answered. The records are created anew, so the moved
    // backup must be recognised by equality and not by its pointer. Row 0 now holds the other
    // backup, and removing by the old index would take the wrong one.
    list.setEntities({list.createEntityWithPath(second), list.createEntityWithPath(first)});
    QTRY_COMPARE(*removed, 1);
    TrashMove::setMoverForTesting({});
    QCOMPARE(list.count(), qint64(1));
    // What remains must be the backup that was not moved. A count of 1 alone would also fit the
    // wrong removal.
    QCOMPARE(list.entityAtIndex(0)->path(), list.createEntityWithPath(second)->path());
}

// A decryption stopped while it runs answers (no folder, -1) exactly once,
// removes the copy it started, and lets the next one start.
void TestITunesModule::stopAnswersOnceAndRemovesCopy()
{
    // A slow key derivation keeps the run going until it is stopped.
    const QString slow = root() + QStringLiteral("/slow/") + kEncryptedUdid;
    VaultEncryptor::Options options;
    // 40000000 iterations against the fixture's 1000 make the derivation 40000 times as long,
    // leaving ample time to act while it runs.
    options.passwordIterations = 40000000;
    options.iterations = 100;
    QVERIFY(VaultEncryptor::encryptBackup(m_plainStaging, slow, kPassword, options));

    BackupDecryptManager manager;
    QList<QPair<QString, qint64>> answers;
    manager.startDecryptInBackground(slow, kPassword, [&answers](const QString &folder, qint64 code) {
        answers.append({folder, code});
    });
    // The decryption starts in the background. Until it is running, the second start below would
    // not meet a busy decryptor and would test nothing.
    QTRY_VERIFY(iTunesBackUpDecrypt::shareManager()->isRunning());
    // A second start is refused while the first has not ended.
    QCOMPARE(
        iTunesBackUpDecrypt::shareManager()->startDescrpt(slow, root() + QStringLiteral("/other"), kPassword),
        -1);
    QVERIFY(!QFileInfo::exists(root() + QStringLiteral("/other")));
    // Listed while the run is going, so the folder begun for it is included, beside the copy that
    // encryptedBackupRoad left.
    const QStringList before
        = QDir(GlobalFunction::getDecryptedDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Closing asks the run to stop and does not wait for it; the answer comes through the event
    // loop afterwards.
    manager.close();
    QTRY_COMPARE(answers.size(), 1);
    QCOMPARE(answers.first().first, QString());
    QCOMPARE(answers.first().second, qint64(-1));
    // Waited for separately, because the answer can arrive before the worker has quite ended and
    // released the shared decryptor.
    QTRY_VERIFY(!iTunesBackUpDecrypt::shareManager()->isRunning());
    // The copy it made is gone; the earlier copy of the module stays.
    const QStringList after
        = QDir(GlobalFunction::getDecryptedDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QVERIFY(after.size() < before.size());
    QVERIFY(!after.isEmpty());
    // Gives a second answer, if one were queued, the chance to arrive before the count is checked
    // again.
    QCoreApplication::processEvents();
    QCOMPARE(answers.size(), 1);

    // The next run starts and ends normally.
    BackupDecryptManager next;
    QList<qint64> codes;
    QString folder;
    next.startDecryptInBackground(m_encrypted, kPassword, [&](const QString &f, qint64 code) {
        folder = f;
        codes.append(code);
    });
    QTRY_COMPARE_WITH_TIMEOUT(codes.size(), 1, 20000);
    QCOMPARE(codes.first(), qint64(0));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/Manifest.db")));
}

// Collects the cases turned away before any work begins. Most are checked without waiting, because
// the refusal is given during the call itself.
void TestITunesModule::refusals()
{
    // An identifier that is not a device UDID never names a folder.
    const QString odd = root() + QStringLiteral("/odd");
    QVERIFY(QDir().mkpath(odd));
    QVERIFY(QFile::copy(
        m_encrypted + QStringLiteral("/Manifest.plist"), odd + QStringLiteral("/Manifest.plist")));
    QVariantMap info;
    // As part of a path this text would climb two levels above the folder it is joined to. The
    // record still reports it unchanged; the decryption manager is the one that refuses it.
    info.insert(QStringLiteral("Unique Identifier"), QStringLiteral("../../escape"));
    info.insert(QStringLiteral("Last Backup Date"), QDateTime::currentDateTimeUtc());
    QVERIFY(PropertyList::writeFile(odd + QStringLiteral("/Info.plist"), info, PropertyList::Format::Xml));
    // The manager is a temporary that ends with this line, while the shared record lives on
    // without it.
    BackupFileEntityPtr entity = BackupFileManager().createEntityWithPath(odd);
    QVERIFY(entity && entity->isEncrypted());
    QCOMPARE(entity->identifier(), QStringLiteral("../../escape"));
    const QStringList before = QDir(GlobalFunction::getDecryptedDir() + QStringLiteral("/..")).entryList();
    BackupDecryptManager manager;
    QList<qint64> codes;
    manager.startDecrypt(entity, m_window.get(), [&codes](qint64 code) { codes.append(code); });
    // The answer has come before startDecrypt returns, and the password sheet was never created.
    QCOMPARE(codes, QList<qint64> {-1});
    QVERIFY(!manager.validationWindowController());
    QCOMPARE(QDir(GlobalFunction::getDecryptedDir() + QStringLiteral("/..")).entryList(), before);
    QVERIFY(BackupDecryptManager::isDeviceIdentifier(kOldUdid));
    QVERIFY(BackupDecryptManager::isDeviceIdentifier(kPlainUdid));
    // One digit short: the part after the dash has 15 hex digits here, where 16 are required.
    QVERIFY(!BackupDecryptManager::isDeviceIdentifier(QStringLiteral("00008110-001C2D3E4F50617")));

    // The wrapper's own refusals.
    iTunesBackUpDecrypt *wrapper = iTunesBackUpDecrypt::shareManager();
    QCOMPARE(wrapper->startDescrpt(
                 backupFolder() + QStringLiteral("/missing"), root() + QStringLiteral("/d1"), kPassword),
        -1);
    // A backup that is not encrypted gives 0, even with an empty password, as there is nothing to
    // decrypt. No destination folder is made for it either. The encrypted one with an empty
    // password below gives -1.
    QCOMPARE(wrapper->startDescrpt(m_plainStaging, root() + QStringLiteral("/d2"), QByteArray()), 0);
    QCOMPARE(wrapper->startDescrpt(m_encrypted, root() + QStringLiteral("/d3"), QByteArray()), -1);
    QVERIFY(!wrapper->isRunning());
    for (const char *name : {"/d1", "/d2", "/d3"})
        QVERIFY(!QFileInfo::exists(root() + QLatin1String(name)));
    // A deleted backup is refused without any window.
    entity = std::make_shared<BackupFileEntity>();
    // The record says it is encrypted but its folder does not exist, so the refusal comes from the
    // missing folder. The same manager is used again after its earlier refusal.
    entity->setPath(root() + QStringLiteral("/gone"));
    entity->setEncrypted(true);
    codes.clear();
    manager.startDecrypt(entity, m_window.get(), [&codes](qint64 code) { codes.append(code); });
    QCOMPARE(codes, QList<qint64> {-1});
}

// A start refused because another decryption has not ended says so, not
// "Wrong Password!"; a manager deleted while its worker measures the backup
// is never reached by the worker's answer.
void TestITunesModule::busyStartAndManagerGone()
{
    // A separate slow backup keeps the shared decryptor occupied for the first half of the test,
    // until first is closed.
    const QString slow = root() + QStringLiteral("/slow-busy/") + kEncryptedUdid;
    VaultEncryptor::Options options;
    options.passwordIterations = 40000000;
    options.iterations = 100;
    QVERIFY(VaultEncryptor::encryptBackup(m_plainStaging, slow, kPassword, options));
    BackupDecryptManager first;
    auto answers = std::make_shared<QList<qint64>>();
    first.startDecryptInBackground(
        slow, kPassword, [answers](const QString &, qint64 code) { answers->append(code); });
    QTRY_VERIFY(iTunesBackUpDecrypt::shareManager()->isRunning());

    const BackupFileEntityPtr entity = BackupFileManager().createEntityWithPath(m_encrypted);
    QVERIFY(entity);
    {
        // The block ends the second manager before the first is stopped, so the two halves of the
        // test do not mix.
        BackupDecryptManager second;
        second.startDecrypt(entity, m_window.get(), [](qint64) {});
        // The sheet opens although the decryptor is busy. The refusal comes when the password is
        // submitted, because only then is a run started.
        QTRY_VERIFY(visibleSheet<QKShakeWindow>(QStringLiteral("PasswordValidationWindowController")));
        QKShakeWindow *sheet
            = visibleSheet<QKShakeWindow>(QStringLiteral("PasswordValidationWindowController"));
        auto *field = sheet->findChild<QLineEdit *>(QStringLiteral("passwordEnter"));
        auto *decrypt = sheet->findChild<QKColorButton *>(QStringLiteral("encrytPasswordBtn"));
        auto *error = sheet->findChild<QLabel *>(QStringLiteral("errorLabel"));
        QTest::keyClicks(field, QString::fromUtf8(kPassword));
        click(decrypt);
        // Read directly after the click: a busy decryptor is noticed at once, without a background
        // check of the password.
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(),
            QStringLiteral("Another decryption is still ending. Please try again in a moment."));
        QVERIFY(field->isEnabled());
    }
    first.close();
    QTRY_COMPARE(answers->size(), 1);
    QTRY_VERIFY(!iTunesBackUpDecrypt::shareManager()->isRunning());

    // Gone while the worker measures: nothing opens, nothing answers.
    for (int i = 0; i < 20; ++i) {
        // The size is forgotten in each round, so every start has to measure again and the delete
        // can fall into that time. Twenty rounds let it meet the worker at different points.
        entity->setSize(0);
        entity->setLoadedSize(false);
        auto codes = std::make_shared<QList<qint64>>();
        auto *manager = new BackupDecryptManager;
        manager->startDecrypt(entity, m_window.get(), [codes](qint64 code) { codes->append(code); });
        delete manager;
        // The order matters: first the workers finish and queue whatever they have to say, then
        // the event loop delivers it. Checking earlier would miss an answer that came late.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(codes->isEmpty());
        QVERIFY(!visibleSheet<QKShakeWindow>(QStringLiteral("PasswordValidationWindowController")));
    }
}

// A run that skips a damaged file still ends done, and the manager says so.
void TestITunesModule::damagedFilesSkipped()
{
    const QString copy = root() + QStringLiteral("/damaged/") + kEncryptedUdid;
    QVERIFY(QDir().mkpath(copy));
    QStringList files;
    QDirIterator it(m_encrypted, QDir::Files, QDirIterator::Subdirectories);
    // Every file is copied to a folder of its own, because the shared encrypted backup must stay
    // whole for the tests after this one.
    while (it.hasNext())
        files << QDir(m_encrypted).relativeFilePath(it.next());
    QString damaged;
    for (const QString &file : std::as_const(files)) {
        QVERIFY(QDir().mkpath(QFileInfo(copy + u'/' + file).absolutePath()));
        QVERIFY(QFile::copy(m_encrypted + u'/' + file, copy + u'/' + file));
        // Takes the first file inside a subfolder, so the manifests at the top level remain
        // readable and the run can begin. More than 16 bytes are required so that something is
        // left to read: 17 bytes become 14 after the cut.
        if (damaged.isEmpty() && file.contains(u'/') && QFileInfo(copy + u'/' + file).size() > 16)
            damaged = copy + u'/' + file;
    }
    QVERIFY(!damaged.isEmpty());
    QVERIFY(QFile::resize(damaged, QFileInfo(damaged).size() - 3));

    BackupDecryptManager manager;
    QList<qint64> codes;
    manager.startDecryptInBackground(
        copy, kPassword, [&codes](const QString &, qint64 code) { codes.append(code); });
    QTRY_COMPARE_WITH_TIMEOUT(codes.size(), 1, 20000);
    // One damaged file does not turn the run into a failure: the code is still 0, and
    // skippedDamagedFiles is the way to learn of it.
    QCOMPARE(codes.first(), qint64(0));
    QVERIFY(manager.skippedDamagedFiles());

    // An undamaged backup: nothing skipped.
    codes.clear();
    manager.startDecryptInBackground(
        m_encrypted, kPassword, [&codes](const QString &, qint64 code) { codes.append(code); });
    QTRY_COMPARE_WITH_TIMEOUT(codes.size(), 1, 20000);
    QCOMPARE(codes.first(), qint64(0));
    // The same manager reported skipped files a moment ago, so a new run must start with that mark
    // cleared.
    QVERIFY(!manager.skippedDamagedFiles());
}

// A record measures its own size once, in the background.
void TestITunesModule::recordMeasuresItsSize()
{
    const BackupFileEntityPtr entity = BackupFileManager().createEntityWithPath(m_encrypted);
    QVERIFY(entity);
    // Size and both flags are put back to the unmeasured state. With either flag still set, the
    // first request would be refused and nothing measured.
    entity->setSize(0);
    entity->setLoadedSize(false);
    entity->setLoadingSize(false);
    auto yes = std::make_shared<std::atomic<int>>(0);
    auto no = std::make_shared<std::atomic<int>>(0);
    // True means that this request did the measuring, false that it was turned down. The counters
    // are shared pointers held by the callback, so a late answer still finds them.
    const auto count = [yes, no](bool measured) { ++*(measured ? yes : no); };
    entity->loadBackupSize(count);
    // Measuring or measured already: answered at once.
    entity->loadBackupSize(count);
    // Holds however fast the first measurement is: the second request is refused both while
    // measuring and when the size is known.
    QCOMPARE(no->load(), 1);
    QTRY_COMPARE(yes->load(), 1);
    QVERIFY(entity->loadedSize());
    QVERIFY(!entity->loadingSize());
    QCOMPARE(entity->size(), FileTree::size(m_encrypted, FileTree::FileLinks::Skip));
    QVERIFY(entity->size() > 0);
    entity->loadBackupSize(count);
    QCOMPARE(no->load(), 2);
    // A record that no shared pointer holds is not measured behind its back.
    BackupFileEntity loose;
    loose.setPath(m_encrypted);
    loose.loadBackupSize(count);
    // This record lives on the stack and could end before a background job did. It is refused at
    // once, and the count of real measurements stays at one.
    QCOMPARE(no->load(), 3);
    QCOMPARE(yes->load(), 1);
}

// The window road: refused without a window for a record it cannot decrypt;
// otherwise a password window of its own (wrong, then right password), and
// the copy in the record's decrypted folder.
void TestITunesModule::windowRoad()
{
    BackupDecryptManager manager;
    const BackupFileEntityPtr entity = BackupFileManager().createEntityWithPath(m_encrypted);
    QVERIFY(entity && entity->isEncrypted());
    const BackupFileEntityPtr plain
        = BackupFileManager().createEntityWithPath(backupFolder() + '/' + kOldUdid);
    QVERIFY(plain && !plain->isEncrypted());
    // Each refused record lacks one thing only: this one has a folder to write to but is not
    // encrypted, the other is encrypted but has no folder. Neither refusal can hide the other.
    plain->setDecryptedPath(root() + QStringLiteral("/window-plain"));
    ShowRecorder shown(QStringLiteral("PasswordValidationWindowController"));
    // No decrypted folder set, and an unencrypted backup: -1, no window.
    entity->setDecryptedPath(QString());
    // This road gives its code as the return value and not through a callback, so the refusal can
    // be compared directly.
    QCOMPARE(manager.startDecryptWithBackupEntity(entity), qint64(-1));
    QCOMPARE(manager.startDecryptWithBackupEntity(plain), qint64(-1));
    QCOMPARE(shown.shows, 0);
    QVERIFY(!QFileInfo::exists(root() + QStringLiteral("/window-plain")));

    const QString copy = root() + QStringLiteral("/window-road/") + kEncryptedUdid;
    // On this road the caller chooses the destination through the record; on the sheet road the
    // manager builds the name under the decrypted folder.
    entity->setDecryptedPath(copy);
    auto seen = std::make_shared<QStringList>();
    // The whole dialogue has to be prepared beforehand, because startDecryptWithBackupEntity does
    // not return while its window is open. What the callback sees is noted in a list and compared
    // once the call has ended.
    whenModal([seen](QWidget *window) {
        auto *field = window->findChild<QLineEdit *>(QStringLiteral("passwordEnter"));
        auto *decrypt = window->findChild<QKColorButton *>(QStringLiteral("encrytPasswordBtn"));
        auto *cancel = window->findChild<QKColorButton *>(QStringLiteral("cancelBtn"));
        auto *error = window->findChild<QLabel *>(QStringLiteral("errorLabel"));
        // If a control is missing, the window is closed. Leaving it open would keep the blocking
        // call from returning and hang the test.
        if (!field || !decrypt || !cancel || !error) {
            window->close();
            return;
        }
        *seen << window->objectName()
              << (window->windowModality() == Qt::ApplicationModal ? QStringLiteral("modal") : QString())
              << (cancel->isVisible() ? QStringLiteral("cancel shown") : QStringLiteral("no cancel"));
        QTest::keyClicks(field, QStringLiteral("wrong password"));
        QTest::mouseClick(decrypt, Qt::LeftButton);
        // The wrong password is checked in the background, so events are processed here until the
        // window is ready for another try. After 20 seconds the window is closed, and the shorter
        // list of notes then fails the comparison.
        if (!QTest::qWaitFor([&] { return error->isVisible() && field->isEnabled(); }, 20000)) {
            window->close();
            return;
        }
        *seen << error->text();
        // Empties the field so that the second try holds the right password and nothing else.
        field->clear();
        QTest::keyClicks(field, QString::fromUtf8(kPassword));
        QTest::mouseClick(decrypt, Qt::LeftButton);
    });
    // Returns after both tries are over, so the list of notes is complete on the next line.
    const qint64 code = manager.startDecryptWithBackupEntity(entity);
    QCOMPARE(*seen,
        (QStringList {QStringLiteral("PasswordValidationWindowController"), QStringLiteral("modal"),
            QStringLiteral("no cancel"), QStringLiteral("Wrong Password!")}));
    QCOMPARE(code, qint64(0));
    QCOMPARE(entity->decryptedPath(), copy);
    QVERIFY(QFileInfo::exists(copy + QStringLiteral("/Manifest.db")));
    QVERIFY(!iTunesBackUpDecrypt::shareManager()->isDescrypt(copy));
    QVERIFY(!iTunesBackUpDecrypt::shareManager()->isRunning());
    QVERIFY(manager.password().isEmpty());
}

void TestITunesModule::spaceRefusedBeforeAnythingIsWritten_data()
{
    QTest::addColumn<int>("road");
    // The enum goes through the table as an int, which Qt Test can store without the type being
    // registered.
    QTest::newRow("sheet") << int(SheetRoad);
    QTest::newRow("window") << int(WindowRoad);
    QTest::newRow("silent") << int(SilentRoad);
}

// Too little room for the backup: every road refuses before the password is
// asked for (checking it already decrypts), writes nothing, and the roads
// with windows say how much is needed.
void TestITunesModule::spaceRefusedBeforeAnythingIsWritten()
{
    QFETCH(int, road);
    // 1000 bytes are less than the fixture backup needs, so each road must refuse.
    GlobalFunction::setFreeSpaceOverrideForTesting(1000);
    // The guard restores the large value even when a failed check returns early; otherwise the
    // tests that follow would be refused as well.
    const auto restore = qScopeGuard([] { GlobalFunction::setFreeSpaceOverrideForTesting(1e12); });
    const QDir decrypted(GlobalFunction::getDecryptedDir());
    // Hidden entries are listed too, so a temporary file with a leading dot would also count as
    // something written.
    const auto filter = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden;
    const QStringList before = decrypted.entryList(filter);
    const BackupFileEntityPtr entity = BackupFileManager().createEntityWithPath(m_encrypted);
    QVERIFY(entity);
    const QString windowCopy = root() + QStringLiteral("/space-window/") + kEncryptedUdid;
    // The window road would write to this folder and the other two to one under the decrypted
    // folder, so the test looks in both places afterwards.
    entity->setDecryptedPath(windowCopy);
    ShowRecorder passwordShown(QStringLiteral("PasswordValidationWindowController"));
    auto message = std::make_shared<QString>();
    // The silent road is expected to open nothing, so no answer is prepared for it and its message
    // must stay empty.
    if (road != SilentRoad) {
        // The box is answered; a password window (the fault) is closed.
        whenModal([message](QWidget *window) {
            auto *field = window->findChild<KUILinkTextField *>(QStringLiteral("messageField"));
            auto *ok = window->findChild<QKColorButton *>(QStringLiteral("rightButton"));
            // A password window has no message field. It is closed here, so that a wrong order of
            // checks ends in a failed comparison and not in a test that never returns.
            if (!field || !ok) {
                window->close();
                return;
            }
            *message = field->stringValue();
            QTest::mouseClick(ok, Qt::LeftButton);
        });
    }
    BackupDecryptManager manager;
    QList<qint64> codes;
    // All three roads put their code into the same list: two through a callback and the window
    // road through its return value. The checks below are then the same for each.
    if (road == SheetRoad)
        manager.startDecrypt(entity, m_window.get(), [&codes](qint64 code) { codes.append(code); });
    else if (road == WindowRoad)
        codes.append(manager.startDecryptWithBackupEntity(entity));
    else
        manager.startDecryptInBackground(
            m_encrypted, kPassword, [&codes](const QString &, qint64 code) { codes.append(code); });
    QTRY_COMPARE_WITH_TIMEOUT(codes.size(), 1, 20000);
    QCOMPARE(codes.first(), qint64(-1));
    QCOMPARE(passwordShown.shows, 0);
    QVERIFY(manager.refusedForSpace());
    QTRY_VERIFY(!iTunesBackUpDecrypt::shareManager()->isRunning());
    // Compared with the listing taken before, which may hold copies from earlier tests; the folder
    // need not be empty, just unchanged.
    QCOMPARE(decrypted.entryList(filter), before);
    QVERIFY(!QFileInfo::exists(windowCopy));
    if (road == SilentRoad) {
        QVERIFY(message->isEmpty());
        return;
    }
    // The space check had to measure the record to know what is needed, so the size is set now and
    // the message can be compared with its text.
    QVERIFY(entity->size() > 0);
    QCOMPARE(*message,
        QStringLiteral("Insufficient disk space! iTunes backup decryption needs about %1, please release "
                       "the disk space and try again.")
            .arg(entity->strSize()));
}

void TestITunesModule::spaceCheckWaitsForTheRecordsMeasurement_data()
{
    QTest::addColumn<int>("road");
    QTest::addColumn<bool>("listGoes");
    QTest::addColumn<bool>("closed"); // the road is closed while it waits
    QTest::newRow("sheet") << int(SheetRoad) << false << false;
    QTest::newRow("window") << int(WindowRoad) << false << false;
    QTest::newRow("sheet, list gone") << int(SheetRoad) << true << false;
    QTest::newRow("window, list gone") << int(WindowRoad) << true << false;
    QTest::newRow("sheet, closed while waiting") << int(SheetRoad) << false << true;
}

// The list's measurement of a record is queued when its decryption starts:
// the space check waits for that one measurement (or, when the list goes
// and stops it, for the record's own) before the password is asked for,
// and measures nothing beside it. A road closed while it waits asks for no
// password afterwards.
void TestITunesModule::spaceCheckWaitsForTheRecordsMeasurement()
{
    QFETCH(int, road);
    QFETCH(bool, listGoes);
    QFETCH(bool, closed);
    const BackupFileEntityPtr entity = BackupFileManager().createEntityWithPath(m_encrypted);
    // The test depends on a record nobody has measured. With a known size, the space check would
    // have nothing to wait for.
    QVERIFY(entity && !entity->loadedSize() && entity->size() == 0);
    entity->setDecryptedPath(root() + QStringLiteral("/measured-window/") + kEncryptedUdid);
    DispatchQueue listQueue(QStringLiteral("list"), 1);
    QSemaphore gate;
    // The queue has a single worker, and this job holds it until the gate opens. The measurement
    // queued next therefore cannot start early, which fixes the order of events without sleeping.
    listQueue.async([&gate] { gate.acquire(); });
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto measured = std::make_shared<std::atomic<int>>(0);
    // Plays the part of the list: its own queue and a flag that tells the job to give up. The
    // counter rises only if this very measurement was carried out.
    entity->loadBackupSize(
        [measured](bool fresh) {
            if (fresh)
                ++*measured;
        },
        &listQueue, cancel);
    // The record counts as being measured from the moment it is queued, before any worker has
    // touched it.
    QVERIFY(entity->loadingSize());
    // Once the road has begun, the list's queue moves on (or the list goes).
    QTimer::singleShot(0, [&gate, cancel, listGoes] {
        // The timer fires only when the event loop runs, that is, after the road has started and
        // is waiting. The flag is set before the gate opens; the other way round, the job could
        // begin measuring before it saw that the list was gone.
        if (listGoes)
            *cancel = true;
        gate.release();
    });
    ShowRecorder shown(QStringLiteral("PasswordValidationWindowController"));
    bool measuredAtShow = false;
    // Notes the state at the moment the password window appears. Looked at later, the size would
    // be known in any case and would prove nothing about the order.
    shown.onShow = [&measuredAtShow, entity] { measuredAtShow = entity->loadedSize(); };

    BackupDecryptManager manager;
    QList<qint64> codes;
    if (closed) {
        manager.startDecrypt(entity, m_window.get(), [&codes](qint64 code) { codes.append(code); });
        manager.close();
        // Closing a waiting road answers -4 at once, which differs from the -1 given when the user
        // cancels.
        QCOMPARE(codes, QList<qint64> {-4});
        QTRY_VERIFY(entity->loadedSize());
        QVERIFY(listQueue.waitForDone(20000));
        // By now the measurement is done and the queue is empty. Events are processed once more so
        // that a continuation still waiting would open its window, or answer again, before the
        // checks.
        QCoreApplication::processEvents();
        QCOMPARE(shown.shows, 0);
        QCOMPARE(codes, QList<qint64> {-4});
        return;
    }
    if (road == SheetRoad) {
        manager.startDecrypt(entity, m_window.get(), [&codes](qint64 code) { codes.append(code); });
        QTRY_VERIFY(visibleSheet<QKShakeWindow>(QStringLiteral("PasswordValidationWindowController")));
        // Cancel in the sheet ends the road with -1, and closing the window on the other road
        // gives the same code.
        click(visibleSheet<QKShakeWindow>(QStringLiteral("PasswordValidationWindowController"))
                  ->findChild<QKColorButton *>(QStringLiteral("cancelBtn")));
    } else {
        whenModal([](QWidget *window) { window->close(); });
        // Blocks until the window is closed. The timer that opens the gate has to fire during this
        // call, so the road must keep processing events while it waits for the size.
        codes.append(manager.startDecryptWithBackupEntity(entity));
    }
    QTRY_COMPARE(codes, QList<qint64> {-1});
    QCOMPARE(shown.shows, 1);
    QVERIFY(measuredAtShow);
    QVERIFY(listQueue.waitForDone(20000));
    QCOMPARE(entity->size(), FileTree::size(m_encrypted, FileTree::FileLinks::Skip));
    // If the list went, its queued job gave up and counts 0, so the size came from the record's
    // own measurement. Otherwise the list's job was the one, and it counts 1.
    QCOMPARE(measured->load(), listGoes ? 0 : 1);
    QVERIFY(!entity->loadingSize());
}

// The list measures through the record: a list that goes while measuring
// leaves each record free to measure itself again, and no measurement
// starts twice.
void TestITunesModule::listGoneWhileMeasuring()
{
    QList<BackupFileEntityPtr> records;
    auto list = std::make_unique<BackupFileManager>();
    for (const QString &udid : {kEncryptedUdid, kOldUdid, kDamagedUdid}) {
        const BackupFileEntityPtr record = list->createEntityWithPath(backupFolder() + '/' + udid);
        QVERIFY(record);
        records.append(record);
        // No callback is given, because the list is about to go and the test looks at the record's
        // flags instead.
        list->loadBackupSize(record, nullptr);
    }
    // Destroys the list while its measurements may be waiting, running or done. The checks below
    // must hold in each of these cases.
    list.reset();
    for (const BackupFileEntityPtr &record : std::as_const(records)) {
        // Checked without waiting: once the list's destructor has returned, no record may still be
        // marked as being measured, or it would refuse to be measured again.
        QVERIFY(!record->loadingSize());
        auto answers = std::make_shared<std::atomic<int>>(0);
        // Either answer is counted. A record that was finished before the list went says no at
        // once; one that was interrupted measures now and says yes.
        record->loadBackupSize([answers](bool) { ++*answers; });
        QTRY_COMPARE(answers->load(), 1);
        QTRY_VERIFY(record->loadedSize() && !record->loadingSize());
        QCOMPARE(record->size(), FileTree::size(record->path(), FileTree::FileLinks::Skip));
    }
    // Measured by the record: the list does not measure again.
    BackupFileManager other;
    std::atomic<int> yes {0};
    std::atomic<int> no {0};
    other.loadBackupSize(records.first(), [&](bool measured) { ++(measured ? yes : no); });
    // The size belongs to the record and not to a list, so a second list finds it known and is
    // turned down immediately.
    QCOMPARE(no.load(), 1);
    QCOMPARE(yes.load(), 0);
}

// A record measured by someone else when its row shows (the decryption's
// space check): the list answers once, when that measurement ends, so the
// row does not keep "..." until the table reloads.
void TestITunesModule::listShowsASizeMeasuredElsewhere()
{
    BackupFileManager list;
    const BackupFileEntityPtr record = list.createEntityWithPath(backupFolder() + '/' + kOldUdid);
    QVERIFY(record && !record->loadedSize());
    DispatchQueue elsewhere(QStringLiteral("elsewhere"), 1);
    QSemaphore gate;
    elsewhere.async([&gate] { gate.acquire(); });
    // True says that a measurement was started. It sits behind the gate, so the record stays in
    // the measuring state while the list asks.
    QVERIFY(record->loadBackupSize(nullptr, &elsewhere));
    std::atomic<int> yes {0};
    std::atomic<int> no {0};
    // A row's cells ask one after another: one answer when the size is in.
    for (int cell = 0; cell < 3; ++cell)
        list.loadBackupSize(record, [&](bool measured) { ++(measured ? yes : no); });
    // Of the three requests, two were refused at once, and the remaining one is held back until
    // the other measurement ends. That makes 2 for no and, for now, 0 for yes.
    QCOMPARE(yes.load(), 0);
    QCOMPARE(no.load(), 2);
    gate.release();
    // The held request is answered although the list measured nothing itself. This answer is what
    // makes the row show its size.
    QTRY_COMPARE(yes.load(), 1);
    QCOMPARE(record->size(), FileTree::size(record->path(), FileTree::FileLinks::Skip));
    // Measured: the list does not answer again.
    list.loadBackupSize(record, [&](bool measured) { ++(measured ? yes : no); });
    QCOMPARE(no.load(), 3);
    QVERIFY(elsewhere.waitForDone(20000));
    // Checked once more after the other queue has run empty, so a second answer for the same
    // measurement would show up here.
    QCOMPARE(yes.load(), 1);
}

// Copies of one backup in three folders (two plain ones, byte for byte the
// same, and an encrypted one) share name, date and model: their rows read
// differently all the same, by the folder under the name and the lock, and
// each row's tool tip names its folder, size and encryption. Other rows stay
// one line high.
void TestITunesModule::lookAlikeBackupsToldApart()
{
    const QString udid = QStringLiteral("00008030-000A11112222333E");
    // One description serves all three copies, so name, date, model and version cannot tell them
    // apart.
    const SampleBackup::Device twin = device(QStringLiteral("Twin iPhone"), QStringLiteral("iPhone12,1"),
        QStringLiteral("16.2"), udid, QDateTime(QDate(2023, 6, 1), QTime(10, 0, 0), Qt::UTC));
    const QString local = backupFolder() + '/' + udid;
    const QString usb = root() + QStringLiteral("/usb-drive/Backup");
    const QString cloud = root() + QStringLiteral("/synced/Backup");
    makeBackup(local, twin, BackupFixture::Manifest::Db, 3, 5);
    const QString staging = root() + QStringLiteral("/twin-staging/") + udid;
    makeBackup(staging, twin, BackupFixture::Manifest::Db, 3, 5);
    QDirIterator files(local, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        // The part of the path after the source folder keeps its leading slash: Manifest.db in the
        // source becomes Manifest.db under the USB folder's UDID. Subfolders are carried over the
        // same way, and their directories are made first.
        const QString copy = usb + '/' + udid + file.mid(local.size());
        QVERIFY(QDir().mkpath(QFileInfo(copy).absolutePath()));
        QVERIFY(QFile::copy(file, copy));
    }
    VaultEncryptor::Options options;
    options.passwordIterations = 1000;
    options.iterations = 100;
    QVERIFY(VaultEncryptor::encryptBackup(staging, cloud + '/' + udid, kPassword, options));
    // The first copy lies in the default backup folder and is found anyway; these two calls make
    // the other two known to the module.
    QVERIFY(BackupFileManager::addUserBackupFolder(usb));
    QVERIFY(BackupFileManager::addUserBackupFolder(cloud));
    // Undoes the folders and the local copy even if a check returns early. The paths are cleaned
    // because that is the form in which they are stored. The table itself still shows the three
    // rows until its next refresh.
    const auto cleanup = qScopeGuard([&] {
        BackupFileManager::removeUserBackupFolder(QDir::cleanPath(usb));
        BackupFileManager::removeUserBackupFolder(QDir::cleanPath(cloud));
        QDir(local).removeRecursively();
    });
    // The refresh button belongs to the list page, so the previous tests must have come back from
    // the results screen.
    QVERIFY(!m_module->hasEnterScanPage());
    QSignalSpy refreshed(m_module, &RecoverFromiTunesViewController::backupListRefreshed);
    click(m_module->refreshButton());
    QVERIFY(refreshed.wait(10000));

    VXTableView *table = m_module->tableView();
    QList<qint64> twins;
    for (qint64 row = 0; row < table->numberOfRows(); ++row) {
        // The row is brought into view first, so that its cells can be read even if the list is
        // longer than the window.
        table->scrollRowToVisible(row);
        if (cellText(table, "backupName", row) == QStringLiteral("Twin iPhone"))
            twins.append(row);
        else
            QVERIFY2(textCell(table, "backupName", row)->cellDetailText().isEmpty(),
                qPrintable(cellText(table, "backupName", row)));
    }
    QCOMPARE(twins.size(), 3);
    // What a user reads in each row: every column, the second line as drawn,
    // and the lock.
    QStringList readings;
    // Keyed by the folder, because the three rows have the same date and the test does not rely on
    // their order.
    QHash<QString, QString> detailByFolder;
    for (qint64 row : std::as_const(twins)) {
        table->scrollRowToVisible(row);
        QTRY_VERIFY(cellText(table, "strSize", row) != QStringLiteral("..."));
        BackupTextCellView *name = textCell(table, "backupName", row);
        QVERIFY(name->isVisible());
        QVERIFY(!name->shownCellDetailText().isEmpty());
        // A row with a second line is 46 high, one without it 30, as the last check of this test
        // shows for the old backup.
        QCOMPARE(table->rectOfRow(row).height(), 46);
        QStringList reading;
        for (const char *column : {"backupName", "date", "iosVersion", "strSize"})
            reading << cellText(table, column, row);
        // The text as drawn is used for the reading, since a shortened line could look the same in
        // two rows even if the full texts differ.
        reading << name->shownCellDetailText() << (hasLock(table, row) ? QStringLiteral("lock") : QString());
        readings << reading.join(QLatin1Char('|'));
        const BackupFileEntityPtr entity = m_module->backupFileManager()->entityAtIndex(row);
        // The key is the folder that contains the backup, not the backup's own folder: that last
        // part is the same UDID in all three paths.
        detailByFolder.insert(QFileInfo(entity->path()).absolutePath(), name->cellDetailText());
        QCOMPARE(hasLock(table, row), entity->isEncrypted());
        // The tool tip over any cell of the row names the folder, the exact
        // size and the encryption.
        const QString tip
            = table->viewAtColumn(table->columnWithIdentifier(QStringLiteral("date")), row)->toolTip();
        QVERIFY2(tip.contains(QStringLiteral("Folder: ") + entity->path()), qPrintable(tip));
        // The tool tip is fetched anew at each try, because the exact size can reach it after the
        // first reading. The number is written with the locale's digit grouping, so the expected
        // text is made the same way.
        QTRY_VERIFY2(table->viewAtColumn(table->columnWithIdentifier(QStringLiteral("date")), row)
                         ->toolTip()
                         .contains(QLocale().toString(entity->size()) + QStringLiteral(" bytes")),
            qPrintable(tip));
        QVERIFY2(tip.endsWith(entity->isEncrypted() ? QStringLiteral("Encrypted backup")
                                                    : QStringLiteral("Not encrypted")),
            qPrintable(tip));
    }
    // A set drops duplicates, so three entries mean that no two rows read alike.
    QCOMPARE(QSet<QString>(readings.cbegin(), readings.cend()).size(), 3);
    // The two plain copies have the same size: only the place tells them
    // apart, named from where the paths part (their own folders share the
    // device's name).
    QCOMPARE(detailByFolder.value(QDir::cleanPath(backupFolder())), QStringLiteral("…/MobileSync/Backup"));
    QCOMPARE(detailByFolder.value(QDir::cleanPath(usb)), QStringLiteral("…/usb-drive/Backup"));
    QCOMPARE(detailByFolder.value(QDir::cleanPath(cloud)), QStringLiteral("…/synced/Backup"));
    // Other backups stay one line high.
    const qint64 old = rowNamed(m_module, QStringLiteral("Old iPhone"));
    QVERIFY(old >= 0);
    // The old backup has a name of its own and so gets no second line. This shows that the extra
    // height goes to single rows and not to the whole table.
    QCOMPARE(table->rectOfRow(old).height(), 30);
}

int main(int argc, char **argv)
{
    // Every folder of the user (data, settings, Trash, temporary root) lies
    // in a folder of the test's own, set before Qt reads them.
    QTemporaryDir home;
    // Without a private folder the tests would delete, decrypt and change settings in the user's
    // own folders, so the program ends before doing anything.
    if (!home.isValid())
        return 1;
    // Must come before QApplication is created. The folder object is declared first and so is
    // destroyed last, after the application and the test have let go of their files.
    usePrivateHome(home.path());
    QApplication app(argc, argv);
    // Resources linked in from a static library are not registered by themselves; this call does
    // it, and it has to happen before any window asks for a picture.
    Q_INIT_RESOURCE(kovamir_resources);
    // Declared after the application, so it is destroyed before it. The test still owns the
    // module's window then, and widgets must not outlive QApplication.
    TestITunesModule test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_itunesmodule.moc"
