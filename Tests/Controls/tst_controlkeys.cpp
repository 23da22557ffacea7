// The keyboard on the control library, driven as a user would: the buttons
// are reached by Tab (a click leaves the focus where it is) and click on
// Space, Return and Enter; the filter box chooses and opens from the keys;
// a link field acts on Return; and every control that paints itself shows a
// focus ring while it has the focus, read from the pixels of a grab with and
// without the focus.

#include "Controls/ComboBoxItemObject.h"
#include "Controls/KPMCheckBox.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/LoadButton.h"
#include "Controls/QKCheckBoxBtn.h"
#include "Controls/QKColorButton.h"
#include "Controls/QKComboBox.h"
#include "Controls/QKSegmentedView.h"
#include "Controls/VXButton.h"

#include "QKLibrary/VXTableColumn.h"
#include "QKLibrary/VXTableView.h"
#include "AppKit/FocusRing.h"
#include "AppKit/Workspace.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// A window with a line edit first in its tab chain and one control after it.
struct Host
{
    Host()
    {
        window.resize(420, 260);
        QPalette white = window.palette();
        white.setColor(QPalette::Window, Qt::white);
        window.setPalette(white);
        window.setAutoFillBackground(true);
        edit = new QLineEdit(&window);
        edit->setObjectName(QStringLiteral("edit"));
        edit->setGeometry(10, 10, 200, 26);
    }
    // Shown and active, the focus in the line edit.
    bool show()
    {
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        edit->setFocus();
        return QTest::qWaitFor([this] { return edit->hasFocus(); });
    }
    // Tab from the line edit, as the user moves on to the control.
    QWidget *tab()
    {
        QTest::keyClick(edit, Qt::Key_Tab);
        return QApplication::focusWidget();
    }

    QWidget window;
    QLineEdit *edit = nullptr;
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

QColor themeBlue()
{
    return QColor(22, 149, 247);
}

// The controls of the tables below, made inside a host window.
struct Made
{
    QWidget *widget = nullptr;
    std::function<int()> clicks;
    std::shared_ptr<QObject> keep;
};

Made makeControl(const QString &kind, QWidget *parent)
{
    Made made;
    auto counter = std::make_shared<int>(0);
    made.clicks = [counter] { return *counter; };
    auto count = [counter] { ++*counter; };
    if (kind.startsWith(QLatin1String("VXButton"))) {
        auto *button = new VXButton(QStringLiteral("Scan"), parent);
        button->setSendDelay(0);
        if (kind.contains(QLatin1String("coloured")))
            button->setButtonStateColorWithNormal(themeBlue(), themeBlue(), themeBlue(), Qt::gray);
        else if (kind.contains(QLatin1String("image"))) {
            QPixmap image(64, 32);
            image.fill(Qt::white);
            button->setButtonStateImageWithNormal(image, image, image, image);
        }
        QObject::connect(button, &QAbstractButton::clicked, count);
        made.widget = button;
    } else if (kind.startsWith(QLatin1String("QKColorButton"))) {
        auto *button = new QKColorButton(QStringLiteral("Recover"), parent);
        if (kind.contains(QLatin1String("filled"))) {
            button->setNormalFillColor(themeBlue());
            button->setNormalTitleColor(Qt::white);
        }
        QObject::connect(button, &QAbstractButton::clicked, count);
        made.widget = button;
    } else if (kind.startsWith(QLatin1String("LoadButton"))) {
        auto *button = new LoadButton(parent);
        button->setTitle(QStringLiteral("Send code"));
        button->setBackgroundColor(Qt::white, Qt::white, Qt::white, Qt::white);
        button->setBorderColor(Qt::gray, Qt::gray, Qt::gray, Qt::gray);
        button->setBorderWidth(1);
        button->setActionBlock(count);
        made.widget = button;
    } else if (kind == QLatin1String("KPMCheckBox")) {
        auto *box = new KPMCheckBox(parent);
        box->setText(QStringLiteral("Select All"));
        QObject::connect(box, &QAbstractButton::clicked, count);
        made.widget = box;
    } else if (kind.startsWith(QLatin1String("QKCheckBoxBtn"))) {
        auto *box = new QKCheckBoxBtn(parent);
        box->setState(kind.contains(QLatin1String("on")) ? 1 : 0);
        QObject::connect(box, &QAbstractButton::clicked, count);
        made.widget = box;
    } else if (kind == QLatin1String("KUILinkTextField")) {
        auto *field = new KUILinkTextField(parent);
        field->drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithBlock(
            AttributedString(QStringLiteral("Forgot password?")), QStringLiteral("Forgot password?"),
            themeBlue(), QColor(), std::nullopt, count);
        made.widget = field;
    } else if (kind == QLatin1String("QKSegmentedView")) {
        auto *view = new QKSegmentedView(parent);
        view->resize(10, 30);
        view->setLabel(QStringLiteral("iPhone 8"), 0);
        view->setLabel(QStringLiteral("iPhone 7"), 1);
        view->setCurrentSegment(0);
        made.widget = view;
    } else if (kind == QLatin1String("QKComboBox")) {
        std::shared_ptr<QKComboBox> box(QKComboBox::instanceBoxWithItems(
            {ComboBoxItemObject::itemWithName(QStringLiteral("Show All Data")),
                ComboBoxItemObject::itemWithName(QStringLiteral("Show Only Deleted"))}));
        box->setContentView(parent);
        box->view()->setParent(parent);
        made.widget = box->view();
        made.keep = box;
    } else if (kind == QLatin1String("VXTableView")) {
        auto *table = new VXTableView(parent);
        table->addTableColumn(new VXTableColumn(QStringLiteral("name")));
        made.widget = table;
    }
    return made;
}

// The owner of a filter box: what it was told was chosen.
class FilterOwner : public QObject, public QKComboBoxDelegate
{
public:
    QStringList chosen;
    void comboBoxSelectedItem(QKComboBox *, const ComboBoxItemPtr &item) override { chosen << item->name; }
};

} // namespace

class TestControlKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buttonsClickOnKeys_data();
    void buttonsClickOnKeys();
    void aClickLeavesTheFocus();
    void focusRingIsDrawn_data();
    void focusRingIsDrawn();
    void filterBoxFromTheKeyboard();
    void linkFieldFromTheKeyboard();
};

void TestControlKeys::buttonsClickOnKeys_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("clicks");
    const QStringList kinds {"VXButton", "VXButton coloured", "QKColorButton", "LoadButton"};
    const QList<std::pair<const char *, int>> keys {
        {"Space", Qt::Key_Space}, {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}};
    for (const QString &kind : kinds) {
        for (const auto &[name, key] : keys)
            QTest::addRow("%s, %s", qPrintable(kind), name) << kind << key << true << 1;
    }
    QTest::newRow("QKColorButton disabled, Return") << "QKColorButton" << int(Qt::Key_Return) << false << 0;
    QTest::newRow("VXButton, a letter") << "VXButton" << int(Qt::Key_A) << true << 0;
}

void TestControlKeys::buttonsClickOnKeys()
{
    QFETCH(QString, kind);
    QFETCH(int, key);
    QFETCH(bool, enabled);
    QFETCH(int, clicks);
    Host host;
    const Made made = makeControl(kind, &host.window);
    made.widget->setGeometry(10, 60, 140, 36);
    QVERIFY(host.show());
    QCOMPARE(host.tab(), made.widget);
    made.widget->setEnabled(enabled);
    const Qt::KeyboardModifiers mods = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(made.widget, Qt::Key(key), mods);
    QCOMPARE(made.clicks(), clicks);
}

