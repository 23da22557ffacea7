// The data-type choice screen and its image check-box panels, clicked as a
// user would; the chosen categories handed on as the scan's data types.

#include "Results/DataSelectViewController.h"
#include "Results/KPMBaseDataSelectViewController.h"
#include "DataManager/BackupCategory.h"

#include "Handsetlink/IOSDevice.h"

#include <QTest>

namespace {

// The OR of the categories of the 19 tiles on the four panels. It serves as the base for expected
// results while at least one tile is off; with all of them on, the screen reports
// BackupCategoryAll instead.
const BackupCategory kEveryTile = 0x2 | 0x4 | 0x10 | 0x8 | 0x80 | 0x20 | 0x40 | 0x100 | 0x200 | 0x400 | 0x800
    | 0x1000 | 0x8000000 | 0x20000 | 0x100000 | 0x400000 | 0x40000 | 0x80000 | 0x1e000;

// Fills in just the name, model and state; the first two are what the subheading shows.
IOSDevicePtr device(const QString &name, const QString &model)
{
    IOSDeviceInfo info;
    info.deviceName = name;
    info.deviceModel = model;
    info.deviceState = DeviceStateNormal;
    return std::make_shared<IOSDevice>(nullptr, info);
}

// Counts what a panel tells its owner.
class PanelOwner : public QObject, public KPMBaseDataSelectViewDelegate
{
public:
    int updates = 0;
    void updateBackupCategory() override { ++updates; }
};

// Searches the panels in order by the title on the tile and returns null if no tile has it. The
// check-all buttons are not searched.
KPMImageCheckBox *tileNamed(DataSelectViewController &screen, const QString &title)
{
    for (KPMBaseDataSelectViewController *panel : screen.panels()) {
        for (KPMImageCheckBox *tile : panel->showButtonViewArray()) {
            if (tile->text() == title)
                return tile;
        }
    }
    return nullptr;
}

// Presses 8 pixels in from the left edge at half height. By default mouseClick takes the centre,
// which in a button much wider than its caption can lie in empty space.
void click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

} // namespace

class TestDataSelect : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void screenStartsWithItsTiles();
    void tilesCheckedOneByOne();
    void checkAllBoxes();
    void chosenCategoriesHandedOn();
    void headingWithoutDeviceName();
    void disabledWhileScanning();
    void panelCounts();
    void imageNames_data();
    void imageNames();
};

void TestDataSelect::screenStartsWithItsTiles()
{
    DataSelectViewController screen;
    screen.setDevice(device(QStringLiteral("Ann's iPhone"), QStringLiteral("iPhone 12")));
    screen.view()->resize(900, 600);
    // The screen must be shown before the tiles are looked at: isVisible() is true only when a
    // widget's parents are shown as well.
    screen.view()->show();
    QCOMPARE(
        screen.titleLabel()->text(), QStringLiteral("Please select the data type you would like to recover"));
    QCOMPARE(screen.subLabel()->text(), QStringLiteral("Device connected: Ann's iPhone (iPhone 12)"));

    const QList<QStringList> titles = {
        {QStringLiteral("Photos"), QStringLiteral("Videos")},
        {QStringLiteral("Messages"), QStringLiteral("Contacts"), QStringLiteral("Voicemail"),
            QStringLiteral("Call History"), QStringLiteral("FaceTime")},
        {QStringLiteral("Notes"), QStringLiteral("Reminders"), QStringLiteral("Calendar"),
            QStringLiteral("Voice Memos"), QStringLiteral("Safari Bookmarks"),
            QStringLiteral("Safari History")},
        {QStringLiteral("WhatsApp"), QStringLiteral("LINE"), QStringLiteral("WeChat"),
            QStringLiteral("Viber"), QStringLiteral("Kik"), QStringLiteral("Other Apps")},
    };
    const QStringList panelTitles = {QStringLiteral("Photos & Videos"), QStringLiteral("Messages & Recents"),
        QStringLiteral("Notes & Others"), QStringLiteral("Third-Party Apps")};
    // A check-all box is 1 when all its tiles are on, 0 when none is and -1 when they are mixed.
    // The second panel starts mixed because of Call History and FaceTime, the third because of
    // Safari History.
    const QList<int> checkAll = {1, -1, -1, 1};
    QCOMPARE(screen.panels().size(), 4);
    for (int p = 0; p < 4; ++p) {
        KPMBaseDataSelectViewController *panel = screen.panels().at(p);
        // Panels are counted from 0 but boxes from 1, so panel 0 sits in box 1.
        QCOMPARE(panel->view()->parentWidget(), screen.box(p + 1));
        QCOMPARE(panel->checkAllButton()->text(), panelTitles.at(p));
        QCOMPARE(panel->checkAllButton()->state(), checkAll.at(p));
        QStringList shown;
        for (KPMImageCheckBox *tile : panel->showButtonViewArray()) {
            shown << tile->text();
            QVERIFY(tile->isVisible());
            QVERIFY2(tile->hasPicture(), qPrintable(tile->text()));
        }
        QCOMPARE(shown, titles.at(p));
    }
    // Every tile but call history, FaceTime and Safari history.
    QCOMPARE(screen.backupCategory(), kEveryTile & ~(0x20 | 0x40 | 0x8000000));
    // One tile can stand for several categories: 0x1e000 is 0x2000, 0x4000, 0x8000 and 0x10000
    // together, switched on and off as one.
    QCOMPARE(tileNamed(screen, QStringLiteral("Other Apps"))->backupCategory(), 0x1e000);
}

