// Return in the password and question sheets, pressed as a user would
// (offscreen): with the focus ring on Cancel (reached by Tab) Return presses
// Cancel, never the default button; in the password field Return presses the
// default button.

#include "Backups/PasswordValidationWindowController.h"
#include "DeviceScreens/EncryptBackupWindowController.h"
#include "DeviceScreens/EnterEncryptPasswordWinCtr.h"
#include "DeviceScreens/SetBackupPasswordWinCtr.h"
#include "AppUI/QKShakeWindowController.h"
#include "AppUI/QKTipWindowController.h"
#include "Controls/QKColorButton.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// One sheet: its controller, and the object names of its field (empty: none),
// its default button and the button that backs out.
struct Sheet
{
    std::unique_ptr<WindowController> controller;
    QString field;
    QString ok;
    QString cancel;
};

using SheetMaker = std::function<Sheet()>;

Sheet makeSheet(const QString &name)
{
    if (name == QLatin1String("backup password")) {
        auto ctr = std::make_unique<PasswordValidationWindowController>();
        ctr->setWindowDidLoadBlock(
            [](PasswordValidationWindowController *c) { c->cancelBtn()->setText(QStringLiteral("Cancel")); });
        return {std::move(ctr), QStringLiteral("passwordEnter"), QStringLiteral("encrytPasswordBtn"),
            QStringLiteral("cancelBtn")};
    }
    if (name == QLatin1String("device backup password"))
        return {std::make_unique<EnterEncryptPasswordWinCtr>(), QStringLiteral("passwordEnter"),
            QStringLiteral("encrytPasswordBtn"), QStringLiteral("cancelBtn")};
    if (name == QLatin1String("set backup password"))
        return {std::make_unique<SetBackupPasswordWinCtr>(), QStringLiteral("confirmEnter"),
            QStringLiteral("setButton"), QStringLiteral("laterButton")};
    if (name == QLatin1String("encrypted backup"))
        return {std::unique_ptr<WindowController>(
                    EncryptBackupWindowController::instance(QStringLiteral("1234"))),
            QString(), QStringLiteral("leftButton"), QStringLiteral("rightButton")};
    if (name == QLatin1String("retry question"))
        return {std::make_unique<QKShakeWindowController>(), QString(), QStringLiteral("sureButton"),
            QStringLiteral("cancelButton")};
    auto tip = std::make_unique<QKTipWindowController>();
    tip->setup(
        1, QStringLiteral("Choose what to do next."), {QStringLiteral("OK"), QStringLiteral("Later")}, 0);
    return {std::move(tip), QString(), QStringLiteral("button0"), QStringLiteral("button1")};
}

} // namespace

class TestSheetKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void returnPressesTheFocusedButton_data();
    void returnPressesTheFocusedButton();
};

void TestSheetKeys::returnPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("inField");
    for (const char *name : {"backup password", "device backup password", "set backup password"}) {
        QTest::addRow("%s, Tab to Cancel, Return: Cancel", name) << QString::fromLatin1(name) << false;
        QTest::addRow("%s, Return in the field: the default", name) << QString::fromLatin1(name) << true;
    }
    for (const char *name : {"encrypted backup", "retry question", "question"})
        QTest::addRow("%s, Tab to the other button, Return: that button", name)
            << QString::fromLatin1(name) << false;
}

void TestSheetKeys::returnPressesTheFocusedButton()
{
    QFETCH(QString, sheet);
    QFETCH(bool, inField);
    Sheet s = makeSheet(sheet);
    // The device's password window shows Cancel only as a sheet.
    QWidget owner;
    auto *device = qobject_cast<EnterEncryptPasswordWinCtr *>(s.controller.get());
    if (device) {
        owner.resize(600, 400);
        owner.show();
        device->beginSheet(&owner, [](int) {});
    }
    QDialog *window = s.controller->window();
    if (!device)
        window->show();
    auto *ok = window->findChild<QKColorButton *>(s.ok);
    auto *cancel = window->findChild<QKColorButton *>(s.cancel);
    QVERIFY(ok && cancel);
    auto *field = s.field.isEmpty() ? nullptr : window->findChild<QLineEdit *>(s.field);
    QVERIFY(s.field.isEmpty() || field);
    // Only which button the keys press counts here: the sheets' own answers
    // (asking a device, checking a password) are cut off.
    ok->disconnect(SIGNAL(clicked(bool)));
    cancel->disconnect(SIGNAL(clicked(bool)));
    if (field)
        field->disconnect(SIGNAL(returnPressed()));
    QSignalSpy okClicks(ok, &QAbstractButton::clicked);
    QSignalSpy cancelClicks(cancel, &QAbstractButton::clicked);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QVERIFY(cancel->isVisible());
    if (field) {
        field->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(field, QStringLiteral("secret"));
    }
    if (!inField) {
        // Tab round the sheet until Cancel has the focus (and its ring).
        for (int i = 0; i < 10 && !cancel->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
        QVERIFY(cancel->hasFocus());
    } else {
        QVERIFY(field->hasFocus());
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    if (inField) {
        QCOMPARE(cancelClicks.count(), 0);
        QCOMPARE(okClicks.count(), 1);
    } else {
        QCOMPARE(cancelClicks.count(), 1);
        QCOMPARE(okClicks.count(), 0);
    }
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestSheetKeys test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sheetkeys.moc"
