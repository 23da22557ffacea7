/*
 * Tests colour helpers, a view with border and rounded corners, a mask that swallows clicks,
 * layout constraints, a coloured button and a text field with clickable links. Drawing is checked
 * on rendered images, pixel by pixel and with a tolerance, while behaviour is checked by synthetic
 * mouse events on shown windows. The link tests share a recorder installed in Workspace before
 * each test and removed after it; it collects the addresses the field asks to open. main runs the
 * classes in turn within one QApplication and merges their results.
 */
#include "Controls/KPMCustomColor.h"
#include "Controls/KPMLayoutConstraint.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/KUIView.h"
#include "Controls/MaskView.h"
#include "Controls/QKColorButton.h"

#include "AppKit/Workspace.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// True when the two colours differ by at most tolerance in every channel.
bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    // Alpha is compared as well, so a see-through pixel does not pass for an opaque one of the
    // same colour. With tolerance 3, 250 matches 253 but not 254.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// For failure messages: red, green, blue and alpha in that order, so opaque white reads
// (255,255,255,255).
QString describe(const QColor &c)
{
    return QStringLiteral("(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Any pixel of the image inside rect close to colour.
bool containsColour(const QImage &image, const QRect &rect, const QColor &colour, int tolerance = 40)
{
    // The rectangle may reach beyond the image, as a title wider than its button does. Clipping
    // keeps pixelColor() inside its valid range; if nothing is left the loops do not run and the
    // answer is false.
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // The tolerance defaults to 40 because thin glyph strokes are smoothed into the
            // background, and few of their pixels have the pure text colour.
            if (near(image.pixelColor(x, y), colour, tolerance))
                return true;
        }
    }
    return false;
}

} // namespace

class TestColourHelpers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The first character is dropped and the rest is read as pairs of hex digits: "#1695F7" gives
    // 16, 95 and F7, or 22, 149 and 247. In "1695F7x" the dropped character is the 1, which leaves
    // 69, 5F and 7x: 105, 95 and, as reading stops at the x, 7.
    void hex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::newRow("theme") << "#1695F7" << 22 << 149 << 247;
        QTest::newRow("light grey") << "#F9F9F9" << 249 << 249 << 249;
        QTest::newRow("lower case") << "#ffbc55" << 255 << 188 << 85;
        // Without the number sign the pairs shift; a pair read up to its first non-digit.
        QTest::newRow("no number sign") << "1695F7x" << 105 << 95 << 7;
        // A pair without a leading digit counts as 0 and does not disturb the others: zz, 01 and
        // 02 give 0, 1 and 2.
        QTest::newRow("pair starting with a non-digit") << "#zz0102" << 0 << 1 << 2;
        // Hex 12 is 18; the two missing pairs count as 0, so a short text is no error.
        QTest::newRow("short text") << "#12" << 18 << 0 << 0;
        QTest::newRow("empty") << "" << 0 << 0 << 0;
    }
    void hex()
    {
        QFETCH(QString, text);
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        const QColor colour = KPMCustomColor::getRgbWithHex(text);
        QCOMPARE(colour.red(), red);
        QCOMPARE(colour.green(), green);
        QCOMPARE(colour.blue(), blue);
        QCOMPARE(colour.alphaF(), 1.0f);
        // QColor keeps its channels as 16-bit integers and cannot hold 0.5 exactly, hence a
        // tolerance instead of an equal comparison.
        QVERIFY(std::abs(KPMCustomColor::getRgbWithHex(text, 0.5).alphaF() - 0.5) < 0.001);
    }
    void numbers()
    {
        QCOMPARE(KPMCustomColor::getRgbWithRed(22, 149, 247, 1), QColor(22, 149, 247));
        // One value is used for all three channels, which gives an opaque grey.
        QCOMPARE(KPMCustomColor::getRgbWithValue(51), QColor(51, 51, 51));
    }
};

