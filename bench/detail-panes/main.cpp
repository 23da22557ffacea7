// Draws the detail panes filled from a scanned sample backup, and the
// data-type choice screen, into PNG files:
//   bench_detail_panes --screenshots DIR
// saves pane-contact.png, pane-wechat-contact.png, pane-event.png,
// pane-reminder.png and data-select.png.

#include "PaneScan.h"

#include "Results/DataSelectViewController.h"
#include "ResultViews/RightCalendarViewController.h"
#include "ResultViews/RightContactsViewController.h"
#include "ResultViews/RightWeChatContactViewController.h"

#include "Sifterkit/IOSCalendarItem.h"
#include "Sifterkit/IOSContactItem.h"
#include "Sifterkit/IOSReminderItem.h"
#include "Sifterkit/IOSWeChatContactItem.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

// The list's detail box, and a module page, in the main window of the
// default size (1000 x 560 less the 37-pixel title strip).
const QSize kPaneSize(296, 420);
const QSize kPageSize(1000, 523);

// The list's detail box around a pane, drawn once it has laid out.
bool save(QWidget *paneView, const std::function<void()> &fill, QSize size, const QString &path)
{
    QWidget box;
    auto *layout = new QVBoxLayout(&box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(paneView);
    box.resize(size);
    box.show();
    // The pane is filled after the box is shown, when the layout has already given it its final
    // size.
    fill();
    // Handling one event can post others, such as layout requests and repaints, so a single round
    // may leave the pane half laid out. The number of rounds is fixed; nothing here waits for work
    // that finishes later.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    // The file suffix selects the PNG format. A failed write is printed and returned, and in the
    // end makes the program exit with 1.
    const bool ok = box.grab().save(path);
    QTextStream(stdout) << (ok ? "Saved " : "Could not save ") << path << "\n";
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // Registers the compiled-in resources by name, which is needed when they are linked from a
    // static library. The macro has to be used outside a namespace, as here in main.
    Q_INIT_RESOURCE(kovamir_resources);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("screenshots"), QStringLiteral("Folder for the PNG files."), QStringLiteral("dir")});
    parser.process(app);
    const QString dir = parser.value(QStringLiteral("screenshots"));
    // showHelp() ends the process with code 1, so the code below can rely on a folder name being
    // there.
    if (dir.isEmpty())
        parser.showHelp(1);

    PaneScan scan;
    bool ok = true;
    const auto ann = scan.find<IOSContactItem>(IOSDataTypeContact,
        [](const IOSContactItem &c) { return c.displayName() == QLatin1String("Ann Lee"); });
    RightContactsViewController contactPane;
    // A missing item makes the left side false, so save() is not called for it and ok turns false.
    // Because of "&=" the later panes are still drawn: without an "Ann Lee" only pane-contact.png
    // is absent, and the exit code is 1.
    ok &= ann
        && save(
            contactPane.view(), [&] { contactPane.setupWithItem(ann); }, kPaneSize,
            dir + QStringLiteral("/pane-contact.png"));

    // These contacts come as a list of base items, so each is cast and the cast tested before its
    // identifier is read. The loop does not stop at a match; if several had this identifier, the
    // last would be drawn.
    IOSBaseItemPtr annie;
    for (const IOSBaseItemPtr &item : scan.weChatContacts()) {
        if (auto c = item_cast<IOSWeChatContactItem>(item); c && c->wx_id() == QLatin1String("wxid_ann"))
            annie = c;
    }
    RightWeChatContactViewController weChatPane;
    ok &= annie
        && save(
            weChatPane.view(), [&] { weChatPane.setupWithItem(annie); }, kPaneSize,
            dir + QStringLiteral("/pane-wechat-contact.png"));

    const auto planning = scan.find<IOSCalendarItem>(
        IOSDataTypeCalendar, [](const IOSCalendarItem &c) { return c.title() == QLatin1String("Planning"); });
    RightCalendarViewController eventPane;
    ok &= planning
        && save(
            eventPane.view(), [&] { eventPane.setupWithItem(planning, IOSDataTypeCalendar); }, kPaneSize,
            dir + QStringLiteral("/pane-event.png"));

    const auto call = scan.find<IOSReminderItem>(
        IOSDataTypeReminder, [](const IOSReminderItem &c) { return c.title() == QLatin1String("Call Ann"); });
    // Events and reminders use the same controller class, and the data type passed to
    // setupWithItem() tells it which one it gets. Each picture has its own instance, so nothing
    // carries over from the event pane.
    RightCalendarViewController reminderPane;
    ok &= call
        && save(
            reminderPane.view(), [&] { reminderPane.setupWithItem(call, IOSDataTypeReminder); }, kPaneSize,
            dir + QStringLiteral("/pane-reminder.png"));

    IOSDeviceInfo info;
    info.deviceName = QStringLiteral("Ann's iPhone");
    info.deviceModel = QStringLiteral("iPhone 12");
    info.deviceState = DeviceStateNormal;
    DataSelectViewController choice;
    choice.setDevice(std::make_shared<IOSDevice>(nullptr, info));
    // The fill step is empty because the device was set before the screen is shown. This is a
    // whole module page, hence the larger size.
    ok &= save(
        choice.view(), [] {}, kPageSize, dir + QStringLiteral("/data-select.png"));
    return ok ? 0 : 1;
}
