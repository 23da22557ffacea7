// The results screen: categories to data types, the progress estimate and its
// display, the data-type list, and whole scans of fixture backups opened on
// the screen and driven as a user would (offscreen).

#include "BackupFixture.h"
#include "DeletedRowsCorpus.h"
#include "ExportCheck.h"
#include "PipelineDoubles.h"
#include "SampleBackup.h"
#include "WindowWatch.h"

#include "Results/AppDataTypeEntity.h"
#include "Results/DataDisplayViewController.h"
#include "Results/LeftDataViewController.h"
#include "Results/RightDetailViewController.h"
#include "ResultViews/RightListViewController.h"
#include "ResultViews/RightPhotosViewController.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKBaseTableCellView.h"
#include "Controls/QKCheckBoxBtn.h"
#include "Controls/QKColorButton.h"
#include "Controls/QKComboBox.h"
#include "Controls/VXButton.h"
#include "Controls/VXProgress.h"
#include "DataManager/IOSDataManager.h"
#include "DataManager/IOSDataOperation.h"

#include "QKLibrary/VXTableCellView.h"
#include "Sifterkit/IOSCallHistoryItem.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Answers the next box with its left or right button and keeps its message.
void answerNextBox(const QString &button, std::shared_ptr<QString> message)
{
    // This only arms an answer for the box to come, so it must run before the step that opens the
    // box. The lambda holds its own reference to the string, which therefore outlives the caller's
    // frame. The text is copied before the click, because the click answers the box and may take
    // the field with it.
    whenModal([button, message](QWidget *box) {
        // A box without this field leaves the message empty. The tests that wait for a non-empty
        // message then run into their timeout instead of passing on the wrong box.
        if (auto *field = box->findChild<KUILinkTextField *>(QStringLiteral("messageField")))
            *message = field->stringValue();
        QTest::mouseClick(box->findChild<QKColorButton *>(button), Qt::LeftButton);
    });
}

void click(VXButton *button)
{
    // Nothing here puts the delay back, so the button keeps a zero delay for the rest of the test.
    button->setSendDelay(0);
    QTest::mouseClick(button, Qt::LeftButton);
}

// The count the data-type list shows for a type ("" when it shows none).
QString shownCount(LeftDataViewController *list, IOSDataType type)
{
    const qint64 row = list->indexForType(type);
    // The cast gives null both when there is no view at that row and when the view is a cell of
    // another class. Either case ends in the same empty string as a hidden number, so callers
    // cannot tell them apart.
    auto *cell = qobject_cast<QKBaseTableCellView *>(list->tableView()->viewAtColumn(0, row));
    if (!cell || cell->hiddenNumber())
        return QString();
    return cell->numberStr();
}

// A screen together with the owner it reports to. Building it starts no scan and shows no window;
// each test does that itself, because whether the view is shown before or after the scan's end
// changes how the end is handled.
struct Screen
{
    explicit Screen(DataDisplaySource source)
        : owner(source)
        , screen(&owner, nullptr)
    {
        // The size is set before the view is first shown, so that the layout does not depend on a
        // platform default.
        screen.view()->resize(1000, 640);
    }
    // True from the first end on and never false again. A test that runs a second scan on the same
    // screen has to compare the owner's count instead, as secondScanAfterStop does by waiting for
    // 2.
    bool finished() const { return owner.ends > 0; }
    // True only when all three buttons are on. Its negation therefore says that at least one is
    // off, not that all are.
    bool buttonsEnabled()
    {
        return screen.homeButton()->isEnabled() && screen.backButton()->isEnabled()
            && screen.recoverToComputerButton()->isEnabled();
    }

    // The owner stands before the screen because the screen is constructed with its address, and
    // members are built in declaration order and destroyed in reverse.
    TestOwner owner;
    DataDisplayViewController screen;
};

// A device scan's screen, shown, with the device pipeline's doubles: the
// parser reports to the screen and the backup object works until stopped.
struct DeviceScan
{
    explicit DeviceScan(BackupCategory categories)
        : s(DataDisplaySourceDevice)
    {
        // The backup object and the screen must know the same parser object, since the tests send
        // their end reports through that one.
        backup.parser = &parser;
        s.screen.setBackupData(&backup);
        s.screen.setDataParser(&parser);
        // With this the tests can play the pipeline's part: they call the parser's delegate and
        // thereby reach the screen directly.
        parser.setDelegate(&s.screen, &s.screen);
        // The scan is set up before the view is shown. Showing it does not yet mean it has
        // appeared, so tests wait for viewDidAppeared() before they send an end; an end that comes
        // earlier takes the road tested in endBeforeAppearance.
        s.screen.setupDataParser(categories);
        s.screen.view()->show();
    }

    // The parser and the backup object are declared before the screen and so are destroyed after
    // it, because the screen is given their addresses.
    TestDataParser parser;
    TestBackupData backup;
    Screen s;
};

// What a finished screen shows: every type's count in the list, the total
// and the Select All box, and for every found type, chosen as a user would,
// what the right pane shows of it (rows of the item list, or photos and
// groups of the photo grid) and how many items its model shows.
QStringList shownResults(Screen &s)
{
    // The result is plain lines of text so that two screens can be compared as a whole. Something
    // that does not show adds a line of its own rather than failing here, which leaves the verdict
    // and the printed detail to the caller.
    QStringList shown;
    LeftDataViewController *list = s.screen.leftDataViewController();
    RightDetailViewController *pane = s.screen.rightDetailViewController();
    shown << QStringLiteral("total %1, Select All %2")
                 .arg(s.screen.total())
                 .arg(list->selectAllCheckBox()->isEnabled() ? "on" : "off");
    for (AppDataTypeEntity *entity : list->entities()) {
        if (entity->isTitle)
            continue;
        const qint64 row = list->indexForEntity(entity);
        // The row is brought into sight first, since both the count and the click below need its
        // cell view.
        list->tableView()->scrollRowToVisible(row);
        const QString count = shownCount(list, entity->type());
        shown << entity->dataName + QStringLiteral(": ") + count;
        // A type without a count keeps its line, such as a name followed by a colon and nothing
        // else, but is not clicked.
        if (count.isEmpty())
            continue;
        QWidget *cell = list->tableView()->viewAtColumn(0, row);
        if (!cell) {
            shown << QStringLiteral("  no row");
            continue;
        }
        // The cell is clicked rather than the selection set in code, so the list's own selection
        // handling and the screen's reaction to it are part of what is compared.
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
        const IOSDataType type = entity->type();
        // The pane may have no model yet or may still hold the one of the type chosen before, so
        // both are checked. Without the wait the lines below could describe the previous type.
        if (!QTest::qWaitFor(
                [&] { return pane->currentDataModel() && pane->currentDataModel()->type() == type; })) {
            shown << QStringLiteral("  not shown");
            continue;
        }
        shown << QStringLiteral("  model shows %1").arg(pane->currentDataModel()->filteredItems().size());
        // The pane shows either an item list or a photo grid. Which of the two controllers it
        // returns decides what is counted.
        if (RightListViewController *items = pane->listViewController()) {
            // The model can be in place before the table has its rows, so the table gets time of
            // its own to fill.
            if (!QTest::qWaitFor([&] { return items->tableView()->numberOfRows() > 0; }))
                shown << QStringLiteral("  no rows");
            shown << QStringLiteral("  rows %1").arg(items->tableView()->numberOfRows());
        } else if (RightPhotosViewController *photos = pane->photosViewController()) {
            // Groups alone are not enough, because a grid that is still reloading may not have its
            // final ones. Both conditions must hold before the numbers are read.
            if (!QTest::qWaitFor([&] {
                    return !photos->collectionView()->isReloading()
                        && !photos->collectionView()->groups().isEmpty();
                }))
                shown << QStringLiteral("  no groups");
            shown << QStringLiteral("  photos %1 in %2 groups")
                         .arg(photos->totalGroupsArray().size())
                         .arg(photos->collectionView()->groups().size());
        }
    }
    return shown;
}

