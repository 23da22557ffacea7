// The contact pane as the item list shows it: a scanned contact chosen in
// the list of contacts.

#include "PaneScan.h"

#include "Results/AppDataTypeEntity.h"
#include "Results/LeftDataViewController.h"
#include "Results/RightDataViewDelegate.h"
#include "Results/RightDetailViewController.h"
#include "ResultViews/RightContactsViewController.h"
#include "ResultViews/RightListViewController.h"
#include "DataManager/IOSContactModel.h"

#include <QVBoxLayout>

namespace {

// The results screen as the right pane sees it.
class ListHost : public QObject, public RightDataViewDelegate
{
public:
    // The screen answers as after a finished scan with data: not parsing and not empty. The
    // selection report is dropped because no check reads it.
    void rightDetailViewSelectionDidChanged(qint64) override { }
    bool isParsingData() override { return false; }
    bool hasNoData() override { return false; }
};

} // namespace

class TestPaneInList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void contactChosenInTheList();
};

void TestPaneInList::contactChosenInTheList()
{
    PaneScan scan;
    // The model and the host are handed to the pane by address. Locals are destroyed in reverse
    // order, so both must stay declared before the pane to outlive it.
    IOSContactModel model;
    model.setItems(scan.harness.items.value(IOSDataTypeContact));
    LeftDataViewController types;
    types.setupDataTypeWithSelectedType(IOSDataTypeAll);
    ListHost host;
    RightDetailViewController pane;
    pane.setDelegate(&host);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pane.view());
    window.resize(1100, 700);
    window.show();
    pane.parseDataDidFinished();
    pane.showDataWithModel(&model, types.entityForType(IOSDataTypeContact));
    // Rows are counted only when no search is in flight; QTRY_COMPARE runs the event loop until
    // the counter is 0.
    QTRY_COMPARE(pane.searchesInFlight(), 0);
    RightListViewController *list = pane.listViewController();
    QVERIFY(list);
    VXTableView *table = list->tableView();
    QCOMPARE(table->numberOfRows(), qint64(2));

    // Click each row until Ann's card shows, as a user picks her.
    RightContactsViewController *card = nullptr;
    // The order of the two rows is not assumed. If row 0 is Ann, the loop ends after one click,
    // otherwise row 1 is clicked too; if neither is Ann, card stays null and the check below
    // fails.
    for (qint64 row = 0; row < table->numberOfRows() && !card; ++row) {
        QWidget *cell = table->viewAtColumn(table->columnWithIdentifier(QStringLiteral("displayName")), row);
        QVERIFY(cell);
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, cell->height() / 2));
        QTRY_VERIFY(list->contactsViewCtl());
        if (list->contactsViewCtl()->headNameLabel()->text() == QLatin1String("Ann Lee"))
            card = list->contactsViewCtl();
    }
    QVERIFY(card);
    QVERIFY(list->detailBox()->isAncestorOf(card->view()));
    QVERIFY(card->view()->isVisible());
    // The markup characters belong to the company name and must reach the label unchanged, neither
    // stripped nor escaped.
    QCOMPARE(card->headCompanyLabel()->text(), QStringLiteral("Acme <b>Corp</b>"));
    // With no contents, value(0) yields an invalid variant and an empty map, so the test fails on
    // the comparison instead of crashing.
    const QVariantMap first = card->contents().value(0).toMap();
    QCOMPARE(first.value(QStringLiteral("leftKey")).toString(), QStringLiteral("Mobile Phone"));
    QCOMPARE(first.value(QStringLiteral("rightKey")).toString(), QStringLiteral("+1 555 0102"));
    QTRY_VERIFY(card->tableView()->viewAtColumn(1, 0));
    // The arguments are column, then row: this is the value cell of the first line, which must
    // show the rightKey checked above.
    QCOMPARE(card->tableView()->viewAtColumn(1, 0)->findChild<DetailTextField *>()->text(),
        QStringLiteral("+1 555 0102"));
}

int runPaneInListTests(int argc, char **argv)
{
    TestPaneInList test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_panelist.moc"
