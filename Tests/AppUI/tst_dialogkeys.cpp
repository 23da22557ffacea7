// The message box from the keyboard, answered as a user would (offscreen):
// it opens with the focus and its ring on the default button, Tab goes left
// to right, Return and Space press the button that has the focus (Return
// keeps to the safe button of a box whose other answer cannot be undone),
// Escape closes the box.

#include "WindowWatch.h"

#include "AppUI/MessageWindowController.h"
#include "Controls/QKColorButton.h"

#include "AppKit/FocusRing.h"

#include <QApplication>
#include <QTest>

#include <memory>

namespace {

struct Key
{
    int key;
    Qt::KeyboardModifiers modifiers;
};

// Pixels within a small distance of a colour.
int pixelsNear(const QImage &image, const QColor &colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                    + std::abs(c.blue() - colour.blue())
                < 24)
                ++n;
        }
    }
    return n;
}

} // namespace

Q_DECLARE_METATYPE(QList<Key>)

class TestDialogKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keysAnswerTheBox_data();
    void keysAnswerTheBox();
    void focusedButtonShowsTheRing();
};

void TestDialogKeys::keysAnswerTheBox_data()
{
    QTest::addColumn<bool>("leftDefault");
    QTest::addColumn<QList<Key>>("keys");
    QTest::addColumn<QString>("focusAtOpen");
    QTest::addColumn<qint64>("answer");
    const Key ret {Qt::Key_Return, Qt::NoModifier};
    const Key space {Qt::Key_Space, Qt::NoModifier};
    const Key tab {Qt::Key_Tab, Qt::NoModifier};
    const Key backtab {Qt::Key_Backtab, Qt::ShiftModifier};
    const Key escape {Qt::Key_Escape, Qt::NoModifier};
    QTest::newRow("Return at once: the right button")
        << false << QList<Key> {ret} << "rightButton" << qint64(1);
    QTest::newRow("Space at once: the right button")
        << false << QList<Key> {space} << "rightButton" << qint64(1);
    QTest::newRow("Shift+Tab, Return: the left button")
        << false << QList<Key> {backtab, ret} << "rightButton" << qint64(0);
    QTest::newRow("Tab, Tab, Space: back on the right")
        << false << QList<Key> {tab, tab, space} << "rightButton" << qint64(1);
    QTest::newRow("Escape: closed") << false << QList<Key> {escape} << "rightButton" << qint64(-1);
    QTest::newRow("left default, Return: the left button")
        << true << QList<Key> {ret} << "leftButton" << qint64(0);
    // The right button of such a box cannot be undone: Return keeps giving
    // the safe answer, Space presses the focused button.
    QTest::newRow("left default, Tab, Return: still the left button")
        << true << QList<Key> {tab, ret} << "leftButton" << qint64(0);
    QTest::newRow("left default, Tab, Space: the right button")
        << true << QList<Key> {tab, space} << "leftButton" << qint64(1);
}

void TestDialogKeys::keysAnswerTheBox()
{
    QFETCH(bool, leftDefault);
    QFETCH(QList<Key>, keys);
    QFETCH(QString, focusAtOpen);
    QFETCH(qint64, answer);
    std::unique_ptr<MessageWindowController> box(MessageWindowController::messageBoxWithMessage(
        QStringLiteral("The program is running. Are you sure you want to cancel?"), QString(),
        MessageIconQuestion, QStringLiteral("No"), QStringLiteral("Yes")));
    if (leftDefault)
        box->makeLeftButtonDefault();
    auto seenAtOpen = std::make_shared<QString>();
    whenModal([keys, seenAtOpen](QWidget *window) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            return;
        if (QWidget *focus = QApplication::focusWidget())
            *seenAtOpen = focus->objectName();
        for (const Key &key : keys)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key.key), key.modifiers);
    });
    QCOMPARE(qint64(box->runModal()), answer);
    QCOMPARE(*seenAtOpen, focusAtOpen);
}

void TestDialogKeys::focusedButtonShowsTheRing()
{
    // The filled default button shows a white ring inside; the outlined left
    // button a blue one once Tab moves there.
    std::unique_ptr<MessageWindowController> box(
        MessageWindowController::messageBoxWithMessage(QStringLiteral("Are you sure you want to quit?"),
            QString(), MessageIconQuestion, QStringLiteral("No"), QStringLiteral("Yes")));
    QKColorButton *right = box->rightButton();
    QKColorButton *left = box->leftButton();
    auto checked = std::make_shared<bool>(false);
    whenModal([right, left, checked, &box](QWidget *window) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window) || !QTest::qWaitFor([right] { return right->hasFocus(); }))
            return box->leftButtonClick();
        const QImage rightFocused = right->grab().toImage();
        const QImage leftPlain = left->grab().toImage();
        QTest::keyClick(right, Qt::Key_Backtab, Qt::ShiftModifier);
        if (!left->hasFocus())
            return box->leftButtonClick();
        const QImage rightPlain = right->grab().toImage();
        const QImage leftFocused = left->grab().toImage();
        const int edge = right->width() + right->height();
        *checked = pixelsNear(rightFocused, Qt::white) - pixelsNear(rightPlain, Qt::white) >= edge
            && pixelsNear(leftFocused, FocusRing::color()) - pixelsNear(leftPlain, FocusRing::color())
                >= edge;
        box->rightButtonClick();
    });
    QCOMPARE(box->runModal(), 1);
    QVERIFY(*checked);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestDialogKeys keys;
    return QTest::qExec(&keys, argc, argv);
}

#include "tst_dialogkeys.moc"
