/*
 * Runs eight Qt Test suites in one process, covering images, colours, drawing helpers, the
 * frameless window and the app's modal boxes. The table tests pair a "_data" method that fills
 * rows with a method of the same name that checks one row. Tests of blocking boxes pass a callback
 * to whenModal() first and then open the box, because the opening call returns only with the
 * answer. The callback reads the live widgets into locals and presses a button; the checks on
 * those locals follow once the call is back. Several tests replace process-wide state, such as
 * localized strings, the link opener or the network state, and their cleanup() methods reset it
 * for the next test.
 */
#include "DeviceMaker.h"

#include "AppUI/AlertManager.h"
#include "AppUI/FullSizeWindow.h"
#include "AppUI/MessageWindowController.h"
#include "AppUI/QKLinkWindowController.h"
#include "AppUI/QKShakeWindow.h"
#include "AppUI/QKShakeWindowController.h"
#include "AppUI/QKTipWindowController.h"
#include "AppUI/TitleBarView.h"
#include "AppShared/FontManager.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/AttributedString.h"
#include "Controls/ColorManager.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"
#include "Controls/QKImageView.h"

#include "Handsetlink/IOSDevice.h"
#include "QKBaseLib/Helper.h"
#include "AppKit/ImageStore.h"
#include "AppKit/Workspace.h"
#include "Foundation/Localizable.h"

#include "../Support/WindowWatch.h"

#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>

namespace {

// The search goes through all descendants and matches both object name and type, giving nullptr if
// either differs. Callers use the result at once, so the object names in the windows are a
// contract with these tests: renaming "rightButton" in a box breaks them.
template <typename T> T *child(QWidget *window, const char *name)
{
    return window->findChild<T *>(QString::fromLatin1(name));
}

// Answers a box: "right", "left", "close" (the window's own close button),
// "escape" or "programmatic" (QWidget::close).
void answer(QWidget *box, const QString &how)
{
    // Words are matched exactly and whatever is not listed ends in QWidget::close(), so
    // "programmatic" needs no branch of its own. The "close" branch needs a box that is a
    // FullSizeWindow, since the cast gives nullptr for other widgets.
    if (how == QLatin1String("right"))
        QTest::mouseClick(child<QKColorButton>(box, "rightButton"), Qt::LeftButton);
    else if (how == QLatin1String("left"))
        QTest::mouseClick(child<QKColorButton>(box, "leftButton"), Qt::LeftButton);
    else if (how == QLatin1String("close"))
        QTest::mouseClick(
            qobject_cast<FullSizeWindow *>(box)->standardWindowButton(FullSizeWindow::CloseButton),
            Qt::LeftButton);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(box, Qt::Key_Escape);
    else
        box->close();
}

// The null test matters because two null pixmaps turn into two null images, which compare equal.
// Without it, a missing icon compared with a missing resource would pass as a match.
bool sameImage(const QPixmap &a, const QPixmap &b)
{
    return !a.isNull() && a.toImage() == b.toImage();
}

} // namespace

class TestImages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everySvgRenders()
    {
        // The counter guards against a vacuous pass. If the resources were not linked in, the
        // iterator would find nothing, the loop would not run and no check inside it could fail.
        int count = 0;
        QDirIterator it(
            QStringLiteral(":/Images"), {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QSvgRenderer renderer(path);
            QVERIFY2(renderer.isValid(), qPrintable(path));
            // A file can load and still give no usable default size, so this is checked apart from
            // validity. The path is the failure message, as a loop has no row name to tell which
            // file failed.
            QVERIFY2(!renderer.defaultSize().isEmpty(), qPrintable(path));
            ++count;
        }
        QVERIFY(count > 0);
    }
    void namedImages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size"); // invalid: any size
        // The size shared by the device, system, iTunes, app and iCloud pictures in the first loop
        // below. A new picture of another size needs a row of its own.
        const QSize tile(62, 62);
        QTest::newRow("MainWinTitle") << "MainWinTitle" << QSize();
        QTest::newRow("MainWinTitle_Blue") << "MainWinTitle_Blue" << QSize();
        QTest::newRow("logoblue24") << "logoblue24" << QSize(24, 24);
        QTest::newRow("logowhite24") << "logowhite24" << QSize(24, 24);
        for (const char *name : {"device_hp", "iOS system_n", "iOS system_hp", "iTunes_n", "iTunes_hp",
                 "app_n", "app_d", "icloud_n", "icloud_hp"})
            QTest::newRow(name) << QString::fromLatin1(name) << tile;
        QTest::newRow("new") << "new" << QSize(43, 22);
        for (const char *name : {"question", "exclamation", "ok", "icon_error"})
            QTest::newRow(name) << QString::fromLatin1(name) << QSize(48, 48);
        // Three bases times three state suffixes give nine rows, such as "window_close" + "_hp" =
        // "window_close_hp". The combined name serves both as the row's tag and as the image name
        // to load.
        for (const char *base : {"window_close", "window_mini", "window_full"}) {
            for (const char *state : {"_n", "_hp", "_d"}) {
                const QString name = QString::fromLatin1(base) + QString::fromLatin1(state);
                QTest::newRow(qPrintable(name)) << name << QSize(14, 14);
            }
        }
    }
    void namedImages()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QVERIFY(ImageStore::exists(name));
        const QPixmap pixmap = ImageStore::pixmap(name);
        QVERIFY(!pixmap.isNull());
        // A default QSize is -1 by -1 and so invalid, which skips the size check for the title
        // strip pictures. The other rows compare the natural size, not the size of the pixmap.
        if (size.isValid())
            QCOMPARE(ImageStore::naturalSize(name), size);
        // Something is drawn: not every pixel is transparent.
        const QImage image = pixmap.toImage();
        // Both loop conditions test the flag, so the scan ends at the first pixel with an alpha
        // above 0. A picture that loads with the right size but is fully transparent leaves the
        // flag false and fails.
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y) {
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        }
        QVERIFY(drawn);
    }
};

