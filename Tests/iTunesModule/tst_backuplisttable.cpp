// The table both backup lists share: its columns and the order and choice of
// its rows, driven as a user would (header clicks, row clicks).

#include "Backups/BackupFileManager.h"
#include "Backups/BackupListTable.h"

#include "QKLibrary/VXTableCellView.h"
#include "QKLibrary/VXTableColumn.h"
#include "QKLibrary/VXTableRowView.h"
#include "QKLibrary/VXTableView.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>

namespace {

// The list's owner, answering as the backup screens do through the shared table.
class Owner : public QObject,
              public VXTableViewDataSource,
              public VXTableViewDelegate,
              public VXTableRowViewDelegate
{
public:
    // The table pointer is kept because the row view's selection callback hands over the row view
    // alone, while noteSelection also needs the table.
    explicit Owner(VXTableView *table)
        : m_table(table)
    { }
    // This manager is the row source: its order is the order on screen. Tests fill it before the
    // table reloads.
    BackupFileManager manager;

    qint64 numberOfRowsInTableView(VXTableView *) override { return manager.count(); }
    void tableViewSortDescriptorsDidChange(VXTableView *table, const QList<VXSortDescriptor> &) override
    {
        // The new descriptors are not read here; sort gets the table and the manager, and reorders
        // the manager's records in place.
        BackupListTable::sort(table, &manager);
    }
    QWidget *tableViewViewForTableColumnRow(VXTableView *table, VXTableColumn *column, qint64 row) override
    {
        // Cells are reused by column identifier. A new cell must be given that identifier, or a
        // later request could not find it again.
        auto *cell = qobject_cast<VXTableCellView *>(table->makeViewWithIdentifier(column->identifier()));
        if (!cell) {
            cell = new VXTableCellView;
            cell->setIdentifier(column->identifier());
        }
        // Whatever the column, the cell shows the backup's name; the tests look at row order and
        // selection, not at cell content.
        cell->textField()->setText(manager.entityAtIndex(row)->backupName());
        return cell;
    }
    VXTableRowView *tableViewRowViewForRow(VXTableView *table, qint64 row) override
    {
        return BackupListTable::rowView(table, row, this);
    }
    void tableRowViewSelectedDidChange(VXTableRowView *rowView) override
    {
        BackupListTable::noteSelection(m_table, rowView, &manager);
    }

private:
    VXTableView *m_table;
};

BackupFileEntityPtr backup(const QString &name, qint64 size)
{
    auto entity = std::make_shared<BackupFileEntity>();
    // Each name gives its own path, so two of these records never count as the same backup. The
    // folders need not exist.
    entity->setPath(QStringLiteral("/backups/") + name);
    entity->setDeviceName(name);
    entity->setSize(size);
    return entity;
}

// The sort key is separate from the identifier: strSize shows text but sorts by size. Leaving out
// the last value, as there, gives a resizable column.
const QList<BackupListTable::Column> kColumns {
    {"encrypted", "", 40, 40, 40, "", false},
    {"backupName", "Name", 200, 200, 300, "backupName", false},
    {"strSize", "File Size", 100, 100, 0, "size"},
};

// Read from the manager, not from cells, so a wrong result points at the sorting itself.
QStringList shownNames(Owner &owner)
{
    QStringList names;
    for (qint64 row = 0; row < owner.manager.count(); ++row)
        names << owner.manager.entityAtIndex(row)->backupName();
    return names;
}

// The click lands 20 pixels inside the section's left edge, clear of the border where a press
// would start a resize.
void clickHeader(VXTableView &table, const char *identifier)
{
    QHeaderView *header = table.headerView();
    const int logical = table.columnWithIdentifier(QString::fromLatin1(identifier));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(logical) + 20, header->height() / 2));
}

void clickRow(VXTableView &table, qint64 row)
{
    const QRect rect = table.rectOfRow(row);
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

class TestBackupListTable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void columnsAsListed();
    void sortingKeepsTheChosenBackup();
};

void TestBackupListTable::columnsAsListed()
{
    VXTableView table;
    Owner owner(&table);
    BackupListTable::setup(&table, kColumns, &owner);
    QCOMPARE(table.numberOfColumns(), 3);
    VXTableColumn *name = table.tableColumnWithIdentifier(QStringLiteral("backupName"));
    QVERIFY(name);
    QCOMPARE(name->title(), QStringLiteral("Name"));
    QCOMPARE(name->headerToolTip(), QStringLiteral("Name"));
    QCOMPARE(name->sortDescriptorPrototype()->key, QStringLiteral("backupName"));
    QVERIFY(!name->isResizable());
    VXTableColumn *size = table.tableColumnWithIdentifier(QStringLiteral("strSize"));
    QCOMPARE(size->sortDescriptorPrototype()->key, QStringLiteral("size"));
    QVERIFY(size->isResizable());
    // A column without a sort key is not sortable.
    QVERIFY(!table.tableColumnWithIdentifier(QStringLiteral("encrypted"))->sortDescriptorPrototype());
}

void TestBackupListTable::sortingKeepsTheChosenBackup()
{
    VXTableView table;
    table.resize(400, 300);
    Owner owner(&table);
    // Name order and size order both differ from this starting order, so neither sort can pass by
    // doing nothing.
    owner.manager.setEntities({backup(QStringLiteral("Bravo"), 30), backup(QStringLiteral("Alpha"), 10),
        backup(QStringLiteral("Charlie"), 20)});
    BackupListTable::setup(&table, kColumns, &owner);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    table.reloadData();

    // The user chooses Bravo, then orders the list by size and by name.
    clickRow(table, 0);
    QTRY_COMPARE(table.selectedRow(), qint64(0));
    // The shared pointer follows the record itself, while its row goes from 0 to 2, back to 0 and
    // then to 1 in the steps below.
    const BackupFileEntityPtr bravo = owner.manager.entityAtIndex(0);
    QTRY_VERIFY(bravo->isSelected());

    // A first click sorts ascending (10, 20, 30) and puts Bravo last, in row 2; the second click
    // on the same header reverses it.
    clickHeader(table, "strSize");
    QCOMPARE(shownNames(owner), (QStringList {"Alpha", "Charlie", "Bravo"}));
    QCOMPARE(table.selectedRow(), qint64(2));
    clickHeader(table, "strSize");
    QCOMPARE(shownNames(owner), (QStringList {"Bravo", "Charlie", "Alpha"}));
    QCOMPARE(table.selectedRow(), qint64(0));
    // A header not clicked before starts ascending again, although the size column was left
    // descending.
    clickHeader(table, "backupName");
    QCOMPARE(shownNames(owner), (QStringList {"Alpha", "Bravo", "Charlie"}));
    QCOMPARE(table.selectedRow(), qint64(1));
    QVERIFY(bravo->isSelected());

    // Choosing another backup lets go of the first.
    clickRow(table, 2);
    QTRY_COMPARE(table.selectedRow(), qint64(2));
    QTRY_VERIFY(owner.manager.entityAtIndex(2)->isSelected());
    QVERIFY(!bravo->isSelected());
}

QTEST_MAIN(TestBackupListTable)

#include "tst_backuplisttable.moc"
