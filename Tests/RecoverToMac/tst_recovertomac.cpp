// Recover to Computer: the export driver (folder names, space test, progress
// lines, results, cancel half-way) and the results screen's check states and
// export, driven as a user would on scanned fixture backups (offscreen).

#include "BackupFixture.h"
#include "ExportCheck.h"
#include "PipelineDoubles.h"
#include "RecoverFixture.h"
#include "SampleBackup.h"

#include "Results/AppDataTypeEntity.h"
#include "Results/DataDisplayViewController.h"
#include "Results/DataRecoveryWindowController.h"
#include "Results/LeftDataViewController.h"
#include "Results/RightDetailViewController.h"
#include "ResultViews/RightCheckCellView.h"
#include "ResultViews/RightListViewController.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/QKBaseTableCellView.h"
#include "Controls/QKCheckBoxBtn.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXProgress.h"
#include "DataManager/ExportPath.h"
#include "DataManager/IOSContactModel.h"
#include "DataManager/IOSDataManager.h"
#include "DataManager/IOSNoteModel.h"
#include "DataManager/IOSSocialModel.h"

#include "QKLibrary/VXTableView.h"
#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSBaseSingleItem.h"
#include "Sifterkit/IOSChatAttachmentItem.h"
#include "Sifterkit/IOSContactItem.h"
#include "Sifterkit/IOSNoteItem.h"
#include "Sifterkit/IOSPhotoItem.h"
#include "QKBaseLib/Helper.h"
#include "QKDataAnalysis/VXGALogManager.h"
#include "Foundation/DiskSpace.h"
#include "Foundation/StandardPaths.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

// Gives an empty array when the file cannot be opened, the same as for an empty file. The photo
// comparison therefore checks isFile() on each source before it hashes the content.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The window the driver's panel and sheet open on.
class Host : public QObject, public DataRecoveryWindowDelegate
{
    Q_OBJECT
public:
    Host()
    {
        window.resize(900, 600);
        window.show();
    }
    // Points into this object, so a Host has to outlive the driver it is set on. The tests declare
    // it first, and locals are destroyed in reverse order.
    QWidget *mainWindow() override { return &window; }
    QWidget window;
};

// What the driver's completion was called with.
struct Outcome
{
    int calls = 0;
    bool cancelled = false;
    qint64 result = -1;
    QString path;
    // The handler holds a pointer to this object, so the Outcome must neither move nor go away
    // while the driver may still call it. The second flag of the completion is not recorded.
    DataRecoveryWindowController::CompletedHandler handler()
    {
        return [this](bool c, bool, qint64 r, const QString &p) {
            ++calls;
            cancelled = c;
            result = r;
            path = p;
        };
    }
};

// A note model that holds its export at the first progress report until the
// test lets it go: the export is then surely half-way when the user cancels.
class GateNoteModel : public IOSNoteModel
{
public:
    // Wraps the progress handler and leaves the writing to the base class. The wait blocks
    // whatever thread reports progress, so the driver has to run the models away from the test's
    // thread; otherwise the test could never reach its release() call.
    void exportToLocal(const QString &path, quint64 type, const ProgressHandler &progressHandler,
        const CompletionHandler &completionHandler) override
    {
        IOSNoteModel::exportToLocal(
            path, type,
            [this, progressHandler](qint64 amount, qint64 total) {
                // exchange() returns the old value, so only the first report finds false and
                // waits; later ones pass straight through, and a single release() is enough for
                // the whole export. The flag is set before the wait, which lets the test see that
                // the model is held.
                if (!reached.exchange(true))
                    gate.acquire();
                return progressHandler(amount, total);
            },
            completionHandler);
    }
    std::atomic<bool> reached {false};
    QSemaphore gate;
};

std::shared_ptr<IOSNoteItem> note(const QString &title)
{
    auto n = std::make_shared<IOSNoteItem>();
    n->setTitle(title);
    n->setContents({title + QStringLiteral(" text")});
    n->setSelected(1);
    return n;
}

std::shared_ptr<IOSContactItem> contact(const QString &name)
{
    auto c = std::make_shared<IOSContactItem>();
    c->setDisplayName(name);
    c->setFirst(name);
    c->setSelected(1);
    return c;
}

QStringList htmlPagesBelow(const QString &root)
{
    QStringList pages;
    for (const QString &file : ExportCheck::filesBelow(root)) {
        if (file.endsWith(QStringLiteral(".html")))
            pages.append(file);
    }
    return pages;
}

// An empty label matches an event with any label. The recorder keeps what came in since it was
// last cleared, so a test that looks for an event clears it first, or an event from an earlier
// step could answer.
bool hasEvent(const QString &category, const QString &action, const QString &label = QString())
{
    for (const GAEvent &event : VXGALogManager::shared()->recordedEvents()) {
        if (event.category == category && event.action == action && (label.isEmpty() || event.label == label))
            return true;
    }
    return false;
}

// The owner stands first because members are built in the order of declaration and the screen's
// constructor takes its address. Destruction runs the other way, so the screen never outlives its
// owner.
struct Screen
{
    explicit Screen(DataDisplaySource source)
        : owner(source)
        , screen(&owner, nullptr)
    {
        screen.view()->resize(1000, 640);
    }
    TestOwner owner;
    DataDisplayViewController screen;
};

// Scrolls first, so the cell lies in the shown part of the table where a click can reach it. The
// cast gives null when there is no cell of this class, and callers check for that.
QKBaseTableCellView *rowCell(LeftDataViewController *list, IOSDataType type)
{
    const qint64 row = list->indexForType(type);
    list->tableView()->scrollRowToVisible(row);
    return qobject_cast<QKBaseTableCellView *>(list->tableView()->viewAtColumn(0, row));
}

// QVERIFY returns from the function it stands in, so it needs a void function and leaves only this
// helper. The test that called it is marked as failed but carries on with its next line.
void clickRowBox(LeftDataViewController *list, IOSDataType type)
{
    QKBaseTableCellView *cell = rowCell(list, type);
    QVERIFY(cell && cell->checkBox());
    QTest::mouseClick(cell->checkBox(), Qt::LeftButton);
}

// Reads the box on the screen and not the entity behind it, so a row that was not redrawn is
// noticed. The value -99 is none of the states 1, 0 and -1, so a missing cell can match no
// expected state.
qint64 shownRowState(LeftDataViewController *list, IOSDataType type)
{
    QKBaseTableCellView *cell = rowCell(list, type);
    return cell && cell->checkBox() ? cell->checkBox()->stateValue() : -99;
}

// Every item of the model, down to the messages of each conversation.
QList<int> flags(IOSBaseModel *model)
{
    // For a conversation its own flag comes first and then one for each message: a chat with three
    // messages adds four entries. Items of other classes give a null cast and add one.
    QList<int> all;
    for (const IOSBaseItemPtr &item : model->items()) {
        all.append(item->isSelected());
        if (const auto chat = item_cast<IOSBaseSessionItem>(item)) {
            for (const IOSBaseItemPtr &message : chat->contents())
                all.append(message->isSelected());
        }
    }
    return all;
}

