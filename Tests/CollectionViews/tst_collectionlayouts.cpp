/*
 * Checks the collection view layouts as plain geometry, together with the index path, attribute
 * and cell types, without a scroll area or mouse input. The data functions hold tables of sizes,
 * widths and expected frames; the test of the same name calls the layout code directly and
 * compares exact rectangles. Helpers build the inputs and strip the results down to rectangles, so
 * a changed default in a helper shifts the expected numbers of many rows.
 */
#include "CollectionFixtures.h"

#include "Controls/GXCollectionViewLayoutOperation.h"
#include "Controls/VXCollectionViewCell.h"
#include "Controls/VXCollectionViewFlowLayout.h"
#include "Controls/VXCollectionViewGridLayout.h"

#include <QPainter>
#include <QTest>

// QTest columns keep values in QVariant, which needs these types as meta types. The macro has to
// stand at global scope, before the first use.
Q_DECLARE_METATYPE(QList<VXFlowLayoutSection>)
Q_DECLARE_METATYPE(GXLayoutInput)

namespace {

// One spacing value serves both lines and items. The defaults give a step of 132 + 5 = 137 from
// item to item.
VXFlowLayoutSection section(
    int items, QSizeF size = QSizeF(132, 132), VXEdgeInsets inset = {5, 5, 5, 5}, double spacing = 5)
{
    VXFlowLayoutSection s;
    s.inset = inset;
    s.lineSpacing = spacing;
    s.interitemSpacing = spacing;
    for (int i = 0; i < items; ++i)
        s.itemSizes.append(size);
    return s;
}

QList<QRectF> itemFrames(const std::vector<VXFlowLayoutElement> &elements)
{
    QList<QRectF> frames;
    for (const VXFlowLayoutElement &e : elements)
        frames.append(e.frame);
    return frames;
}

GXLayoutInput gridInput(double width, qint64 gap = 10)
{
    GXLayoutInput input;
    input.visibleRect = QRectF(0, 0, width, 400);
    input.cellSize = QSizeF(132, 132);
    input.gap = gap;
    return input;
}

// Each pair is an item count and a collapsed flag. location is the running sum of the counts, so
// groups of 5 and 3 start at 0 and 5 and leave no gap or overlap.
GXLayoutInput grouped(const QList<QPair<qint64, bool>> &groups, qint64 headerHeight = 30)
{
    GXLayoutInput input = gridInput(600);
    input.headerHeight = headerHeight;
    qint64 location = 0;
    for (const auto &[count, collapsed] : groups) {
        input.groups.append({count, collapsed, location, count});
        location += count;
    }
    return input;
}

QList<QRectF> cellRects(const std::vector<GXCollectionViewLayoutItem> &items)
{
    QList<QRectF> rects;
    for (const GXCollectionViewLayoutItem &item : items)
        rects.append(item.itemRect);
    return rects;
}

} // namespace