void TestDataSelect::tilesCheckedOneByOne()
{
    DataSelectViewController screen;
    screen.setDevice(device(QStringLiteral("Ann's iPhone"), QStringLiteral("iPhone 12")));
    screen.view()->resize(900, 600);
    screen.view()->show();
    // Starts from what the screen reports, so the loop checks just the bits that a click adds.
    BackupCategory expected = screen.backupCategory();
    for (const QString &title : {QStringLiteral("Call History"), QStringLiteral("FaceTime")}) {
        KPMImageCheckBox *tile = tileNamed(screen, title);
        QVERIFY(tile);
        QCOMPARE(tile->state(), 0);
        click(tile);
        QCOMPARE(tile->state(), 1);
        expected |= tile->backupCategory();
        QCOMPARE(screen.backupCategory(), expected);
    }
    // Those two were the only tiles of this panel that were off, so its box goes from -1 to 1
    // without being clicked itself.
    QCOMPARE(screen.dataViewCtl2()->checkAllButton()->state(), 1);
    // The last tile off turns on: every tile chosen means every category.
    click(tileNamed(screen, QStringLiteral("Safari History")));
    QCOMPARE(screen.backupCategory(), BackupCategoryAll);
    QCOMPARE(screen.dataViewCtl3()->checkAllButton()->state(), 1);

    // One off again: the OR of the others.
    click(tileNamed(screen, QStringLiteral("Photos")));
    QCOMPARE(screen.backupCategory(), kEveryTile & ~BackupCategoryPhoto);
    QCOMPARE(screen.dataViewCtl1()->checkAllButton()->state(), -1);
    // The first panel has two tiles: with Photos off it was mixed, and with Videos off as well its
    // box drops to 0.
    click(tileNamed(screen, QStringLiteral("Videos")));
    QCOMPARE(screen.dataViewCtl1()->checkAllButton()->state(), 0);
}

void TestDataSelect::checkAllBoxes()
{
    DataSelectViewController screen;
    screen.view()->resize(900, 600);
    screen.view()->show();
    KPMBaseDataSelectViewController *messages = screen.dataViewCtl2();
    QCOMPARE(messages->checkAllButton()->state(), -1);
    // Mixed: a click turns every tile of the panel on, and the result follows at once.
    click(messages->checkAllButton());
    QCOMPARE(messages->checkAllButton()->state(), 1);
    for (KPMImageCheckBox *tile : messages->showButtonViewArray())
        QCOMPARE(tile->state(), 1);
    // The click added Call History and FaceTime, 0x20 and 0x40. Safari History, 0x8000000, belongs
    // to another panel and is still off.
    QCOMPARE(screen.backupCategory(), kEveryTile & ~0x8000000);
    // Again: all off.
    click(messages->checkAllButton());
    for (KPMImageCheckBox *tile : messages->showButtonViewArray())
        QCOMPARE(tile->state(), 0);
    // The five bits of the messages panel are gone, along with 0x8000000, which was off from the
    // start.
    QCOMPARE(screen.backupCategory(), kEveryTile & ~(0x10 | 0x8 | 0x80 | 0x20 | 0x40 | 0x8000000));
    // Every panel off: nothing chosen.
    for (KPMBaseDataSelectViewController *panel : screen.panels()) {
        // A loop, because the clicks needed depend on the state: a full panel goes from 1 to 0 in
        // one, a mixed one goes from -1 to 1 to 0 in two, and the messages panel, already at 0,
        // needs none.
        while (panel->checkAllButton()->state() != 0)
            click(panel->checkAllButton());
    }
    QCOMPARE(screen.backupCategory(), 0);
    // The device screens' reset turns everything on again.
    screen.setupCheckAll(true);
    // The reset also turns on the three tiles that are off on a new screen, so the result is the
    // full value and not the starting one.
    QCOMPARE(screen.backupCategory(), BackupCategoryAll);
}

void TestDataSelect::chosenCategoriesHandedOn()
{
    DataSelectViewController screen;
    screen.view()->resize(900, 600);
    screen.view()->show();
    // Only contacts and calendar.
    for (KPMBaseDataSelectViewController *panel : screen.panels()) {
        // A new screen has most tiles on, so the panels are cleared first; the two clicks below
        // then give exactly two categories.
        while (panel->checkAllButton()->state() != 0)
            click(panel->checkAllButton());
    }
    click(tileNamed(screen, QStringLiteral("Contacts")));
    click(tileNamed(screen, QStringLiteral("Calendar")));
    const BackupCategory chosen = screen.backupCategory();
    QCOMPARE(chosen, BackupCategoryContact | BackupCategoryCalendar);
    // What the device scan hands the results screen becomes its data types.
    const IOSDataType types = convertBackupCategoryToIOSDataType(chosen, DataDisplaySourceDevice);
    // Bits are tested one at a time instead of comparing the whole value, so further types that
    // the conversion sets alongside these would not fail the test.
    QVERIFY(types & IOSDataTypeContact);
    QVERIFY(types & IOSDataTypeCalendar);
    QVERIFY(!(types & IOSDataTypeCallHistory));
    QVERIFY(!(types & IOSDataTypeReminder));
}

