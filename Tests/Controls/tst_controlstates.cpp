/*
 * Exercises custom buttons, check boxes, a progress bar and a six-box code entry by sending them
 * synthetic mouse, hover and key events, then comparing getters and painted pixels with expected
 * values. The main function builds one QApplication and runs the test classes one after another
 * under it, merging their results into the exit status. Many cases are tables: a slot ending in
 * _data fills rows and the slot of the same name runs once per row. Language and locale are set
 * through static calls that outlive a test, so the classes that change them reset them in cleanup.
 */
#include "Controls/KPMCheckBox.h"
#include "Controls/KPMImageCheckBox.h"
#include "Controls/LoadButton.h"
#include "Controls/QKCheckBoxBtn.h"
#include "Controls/QKKeyEventTextField.h"
#include "Controls/QKUIInputView.h"
#include "Controls/VXButton.h"
#include "Controls/VXProgress.h"

#include "AppKit/ImageStore.h"
#include "Foundation/Localizable.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

namespace {

// One flat colour per image lets a single sampled pixel tell which image a control chose.
QPixmap solid(const QColor &colour, int w = 20, int h = 20)
{
    QPixmap p(w, h);
    p.fill(colour);
    return p;
}

// Grabbing renders the widget even when it was never shown. The middle is taken from the image's
// own size, not the widget's, so it still holds when a high-density screen makes the image larger
// than the widget.
QColor centre(QWidget *w)
{
    const QImage image = w->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Overrides the "Language" string, which the check box tests use to switch to the right-to-left
// layout. Call it before building the control under test, and rely on TestCheckBoxes::cleanup to
// go back to "En".
void setArabic(bool arabic)
{
    Localizable::setStringForTesting(
        QStringLiteral("Language"), arabic ? QStringLiteral("Ar") : QStringLiteral("En"));
}

} // namespace

// A button given a look for normal, hover, pressed and disabled delays its clicks, while one with
// a plain image clicks at once. The tests cover both modes, the fallbacks for missing images and
// the caps of stretched images.
class TestVXButton : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The rows fix the order of precedence: pressed beats hover, and a missing hover image falls
    // back to the normal one.
    void looks_data()
    {
        QTest::addColumn<bool>("hover");
        QTest::addColumn<bool>("press");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("hoverImageNull");
        QTest::addColumn<QColor>("expected");
        const QColor normal(Qt::red), up(Qt::green), down(Qt::blue), disable(Qt::gray);
        QTest::newRow("normal") << false << false << true << false << normal;
        QTest::newRow("hover") << true << false << true << false << up;
        QTest::newRow("pressed") << true << true << true << false << down;
        QTest::newRow("hover image missing: normal") << true << false << true << true << normal;
        // A missing hover image must not affect the pressed look, although the pointer is inside.
        QTest::newRow("pressed without hover image") << true << true << true << true << down;
        QTest::newRow("disabled") << false << false << false << false << disable;
    }
    void looks()
    {
        QFETCH(bool, hover);
        QFETCH(bool, press);
        QFETCH(bool, enabled);
        QFETCH(bool, hoverImageNull);
        QFETCH(QColor, expected);
        VXButton button;
        button.resize(40, 20);
        // The order is normal, hover, pressed, disabled. A null pixmap in second place stands for
        // a missing hover image.
        button.setButtonStateImageWithNormal(
            solid(Qt::red), hoverImageNull ? QPixmap() : solid(Qt::green), solid(Qt::blue), solid(Qt::gray));
        // A fill is set too: the image wins.
        button.setButtonStateColorWithNormal(Qt::yellow, Qt::yellow, Qt::yellow, Qt::yellow);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        if (hover) {
            // The enter event is sent straight to the button, so the result doesn't depend on
            // where the real pointer is.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)));
            QApplication::sendEvent(&button, &enter);
        } else {
            // Clears a hover that the real pointer may have caused if the window opened beneath
            // it.
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(&button, &leave);
        }
        // There is no release, because the pressed look has to be sampled while the button is held
        // down.
        if (press)
            QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
        button.setEnabled(enabled);
        QCOMPARE(centre(&button), expected);
    }