// The button of the screen that reads text, as a user finds it.
QAbstractButton *buttonReading(QWidget *screen, const QString &text)
{
    // Hidden buttons are passed over, even when their text fits. isVisible() is also false below a
    // window that is not shown, so the screen must be on show before the search.
    for (QAbstractButton *button : screen->findChildren<QAbstractButton *>()) {
        if (button->isVisible() && button->text() == text)
            return button;
    }
    return nullptr;
}

bool allFlags(IOSBaseModel *model, int flag)
{
    const QList<int> all = flags(model);
    // std::all_of is true for an empty list, so a model without items is ruled out first. An item
    // at -1 fails the test for 1 and for 0 alike.
    return !all.isEmpty() && std::all_of(all.cbegin(), all.cend(), [flag](int f) { return f == flag; });
}

} // namespace

// ------------------------------------------------------------- the driver

class TestExportDriver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function and every data row, also after one that failed half-way, so a
    // pretended free space does not reach the next test.
    void cleanup() { DiskSpace::setOverrideForTesting(std::nullopt); }
    void folderNames();
    void folderThroughLinkRefused();
    void overallResult_data();
    void overallResult();
    void progressLines();
    void estimateHoldsAttachments();
    void cancelHalfWay();
    void tooSmallVolumeRefusedBeforeWriting_data();
    void tooSmallVolumeRefusedBeforeWriting();
    void unwritableFolderIsNamedSo();
    void panelOpensWhereLastExportWent();
    void panelCancelledEndsSilently();
};

