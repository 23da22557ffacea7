// The message box as a question about running work, and its size: a box that
// asks about work closes itself when the work ends while it is up, and every
// button and the window are as wide as their titles need.

#include "AppUI/AlertManager.h"
#include "AppUI/FullSizeWindow.h"
#include "AppUI/MessageWindowController.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"

#include "../Support/WindowWatch.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

QKColorButton *button(QWidget *box, const char *name)
{
    return box->findChild<QKColorButton *>(QString::fromLatin1(name));
}

QRect inWindow(QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

} // namespace

class TestBoxesFollowWork : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void questionFollowsTheWork_data()
    {
        QTest::addColumn<QString>("box"); // "alert" (type 5), "two buttons", "one button"
        QTest::addColumn<QString>("what"); // "work ends", "left", "right", "close"
        QTest::addColumn<qint64>("code");
        const qint64 withdrawn = MessageWindowController::MessageResultWithdrawn;
        QTest::newRow("alert, the work ends") << "alert"
                                              << "work ends" << withdrawn;
        QTest::newRow("alert, Yes") << "alert"
                                    << "left" << qint64(0);
        QTest::newRow("alert, No") << "alert"
                                   << "right" << qint64(1);
        QTest::newRow("alert, closed") << "alert"
                                       << "close" << qint64(-1);
        QTest::newRow("two buttons, the work ends") << "two buttons"
                                                    << "work ends" << withdrawn;
        QTest::newRow("one button, the work ends") << "one button"
                                                   << "work ends" << withdrawn;
        QTest::newRow("one button, OK") << "one button"
                                        << "right" << qint64(1);
    }
    // While the work runs the box answers as always; once the work ends, it
    // closes itself unanswered.
    void questionFollowsTheWork()
    {
        QFETCH(QString, box);
        QFETCH(QString, what);
        QFETCH(qint64, code);
        auto working = std::make_shared<bool>(true);
        auto shown = std::make_shared<QString>();
        whenModal([working, shown, what](QWidget *window) {
            if (auto *field = window->findChild<KUILinkTextField *>(QStringLiteral("messageField")))
                *shown = field->stringValue();
            if (what == QLatin1String("work ends"))
                *working = false;
            else if (what == QLatin1String("close"))
                QTest::mouseClick(
                    qobject_cast<FullSizeWindow *>(window)->standardWindowButton(FullSizeWindow::CloseButton),
                    Qt::LeftButton);
            else
                QTest::mouseClick(
                    button(window, what == QLatin1String("left") ? "leftButton" : "rightButton"),
                    Qt::LeftButton);
        });
        const auto stillApplies = [working] { return *working; };
        qint64 answer = 99;
        if (box == QLatin1String("alert"))
            answer = AlertManager::runAlertWhile(nullptr, AlertTypeCancelRunning, stillApplies);
        else
            answer = MessageWindowController::showMessageWhile(QStringLiteral("Copying files."), QString(),
                MessageIconQuestion, QStringLiteral("No"),
                box == QLatin1String("two buttons") ? QStringLiteral("Yes") : QString(), stillApplies);
        QCOMPARE(answer, code);
        QCOMPARE(*shown,
            box == QLatin1String("alert")
                ? QStringLiteral("The program is running. Are you sure you want to cancel?")
                : QStringLiteral("Copying files."));
        QVERIFY(visibleWindows<FullSizeWindow>(QStringLiteral("MessageWindowController")).isEmpty());
    }
    // Work that ended before the question would show: no box at all.
    void noQuestionAfterTheWork()
    {
        ShowRecorder shown(QStringLiteral("MessageWindowController"));
        QCOMPARE(AlertManager::runAlertWhile(nullptr, AlertTypeCancelRunning, [] { return false; }),
            MessageWindowController::MessageResultWithdrawn);
        QCOMPARE(shown.shows, 0);
    }

    // A box asked for while another is up waits for it to go, and is not
    // shown at all when its question stopped applying meanwhile.
    void boxesShowOneAtATime_data()
    {
        QTest::addColumn<bool>("stillApplies");
        QTest::newRow("the second box follows the first") << true;
        QTest::newRow("a stale second box is dropped") << false;
    }
    void boxesShowOneAtATime()
    {
        QFETCH(bool, stillApplies);
        QStringList order;
        int mostUp = 0;
        bool applies = true;
        qint64 secondAnswer = 99;
        QTimer driver;
        driver.setInterval(10);
        connect(&driver, &QTimer::timeout, this, [&] {
            const QList<FullSizeWindow *> up
                = visibleWindows<FullSizeWindow>(QStringLiteral("MessageWindowController"));
            mostUp = std::max(mostUp, int(up.size()));
            for (FullSizeWindow *window : up) {
                if (window->property("answered").toBool())
                    continue;
                window->setProperty("answered", true);
                order << window->findChild<KUILinkTextField *>(QStringLiteral("messageField"))->stringValue();
                if (!stillApplies)
                    applies = false;
                QPointer<QWidget> target = window;
                // Answered a little later, so a box that would wrongly show on top is seen.
                QTimer::singleShot(100, this, [target] {
                    if (target)
                        QTest::mouseClick(button(target, "rightButton"), Qt::LeftButton);
                });
            }
        });
        driver.start();
        // Asked for from the first box's own run, as a device's departure would.
        QTimer::singleShot(20, this, [&] {
            secondAnswer
                = MessageWindowController::showMessageWhile(QStringLiteral("The device left."), QString(),
                    MessageIconExclamation, QStringLiteral("OK"), QString(), [&applies] { return applies; });
        });
        const qint64 first
            = MessageWindowController::showMessage(QStringLiteral("The password could not be removed."),
                QString(), MessageIconExclamation, QStringLiteral("OK"));
        QCOMPARE(first, qint64(1));
        QCOMPARE(mostUp, 1);
        if (stillApplies) {
            QCOMPARE(order,
                (QStringList {QStringLiteral("The password could not be removed."),
                    QStringLiteral("The device left.")}));
            QCOMPARE(secondAnswer, qint64(1));
        } else {
            QCOMPARE(order, QStringList {QStringLiteral("The password could not be removed.")});
            QCOMPARE(secondAnswer, MessageWindowController::MessageResultWithdrawn);
        }
    }

    void buttonsFitTheirTitles_data()
    {
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("left"); // empty: one button
        QTest::addColumn<bool>("wider"); // the window grows beyond its 440 points
        QTest::newRow("short") << "No"
                               << "Yes" << false;
        QTest::newRow("one long button") << "Verstanden, ich werde das Gerät erneut verbinden"
                                         << "" << true;
        QTest::newRow("long left button") << "Nein"
                                          << "Ja, den Scan jetzt abbrechen und beenden" << true;
        QTest::newRow("both long") << "Nein, weiter nach gelöschten Daten suchen"
                                   << "Ja, den Scan abbrechen und das Programm beenden" << true;
    }
    // No title is cut: each button holds its title, the buttons do not
    // overlap and lie inside the window, which grows when it must.
    void buttonsFitTheirTitles()
    {
        QFETCH(QString, right);
        QFETCH(QString, left);
        QFETCH(bool, wider);
        std::unique_ptr<MessageWindowController> box(left.isEmpty()
                ? MessageWindowController::messageBoxWithMessage(
                    QStringLiteral("Message"), QString(), 0, right)
                : MessageWindowController::messageBoxWithMessage(
                    QStringLiteral("Message"), QString(), 0, right, left));
        QWidget *window = box->window();
        QKColorButton *rightButton = box->rightButton();
        QKColorButton *leftButton = box->leftButton();
        QVERIFY(rightButton->width() >= rightButton->sizeHint().width());
        QVERIFY(window->rect().contains(inWindow(rightButton)));
        QCOMPARE(leftButton->isHidden(), left.isEmpty());
        if (!left.isEmpty()) {
            QVERIFY(leftButton->width() >= leftButton->sizeHint().width());
            QVERIFY(window->rect().contains(inWindow(leftButton)));
            QVERIFY(inWindow(leftButton).right() < inWindow(rightButton).left());
        }
        QCOMPARE(window->width() > 440, wider);
        KUILinkTextField *field = box->messageField();
        QVERIFY(field->height() >= field->heightForWidth(field->width()));
        QVERIFY(window->rect().contains(inWindow(field)));
    }
};

QTEST_MAIN(TestBoxesFollowWork)
#include "tst_boxesfollowwork.moc"