// Rows of the type list whose name does not show whole, or runs into its
// count, at the list's present width.
QStringList cutTypeNames(LeftDataViewController *list)
{
    QStringList cut;
    // Titles are rows too and are checked like the others. The index in entities() is used as the
    // table row, so the two must stay in the same order.
    for (qint64 row = 0; row < list->entities().size(); ++row) {
        list->tableView()->scrollRowToVisible(row);
        auto *cell = qobject_cast<VXTableCellView *>(list->tableView()->viewAtColumn(0, row));
        // A row without a cell is reported as cut. Skipping it would let a list that shows nothing
        // pass as whole.
        if (!cell) {
            cut << QStringLiteral("no row for ") + list->entities().at(row)->dataName;
            continue;
        }
        QLabel *name = cell->textField();
        // The width the full text needs in the label's own font. It is compared with the room
        // there is, so a shortened name is noticed even though text() still returns it whole.
        const int needed = QFontMetrics(name->font()).horizontalAdvance(name->text());
        // right() of a QRect is the last pixel inside it. A label at x 10 that is 90 wide ends at
        // 99 and so fits a cell 100 wide, while one pixel more would not.
        bool whole = name->contentsRect().width() >= needed && name->geometry().right() < cell->width();
        // Rows with a count must also keep the name clear of the number. The end of the text is
        // measured, not the end of the label: a name starting at 30 and needing 80 ends at 110,
        // which passes with the number at 112 and fails with it at 105. The labels themselves may
        // overlap.
        if (auto *typeCell = qobject_cast<QKBaseTableCellView *>(cell); typeCell && !typeCell->hiddenNumber())
            whole = whole && name->x() + name->contentsRect().left() + needed <= typeCell->numberLabel()->x();
        if (!whole)
            cut << name->text();
    }
    return cut;
}

} // namespace

// Tests that need no scan and no backup: they call the controllers directly and compare what these
// compute. A slot whose name ends in _data fills the table for the slot of the same name, which Qt
// Test then runs once per row.
class TestResultsLogic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void conversion_data();
    void conversion();
    void keepsTypesWithoutSource();
    void estimate_data();
    void estimate();
    void progressDisplay_data();
    void progressDisplay();
    void dataTypeRows();
    void selectAllState_data();
    void selectAllState();
};

// Each row gives a source, a mask of chosen categories and the mask of data types that must come
// out. Category and type bits are different sets, and the same category may give different types
// for different sources.
void TestResultsLogic::conversion_data()
{
    QTest::addColumn<quint64>("source");
    QTest::addColumn<qint32>("category");
    QTest::addColumn<quint64>("expected");
    // Category 1 alone stands for everything, which is 48 one bits. For this source bit 41,
    // 0x20000000000, is taken out again.
    QTest::newRow("all, iTunes: no iCloud Drive")
        << quint64(2) << 1 << quint64(0xffffffffffffULL & ~0x20000000000ULL);
    // Here two bits go: 41 as in the row above, and bit 7, 0x80.
    QTest::newRow("all, device: no book, no iCloud Drive")
        << quint64(1) << 1 << quint64(0xffffffffffffULL & ~0x20000000080ULL);
    QTest::newRow("all, iCloud") << quint64(3) << 1 << quint64(0xffffffffffffULL);
    QTest::newRow("all, chat app") << quint64(6) << 1 << quint64(0xffffffffffffULL);
    // 0x3 holds both the bit for everything and 0x2. Only 0x2 comes out, so the 1 counts as
    // everything only when it stands alone.
    QTest::newRow("1 with photos is photos") << quint64(2) << 0x3 << quint64(0x2);
    QTest::newRow("nothing") << quint64(2) << 0 << quint64(0);
    // One category can give several types. 0x200 becomes 0x200000000 and 0x10000 for this source,
    // but only 0x10000 in the next row, where the source differs.
    QTest::newRow("reminders, iTunes") << quint64(2) << 0x200 << quint64(0x200010000ULL);
    QTest::newRow("reminders, iCloud") << quint64(3) << 0x200 << quint64(0x10000);
    // What a source does not offer is removed even when it is the only thing chosen, and the
    // result is then empty rather than everything.
    QTest::newRow("iCloud Drive, iTunes") << quint64(2) << 0x10000000 << quint64(0);
    QTest::newRow("books, device") << quint64(1) << 0x800000 << quint64(0);
    QTest::newRow("books and iCloud Drive, device") << quint64(1) << 0x10800000 << quint64(0);
    // 0x1000070E is seven category bits: 0x10000000, 0x400, 0x200, 0x100, 0x8, 0x4 and 0x2. They
    // give the nine type bits below. For this source bit 41 stays in, and 0x200 brings no
    // 0x200000000.
    QTest::newRow("saved download") << quint64(4) << 0x1000070E
                                    << quint64(0x2 | 0x4 | 0x400 | 0x8000 | 0x100000000ULL | 0x10000 | 0x20000
                                           | 0x40000 | 0x20000000000ULL);
}

void TestResultsLogic::conversion()
{
    QFETCH(quint64, source);
    QFETCH(qint32, category);
    QFETCH(quint64, expected);
    TestOwner owner(source);
    DataDisplayViewController screen(&owner, nullptr);
    screen.initDisplayDataTypeForCategory(category);
    QCOMPARE(screen.selectedDataType(), expected);
    // The screen and its data manager each keep the mask, and the two must agree, or the list
    // would offer other types than those the manager works with.
    QCOMPARE(screen.dataManager()->selectedDataType(), expected);
    // The list holds exactly the rows of those types (with their titles).
    for (const AppDataTypeEntity *entity : screen.leftDataViewController()->entities()) {
        // Titles carry no data type of their own to check. For the other rows all bits of the type
        // must lie in the expected mask, so a type made of several bits does not pass when only
        // some of them were chosen.
        if (!entity->isTitle)
            QVERIFY2((expected & entity->type()) == entity->type(), qPrintable(entity->dataName));
    }
    QCOMPARE(screen.leftDataViewController()->entities().isEmpty(), expected == 0);
}

