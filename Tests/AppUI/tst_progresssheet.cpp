/*
 * Drives a progress window in its two forms, on its own and as a sheet over a parent, and checks
 * how it lays out its title. Tests that need blocks set them on a fresh controller before first
 * asking for the window, because the load block runs when the window is built and supplies the
 * titles that decide which buttons show and where things lie. Clicks and close requests come back
 * through blocks, while the end of a sheet reaches the handler given to beginSheet().
 */
#include "AppUI/VXProgressWindowController.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXProgress.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>

class TestProgressSheet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void onlyTitledButtonsShowAndClicksReportTags()
    {
        VXProgressWindowController controller;
        QList<qint64> tags;
        // Only the right button gets a title here; the left one stays untitled and must therefore
        // be hidden below.
        controller.setWindowDidLoadBlock([](VXProgressWindowController *c) {
            c->titleLabel()->setText(QStringLiteral("Decrypting the backup..."));
            c->rightButton()->setText(QStringLiteral("Cancel"));
            c->progressIndicator()->setProgressValue(0.3);
        });
        controller.setButtonDidClickBlock(
            [&tags](VXProgressWindowController *, qint64 tag) { tags.append(tag); });
        controller.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
        QVERIFY(!controller.rightButton()->isHidden());
        QVERIFY(controller.leftButton()->isHidden());
        QTest::mouseClick(controller.rightButton(), Qt::LeftButton);
        QCOMPARE(tags, QList<qint64> {VXProgressWindowController::RightButtonTag});
        // The controller ends nothing itself.
        QVERIFY(controller.window()->isVisible());
        // The load block ran once and is gone.
        QVERIFY(controller.hasBlocks());
        // A window of its own keeps a title strip of 28; as a sheet the same controller reports 0.
        QCOMPARE(controller.titleHeight(), 28);
    }

    void closeBlockDecides()
    {
        VXProgressWindowController controller;
        bool allow = false;
        int asked = 0;
        // The return value decides: false keeps the window open, true lets it close. The counter
        // shows that the block was asked once per attempt.
        controller.setWindowWillCloseBlock([&](VXProgressWindowController *) {
            ++asked;
            return allow;
        });
        controller.showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(controller.window()));
        controller.window()->close();
        QCOMPARE(asked, 1);
        QVERIFY(controller.window()->isVisible());
        // Escape has to go through the same question as close(); otherwise it would dismiss the
        // window while the block still refuses.
        QTest::keyClick(controller.window(), Qt::Key_Escape);
        QCOMPARE(asked, 2);
        QVERIFY(controller.window()->isVisible());
        allow = true;
        controller.window()->close();
        QVERIFY(!controller.window()->isVisible());
        // Once a close is allowed the controller lets go of its blocks, and with them the
        // references they capture.
        QVERIFY(!controller.hasBlocks());
    }

    void sheetReplacesSheetAndCollapsesTitle()
    {
        // Declared before the controllers, so the parent outlives both of them.
        QWidget parent;
        parent.resize(600, 400);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        VXProgressWindowController first;
        VXProgressWindowController second;
        QList<int> firstCodes;
        QList<int> secondCodes;
        first.beginSheet(&parent, [&](int code) { firstCodes.append(code); });
        QVERIFY(first.isSheet());
        QCOMPARE(first.titleHeight(), 0);
        // beginSheet() returns while the sheet is still up, and the window may become visible a
        // little later, hence the polling.
        QTRY_VERIFY(first.window()->isVisible());
        second.beginSheet(&parent, [&](int code) { secondCodes.append(code); });
        // Checked without running the event loop: starting the second sheet on the same parent
        // must end the first before beginSheet() returns, and its handler gets the replaced code
        // exactly once.
        QCOMPARE(firstCodes, QList<int> {VXProgressWindowController::ReplacedSheetCode});
        QVERIFY(!first.window()->isVisible());
        QTRY_VERIFY(second.window()->isVisible());
        second.endSheet(-1);
        QCOMPARE(secondCodes, QList<int> {-1});
    }

    void titleCentredWhenOneLine_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("oneLine");
        QTest::newRow("one line") << QStringLiteral("Decrypting") << true;
        QTest::newRow("two lines") << QStringLiteral(
            "Decrypting the backup takes a while; keep the window open and the Mac awake until it ends")
                                   << false;
    }
    void titleCentredWhenOneLine()
    {
        QFETCH(QString, title);
        QFETCH(bool, oneLine);
        VXProgressWindowController controller;
        controller.setWindowDidLoadBlock(
            [title](VXProgressWindowController *c) { c->titleLabel()->setText(title); });
        // Asking for the window is enough to build it and run the load block; the layout is
        // checked without showing it.
        controller.window();
        QCOMPARE(controller.rowForMessageTextField() == 1, oneLine);
        // Where a title that is not centred starts: with a title height of 28, at 36. A one-line
        // title must sit lower than this, a two-line title exactly here.
        const int plainTop = controller.titleHeight() + 8;
        if (oneLine) {
            QVERIFY(controller.titleLabelTop() > plainTop);
            // Centred on the 48-point image.
            const QRect image = controller.imageView()->geometry();
            const QRect label = controller.titleLabel()->geometry();
            // Allows two pixels, since QRect::center() rounds to whole pixels.
            QVERIFY(std::abs(label.center().y() - image.center().y()) <= 2);
        } else {
            QCOMPARE(controller.titleLabelTop(), plainTop);
        }
        // Empty text takes no height, whatever the width.
        QCOMPARE(VXProgressWindowController::getHeightByWidth(QString(), QFont(), 100), 0.0);
    }

    // A title longer than two lines (another language) is shown whole: the
    // bar, its label and the buttons move down and the window grows.
    void longTitleShowsWhole()
    {
        const QString title = QStringLiteral(
            "Die Entschlüsselung der iTunes-Sicherung läuft. Dieser Vorgang kann je nach Größe der Sicherung "
            "einige Zeit dauern; bitte lassen Sie das Fenster geöffnet und den Computer eingeschaltet.");
        VXProgressWindowController controller;
        controller.setWindowDidLoadBlock([title](VXProgressWindowController *c) {
            c->titleLabel()->setText(title);
            c->rightButton()->setText(QStringLiteral("Abbrechen"));
        });
        QDialog *window = controller.window();
        QLabel *label = controller.titleLabel();
        // Makes sure the title really wraps past two lines at this width and font; the checks that
        // follow would prove little with a shorter one.
        QVERIFY(controller.rowForMessageTextField() > 2);
        QVERIFY(label->height() >= label->heightForWidth(label->width()));
        QVERIFY(controller.progressIndicator()->y() > label->geometry().bottom());
        QVERIFY(controller.progressLabel()->geometry().bottom() < controller.rightButton()->y());
        // geometry() is relative to the parent widget, so this comparison relies on the button
        // being a direct child of the window.
        QVERIFY(window->rect().contains(controller.rightButton()->geometry()));
        QVERIFY(window->height() > 180);
    }
};

QTEST_MAIN(TestProgressSheet)
#include "tst_progresssheet.moc"