void TestControlKeys::aClickLeavesTheFocus()
{
    // The buttons act on a click without taking the focus from the field the
    // user types in.
    Host host;
    const Made colour = makeControl(QStringLiteral("QKColorButton"), &host.window);
    colour.widget->setGeometry(10, 60, 140, 36);
    const Made icon = makeControl(QStringLiteral("VXButton image"), &host.window);
    icon.widget->setGeometry(160, 60, 64, 32);
    QVERIFY(host.show());
    QTest::mouseClick(colour.widget, Qt::LeftButton);
    QTest::mouseClick(icon.widget, Qt::LeftButton);
    QCOMPARE(colour.clicks(), 1);
    QTRY_COMPARE(icon.clicks(), 1);
    QVERIFY(host.edit->hasFocus());
}

void TestControlKeys::focusRingIsDrawn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("ring");
    const QColor blue = themeBlue();
    const QColor white(Qt::white);
    QTest::newRow("VXButton on a white image: blue") << "VXButton image" << QSize(64, 32) << blue;
    QTest::newRow("VXButton filled blue: white") << "VXButton coloured" << QSize(120, 32) << white;
    QTest::newRow("QKColorButton outlined: blue") << "QKColorButton" << QSize(120, 36) << blue;
    QTest::newRow("QKColorButton filled: white") << "QKColorButton filled" << QSize(120, 36) << white;
    QTest::newRow("LoadButton: blue") << "LoadButton" << QSize(120, 30) << blue;
    QTest::newRow("KPMCheckBox: blue") << "KPMCheckBox" << QSize(120, 20) << blue;
    QTest::newRow("QKCheckBoxBtn off: blue") << "QKCheckBoxBtn off" << QSize(14, 14) << blue;
    QTest::newRow("QKCheckBoxBtn on: white") << "QKCheckBoxBtn on" << QSize(14, 14) << white;
    QTest::newRow("KUILinkTextField: blue") << "KUILinkTextField" << QSize(160, 24) << blue;
    QTest::newRow("QKSegmentedView: blue") << "QKSegmentedView" << QSize(0, 30) << blue;
    QTest::newRow("QKComboBox: blue") << "QKComboBox" << QSize(178, 23) << blue;
    QTest::newRow("VXTableView: blue") << "VXTableView" << QSize(200, 120) << blue;
}

void TestControlKeys::focusRingIsDrawn()
{
    QFETCH(QString, kind);
    QFETCH(QSize, size);
    QFETCH(QColor, ring);
    Host host;
    const Made made = makeControl(kind, &host.window);
    made.widget->move(10, 60);
    if (size.width() > 0)
        made.widget->resize(size);
    QVERIFY(host.show());
    const QImage without = made.widget->grab().toImage();
    QCOMPARE(host.tab(), made.widget);
    const QImage with = made.widget->grab().toImage();
    // A ring of the expected colour round the control: at least one pixel in
    // ring colour more per pixel of the control's edge length.
    const int edge = made.widget->width() + made.widget->height();
    const int added = pixelsNear(with, ring) - pixelsNear(without, ring);
    QVERIFY2(added >= edge, qPrintable(QStringLiteral("%1 more pixels, %2 wanted").arg(added).arg(edge)));
    // Away again, the control looks as before.
    host.edit->setFocus();
    QTRY_VERIFY(!made.widget->hasFocus());
    QCOMPARE(made.widget->grab().toImage(), without);
}