void TestExportDriver::folderNames()
{
    // The one-digit parts (month 3, day 5, minute 7, second 9) show that the name pads with zeros:
    // 2024-03-05 14.07.09.
    const QDateTime at(QDate(2024, 3, 5), QTime(14, 7, 9));
    const QString name = DataRecoveryWindowController::exportFolderName(at);
    QCOMPARE(name, QStringLiteral("2024-03-05 14.07.09"));
    QVERIFY(!name.contains(':'));

    // Two exports in the same second get two new folders, both inside.
    QTemporaryDir box;
    QString error;
    const QString first = DataRecoveryWindowController::makeExportFolder(box.path(), at, &error);
    // The folder for this second exists by now, so the name has to be made unique. The checks
    // below allow any ending but want the time stamp at the front.
    const QString second = DataRecoveryWindowController::makeExportFolder(box.path(), at, &error);
    QVERIFY2(!first.isEmpty() && !second.isEmpty(), qPrintable(error));
    QVERIFY(first != second);
    QVERIFY(ExportPath::isInside(box.path(), first));
    QVERIFY(ExportPath::isInside(box.path(), second));
    QVERIFY(QFileInfo(second).fileName().startsWith(name));
    QVERIFY(QDir(first).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void TestExportDriver::folderThroughLinkRefused()
{
    // A link named like the application folder leads elsewhere: nothing is
    // made there.
    QTemporaryDir chosen, elsewhere;
    // The export goes into a folder named after the application inside the chosen one. Putting a
    // link at just that place shows whether the driver looks at what is there before it makes
    // anything below it.
    const QString app = QDir(chosen.path()).filePath(GlobalFunction::bundelName());
    QVERIFY(QFile::link(elsewhere.path(), app));
    QString error;
    QVERIFY(
        DataRecoveryWindowController::makeExportFolder(chosen.path(), QDateTime::currentDateTime(), &error)
            .isEmpty());
    QVERIFY(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    // A file is no folder to export into.
    QVERIFY(DataRecoveryWindowController::makeExportFolder(QString(), QDateTime::currentDateTime(), &error)
                .isEmpty());

    // The backup being read is never exported into: neither a folder inside
    // it, nor one reached through a link to it.
    QTemporaryDir box;
    const QString backup = QDir(box.path()).filePath(QStringLiteral("backup"));
    QVERIFY(QDir().mkpath(backup + QStringLiteral("/Snapshot")));
    QVERIFY(QFile::link(backup, QDir(box.path()).filePath(QStringLiteral("alias"))));
    // The backup itself, a folder below it, and a link beside it that leads to it. The link's path
    // does not start with the backup's path, so a comparison of the plain strings would let it
    // through.
    const QStringList insideBackup {
        backup, backup + QStringLiteral("/Snapshot"), QDir(box.path()).filePath(QStringLiteral("alias"))};
    for (const QString &inside : insideBackup) {
        // Cleared in each round, or the text from the round before would satisfy the check on the
        // message.
        error.clear();
        QVERIFY(DataRecoveryWindowController::makeExportFolder(
            inside, QDateTime::currentDateTime(), &error, backup)
                    .isEmpty());
        QVERIFY2(error.contains(QLatin1String("inside the backup")), qPrintable(error));
    }
    QCOMPARE(QDir(backup).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList {QStringLiteral("Snapshot")});
    QVERIFY(QDir(backup + QStringLiteral("/Snapshot"))
                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                .isEmpty());
    // Beside the backup is fine.
    QVERIFY(!DataRecoveryWindowController::makeExportFolder(
        box.path(), QDateTime::currentDateTime(), &error, backup)
                 .isEmpty());
}

void TestExportDriver::overallResult_data()
{
    QTest::addColumn<QList<qint64>>("results");
    QTest::addColumn<qint64>("overall");
    // All 2 gives 2, all 0 gives 0, and the mixed rows give 1. An empty list gives 0, so a run
    // without any result does not count as complete.
    QTest::newRow("2 2 2") << QList<qint64> {2, 2, 2} << qint64(2);
    QTest::newRow("0 0") << QList<qint64> {0, 0} << qint64(0);
    QTest::newRow("2 0") << QList<qint64> {2, 0} << qint64(1);
    QTest::newRow("1 2") << QList<qint64> {1, 2} << qint64(1);
    QTest::newRow("none") << QList<qint64> {} << qint64(0);
}

void TestExportDriver::overallResult()
{
    QFETCH(QList<qint64>, results);
    QFETCH(qint64, overall);
    QCOMPARE(DataRecoveryWindowController::overallResult(results), overall);
}

void TestExportDriver::progressLines()
{
    DataRecoveryWindowController driver;
    driver.window();
    // An empty list and no handler will do, since only the labels and the bar are looked at. The
    // call returns while the panel is still open; that is why the helper that cancels it can be
    // started afterwards here.
    driver.recoverToComputer({}, nullptr);
    // The panel is open; close it first.
    choosePanelFolder(QString());
    QTRY_VERIFY(!driver.progressManager()->isRunning());
    QCOMPARE(driver.numberProgressLabel()->text(), QStringLiteral("Process: calculating…"));
    QVERIFY(driver.radioLabel()->text().contains("Exporting:<"));
    QVERIFY(driver.radioLabel()->text().contains("0.00%"));
    // A total of 0 changes nothing; an amount above the total shows the total.
    driver.changeProgress(10, 0);
    QCOMPARE(driver.numberProgressLabel()->text(), QStringLiteral("Process: calculating…"));
    driver.changeProgress(5000, 2000);
    const QString total = QLocale::system().formattedDataSize(2000);
    QCOMPARE(driver.numberProgressLabel()->text(), total + " / " + total);
    // The bar never goes back and ignores steps below 0.001.
    driver.updateProgress(0.5, false);
    // From 0.5, a value of 0.3 would go back and is dropped; 0.5009 is only 0.0009 further and is
    // dropped too; 0.502 is 0.002 further, so it moves the bar and gives the text 50.2%.
    driver.updateProgress(0.3, false);
    QCOMPARE(driver.progressBar()->progressValue(), 0.5);
    driver.updateProgress(0.5009, false);
    QCOMPARE(driver.progressBar()->progressValue(), 0.5);
    driver.updateProgress(0.502, false);
    QCOMPARE(driver.progressBar()->progressValue(), 0.502);
    QVERIFY(driver.radioLabel()->text().contains("Exporting: <"));
    QVERIFY(driver.radioLabel()->text().contains("50.2%"));
    driver.updateProgress(0.7, true);
    QCOMPARE(driver.progressBar()->progressValue(), 1.0);
    QVERIFY(driver.radioLabel()->text().contains("100%"));
}

void TestExportDriver::estimateHoldsAttachments()
{
    // A conversation with a 3 MB picture: the estimate holds the picture,
    // where the model's own amount counts one conversation.
    QTemporaryDir box;
    const QString picture = box.filePath("IMG_1.jpg");
    {
        // The block ends before the estimate so that the file is closed and its 3,000,000 bytes
        // are written out when the size is asked for.
        QFile f(picture);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3'000'000, 'x'));
    }
    auto attachment = std::make_shared<IOSChatAttachmentItem>();
    attachment->setLocalPath(picture);
    auto message = std::make_shared<IOSBaseSingleItem>();
    message->setAttachment(attachment);
    message->setSelected(1);
    // Shares the picture but is not selected. Counting it as well would give at least 6,000,000
    // bytes, which the upper bound below rules out.
    auto unchosen = std::make_shared<IOSBaseSingleItem>();
    unchosen->setAttachment(attachment);
    auto chat = std::make_shared<IOSBaseSessionItem>();
    chat->setContents({message, unchosen});
    chat->setSelected(1);
    IOSSocialModel messages(IOSDataTypeSMS);
    messages.setItems({chat});
    QCOMPARE(messages.totalSize(), qint64(1));
    const qint64 bytes = DataRecoveryWindowController::estimatedExportBytes(&messages);
    QVERIFY2(bytes >= 3'000'000 && bytes < 6'000'000, qPrintable(QString::number(bytes)));

    // Contacts are written three times over.
    IOSContactModel contacts;
    contacts.setItems({contact("Ann")});
    const qint64 one = DataRecoveryWindowController::estimatedExportBytes(&contacts);
    // Both names have three letters, so the two contacts cost the same and the estimate must
    // double exactly, with no fixed part for the files.
    contacts.setItems({contact("Ann"), contact("Bob")});
    QCOMPARE(DataRecoveryWindowController::estimatedExportBytes(&contacts), 2 * one);
    QVERIFY(one >= 3);
}

void TestExportDriver::cancelHalfWay()
{
    Host host;
    WorkspaceLog workspace;
    QTemporaryDir chosen;
    GateNoteModel notes;
    notes.setItems({note("first"), note("second"), note("third")});
    IOSContactModel contacts;
    contacts.setItems({contact("Ann"), contact("Bob")});

    DataRecoveryWindowController driver;
    driver.setDelegate(&host);
    Outcome outcome;
    // The panel is answered from a timer, so the helper is started before the call and acts as
    // soon as the waits below run the event loop.
    choosePanelFolder(chosen.path());
    driver.recoverToComputer({&notes, &contacts}, outcome.handler());
    QTRY_VERIFY(driver.window()->isVisible());
    QVERIFY(driver.isSheetOpen());
    // From here on the export stands still inside the note model, so everything up to release()
    // happens with one model begun and the other not.
    QTRY_VERIFY(notes.reached.load());
    QVERIFY(driver.radioLabel()->text().contains("Exporting"));

    // The user presses Cancel and confirms (OK is the left button).
    auto question = std::make_shared<QString>();
    // The helper has to be waiting before the click: the click opens a modal question and comes
    // back only when that has been answered, which is why the text can be compared on the line
    // after it.
    answerNextBox(QStringLiteral("leftButton"), question);
    QTest::mouseClick(driver.cancelButton(), Qt::LeftButton);
    QCOMPARE(*question, QStringLiteral("Are you sure you want to cancel?"));
    // The window goes at once although the model is still held, so closing it cannot depend on the
    // export having stopped.
    QVERIFY(!driver.window()->isVisible());
    QVERIFY(driver.isCancelRecvToComputer());
    notes.gate.release();

    QTRY_COMPARE(outcome.calls, 1);
    QVERIFY(outcome.cancelled);
    QVERIFY(outcome.result != 2);
    QCOMPARE(outcome.path, driver.exportPath());
    // The note page holds the note at work, closed; contacts never began.
    const QStringList pages = htmlPagesBelow(outcome.path);
    QCOMPARE(pages.size(), 1);
    const ExportCheck::Page page = ExportCheck::Page::parseFile(outcome.path + "/" + pages.first());
    QVERIFY(page.ok());
    QVERIFY2(page.isClosed(), qPrintable(page.unbalancedTag()));
    QVERIFY(page.containsText("first"));
    QVERIFY(!page.containsText("second"));
    QVERIFY(!QDir(outcome.path + "/Contacts").exists());
    // Only the type that was begun and not finished is listed. The contacts were never started and
    // so do not appear.
    QCOMPARE(driver.incompleteTypes(), QList<IOSDataType> {IOSDataTypeNote});
    // Cancel leaves the last word to the caller: nothing opened, nothing shown.
    QVERIFY(workspace.opened().isEmpty());
}

void TestExportDriver::tooSmallVolumeRefusedBeforeWriting_data()
{
    QTest::addColumn<double>("freeBytes");
    QTest::addColumn<bool>("refused");
    // The notes need 6,000,000 bytes and a little for the rows. 102,000,000 free is refused
    // although that is far more, and 108,000,000 is accepted, so the driver wants about
    // 100,000,000 to stay free: 102 less 6 leaves 96, 108 less 6 leaves 102. An unreadable volume
    // (-1) counts as too small.
    QTest::newRow("too small for the pictures") << 100'000'000.0 + 2'000'000 << true;
    QTest::newRow("volume cannot be read") << -1.0 << true;
    QTest::newRow("room enough") << 100'000'000.0 + 8'000'000 << false;
}

void TestExportDriver::tooSmallVolumeRefusedBeforeWriting()
{
    QFETCH(double, freeBytes);
    QFETCH(bool, refused);
    Host host;
    QTemporaryDir box;
    const QString chosen = box.filePath("chosen");
    QDir().mkpath(chosen);
    // Three notes, each with a 2 MB attachment: 6 MB and the rows to write.
    IOSNoteModel notes;
    IOSItemList items;
    for (int i = 0; i < 3; ++i) {
        const QString file = box.filePath(QStringLiteral("scan%1.pdf").arg(i));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2'000'000, 'p'));
        f.close();
        auto attachment = std::make_shared<IOSAttachmentItem>();
        attachment->setLocalPath(file);
        attachment->setType(4);
        auto n = note(QStringLiteral("note %1").arg(i));
        n->setContents({QStringLiteral("text"), attachment});
        items.append(n);
    }
    notes.setItems(items);
    // The model's own amount counts notes. A space test built on it would take the export for 3
    // bytes and let the first row through.
    QCOMPARE(notes.totalSize(), qint64(3));
    DiskSpace::setOverrideForTesting(freeBytes);

    DataRecoveryWindowController driver;
    driver.setDelegate(&host);
    Outcome outcome;
    auto message = std::make_shared<QString>();
    choosePanelFolder(chosen);
    // Started only for the rows that bring a box. The helper waits up to 60 seconds, so without a
    // box to answer here it could take one that belongs to a later test.
    if (refused)
        answerNextBox(QStringLiteral("rightButton"), message);
    driver.recoverToComputer({&notes}, outcome.handler());
    if (refused) {
        QTRY_COMPARE(
            *message, QStringLiteral("Please change the save path for the insufficient disk space."));
        // Runs what is still queued, so a completion that came late would be counted before the
        // checks that nothing happened.
        QCoreApplication::processEvents();
        QCOMPARE(outcome.calls, 0);
        QVERIFY(!driver.window()->isVisible());
        // Nothing was written, not even the export folder.
        QVERIFY(QDir(chosen).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
        QVERIFY(!driver.progressManager()->isRunning());
    } else {
        QTRY_COMPARE(outcome.calls, 1);
        QCOMPARE(outcome.result, qint64(2));
        QVERIFY(outcome.path.startsWith(chosen + "/"));
    }
}