class TestKUIView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // An empty reason marks a radius that must be accepted. Width and height are checked
    // separately, and each has its own text.
    void invalidArguments_data()
    {
        QTest::addColumn<QSizeF>("radius");
        QTest::addColumn<QString>("reason");
        QTest::newRow("negative width") << QSizeF(-1, 4) << "CornerRadius.width value must > 0";
        QTest::newRow("negative height") << QSizeF(4, -1) << "CornerRadius.height value must > 0";
        QTest::newRow("zero accepted") << QSizeF(0, 0) << QString();
    }
    void invalidArguments()
    {
        QFETCH(QSizeF, radius);
        QFETCH(QString, reason);
        KUIView view;
        // A valid radius other than zero is set first, so the catch branch can tell that a refused
        // value left the old one in place.
        view.setCornerRadius({3, 3});
        try {
            view.setCornerRadius(radius);
            // Reached only when nothing was thrown, which is right only for the row without a
            // reason.
            QVERIFY2(reason.isEmpty(), "no exception raised");
            QCOMPARE(view.cornerRadius(), radius);
        } catch (const KUIViewError &error) {
            QCOMPARE(error.name(), QStringLiteral("CornerRadius Error"));
            QCOMPARE(error.reason(), reason);
            QCOMPARE(view.cornerRadius(), QSizeF(3, 3)); // unchanged
        }
    }
    void negativeBorderWidth()
    {
        KUIView view;
        try {
            view.setBorderWidth(-0.5);
            QFAIL("no exception raised");
        } catch (const KUIViewError &error) {
            QCOMPARE(error.reason(), QStringLiteral("setBorderWidth: borderWidth < 0 KUIView"));
        }
        // The setter throws before it stores anything, so the width is still the 0 of a new view.
        QCOMPARE(view.borderWidth(), 0.0);
    }
    void plainRectangle()
    {
        KUIView view;
        view.resize(40, 30);
        const QImage image = view.grab().toImage();
        // First pixel, last pixel and centre of a 40 x 30 view: all white, so an unconfigured view
        // has neither rounded corners nor a visible border.
        for (const QPoint p : {QPoint(0, 0), QPoint(39, 29), QPoint(20, 15)})
            QVERIFY2(near(image.pixelColor(p), Qt::white), qPrintable(describe(image.pixelColor(p))));
    }
    void borderAndCorners()
    {
        KUIView view;
        view.resize(60, 40);
        view.setBackGroundColor(QColor(240, 240, 240));
        view.setBorderColor(QColor(22, 149, 247));
        view.setBorderWidth(3);
        QImage image = view.grab().toImage();
        // The border path lies 1 inside the bounds, 3 wide: pixels 0 to 2 are border,
        // pixel 3 on is fill.
        QVERIFY2(near(image.pixelColor(1, 20), QColor(22, 149, 247), 10),
            qPrintable(describe(image.pixelColor(1, 20))));
        // The top edge, to go with the left edge above; the pixel at (30, 20) is the middle and
        // shows the fill.
        QVERIFY(near(image.pixelColor(30, 1), QColor(22, 149, 247), 10));
        QVERIFY(near(image.pixelColor(30, 20), QColor(240, 240, 240)));

        view.setBorderWidth(0);
        view.setCornerRadius({10, 10});
        image = QImage(view.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined content and render() does not clear it, so without this fill
        // the alpha read at the corner would mean nothing.
        image.fill(Qt::transparent);
        // The empty flags leave out DrawWindowBackground, which is on by default and would paint
        // an opaque background under the rounded corner.
        view.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        // The corner lies outside the rounded fill.
        QVERIFY(image.pixelColor(0, 0).alpha() < 60);
        // The middle of the top edge lies between the two corner arcs, and with the border gone
        // the fill reaches the very first row of pixels.
        QVERIFY(near(image.pixelColor(30, 0), QColor(240, 240, 240)));
    }
};

class TestMaskView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The clicks go to the native window, so Qt itself looks for the topmost widget under the
    // point. Sent to the button directly, they would bypass the mask.
    void maskSwallowsPresses()
    {
        QWidget window;
        window.resize(100, 100);
        auto *below = new QPushButton(&window);
        below->setGeometry(0, 0, 100, 100);
        // Created after the button, so it is stacked above its sibling.
        auto *mask = new MaskView(&window);
        mask->setGeometry(0, 0, 100, 100);
        QSignalSpy clicks(below, &QPushButton::clicked);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Through the window, as a user's click arrives.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(clicks.count(), 0);
        // The control run: the same click now reaches the button, which shows that it was the mask
        // that held back the first one.
        mask->hide();
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(clicks.count(), 1);
    }
};