    // With a null disabled image there is nothing to switch to, so the green hover image stays up
    // while the title colour still moves to its disabled value, white.
    void disabledKeepsLastImageAndTakesTitleColour()
    {
        VXButton button(QStringLiteral("Go"));
        button.resize(60, 20);
        button.setButtonStateImageWithNormal(solid(Qt::red), solid(Qt::green), solid(Qt::blue), QPixmap());
        button.setTitleColorWithNormal(Qt::black, Qt::black, Qt::black, Qt::white);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&button, &enter);
        QCOMPARE(button.currentImage().toImage().pixelColor(1, 1), QColor(Qt::green));
        button.setEnabled(false);
        QCOMPARE(button.currentImage().toImage().pixelColor(1, 1), QColor(Qt::green));
        QCOMPARE(button.currentTitleColor(), QColor(Qt::white));
        // A fixed attributed title ignores the title colours.
        AttributedString title(QStringLiteral("Fixed"));
        // The button is still disabled here, so a title that followed the state colours would read
        // white instead of magenta.
        title.setForegroundColor(Qt::magenta, title.fullRange());
        button.setButtonTitle(title);
        QCOMPARE(button.title().attributeAt(AttributedString::ForegroundColor, 0).value<QColor>(),
            QColor(Qt::magenta));
    }

    // Four-state clicks: sent after the release, at most one per delay;
    // leaving while pressed clears the pressed look and still clicks.
    void deferredClick()
    {
        VXButton button;
        button.resize(40, 20);
        button.setButtonStateColorWithNormal(Qt::red, Qt::green, Qt::blue, Qt::gray);
        // The delay has to outlast the release and the extra click below. With a very short one,
        // the first click could go out before the second arrives, and the two would no longer
        // merge into one.
        button.setSendDelay(50);
        button.show();
        QSignalSpy clicked(&button, &QPushButton::clicked);
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(clicked.count(), 0);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
        // This second full click falls within the delay started by the first release, so the two
        // together give one signal.
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(clicked.count(), 0);
        // Waiting runs the event loop, which the delayed click needs in order to be sent at all.
        QVERIFY(clicked.wait(1000));
        QCOMPARE(clicked.count(), 1);
        // Press inside, leave, release outside: the action still follows.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&button, &enter);
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(button.currentColor(), QColor(Qt::blue));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
        QCOMPARE(button.currentColor(), QColor(Qt::red));
        // The point lies far outside the 40 by 20 button, yet the release still completes the
        // press that began inside it.
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(200, 200));
        QVERIFY(clicked.wait(1000));
        QCOMPARE(clicked.count(), 2);
    }

    // The flag decides whether the second press of a double click counts as a click of its own:
    // one signal when on, none when off.
    void doubleClicks_data()
    {
        QTest::addColumn<bool>("multipleClicks");
        QTest::addColumn<int>("expected");
        QTest::newRow("multiple clicks on (default)") << true << 1;
        QTest::newRow("multiple clicks off") << false << 0;
    }
    void doubleClicks()
    {
        QFETCH(bool, multipleClicks);
        QFETCH(int, expected);
        VXButton button;
        button.resize(40, 20);
        button.setButtonStateColorWithNormal(Qt::red, Qt::green, Qt::blue, Qt::gray);
        button.setSendDelay(0);
        button.setMultipleClicks(multipleClicks);
        QSignalSpy clicked(&button, &QPushButton::clicked);
        // Only the second press and release of a double click.
        QTest::mouseDClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
        // Retrying keeps the event loop running, so a click sent after the release has returned is
        // still counted.
        QTRY_COMPARE(clicked.count(), expected);
    }

    // Setting a plain image after the four colours takes the button out of four-state mode, so the
    // count is checked right after the click with no waiting.
    void plainImageUsesPlainClicks()
    {
        VXButton button;
        button.resize(40, 20);
        button.setButtonStateColorWithNormal(Qt::red, Qt::green, Qt::blue, Qt::gray);
        button.setButtonImage(solid(Qt::cyan));
        QVERIFY(!button.isSet4States());
        QSignalSpy clicked(&button, &QPushButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(clicked.count(), 1); // at once, the system way
        QCOMPARE(centre(&button), QColor(Qt::cyan));
        // Space clicks it too.
        button.setFocus();
        QTest::keyClick(&button, Qt::Key_Space);
        QCOMPARE(clicked.count(), 2);
    }

    // The cap isn't a fixed share of the width. In these rows two caps always leave a middle to
    // stretch: 90 - 40 = 50, 45 - 30 = 15 and 10 - 8 = 2.
    void stretchCaps_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("cap");
        QTest::newRow("90 wide: 20") << 90.0 << 20;
        QTest::newRow("45 wide: 15") << 45.0 << 15;
        QTest::newRow("10 wide: 4") << 10.0 << 4;
    }
    void stretchCaps()
    {
        QFETCH(double, width);
        QFETCH(int, cap);
        QCOMPARE(VXButton::stretchCapWidth(width), cap);
    }

    void stretchableImageKeepsCaps()
    {
        // Left cap red, middle green, right cap blue; 60 wide: caps 20.
        QImage image(60, 10, QImage::Format_ARGB32);
        image.fill(Qt::green);
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 20; ++x) {
                image.setPixelColor(x, y, Qt::red);
                // Mirrors the left cap: x from 0 to 19 gives 59 down to 40, which leaves 20 to 39
                // green.
                image.setPixelColor(59 - x, y, Qt::blue);
            }
        }
        VXButton button;
        button.resize(200, 10);
        button.setStretchable(true);
        button.setButtonImage(QPixmap::fromImage(image));
        // With caps kept at 20, the 200 wide button shows red at 0 to 19, green at 20 to 179 and
        // blue at 180 to 199. The samples at 5, 100 and 195 lie well inside those bands.
        const QImage shown = button.grab().toImage();
        QCOMPARE(shown.pixelColor(5, 5), QColor(Qt::red));
        QCOMPARE(shown.pixelColor(100, 5), QColor(Qt::green));
        QCOMPARE(shown.pixelColor(195, 5), QColor(Qt::blue));
    }
};