class TestColoursAndFonts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void colours_data()
    {
        // The ColorManager calls run while the table is built, so each row already holds the
        // finished colour and colours() only compares two values. A changed colour must be changed
        // here on purpose, which keeps the palette from drifting unnoticed.
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("themeColor") << ColorManager::themeColor() << QColor(22, 149, 247);
        QTest::newRow("mainColor") << ColorManager::mainColor() << QColor(22, 149, 247);
        QTest::newRow("photoSelectedBorderColor")
            << ColorManager::photoSelectedBorderColor() << QColor(22, 149, 247);
        QTest::newRow("progressBackgroundColor")
            << ColorManager::progressBackgroundColor() << QColor(230, 230, 230);
        QTest::newRow("tableViewTextColor") << ColorManager::tableViewTextColor() << QColor(17, 17, 17);
        QTest::newRow("headerGradientEndColor")
            << ColorManager::headerGradientEndColor() << QColor(243, 243, 243);
        QTest::newRow("tableViewHeaderColor")
            << ColorManager::tableViewHeaderColor() << QColor(243, 243, 243);
        QTest::newRow("tableViewGridColor") << ColorManager::tableViewGridColor() << QColor(228, 232, 235);
        QTest::newRow("tableViewTextDeleteColor")
            << ColorManager::tableViewTextDeleteColor() << QColor(249, 71, 71);
        QTest::newRow("photoHoverBorderColor")
            << ColorManager::photoHoverBorderColor() << QColor(129, 200, 255);
        QTest::newRow("defaultModuleOverColor")
            << ColorManager::defaultModuleOverColor() << QColor(8, 130, 224);
        QTest::newRow("noteLightColor") << ColorManager::noteLightColor() << QColor(102, 102, 102);
    }
    void colours()
    {
        QFETCH(QColor, colour);
        QFETCH(QColor, expected);
        // QColor's own equality also compares the colour spec and 16-bit components. rgba()
        // reduces both sides to 8 bits a channel, so a colour built another way still matches when
        // it shows the same, and alpha is included.
        QCOMPARE(colour.rgba(), expected.rgba());
    }
    void fonts_data()
    {
        QTest::addColumn<qint64>("trait");
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("italic");
        QTest::newRow("system") << qint64(0) << int(QFont::Normal) << false;
        QTest::newRow("bold") << qint64(1) << int(QFont::Bold) << false;
        QTest::newRow("medium") << qint64(2) << int(QFont::Medium) << false;
        QTest::newRow("italic sans") << qint64(3) << int(QFont::Normal) << true;
        // A trait outside 0 to 3 must fall back to the normal upright font. The value 7 stands in
        // for such input.
        QTest::newRow("any other value") << qint64(7) << int(QFont::Normal) << false;
    }
    void fonts()
    {
        QFETCH(qint64, trait);
        QFETCH(int, weight);
        QFETCH(bool, italic);
        // The size is in pixels, not points: 15 must come back from pixelSize(), which would be -1
        // for a font sized in points. The trait picks weight or slant, and the row checks both so
        // that bold does not also turn italic.
        const QFont font = GlobalFunction::getFontWithSize(15, trait);
        QCOMPARE(font.pixelSize(), 15);
        QCOMPARE(int(font.weight()), weight);
        QCOMPARE(font.italic(), italic);
        // These two checks do not depend on the row and simply run again with each one. They tie
        // the message list to a medium name font and a 13 pixel content font.
        QCOMPARE(FontManager::tableViewMessageNameFont().weight(), QFont::Medium);
        QCOMPARE(FontManager::tableViewMessageContentsFont().pixelSize(), 13);
    }
};