class TestConstraints : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // kind selects the calls made in placement(): 0 pins all four sides, 1 sets width, top and
    // height, 2 centres, 3 holds the trailing and bottom edges. value is the constant passed to
    // them, and for a width or a side 0 means taking over the container's size.
    void placement_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("value");
        QTest::addColumn<QRect>("expected");
        // Container 200 x 100; the item's size hint is 30 x 20.
        QTest::newRow("same with inset 10") << 0 << 10.0 << QRect(10, 10, 180, 80);
        QTest::newRow("same with inset 0") << 0 << 0.0 << QRect(0, 0, 200, 100);
        QTest::newRow("width 0 is the receiver's width") << 1 << 0.0 << QRect(0, 0, 200, 20);
        QTest::newRow("width 120 is fixed") << 1 << 120.0 << QRect(0, 0, 120, 20);
        QTest::newRow("centred, side 0 is the receiver's size") << 2 << 0.0 << QRect(0, 0, 200, 100);
        // Centring halves what is left over: (200 - 40) / 2 is 80 and (100 - 40) / 2 is 30.
        QTest::newRow("centred, side 40") << 2 << 40.0 << QRect(80, 30, 40, 40);
        // A positive constant moves the item inwards: 200 - 30 - 8 is 162 and 100 - 20 - 8 is 72.
        QTest::newRow("trailing and bottom insets") << 3 << 8.0 << QRect(162, 72, 30, 20);
    }
    void placement()
    {
        QFETCH(int, kind);
        QFETCH(double, value);
        QFETCH(QRect, expected);
        using L = KPMLayoutConstraint;
        QWidget container;
        container.resize(200, 100);
        auto *item = new QWidget(&container);
        item->setMinimumSize(30, 20);
        item->setMaximumSize(30, 20);
        // Only kind 3 keeps the fixed 30 x 20, since it constrains two edges and says nothing
        // about the size. The others have to be free to stretch the item, so the limits are lifted
        // and 30 x 20 is merely the starting size.
        if (kind != 3) {
            item->setMinimumSize(0, 0);
            item->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            item->resize(30, 20);
        }
        switch (kind) {
        case 0:
            L::kpm_addConstraintsSameWithItem(&container, item, value);
            break;
        case 1:
            // Left is not constrained here, so x stays at 0; the height of 20 in the expected
            // rectangles comes from the third call.
            L::kpm_addConstraintWithItem(&container, item, KPMAttributeWidth, value);
            L::kpm_addConstraintWithItem(&container, item, KPMAttributeTop);
            L::kpm_addConstraintWithItem(&container, item, KPMAttributeHeight, 20);
            break;
        case 2:
            L::kpm_addConstraintsCenterWithItem(&container, item, value);
            break;
        case 3:
            L::kpm_addConstraintWithItem(&container, item, KPMAttributeTrailing, value);
            L::kpm_addConstraintWithItem(&container, item, KPMAttributeBottom, value);
            break;
        }
        // The container has not been shown yet, so the constraints must take effect as they are
        // added.
        QCOMPARE(item->geometry(), expected);
        // The placement follows the container.
        container.resize(300, 200);
        // Qt holds back the resize event of a hidden widget until it is shown, so the new size is
        // checked only after show() and the wait.
        QCoreApplication::sendPostedEvents();
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        // With inset 10 the item grows along to 300 - 20 by 200 - 20, that is 280 x 180.
        if (kind == 0)
            QCOMPARE(item->geometry(), QRect(value, value, 300 - 2 * value, 200 - 2 * value));
    }
    // Replaces a constraint with one tied to another item. The constant is carried over from the
    // old constraint, the multiplier is set to 1 whatever it was, and the old constraint leaves
    // the container.
    void updateKeepsConstantAndFixesMultiplier()
    {
        using L = KPMLayoutConstraint;
        QWidget container;
        container.resize(200, 100);
        auto *reference = new QWidget(&container);
        auto *item = new QWidget(&container);
        L::kpm_addConstraintsWithItem(&container, reference, {50, 20});
        L::kpm_addConstraintWithItem(&container, reference, KPMAttributeLeft, 10);
        L::kpm_addConstraintWithItem(&container, reference, KPMAttributeTop, 10);
        L::kpm_addConstraintsWithItem(&container, item, {30, 20});
        // This call only builds the constraint; it takes effect with addConstraint() below, after
        // its values have been changed.
        auto old = L::kpm_ConstraintWithItem(&container, item, KPMAttributeTop, 0);
        // 0 and 8 differ from what a plain new constraint would be expected to hold, so it shows
        // which value is carried over and which is not.
        old->multiplier = 0;
        old->setConstant(8);
        L::addConstraint(&container, old);
        auto updated = L::kpm_updateConstraintWithItem(
            &container, item, KPMAttributeTop, reference, KPMAttributeBottom, old);
        QCOMPARE(updated->constant(), 8.0);
        QCOMPARE(updated->multiplier, 1.0);
        QVERIFY(!L::constraints(&container).contains(old));
        QVERIFY(L::constraints(&container).contains(updated));
        // The reference starts at y 10 and is 20 high, so its bottom is at 30 and the item sits 8
        // below. Here the constant is added, unlike the bottom inset in placement(), which moves
        // an item up.
        QCOMPARE(item->y(), 10 + 20 + 8); // below the reference, not negated
        updated->setConstant(2);
        // Changing the constant of an installed constraint moves the item at once: 10 + 20 + 2 is
        // 32.
        QCOMPARE(item->y(), 32);
    }
};