// Covers a button that runs a block on click and can be put into a loading state. Loading changes
// the look and blocks the action at once, but the spinner starts only after its own delay.
class TestLoadButton : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hoverClickAndLoading()
    {
        LoadButton button;
        button.resize(120, 30);
        button.setTitle(QStringLiteral("Refresh"));
        button.setTitleColor(Qt::black, Qt::blue, Qt::gray, Qt::darkGray);
        // The checks below read the first colour as normal, the second as hover and the fourth as
        // loading: white, cyan and yellow.
        button.setBackgroundColor(Qt::white, Qt::cyan, Qt::lightGray, Qt::yellow);
        button.setBorderColor(Qt::gray, Qt::blue, Qt::lightGray, Qt::darkGray);
        button.setImage(solid(Qt::red, 14, 14), solid(Qt::green, 14, 14), solid(Qt::gray, 14, 14),
            solid(Qt::blue, 14, 14));
        button.setImageSize(16);
        button.setBetweenSide(5);
        // The size of 16 set above doesn't reach the layout: the getter reads 0 and the icon keeps
        // its pixmap's own 14 by 14.
        QCOMPARE(button.imageSize(), 0.0f);
        QCOMPARE(button.iconRect().size(), QSize(14, 14));
        // QRect::right() is the last column inside the rectangle, so one more is taken off to get
        // the gap. An icon on columns 10 to 23 with a title starting at 29 gives 29 - 23 - 1 = 5.
        QCOMPARE(button.titleRect().left() - button.iconRect().right() - 1, 5);
        int runs = 0;
        button.setActionBlock([&runs] { ++runs; });
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&button, &enter);
        QCOMPARE(button.shownBackgroundColor(), QColor(Qt::cyan));
        // The getter only reports the chosen colour; this pixel, just inside the left edge at mid
        // height, shows that it is really painted.
        QCOMPARE(button.grab().toImage().pixelColor(3, 15), QColor(Qt::cyan));
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(runs, 1);
        button.setSpinDelay(20);
        // The loading colours and image apply immediately, so they are compared without waiting,
        // while the spin is polled for further down.
        button.setLoading(true);
        QCOMPARE(button.shownBackgroundColor(), QColor(Qt::yellow));
        QCOMPARE(button.shownImage().toImage().pixelColor(1, 1), QColor(Qt::blue));
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(runs, 1); // no action while loading
        QTRY_VERIFY(button.isSpinning());
        // Ends while the pointer is inside: the normal look, not the hover look.
        button.setLoading(false);
        QVERIFY(!button.isSpinning());
        QCOMPARE(button.shownBackgroundColor(), QColor(Qt::white));
        // The action block must survive loading: the blocked click left the count at 1, and this
        // one brings it to 2.
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(runs, 2);
    }

    // Turning loading off has to cancel a start that is still pending, not just stop a spin that
    // is already running.
    void loadingOffBeforeTheSpinStarts()
    {
        LoadButton button;
        button.setSpinDelay(30);
        button.setLoading(true);
        button.setLoading(false);
        QTest::qWait(80); // past the spin delay: the spin must not start
        QVERIFY(!button.isSpinning());
    }
};