// Layouts as tables of (sizes, width) -> frames.
class TestCollectionLayouts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void flowLayout_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<VXFlowLayoutSection>>("sections");
        QTest::addColumn<QList<QRectF>>("frames");
        QTest::addColumn<double>("height");

        // The second item ends at 274. A third would end at 279 + 132 = 411, past 400, so it wraps
        // to y = 5 + 132 + 5 = 142, and the height is 142 + 132 + 5 = 279.
        QTest::newRow("defaults wrap at the visible edge")
            << 400.0 << QList<VXFlowLayoutSection> {section(3)}
            << QList<QRectF> {{5, 5, 132, 132}, {142, 5, 132, 132}, {5, 142, 132, 132}} << 279.0;
        // Rows stay 132 high and the 130 high items are centred in them: y is 10 + (132 - 130) / 2
        // = 11, then 10 + 132 + 10 + 1 = 153.
        QTest::newRow("attachment grid: insets and spacings 10, items 130")
            << 600.0 << QList<VXFlowLayoutSection> {section(5, {130, 130}, {10, 10, 10, 10}, 10)}
            << QList<QRectF> {{10, 11, 130, 130}, {150, 11, 130, 130}, {290, 11, 130, 130},
                   {430, 11, 130, 130}, {10, 153, 130, 130}}
            << 294.0;
        QTest::newRow("empty section keeps insets and one row")
            << 400.0 << QList<VXFlowLayoutSection> {section(0)} << QList<QRectF> {} << 142.0;
        // The first item is not exempt from the wrap test: 5 + 132 is past 100, so the first row
        // stays empty and still takes its height.
        QTest::newRow("narrower than one item wraps before the first")
            << 100.0 << QList<VXFlowLayoutSection> {section(1)} << QList<QRectF> {{5, 142, 132, 132}}
            << 279.0;
        VXFlowLayoutSection odd = section(0);
        odd.itemSizes = {{0, 50}, {40, 0}, {200, 200}};
        // Item 0 is centred at 5 + (132 - 50) / 2 = 46, item 1 lands on the middle line at 5 + 66
        // = 71, and item 2 starts at 142 + 40 + 5 = 187 with only its height cut.
        QTest::newRow("zero width 132, zero height 0, tall cut to 132")
            << 800.0 << QList<VXFlowLayoutSection> {odd}
            << QList<QRectF> {{5, 46, 132, 50}, {142, 71, 40, 0}, {187, 5, 200, 132}} << 142.0;
        VXFlowLayoutSection headed = section(1);
        headed.headerSize = QSizeF(300, 40);
        QTest::newRow("header centred, items below it")
            << 600.0 << QList<VXFlowLayoutSection> {headed}
            << QList<QRectF> {{150, 0, 300, 40}, {5, 45, 132, 132}} << 182.0;
        // 5.7 counts as 5, so the second item starts at 142, not 142.7, and ends at 274, which
        // leaves exactly the inset of 5.
        QTest::newRow("fractional spacing is truncated")
            << 279.0 << QList<VXFlowLayoutSection> {section(2, {132, 132}, {5, 5, 5, 5}, 5.7)}
            << QList<QRectF> {{5, 5, 132, 132}, {142, 5, 132, 132}} << 142.0;
        VXFlowLayoutSection footed = section(1);
        footed.footerSize = QSizeF(100, 20);
        // The footer comes after the bottom inset, at 5 + 132 + 5 = 142, centred at (400 - 100) /
        // 2 = 150. The next section begins at its lower edge, 162, and adds its own inset.
        QTest::newRow("two sections with a footer")
            << 400.0 << QList<VXFlowLayoutSection> {footed, section(1)}
            << QList<QRectF> {{5, 5, 132, 132}, {150, 142, 100, 20}, {5, 167, 132, 132}} << 304.0;
    }
    void flowLayout()
    {
        QFETCH(double, width);
        QFETCH(QList<VXFlowLayoutSection>, sections);
        QFETCH(QList<QRectF>, frames);
        QFETCH(double, height);
        const auto result
            = VXCollectionViewFlowLayout::computeLayout(QRectF(0, 0, width, 500), width, sections);
        QCOMPARE(itemFrames(result.elements), frames);
        QCOMPARE(result.contentSize, QSizeF(width, height));
    }

    void flowQuery_data()
    {
        QTest::addColumn<QRectF>("query");
        QTest::addColumn<QList<qint64>>("items");
        // Three rows of three 132-wide items in a 420-wide view; item 4 is
        // short (centred in its row), item 5 full height.
        QTest::newRow("first row") << QRectF(0, 0, 420, 100) << QList<qint64> {0, 1, 2};
        // The first row ends at 137 and the second starts at 142, so this band shares only edges
        // with them.
        QTest::newRow("touching an edge is no hit") << QRectF(0, 137, 420, 5) << QList<qint64> {};
        // Item 4 is centred at 142 + (132 - 20) / 2 = 198, so a query that ends at 200 just meets
        // it.
        QTest::newRow("two rows") << QRectF(140, 100, 10, 100) << QList<qint64> {1, 4};
        QTest::newRow("below the short item, beside a tall one")
            << QRectF(0, 250, 420, 10) << QList<qint64> {3, 5};
        QTest::newRow("everything") << QRectF(0, 0, 420, 1000) << QList<qint64> {0, 1, 2, 3, 4, 5, 6, 7, 8};
        QTest::newRow("below everything") << QRectF(0, 1000, 420, 10) << QList<qint64> {};
    }
    void flowQuery()
    {
        QFETCH(QRectF, query);
        QFETCH(QList<qint64>, items);
        VXFlowLayoutSection s = section(9);
        s.itemSizes[4] = QSizeF(132, 20);
        const auto result = VXCollectionViewFlowLayout::computeLayout(QRectF(0, 0, 420, 500), 420, {s});
        QList<qint64> found;
        // elementsInRect gives positions in result.elements, not item numbers. The sort below
        // keeps the order of the hits out of the comparison.
        for (qsizetype i : VXCollectionViewFlowLayout::elementsInRect(result.elements, query))
            found.append(result.elements[size_t(i)].item);
        std::sort(found.begin(), found.end());
        QCOMPARE(found, items);
    }

    void gridLayout_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<qint64>>("counts");
        QTest::addColumn<qint64>("columns");
        QTest::addColumn<QList<QRectF>>("frames"); // of items (0,0), (0,1), (0,4), (1,0)
        QTest::addColumn<double>("height");
        // Items step by 85. Ten items in 4 columns take 3 rows, so the first section is 3 * 85 +
        // 10 = 265 high and the next item starts at 270. A single row makes 95.
        QTest::newRow("400 wide: 4 columns")
            << 400.0 << QList<qint64> {10, 1} << qint64(4)
            << QList<QRectF> {{7.5, 5, 80, 80}, {92.5, 5, 80, 80}, {7.5, 90, 80, 80}, {7.5, 270, 80, 80}}
            << 265.0 + 95.0;
        QTest::newRow("narrower than an item: 1 column")
            << 50.0 << QList<qint64> {10, 1} << qint64(1)
            << QList<QRectF> {{7.5, 5, 80, 80}, {7.5, 90, 80, 80}, {7.5, 345, 80, 80}, {7.5, 865, 80, 80}}
            << 860.0 + 95.0;
        // A section without items still takes 10. frame() does not check the index against the
        // item count, so it answers for items 1 and 4 of the empty section too.
        QTest::newRow("empty first section")
            << 400.0 << QList<qint64> {0, 1} << qint64(4)
            << QList<QRectF> {{7.5, 5, 80, 80}, {92.5, 5, 80, 80}, {7.5, 90, 80, 80}, {7.5, 15, 80, 80}}
            << 105.0;
    }
    void gridLayout()
    {
        QFETCH(double, width);
        QFETCH(QList<qint64>, counts);
        QFETCH(qint64, columns);
        QFETCH(QList<QRectF>, frames);
        QFETCH(double, height);
        VXCollectionViewGridLayout::Geometry g;
        g.width = width;
        g.itemCounts = counts;
        QCOMPARE(g.columns(), columns);
        const QList<VXIndexPath> paths {VXIndexPath::indexPathForItem(0, 0),
            VXIndexPath::indexPathForItem(1, 0), VXIndexPath::indexPathForItem(4, 0),
            VXIndexPath::indexPathForItem(0, 1)};
        QList<QRectF> got;
        for (const VXIndexPath &p : paths)
            got.append(g.frame(p));
        QCOMPARE(got, frames);
        QCOMPARE(g.heightForSections(counts.size()), height);
        // A rectangle query answers exactly the items whose frames it meets.
        const QRectF query(0, 80, width, 100);
        QList<VXIndexPath> expected;
        // Goes section by section with items ascending, so the query has to match this order and
        // not just the set.
        for (qint64 s = 0; s < counts.size(); ++s)
            for (qint64 i = 0; i < counts[s]; ++i)
                if (VXRectsIntersect(g.frame(VXIndexPath::indexPathForItem(i, s)), query))
                    expected.append(VXIndexPath::indexPathForItem(i, s));
        QCOMPARE(g.indexPathsOfItemsInRect(query), expected);
    }

    void gridWalk_data()
    {
        QTest::addColumn<GXLayoutInput>("input");
        QTest::addColumn<QList<QRectF>>("rects");
        GXLayoutInput flat = gridInput(600);
        flat.flatCount = 6;
        QTest::newRow("flat, 600 wide, gap 10")
            << flat
            << QList<QRectF> {{10, 10, 132, 132}, {152, 10, 132, 132}, {294, 10, 132, 132},
                   {436, 10, 132, 132}, {10, 152, 132, 132}, {152, 152, 132, 132}};
        GXLayoutInput older = gridInput(600, 8);
        older.flatCount = 5;
        QTest::newRow("gap 8") << older
                               << QList<QRectF> {{8, 8, 132, 132}, {148, 8, 132, 132}, {288, 8, 132, 132},
                                      {428, 8, 132, 132}, {8, 148, 132, 132}};
        // A group's first row lies directly below its header, without a gap. The second header
        // starts at 172 + 132 + 10 = 314 and its cells at 344, in a new row although the last one
        // had room.
        QTest::newRow("groups of 5 and 3")
            << grouped({{5, false}, {3, false}})
            << QList<QRectF> {{10, 30, 132, 132}, {152, 30, 132, 132}, {294, 30, 132, 132},
                   {436, 30, 132, 132}, {10, 172, 132, 132}, {10, 344, 132, 132}, {152, 344, 132, 132},
                   {294, 344, 132, 132}};
        // Collapsed items stay in the list but are parked at x = -2 * 132 = -264. The group then
        // takes only its header, so the next cells start at 30 + 30 = 60.
        QTest::newRow("collapsed first group")
            << grouped({{2, true}, {1, false}})
            << QList<QRectF> {{-264, 30, 132, 132}, {-264, 30, 132, 132}, {10, 60, 132, 132}};
        QTest::newRow("empty group takes its header band")
            << grouped({{1, false}, {0, false}, {1, false}})
            << QList<QRectF> {{10, 30, 132, 132}, {10, 172 + 30 + 30, 132, 132}};
        GXLayoutInput offset = grouped({{1, false}, {1, false}});
        offset.topOffset = 20;
        // The offset adds itself and one more gap before each header: 10 + 20 + 30 = 60 for the
        // first cell, and 60 again after the first group's 142.
        QTest::newRow("top offset 20")
            << offset << QList<QRectF> {{10, 60, 132, 132}, {10, 60 + 142 + 10 + 20 + 30, 132, 132}};
    }
    void gridWalk()
    {
        QFETCH(GXLayoutInput, input);
        QFETCH(QList<QRectF>, rects);
        QList<qint64> reported;
        // An empty second argument means no cancel test. The callback has to report each item
        // once, in index order.
        const auto items = GXCollectionViewLayoutOperation::layoutItems(
            input, {}, [&](const GXCollectionViewLayoutItem &item) { reported.append(item.itemIndex); });
        QVERIFY(items);
        QCOMPARE(cellRects(*items), rects);
        QCOMPARE(reported.size(), rects.size());
        for (qsizetype i = 0; i < reported.size(); ++i)
            QCOMPARE(reported[i], qint64(i));
    }

    void gridWalkRowsGroupsAndInsets()
    {
        GXLayoutInput input = grouped({{5, false}, {3, false}});
        input.selectionInset = QSizeF(4, 6);
        const auto items = GXCollectionViewLayoutOperation::layoutItems(input, {}, {});
        QVERIFY(items);
        // Row numbers run on through the groups: group 0 fills rows 0 and 1, so item 5 opens group
        // 1 in row 2.
        QCOMPARE((*items)[4].rowIndex, 1);
        QCOMPARE((*items)[4].columnIndex, 0);
        QCOMPARE((*items)[5].rowIndex, 2);
        QCOMPARE((*items)[5].groupIndex, 1);
        QCOMPARE((*items)[3].groupIndex, 0);
        QCOMPARE((*items)[0].itemContentRect, QRectF(14, 36, 124, 120));
        QCOMPARE((*items)[7].description(), QStringLiteral("i:7 r:2 c:2 g:1"));

        // The fourth poll answers true. A cancelled walk gives an empty result instead of the
        // items laid out so far, so callers have to test it before use.
        int polled = 0;
        const auto cancelled
            = GXCollectionViewLayoutOperation::layoutItems(input, [&] { return ++polled > 3; }, {});
        QVERIFY(!cancelled);
    }
};