class TestColorButton : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each case starts with the pointer away from every window.
    void init() { QCursor::setPos(4000, 4000); }
    // The colours listed here must match those that looks() sets on the button. An invalid border
    // colour says that the edge should show the fill.
    void looks_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("hasBorder");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("title");
        QTest::addColumn<QColor>("border"); // invalid: no border drawn
        const QColor normalFill(250, 250, 250), highlightFill(8, 130, 224), disabledFill(221, 221, 221);
        const QColor normalTitle(22, 149, 247), highlightTitle(255, 255, 255), disabledTitle(120, 120, 120);
        const QColor normalBorder(200, 40, 40), highlightBorder(40, 200, 40), disabledBorder(150, 150, 150);
        QTest::newRow("normal") << "normal" << true << normalFill << normalTitle << normalBorder;
        QTest::newRow("hover") << "hover" << true << highlightFill << highlightTitle << highlightBorder;
        // Pressing has no look of its own: a held button shows the normal look.
        QTest::newRow("pressed") << "pressed" << true << normalFill << normalTitle << normalBorder;
        QTest::newRow("disabled") << "disabled" << true << disabledFill << disabledTitle << disabledBorder;
        QTest::newRow("normal, no border") << "normal" << false << normalFill << normalTitle << QColor();
        // Hovering shows the highlight border even without a border.
        QTest::newRow("hover, no border")
            << "hover" << false << highlightFill << highlightTitle << highlightBorder;
        QTest::newRow("disabled, no border")
            << "disabled" << false << disabledFill << disabledTitle << QColor();
    }
    void looks()
    {
        QFETCH(QString, state);
        QFETCH(bool, hasBorder);
        QFETCH(QColor, fill);
        QFETCH(QColor, title);
        QFETCH(QColor, border);

        QWidget window;
        window.resize(300, 120);
        auto *button = new QKColorButton(QStringLiteral("Recover"), &window);
        button->setGeometry(50, 40, 160, 40);
        button->setHasBorder(hasBorder);
        button->setNormalFillColor(QColor(250, 250, 250));
        button->setHighlightFillColor(QColor(8, 130, 224));
        button->setUnEnabledFillColor(QColor(221, 221, 221));
        button->setNormalTitleColor(QColor(22, 149, 247));
        button->setHighlightTitleColor(Qt::white);
        button->setUnEnabledTitleColor(QColor(120, 120, 120));
        button->setNormalBorderColor(QColor(200, 40, 40));
        button->setHightlightBorderColor(QColor(40, 200, 40));
        button->setUnEnableBorderColor(QColor(150, 150, 150));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Starting point for every row: if the pointer already lay over the button, the normal
        // look could not be tested.
        QVERIFY(!button->isHovered());

        // The pressed case hovers first, as a real press does. It then expects the normal look, so
        // being held down takes priority over hovering.
        if (state == QLatin1String("hover") || state == QLatin1String("pressed")) {
            QTest::mouseMove(button, QPoint(80, 20));
            // Hover arrives through the event loop, so it is waited for rather than read at once.
            QTRY_VERIFY(button->isHovered());
        }
        if (state == QLatin1String("pressed")) {
            QTest::mousePress(button, Qt::LeftButton, {}, QPoint(80, 20));
            QVERIFY(button->isDown());
        }
        if (state == QLatin1String("disabled"))
            button->setEnabled(false);

        const QImage image = button->grab().toImage();
        // Far enough in to clear the border and well left of the centred title; y 20 is half the
        // height of 40, away from the corners.
        const QColor fillPixel = image.pixelColor(8, 20);
        QVERIFY2(near(fillPixel, fill), qPrintable(describe(fillPixel)));
        const QColor edge = image.pixelColor(0, 20);
        // Without a border the outermost pixel must have the fill colour. With one, the tolerance
        // is 12 instead of 3, since the line's edge may be blended with what lies beside it.
        if (border.isValid())
            QVERIFY2(near(edge, border, 12), qPrintable(describe(edge)));
        else
            QVERIFY2(near(edge, fill), qPrintable(describe(edge)));
        QVERIFY2(containsColour(image, button->titleRect(), title), "title colour not drawn");

        // Ends the press, so that no button is still held when the next row starts.
        if (state == QLatin1String("pressed"))
            QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(80, 20));
    }
    void leavingRestoresNormalLook()
    {
        QWidget window;
        window.resize(300, 120);
        auto *button = new QKColorButton(QStringLiteral("Back"), &window);
        button->setGeometry(10, 10, 100, 30);
        button->setHasBorder(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseMove(button, QPoint(50, 15));
        QTRY_VERIFY(button->isHovered());
        // The button has no border of its own, so the 1.5 comes from hovering alone and must
        // return to 0 after the pointer leaves.
        QCOMPARE(button->currentLook().borderWidth, 1.5);
        // The button covers x 10 to 109 and y 10 to 39, so (250, 100) is in the same window but
        // outside it.
        QTest::mouseMove(&window, QPoint(250, 100));
        QTRY_VERIFY(!button->isHovered());
        QCOMPARE(button->currentLook().borderWidth, 0.0);
        QCOMPARE(button->currentLook().fill, button->normalFillColor());
    }
    void defaultsAndTitlePlacement()
    {
        QKColorButton button(QStringLiteral("A title much longer than the button"));
        button.resize(60, 30);
        // The default look: a blue outline with a blue title.
        QCOMPARE(button.hasBorder(), true);
        QCOMPARE(button.normalTitleColor(), QColor(22, 149, 247));
        // Alpha 0: by default the inside is see-through and only the outline and the title are
        // visible.
        QCOMPARE(button.normalFillColor().alpha(), 0);
        QCOMPARE(button.unEnabledFillColor(), QColor(221, 221, 221));
        QCOMPARE(button.titleFont().weight(), QFont::Bold);
        // A title wider than the button is centred and starts left of it.
        QVERIFY(button.titleRect().x() < 0);
        // Half of the width of 60 is 30; the 2 pixels allow for rounding in the text width.
        QVERIFY(std::abs(button.titleRect().center().x() - 30) <= 2);
    }
};