// States are 0 for off, 1 for on and -1 for mixed. The controls differ in when the image follows a
// click: QKCheckBoxBtn waits for its owner to set the state, while KPMCheckBox changes at once.
class TestCheckBoxes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs after each data row, also after a failed one, so an Arabic row can't leak its layout
    // into the next test.
    void cleanup() { setArabic(false); }

    void checkBoxBtnImage_data()
    {
        QTest::addColumn<qint64>("state");
        QTest::addColumn<bool>("hover");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("image");
        QTest::newRow("off") << qint64(0) << false << true << "CheckBox_Off";
        QTest::newRow("off hovered") << qint64(0) << true << true << "CheckBox_Off";
        QTest::newRow("on") << qint64(1) << false << true << "CheckBox_On";
        // Hover changes the image only in the enabled on state; off and mixed look the same with
        // the pointer inside, and disabled wins over hover.
        QTest::newRow("on hovered") << qint64(1) << true << true << "CheckBox_OnHighlighted";
        QTest::newRow("mixed") << qint64(-1) << true << true << "CheckBox_Mix";
        QTest::newRow("2 reads as mixed") << qint64(2) << false << true << "CheckBox_Mix";
        QTest::newRow("off disabled") << qint64(0) << false << false << "CheckBox_OffUnabled";
        QTest::newRow("on disabled hovered") << qint64(1) << true << false << "CheckBox_OnUnabled";
        QTest::newRow("mixed disabled") << qint64(-1) << false << false << "CheckBox_MixUnabled";
    }
    void checkBoxBtnImage()
    {
        QFETCH(qint64, state);
        QFETCH(bool, hover);
        QFETCH(bool, enabled);
        QFETCH(QString, image);
        QKCheckBoxBtn box;
        box.setState(state);
        box.setIsHover(hover);
        box.setEnabled(enabled);
        QCOMPARE(box.stateImageName(), image);
        // Comparing names alone would pass for a picture that isn't there, so the name is also
        // looked up in the store.
        QVERIFY(ImageStore::exists(image));
    }

    // Without mixed a click toggles between off and on. With mixed allowed, off goes to mixed
    // first and mixed goes to on.
    void clickMovesStateButNotImage_data()
    {
        QTest::addColumn<bool>("allowsMixed");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("afterClick");
        QTest::newRow("off to on") << false << 0 << 1;
        QTest::newRow("on to off") << false << 1 << 0;
        QTest::newRow("mixed allowed: off to mixed") << true << 0 << -1;
        QTest::newRow("mixed allowed: mixed to on") << true << -1 << 1;
    }
    void clickMovesStateButNotImage()
    {
        QFETCH(bool, allowsMixed);
        QFETCH(int, start);
        QFETCH(int, afterClick);
        QKCheckBoxBtn box;
        box.setAllowsMixedState(allowsMixed);
        box.setState(start);
        box.show();
        QSignalSpy clicked(&box, &QAbstractButton::clicked);
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(7, 7));
        QCOMPARE(clicked.count(), 1);
        // Two values are kept: state() moves with the click itself, while stateValue(), which
        // picks the image, moves only through setState().
        QCOMPARE(box.state(), afterClick);
        QCOMPARE(box.stateValue(), qint64(start)); // the image waits for the owner
        box.setState(afterClick);
        QCOMPARE(box.stateValue(), qint64(afterClick));
        // Space works like a click.
        box.setFocus();
        QTest::keyClick(&box, Qt::Key_Space);
        QCOMPARE(clicked.count(), 2);
    }

    void onImageIsBlue()
    {
        QKCheckBoxBtn box;
        box.setState(1);
        // Comparing names reduces both colours to plain red, green and blue text, so alpha and the
        // way a QColor stores its parts don't matter.
        QCOMPARE(box.grab().toImage().pixelColor(4, 11).name(), QColor(0x16, 0x95, 0xF7).name());
        box.setState(0);
        QCOMPARE(centre(&box), QColor(Qt::white));
    }

    // A set offsetX replaces the frame's x instead of being added to it: 10 becomes 4, not 14.
    // Left unset, the frame passes through unchanged.
    void cellOffset()
    {
        QKCheckBoxBtnCell cell;
        QCOMPARE(cell.drawFrame(QRectF(10, 2, 14, 14)), QRectF(10, 2, 14, 14));
        cell.offsetX = 4;
        QCOMPARE(cell.drawFrame(QRectF(10, 2, 14, 14)), QRectF(4, 2, 14, 14));
    }

    // This control has its own picture for on and disabled, with the suffix _2, unlike
    // QKCheckBoxBtn.
    void kpmCheckBoxImages_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("image");
        QTest::newRow("mixed") << -1 << true << "CheckBox_Mix";
        QTest::newRow("on") << 1 << true << "CheckBox_On";
        QTest::newRow("off") << 0 << true << "CheckBox_Off";
        QTest::newRow("on disabled") << 1 << false << "CheckBox_OnUnabled_2";
        QTest::newRow("mixed disabled") << -1 << false << "CheckBox_MixUnabled";
        QTest::newRow("off disabled") << 0 << false << "CheckBox_OffUnabled";
        // An unknown state gives an empty name here, whereas QKCheckBoxBtn reads its unknown value
        // 2 as mixed.
        QTest::newRow("other") << 5 << true << "";
    }
    void kpmCheckBoxImages()
    {
        QFETCH(int, state);
        QFETCH(bool, enabled);
        QFETCH(QString, image);
        QCOMPARE(KPMCheckBoxCell::imageNameFor(state, enabled), image);
    }

    void kpmCheckBoxClickAndRightToLeft()
    {
        KPMCheckBox box;
        box.setText(QStringLiteral("Select All"));
        box.resize(box.sizeHint());
        box.show();
        QCOMPARE(box.boxRect().left(), 1);
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(5, box.height() / 2));
        QCOMPARE(box.state(), 1);
        // The image follows the state at once.
        QCOMPARE(
            box.grab().toImage().pixelColor(box.boxRect().center()).name(), QColor(0x16, 0x95, 0xF7).name());
        // The language is switched before the second box is built and given its text, so its whole
        // setup happens under Arabic.
        setArabic(true);
        KPMCheckBox arabic;
        arabic.setText(QStringLiteral("Select All"));
        arabic.resize(arabic.sizeHint());
        QVERIFY(arabic.imageOnRight());
        // Mirrors the left margin of 1. Since QRect::right() is the last column inside, a width of
        // 100 gives 98 and leaves column 99 free.
        QCOMPARE(arabic.boxRect().right(), arabic.width() - 2);
    }

    // In lineText() the mark [picture] shows where the image sits in the string. Under Arabic the
    // title decides: with Latin letters the picture follows the text, without them it comes first,
    // as it does left to right.
    void imageCheckBoxTitle_data()
    {
        QTest::addColumn<bool>("arabic");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("tailIndent");
        QTest::newRow("left to right") << false << "Photos"
                                       << "[picture]  Photos" << 0;
        QTest::newRow("Arabic with Latin letters") << true << "iCloud Drive"
                                                   << "iCloud Drive  [picture]" << -5;
        QTest::newRow("Arabic without Latin letters")
            << true << QString::fromUtf8("الصور") << QString::fromUtf8("[picture]  الصور") << -5;
    }
    void imageCheckBoxTitle()
    {
        QFETCH(bool, arabic);
        QFETCH(QString, title);
        QFETCH(QString, line);
        QFETCH(int, tailIndent);
        setArabic(arabic);
        KPMImageCheckBox box;
        box.setBackupCategory(0x2);
        box.setTitle(title);
        // The picture has to be set after the title, because setting a title removes it, as the
        // end of this test shows.
        box.setCenterImageName(QStringLiteral("CheckBox_On"));
        QCOMPARE(box.lineText(), line);
        QCOMPARE(box.tailIndent(), tailIndent);
        // The margin of 5 changes sides with the language: head 5 and tail 0 left to right, head 0
        // and tail -5 in Arabic.
        QCOMPARE(box.headIndent(), arabic ? 0 : 5);
        QCOMPARE(box.backupCategory(), 0x2);
        // A new title drops the picture.
        box.setTitle(QStringLiteral("Other"));
        QVERIFY(!box.hasPicture());
        // A name without an image leaves the title; the name is kept.
        box.setCenterImageName(QStringLiteral("no_such_image"));
        QCOMPARE(box.lineText(), QStringLiteral("Other"));
        QCOMPARE(box.centerImageName(), QStringLiteral("no_such_image"));
    }
};

