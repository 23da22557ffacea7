// Screenshots of the backup module on sample backups made here, at the size
// the module has in the main window of the default size:
//   bench_itunes_module --screenshots DIR
// saves itunes-backups.png (the list with several backups, two of them
// copies of one backup in two folders), window-backups-alike.png (the same
// with the copy selected), itunes-password.png (the password sheet after a
// wrong password), itunes-decrypting.png (the decryption's progress),
// itunes-scan-finished.png (the results screen on the decrypted copy) and
// window-sample-photos.png (its photo grid).
// Every folder of the user lies in a temporary folder of its own.

#include "BackupFixture.h"
#include "PrivateHome.h"
#include "SampleBackup.h"

#include "iTunes/RecoverFromiTunesViewController.h"
#include "Results/DataDisplayViewController.h"
#include "Results/LeftDataViewController.h"
#include "Results/RightDetailViewController.h"
#include "ResultViews/GridThumbnailLoader.h"
#include "ResultViews/RightPhotosViewController.h"
#include "Backups/BackupDecryptManager.h"
#include "Backups/BackupFileManager.h"
#include "Backups/BackupTextCellView.h"
#include "AppUI/QKShakeWindow.h"
#include "AppUI/VXProgressWindowController.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/QKColorButton.h"

#include "Vaultopen/VaultEncryptor.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

// Used both to encrypt the sample and to fill in the password sheet; the two must agree or the
// decryption never starts.
const QByteArray kPassword = "sample-7f3k";

// Turns the event loop in short slices until the condition holds or the time is up. The condition
// is tested first, so one that already holds succeeds without handling events. It runs on the GUI
// thread, again and again, and should therefore be cheap and without side effects.
bool waitFor(const std::function<bool()> &condition, int msecs = 30000)
{
    QDeadlineTimer deadline(msecs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The scale multiplies the amount of content: 3 gives 120 contacts, 900 messages, 240 calls and
// 180 photos. Backups with the Mbdb manifest get no photos. The manifest kind is chosen before
// content is added, and the device is described last, in the folder that write() has filled.
void makeBackup(const QString &folder, const SampleBackup::Device &device, int scale, bool mbdb = false)
{
    BackupFixture fixture(folder, device.productVersion);
    if (mbdb)
        fixture.setManifest(BackupFixture::Manifest::Mbdb);
    SampleBackup::addContacts(fixture, 40 * scale);
    SampleBackup::addMessages(fixture, 300 * scale, 12);
    SampleBackup::addCalls(fixture, 80 * scale);
    if (!mbdb)
        SampleBackup::addPhotos(fixture, 60 * scale);
    fixture.write();
    SampleBackup::describeDevice(folder, device);
}

SampleBackup::Device device(
    const char *name, const char *type, const char *version, const char *udid, const QDateTime &date)
{
    SampleBackup::Device d;
    d.name = QString::fromUtf8(name);
    d.productType = QString::fromLatin1(type);
    d.productVersion = QString::fromLatin1(version);
    d.udid = QString::fromLatin1(udid);
    d.date = date;
    return d;
}

// The window with a sheet drawn where it shows.
QImage withSheet(QWidget *window, QWidget *sheet)
{
    // The sheet is a top-level window of its own, so grabbing the main window leaves it out and it
    // has to be painted in. It goes at the top, centred: a sheet 420 wide in a window of 1000
    // starts at 290. A null or hidden sheet leaves the plain window picture.
    QImage image = window->grab().toImage();
    if (sheet && sheet->isVisible()) {
        QPainter painter(&image);
        painter.fillRect(image.rect(), QColor(0, 0, 0, 40));
        const QPoint at((window->width() - sheet->width()) / 2, 0);
        painter.drawPixmap(at, sheet->grab());
    }
    return image;
}

// A copy of a backup folder, byte for byte.
bool copyFolder(const QString &from, const QString &to)
{
    // Cutting off the length of the source path keeps the leading slash of the rest, so /a/b/c/d
    // copied from /a/b adds /c/d to the target. The source must therefore be given without a
    // trailing slash. QFile::copy() does not overwrite, so an existing target file makes the copy
    // fail.
    QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString copy = to + file.mid(from.size());
        if (!QDir().mkpath(QFileInfo(copy).absolutePath()) || !QFile::copy(file, copy))
            return false;
    }
    return true;
}

// Every size shown.
bool sizesShown(RecoverFromiTunesViewController *module)
{
    // A cell that has not been built, or that still reads "...", counts as not ready. An empty
    // list would pass at once, which is why the caller waits for the expected number of backups
    // first.
    VXTableView *table = module->tableView();
    const int column = table->columnWithIdentifier(QStringLiteral("strSize"));
    for (qint64 i = 0; i < module->backupFileManager()->count(); ++i) {
        auto *cell = qobject_cast<BackupTextCellView *>(table->viewAtColumn(column, i));
        if (!cell || cell->cellText() == QStringLiteral("..."))
            return false;
    }
    return true;
}

// Chooses the photos in the results screen's type list, as a click would,
// and waits for the pictures in sight.
bool showPhotoGrid(DataDisplayViewController *screen)
{
    LeftDataViewController *types = screen->leftDataViewController();
    const qint64 row = types->indexForType(IOSDataTypePhoto);
    if (row < 0)
        return false;
    // Scrolled into sight before the cell is asked for, since the click needs a real widget; a
    // missing one ends the attempt.
    types->tableView()->scrollRowToVisible(row);
    QWidget *cell = types->tableView()->viewAtColumn(0, row);
    if (!cell)
        return false;
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, cell->height() / 2));
    RightDetailViewController *pane = screen->rightDetailViewController();
    // Asks for the grid anew on each round, because it may appear only after the click has been
    // handled. Items out of sight are ignored. At least one visible picture is required, or a grid
    // not yet laid out would pass as fully loaded.
    return waitFor([pane] {
        RightPhotosViewController *grid = pane->photosViewController();
        if (!grid || !grid->isViewLoaded() || !grid->view()->isVisible())
            return false;
        // Every picture in sight loaded.
        int shown = 0;
        for (const IOSBaseItemPtr &item : grid->totalGroupsArray()) {
            if (!grid->thumbnailLoader()->isItemVisible(item))
                continue;
            if (grid->thumbnailLoader()->cachedImage(item).isNull())
                return false;
            ++shown;
        }
        return shown > 0;
    });
}

