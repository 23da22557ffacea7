/*
 * Drives a progress manager through its public calls and checks what reaches its delegate. Most
 * tests use Driven: set level and estimate, start(), feed a fraction with update(), advance the
 * clock, then read the last value the Recorder holds. Two tests build a manager without the manual
 * clock: one calls it from pool threads while its own timer reports, the other deletes the
 * delegate under it. The data tables hold the rules for mixing elapsed time with fed fractions.
 */
#include "QKLibrary/ProgressManager.h"
#include "Foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QtConcurrent>

namespace {

// Records every report with the thread it came on.
class Recorder : public QObject, public ProgressManagerDelegate
{
    Q_OBJECT
public:
    void progressManagerProgressDidChanged(ProgressManager *, double progress) override
    {
        progresses.append(progress);
        // Sticky: one report on another thread leaves the flag set, however many good ones follow.
        offMain = offMain || QThread::currentThread() != QCoreApplication::instance()->thread();
    }
    void progressManagerRemainingTimeDidChanged(ProgressManager *, double seconds) override
    {
        remaining.append(seconds);
        offMain = offMain || QThread::currentThread() != QCoreApplication::instance()->thread();
    }
    QList<double> progresses;
    QList<double> remaining;
    bool offMain = false;
};

// A manager on a hand-driven clock that reports only when told.
struct Driven
{
    Driven()
    {
        // The clock has already moved one second before start(), so a manager that measured from
        // the clock's origin instead of from start() would be one second off in the rows below.
        clock->advance(1000);
        manager.setClock(clock);
        manager.setReportInterval(1000000);
        manager.setDelegate(&recorder);
    }
    void advanceSeconds(double s)
    {
        // The cast keeps whole milliseconds. Passing 0 still makes a report, with no time gone by.
        clock->advance(int(s * 1000));
        manager.reportNow();
    }
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Declared before the manager and so destroyed after it: the delegate outlives the manager
    // that holds it.
    Recorder recorder;
    ProgressManager manager;
};

} // namespace

class TestProgressManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Level -2 follows elapsed / estimate. Levels -1 and 0 let that share run at most 0.5 or 0.25
    // ahead of the fed fraction, and a larger fed fraction wins. Level 0 at 50 s of 100 with 0.4
    // fed: the limit is 0.65, the time gives 0.5, so 0.5 is expected.
    void estimate_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("estimate");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("fed");
        QTest::addColumn<double>("expected");
        QTest::newRow("trusted estimate follows the time") << -2 << 100 << 50.0 << 0.0 << 0.5;
        QTest::newRow("level 0 runs at most 0.25 ahead") << 0 << 100 << 50.0 << 0.0 << 0.25;
        QTest::newRow("level 0 ahead of the fed fraction") << 0 << 100 << 50.0 << 0.4 << 0.5;
        QTest::newRow("fed fraction ahead of the time") << 0 << 100 << 10.0 << 0.6 << 0.6;
        QTest::newRow("level -1 runs at most 0.5 ahead") << -1 << 100 << 80.0 << 0.1 << 0.6;
        // Short of a fed 1.0 the value stops at 0.99, whether time (1000 s of 100) or a fed 0.999
        // pushes it further.
        QTest::newRow("time beyond the estimate holds below the end") << -2 << 100 << 1000.0 << 0.0 << 0.99;
        QTest::newRow("fed 0.999 still held") << 0 << 100 << 10.0 << 0.999 << 0.99;
        QTest::newRow("fed 1 ends") << 0 << 100 << 1.0 << 1.0 << 1.0;
        QTest::newRow("fed above 1 is clamped") << 0 << 100 << 1.0 << 7.0 << 1.0;
        // An estimate of 0 means the built-in one: 150 s giving 0.5 puts that at 300 s.
        QTest::newRow("no estimate: default") << -2 << 0 << 150.0 << 0.0 << 0.5;
    }
    void estimate()
    {
        QFETCH(int, level);
        QFETCH(int, estimate);
        QFETCH(double, elapsed);
        QFETCH(double, fed);
        QFETCH(double, expected);
        Driven d;
        d.manager.setLevel(level);
        d.manager.setEstimatedTime(estimate);
        d.manager.start();
        // Fed while no time has passed; the report after the advance is what combines it with the
        // elapsed time.
        d.manager.update(fed);
        d.advanceSeconds(elapsed);
        QVERIFY(!d.recorder.progresses.isEmpty());
        QVERIFY2(std::abs(d.recorder.progresses.last() - expected) < 0.001,
            qPrintable(QString::number(d.recorder.progresses.last())));
        // The tolerance above would let 1.0005 through; this bound is strict.
        QVERIFY(d.recorder.progresses.last() <= 1.0);
    }

    // -1 means no remaining time can be given. Otherwise it is elapsed * (1 - fed) / fed: 10 s for
    // 0.25 gives 10 * 0.75 / 0.25 = 30 s. Too short a run or too little work gives -1 instead,
    // since 20 s at 0.02 would come out as 980 s.
    void remainingTimeFromWorkDone_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("fed");
        QTest::addColumn<double>("expected");
        QTest::newRow("a guessed estimate is never shown as time") << 0 << 1.0 << 0.0 << -1.0;
        QTest::newRow("much work in a moment tells nothing yet") << 0 << 0.3 << 0.35 << -1.0;
        QTest::newRow("too little work done") << -1 << 20.0 << 0.02 << -1.0;
        QTest::newRow("a quarter in 10 s leaves 30 s") << 0 << 10.0 << 0.25 << 30.0;
        // The time curve would leave 100 - 60 = 40 s; the work done leaves 60 s, and that is
        // expected.
        QTest::newRow("from the work, not the time curve") << -1 << 60.0 << 0.5 << 60.0;
        QTest::newRow("all done") << 0 << 1.0 << 1.0 << 0.0;
        QTest::newRow("trusted estimate: the estimate itself") << -2 << 25.0 << 0.0 << 75.0;
    }
    void remainingTimeFromWorkDone()
    {
        QFETCH(int, level);
        QFETCH(double, elapsed);
        QFETCH(double, fed);
        QFETCH(double, expected);
        Driven d;
        d.manager.setLevel(level);
        d.manager.setEstimatedTime(100);
        d.manager.start();
        d.manager.update(fed);
        d.advanceSeconds(elapsed);
        QVERIFY(!d.recorder.remaining.isEmpty());
        QVERIFY2(std::abs(d.recorder.remaining.last() - expected) < 0.001,
            qPrintable(QString::number(d.recorder.remaining.last())));
    }

    void neverGoesBackAndRemainingTime()
    {
        Driven d;
        d.manager.setLevel(-2);
        d.manager.setEstimatedTime(100);
        d.manager.start();
        d.advanceSeconds(25);
        QCOMPARE(d.recorder.progresses.last(), 0.25);
        QCOMPARE(d.recorder.remaining.last(), 75.0);
        // A longer refined estimate does not move the bar back.
        d.manager.setEstimatedTime(1000);
        // 30 s of 1000 is only 0.03, so the earlier 0.25 has to hold.
        d.advanceSeconds(5);
        QCOMPARE(d.manager.progress(), 0.25);
        for (int i = 1; i < d.recorder.progresses.size(); ++i)
            QVERIFY(d.recorder.progresses.at(i) >= d.recorder.progresses.at(i - 1));
        // Fed fractions smaller than before are ignored.
        d.manager.update(0.5);
        // The time share is about 0.03 here, so the 0.5 read below can only come from the larger
        // fed fraction.
        d.manager.update(0.2);
        d.advanceSeconds(1);
        QCOMPARE(d.manager.progress(), 0.5);
        d.manager.update(1.0);
        d.advanceSeconds(1);
        QCOMPARE(d.recorder.progresses.last(), 1.0);
        QCOMPARE(d.recorder.remaining.last(), 0.0);
    }

    void pauseAndResume_data()
    {
        QTest::addColumn<bool>("pauseBeforeStart");
        QTest::addColumn<bool>("byNotification");
        QTest::newRow("pause call before start") << true << false;
        QTest::newRow("pause call while running") << false << false;
        QTest::newRow("notification while running") << false << true;
    }
    // Paused time must not count. In the running rows progress is 0.1 at the pause, still 0.1
    // after 50 s, and 0.2 ten seconds after the resume. Paused before start, it goes from 0 to
    // 0.1.
    void pauseAndResume()
    {
        QFETCH(bool, pauseBeforeStart);
        QFETCH(bool, byNotification);
        Driven d;
        d.manager.setLevel(-2);
        d.manager.setEstimatedTime(100);
        auto *center = NotificationCenter::defaultCenter();
        if (pauseBeforeStart)
            d.manager.pause();
        d.manager.start();
        if (!pauseBeforeStart) {
            d.advanceSeconds(10);
            if (byNotification)
                center->postNotification(QString::fromLatin1(ProgressManagerPauseNotification), this);
            else
                d.manager.pause();
        }
        // No events are processed in between, so a posted notification must have taken effect by
        // the time the post returns.
        QVERIFY(d.manager.isPaused());
        const double before = d.manager.progress();
        d.advanceSeconds(50);
        QCOMPARE(d.manager.progress(), before);
        if (byNotification)
            center->postNotification(QString::fromLatin1(ProgressManagerResumeNotification), this);
        else
            d.manager.resume();
        QVERIFY(!d.manager.isPaused());
        d.advanceSeconds(10);
        QCOMPARE(d.manager.progress(), before + 0.1);
    }

    void notificationsReachOnlyRunningManagers()
    {
        Driven d;
        d.manager.setLevel(-2);
        d.manager.setEstimatedTime(100);
        NotificationCenter::defaultCenter()->postNotification(
            QString::fromLatin1(ProgressManagerPauseNotification));
        // Unlike a direct pause() before start, a notification sent to a manager that is not
        // running leaves no trace.
        QVERIFY(!d.manager.isPaused());
        d.manager.start();
        d.advanceSeconds(20);
        QCOMPARE(d.manager.progress(), 0.2);
    }

    void resumeBeforeStartCancelsThePause()
    {
        Driven d;
        d.manager.setLevel(-2);
        d.manager.setEstimatedTime(100);
        d.manager.pause();
        d.manager.resume();
        d.manager.start();
        d.advanceSeconds(30);
        QCOMPARE(d.manager.progress(), 0.3);
    }

    void stopEndsReportsAndRemainingTimeCanBeOff()
    {
        Driven d;
        d.manager.setShowRemainingTime(false);
        d.manager.setLevel(-2);
        d.manager.start();
        d.advanceSeconds(30);
        QVERIFY(!d.recorder.progresses.isEmpty());
        QVERIFY(d.recorder.remaining.isEmpty());
        d.manager.stop();
        const qsizetype reports = d.recorder.progresses.size();
        d.advanceSeconds(30);
        // After stop() even an explicit reportNow() adds nothing.
        QCOMPARE(d.recorder.progresses.size(), reports);
        // A restart begins from 0 again.
        d.manager.start();
        d.advanceSeconds(0);
        QCOMPARE(d.recorder.progresses.last(), 0.0);
    }

    // Setters and update() hammered from pool threads while the manager
    // reports on its timer: every report arrives on the GUI thread, in order.
    void settersFromOtherThreads()
    {
        Recorder recorder;
        ProgressManager manager;
        manager.setDelegate(&recorder);
        manager.setReportInterval(10);
        manager.setLevel(-2);
        manager.start();
        QList<QFuture<void>> futures;
        for (int t = 0; t < 4; ++t) {
            // t is copied because the loop goes on changing it. The manager is captured by
            // reference, so every future must finish before this function returns.
            futures.append(QtConcurrent::run([&manager, t] {
                for (int i = 0; i <= 2000; ++i) {
                    // Each thread ends by feeding exactly 1.0, while slower threads may still feed
                    // smaller fractions after it. Estimates range from 100 to 109 and levels over
                    // 0, -1 and -2.
                    manager.update(double(i) / 2000.0);
                    manager.setEstimatedTime(100 + t + i % 7);
                    manager.setLevel(-(i % 3));
                }
            }));
        }
        for (auto &f : futures) {
            // Waits by processing events, since a blocking wait would keep the GUI thread from
            // delivering reports.
            while (!f.isFinished())
                QCoreApplication::processEvents();
        }
        QTRY_VERIFY(!recorder.progresses.isEmpty() && recorder.progresses.last() == 1.0);
        QVERIFY(!recorder.offMain);
        // Has to come before the restart below, after which values begin low again.
        for (int i = 1; i < recorder.progresses.size(); ++i)
            QVERIFY(recorder.progresses.at(i) >= recorder.progresses.at(i - 1));
        // start() and stop() from another thread are safe too.
        QtConcurrent::run([&manager] { manager.stop(); }).waitForFinished();
        // The GUI thread blocked in waitForFinished(), so stop() must complete without help from
        // its event loop.
        QVERIFY(!manager.isRunning());
        QtConcurrent::run([&manager] { manager.start(); }).waitForFinished();
        QTRY_VERIFY(manager.isRunning() && recorder.progresses.last() < 1.0);
    }

    void destroyedDelegateReadsAsAbsent()
    {
        auto *recorder = new Recorder;
        ProgressManager manager;
        manager.setDelegate(recorder);
        manager.start();
        // Deleted while still set on a running manager.
        delete recorder;
        manager.reportNow(); // no crash
        QVERIFY(manager.isRunning());
    }
};

// Supplies the QCoreApplication that Recorder compares threads with; no GUI is needed.
QTEST_GUILESS_MAIN(TestProgressManager)
#include "tst_progressmanager.moc"