// The done part depends on the range, the value, the type, the locale and whether images are set.
// Type 1 fills the whole bar in colour mode but grows from the bottom in image mode.
class TestVXProgress : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The default locale belongs to the whole process, so the Arabic row of doneRect must not
    // leave it changed.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // The width is (value - min) / (max - min) of the bar: (70 - 20) / 100 of 300 is 150. In
    // Arabic the part is pushed to the right edge, so x is 300 - 150 = 150. A value past the end
    // isn't clamped: 1.5 of 200 gives 300.
    void doneRect_data()
    {
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("arabic");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("half of 300") << 0.0 << 100.0 << 50.0 << 0 << false << QSize(300, 10)
                                     << QRect(0, 0, 150, 10);
        QTest::newRow("half of 300, Arabic")
            << 0.0 << 100.0 << 50.0 << 0 << true << QSize(300, 10) << QRect(150, 0, 150, 10);
        QTest::newRow("range 20 to 120")
            << 20.0 << 120.0 << 70.0 << 0 << false << QSize(300, 10) << QRect(0, 0, 150, 10);
        QTest::newRow("above the end")
            << 0.0 << 1.0 << 1.5 << 0 << false << QSize(200, 10) << QRect(0, 0, 300, 10);
        QTest::newRow("vertical: whole width")
            << 0.0 << 1.0 << 0.5 << 1 << false << QSize(20, 40) << QRect(0, 0, 20, 40);
    }
    void doneRect()
    {
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, value);
        QFETCH(int, type);
        QFETCH(bool, arabic);
        QFETCH(QSize, size);
        QFETCH(QRect, expected);
        // The bar takes its direction from the default QLocale, not from the "Language" string
        // that the check boxes use, and the locale is set before the bar exists.
        if (arabic)
            QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
        VXProgress bar;
        bar.resize(size);
        bar.setMinValue(min);
        bar.setMaxValue(max);
        bar.setType(type);
        bar.setProgressValue(value);
        QCOMPARE(bar.doneRect(), expected);
    }

    void coloursOnScreen()
    {
        VXProgress bar;
        bar.resize(300, 10);
        bar.setBackgroundColor(QColor(230, 230, 230));
        bar.setProgressColor(QColor(22, 149, 247));
        bar.setMaxValue(100);
        bar.setProgressValue(50);
        const QImage image = bar.grab().toImage();
        // Half of 300 puts the edge at 150, so 75 and 225 are the middles of the done part and of
        // the remaining track.
        QCOMPARE(image.pixelColor(75, 5), QColor(22, 149, 247));
        QCOMPARE(image.pixelColor(225, 5), QColor(230, 230, 230));
        QCOMPARE(bar.maskFrame(), QRect(0, 0, 150, 10));
    }

    void imageModeTypeOne()
    {
        VXProgress bar;
        bar.resize(20, 40);
        bar.setType(1);
        bar.setBackgroundImage(solid(Qt::gray, 10, 30));
        bar.setProgressImage(solid(Qt::blue, 10, 30));
        // No range is set, and 0.5 comes out as half, so the default range runs from 0 to 1.
        bar.setProgressValue(0.5);
        QVERIFY(bar.isImageMode());
        // Half of the 40 high bar is 20, measured from the bottom, so the part starts at y = 20.
        // The samples at y = 30 and y = 10 fall on either side of that edge.
        QCOMPARE(bar.doneRect(), QRect(0, 20, 20, 20));
        const QImage image = bar.grab().toImage();
        QCOMPARE(image.pixelColor(10, 30), QColor(Qt::blue));
        QCOMPARE(image.pixelColor(10, 10), QColor(Qt::gray));
    }

    // Track and done part follow different rules: the track's cap stays at 30 from 60 to 150 and
    // reaches 50 at 400, while the done part's goes by height.
    void caps_data()
    {
        QTest::addColumn<bool>("background");
        QTest::addColumn<double>("length");
        QTest::addColumn<int>("cap");
        QTest::newRow("track 60") << true << 60.0 << 30;
        QTest::newRow("track 150") << true << 150.0 << 30;
        QTest::newRow("track 400") << true << 400.0 << 50;
        QTest::newRow("done part 36 high") << false << 36.0 << 10;
        QTest::newRow("done part 12 high") << false << 12.0 << 4;
    }
    void caps()
    {
        QFETCH(bool, background);
        QFETCH(double, length);
        QFETCH(int, cap);
        QCOMPARE(background ? VXProgress::backgroundCap(length) : VXProgress::progressCap(length), cap);
    }

    void lightAnimation()
    {
        VXProgress bar;
        bar.resize(300, 8);
        bar.setProgressValue(0.5);
        bar.show();
        // isHidden() reads the view's own hidden flag, so the result doesn't depend on whether the
        // window is really on screen.
        QVERIFY(bar.lightView()->isHidden());
        bar.startAnimation();
        // A second start must not build another light: the bar still has a single QLabel child
        // afterwards.
        bar.startAnimation();
        QVERIFY(bar.isAnimating());
        QCOMPARE(bar.findChildren<QLabel *>().size(), 1);
        QVERIFY(!bar.lightView()->isHidden());
        bar.stopAnimation();
        QVERIFY(!bar.isAnimating());
        QVERIFY(!bar.lightView()->isHidden()); // stays at the start
        QCOMPARE(bar.lightView()->x(), 0);
    }
};