class TestDrawingHelpers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void buttonLooks()
    {
        QKColorButton filled;
        // The helper restyles a button that already exists, and the getters then read back the
        // stored look for each state. No window is shown, so this checks the settings and not the
        // painting.
        GlobalFunction::setDefaultColorBtn(&filled);
        QCOMPARE(filled.hasBorder(), false);
        QCOMPARE(filled.normalFillColor(), QColor(22, 149, 247));
        QCOMPARE(filled.highlightFillColor(), QColor(8, 130, 224));
        QCOMPARE(filled.unEnabledFillColor(), QColor(221, 221, 221));
        QCOMPARE(filled.normalTitleColor(), QColor(Qt::white));
        QCOMPARE(filled.titleFont().weight(), QFont::Medium);
        QCOMPARE(filled.titleFont().pixelSize(), 14);

        QKColorButton outlined;
        // The outlined look swaps its colours when highlighted: blue title on white becomes white
        // title on blue. Title and fill have to change together, or the title would vanish into
        // its background.
        GlobalFunction::setBorderColorBtn(&outlined);
        QCOMPARE(outlined.hasBorder(), true);
        QCOMPARE(outlined.normalFillColor(), QColor(Qt::white));
        QCOMPARE(outlined.normalBorderColor(), QColor(22, 149, 247));
        QCOMPARE(outlined.normalTitleColor(), QColor(22, 149, 247));
        QCOMPARE(outlined.highlightFillColor(), QColor(22, 149, 247));
        QCOMPARE(outlined.highlightTitleColor(), QColor(Qt::white));
    }
    void resizeImage_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QRect>("middle"); // the part that must fill the result
        QTest::addColumn<QSize>("target");
        // The picture is scaled until it covers the target and the overhang is cut equally on both
        // sides. For 200x100 into 100x100 the scale is max(0.5, 1) = 1, so 50 columns go on each
        // side. For 40x20 into 60x60 the scale is 3, giving 120x60; the 30 cut pixels per side are
        // 10 source columns, hence QRect(10, 0, 20, 20).
        QTest::newRow("wide source") << QSize(200, 100) << QRect(50, 0, 100, 100) << QSize(100, 100);
        QTest::newRow("tall source") << QSize(100, 200) << QRect(0, 50, 100, 100) << QSize(100, 100);
        QTest::newRow("upscaled") << QSize(40, 20) << QRect(10, 0, 20, 20) << QSize(60, 60);
        // Source and target are both 2:1, so the scale is 0.5 in both directions and nothing is
        // cut. The middle is therefore the whole source.
        QTest::newRow("same shape") << QSize(80, 40) << QRect(0, 0, 80, 40) << QSize(40, 20);
    }
    void resizeImage()
    {
        QFETCH(QSize, source);
        QFETCH(QRect, middle);
        QFETCH(QSize, target);
        QImage image(source, QImage::Format_ARGB32);
        // Red marks what must be cut off and blue what must remain. A crop that is shifted or too
        // wide brings red into a corner of the result, and a stretched picture does the same.
        image.fill(Qt::red);
        // QRect::bottom() and right() are the last row and column inside the rectangle, so the
        // loops use <=. For QRect(50, 0, 100, 100) x runs from 50 to 99 + 50 = 149.
        for (int y = middle.top(); y <= middle.bottom(); ++y) {
            for (int x = middle.left(); x <= middle.right(); ++x)
                image.setPixelColor(x, y, Qt::blue);
        }
        const QImage result = GlobalFunction::resizeImage(image, QSizeF(target));
        QCOMPARE(result.size(), target);
        for (const QPoint p : {QPoint(0, 0), QPoint(target.width() - 1, target.height() - 1),
                 QPoint(0, target.height() - 1), QPoint(target.width() / 2, target.height() / 2)})
            QCOMPARE(result.pixelColor(p), QColor(Qt::blue));
        // A null image has no shape to scale from, so a null image must come back, not a blank one
        // of the target size.
        QVERIFY(GlobalFunction::resizeImage(QImage(), QSizeF(10, 10)).isNull());
    }
    void durations_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        // Below an hour the text has two parts, from an hour on three: 3725 = 1*3600 + 2*60 + 5
        // gives "01:02:05". Hours do not wrap at a day, so 90061 = 25*3600 + 61 gives "25:01:01".
        // A negative length is shown as zero.
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("negative") << qint64(-5) << "00:00";
        QTest::newRow("under a minute") << qint64(59) << "00:59";
        QTest::newRow("minute and seconds") << qint64(65) << "01:05";
        QTest::newRow("hours") << qint64(3725) << "01:02:05";
        QTest::newRow("a day and more") << qint64(90061) << "25:01:01";
    }
    void durations()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(GlobalFunction::formattedDurationTime(seconds), text);
    }
    void dates()
    {
        // An invalid date must give a null string, which is stricter than an empty one: isNull()
        // is false for "". The row below also shows that month and day are padded to two digits
        // and that the time of day is dropped.
        QVERIFY(GlobalFunction::displayYMDDate(QDateTime()).isNull());
        QCOMPARE(GlobalFunction::displayYMDDate(QDateTime(QDate(2024, 3, 5), QTime(10, 0))),
            QStringLiteral("2024-03-05"));
    }
    void styledText()
    {
        const QFont font = GlobalFunction::getFontWithSize(13, 1);
        // The range is a start and a length: {6, 5} covers characters 6 to 10, the word "world".
        // The colour run must come back with just that range and not spread over the whole text.
        const AttributedString text = GlobalFunction::attributedStringWith(
            QStringLiteral("Hello world"), font, QColor(Qt::red), TextRange {6, 5});
        QCOMPARE(text.runs(AttributedString::Font).size(), 1);
        QCOMPARE(text.runs(AttributedString::ForegroundColor).first().range, (TextRange {6, 5}));
        // With no font and no colour given, no runs may be added at all. A run holding a default
        // value would override whatever style the text gets where it is drawn.
        const AttributedString plain = GlobalFunction::attributedStringWith(
            QStringLiteral("Hello"), std::nullopt, std::nullopt, TextRange {0, 5});
        QVERIFY(plain.runs(AttributedString::Font).isEmpty());
        QVERIFY(plain.runs(AttributedString::ForegroundColor).isEmpty());
    }
    void rotation()
    {
        QKImageView view;
        view.setImageNamed(QStringLiteral("logoblue24"));
        // The view is hidden first to show that starting the rotation also makes it visible.
        // removeAnimation() does the reverse, so callers can use the pair alone to show and hide a
        // spinner.
        view.hide();
        GlobalFunction::addAnimation(&view);
        QVERIFY(!view.isHidden());
        QTRY_VERIFY(view.rotationZ() < 0); // clockwise turns towards -2 pi
        // Starting again on a view that already turns must replace the running animation. If the
        // old one stayed, the child count would be 2 and both would write the angle. The new end
        // value of +2 pi shows that the direction changed, and a loop count of -1 means endless.
        GlobalFunction::addAnimation(&view, false);
        const auto animations = view.findChildren<QVariantAnimation *>();
        QCOMPARE(animations.size(), 1);
        QCOMPARE(animations.first()->endValue().toDouble(), 2 * M_PI);
        QCOMPARE(animations.first()->loopCount(), -1);
        // The angle moves only while the event loop runs, so this polls instead of reading it
        // once. It was negative under the first animation; a positive value shows that the second
        // one is really driving the view.
        QTRY_VERIFY(view.rotationZ() > 0);
        GlobalFunction::removeAnimation(&view);
        QVERIFY(view.isHidden());
        QVERIFY(view.findChildren<QVariantAnimation *>().isEmpty());
        // The angle has to be back at 0, or the picture would stay tilted the next time the view
        // is shown.
        QCOMPARE(view.rotationZ(), 0.0);

        // A plain label turns its picture and gets it back afterwards.
        QLabel label;
        const QPixmap original = ImageStore::pixmap(QStringLiteral("logoblue24"));
        label.setPixmap(original);
        GlobalFunction::addAnimation(&label);
        // A QLabel has no angle to read, so the test watches its pixmap instead. Removing the
        // animation must put back an image equal to the first one pixel for pixel, because turning
        // an already turned picture would blur it more each time.
        QTRY_VERIFY(label.pixmap().toImage() != original.toImage());
        GlobalFunction::removeAnimation(&label);
        QCOMPARE(label.pixmap().toImage(), original.toImage());
        QVERIFY(label.isHidden());
    }
};

class TestWindowFrame : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void standardButtons()
    {
        FullSizeWindow window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Asks for the button's real visibility on screen, which is true only when its window is
        // shown as well. The window must therefore be up before the first use.
        auto visible
            = [&](FullSizeWindow::StandardButton b) { return window.standardWindowButton(b)->isVisible(); };
        QVERIFY(visible(FullSizeWindow::CloseButton));
        QVERIFY(visible(FullSizeWindow::MiniaturizeButton));
        QVERIFY(!visible(FullSizeWindow::ZoomButton));
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        // Hiding the minimise button must leave the close button alone, so both are checked again.
        // The zoom button is already hidden in a fresh window.
        window.setMiniBtnHidded(true);
        QVERIFY(visible(FullSizeWindow::CloseButton));
        QVERIFY(!visible(FullSizeWindow::MiniaturizeButton));
        QCOMPARE(window.miniBtnHidded(), true);
        // Without a title bar the window still takes the keyboard.
        window.activateWindow();
        QTRY_VERIFY(window.isActiveWindow());
        // The spy is attached just before the click, so the count covers this close alone. One
        // click must emit the signal once and also hide the window.
        QSignalSpy closing(&window, &FullSizeWindow::windowWillClose);
        QTest::mouseClick(window.standardWindowButton(FullSizeWindow::CloseButton), Qt::LeftButton);
        QCOMPARE(closing.count(), 1);
        QVERIFY(!window.isVisible());
    }
    void dragOnBackgroundMovesWindow()
    {
        FullSizeWindow window;
        window.resize(400, 300);
        window.move(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The position is read after the window is exposed, since the window system may have
        // placed it somewhere other than 100, 100. Comparing with this start makes the test
        // independent of that.
        const QPoint start = window.pos();
        QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(200, 150));
        // The pointer goes from (200, 150) to (230, 170), so the window must move by (30, 20). The
        // check polls and comes before the release, as the window has to follow during the drag.
        QTest::mouseMove(&window, QPoint(230, 170));
        QTRY_COMPARE(window.pos(), start + QPoint(30, 20));
        QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(230, 170));
    }
    void titleStripDrawsItsImage_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("blue");
        QTest::newRow("home") << "MainWinTitle" << false;
        QTest::newRow("module") << "MainWinTitle_Blue" << true;
    }
    void titleStripDrawsItsImage()
    {
        QFETCH(QString, image);
        QFETCH(bool, blue);
        TitleBarView strip;
        strip.resize(600, 40);
        strip.setBackImageNamed(image);
        // grab() paints the widget into a pixmap without showing it. The three points lie near the
        // left end, in the middle and near the right end of the 600 pixel strip, so a picture that
        // does not span the whole width fails. The limits leave room for shading in the picture.
        const QImage drawn = strip.grab().toImage();
        for (const QPoint p : {QPoint(2, 20), QPoint(300, 20), QPoint(597, 20)}) {
            const QColor c = drawn.pixelColor(p);
            if (blue)
                QVERIFY2(c.blue() > 200 && c.red() < 80, qPrintable(c.name()));
            else
                QVERIFY2(c.red() > 235 && c.green() > 235 && c.blue() > 235, qPrintable(c.name()));
        }
    }
};

class TestMessageBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answers_data()
    {
        // The codes form the contract for the whole box: 1 for the right button, 0 for the left
        // and -1 for every way of dismissing it here. An empty left title makes answers() call the
        // form without that argument.
        QTest::addColumn<QString>("left"); // empty: one-button box
        QTest::addColumn<QString>("how");
        QTest::addColumn<qint64>("code");
        QTest::newRow("two buttons, right") << "Yes"
                                            << "right" << qint64(1);
        QTest::newRow("two buttons, left") << "Yes"
                                           << "left" << qint64(0);
        QTest::newRow("two buttons, close button") << "Yes"
                                                   << "close" << qint64(-1);
        QTest::newRow("two buttons, escape") << "Yes"
                                             << "escape" << qint64(-1);
        QTest::newRow("one button, right") << ""
                                           << "right" << qint64(1);
        QTest::newRow("one button, closed") << ""
                                            << "programmatic" << qint64(-1);
    }
    void answers()
    {
        QFETCH(QString, left);
        QFETCH(QString, how);
        QFETCH(qint64, code);
        // Starts as true so that the one-button rows fail if the callback does not run; the empty
        // text covers the other rows. Visibility is read inside the callback because a child of a
        // closed box no longer counts as visible.
        bool leftVisible = true;
        QString shown;
        whenModal([&](QWidget *box) {
            leftVisible = child<QKColorButton>(box, "leftButton")->isVisible();
            shown = child<KUILinkTextField>(box, "messageField")->stringValue();
            answer(box, how);
        });
        const qint64 result = left.isEmpty()
            ? MessageWindowController::showMessage(
                QStringLiteral("Save the data?"), QStringLiteral("ignored"), 0, QStringLiteral("No"))
            : MessageWindowController::showMessage(
                QStringLiteral("Save the data?"), QStringLiteral("ignored"), 0, QStringLiteral("No"), left);
        QCOMPARE(result, code);
        QCOMPARE(leftVisible, !left.isEmpty());
        QCOMPARE(shown, QStringLiteral("Save the data?"));
    }
    void emptyLeftTitleGivesOneButton()
    {
        std::unique_ptr<MessageWindowController> box(MessageWindowController::messageBoxWithMessage(
            QStringLiteral("Done."), QString(), 2, QStringLiteral("OK"), QString()));
        // The box has not been shown yet, and isVisible() would be false for any button in it.
        // isHidden() asks for the button's own state, so it can tell a removed left button from
        // one that is merely waiting for its window.
        QVERIFY(box->leftButton()->isHidden());
        // Until it is answered a box reports -1, the same as a dismissed one. After runModal() the
        // stored code and the returned one must agree, as the last two checks show.
        QCOMPARE(box->resultCode(), qint64(-1));
        QVERIFY(sameImage(box->messageIconView()->image(), ImageStore::pixmap(QStringLiteral("ok"))));
        whenModal([](QWidget *w) { answer(w, QStringLiteral("right")); });
        QCOMPARE(box->runModal(), 1);
        QCOMPARE(box->resultCode(), qint64(1));
    }
    void builtByHand()
    {
        MessageWindowController box;
        box.window();
        QCOMPARE(box.resultCode(), qint64(-1));
        const QString text = QStringLiteral("The backup could not be read. Check that the disk is connected, "
                                            "that the folder still exists and that "
                                            "you may read it, then try again.");
        box.messageField()->setStringValue(text);
        box.messageIconView()->setImage(MessageWindowController::getMessageDialogIcon(1));
        box.rightButton()->setText(QStringLiteral("OK"));
        box.leftButton()->setText(QStringLiteral("Cancel"));
        // The layout is measured while the box is open, with the final text and width in place.
        // The field must be at least as tall as its wrapped text needs, and its last row must lie
        // above the buttons, or the text would be cut or run beneath them.
        bool fits = false;
        whenModal([&](QWidget *w) {
            KUILinkTextField *field = box.messageField();
            fits = field->height() >= field->heightForWidth(field->width())
                && field->geometry().bottom() < box.rightButton()->y();
            answer(w, QStringLiteral("left"));
        });
        QCOMPARE(box.runModal(), 0);
        QCOMPARE(box.resultCode(), qint64(0));
        QVERIFY(fits);
    }
    void sheetOnAWindow()
    {
        FullSizeWindow parent;
        parent.resize(600, 400);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // 99 is none of the codes a box can give, so the later check for 1 proves that the handler
        // ran. A sheet does not block: the call returns at once and the answer arrives through the
        // handler.
        qint64 code = 99;
        MessageWindowController::beginSheetWindowTitleMessageMessageIconRightButtonCompletionHandler(&parent,
            QString(), QStringLiteral("Saved."), 2, QStringLiteral("OK"), [&code](qint64 c) { code = c; });
        // The sheet is found as a child of its parent window, under the object name it carries.
        // That parent link is also what makes it modal to this one window.
        auto *sheet = parent.findChild<FullSizeWindow *>(QStringLiteral("MessageWindowController"));
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        // A sheet has no title area: the icon sits at the message top.
        QCOMPARE(
            child<QKImageView>(sheet, "messageIconView")->y(), int(MessageWindowController::kMessageTop));
        QTest::mouseClick(child<QKColorButton>(sheet, "rightButton"), Qt::LeftButton);
        QCOMPARE(code, qint64(1));
        // The box deletes itself once the sheet has ended.
        QPointer<FullSizeWindow> gone = sheet;
        // Deferred deletion normally waits for a return to the event loop. This delivers the
        // pending delete events right here, so the QPointer must be null on the next line. The
        // sheet pointer must not be used after this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(gone.isNull());
    }
    void icons_data()
    {
        QTest::addColumn<qint64>("kind");
        QTest::addColumn<QString>("image"); // empty: none
        QTest::newRow("question") << qint64(0) << "question";
        QTest::newRow("exclamation") << qint64(1) << "exclamation";
        QTest::newRow("success") << qint64(2) << "ok";
        QTest::newRow("error") << qint64(3) << "icon_error";
        // Kinds 0 to 3 have a picture; a kind outside them must give a null pixmap. icons() needs
        // its own branch for that, because sameImage() refuses null pixmaps.
        QTest::newRow("other") << qint64(7) << "";
    }
    void icons()
    {
        QFETCH(qint64, kind);
        QFETCH(QString, image);
        const QPixmap icon = MessageWindowController::getMessageDialogIcon(kind);
        if (image.isEmpty())
            QVERIFY(icon.isNull());
        else
            QVERIFY(sameImage(icon, ImageStore::pixmap(image)));
    }
    void oneLineCentredOnIcon()
    {
        std::unique_ptr<MessageWindowController> box(MessageWindowController::messageBoxWithMessage(
            QStringLiteral("Short."), QString(), 1, QStringLiteral("OK")));
        QCOMPARE(box->rowForMessageTextField(), qint64(1));
        const QRect icon = box->messageIconView()->geometry();
        const QRect field = box->messageArea()->geometry();
        // QRect::center() is rounded to whole pixels, so an icon of even height and a text of odd
        // height can differ by one even when centred as well as possible.
        QVERIFY2(std::abs(icon.center().y() - field.center().y()) <= 1,
            qPrintable(QStringLiteral("%1 vs %2").arg(icon.center().y()).arg(field.center().y())));
    }
    void longMessageKeepsTopAndGrowsWindow()
    {
        const QString text = QStringLiteral("Are you sure you want to quit? The scan results will not be "
                                            "saved after quit and it is recommended "
                                            "to recover the data as soon as possible.");
        std::unique_ptr<MessageWindowController> box(MessageWindowController::messageBoxWithMessage(
            text, QString(), 0, QStringLiteral("No"), QStringLiteral("Yes")));
        QVERIFY(box->rowForMessageTextField() >= 2);
        // From two lines on, the text starts level with the icon's top instead of being centred on
        // it. Otherwise a long text would reach up above the icon.
        QCOMPARE(box->messageArea()->y(), box->messageIconView()->y());
        // The whole message fits above the buttons.
        QVERIFY(box->messageArea()->geometry().bottom() < box->rightButton()->y());
        QVERIFY(box->messageField()->height()
            >= box->messageField()->heightForWidth(box->messageField()->width()));
        // The area is the scrolling frame and the field is the text inside it. Equal heights mean
        // that the whole text is in view, which is why no scroll bar may show.
        QCOMPARE(box->messageArea()->height(), box->messageField()->height());
        QVERIFY(!box->messageArea()->verticalScrollBar()->isVisible());
        // Buttons: right at the right edge, left beside it.
        QVERIFY(box->leftButton()->geometry().right() < box->rightButton()->x());
        QCOMPARE(box->leftButton()->y(), box->rightButton()->y());
    }
    // A message taller than the box may grow (a long list of what a scan
    // could not read) scrolls inside a box that fits the smallest window;
    // the keyboard reaches it, and the buttons stay where they are.
    void veryLongMessageScrolls()
    {
        QStringList lines;
        for (int i = 1; i <= 60; ++i)
            lines << QStringLiteral("Type %1: 3 items could not be read from the backup").arg(i);
        std::unique_ptr<MessageWindowController> box(MessageWindowController::messageBoxWithMessage(
            lines.join(QLatin1Char('\n')), QString(), 1, QStringLiteral("OK")));
        box->window()->show();
        QScrollArea *area = box->messageArea();
        // The limits apply to the outside only: the window stays within 560 pixels and the area
        // stops at kMaxMessageHeight, while the field inside keeps the full height of its 60
        // lines. The difference is what the scroll bar covers, so its maximum must be above 0.
        QVERIFY(box->window()->height() <= 560);
        QCOMPARE(area->height(), int(MessageWindowController::kMaxMessageHeight));
        QVERIFY(area->geometry().bottom() < box->rightButton()->y());
        QScrollBar *bar = area->verticalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(bar->maximum() > 0);
        QVERIFY(box->messageField()->height()
            >= box->messageField()->heightForWidth(box->messageField()->width()));
        QCOMPARE(box->messageField()->stringValue(), lines.join(QLatin1Char('\n')));
        // Tab reaches the message, and the keys scroll it.
        QCOMPARE(area->focusPolicy(), Qt::StrongFocus);
        // The order of keys matters. Page Down first leaves the top, where Up could not change
        // anything; Down then gives a value to compare with, and Up must bring it below that.
        area->setFocus();
        QTest::keyClick(area, Qt::Key_PageDown);
        QVERIFY(bar->value() > 0);
        QTest::keyClick(area, Qt::Key_Down);
        const int down = bar->value();
        QTest::keyClick(area, Qt::Key_Up);
        QVERIFY(bar->value() < down);
        box->window()->close();
    }

    void rightButtonWidth_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("widened");
        QTest::newRow("short title") << "No" << false;
        QTest::newRow("long title") << "Recover to the computer now" << true;
    }
    void rightButtonWidth()
    {
        QFETCH(QString, title);
        QFETCH(bool, widened);
        std::unique_ptr<MessageWindowController> box(MessageWindowController::messageBoxWithMessage(
            QStringLiteral("Message"), QString(), 0, title, QStringLiteral("Yes")));
        const int width = box->rightButton()->width();
        if (widened) {
            // A title too long for the usual 100 pixels widens the button to its size hint plus
            // 20. The second check makes sure the drawn title really fits, even if the hint were
            // too small.
            QCOMPARE(width, box->rightButton()->sizeHint().width() + 20);
            QVERIFY(width > box->rightButton()->titleRect().width());
        } else {
            QCOMPARE(width, 100);
        }
    }
};