void TestDataSelect::headingWithoutDeviceName()
{
    DataSelectViewController screen;
    screen.setDevice(device(QString(), QStringLiteral("iPad Air")));
    // Called for its effect alone, before the labels are read; nothing needs to be shown for this
    // test.
    screen.view();
    // An empty name leaves its place in the pattern, hence the two spaces before the bracket.
    QCOMPARE(screen.subLabel()->text(), QStringLiteral("Device connected:  (iPad Air)"));
    screen.setIsiCloud(true);
    screen.setDevice(device(QStringLiteral("Bo's iPad"), QStringLiteral("iPad Air")));
    // The view already exists here, so the new device and the iCloud setting are brought into the
    // headings by this call. Only the title has other words for iCloud; the subheading keeps its
    // pattern.
    screen.updateDeviceName();
    QCOMPARE(
        screen.titleLabel()->text(), QStringLiteral("Choose the type of files you would like to download."));
    QCOMPARE(screen.subLabel()->text(), QStringLiteral("Device connected: Bo's iPad (iPad Air)"));
}

void TestDataSelect::disabledWhileScanning()
{
    DataSelectViewController screen;
    screen.view()->resize(900, 600);
    screen.view()->show();
    const BackupCategory before = screen.backupCategory();
    screen.setupAllButtonEnable(false);
    KPMImageCheckBox *photos = tileNamed(screen, QStringLiteral("Photos"));
    QVERIFY(!photos->isEnabled());
    QVERIFY(!screen.dataViewCtl1()->checkAllButton()->isEnabled());
    // Qt does not pass mouse clicks on to a disabled widget, so the chosen categories must stay as
    // they were.
    click(photos);
    QCOMPARE(screen.backupCategory(), before);
    screen.setupAllButtonEnable(true);
    QVERIFY(photos->isEnabled());
}

void TestDataSelect::panelCounts()
{
    // No tiles: the tile list is not made, the check-all title is set, the
    // box is off and the owner is told.
    {
        // Declared before the panel and so destroyed after it, which keeps the panel's delegate
        // valid for as long as the panel lives.
        PanelOwner owner;
        KPMBaseDataSelectViewController panel;
        panel.setDelegate(&owner);
        panel.setShowViewCount(0, {}, QStringLiteral("Notes & Others"), {}, {});
        QVERIFY(!panel.hasTileList());
        QCOMPARE(panel.checkAllButton()->text(), QStringLiteral("Notes & Others"));
        QCOMPARE(panel.checkAllButton()->state(), 0);
        QCOMPARE(owner.updates, 1);
    }
    // More than ten: ten tiles, then a stop without title, state or report.
    {
        PanelOwner owner;
        KPMBaseDataSelectViewController panel;
        panel.setDelegate(&owner);
        // Both lists hold 11 entries to match the count, so the stop at ten comes from the panel's
        // own limit and not from a list that ran out.
        const QList<bool> states(11, true);
        const QList<BackupCategory> categories(11, BackupCategoryNote);
        panel.setShowViewCount(11, states, QStringLiteral("Notes & Others"),
            QStringList(11, QStringLiteral("Notes")), categories);
        QCOMPARE(panel.showButtonViewArray().size(), 10);
        QVERIFY(panel.checkAllButton()->text().isEmpty());
        QCOMPARE(panel.checkAllButton()->state(), 0);
        QCOMPARE(owner.updates, 0);
    }
}

// Several categories can share a picture, as 0x1000 and 0x8000000 do. The combined value 0x1e000
// is looked up as a whole, and its image name, "Other App", differs from the tile's title, "Other
// Apps".
void TestDataSelect::imageNames_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("image");
    QTest::newRow("photos") << 0x2 << QStringLiteral("Photos");
    QTest::newRow("bookmarks") << 0x1000 << QStringLiteral("Safari");
    QTest::newRow("history") << 0x8000000 << QStringLiteral("Safari");
    // A category without a picture gives an empty name. QCOMPARE treats null and empty strings as
    // equal, so either would pass.
    QTest::newRow("no image") << 0x200000 << QString();
    QTest::newRow("other apps") << 0x1e000 << QStringLiteral("Other App");
    QTest::newRow("books") << 0x800000 << QStringLiteral("Books");
}

void TestDataSelect::imageNames()
{
    QFETCH(int, category);
    QFETCH(QString, image);
    QCOMPARE(KPMBaseDataSelectViewController::getPhotosStringWithType(category), image);
}

int runDataSelectTests(int argc, char **argv)
{
    TestDataSelect test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dataselect.moc"