// Typing in a box sends the focus to the first empty box, and the block is told after each key
// whether all six boxes are filled. Focus is part of what is tested, so the tests wait for the
// window to become active before typing.
class TestCodeEntry : public QObject
{
    Q_OBJECT
private:
    // Sets up a shown, active view and keeps a record of what its block was told, in order.
    struct Entry
    {
        Entry()
        {
            // The block captures this, so an Entry must stay where it was built; copying or moving
            // it would leave the block pointing at the old object.
            view.EditChanged([this](bool full) { told.append(full); });
            view.show();
            // Keyboard focus needs an active window; without one, QApplication::focusWidget() can
            // be null and the keys would have no target.
            view.activateWindow();
            view.showView();
        }
        QKKeyEventTextField *box(int i) const { return view.textFieldArr().at(i); }
        // Gives the index of the focused box, or -1 when the focus is elsewhere. The cast serves
        // only to compare pointers, so a focus widget of another type does no harm.
        int focused() const
        {
            return int(
                view.textFieldArr().indexOf(static_cast<QKKeyEventTextField *>(QApplication::focusWidget())));
        }
        // A key as the user types it into the box that has the focus.
        void type(int key, const QString &text = QString(), Qt::KeyboardModifiers mods = {})
        {
            QWidget *target = QApplication::focusWidget();
            QTest::keyClick(target, Qt::Key(key), mods);
            Q_UNUSED(text);
        }
        QKUIInputView view;
        QList<bool> told;
    };

private Q_SLOTS:
    void typingMovesOn()
    {
        Entry e;
        QVERIFY(QTest::qWaitForWindowActive(&e.view));
        // Setting up the view already tells the block once that the set isn't full, before any key
        // is typed.
        QCOMPARE(e.told, QList<bool> {false});
        QCOMPARE(e.focused(), 0);
        const QString digits = QStringLiteral("123456");
        for (int i = 0; i < 6; ++i) {
            // The focus widget is looked up again for each digit because the previous one moved
            // the focus.
            QTest::keyClick(QApplication::focusWidget(), digits.at(i).toLatin1());
            if (i < 5)
                QCOMPARE(e.focused(), i + 1);
        }
        // One entry comes from the setup and six from the keys; only the last digit completes the
        // set.
        QCOMPARE(e.told, (QList<bool> {false, false, false, false, false, false, true}));
        QCOMPARE(e.view.getInputString(), digits);
        // An arrow key in the full set: the focus stays, the block hears yes.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QCOMPARE(e.told.last(), true);
        QCOMPARE(e.focused(), 5);
    }