class TestAlerts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        // Runs after each test and each table row, also after a failed one. The handler below
        // captures locals of its test by reference, so it must not outlive that test.
        AlertManager::setLockDeviceWindowHandler({});
        Localizable::setStringForTesting(QStringLiteral("Language"), QStringLiteral("En"));
    }
    void boxes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("how");
        QTest::addColumn<qint64>("code");
        // The DFU and recovery messages end with the same advice, so it is joined to both rows
        // from here.
        const QString modes = QStringLiteral("You can try \"Fix iOS System\" feature to exit current mode.");
        const QString phone = QStringLiteral("Anna's iPhone");
        // The leading number in a row's tag is the alert type passed to runAlert(). Type 4 is
        // missing because it opens the unlock window and has tests of its own below. The device
        // model is "iPhone 12" in each row, and messages put it in brackets after the name.
        QTest::newRow("0 connect") << 0 << phone << "Please connect the device you want to restore."
                                   << "exclamation"
                                   << "OK"
                                   << ""
                                   << "right" << qint64(1);
        QTest::newRow("1 needs iTunes")
            << 1 << phone
            << "Restoring data to Anna's iPhone(iPhone 12) needs to install the latest iTunes version."
            << "exclamation"
            << "OK"
            << ""
            << "close" << qint64(-1);
        QTest::newRow("2 DFU") << 2 << phone << QStringLiteral("Please exit DFU mode first.\n") + modes
                               << "exclamation"
                               << "OK"
                               << ""
                               << "right" << qint64(1);
        QTest::newRow("3 recovery") << 3 << phone
                                    << QStringLiteral("Please Exit Recovery Mode First.\n") + modes
                                    << "exclamation"
                                    << "OK"
                                    << ""
                                    << "right" << qint64(1);
        QTest::newRow("5 cancel, yes")
            << 5 << phone << "The program is running. Are you sure you want to cancel?"
            << "question"
            << "No"
            << "Yes"
            << "left" << qint64(0);
        QTest::newRow("6 quit, no") << 6 << phone
                                    << "Are you sure you want to quit? The scan results will not be saved "
                                       "after quit and it is recommended to "
                                       "recover the data as soon as possible."
                                    << "question"
                                    << "No"
                                    << "Yes"
                                    << "right" << qint64(1);
        // Here No is the right button, so refusing gives 1 and closing the box gives -1. Only 0
        // means that the user agreed; a caller that tested for "not 1" would quit when the box is
        // merely closed.
        QTest::newRow("6 quit, closed counts as refusal")
            << 6 << phone
            << "Are you sure you want to quit? The scan results will not be saved after quit and it is "
               "recommended to "
               "recover the data as soon as possible."
            << "question"
            << "No"
            << "Yes"
            << "close" << qint64(-1);
        QTest::newRow("7 disconnected")
            << 7 << phone << "\"Anna's iPhone(iPhone 12)\"has been disconnected. Please reconnect the device."
            << "exclamation"
            << "OK"
            << ""
            << "right" << qint64(1);
        // An empty device name leaves the brackets standing alone, as "(iPhone 12)". The message
        // must still come out whole, without a placeholder left in it.
        QTest::newRow("7 without a name")
            << 7 << ""
            << "\"(iPhone 12)\"has been disconnected. Please reconnect the device."
            << "exclamation"
            << "OK"
            << ""
            << "right" << qint64(1);
        // The app's name is filled in when the table is built, so the row holds whatever the app
        // is called. It is the third value in this message, after device name and model.
        QTest::newRow("8 shows scanned data")
            << 8 << phone
            << QStringLiteral("\"Anna's iPhone(iPhone 12)\" has been disconnected, %1 will only display the "
                              "scanned data.")
                   .arg(GlobalFunction::bundelName())
            << "exclamation"
            << "OK"
            << ""
            << "right" << qint64(1);
        QTest::newRow("9 disconnected")
            << 9 << phone << "\"Anna's iPhone(iPhone 12)\"has been disconnected. Please reconnect the device."
            << "exclamation"
            << "OK"
            << ""
            << "escape" << qint64(-1);
        QTest::newRow("10 rescan") << 10 << phone
                                   << "\"Anna's iPhone(iPhone 12)\" is connected. Do you want to rescan?"
                                   << "question"
                                   << "No"
                                   << "Rescan"
                                   << "left" << qint64(0);
    }
    void boxes()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(QString, icon);
        QFETCH(QString, right);
        QFETCH(QString, left);
        QFETCH(QString, how);
        QFETCH(qint64, code);

        // These are copied out while the box is open, because the checks run after runAlert() has
        // returned. The flags start as false and the texts empty, so a box that did not appear
        // cannot pass.
        QString shownMessage, shownRight, shownLeft;
        bool leftVisible = false, iconMatches = false;
        whenModal([&](QWidget *box) {
            shownMessage = child<KUILinkTextField>(box, "messageField")->stringValue();
            shownRight = child<QKColorButton>(box, "rightButton")->text();
            auto *leftButton = child<QKColorButton>(box, "leftButton");
            leftVisible = leftButton->isVisible();
            shownLeft = leftButton->text();
            iconMatches
                = sameImage(child<QKImageView>(box, "messageIconView")->image(), ImageStore::pixmap(icon));
            answer(box, how);
        });
        const qint64 result = AlertManager::runAlert(makeDevice(name, QStringLiteral("iPhone 12")), type);
        QCOMPARE(result, code);
        QCOMPARE(shownMessage, message);
        QCOMPARE(shownRight, right);
        QCOMPARE(leftVisible, !left.isEmpty());
        // A one-button box may keep any text on its hidden left button, so that text is compared
        // only when the button should show.
        if (!left.isEmpty())
            QCOMPARE(shownLeft, left);
        QVERIFY(iconMatches);
    }
    void disconnectedInGermanUsesTwoPlaceholders()
    {
        // The German text has two placeholders where the English key has three. Name and model
        // must fill the first two, "Max" and "iPad", and the app's name must be dropped without a
        // trace. alertText() gives the text alone, so no box has to be answered.
        Localizable::setStringForTesting(QStringLiteral("Language"), QStringLiteral("de"));
        Localizable::setStringForTesting(
            QStringLiteral("\"%@(%@)\" has been disconnected, %@ will only display the scanned data."),
            QStringLiteral("\"%@(%@)\" wurde getrennt, es werden nur die gescannten Daten angezeigt."));
        const auto text
            = AlertManager::alertText(makeDevice(QStringLiteral("Max"), QStringLiteral("iPad")), 8);
        QCOMPARE(text.message,
            QStringLiteral("\"Max(iPad)\" wurde getrennt, es werden nur die gescannten Daten angezeigt."));
        // Maps the key to itself again, so that later lookups find the English text. cleanup()
        // resets only the "Language" entry.
        Localizable::setStringForTesting(
            QStringLiteral("\"%@(%@)\" has been disconnected, %@ will only display the scanned data."),
            QStringLiteral("\"%@(%@)\" has been disconnected, %@ will only display the scanned data."));
    }
    void unlockWindowThroughTheDeviceModule()
    {
        IOSDevicePtr seen;
        int calls = 0;
        AlertManager::setLockDeviceWindowHandler([&](const IOSDevicePtr &device) {
            seen = device;
            ++calls;
        });
        const IOSDevicePtr device = makeDevice(QStringLiteral("Anna"), QStringLiteral("iPhone 12"));
        // With a handler set, type 4 goes to it and no box has to be answered, so whenModal() is
        // not needed. The handler must be called once and get the very device that was passed in,
        // and the result is 0.
        QCOMPARE(AlertManager::runAlert(device, 4), qint64(0));
        QCOMPARE(calls, 1);
        QCOMPARE(seen, device);
    }
    void unlockWindowFallback()
    {
        QString shown;
        whenModal([&](QWidget *box) {
            shown = child<KUILinkTextField>(box, "messageField")->stringValue();
            answer(box, QStringLiteral("close"));
        });
        // cleanup() has removed the handler, so a plain box appears, and it must cope with having
        // no device. Closing it gives 0 here, not the -1 of the other alert types.
        QCOMPARE(AlertManager::runAlert(nullptr, 4), qint64(0));
        QVERIFY2(shown.contains(QStringLiteral("unlock")), qPrintable(shown));
    }
};