// Finds a top-level window by its object name. Hidden windows are skipped, so a sheet counts only
// once it is showing.
QWidget *visibleNamed(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible())
            return w;
    }
    return nullptr;
}

// Walks the module through one whole session, each picture relying on the state the steps before
// it left. After a failure, ok makes the later waits and saves tied to it drop out by
// short-circuit, and the function returns 1. The folder dir must exist already, as nothing here
// creates it.
int screenshots(const QString &dir)
{
    // main() has set up the private home before this is asked for, so the location is taken after
    // that change.
    const QString backups = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/MobileSync/Backup");
    QDir().mkpath(backups);
    makeBackup(backups + QStringLiteral("/00008110-001C2D3E4F506172"),
        device("Anna's iPhone", "iPhone14,2", "17.4", "00008110-001C2D3E4F506172",
            QDateTime(QDate(2024, 3, 18), QTime(19, 42, 7), Qt::UTC)),
        3);
    makeBackup(backups + QStringLiteral("/00008030-0016452E0C38802E"),
        device("Lukas's iPad", "iPad13,1", "16.1", "00008030-0016452E0C38802E",
            QDateTime(QDate(2023, 11, 2), QTime(9, 5, 44), Qt::UTC)),
        1);
    makeBackup(backups + QStringLiteral("/5f2c8e0d9b7a6c4e3d2f1a0b9c8d7e6f5a4b3c2d"),
        device("Old iPhone", "iPhone7,2", "9.3.5", "5f2c8e0d9b7a6c4e3d2f1a0b9c8d7e6f5a4b3c2d",
            QDateTime(QDate(2016, 8, 10), QTime(8, 15, 0), Qt::UTC)),
        1, true);
    // A copy of Anna's backup on a drive the user added: same name, date and
    // model as the first.
    const QString drive = QDir::homePath() + QStringLiteral("/USB Drive/Backup");
    // The copy keeps its folder name and differs only in the parent folder, which is what the
    // later selection by path relies on.
    if (!copyFolder(backups + QStringLiteral("/00008110-001C2D3E4F506172"),
            drive + QStringLiteral("/00008110-001C2D3E4F506172")))
        return 1;
    // Registered before the module is created, so the first listing already includes this folder.
    BackupFileManager::addUserBackupFolder(drive);
    // The plain backup is made outside the folder the module lists, and only its encrypted result
    // is put there. Otherwise the same device would appear twice and the count below would not be
    // 5.
    const QString staging = QDir::tempPath() + QStringLiteral("/staging");
    makeBackup(staging,
        device("Work iPhone", "iPhone15,2", "16.6", "00008120-000A1B2C3D4E5F60",
            QDateTime(QDate(2024, 5, 2), QTime(7, 30, 12), Qt::UTC)),
        40);
    // Fewer rounds make deriving the key quicker, which shortens both the encryption here and the
    // two password attempts later.
    VaultEncryptor::Options options;
    options.passwordIterations = 2000;
    options.iterations = 100;
    if (!VaultEncryptor::encryptBackup(
            staging, backups + QStringLiteral("/00008120-000A1B2C3D4E5F60"), kPassword, options))
        return 1;
    GlobalFunction::setFreeSpaceOverrideForTesting(1e12);

    QWidget window;
    window.setObjectName(QStringLiteral("moduleWindow"));
    // The main window's default size less its title strip.
    window.resize(1000, 560 - 37);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *module = new RecoverFromiTunesViewController(&window);
    layout->addWidget(module->view());
    window.show();
    // Three backups made in place, the copy on the drive and the encrypted one make 5. Adding or
    // removing a sample means changing this number, or the wait runs out.
    bool ok
        = waitFor([module] { return !module->isRefreshing() && module->backupFileManager()->count() == 5; });
    ok = ok && waitFor([module] { return sizesShown(module); });
    QApplication::processEvents();
    ok = ok && window.grab().save(dir + QStringLiteral("/itunes-backups.png"));
    // The copy on the drive chosen: its folder reads white on the selection.
    for (qint64 i = 0; i < module->backupFileManager()->count(); ++i) {
        // Name, date and model are the same for both copies, so only the path can tell them apart.
        if (module->backupFileManager()->entityAtIndex(i)->path().startsWith(drive))
            module->tableView()->selectRowIndexes({i}, false);
    }
    ok = ok && waitFor([module] { return sizesShown(module); });
    QApplication::processEvents();
    ok = ok && window.grab().save(dir + QStringLiteral("/window-backups-alike.png"));
    // Row 0 holds the encrypted backup, dated 2 May 2024, ahead of the one from 18 March. It must
    // be selected again here, because the copy was chosen for the last picture.
    module->tableView()->selectRowIndexes({0}, false);
    QApplication::processEvents();

    // The encrypted backup is the newest: selected. A wrong password first.
    module->nextButton()->click();
    ok = ok && waitFor([] {
        return visibleNamed(QStringLiteral("PasswordValidationWindowController")) != nullptr;
    });
    auto *sheet
        = qobject_cast<QKShakeWindow *>(visibleNamed(QStringLiteral("PasswordValidationWindowController")));
    // Ends here even though other failures only clear ok, because the steps below use the sheet
    // without testing it.
    if (!sheet)
        return 1;
    // The children are found by object name, so these strings must match the names set in the
    // sheet, spelling included.
    auto *field = sheet->findChild<QLineEdit *>(QStringLiteral("passwordEnter"));
    auto *decrypt = sheet->findChild<QKColorButton *>(QStringLiteral("encrytPasswordBtn"));
    field->setText(QStringLiteral("summer2023"));
    decrypt->click();
    ok = ok
        && waitFor([sheet] { return sheet->findChild<QLabel *>(QStringLiteral("errorLabel"))->isVisible(); });
    // Waits for the shake to stop, so the sheet is not caught in motion. No animation object
    // counts as stopped.
    ok = ok && waitFor([sheet] {
        return !sheet->shakeAnimation() || sheet->shakeAnimation()->state() == QAbstractAnimation::Stopped;
    });
    QApplication::processEvents();
    ok = ok && withSheet(&window, sheet).save(dir + QStringLiteral("/itunes-password.png"));
    field->setText(QString::fromUtf8(kPassword));

    // The right one: the progress sheet, caught while it runs.
    decrypt->click();
    BackupDecryptManager *manager = module->backupDecryptManager();
    // A label other than 0.0% shows that progress has been reported at least once. The state is
    // brief and the decryption has to last long enough for a poll to see it, which the scale of 40
    // for this backup helps with. Missing it fails the run.
    bool caught = waitFor([manager] {
        VXProgressWindowController *progress = manager->progressWindowController();
        return progress && progress->isSheetOpen() && progress->window()->isVisible()
            && progress->progressLabel()->text() != QStringLiteral("0.0%");
    });
    if (caught)
        ok = ok
            && withSheet(&window, manager->progressWindowController()->window())
                   .save(dir + QStringLiteral("/itunes-decrypting.png"));
    ok = ok && caught;
    ok = ok && waitFor([module] { return module->hasEnterScanPage(); });
    // Entering the results screen is not enough: parsing must have ended and the recover button
    // must be enabled. This gets 60 seconds instead of the usual 30.
    ok = ok
        && waitFor(
            [module] {
                DataDisplayViewController *screen = module->dataDisplayViewController();
                return screen && !screen->isParsing() && screen->recoverToComputerButton()->isEnabled();
            },
            60000);
    QApplication::processEvents();
    ok = ok && window.grab().save(dir + QStringLiteral("/itunes-scan-finished.png"));
    // Runs only while ok holds, and the wait above has then found a results screen, so the pointer
    // passed is not null.
    ok = ok && showPhotoGrid(module->dataDisplayViewController());
    QApplication::processEvents();
    ok = ok && window.grab().save(dir + QStringLiteral("/window-sample-photos.png"));
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Declared before the application object, so it is destroyed after it, and the folder is
    // removed only once the application is gone.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // The home folder and the environment variable are set before QApplication is created, so code
    // that reads them at startup or later sees the private values.
    usePrivateHome(home.path());
    qputenv("KOVAMIR_TESTING", "1");
    QApplication app(argc, argv);
    // Registers the compiled-in resources by hand, which Qt needs when they come from a static
    // library.
    Q_INIT_RESOURCE(kovamir_resources);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Screenshots of the backup module."));
    parser.addHelpOption();
    const QCommandLineOption shots(
        QStringLiteral("screenshots"), QStringLiteral("Save screenshots into dir."), QStringLiteral("dir"));
    parser.addOption(shots);
    parser.process(app);
    if (!parser.isSet(shots))
        parser.showHelp(2);
    // Made absolute at once, so the target no longer depends on the working directory.
    const int code = screenshots(QFileInfo(parser.value(shots)).absoluteFilePath());
    QTextStream(stdout) << (code == 0 ? "saved the backup module's screenshots\n" : "screenshots failed\n");
    return code;
}
