#include "Foundation/Clock.h"

#include <QObject>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

// The hand-driven clock runs what falls due in time order and wakes sleeping
// threads only when their time comes; each part of the application keeps the
// clock installed for it, so a test's manual clock for one part never stalls
// another part's waits.
class ClockTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void advanceRunsDueCallsInTimeOrder();
    void sleeperWakesOnItsTimeOrStop_data();
    void sleeperWakesOnItsTimeOrStop();
    void roomsKeepTheirOwnClock();
};

void ClockTest::cleanup()
{
    for (int room = 0; room < Clock::RoomCount; ++room)
        Clock::setCurrent(Clock::Room(room), nullptr);
}

void ClockTest::advanceRunsDueCallsInTimeOrder()
{
    ManualClock clock;
    QObject context;
    QStringList ran;
    clock.after(30, &context, [&] { ran << QStringLiteral("30"); });
    clock.after(10, &context, [&] {
        ran << QStringLiteral("10a");
        // Scheduled while advancing: runs in the same advance when due by its end.
        clock.after(5, &context, [&] { ran << QStringLiteral("15 at ") + QString::number(clock.now()); });
    });
    clock.after(10, &context, [&] { ran << QStringLiteral("10b"); });
    {
        QObject gone;
        clock.after(1, &gone, [&] { ran << QStringLiteral("gone"); });
    }
    QCOMPARE(clock.pending(), 3);

    clock.advance(9);
    QVERIFY(ran.isEmpty());
    clock.advance(11);
    QCOMPARE(ran, QStringList({QStringLiteral("10a"), QStringLiteral("10b"), QStringLiteral("15 at 15")}));
    QCOMPARE(clock.now(), qint64(20));
    QCOMPARE(clock.pending(), 1);
    QCOMPARE(clock.nextDue(), qint64(30));
}

void ClockTest::sleeperWakesOnItsTimeOrStop_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("wakes");
    QTest::newRow("time comes") << QStringLiteral("advance 100") << true;
    QTest::newRow("time short of it") << QStringLiteral("advance 99") << false;
    QTest::newRow("stop flag") << QStringLiteral("stop") << true;
    QTest::newRow("released") << QStringLiteral("release") << true;
}

void ClockTest::sleeperWakesOnItsTimeOrStop()
{
    QFETCH(QString, action);
    QFETCH(bool, wakes);
    ManualClock clock;
    std::atomic<bool> stop {false};
    std::atomic<bool> woke {false};
    std::thread sleeper([&] {
        clock.sleepFor(100, &stop);
        woke = true;
    });
    QTRY_COMPARE(clock.sleepers(), 1);
    QCOMPARE(clock.nextDue(), qint64(100));
    if (action.startsWith(QStringLiteral("advance")))
        clock.advance(action.section(QLatin1Char(' '), 1).toInt());
    else if (action == QStringLiteral("stop"))
        stop = true;
    else
        clock.releaseAll();
    if (wakes) {
        QTRY_VERIFY(woke.load());
    } else {
        QTest::qWait(60);
        QVERIFY(!woke.load());
        QCOMPARE(clock.sleepers(), 1);
        clock.advance(1);
        QTRY_VERIFY(woke.load());
    }
    sleeper.join();
    QCOMPARE(clock.sleepers(), 0);
}

void ClockTest::roomsKeepTheirOwnClock()
{
    auto repair = std::make_shared<ManualClock>();
    Clock::setCurrent(Clock::Repair, repair);
    QCOMPARE(Clock::current(Clock::Repair), std::shared_ptr<Clock>(repair));

    // The device layer still waits on real time: its sleep ends by itself
    // while nobody moves the repair clock on.
    std::atomic<bool> done {false};
    std::thread device([&] {
        Clock::current(Clock::DeviceLayer)->sleepFor(20, nullptr);
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 5000);
    device.join();
    QCOMPARE(repair->sleepers(), 0);
    QCOMPARE(repair->now(), qint64(0));

    // nullptr puts the real clock back.
    Clock::setCurrent(Clock::Repair, nullptr);
    QVERIFY(Clock::current(Clock::Repair) != std::shared_ptr<Clock>(repair));
    QVERIFY(!dynamic_cast<ManualClock *>(Clock::current(Clock::Repair).get()));
}

QTEST_GUILESS_MAIN(ClockTest)
#include "tst_clock.moc"