// A folder that takes no new file is said to be so, never taken for a full
// disk. As root, permission bits do not refuse: the folder is made immutable.
void TestExportDriver::unwritableFolderIsNamedSo()
{
    Host host;
    QTemporaryDir box;
    const QString chosen = box.filePath("locked");
    QDir().mkpath(chosen);
    QFile::setPermissions(chosen, QFile::ReadOwner | QFile::ExeOwner);
    bool immutable = false;
    QString reason;
    // After the change of permissions only a user whom they do not bind, such as root, can still
    // write. chattr is a Linux tool and may be absent or refused; execute() then returns something
    // other than 0 and the test is skipped.
    if (DataRecoveryWindowController::canWriteInto(chosen, &reason)) {
        immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), chosen}) == 0;
        if (!immutable)
            QSKIP("no way to make a folder this user cannot write");
    }
    // Created after the temporary folder, so it runs before that one is removed. The immutable
    // flag has to go first: while it is set, neither can the permissions be changed nor the folder
    // deleted.
    const auto unlock = qScopeGuard([&] {
        if (immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), chosen});
        QFile::setPermissions(chosen, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    IOSNoteModel notes;
    notes.setItems({note(QStringLiteral("a note"))});
    QCOMPARE(notes.totalSize(), qint64(1));
    DiskSpace::setOverrideForTesting(100'000'000'000.0);

    DataRecoveryWindowController driver;
    driver.setDelegate(&host);
    Outcome outcome;
    auto message = std::make_shared<QString>();
    choosePanelFolder(chosen);
    answerNextBox(QStringLiteral("rightButton"), message);
    driver.recoverToComputer({&notes}, outcome.handler());
    QTRY_VERIFY(!message->isEmpty());
    QVERIFY2(
        message->startsWith(QStringLiteral("The selected folder cannot be written.")), qPrintable(*message));
    QVERIFY(!message->contains(QStringLiteral("disk space")));
    QCoreApplication::processEvents();
    QCOMPARE(outcome.calls, 0);
    QVERIFY(!driver.progressManager()->isRunning());
}

// The folder panel opens where the last export went; a folder gone since
// gives the documents folder again (when there is one).
void TestExportDriver::panelOpensWhereLastExportWent()
{
    Host host;
    QTemporaryDir box;
    const QString chosen = box.filePath("exports here");
    QDir().mkpath(chosen);
    DiskSpace::setOverrideForTesting(100'000'000'000.0);
    IOSNoteModel notes;
    notes.setItems({note(QStringLiteral("a note"))});
    {
        // The block destroys this driver before the panel is looked at again, so the place has to
        // be remembered outside the driver.
        DataRecoveryWindowController driver;
        driver.setDelegate(&host);
        Outcome outcome;
        choosePanelFolder(chosen);
        driver.recoverToComputer({&notes}, outcome.handler());
        QTRY_COMPARE(outcome.calls, 1);
    }
    // Writes through a pointer instead of returning the path, because QTRY_VERIFY leaves with a
    // plain return and needs a void function. The string filled by the panel helper is shared,
    // since that helper runs from a timer and may outlast this call.
    auto openedAt = [&](QString *at) {
        auto seen = std::make_shared<QString>();
        whenPanel([seen](QFileDialog *panel) {
            *seen = panel->directory().absolutePath();
            panel->reject();
        });
        DataRecoveryWindowController driver;
        driver.setDelegate(&host);
        Outcome outcome;
        driver.recoverToComputer({&notes}, outcome.handler());
        QTRY_VERIFY(!seen->isEmpty());
        *at = *seen;
    };
    QString at;
    openedAt(&at);
    QCOMPARE(at, QDir(chosen).absolutePath());
    QVERIFY(QDir(chosen).removeRecursively());
    openedAt(&at);
    QVERIFY(at != QDir(chosen).absolutePath());
    if (QFileInfo(StandardPaths::documents()).isDir())
        QCOMPARE(at, QDir(StandardPaths::documents()).absolutePath());
}

void TestExportDriver::panelCancelledEndsSilently()
{
    Host host;
    IOSContactModel contacts;
    contacts.setItems({contact("Ann")});
    DataRecoveryWindowController driver;
    driver.setDelegate(&host);
    Outcome outcome;
    // An empty name makes the helper reject the panel. Unlike a cancel during the export, which
    // calls the handler with its cancelled flag set, leaving the panel calls nothing and sets no
    // export path.
    choosePanelFolder(QString());
    driver.recoverToComputer({&contacts}, outcome.handler());
    QTRY_VERIFY(!driver.progressManager()->isRunning());
    QCoreApplication::processEvents();
    QCOMPARE(outcome.calls, 0);
    QVERIFY(driver.exportPath().isEmpty());
}

// --------------------------------------------------------- the screen

class TestRecoverToMacScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup() { DiskSpace::setOverrideForTesting(std::nullopt); }
    void checkStatesFollow();
    void paneReportsToTheList();
    void checksFollowInThreePlaces();
    void nothingSelected();
    void exportAsAUser();
    void tooSmallVolume();

private:
    // A scanned screen of the fixture, finished and shown.
    std::unique_ptr<Screen> scanned();
    QTemporaryDir m_box;
    QString m_backup;
};

// Built once before the first test and shared by the later ones, whose numbers come from here: 7
// contacts and 40 photos, of which 38 appear under IOSDataTypePhoto and the other 2 under
// IOSDataTypePhotoVideo.
void TestRecoverToMacScreen::initTestCase()
{
    m_backup = m_box.filePath("backup");
    BackupFixture fixture(m_backup);
    SampleBackup::addContacts(fixture, 7);
    SampleBackup::addMessages(fixture, 30, 3);
    SampleBackup::addPhotos(fixture, 40);
    fixture.write();
}

// Returns null when the scan has not ended within 30 seconds. It cannot use QVERIFY itself because
// it returns a value, so each test checks the pointer first.
std::unique_ptr<Screen> TestRecoverToMacScreen::scanned()
{
    auto s = std::make_unique<Screen>(DataDisplaySourceITunes);
    s->screen.view()->show();
    s->screen.startParseWithBackupPath(m_backup);
    if (!QTest::qWaitFor([&s] { return s->owner.ends > 0; }, 30000))
        return nullptr;
    return s;
}

void TestRecoverToMacScreen::checkStatesFollow()
{
    std::unique_ptr<Screen> s = scanned();
    QVERIFY(s);
    LeftDataViewController *list = s->screen.leftDataViewController();
    IOSDataManager *manager = s->screen.dataManager();
    IOSBaseModel *contacts = manager->modelForType(IOSDataTypeContact);
    IOSBaseModel *messages = manager->modelForType(IOSDataTypeSMS);
    IOSBaseModel *photos = manager->modelForType(IOSDataTypePhoto);
    QVERIFY(list->hasNoDataSelected());

    // By type: the contacts row.
    clickRowBox(list, IOSDataTypeContact);
    QCOMPARE(list->entityForType(IOSDataTypeContact)->checkState, qint64(1));
    QVERIFY(allFlags(contacts, 1));
    QCOMPARE(contacts->selectedItems().size(), qint64(7));
    QCOMPARE(shownRowState(list, IOSDataTypeContact), qint64(1));
    // States are 1 for all, 0 for none and -1 for some. One type of several is chosen, so its row
    // shows 1 while the box for everything shows -1.
    QCOMPARE(list->selectAllCheckBox()->stateValue(), qint64(-1));
    QVERIFY(!list->hasNoDataSelected());
    QVERIFY(messages->selectedItems().isEmpty());

    // All: every row, every item, every message of every conversation.
    QTest::mouseClick(list->selectAllCheckBox(), Qt::LeftButton);
    QCOMPARE(list->selectAllCheckBox()->stateValue(), qint64(1));
    for (IOSDataType type : {IOSDataTypeContact, IOSDataTypeSMS, IOSDataTypePhoto, IOSDataTypePhotoVideo})
        QCOMPARE(shownRowState(list, type), qint64(1));
    QVERIFY(allFlags(messages, 1));
    QVERIFY(allFlags(photos, 1));
    // By group: the photo groups follow the row.
    for (const GroupItemPtr &group : photos->groupItems())
        QCOMPARE(group->state(), qint64(1));
    QCOMPARE(photos->selectedItems().size(), qint64(38));

    // Unchecking the messages row clears every conversation and message.
    clickRowBox(list, IOSDataTypeSMS);
    QVERIFY(allFlags(messages, 0));
    QVERIFY(messages->selectedItems().isEmpty());
    QCOMPARE(shownRowState(list, IOSDataTypeSMS), qint64(0));
    QCOMPARE(list->selectAllCheckBox()->stateValue(), qint64(-1));
    QVERIFY(allFlags(contacts, 1));

    // None.
    QTest::mouseClick(list->selectAllCheckBox(), Qt::LeftButton);
    // From the mixed state the first click goes from -1 to 1, as it did above; this second one
    // takes the box from 1 to 0.
    QTest::mouseClick(list->selectAllCheckBox(), Qt::LeftButton);
    QCOMPARE(list->selectAllCheckBox()->stateValue(), qint64(0));
    QVERIFY(allFlags(contacts, 0));
    QVERIFY(allFlags(photos, 0));
    QVERIFY(list->hasNoDataSelected());
}

void TestRecoverToMacScreen::paneReportsToTheList()
{
    std::unique_ptr<Screen> s = scanned();
    QVERIFY(s);
    LeftDataViewController *list = s->screen.leftDataViewController();
    // The user picks the contacts row; the pane then reports its checks.
    QKBaseTableCellView *cell = rowCell(list, IOSDataTypeContact);
    QVERIFY(cell);
    // A click in the middle of the cell, away from the check box, picks the row without checking
    // it. The pane may follow later, so the next line waits for it.
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, cell->height() / 2));
    QTRY_COMPARE(s->screen.currentDataTypeEntity(), list->entityForType(IOSDataTypeContact));
    QVERIFY(!s->screen.recoverToDeviceButton()->isHidden());

    // The pane's report is called directly, once for each of the three states. The row and the box
    // for everything must follow from the number alone, without an item having been clicked.
    s->screen.rightDetailViewSelectionDidChanged(-1);
    QCOMPARE(list->entityForType(IOSDataTypeContact)->checkState, qint64(-1));
    QCOMPARE(shownRowState(list, IOSDataTypeContact), qint64(-1));
    QCOMPARE(list->selectAllCheckBox()->stateValue(), qint64(-1));
    QVERIFY(!list->hasNoDataSelected());
    s->screen.rightDetailViewSelectionDidChanged(1);
    QCOMPARE(shownRowState(list, IOSDataTypeContact), qint64(1));
    s->screen.rightDetailViewSelectionDidChanged(0);
    QCOMPARE(shownRowState(list, IOSDataTypeContact), qint64(0));
    QVERIFY(list->hasNoDataSelected());

    // Photos hide Recover to Device.
    cell = rowCell(list, IOSDataTypePhoto);
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, cell->height() / 2));
    QTRY_COMPARE(s->screen.currentDataTypeEntity(), list->entityForType(IOSDataTypePhoto));
    QVERIFY(s->screen.recoverToDeviceButton()->isHidden());
}

