// The results screen from the keyboard, driven as a user would (offscreen):
// once a fixture backup is scanned the focus sits on the data-type list and
// its ring shows; Tab walks the screen region by region (the type list, the
// right pane's search and item list, the bottom buttons) and wraps; Space
// checks a type; the arrow keys move through the types; in the photo grid
// the arrow keys move the ringed current photo and Space checks it.

#include "BackupFixture.h"
#include "PipelineDoubles.h"
#include "SampleBackup.h"

#include "Results/AppDataTypeEntity.h"
#include "Results/DataDisplayViewController.h"
#include "Results/LeftDataViewController.h"
#include "Results/RightDetailViewController.h"
#include "ResultViews/RightListViewController.h"
#include "ResultViews/RightPhotosViewController.h"
#include "Controls/GXCollectionView.h"
#include "Controls/QKBaseTableCellView.h"
#include "Controls/QKCheckBoxBtn.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXButton.h"

#include "QKLibrary/VXTableView.h"
#include "Sifterkit/IOSBaseItem.h"
#include "AppKit/FocusFrame.h"
#include "AppKit/FocusRing.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The names of the controls Tab visits from the focus, once round.
QStringList tabRound()
{
    QStringList names;
    QWidget *start = QApplication::focusWidget();
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        if (!now || now == start)
            break;
        names << now->objectName();
    }
    return names;
}

} // namespace

class TestResultsKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyboardWalksTheScreen();
    void photoGridFromTheKeyboard();

private:
    QTemporaryDir m_box;
};

void TestResultsKeys::keyboardWalksTheScreen()
{
    BackupFixture fixture(m_box.path() + "/keys");
    SampleBackup::addContacts(fixture, 7);
    SampleBackup::addMessages(fixture, 12, 2);
    fixture.write();

    TestOwner owner(DataDisplaySourceITunes);
    DataDisplayViewController screen(&owner, nullptr);
    QWidget *window = screen.view();
    window->resize(1000, 640);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    screen.startParseWithBackupPath(fixture.folder());
    QTRY_VERIFY_WITH_TIMEOUT(owner.ends > 0, 30000);

    // The keyboard starts on the type list, and its ring shows.
    LeftDataViewController *types = screen.leftDataViewController();
    VXTableView *typeTable = types->tableView();
    QTRY_COMPARE(QApplication::focusWidget(), typeTable);
    FocusFrame *ring = FocusFrame::frameOf(typeTable);
    QVERIFY(ring && ring->isVisible());
    const QImage shot = typeTable->grab().toImage();
    QCOMPARE(shot.pixelColor(ring->geometry().left(), ring->geometry().center().y()), FocusRing::color());

    // The arrow keys move through the found types; the right pane follows.
    const qint64 contacts = types->indexForType(IOSDataTypeContact);
    const qint64 messages = types->indexForType(IOSDataTypeSMS);
    QVERIFY(contacts >= 0 && messages >= 0);
    RightDetailViewController *pane = screen.rightDetailViewController();
    const int toContacts = contacts > typeTable->selectedRow() ? Qt::Key_Down : Qt::Key_Up;
    for (int i = 0; i < 10 && typeTable->selectedRow() != contacts; ++i)
        QTest::keyClick(typeTable, Qt::Key(toContacts));
    QCOMPARE(typeTable->selectedRow(), contacts);
    QTRY_VERIFY(pane->listViewController() && pane->currentDataModel()
        && pane->currentDataModel()->type() == IOSDataTypeContact);

    // Space checks and unchecks the chosen type, as a click on its box.
    AppDataTypeEntity *contactRow = types->entityForType(IOSDataTypeContact);
    const qint64 before = contactRow->checkState;
    QTest::keyClick(typeTable, Qt::Key_Space);
    QCOMPARE(contactRow->checkState, before == 1 ? 0 : 1);
    QTest::keyClick(typeTable, Qt::Key_Space);
    QCOMPARE(contactRow->checkState, before == 1 ? 1 : 0);

    // Tab goes round the screen: the type list's box and list, the right
    // pane's search field, its check box and item list, the bottom buttons,
    // and back to the start.
    QTest::keyClick(typeTable, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), types->selectAllCheckBox());
    const QStringList round = tabRound();
    QVERIFY2(!round.isEmpty(), "Tab moved nowhere");
    QCOMPARE(QApplication::focusWidget(), types->selectAllCheckBox());
    const QStringList expected {"dataTypeTable", "searchBar", "checkAllBtn", "tableView", "homeButton",
        "backButton", "recoverToComputerButton"};
    qsizetype at = -1;
    for (const QString &name : expected) {
        const qsizetype found = round.indexOf(name);
        QVERIFY2(found > at,
            qPrintable(name + QStringLiteral(" out of order in ") + round.join(QLatin1Char(' '))));
        at = found;
    }

    // Recover to Computer takes the focus from the keyboard and shows the ring.
    auto *recover = screen.recoverToComputerButton();
    recover->setFocus(Qt::TabFocusReason);
    QVERIFY(recover->hasFocus());
    QVERIFY(FocusRing::shows(recover));
}

void TestResultsKeys::photoGridFromTheKeyboard()
{
    BackupFixture fixture(m_box.path() + "/photos");
    SampleBackup::addPhotos(fixture, 12);
    fixture.write();

    TestOwner owner(DataDisplaySourceITunes);
    DataDisplayViewController screen(&owner, nullptr);
    QWidget *window = screen.view();
    window->resize(1000, 640);
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    screen.startParseWithBackupPath(fixture.folder());
    QTRY_VERIFY_WITH_TIMEOUT(owner.ends > 0, 30000);

    // The photos are shown; Tab goes on to their grid.
    RightDetailViewController *pane = screen.rightDetailViewController();
    QTRY_VERIFY(pane->photosViewController() && pane->photosViewController()->collectionView());
    GXCollectionView *grid = pane->photosViewController()->collectionView();
    QTRY_VERIFY(grid->contentArray().size() >= 2);
    for (int i = 0; i < 40 && QApplication::focusWidget() != grid; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), grid);
    auto photo = [grid](int index) { return grid->contentArray().at(index).value<IOSBaseItemPtr>(); };
    QCOMPARE(photo(0)->isSelected(), 0);
    QCOMPARE(photo(1)->isSelected(), 0);

    // The current item carries the ring; Space checks it, the arrow keys
    // move on, Space again unchecks.
    FocusFrame *current = FocusFrame::frameOf(grid);
    QVERIFY(current && current->isVisible());
    QCOMPARE(current->geometry(), grid->currentItemRect());
    QTest::keyClick(grid, Qt::Key_Space);
    QCOMPARE(photo(0)->isSelected(), 1);
    QTest::keyClick(grid, Qt::Key_Right);
    QCOMPARE(qint64(grid->lastSelectionIndex()), qint64(1));
    QCOMPARE(current->geometry(), grid->currentItemRect());
    QTest::keyClick(grid, Qt::Key_Space);
    QCOMPARE(photo(1)->isSelected(), 1);
    QTest::keyClick(grid, Qt::Key_Space);
    QCOMPARE(photo(1)->isSelected(), 0);
    QCOMPARE(photo(0)->isSelected(), 1);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestResultsKeys keys;
    return QTest::qExec(&keys, argc, argv);
}

#include "tst_resultskeys.moc"