class TestLinkAndTipBoxes : public QObject
{
    Q_OBJECT
private:
    // Targets that the code under test asked to open, in order. Comparing the whole list also
    // catches a link that is opened twice.
    QStringList m_opened;
private Q_SLOTS:
    void init()
    {
        m_opened.clear();
        // Stands in for opening a link, so the test run starts no browser. The recorder captures
        // this object and must therefore be removed before the object goes away, which cleanup()
        // does after each test.
        Workspace::setRecorderForTesting([this](const QString &, const QString &target) {
            m_opened.append(target);
            return true;
        });
    }
    void cleanup() { Workspace::setRecorderForTesting({}); }

    void linkOpensAddressAndBoxStays()
    {
        bool stillOpen = false, errorIcon = false;
        whenModal([&](QWidget *box) {
            auto *label = child<KUILinkTextField>(box, "showTipLabel");
            errorIcon = sameImage(child<QKImageView>(box, "iconView")->image(),
                ImageStore::pixmap(QStringLiteral("icon_error")));
            const auto records = label->linkRecords();
            QCOMPARE(records.size(), 1);
            // The link covers only part of the label, so the click goes to the centre of the
            // link's own rectangle; a click at the label's middle could land on plain text. The
            // box must still be visible afterwards and is ended with its own button.
            QTest::mouseClick(label, Qt::LeftButton, {}, records.first().rect.center().toPoint());
            stillOpen = box->isVisible();
            QTest::mouseClick(child<QKColorButton>(box, "okButton"), Qt::LeftButton);
        });
        QKLinkWindowController::showWindowWithIcon(3,
            QStringLiteral("Two-step verification is on. Learn more"), QStringLiteral("Learn more"),
            QUrl(QStringLiteral("https://support.example/2fa")));
        QVERIFY(stillOpen);
        QVERIFY(errorIcon);
        QCOMPARE(m_opened, QStringList {QStringLiteral("https://support.example/2fa")});
    }
    void messageTopFollowsLineCount_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("levelWithIcon");
        QTest::newRow("one line") << "Sign-in failed. Help" << false;
        QTest::newRow("three lines") << "Your account is locked because of too many failed attempts. Unlock "
                                        "it on the account page and "
                                        "then sign in again here. Help"
                                     << true;
    }
    void messageTopFollowsLineCount()
    {
        QFETCH(QString, message);
        QFETCH(bool, levelWithIcon);
        QKLinkWindowController controller;
        // Starts as the opposite of what the row expects, so the test cannot pass if the callback
        // does not run. The two top distances are equal for a message of several lines and differ
        // for a single line.
        bool level = !levelWithIcon;
        bool noIcon = false;
        whenModal([&](QWidget *box) {
            level = controller.tipTopContrain()->constant() == controller.iconTopContrain()->constant();
            noIcon = controller.iconView()->image().isNull();
            answer(box, QStringLiteral("close"));
        });
        controller.showWindowWithIconNormalStringLinkStringWithUrl(
            7, message, QStringLiteral("Help"), QUrl(QStringLiteral("https://help.example")));
        QCOMPARE(level, levelWithIcon);
        QVERIFY(noIcon);
    }
    void tipBoxAnswers_data()
    {
        QTest::addColumn<qint64>("defaultIndex");
        QTest::addColumn<QString>("press"); // button index or "close"
        QTest::addColumn<qint64>("code");
        QTest::addColumn<int>("filled");
        // The code is the index of the pressed button, while the last column tells which button is
        // drawn filled. The two are independent: here button 2 is pressed and button 1 is filled.
        QTest::newRow("third button") << qint64(1) << "2" << qint64(2) << 1;
        QTest::newRow("first button") << qint64(0) << "0" << qint64(0) << 0;
        // There are three buttons, so index 5 matches none and the first one must be filled
        // instead. The result still follows the press, which is button 1.
        QTest::newRow("default index out of range") << qint64(5) << "1" << qint64(1) << 0;
        QTest::newRow("closed") << qint64(2) << "close" << qint64(-1) << 2;
    }
    void tipBoxAnswers()
    {
        QFETCH(qint64, defaultIndex);
        QFETCH(QString, press);
        QFETCH(qint64, code);
        QFETCH(int, filled);
        QList<QColor> fills;
        int longWidth = 0, longText = 0;
        whenModal([&](QWidget *box) {
            for (int i = 0; i < 3; ++i) {
                auto *button = box->findChild<QKColorButton *>(QStringLiteral("button%1").arg(i));
                fills.append(button->normalFillColor());
            }
            auto *wide = box->findChild<QKColorButton *>(QStringLiteral("button2"));
            longWidth = wide->width();
            // The text width is rounded up to whole pixels before the 20 pixels of padding are
            // added. Truncating it would make the expected width one pixel too small for most
            // fonts.
            longText = int(std::ceil(QFontMetricsF(wide->titleFont()).horizontalAdvance(wide->text())));
            if (press == QLatin1String("close"))
                answer(box, press);
            else
                QTest::mouseClick(
                    box->findChild<QKColorButton *>(QStringLiteral("button") + press), Qt::LeftButton);
        });
        const qint64 result = QKTipWindowController::showWithIcon(1,
            QStringLiteral("Choose what to do next."),
            {QStringLiteral("OK"), QStringLiteral("Later"), QStringLiteral("Never ask me again about this")},
            defaultIndex);
        QCOMPARE(result, code);
        QCOMPARE(fills.size(), 3);
        // Exactly one button may be blue; the others must be white. Checking all three also
        // catches a second filled button.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(fills.at(i), i == filled ? QColor(22, 149, 247) : QColor(Qt::white));
        QCOMPARE(longWidth, longText + 20);
    }
};

class TestShakeBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The override is process-wide, so a forced 0 or 1 would otherwise carry over into the next
    // test.
    void cleanup() { Helper::setNetworkOverrideForTesting(-1); }

    void shakesWithoutNetworkThenTakesTryAgain()
    {
        // With the network forced off, "Try Again" shakes the window instead of closing it. The
        // test clicks, lets the shake end, clicks again for a second shake, and then turns the
        // network on so that the third click ends the box with 1.
        Helper::setNetworkOverrideForTesting(0);
        QList<int> xs;
        QPoint origin, end;
        int shakes = 0;
        int keyCount = 0;
        int duration = 0;
        QPoint firstKey, lastKey;
        bool openAfterShakes = false;
        QString message;
        whenModal([&](QWidget *box) {
            auto *window = qobject_cast<QKShakeWindow *>(box);
            QVERIFY(window);
            message = child<QLabel>(box, "contentText")->text();
            window->setFixedSize(500, window->height());
            // Read after the resize and before the first click, as it is the point from which each
            // shake starts and to which it must return.
            origin = window->pos();
            auto *sure = child<QKColorButton>(box, "sureButton");
            // Each shake reports its positions; after the second one the network returns.
            // The path is read from the animation's key values, not from the
            // frames a loaded machine happens to paint.
            QObject::connect(
                window, &QKShakeWindow::shakeStarted, window, [&, window, sure](QPropertyAnimation *a) {
                    ++shakes;
                    // Emptied on each shake, so the lowest and highest x checked at the end belong
                    // to the last one alone.
                    xs.clear();
                    const auto keys = a->keyValues();
                    for (const auto &key : keys)
                        xs.append(key.second.toPoint().x());
                    keyCount = int(keys.size());
                    firstKey = keys.first().second.toPoint();
                    lastKey = keys.last().second.toPoint();
                    duration = a->duration();
                    QObject::connect(a, &QAbstractAnimation::finished, window, [&, window, sure] {
                        end = window->pos();
                        openAfterShakes = window->isVisible();
                        // The count is raised when a shake starts, so at its end it already
                        // includes that shake. After the first one the network is still off and
                        // the click starts the second; after that one it is on and the click
                        // closes the box.
                        if (shakes == 2) {
                            Helper::setNetworkOverrideForTesting(1);
                            QTest::mouseClick(sure, Qt::LeftButton);
                        } else {
                            QTest::mouseClick(sure, Qt::LeftButton);
                        }
                    });
                });
            // The first click must come after the connection above, or the first shake would go
            // unseen and the count would be wrong.
            QTest::mouseClick(sure, Qt::LeftButton);
        });
        QCOMPARE(QKShakeWindowController::showShakeWindow(), qint64(1));
        QCOMPARE(message,
            QStringLiteral(
                "Failed to download firmware package! Please check your Internet connection and try again."));
        QCOMPARE(shakes, 2);
        QVERIFY(openAfterShakes);
        // The window must end exactly where it began. If each shake started from a shifted place,
        // repeated attempts would make the box wander over the screen.
        QCOMPARE(end, origin);
        QVERIFY(!xs.isEmpty());
        QCOMPARE(*std::min_element(xs.begin(), xs.end()), origin.x() - 5);
        QCOMPARE(*std::max_element(xs.begin(), xs.end()), origin.x() + 5);
        // Twenty times left and right within half a second, from and back to the start.
        QCOMPARE(keyCount, 42);
        QCOMPARE(duration, 500);
        QCOMPARE(firstKey, origin);
        QCOMPARE(lastKey, origin);
    }
    void cancelAndClose_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<qint64>("code");
        QTest::newRow("cancel") << "cancel" << qint64(0);
        QTest::newRow("close button") << "close" << qint64(-1);
        QTest::newRow("try again with network") << "sure" << qint64(1);
    }
    void cancelAndClose()
    {
        QFETCH(QString, how);
        QFETCH(qint64, code);
        // The network is forced on, so "Try Again" closes the box at the first click and the
        // result does not depend on the machine running the test.
        Helper::setNetworkOverrideForTesting(1);
        QStringList titles;
        whenModal([&](QWidget *box) {
            titles = {child<QKColorButton>(box, "cancelButton")->text(),
                child<QKColorButton>(box, "sureButton")->text()};
            // This box names its buttons "cancelButton" and "sureButton", which answer() does not
            // know. Only the row that uses the window's close button is passed on to it.
            if (how == QLatin1String("cancel"))
                QTest::mouseClick(child<QKColorButton>(box, "cancelButton"), Qt::LeftButton);
            else if (how == QLatin1String("sure"))
                QTest::mouseClick(child<QKColorButton>(box, "sureButton"), Qt::LeftButton);
            else
                answer(box, how);
        });
        QCOMPARE(QKShakeWindowController::showShakeWindow(), code);
        QCOMPARE(titles, (QStringList {QStringLiteral("Cancel"), QStringLiteral("Try Again")}));
    }
};

int main(int argc, char *argv[])
{
    // Must exist before the first suite, as widgets and pixmaps need a running application. It is
    // shared by all suites, so state they leave in it is seen by the next.
    QApplication app(argc, argv);
    int status = 0;
    // qExec() returns the number of failures in a suite. Joining them with OR keeps the exit code
    // non-zero once a suite has failed, but it is not a total: 1 and 1 give 1. The rvalue
    // parameter lets each suite be a temporary that is destroyed before the next one starts.
    auto run = [&](QObject &&test) { status |= QTest::qExec(&test, argc, argv); };
    run(TestImages());
    run(TestColoursAndFonts());
    run(TestDrawingHelpers());
    run(TestWindowFrame());
    run(TestMessageBox());
    run(TestAlerts());
    run(TestLinkAndTipBoxes());
    run(TestShakeBox());
    return status;
}

#include "tst_appui.moc"