void TestRecoverToMacScreen::checksFollowInThreePlaces()
{
    // The item list, the type's row and Select All show one state.
    std::unique_ptr<Screen> s = scanned();
    QVERIFY(s);
    LeftDataViewController *types = s->screen.leftDataViewController();
    QKBaseTableCellView *row = rowCell(types, IOSDataTypeContact);
    QVERIFY(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    QTRY_COMPARE(s->screen.currentDataTypeEntity(), types->entityForType(IOSDataTypeContact));
    RightListViewController *items = s->screen.rightDetailViewController()->listViewController();
    // The list may be filled some time after the row was picked, so this waits for its 7 rows;
    // before that there may be no controller or no cell to click.
    QTRY_VERIFY(items && items->tableView()->numberOfRows() == 7);
    IOSBaseModel *contacts = s->screen.dataManager()->modelForType(IOSDataTypeContact);

    // One item checked in the list.
    VXTableView *table = items->tableView();
    table->scrollRowToVisible(2);
    // Finds the column by its identifier, which still holds when the order of the columns changes.
    // Row 2 is the third of the 7 contacts, so checking it leaves a partial state in all three
    // places.
    auto *cell
        = qobject_cast<RightCheckCellView *>(table->viewAtColumn(table->columnWithIdentifier("selected"), 2));
    QVERIFY(cell);
    QTest::mouseClick(cell->checkButton(), Qt::LeftButton);
    QCOMPARE(contacts->selectedItems().size(), qint64(1));
    QCOMPARE(items->checkAllBtn()->stateValue(), qint64(-1));
    QCOMPARE(shownRowState(types, IOSDataTypeContact), qint64(-1));
    QCOMPARE(types->selectAllCheckBox()->stateValue(), qint64(-1));

    // The list's check-all box: every contact.
    QTest::mouseClick(items->checkAllBtn(), Qt::LeftButton);
    QCOMPARE(contacts->selectedItems().size(), qint64(7));
    QCOMPARE(shownRowState(types, IOSDataTypeContact), qint64(1));

    // The type's row off: the list follows.
    clickRowBox(types, IOSDataTypeContact);
    QCOMPARE(contacts->selectedItems().size(), qint64(0));
    QCOMPARE(items->checkAllBtn()->stateValue(), qint64(0));
    QCOMPARE(types->selectAllCheckBox()->stateValue(), qint64(0));

    // Select All on: the list and the row follow.
    QTest::mouseClick(types->selectAllCheckBox(), Qt::LeftButton);
    QCOMPARE(items->checkAllBtn()->stateValue(), qint64(1));
    QCOMPARE(shownRowState(types, IOSDataTypeContact), qint64(1));
    QCOMPARE(contacts->selectedItems().size(), qint64(7));
}

void TestRecoverToMacScreen::nothingSelected()
{
    std::unique_ptr<Screen> s = scanned();
    QVERIFY(s);
    // The scan may already have left events, and only those of the click are wanted.
    VXGALogManager::shared()->clearRecordedEvents();
    auto message = std::make_shared<QString>();
    answerNextBox(QStringLiteral("rightButton"), message);
    // The click returns only once the box has been answered, so the message can be compared right
    // after it.
    QTest::mouseClick(s->screen.recoverToComputerButton(), Qt::LeftButton);
    QCOMPARE(*message, QStringLiteral("Please select the data you want to recover."));
    QVERIFY(!s->screen.dataRecoveryWindowController());
    QVERIFY(hasEvent("RecoverFromiTunes", "iTunesClickRecover"));
    QVERIFY(!hasEvent("RecoveryRate", "StartRecoveryPC"));
}

void TestRecoverToMacScreen::exportAsAUser()
{
    std::unique_ptr<Screen> s = scanned();
    QVERIFY(s);
    WorkspaceLog workspace;
    VXGALogManager::shared()->clearRecordedEvents();
    LeftDataViewController *list = s->screen.leftDataViewController();
    IOSDataManager *manager = s->screen.dataManager();
    QTest::mouseClick(list->selectAllCheckBox(), Qt::LeftButton);

    const QString chosen = m_box.filePath("export-user");
    QDir().mkpath(chosen);
    auto done = std::make_shared<QString>();
    choosePanelFolder(chosen);
    // The button names this computer, not another platform's.
    QAbstractButton *recover = buttonReading(s->screen.view(), QStringLiteral("Recover to Computer"));
    QVERIFY(recover);
    QCOMPARE(recover, s->screen.recoverToComputerButton());
    QTest::mouseClick(recover, Qt::LeftButton);
    // The sheet shows while the models write; the box ends it.
    auto icon = std::make_shared<qint64>(-1);
    // Can be started after the click, because the click returns while the export is still to be
    // finished and the box comes only at its end.
    answerNextBox(QStringLiteral("rightButton"), done, icon);
    QTRY_VERIFY_WITH_TIMEOUT(done->startsWith(QStringLiteral("Recovery completed successfully!\n")), 30000);
    QCOMPARE(*icon, qint64(2)); // the success icon
    DataRecoveryWindowController *driver = s->screen.dataRecoveryWindowController();
    QVERIFY(driver);
    QVERIFY(!driver->window()->isVisible());
    QCOMPARE(driver->window()->findChild<QLabel *>(QStringLiteral("titleLabel"))->text(),
        QStringLiteral("Recover to Computer"));
    QCOMPARE(driver->window()->windowTitle(), QStringLiteral("Recover to Computer"));
    const QString path = driver->exportPath();
    // The box says where the files went.
    QVERIFY2(done->endsWith(QStringLiteral("The files were saved in: ") + path), qPrintable(*done));
    QVERIFY(path.startsWith(chosen + "/"));
    QVERIFY(!QFileInfo(path).fileName().contains(':'));
    // The right button of this box is the one that opens the folder. The request may follow after
    // the box has closed, so it is waited for; a list of exactly one entry also shows that nothing
    // else was opened.
    QTRY_COMPARE(workspace.opened(), QStringList {"file:" + path});

    // Pages: parsed, closed, every link inside the export.
    const QStringList pages = htmlPagesBelow(path);
    QVERIFY2(pages.size() >= 2, qPrintable(pages.join(", ")));
    for (const QString &file : pages) {
        const ExportCheck::Page page = ExportCheck::Page::parseFile(path + "/" + file);
        QVERIFY2(page.ok() && page.isClosed(), qPrintable(file));
        QVERIFY2(page.missingReferences().isEmpty(),
            qPrintable(file + ": " + page.missingReferences().join(", ")));
    }
    QStringList cards;
    for (const QString &file : ExportCheck::filesBelow(path)) {
        if (file.endsWith(".vcf"))
            cards.append(file);
    }
    QCOMPARE(cards.size(), 7);

    // Copied files: the photos' bytes, each one, byte for byte.
    QList<QByteArray> sources, copies;
    for (IOSDataType type : {IOSDataTypePhoto, IOSDataTypePhotoVideo}) {
        for (const IOSBaseItemPtr &item : manager->modelForType(type)->selectedItems()) {
            const auto photo = item_cast<IOSPhotoItem>(item);
            QVERIFY(photo && QFileInfo(photo->localPath()).isFile());
            sources.append(
                QCryptographicHash::hash(readFile(photo->localPath()), QCryptographicHash::Sha256));
        }
    }
    for (const QString &file : ExportCheck::filesBelow(path)) {
        const QString lower = file.toLower();
        // Pictures below an HTML folder are left out, so that each selected photo is met once, in
        // the place it was copied to. The endings are compared in lower case because they may be
        // written either way.
        if (!file.contains("/HTML/")
            && (lower.endsWith(".jpg") || lower.endsWith(".jpeg") || lower.endsWith(".mov")
                || lower.endsWith(".heic") || lower.endsWith(".png") || lower.endsWith(".mp4")))
            copies.append(QCryptographicHash::hash(readFile(path + "/" + file), QCryptographicHash::Sha256));
    }
    // The files are listed in the order of the folders and not of the models, and their names are
    // not compared. Sorting the hashes matches the contents alone, and a photo copied twice or
    // left out still shows.
    std::sort(sources.begin(), sources.end());
    std::sort(copies.begin(), copies.end());
    QCOMPARE(copies.size(), 40);
    QCOMPARE(copies, sources);

    // What the user chose, reported.
    QVERIFY(hasEvent("DataType", "DataTypeFromiTunesRecover", "Contact"));
    QVERIFY(hasEvent("DataType", "DataTypeFromiTunesRecover", "Messages"));
    QVERIFY(hasEvent("RecoverProportion", "Contact", "RecoverToPC001"));
    QVERIFY(hasEvent("RecoveryRate", "StartRecoveryPC"));
    QVERIFY(hasEvent("RecoveryRate", "RecoveryPCSuccess"));
}

void TestRecoverToMacScreen::tooSmallVolume()
{
    std::unique_ptr<Screen> s = scanned();
    QVERIFY(s);
    WorkspaceLog workspace;
    LeftDataViewController *list = s->screen.leftDataViewController();
    QTest::mouseClick(list->selectAllCheckBox(), Qt::LeftButton);
    // 50,000,000 bytes lie below the 100,000,000 or so that the driver keeps free, so the volume
    // is refused whatever the size of the selection.
    DiskSpace::setOverrideForTesting(50'000'000);
    const QString chosen = m_box.filePath("export-small");
    QDir().mkpath(chosen);
    auto message = std::make_shared<QString>();
    choosePanelFolder(chosen);
    answerNextBox(QStringLiteral("rightButton"), message);
    QTest::mouseClick(s->screen.recoverToComputerButton(), Qt::LeftButton);
    QTRY_COMPARE(*message, QStringLiteral("Please change the save path for the insufficient disk space."));
    QCoreApplication::processEvents();
    QVERIFY(QDir(chosen).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    QVERIFY(workspace.opened().isEmpty());
    QVERIFY(!s->screen.dataRecoveryWindowController()->window()->isVisible());
}

// --------------------------------------------------- usage and outcome

namespace {

// A finished screen whose models hold the given items (no scan).
std::unique_ptr<Screen> filledScreen(
    DataDisplaySource source, const QList<std::pair<IOSDataType, IOSItemList>> &data)
{
    auto s = std::make_unique<Screen>(source);
    s->screen.view()->show();
    // Stands in for a scan, in this order: the parser is set up, the models are filled and the
    // list is told each count, and the end of the parsing comes last.
    s->screen.setupDataParser(BackupCategoryAll);
    IOSDataManager *manager = s->screen.dataManager();
    for (const auto &[type, items] : data) {
        manager->modelForType(type)->setItems(items);
        s->screen.leftDataViewController()->updateDataCount(items.size(), type);
    }
    s->screen.handleParseFinished();
    return s;
}

IOSItemList contactsList(int n, bool chosen)
{
    IOSItemList list;
    for (int i = 0; i < n; ++i) {
        auto c = contact(QStringLiteral("Person %1").arg(i));
        // contact() has already set the flag, so it is written in both cases; otherwise chosen =
        // false would have no effect.
        c->setSelected(chosen ? 1 : 0);
        list.append(c);
    }
    return list;
}

IOSItemList chatsList(int n, bool chosen)
{
    IOSItemList list;
    for (int i = 0; i < n; ++i) {
        auto message = std::make_shared<IOSBaseSingleItem>();
        message->setText(QStringLiteral("hello %1").arg(i));
        message->setSelected(chosen ? 1 : 0);
        auto chat = std::make_shared<IOSBaseSessionItem>();
        chat->setName(QStringLiteral("Chat %1").arg(i));
        chat->setContents({message});
        chat->setSelected(chosen ? 1 : 0);
        list.append(chat);
    }
    return list;
}

IOSItemList photosList(int n, const QString &folder, bool chosen)
{
    IOSItemList list;
    for (int i = 0; i < n; ++i) {
        auto photo = std::make_shared<IOSPhotoItem>();
        photo->setName(QStringLiteral("IMG_%1.JPG").arg(i));
        // The tests make no file under this name. A chosen photo therefore has a size but nothing
        // to copy, which is how partlyWrittenSaysWhich() gets its missing files.
        photo->setLocalPath(folder + QStringLiteral("/gone-%1.jpg").arg(i));
        photo->setSize(1000);
        photo->setSelected(chosen ? 1 : 0);
        list.append(photo);
    }
    return list;
}

// Turns each event into one line, so a test can compare what was sent and its order at once. An
// event without a label gives "category/action", one with an empty label gives the same with a
// slash at the end. A core event joins its labels with a bar, as in "[Contact(2)|PC]".
QStringList eventLines()
{
    QStringList lines;
    for (const GAEvent &event : VXGALogManager::shared()->recordedEvents()) {
        if (event.kind == GAEvent::CoreFunc)
            lines.append(
                QStringLiteral("core %1/%2 %3 [%4]")
                    .arg(event.category, event.action, event.text2, event.labels.join(QLatin1Char('|'))));
        else
            lines.append(event.category + QLatin1Char('/') + event.action
                + (event.hasLabel ? QLatin1Char('/') + event.label : QString()));
    }
    return lines;
}

} // namespace

class TestUsageReports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { VXGALogManager::shared()->clearRecordedEvents(); }
    void selectionReport_data();
    void selectionReport();
    void clickReport();
    void countReportAtScanEnd();
    void noNetworkSendsCoreReportOnly();
    void partlyWrittenSaysWhich_data();
    void partlyWrittenSaysWhich();
};

void TestUsageReports::selectionReport_data()
{
    QTest::addColumn<quint64>("source");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QStringList>("events");
    // Shared by the rows that have chosen items. The lists are compared whole and in order, so an
    // extra event or one sent earlier than expected fails the row.
    const QStringList proportion {
        "RecoverProportion/Contact/RecoverToPC001", "RecoverProportion/Message/RecoverToPC"};
    QTest::newRow("device") << quint64(1) << true
                            << (proportion
                                   + QStringList {"DataType/DataTypeFromDeviceRecover/Contact",
                                       "DataType/DataTypeFromDeviceRecover/Messages",
                                       "RecoverFormDevice/DevcieClickRecover"});
    QTest::newRow("iTunes, nothing chosen")
        << quint64(2) << false << QStringList {"RecoverFromiTunes/iTunesClickRecover"};
    QTest::newRow("iCloud") << quint64(3) << true
                            << (proportion
                                   + QStringList {"DataType/DataTypeFromiCloudSelect/Contact",
                                       "DataType/DataTypeFromiCloudSelect/Messages",
                                       "RecoverFromiCloud/iCloudClickRecover/Contact/Messages"});
    QTest::newRow("saved iCloud, nothing chosen")
        << quint64(4) << false << QStringList {"RecoverFromiCloud/iCloudClickRecover/Null"};
    QTest::newRow("chat app") << quint64(6) << true << proportion;
}

void TestUsageReports::selectionReport()
{
    QFETCH(quint64, source);
    QFETCH(bool, chosen);
    QFETCH(QStringList, events);
    std::unique_ptr<Screen> s = filledScreen(
        source, {{IOSDataTypeContact, contactsList(3, chosen)}, {IOSDataTypeSMS, chatsList(2, chosen)}});
    VXGALogManager::shared()->clearRecordedEvents();
    s->screen.dataRecoverCollection();
    QCOMPARE(eventLines(), events);
}

void TestUsageReports::clickReport()
{
    std::unique_ptr<Screen> s = filledScreen(DataDisplaySourceITunes,
        {{IOSDataTypeContact, contactsList(7, true)}, {IOSDataTypeSMS, chatsList(2, true)}});
    VXGALogManager::shared()->clearRecordedEvents();
    s->screen.GAClickRecoverTo(QStringLiteral("PC"));
    QCOMPARE(eventLines(), QStringList {"core iCloud/ClickRecover iTunes [Contact(7),Message(2)|PC]"});
    // A chat-app backup sends none.
    std::unique_ptr<Screen> chat
        = filledScreen(DataDisplaySourceSocialApp, {{IOSDataTypeSMS, chatsList(2, true)}});
    VXGALogManager::shared()->clearRecordedEvents();
    chat->screen.GAClickRecoverTo(QStringLiteral("Device"));
    QVERIFY(eventLines().isEmpty());
}

void TestUsageReports::countReportAtScanEnd()
{
    // The fixture scan: chosen types report their counts, found or not.
    QTemporaryDir box;
    BackupFixture fixture(box.filePath("backup"), QStringLiteral("17.4"));
    SampleBackup::addContacts(fixture, 5);
    fixture.write();
    // A real scan is needed here, as the counts are reported when it ends; filledScreen() goes
    // without one.
    Screen s(DataDisplaySourceITunes);
    s.screen.view()->show();
    s.screen.startParseWithBackupPath(fixture.folder(), BackupCategoryContact | BackupCategoryMessage);
    QTRY_VERIFY_WITH_TIMEOUT(s.owner.ends > 0, 30000);
    const QStringList lines = eventLines();
    // The last number in the brackets is the count found: 5 contacts, and 0 messages although that
    // type was chosen. Photos were not among the chosen categories, so there is no line for them.
    QVERIFY2(lines.contains("iTunesBackupDataNumber/Contact/(17.4, 0, 5)"), qPrintable(lines.join('\n')));
    QVERIFY(lines.contains("iTunesBackupDataNumber/Message/(17.4, 0, 0)"));
    QVERIFY(!lines.contains("iTunesBackupDataNumber/Photo/(17.4, 0, 0)"));
}

void TestUsageReports::noNetworkSendsCoreReportOnly()
{
    std::unique_ptr<Screen> s
        = filledScreen(DataDisplaySourceITunes, {{IOSDataTypeContact, contactsList(2, true)}});
    VXGALogManager::shared()->clearRecordedEvents();
    Helper::setNetworkOverrideForTesting(0);
    s->screen.dataRecoverCollection();
    s->screen.GAClickRecoverTo(QStringLiteral("PC"));
    // Set back before the comparison, because a failing QCOMPARE returns at once and would leave
    // the tests after it without a network. The value 1 is the one main() sets.
    Helper::setNetworkOverrideForTesting(1);
    QCOMPARE(eventLines(), QStringList {"core iCloud/ClickRecover iTunes [Contact(2)|PC]"});
}

void TestUsageReports::partlyWrittenSaysWhich_data()
{
    // How the result box is left; only "Open Folder" opens the folder.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("opens");
    QTest::newRow("Open Folder") << QStringLiteral("rightButton") << true;
    QTest::newRow("OK") << QStringLiteral("leftButton") << false;
    QTest::newRow("Escape") << QStringLiteral("Escape") << false;
}

void TestUsageReports::partlyWrittenSaysWhich()
{
    // Contacts are written; the photos' files are gone since the scan: the
    // box names the type and why.
    QFETCH(QString, answer);
    QFETCH(bool, opens);
    QTemporaryDir box;
    WorkspaceLog workspace;
    std::unique_ptr<Screen> s = filledScreen(DataDisplaySourceITunes,
        {{IOSDataTypeContact, contactsList(3, false)}, {IOSDataTypePhoto, photosList(4, box.path(), false)}});
    QTest::mouseClick(s->screen.leftDataViewController()->selectAllCheckBox(), Qt::LeftButton);
    const QString chosen = box.filePath("out");
    QDir().mkpath(chosen);
    auto message = std::make_shared<QString>();
    choosePanelFolder(chosen);
    answerNextBox(answer, message);
    QTest::mouseClick(s->screen.recoverToComputerButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!message->isEmpty(), 30000);
    QCOMPARE(*message,
        QStringLiteral("Some data was not recovered completely.\n1 of 2 data types were not exported "
                       "completely:\nPhotos: 4 files are missing from the backup"));
    QCOMPARE(
        s->screen.dataRecoveryWindowController()->incompleteTypes(), QList<IOSDataType> {IOSDataTypePhoto});
    // The box must be closed and the queue run before the workspace is looked at. Otherwise the
    // two rows that expect nothing to be opened could pass merely because the request had not come
    // yet.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCoreApplication::processEvents();
    QCOMPARE(workspace.opened(),
        opens ? QStringList {"file:" + s->screen.dataRecoveryWindowController()->exportPath()}
              : QStringList {});
    QVERIFY(hasEvent("RecoveryRate", "RecoveryPCSuccess"));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Gives each run the same state, whether or not the machine is connected. Without a network
    // only the core events are sent, and the tests that look for the others would fail.
    Helper::setNetworkOverrideForTesting(1);
    // qExec() returns a value other than 0 when tests fail, and combining with |= keeps the status
    // so once one class has failed. Each test object lives in its own block, so its temporary
    // folder is gone before the next class starts.
    int status = 0;
    {
        TestExportDriver driver;
        status |= QTest::qExec(&driver, argc, argv);
    }
    {
        TestRecoverToMacScreen screen;
        status |= QTest::qExec(&screen, argc, argv);
    }
    {
        TestUsageReports usage;
        status |= QTest::qExec(&usage, argc, argv);
    }
    return status;
}

#include "tst_recovertomac.moc"