void TestControlKeys::filterBoxFromTheKeyboard()
{
    // A filter box with three entries: the keys choose, open and close it.
    FilterOwner owner;
    Host host;
    std::unique_ptr<QKComboBox> box(
        QKComboBox::instanceBoxWithItems({ComboBoxItemObject::itemWithName(QStringLiteral("All")),
            ComboBoxItemObject::itemWithName(QStringLiteral("Deleted")),
            ComboBoxItemObject::itemWithName(QStringLiteral("Existing"))}));
    box->setDelegate(&owner);
    box->setContentView(&host.window);
    QWidget *view = box->view();
    view->setParent(&host.window);
    view->setGeometry(10, 60, 178, 23);
    box->chooseRow(0);
    QCOMPARE(owner.chosen, QStringList {"All"});
    QVERIFY(host.show());
    QCOMPARE(host.tab(), view);

    // Closed: Down and Up choose the next and the previous entry.
    QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(owner.chosen.last(), QStringLiteral("Deleted"));
    QCOMPARE(box->itemInfoText()->text(), QStringLiteral("Deleted"));
    QVERIFY(!box->itemHasShowed());
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Up); // already the first: nothing more
    QCOMPARE(owner.chosen, (QStringList {"All", "Deleted", "All"}));

    // Space opens the list with the chosen entry marked; Down moves the mark
    // without choosing; Return chooses the marked entry and closes the list.
    QTest::keyClick(view, Qt::Key_Space);
    QVERIFY(box->itemHasShowed());
    QCOMPARE(box->keyRow(), 0);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Down); // the last stays marked
    QCOMPARE(box->keyRow(), 2);
    QCOMPARE(owner.chosen.size(), 3);
    QTest::keyClick(view, Qt::Key_Return);
    QVERIFY(!box->itemHasShowed());
    QCOMPARE(owner.chosen.last(), QStringLiteral("Existing"));
    QVERIFY(view->hasFocus());

    // Escape closes an open list and chooses nothing.
    QTest::keyClick(view, Qt::Key_Down, Qt::AltModifier);
    QVERIFY(box->itemHasShowed());
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Escape);
    QVERIFY(!box->itemHasShowed());
    QCOMPARE(owner.chosen.size(), 4);

    // A disabled box takes no keys.
    box->setEnabled(false);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Space);
    QVERIFY(!box->itemHasShowed());
    QCOMPARE(owner.chosen.size(), 4);
}

void TestControlKeys::linkFieldFromTheKeyboard()
{
    QList<QUrl> opened;
    Workspace::setRecorderForTesting([&opened](const QString &kind, const QString &target) {
        if (kind == QLatin1String("url"))
            opened << QUrl(target);
        return true;
    });
    Host host;
    // Plain text: nothing to act on, no stop for Tab.
    auto *plain = new KUILinkTextField(&host.window);
    plain->setGeometry(10, 40, 200, 20);
    plain->setStringValue(QStringLiteral("Scanning data, please wait..."));
    QCOMPARE(plain->focusPolicy(), Qt::NoFocus);
    // A standard link in a message: Tab stops on it and Return opens it.
    auto *message = new KUILinkTextField(&host.window);
    message->setGeometry(10, 70, 380, 20);
    message->setUseDefaultLinkAttribute(true);
    message->drawLinkTextField(QStringLiteral("Please contact support for help."),
        QStringLiteral("contact support"), QUrl(QStringLiteral("https://support.example/contact")));
    QCOMPARE(message->focusPolicy(), Qt::TabFocus);
    // An own link with a block: Space runs it.
    int runs = 0;
    auto *forgot = new KUILinkTextField(&host.window);
    forgot->setGeometry(10, 100, 200, 20);
    forgot->drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithBlock(
        AttributedString(QStringLiteral("Forgot password?")), QStringLiteral("Forgot password?"), themeBlue(),
        QColor(), std::nullopt, [&runs] { ++runs; });
    // A policy the owner chose stays.
    auto *owned = new KUILinkTextField(&host.window);
    owned->setFocusPolicy(Qt::StrongFocus);
    owned->setStringValue(QStringLiteral("No link"));
    QCOMPARE(owned->focusPolicy(), Qt::StrongFocus);

    QVERIFY(host.show());
    QCOMPARE(host.tab(), message);
    QTest::keyClick(message, Qt::Key_Return);
    QCOMPARE(opened, QList<QUrl> {QUrl(QStringLiteral("https://support.example/contact"))});
    QTest::keyClick(message, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), forgot);
    QTest::keyClick(forgot, Qt::Key_Space);
    QCOMPARE(runs, 1);
    // The text loses its link: the field leaves the tab chain.
    forgot->setStringValue(QStringLiteral("Forgot password?"));
    QCOMPARE(forgot->focusPolicy(), Qt::NoFocus);
    Workspace::setRecorderForTesting(nullptr);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestControlKeys keys;
    return QTest::qExec(&keys, argc, argv);
}

#include "tst_controlkeys.moc"