// With a source of 0 a new choice of categories is ignored and the earlier selection stays.
void TestResultsLogic::keepsTypesWithoutSource()
{
    TestOwner owner(2);
    DataDisplayViewController screen(&owner, nullptr);
    screen.initDisplayDataTypeForCategory(0x8);
    // The owner is changed after the screen was built, and the next call sees it, because the
    // screen asks its delegate for the source again.
    owner.source = 0;
    // Were this call to take effect, the mask would become that of photos, 0x2, instead of staying
    // at contacts.
    screen.initDisplayDataTypeForCategory(0x2);
    QCOMPARE(screen.selectedDataType(), quint64(IOSDataTypeContact));
}

// The rows fix the rate as well as the rounding. 2 GiB in 60 seconds is 30 seconds a GiB, 12 GiB
// in 300 is 25 and 90 GiB in 1800 is 20, so a flat rate would fail at least two of them.
void TestResultsLogic::estimate_data()
{
    QTest::addColumn<qint64>("base");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("seconds");
    const qint64 gib = qint64(1) << 30;
    QTest::newRow("2 GiB") << qint64(0) << 2 * gib << qint64(60);
    // A single byte above 2 GiB adds a whole minute: a started step counts in full.
    QTest::newRow("2 GiB and a byte") << qint64(0) << 2 * gib + 1 << qint64(120);
    QTest::newRow("90 GiB") << qint64(0) << 90 * gib << qint64(1800);
    // The base time is asked from the screen's own function and depends on the types chosen. 588
    // is not a multiple of 60, so the sum of base and size time is not rounded to whole minutes.
    QTest::newRow("device, photos and memos, 24 GiB")
        << DataDisplayViewController::deviceTypeBaseTime(IOSDataTypePhoto | IOSDataTypeVoiceMemo) << 24 * gib
        << qint64(588);
    // Even no bytes at all add one minute to the base: 300 becomes 360.
    QTest::newRow("device, no used bytes") << qint64(300) << qint64(0) << qint64(360);
    QTest::newRow("12 GiB") << qint64(0) << 12 * gib << qint64(300);
}

void TestResultsLogic::estimate()
{
    QFETCH(qint64, base);
    QFETCH(qint64, bytes);
    QFETCH(qint64, seconds);
    QCOMPARE(DataDisplayViewController::estimatedTimeForSize(base, bytes), seconds);
}

// Until the scan is finished the bar stops at 0.9990234375, which is 1023/1024. 0.9995 would
// otherwise round to 100.0% in the label while work is still going on.
void TestResultsLogic::progressDisplay_data()
{
    QTest::addColumn<double>("fraction");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<double>("bar");
    QTest::addColumn<QString>("label");
    QTest::newRow("plain") << 0.4567 << false << 0.4567 << "45.7%";
    QTest::newRow("held before the end") << 0.9995 << false << 0.9990234375 << "99.9%";
    QTest::newRow("whole before the end") << 1.0 << false << 0.9990234375 << "99.9%";
    // The finished flag wins over the fraction: 0.3 still gives a full bar, and the label then has
    // no decimal.
    QTest::newRow("finished") << 0.3 << true << 1.0 << "100%";
}

void TestResultsLogic::progressDisplay()
{
    QFETCH(double, fraction);
    QFETCH(bool, finished);
    QFETCH(double, bar);
    QFETCH(QString, label);
    TestOwner owner(2);
    DataDisplayViewController screen(&owner, nullptr);
    // The view is asked for so that it exists before its bar and label are written and read. It is
    // not shown.
    screen.view();
    screen.updateProgress(fraction, finished);
    QCOMPARE(screen.progressBar()->progressValue(), bar);
    QCOMPARE(screen.scanningProgressLabel()->text(), label);
}

void TestResultsLogic::dataTypeRows()
{
    LeftDataViewController list;
    // Keys of the resource come in any order; the groups stand in their fixed
    // order and a group without chosen rows has no title either.
    list.setupDataTypeWithSelectedType(
        IOSDataTypeContact | IOSDataTypePhoto | IOSDataTypeiCloudDisk | IOSDataTypeNote);
    list.reloadData();
    QStringList shown;
    for (const AppDataTypeEntity *entity : list.entities())
        shown << (entity->isTitle ? QStringLiteral("# ") : QString()) + entity->dataName;
    // The mask has no order of its own, so this order comes from the list. Titles stand at rows 0,
    // 2, 4 and 6 here, each followed by its one data row.
    QCOMPARE(shown,
        QStringList({"# iCloud Drive", "iCloud Drive", "# Photos & Videos", "Photos", "# Messages & Recents",
            "Contacts", "# Notes & Others", "Notes"}));
    // Row 0 is a title and row 1 a data row, and the two kinds have different heights.
    QCOMPARE(list.tableViewHeightOfRow(list.tableView(), 0), 35.0);
    QCOMPARE(list.tableViewHeightOfRow(list.tableView(), 1), 24.0);
    QCOMPARE(list.entityForType(IOSDataTypeContact)->displayType, quint64(1));
    QVERIFY(!list.entityForType(IOSDataTypeNote)->tableSettings.isEmpty());

    // Counts add up; a type without a row changes only the total; during the
    // scan no row can be chosen or checked.
    list.updateDataCount(4, IOSDataTypeContact);
    // A later count for the same type replaces the earlier one: after this the contacts stand at
    // 6, not 10. With the 2 messages the total is 8.
    list.updateDataCount(6, IOSDataTypeContact);
    list.updateDataCount(2, IOSDataTypeSMS);
    QCOMPARE(list.total(), quint64(8));
    QVERIFY(list.isParsingData());
    QVERIFY(!list.tableViewShouldSelectRow(list.tableView(), 0));
    list.parseDataDidFinished();
    // The end of the scan takes the total from the rows again. The 2 messages have no row and drop
    // out, which leaves the 6 contacts.
    QCOMPARE(list.total(), quint64(6));
    QVERIFY(list.selectAllCheckBox()->isEnabled());
    // After the scan a row can be chosen only when it has items. Contacts have 6; photos have none
    // and are refused, and so is the title at row 0.
    QVERIFY(list.tableViewShouldSelectRow(list.tableView(), list.indexForType(IOSDataTypeContact)));
    QVERIFY(!list.tableViewShouldSelectRow(list.tableView(), list.indexForType(IOSDataTypePhoto)));
    QVERIFY(!list.tableViewShouldSelectRow(list.tableView(), 0));
}

