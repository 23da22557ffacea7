// Scans a generated backup through the results screen and reports how long
// the GUI thread went without turning its event loop (goal: no gap over
// 50 ms while scanning and while the screen takes in the scan's end, measured
// until 1.5 s after the end), the scan time and the counts found.
//   bench_results_screen [--messages N] [--photos N] [--backup DIR]
// Without --backup, a backup is generated into a temporary folder first.
//   bench_results_screen --screenshots DIR
// saves results-scanning.png and results-finished.png of a smaller backup, and
// keyboard-results.png: the screen with the keyboard focus (and its ring) on
// the data-type list; all at the size the screen has in the main window of
// the default size (1000 x 560 less the 37-pixel title strip).

#include "BackupFixture.h"
#include "SampleBackup.h"
#include "StallMeter.h"

#include "Results/DataDisplayViewController.h"
#include "Results/LeftDataViewController.h"
#include "DataManager/IOSDataManager.h"

#include "QKLibrary/ProgressManager.h"
#include "QKLibrary/VXTableView.h"
#include "QKBaseLib/Helper.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// The results screen's size in the main window of the default size.
const QSize kPageSize(1000, 560 - 37);

class Owner : public QObject, public DataDisplayViewDelegate
{
public:
    void backToPreviousPage() override { }
    void backToHomePage() override { }
    DataDisplaySource dataDisplaySource() override { return DataDisplaySourceITunes; }
    void parsingEnd() override { ended = true; }
    bool ended = false;
};

// The screen while it scans (time made to pass on the progress clock) and
// once the scan has ended.
int screenshots(const QString &dir)
{
    QTemporaryDir box;
    BackupFixture fixture(box.path() + QStringLiteral("/backup"), QStringLiteral("17.4"));
    SampleBackup::addContacts(fixture, 412);
    SampleBackup::addMessages(fixture, 3862, 57);
    SampleBackup::addCalls(fixture, 940);
    SampleBackup::addPhotos(fixture, 1260);
    SampleBackup::addWhatsApp(fixture, 1733, 24);
    fixture.write();

    Owner owner;
    DataDisplayViewController screen(&owner, nullptr);
    auto clock = std::make_shared<ManualClock>();
    screen.progressManager()->setClock(clock);
    screen.view()->resize(kPageSize);
    screen.view()->show();
    screen.startParseWithBackupPath(fixture.folder());
    clock->advance(130'000);
    screen.progressManager()->reportNow();
    QApplication::processEvents();
    const bool scanning = screen.view()->grab().save(dir + QStringLiteral("/results-scanning.png"));
    while (!owner.ended)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QApplication::processEvents();
    const bool finished = screen.view()->grab().save(dir + QStringLiteral("/results-finished.png"));

    // From the keyboard: the focus is on the type list once the scan has
    // ended; Down moves to the next type.
    screen.view()->activateWindow();
    QDeadlineTimer active(3000);
    while (!screen.view()->isActiveWindow() && !active.hasExpired())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    VXTableView *types = screen.leftDataViewController()->tableView();
    types->setFocus(Qt::TabFocusReason);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(types, &down);
    QDeadlineTimer settle(500);
    while (!settle.hasExpired())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const bool keyboard = screen.view()->grab().save(dir + QStringLiteral("/keyboard-results.png"));
    return scanning && finished && keyboard ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Event-loop gaps of the results screen while it scans."));
    parser.addHelpOption();
    const QCommandLineOption messages(QStringLiteral("messages"), QStringLiteral("Messages."),
        QStringLiteral("n"), QStringLiteral("100000"));
    const QCommandLineOption photos(
        QStringLiteral("photos"), QStringLiteral("Photos."), QStringLiteral("n"), QStringLiteral("20000"));
    const QCommandLineOption backup(
        QStringLiteral("backup"), QStringLiteral("An existing backup folder."), QStringLiteral("dir"));
    const QCommandLineOption shots(
        QStringLiteral("screenshots"), QStringLiteral("Save screenshots into dir."), QStringLiteral("dir"));
    parser.addOptions({messages, photos, backup, shots});
    parser.process(app);
    if (parser.isSet(shots))
        return screenshots(parser.value(shots));
    QTextStream out(stdout);

    QTemporaryDir box;
    QString folder = parser.value(backup);
    if (folder.isEmpty()) {
        folder = box.path() + QStringLiteral("/backup");
        QElapsedTimer made;
        made.start();
        BackupFixture fixture(folder);
        SampleBackup::addMessages(fixture, parser.value(messages).toInt(), 2000);
        SampleBackup::addPhotos(fixture, parser.value(photos).toInt());
        fixture.write();
        out << "backup generated in " << made.elapsed() / 1000.0 << " s\n";
        out.flush();
    }

    Owner owner;
    DataDisplayViewController screen(&owner, nullptr);
    screen.view()->resize(1100, 700);
    screen.view()->show();
    // As in the application: the network notifier runs from its launch, and
    // the screen is on show before a scan starts on it (its first drawing,
    // fonts and pictures are not the scan's).
    Helper::shared()->startNetworkNotifier();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);

    // A heartbeat on the event loop: the largest time between two turns.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 worst = 0;
    qint64 worstAt = 0;
    QList<qint64> gaps;
    qint64 endedAt = -1;
    QTimer beat;
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed() / 1000;
        const qint64 gap = now - last;
        if (gap > worst) {
            worst = gap;
            worstAt = now;
        }
        if (gap > 16000)
            gaps.append(gap);
        last = now;
        // What the screen does with the end (views filled, counts shown) runs
        // in the turns after it: measured for 1.5 s more.
        if (owner.ended && endedAt < 0)
            endedAt = now;
        if (endedAt >= 0 && now - endedAt > 1500000)
            app.quit();
    });
    StallMeter stall;
    last = clock.nsecsElapsed() / 1000;
    beat.start();
    stall.start();
    screen.startParseWithBackupPath(folder);
    app.exec();
    stall.stop();

    out << "scan through the screen: " << endedAt / 1000000.0 << " s\n";
    out << "largest gap between event-loop turns: " << worst / 1000.0 << " ms (at " << worstAt / 1000000.0
        << " s; the scan ended at " << endedAt / 1000000.0 << " s)\n";
    out << "turns slower than 16 ms: " << gaps.size()
        << ", over 50 ms: " << std::count_if(gaps.cbegin(), gaps.cend(), [](qint64 g) { return g > 50000; })
        << ", over 100 ms: " << std::count_if(gaps.cbegin(), gaps.cend(), [](qint64 g) { return g > 100000; })
        << "\n";
    out << "longest GUI-thread stall: " << stall.summary() << "\n    (1 ms timer; " << stall.over50()
        << " over 50 ms, the longest ending at " << stall.longestEndMs() / 1000.0 << " s, the busiest at "
        << stall.longestCpuEndMs() / 1000.0 << " s)\n";
    LeftDataViewController *list = screen.leftDataViewController();
    out << "found: messages "
        << (list->entityForType(IOSDataTypeSMS) ? list->entityForType(IOSDataTypeSMS)->count : 0)
        << ", photos "
        << (list->entityForType(IOSDataTypePhoto) ? list->entityForType(IOSDataTypePhoto)->count : 0)
        << ", videos "
        << (list->entityForType(IOSDataTypePhotoVideo) ? list->entityForType(IOSDataTypePhotoVideo)->count
                                                       : 0)
        << ", total " << screen.total() << "\n";
    return worst > 50000 ? 1 : 0;
}