    // Emptying a box moves the focus one box back and stops at the first.
    void deleteMovesBack_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<int>("focusAfter");
        QTest::newRow("third box") << 2 << 1;
        QTest::newRow("second box") << 1 << 0;
        QTest::newRow("first box") << 0 << 0;
    }
    void deleteMovesBack()
    {
        QFETCH(int, box);
        QFETCH(int, focusAfter);
        Entry e;
        QVERIFY(QTest::qWaitForWindowActive(&e.view));
        for (const char c : {'1', '2', '3'})
            QTest::keyClick(QApplication::focusWidget(), c);
        e.box(box)->setFocus();
        // Backspace at the end of the box's text.
        e.box(box)->end(false);
        QTest::keyClick(e.box(box), Qt::Key_Backspace);
        QVERIFY(e.box(box)->text().isEmpty());
        QCOMPARE(e.focused(), focusAfter);
        QCOMPARE(e.told.last(), false);
    }

    // After this, boxes 0 and 3 are filled. The focus goes to the first empty box, index 1, not to
    // the one after the box just typed in.
    void typingAheadJumpsBack()
    {
        Entry e;
        QVERIFY(QTest::qWaitForWindowActive(&e.view));
        QTest::keyClick(QApplication::focusWidget(), '1');
        e.box(3)->setFocus();
        QTest::keyClick(e.box(3), '4');
        QCOMPARE(e.box(3)->text(), QStringLiteral("4"));
        QCOMPARE(e.focused(), 1);
    }

    void pasteStaysInOneBox()
    {
        Entry e;
        QVERIFY(QTest::qWaitForWindowActive(&e.view));
        QApplication::clipboard()->setText(QStringLiteral("654321"));
        QTest::keyClick(e.box(0), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(e.box(0)->text(), QStringLiteral("654321"));
        QCOMPARE(e.focused(), 1);
        // Fullness counts filled boxes, not characters: the input string has all six digits, but
        // five boxes are still empty.
        QCOMPARE(e.told.last(), false);
        QCOMPARE(e.view.getInputString(), QStringLiteral("654321"));
    }

    void clearAndLock()
    {
        Entry e;
        QVERIFY(QTest::qWaitForWindowActive(&e.view));
        QTest::keyClick(QApplication::focusWidget(), '7');
        e.view.enableInputField(false);
        QVERIFY(!e.box(3)->isEnabled());
        // Clearing does more than empty the boxes: it also unlocks them and puts the focus back on
        // the first.
        e.view.clearInputValue();
        QVERIFY(e.box(3)->isEnabled());
        QCOMPARE(e.view.getInputString(), QString());
        QCOMPARE(e.focused(), 0);
        // Tab runs through the chain of boxes.
        QCOMPARE(e.box(0)->nextInFocusChain(), e.box(1));
    }
};

// Each test object lives in its own block, so it is destroyed before the next class starts. The
// application comes first because widgets can't be created without it.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    int status = 0;
    {
        TestVXButton t;
        // qExec returns 0 when all tests pass, so combining the results with OR keeps a failure of
        // any class. The sum is lost: two classes with 2 failures each still give 2.
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestLoadButton t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestCheckBoxes t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestVXProgress t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestCodeEntry t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "tst_controlstates.moc"