// The box value is 0 for off, 1 for on and -1 for mixed. Both lists run in the order of the types
// in the test: messages first, then contacts.
void TestResultsLogic::selectAllState_data()
{
    QTest::addColumn<QList<qint64>>("counts");
    QTest::addColumn<QList<qint64>>("states");
    QTest::addColumn<int>("box");
    // Both rows are checked but have no items, so they do not count and the box stays off.
    QTest::newRow("no rows with items") << QList<qint64> {0, 0} << QList<qint64> {1, 1} << 0;
    QTest::newRow("all off") << QList<qint64> {3, 2} << QList<qint64> {0, 0} << 0;
    QTest::newRow("all on") << QList<qint64> {3, 2} << QList<qint64> {1, 1} << 1;
    QTest::newRow("one on") << QList<qint64> {3, 2} << QList<qint64> {1, 0} << -1;
    // A row that is itself mixed makes the box mixed, whatever the others say.
    QTest::newRow("one mixed") << QList<qint64> {3, 2} << QList<qint64> {1, -1} << -1;
    // The second row is off but empty. Leaving it out means the only row that counts is on, so the
    // box is on and not mixed.
    QTest::newRow("empty row ignored") << QList<qint64> {3, 0} << QList<qint64> {1, 0} << 1;
}

void TestResultsLogic::selectAllState()
{
    QFETCH(QList<qint64>, counts);
    QFETCH(QList<qint64>, states);
    QFETCH(int, box);
    LeftDataViewController list;
    list.setupDataTypeWithSelectedType(IOSDataTypeContact | IOSDataTypeSMS);
    const QList<IOSDataType> types {IOSDataTypeSMS, IOSDataTypeContact};
    for (int i = 0; i < 2; ++i) {
        list.updateDataCount(counts.at(i), types.at(i));
        // The state is written straight into the entity, which tells nobody. This is why
        // updateSelectionState() has to be called below before the box is read.
        list.entityForType(types.at(i))->checkState = states.at(i);
    }
    list.parseDataDidFinished();
    list.updateSelectionState();
    QCOMPARE(int(list.selectAllCheckBox()->stateValue()), box);
    // Mixed counts as something being selected, so only an off box may report no selection.
    QCOMPARE(list.hasNoDataSelected(), box == 0);
}

// Tests that run whole scans through the event loop. Most of them put a backup on disk and scan
// it; the device ones use the doubles and send the parser's end report themselves. They wait on
// conditions with a timeout because the results arrive over several turns of the loop.
class TestResultsScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scanShowsFoundTypes();
    void slicedEndShowsWhatAnEndAtOnceShows();
    void scanEndIsHandedOverInSteps();
    void laterPassEndEnablesTheButtons();
    void endBeforeAppearance();
    void emptyAndDamagedBackups_data();
    void emptyAndDamagedBackups();
    void partlyLostTypesAreNamed_data();
    void partlyLostTypesAreNamed();
    void deviceDecryptionOutcomesAreSaid_data();
    void deviceDecryptionOutcomesAreSaid();
    void stopAsksAndStops();
    void stopDeclinedKeepsScanning();
    void stopQuestionGoesWhenTheScanEnds();
    void secondScanAfterStop();
    void typeNamesShowWhole();
    void rowsFromFreeSpaceShowAndExportAsDeleted();

private:
    // One directory shared by the tests of this class and removed with it. Each test or data row
    // uses a subfolder of its own, so that one backup never mixes with another.
    QTemporaryDir m_box;
};