// Checks which parts of a text act as links, what a click on them does and which cursor shows over
// them. The points to click are found through the field's own geometry, so the tests do not depend
// on the width of a particular font.
class TestLinkTextField : public QObject
{
    Q_OBJECT
private:
    // Filled by the recorder in the order of the clicks. The test object is reused for all
    // functions, so init() has to empty it.
    QStringList m_opened;
    KUILinkTextField *makeField(QWidget *window, int width = 360)
    {
        auto *field = new KUILinkTextField(window);
        QFont font = field->font();
        font.setPixelSize(14);
        field->setFont(font);
        field->setGeometry(10, 10, width, 80);
        return field;
    }
    // Colours the whole text. That matters in block mode, where a run counts as a link because it
    // has a colour.
    static AttributedString greySentence(const QString &text)
    {
        AttributedString s(text);
        s.setForegroundColor(QColor(153, 153, 153), s.fullRange());
        return s;
    }
    // Finds a link by the index of its first character and returns the middle of the first match.
    // (-1, -1) stands for no such link.
    static QPoint centreOfRun(KUILinkTextField *field, qint64 location)
    {
        for (const auto &record : field->linkRecords()) {
            if (record.range.location == location)
                return record.rect.center().toPoint();
        }
        return {-1, -1};
    }
    // The reverse of characterIndexAt(): tries points until one maps to the index. Rows are tested
    // in steps of 2 to save time, which is finer than a line of text is high; adding 0.5 aims at
    // the middle of a pixel.
    static QPoint pointOverCharacter(KUILinkTextField *field, qint64 index)
    {
        for (int y = 0; y < field->height(); y += 2) {
            for (int x = 0; x < field->width(); ++x) {
                if (field->characterIndexAt(QPointF(x + 0.5, y + 0.5)) == index)
                    return {x, y};
            }
        }
        return {-1, -1};
    }

private Q_SLOTS:
    void init()
    {
        m_opened.clear();
        // Takes the place of really opening an address: the target is noted and true is returned
        // as for a success.
        Workspace::setRecorderForTesting([this](const QString &, const QString &target) {
            m_opened.append(target);
            return true;
        });
    }
    // The recorder captures this, so it must not stay installed after the tests of this object are
    // done.
    void cleanup() { Workspace::setRecorderForTesting({}); }