// Covers index paths, layout attributes, the base layout's error and the cell's states and
// colours; the cells are drawn with grab(), so none has to be shown.
class TestCellsAndValues : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void indexPaths()
    {
        const VXIndexPath a = VXIndexPath::indexPathForItem(2, 1);
        QVERIFY(a == VXIndexPath::indexPathForItem(2, 1));
        QVERIFY(a != VXIndexPath::indexPathForItem(1, 2));
        QCOMPARE(qHash(a), qHash(VXIndexPath::indexPathForItem(2, 1)));
        QCOMPARE(a.description(), QStringLiteral("<VXIndexPath>{Section:1 Item:2}"));
        // The element kind does not enter the comparison: a header's attributes equal those of a
        // cell at the same path.
        auto supplementary = VXCollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(
            QString::fromLatin1(VXCollectionElementKindSectionHeader), a);
        QCOMPARE(supplementary.representedElementCategory, 0);
        QVERIFY(
            supplementary.isEqual(VXCollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(a)));
    }

    void abstractLayoutRaises()
    {
        VXCollectionViewLayout layout;
        QCOMPARE(layout.collectionViewContentSize(), QSizeF(0, 0));
        try {
            layout.layoutAttributesForElementsInRect(QRectF());
            QFAIL("no exception");
        } catch (const VXLayoutNotImplemented &e) {
            QCOMPARE(e.name(), QStringLiteral("Not Implemented"));
            QCOMPARE(e.reason(),
                QStringLiteral("layoutAttributesForElementsInRect: not implemented in subclass "
                               "VXCollectionViewLayout"));
        }
    }

    void cellStates()
    {
        VXCollectionViewCell cell;
        cell.resize(130, 130);
        cell.setBorderWidth(2);
        QCOMPARE(cell.shapeRect(), QRectF(0.5, 0.5, 129, 129));
        cell.setHighlighted(true);
        // Clearing the selection also drops the highlight.
        cell.setSelected(false);
        QVERIFY(!cell.isHighlighted());

        cell.setBackgroundColor(Qt::white);
        cell.setCornerRadius(4);
        cell.setDragHighlighted(true);
        cell.setSelectable(true);
        cell.setSelected(true);
        cell.setSelectedColor(Qt::blue);
        // Reuse clears the selection, the selectable flag and the selected colour but keeps the
        // drag highlight, background, corner radius and border width. Whoever hands the cell out
        // again has to set those if the next item differs.
        cell.prepareForReuse();
        QVERIFY(!cell.isSelected() && !cell.isSelectable() && !cell.isHighlighted());
        QVERIFY(!cell.selectedColor().isValid());
        QVERIFY(cell.isDragHighlighted());
        QCOMPARE(cell.backgroundColor(), QColor(Qt::white));
        QCOMPARE(cell.cornerRadius(), 4.0);
        QCOMPARE(cell.borderWidth(), 2.0);
    }

    void cellDrawing_data()
    {
        QTest::addColumn<bool>("selectable");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("highlighted");
        QTest::addColumn<QColor>("centre");
        QTest::newRow("plain") << true << false << false << QColor(Qt::white);
        QTest::newRow("selected") << true << true << false << QColor(Qt::blue);
        QTest::newRow("selected wins over hover") << true << true << true << QColor(Qt::blue);
        QTest::newRow("hover") << true << false << true << QColor(Qt::green);
        QTest::newRow("not selectable shows hover") << false << true << true << QColor(Qt::green);
        QTest::newRow("not selectable, not hovered") << false << true << false << QColor(Qt::white);
    }
    void cellDrawing()
    {
        QFETCH(bool, selectable);
        QFETCH(bool, selected);
        QFETCH(bool, highlighted);
        QFETCH(QColor, centre);
        VXCollectionViewCell cell;
        cell.resize(40, 40);
        cell.setBackgroundColor(Qt::white);
        cell.setSelectedColor(Qt::blue);
        cell.setHighlightedColor(Qt::green);
        cell.setSelectable(selectable);
        cell.setSelected(selected);
        // Has to follow setSelected: setSelected(false) drops the highlight, and the hover row
        // would come out white.
        cell.setHighlighted(highlighted);
        const QImage image = cell.grab().toImage();
        QCOMPARE(image.pixelColor(20, 20), centre);
    }
};

int runLayoutTests(int argc, char *argv[])
{
    TestCollectionLayouts layouts;
    TestCellsAndValues values;
    // The single | runs both classes even if one fails, where || could skip the second. It leaves
    // the order of the two runs open.
    return QTest::qExec(&layouts, argc, argv) | QTest::qExec(&values, argc, argv);
}

#include "tst_collectionlayouts.moc"