void TestResultsScreen::scanShowsFoundTypes()
{
    BackupFixture fixture(m_box.path() + "/found");
    SampleBackup::addContacts(fixture, 7);
    SampleBackup::addMessages(fixture, 30, 3);
    SampleBackup::addPhotos(fixture, 40);
    // The additions before this line are only part of the backup folder once it is written, so
    // this comes after them and before the scan starts.
    fixture.write();

    Screen s(DataDisplaySourceITunes);
    auto clock = std::make_shared<ManualClock>();
    // The clock must be in place before the scan starts. From then on the time the progress
    // manager sees moves only when the test advances it.
    s.screen.progressManager()->setClock(clock);
    // Shown, then started in the same turn.
    s.screen.view()->show();
    s.screen.startParseWithBackupPath(fixture.folder());
    // Checked in the same turn as the start, with no pass through the event loop between, so the
    // screen has to switch to its scanning state within the call itself.
    QVERIFY(s.screen.topScaningView()->isVisible());
    QVERIFY(!s.buttonsEnabled());
    QVERIFY(s.screen.stopScanButton()->isVisible());
    // Time passes before the scan has reported anything: the bar moves.
    clock->advance(120'000);
    // Asks for a report now instead of waiting for the next one that would come by itself.
    s.screen.progressManager()->reportNow();
    const double moving = s.screen.progressBar()->progressValue();
    // Elapsed time alone must move the bar off zero, and it must not be able to fill it.
    QVERIFY2(moving > 0 && moving < 1, qPrintable(QString::number(moving)));
    QVERIFY(s.screen.scanningProgressLabel()->text().endsWith('%'));

    QTRY_VERIFY_WITH_TIMEOUT(s.finished(), 30000);
    QCOMPARE(s.owner.ends, 1);
    QCOMPARE(s.screen.progressBar()->progressValue(), 1.0);
    QCOMPARE(s.screen.scanningProgressLabel()->text(), QStringLiteral("100%"));
    QVERIFY(!s.screen.topScaningView()->isVisible());
    QVERIFY(s.buttonsEnabled());
    QVERIFY(s.screen.otherTipsView()->isVisible());
    QVERIFY(s.screen.otherTipsLabel()->text().contains("<b>Recover Data from iOS Devices</b>"));

    LeftDataViewController *list = s.screen.leftDataViewController();
    QCOMPARE(shownCount(list, IOSDataTypeContact), QStringLiteral("7"));
    // One more than the 30 asked for. The same holds in secondScanAfterStop, where 12 give 13.
    QCOMPARE(shownCount(list, IOSDataTypeSMS), QStringLiteral("31"));
    // The 40 pictures added are split between two types: 38 count as photos and 2 as videos.
    QCOMPARE(shownCount(list, IOSDataTypePhoto), QStringLiteral("38"));
    QCOMPARE(shownCount(list, IOSDataTypePhotoVideo), QStringLiteral("2"));
    // A type that was scanned for but has no items shows no number at all rather than a zero.
    QCOMPARE(shownCount(list, IOSDataTypeNote), QString());
    QCOMPARE(s.screen.total(), quint64(7 + 31 + 38 + 2));
    QVERIFY(list->selectAllCheckBox()->isEnabled());

    // A found type is chosen at once and the right pane shows it.
    QVERIFY(s.screen.currentDataTypeEntity());
    QCOMPARE(s.screen.rightBox()->currentWidget(), s.screen.rightDetailViewController()->view());
    // Choosing another row shows that type with its count.
    const qint64 contacts = list->indexForType(IOSDataTypeContact);
    list->tableView()->scrollRowToVisible(contacts);
    QWidget *row = list->tableView()->viewAtColumn(0, contacts);
    QVERIFY(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    RightDetailViewController *pane = s.screen.rightDetailViewController();
    // The first found type was already on show, so the wait asks for the contacts' model and not
    // just for any list.
    QTRY_VERIFY(pane->listViewController() && pane->currentDataModel()
        && pane->currentDataModel()->type() == IOSDataTypeContact);
    QTRY_COMPARE(pane->listViewController()->tableView()->numberOfRows(), qint64(7));
}

// Scans the same backup on two screens whose scan ends take different roads and requires the same
// lines from shownResults for both.
void TestResultsScreen::slicedEndShowsWhatAnEndAtOnceShows()
{
    BackupFixture fixture(m_box.path() + "/twice");
    SampleBackup::addContacts(fixture, 23);
    SampleBackup::addMessages(fixture, 480, 12);
    SampleBackup::addCalls(fixture, 55);
    SampleBackup::addPhotos(fixture, 140);
    SampleBackup::addWhatsApp(fixture, 90, 4);
    fixture.write();

    // On show: the scan's end reaches the views a step per turn.
    Screen sliced(DataDisplaySourceITunes);
    sliced.screen.view()->show();
    sliced.screen.startParseWithBackupPath(fixture.folder());
    QTRY_VERIFY_WITH_TIMEOUT(sliced.finished(), 30000);
    QVERIFY(sliced.buttonsEnabled());
    const QStringList shown = shownResults(sliced);

    // Shown only once the scan has ended: the end is handled at once.
    Screen atOnce(DataDisplaySourceITunes);
    atOnce.screen.startParseWithBackupPath(fixture.folder());
    // finished() would be of no use here: the owner is not told until the view is shown, so the
    // wait is on the scan itself.
    QTRY_VERIFY_WITH_TIMEOUT(!atOnce.screen.isParsing(), 30000);
    // One more pass lets events that are already queued arrive, so the check below shows that the
    // end is really being held back.
    QCoreApplication::processEvents();
    QCOMPARE(atOnce.owner.ends, 0);
    atOnce.screen.view()->show();
    // There is no wait here on purpose. show() must have completed the finish by the time it
    // returns.
    QCOMPARE(atOnce.owner.ends, 1);
    const QStringList expected = shownResults(atOnce);

    QCOMPARE(shown, expected);
    // Every type of the fixture was found and shown with its items.
    for (const char *type : {"Contacts", "Messages", "Call History", "Photos", "WhatsApp"}) {
        // Equal results could also be equally empty, so each type must have a count. A line such
        // as "Contacts: 23" passes, while "Contacts: " with nothing after it does not.
        const bool listed = std::any_of(shown.cbegin(), shown.cend(), [type](const QString &line) {
            return line.startsWith(QString::fromLatin1(type) + QStringLiteral(": "))
                && !line.endsWith(QStringLiteral(": "));
        });
        QVERIFY2(listed, qPrintable(QStringLiteral("%1 in:\n%2").arg(type, shown.join('\n'))));
    }
    QVERIFY2(!shown.join('\n').contains(QStringLiteral("not shown")), qPrintable(shown.join('\n')));
}

void TestResultsScreen::scanEndIsHandedOverInSteps()
{
    // The device pipeline road, whose end report the test sends itself.
    DeviceScan scan(BackupCategoryContact | BackupCategoryMessage);
    TestDataParser &parser = scan.parser;
    TestBackupData &backup = scan.backup;
    Screen &s = scan.s;
    QTRY_VERIFY(s.screen.viewDidAppeared());
    QVERIFY(s.screen.topScaningView()->isVisible());
    // The screen counts as parsing while the backup object works, so this is set before the end
    // report. Otherwise the report would be taken for that of an earlier pass, as in
    // laterPassEndEnablesTheButtons.
    backup.working = false;

    // The end returns to the event loop before the views have taken it in.
    parser.delegate()->dataParserDidParseFinished(&parser, 0);
    // No event has been processed since the report, so the owner must not have been told yet and
    // the scanning view must still be up.
    QCOMPARE(s.owner.ends, 0);
    QVERIFY(s.screen.topScaningView()->isVisible());
    QVERIFY(!s.buttonsEnabled());
    QTRY_COMPARE(s.owner.ends, 1);
    QVERIFY(!s.screen.topScaningView()->isVisible());
    QVERIFY(s.buttonsEnabled());
    QCOMPARE(s.screen.scanningProgressLabel()->text(), QStringLiteral("100%"));
    // Nothing of it runs a second time.
    QTest::qWait(50);
    QCOMPARE(s.owner.ends, 1);

    // A finish asked for while the end is being handed over (Stop, a device
    // that goes away) completes it at once.
    Screen again(DataDisplaySourceDevice);
    TestDataParser parser2;
    TestBackupData backup2;
    backup2.parser = &parser2;
    again.screen.setBackupData(&backup2);
    again.screen.setDataParser(&parser2);
    parser2.setDelegate(&again.screen, &again.screen);
    again.screen.setupDataParser(BackupCategoryContact);
    again.screen.view()->show();
    QTRY_VERIFY(again.screen.viewDidAppeared());
    backup2.working = false;
    parser2.delegate()->dataParserDidParseFinished(&parser2, 0);
    QCOMPARE(again.owner.ends, 0);
    // This call must do all that is left before it returns, so the owner's count is read right
    // after it. The steps still queued from the report then find nothing to do, which the wait
    // below checks.
    again.screen.handleParseFinished();
    QCOMPARE(again.owner.ends, 1);
    QVERIFY(again.buttonsEnabled());
    QTest::qWait(50);
    QCOMPARE(again.owner.ends, 1);
}

void TestResultsScreen::laterPassEndEnablesTheButtons()
{
    // A device scan below iOS 13 ends twice: the exported photos first, the
    // backup later. A type chosen while the backup runs turns the buttons off;
    // the backup's end turns them on again, though the screen's finish ran
    // at the first end.
    DeviceScan scan(BackupCategoryContact | BackupCategoryMessage);
    TestDataParser &parser = scan.parser;
    TestBackupData &backup = scan.backup;
    Screen &s = scan.s;
    QTRY_VERIFY(s.screen.viewDidAppeared());
    LeftDataViewController *list = s.screen.leftDataViewController();
    // The rows get counts so that they hold items when a type is chosen later.
    list->updateDataCount(2, IOSDataTypeContact);
    list->updateDataCount(3, IOSDataTypeSMS);

    // The backup object is still working at this first end. The owner is told, yet the screen goes
    // on parsing.
    parser.delegate()->dataParserDidParseFinished(&parser, 0);
    QTRY_COMPARE(s.owner.ends, 1);
    QVERIFY(s.screen.isParsing());

    // What the list reports when the user picks the Messages row.
    s.screen.tableViewSelectionDidChanged(list->entityForType(IOSDataTypeSMS));
    // Choosing a type while the backup still runs turns the buttons off again, although the finish
    // had already run.
    QVERIFY(!s.buttonsEnabled());

    backup.working = false;
    parser.delegate()->dataParserDidParseFinished(&parser, 0);
    QTRY_VERIFY(!s.screen.isParsing());
    QVERIFY(s.buttonsEnabled());
    // The second end turns the buttons on but is not reported to the owner a second time.
    QCOMPARE(s.owner.ends, 1);
}

void TestResultsScreen::endBeforeAppearance()
{
    BackupFixture fixture(m_box.path() + "/early");
    fixture.write();
    Screen s(DataDisplaySourceITunes);
    // Started while hidden; the end comes before the view appears.
    s.screen.startParseWithBackupPath(fixture.folder());
    // The scan ends while the view is hidden, so the wait is on parsing. Neither the owner nor the
    // buttons may have changed by then.
    QTRY_VERIFY_WITH_TIMEOUT(!s.screen.isParsing(), 30000);
    QCoreApplication::processEvents();
    QCOMPARE(s.owner.ends, 0);
    QVERIFY(!s.buttonsEnabled());
    s.screen.view()->show();
    QCOMPARE(s.owner.ends, 1);
    QVERIFY(s.buttonsEnabled());
    // The backup holds no items, so the right pane must show its page for no match instead of an
    // empty list.
    QVERIFY(s.screen.rightDetailViewController()->noMatchViewController());
    // A second appearance changes nothing.
    s.screen.view()->hide();
    s.screen.view()->show();
    QCOMPARE(s.owner.ends, 1);
}

void TestResultsScreen::emptyAndDamagedBackups_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::newRow("empty") << false;
    QTest::newRow("damaged") << true;
}

// Both backups end with no items and usable buttons. The difference is that an empty one is no
// error, so no box is expected and none is armed for it.
void TestResultsScreen::emptyAndDamagedBackups()
{
    QFETCH(bool, damaged);
    const QString folder = m_box.path() + (damaged ? "/damaged" : "/empty");
    BackupFixture fixture(folder);
    fixture.write();
    if (damaged) {
        // The backup is written whole first and its index then overwritten, since writing the
        // fixture afterwards would undo the damage. The file object closes at the end of this
        // block, so the text is on disk before the scan opens it.
        QFile manifest(folder + "/Manifest.db");
        QVERIFY(manifest.open(QIODevice::WriteOnly | QIODevice::Truncate));
        manifest.write("this is not a database, only some bytes where one should be");
    }
    Screen s(DataDisplaySourceITunes);
    auto message = std::make_shared<QString>();
    if (damaged)
        answerNextBox(QStringLiteral("rightButton"), message);
    s.screen.view()->show();
    s.screen.startParseWithBackupPath(folder);
    QTRY_VERIFY_WITH_TIMEOUT(s.finished(), 30000);
    QVERIFY(s.buttonsEnabled());
    QCOMPARE(s.screen.total(), quint64(0));
    QVERIFY(s.screen.hasNoData());
    QVERIFY(s.screen.rightDetailViewController()->noMatchViewController());
    if (damaged) {
        // The message has its own wait, because the owner may be told of the end before the box
        // has come up.
        QTRY_COMPARE_WITH_TIMEOUT(*message,
            QStringLiteral("There was an error during scanning and it was unable to scan more data."), 10000);
        QVERIFY(s.buttonsEnabled());
    }
}

void TestResultsScreen::partlyLostTypesAreNamed_data()
{
    // The line is the one kovamir-scan prints for the same damage
    // (Tests/Tools): the window and the tool say a loss in the same words.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("line");
    QTest::newRow("empty sms.db") << "sms"
                                  << "Messages: its data file in the backup is empty";
    QTest::newRow("photo file missing")
        << "photo"
        << "Photos: 1 photo is missing from the backup and cannot be exported";
}

void TestResultsScreen::partlyLostTypesAreNamed()
{
    // The contacts read whole, another type not: the scan completes, shows
    // the contacts and says which type is not whole, one line for it.
    QFETCH(QString, damage);
    QFETCH(QString, line);
    const QString folder = m_box.path() + "/partly-" + damage;
    BackupFixture fixture(folder);
    fixture.addContactAndMessages(3);
    // This damage goes in before the backup is written, because it is an entry of the backup whose
    // file is absent. The one for messages comes after, because it needs the stored file to exist.
    if (damage == QLatin1String("photo"))
        fixture.addMissingFile(
            QStringLiteral("CameraRollDomain"), QStringLiteral("Media/DCIM/100APPLE/IMG_0001.JPG"));
    fixture.write();
    if (damage == QLatin1String("sms")) {
        QFile sms(fixture.storedPath(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db")));
        // Opening with Truncate and writing nothing leaves a file of zero length at the path where
        // the backup keeps the messages.
        QVERIFY(sms.open(QIODevice::WriteOnly | QIODevice::Truncate));
        sms.close();
    }
    Screen s(DataDisplaySourceITunes);
    auto message = std::make_shared<QString>();
    answerNextBox(QStringLiteral("rightButton"), message);
    s.screen.view()->show();
    s.screen.startParseWithBackupPath(folder);
    QTRY_VERIFY_WITH_TIMEOUT(s.finished(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!message->isEmpty(), 10000);
    // The whole text is compared, so a second line for another type, or a repeated one, would fail
    // as well.
    QCOMPARE(*message,
        QStringLiteral("Some data could not be read completely. What could be read is shown.\n\n") + line);
    QCOMPARE(shownCount(s.screen.leftDataViewController(), IOSDataTypeContact), QStringLiteral("1"));
    QVERIFY(s.buttonsEnabled());
}

void TestResultsScreen::deviceDecryptionOutcomesAreSaid_data()
{
    QTest::addColumn<bool>("skipped");
    QTest::addColumn<int>("backupError");
    QTest::addColumn<QString>("said");
    // Skipped files are told under the same opening as types that were read in part, with "Backup"
    // in the place of the type's name.
    QTest::newRow("damaged files skipped")
        << true << 0
        << "Some data could not be read completely. What could be read is shown.\n\nBackup: some of its "
           "files were damaged and could not be decrypted; they were skipped";
    // The decryption was refused for want of room on this computer.
    QTest::newRow("refused, disk full")
        << false << 33
        << "This computer's disk is full, so no more data can be scanned. Free up space on the disk and "
           "scan again; what is shown was found before the disk filled.";
}

// The device road decrypts its backup without a window: what the decryption
// skipped or why it was refused is said when the scan ends.
void TestResultsScreen::deviceDecryptionOutcomesAreSaid()
{
    QFETCH(bool, skipped);
    QFETCH(int, backupError);
    QFETCH(QString, said);
    DeviceScan scan(BackupCategoryContact);
    // Both values are set before the end report goes out, since that is when the screen has to say
    // them.
    scan.backup.skipped = skipped;
    scan.backup.backupError = backupError;
    QTRY_VERIFY(scan.s.screen.viewDidAppeared());
    auto message = std::make_shared<QString>();
    // Armed before the report, which is what brings up the box.
    answerNextBox(QStringLiteral("rightButton"), message);
    scan.backup.working = false;
    scan.parser.delegate()->dataParserDidParseFinished(&scan.parser, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!message->isEmpty(), 10000);
    QCOMPARE(*message, said);
}

void TestResultsScreen::stopAsksAndStops()
{
    BackupFixture fixture(m_box.path() + "/stop");
    // A backup this large is meant to keep the scan running until the Stop button has been clicked
    // and the question is up.
    SampleBackup::addMessages(fixture, 3000, 40);
    fixture.write();
    Screen s(DataDisplaySourceITunes);
    s.screen.view()->show();
    s.screen.startParseWithBackupPath(fixture.folder());
    auto question = std::make_shared<QString>();
    answerNextBox(QStringLiteral("leftButton"), question); // Yes
    click(s.screen.stopScanButton());
    QTRY_COMPARE_WITH_TIMEOUT(
        *question, QStringLiteral("The program is running. Are you sure you want to cancel?"), 10000);
    // Waited for separately: the text is copied before the button is clicked, so a filled question
    // does not yet mean that the scan has stopped.
    QTRY_VERIFY(s.finished());
    QVERIFY(!s.screen.isParsing());
    QVERIFY(!s.screen.topScaningView()->isVisible());
    QVERIFY(s.buttonsEnabled());
    QCOMPARE(s.screen.scanningProgressLabel()->text(), QStringLiteral("100%"));
    // Stop after the end: no question (nothing runs), and the finish does
    // not run a second time.
    ShowRecorder shown(QStringLiteral("MessageWindowController"));
    // The action is called directly, so it has to notice by itself that nothing is running any
    // more.
    s.screen.clickStopScanAction();
    QCOMPARE(shown.shows, 0);
    QCOMPARE(s.owner.ends, 1);
}

void TestResultsScreen::stopDeclinedKeepsScanning()
{
    // The device pipeline road: its backup object works until stopped.
    DeviceScan scan(BackupCategoryContact | BackupCategoryMessage);
    TestDataParser &parser = scan.parser;
    TestBackupData &backup = scan.backup;
    Screen &s = scan.s;
    QTRY_VERIFY(s.screen.viewDidAppeared());
    QVERIFY(s.screen.isParsing());
    QCOMPARE(s.screen.scaningTipsLabel1()->text(), QStringLiteral("Do not disconnect your device!"));

    auto question = std::make_shared<QString>();
    answerNextBox(QStringLiteral("rightButton"), question); // No
    click(s.screen.stopScanButton());
    QTRY_VERIFY(!question->isEmpty());
    // After No nothing may have changed: the owner has not been told, the buttons are off and the
    // backup object has not been stopped.
    QCOMPARE(s.owner.ends, 0);
    QVERIFY(!s.buttonsEnabled());
    QVERIFY(s.screen.topScaningView()->isVisible());
    QCOMPARE(backup.stops, 0);

    answerNextBox(QStringLiteral("leftButton"), question); // Yes
    click(s.screen.stopScanButton());
    // The string still holds the text of the first question, so waiting for it would pass at once.
    // The owner's count is what shows that the second answer took effect.
    QTRY_COMPARE(s.owner.ends, 1);
    QCOMPARE(backup.stops, 1);
    QVERIFY(s.buttonsEnabled());
    // The parser object's late end report changes nothing.
    parser.delegate()->dataParserDidParseFinished(&parser, 0);
    QCOMPARE(s.owner.ends, 1);
}

// The scan ends while the stop question is up: the question goes by itself
// and the scan ends as finished, not stopped.
void TestResultsScreen::stopQuestionGoesWhenTheScanEnds()
{
    DeviceScan scan(BackupCategoryContact);
    TestDataParser &parser = scan.parser;
    TestBackupData &backup = scan.backup;
    Screen &s = scan.s;
    QTRY_VERIFY(s.screen.viewDidAppeared());
    QVERIFY(s.screen.isParsing());
    auto shown = std::make_shared<bool>(false);
    // The handler clicks no button. It ends the scan from inside the question, so the report
    // reaches the screen while the box is still open.
    whenModal([&backup, &parser, shown](QWidget *) {
        *shown = true;
        backup.working = false;
        parser.delegate()->dataParserDidParseFinished(&parser, 0);
    });
    click(s.screen.stopScanButton());
    QTRY_VERIFY(*shown);
    // Nobody answered the box, so it can only have gone by itself.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QTRY_COMPARE(s.owner.ends, 1);
    // The box going away must not be taken for a Yes, which would stop the backup object.
    QCOMPARE(backup.stops, 0);
    QVERIFY(!s.screen.isParsing());
    QVERIFY(s.buttonsEnabled());
}

// The second scan runs on the same screen, so anything left from the first would show. The first
// backup has contacts and the second has none, which makes a leftover visible.
void TestResultsScreen::secondScanAfterStop()
{
    BackupFixture first(m_box.path() + "/first");
    SampleBackup::addContacts(first, 5);
    SampleBackup::addMessages(first, 2000, 20);
    first.write();
    BackupFixture second(m_box.path() + "/second");
    SampleBackup::addMessages(second, 12, 2);
    second.write();

    Screen s(DataDisplaySourceITunes);
    s.screen.view()->show();
    s.screen.startParseWithBackupPath(first.folder());
    auto question = std::make_shared<QString>();
    answerNextBox(QStringLiteral("leftButton"), question);
    click(s.screen.stopScanButton());
    QTRY_COMPARE(s.owner.ends, 1);

    s.screen.startParseWithBackupPath(second.folder());
    QVERIFY(s.screen.topScaningView()->isVisible());
    QVERIFY(!s.buttonsEnabled());
    // The count has to reach 2, because the first scan's end is already in it.
    QTRY_COMPARE_WITH_TIMEOUT(s.owner.ends, 2, 30000);
    LeftDataViewController *list = s.screen.leftDataViewController();
    QCOMPARE(shownCount(list, IOSDataTypeSMS), QStringLiteral("13"));
    QCOMPARE(shownCount(list, IOSDataTypeContact), QString());
    QCOMPARE(s.screen.total(), quint64(13));
    // The count in the entity itself must be back at zero too. A hidden number alone would still
    // let old contacts enter the sums.
    QCOMPARE(list->entityForType(IOSDataTypeContact)->count, qint64(0));
}

void TestResultsScreen::typeNamesShowWhole()
{
    // At the size the screen has in the main window of the default size,
    // every name of the type list shows whole beside its count, also once
    // the counts run to seven digits, and the right pane keeps its room.
    BackupFixture fixture(m_box.path() + "/names");
    SampleBackup::addContacts(fixture, 12);
    SampleBackup::addMessages(fixture, 40, 3);
    SampleBackup::addWhatsApp(fixture, 20, 2);
    fixture.write();
    Screen s(DataDisplaySourceITunes);
    s.screen.view()->resize(1000, 560 - 37);
    s.screen.view()->show();
    s.screen.startParseWithBackupPath(fixture.folder());
    QTRY_VERIFY_WITH_TIMEOUT(s.finished(), 30000);
    LeftDataViewController *list = s.screen.leftDataViewController();
    // An empty list would have no cut names either, so the list must be long for the next check to
    // mean something.
    QVERIFY(list->entities().size() > 20);
    QCOMPARE(cutTypeNames(list), QStringList());

    for (AppDataTypeEntity *entity : list->entities()) {
        if (!entity->isTitle)
            list->updateDataCount(1234567, entity->type());
    }
    // The list is told again that the scan has ended so that it takes in the new counts. Its cells
    // may need a turn of the event loop, so the check that follows is repeated until it holds.
    list->parseDataDidFinished();
    QTRY_COMPARE(cutTypeNames(list), QStringList());
    list->tableView()->scrollRowToVisible(list->indexForType(IOSDataTypeSMSAttachment));
    QCOMPARE(shownCount(list, IOSDataTypeSMSAttachment), QStringLiteral("1234567"));
    QVERIFY(s.screen.leftBox()->width() <= DataDisplayViewController::LeftBoxMaxWidth);
    // With a width of 1000 the right side must keep what the left side's greatest width leaves
    // over, with one pixel of allowance.
    QVERIFY(s.screen.rightBox()->width() >= 1000 - DataDisplayViewController::LeftBoxMaxWidth - 1);
}

// A call the user deleted, whose row SQLite left in the database's free
// space, is found by a scan of the backup, counted and listed under "Show
// Only Deleted" on the screen, and exported in the deleted colour.
void TestResultsScreen::rowsFromFreeSpaceShowAndExportAsDeleted()
{
    // The seed is fixed, so that each run builds its rows from the same starting point and a
    // failure can be repeated.
    DeletedRowsCorpus::Options options;
    options.kind = DeletedRowsCorpus::Kind::Calls;
    options.rows = 60;
    options.seed = 65;
    const DeletedRowsCorpus::Database truth = DeletedRowsCorpus::build(options, m_box.path());
    // Without deleted rows the checks below would hold for an empty result, so the corpus must
    // have some.
    QVERIFY(!truth.deleted.isEmpty());
    QSet<QString> deleted;
    for (const auto &row : truth.deleted)
        deleted.insert(row.marker);
    BackupFixture fixture(m_box.path() + "/carved");
    DeletedRowsCorpus::addTo(fixture, truth);
    fixture.write();

    Screen s(DataDisplaySourceITunes);
    s.screen.view()->show();
    s.screen.startParseWithBackupPath(fixture.folder());
    QTRY_VERIFY_WITH_TIMEOUT(s.finished(), 30000);

    LeftDataViewController *list = s.screen.leftDataViewController();
    const qint64 calls = list->indexForType(IOSDataTypeCallHistory);
    list->tableView()->scrollRowToVisible(calls);
    QWidget *row = list->tableView()->viewAtColumn(0, calls);
    QVERIFY(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    RightDetailViewController *pane = s.screen.rightDetailViewController();
    QTRY_VERIFY(pane->listViewController() && pane->currentDataModel()
        && pane->currentDataModel()->type() == IOSDataTypeCallHistory);
    // The items are read only when no search is running any more, so that the list does not change
    // under the loop.
    QTRY_COMPARE(pane->searchesInFlight(), 0);

    // Every deleted item of the list is a deleted row, and they are most.
    IOSItemList found;
    for (const IOSBaseItemPtr &item : pane->currentDataModel()->items())
        if (item->isDeleted() == 1)
            found.append(item);
    // At least eight in ten are required, not all of them. In whole numbers, 20 deleted rows need
    // 16 found, as 160 is not less than 160, and 15 would fail.
    QVERIFY2(found.size() * 10 >= truth.deleted.size() * 8,
        qPrintable(QStringLiteral("%1 of %2").arg(found.size()).arg(truth.deleted.size())));
    // The other direction has no allowance: each item marked as deleted must carry the marker of a
    // row that was deleted, so a live call can never be listed as one.
    for (const IOSBaseItemPtr &item : std::as_const(found))
        QVERIFY(deleted.contains(DeletedRowsCorpus::markerIn(item_cast<IOSCallHistoryItem>(item)->name())));

    // The state filter counts them and, chosen, lists only them.
    QKComboBox *filter = pane->leftFilter();
    QTRY_VERIFY(filter->view()->isVisible());
    QStringList names;
    for (const ComboBoxItemPtr &item : filter->itemArray())
        names << item->name;
    // value() gives an empty string when the filter has no second entry, so the comparison fails
    // cleanly instead of reading past the end.
    QCOMPARE(names.value(1), QStringLiteral("Show Only Deleted(%1)").arg(found.size()));
    QTest::mouseClick(filter->view(), Qt::LeftButton, {}, QPoint(20, 10));
    // The click opens the list of choices, and its rows can only be looked up once it has shown.
    QTRY_VERIFY(filter->itemHasShowed());
    QWidget *only = filter->tableView()->viewAtColumn(0, 1);
    QVERIFY(only);
    QTest::mouseClick(only, Qt::LeftButton, {}, QPoint(10, only->height() / 2));
    QTRY_COMPARE(pane->searchesInFlight(), 0);
    QCOMPARE(pane->leftFilterIndex(), qint64(1));
    // The table must have exactly the number of rows that the filter's label promised.
    QCOMPARE(pane->listViewController()->tableView()->numberOfRows(), qint64(found.size()));

    // The export shows them in the deleted colour, the live calls not.
    for (const IOSBaseItemPtr &item : pane->currentDataModel()->items())
        item->setSelected(1);
    QTemporaryDir out;
    // Stays negative until the export reports its end through the last callback, which is what the
    // wait below looks for.
    qint64 result = -1;
    dynamic_cast<IOSDataOperation *>(pane->currentDataModel())
        ->exportToLocal(
            out.path(), 255, [](qint64, qint64) { return false; }, [&](qint64 r) { result = r; });
    QTRY_VERIFY(result >= 0);
    const QStringList files = ExportCheck::filesBelow(out.path());
    QVERIFY(!files.isEmpty());
    const auto page = ExportCheck::Page::parseFile(out.path() + '/' + files.first());
    int red = 0;
    // This runs over items() and not over the filtered ones, so the live calls are looked up in
    // the page too, although the filter lists only the deleted ones.
    for (const IOSBaseItemPtr &item : pane->currentDataModel()->items()) {
        const QString name = item_cast<IOSCallHistoryItem>(item)->name();
        const auto fonts = page.elementsWithText("font", name);
        QVERIFY2(!fonts.isEmpty(), qPrintable(name));
        // An element without a colour gives an empty string, which does not match and counts as
        // not red.
        const bool isRed
            = fonts.last().attributes.value("color").compare("#FF6100", Qt::CaseInsensitive) == 0;
        // Checked both ways: a deleted call without the colour fails, and so does a live call with
        // it.
        QCOMPARE(isRed, item->isDeleted() == 1);
        red += isRed;
    }
    QCOMPARE(red, found.size());
}

int main(int argc, char **argv)
{
    // The application object must exist before the first widget. It is built here and outlives
    // both test objects, whose blocks end before it goes.
    QApplication app(argc, argv);
    int status = 0;
    {
        TestResultsLogic logic;
        // The results are joined bit by bit, so a failure in the first class is not lost when the
        // second passes. The sum is not a count: 1 and 2 failures give 3, but 1 and 1 give 1. Only
        // zero means that both passed.
        status |= QTest::qExec(&logic, argc, argv);
    }
    {
        TestResultsScreen screen;
        status |= QTest::qExec(&screen, argc, argv);
    }
    return status;
}

#include "tst_results.moc"