    void clickActsOnlyOnLinks_data()
    {
        QTest::addColumn<bool>("withBlock");
        QTest::addColumn<QString>("target"); // "phrase", "sentence", "second", "outside"
        QTest::addColumn<int>("blockRuns");
        QTest::addColumn<QStringList>("opened");
        const QStringList url {QStringLiteral("https://help.example.org/contact")};
        QTest::newRow("address: the phrase opens it") << false << "phrase" << 0 << url;
        QTest::newRow("address: the grey sentence opens nothing")
            << false << "sentence" << 0 << QStringList();
        QTest::newRow("address: the second occurrence is no link") << false << "second" << 0 << QStringList();
        QTest::newRow("address: beside the text nothing") << false << "outside" << 0 << QStringList();
        // With a block every coloured run is a link: the grey sentence too.
        QTest::newRow("block: the phrase runs it") << true << "phrase" << 1 << QStringList();
        QTest::newRow("block: the grey sentence runs it") << true << "sentence" << 1 << QStringList();
        QTest::newRow("block: beside the text nothing") << true << "outside" << 0 << QStringList();
    }
    void clickActsOnlyOnLinks()
    {
        QFETCH(bool, withBlock);
        QFETCH(QString, target);
        QFETCH(int, blockRuns);
        QFETCH(QStringList, opened);

        QWidget window;
        window.resize(400, 120);
        KUILinkTextField *field = makeField(&window);
        const QString text = QStringLiteral("Please contact us. We are glad to contact you.");
        int runs = 0;
        // The two calls differ in what a click does: the first runs the function, the second opens
        // the address. Each row therefore expects either runs or opened addresses, never both.
        if (withBlock) {
            field->drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithBlock(
                greySentence(text), QStringLiteral("contact"), QColor(22, 149, 247), QColor(22, 149, 247),
                std::nullopt, [&runs] { ++runs; });
        } else {
            field->drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithURL(greySentence(text),
                QStringLiteral("contact"), QColor(22, 149, 247), QColor(), std::nullopt,
                QUrl(QStringLiteral("https://help.example.org/contact")));
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // "contact" first starts at 7, right after "Please ", and again at 34; the click on the
        // second one goes to index 36, inside the word. Index 2 lies in "Please", and the last
        // target is 3 pixels from the field's right edge.
        QPoint point;
        if (target == QLatin1String("phrase"))
            point = centreOfRun(field, 7);
        else if (target == QLatin1String("sentence"))
            point = pointOverCharacter(field, 2);
        else if (target == QLatin1String("second"))
            point = pointOverCharacter(field, text.lastIndexOf(QStringLiteral("contact")) + 2);
        else
            point = QPoint(field->width() - 3, 4);
        // The helpers return (-1, -1) when they find nothing. A click there would hit nothing, and
        // the rows that expect no action would pass without having tested anything.
        QVERIFY(point.x() >= 0);
        QTest::mouseClick(field, Qt::LeftButton, {}, point);
        QCOMPARE(runs, blockRuns);
        // In block mode this list stays empty, so running the function does not open an address as
        // well.
        QCOMPARE(m_opened, opened);
    }
    void onlyFirstOccurrenceStyled()
    {
        KUILinkTextField field;
        field.drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithURL(
            AttributedString(QStringLiteral("help, more help")), QStringLiteral("help"), Qt::blue, QColor(),
            std::nullopt, QUrl(QStringLiteral("https://a.example")));
        const auto runs = field.attributedStringValue().runs(AttributedString::ForegroundColor);
        // One run over characters 0 to 3 only. The second "help" starts at 11 and must have no
        // colour and no underline.
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().range, (TextRange {0, 4}));
        QVERIFY(field.attributedStringValue().attributeAt(AttributedString::Underline, 0).toBool());
        QVERIFY(!field.attributedStringValue().attributeAt(AttributedString::Underline, 11).isValid());
    }
    void twoAddressesStayRecorded()
    {
        QWidget window;
        window.resize(400, 120);
        KUILinkTextField *field = makeField(&window);
        field->drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithURL(
            AttributedString(QStringLiteral("Read the guide or mail support.")), QStringLiteral("guide"),
            Qt::blue, QColor(), std::nullopt, QUrl(QStringLiteral("https://guide.example")));
        // Starts from the field's current string rather than a new one, so the styling of the
        // first link is kept while the second is added.
        field->drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithURL(
            field->attributedStringValue(), QStringLiteral("support"), Qt::blue, QColor(), std::nullopt,
            QUrl(QStringLiteral("https://support.example")));
        // The key is the start index of the phrase followed by "l". "guide" begins at 9 and
        // "support" at 23, so two links in one text have separate entries.
        QCOMPARE(
            field->urlDictionay().value(QStringLiteral("9l")), QUrl(QStringLiteral("https://guide.example")));
        QCOMPARE(field->urlDictionay().value(QStringLiteral("23l")),
            QUrl(QStringLiteral("https://support.example")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The later link is clicked first, so the order of the recorded addresses shows that each
        // click found its own entry.
        QTest::mouseClick(field, Qt::LeftButton, {}, centreOfRun(field, 23));
        QTest::mouseClick(field, Qt::LeftButton, {}, centreOfRun(field, 9));
        QCOMPARE(m_opened,
            (QStringList {
                QStringLiteral("https://support.example"), QStringLiteral("https://guide.example")}));
    }
    void wrappedLinkHasTwoParts()
    {
        QWidget window;
        window.resize(400, 160);
        // 150 is too narrow for the sentence, so the phrase is broken over several lines; the
        // height is raised to 120 to make room for them.
        KUILinkTextField *field = makeField(&window, 150);
        field->resize(150, 120);
        const QString text = QStringLiteral("Some words first then the long linked phrase here");
        const QString phrase = QStringLiteral("then the long linked phrase");
        field->drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithURL(AttributedString(text),
            phrase, Qt::blue, QColor(), std::nullopt, QUrl(QStringLiteral("https://w.example")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto records = field->linkRecords();
        // At least two, not exactly two, because the number of lines depends on the font in use.
        QVERIFY2(records.size() >= 2, qPrintable(QString::number(records.size())));
        QVERIFY(records.at(1).rect.top() > records.at(0).rect.top());
        // The hand shows over the second part and a click on it acts.
        const QPoint second = records.at(1).rect.center().toPoint();
        QTest::mouseMove(field, second);
        // The cursor changes in response to a move event, hence the wait.
        QTRY_COMPARE(field->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(field, Qt::LeftButton, {}, second);
        QTest::mouseClick(field, Qt::LeftButton, {}, records.at(0).rect.center().toPoint());
        // One click on each part: both belong to the same link and both open it.
        QCOMPARE(m_opened.size(), 2);
        // Over plain text the arrow is back.
        QTest::mouseMove(field, pointOverCharacter(field, 1));
        QTRY_COMPARE(field->cursor().shape(), Qt::ArrowCursor);
    }
    // With no text the phrase cannot be found, so there is no link record, a click does not run
    // the function and the cursor stays an arrow.
    void emptyTextDoesNothing()
    {
        QWidget window;
        window.resize(400, 120);
        KUILinkTextField *field = makeField(&window);
        int runs = 0;
        field->drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithBlock(
            AttributedString(), QStringLiteral("x"), Qt::blue, QColor(), std::nullopt, [&runs] { ++runs; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(field->linkRecords().isEmpty());
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(runs, 0);
        QCOMPARE(field->cursor().shape(), Qt::ArrowCursor);
    }
    void fromLayoutFormats()
    {
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(QStringLiteral("https://f.example"));
        link.setForeground(QColor(Qt::red));
        link.setFontUnderline(true);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        // The ranges are given as start and length: 5 and 8 cover "the page", 14 and 3 cover
        // "now".
        const AttributedString text = AttributedString::fromFormatRanges(
            QStringLiteral("Open the page now"), {{5, 8, link}, {14, 3, bold}});
        QCOMPARE(text.runs(AttributedString::Link).size(), 1);
        QCOMPARE(text.runs(AttributedString::Link).first().range, (TextRange {5, 8}));
        QCOMPARE(text.attributeAt(AttributedString::ForegroundColor, 6).value<QColor>(), QColor(Qt::red));
        QVERIFY(text.attributeAt(AttributedString::Underline, 6).toBool());
        QCOMPARE(text.attributeAt(AttributedString::Font, 15).value<QFont>().weight(), QFont::Bold);
        // Underline and colour become attributes of their own, so the link part has no font
        // attribute although underlining is set through a font property. Only the bold part has
        // one.
        QVERIFY(!text.attributeAt(AttributedString::Font, 6).isValid());

        QWidget window;
        window.resize(400, 120);
        KUILinkTextField *field = makeField(&window);
        field->setUseDefaultLinkAttribute(true);
        // No phrase and no address are passed; both come from the link attribute that the anchor
        // format left in the text.
        field->drawActionAttributedTextField(text);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(field, Qt::LeftButton, {}, centreOfRun(field, 5));
        QCOMPARE(m_opened, QStringList {QStringLiteral("https://f.example")});
    }
    // Uses the call that takes plain text, a phrase and an address. A click on the text outside
    // the phrase must do nothing, and only then is the link itself clicked.
    void standardLinks()
    {
        QWidget window;
        window.resize(400, 120);
        KUILinkTextField *field = makeField(&window);
        field->setUseDefaultLinkAttribute(true);
        field->drawLinkTextField(QStringLiteral("See the online guide for help."),
            QStringLiteral("online guide"), QUrl(QStringLiteral("https://guide.example/start")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(field->linkRecords().size(), 1);
        QTest::mouseClick(field, Qt::LeftButton, {}, pointOverCharacter(field, 1));
        QVERIFY(m_opened.isEmpty());
        // "online guide" begins at index 8, after "See the ". The recorded address must be
        // complete, with its path.
        QTest::mouseClick(field, Qt::LeftButton, {}, centreOfRun(field, 8));
        QCOMPARE(m_opened, QStringList {QStringLiteral("https://guide.example/start")});
    }
};

// The classes share one QApplication, and each object is destroyed at the end of its block before
// the next is made. Any failing class leaves the exit code non-zero, whatever the later ones
// return.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    int status = 0;
    {
        TestColourHelpers t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestKUIView t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestMaskView t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestConstraints t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestColorButton t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestLinkTextField t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "tst_controls.moc"
