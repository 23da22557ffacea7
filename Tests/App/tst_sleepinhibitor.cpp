/*
 * Starts a private dbus-daemon and checks how a SleepInhibitor asks for, holds and gives up its
 * hold. The init step starts the daemon and keeps the address it prints, which the first two cases
 * use to open their own connections. One case puts a fake screen saver on that bus, one leaves the
 * bus bare, and one hands over connections that were never opened. Each case reads the outcome
 * from the bool carried by inhibitFinished.
 */
#include "AppShared/SleepInhibitor.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/StandardPaths.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The desktop's screen-saver service, as the desktop offers it on the session bus.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls;

public Q_SLOTS:
    // Slot name and argument types form the D-Bus method that callers look up, so renaming or
    // retyping it breaks the call.
    uint Inhibit(const QString &application, const QString &reason)
    {
        calls.append(QStringLiteral("Inhibit %1: %2").arg(application, reason));
        // The cookie has to come back in UnInhibit, which ties the release to this very hold.
        return 42;
    }
    void UnInhibit(uint cookie) { calls.append(QStringLiteral("UnInhibit %1").arg(cookie)); }
};

class tst_SleepInhibitor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        StandardPaths::setRootForTesting(m_root.path());
        VXLog::shared()->setLogPath(m_root.filePath(QStringLiteral("Logs")));
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        // A skip here, in initTestCase, skips every case, even the one that needs no daemon.
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed");
        // A private bus of this test, never the user's.
        m_daemon.start(daemon,
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                QStringLiteral("--print-address")});
        QVERIFY(m_daemon.waitForStarted(5000));
        // The address line doubles as the ready signal: the daemon prints it once it can be
        // reached.
        QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine(), 10000);
        m_address = QString::fromLatin1(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }
    void cleanupTestCase()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(5000);
        }
    }

    void holdsAndReleasesThroughTheScreenSaver()
    {
        // Two connection names give two separate connections, so the calls really cross the
        // daemon.
        QDBusConnection service = QDBusConnection::connectToBus(m_address, QStringLiteral("service"));
        QVERIFY(service.isConnected());
        FakeScreenSaver saver;
        QVERIFY(service.registerObject(
            QStringLiteral("/org/freedesktop/ScreenSaver"), &saver, QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

        QDBusConnection client = QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
        // No connection has this name, so the object is simply disconnected and only the screen
        // saver can answer.
        SleepInhibitor inhibitor(client, QDBusConnection(QStringLiteral("no system bus")));
        QSignalSpy answered(&inhibitor, &SleepInhibitor::inhibitFinished);
        inhibitor.inhibit(QStringLiteral("Scanning"));
        // The fake replies on this same thread, so the wait must keep the event loop running.
        QVERIFY(answered.wait(10000));
        QCOMPARE(answered.first().first().toBool(), true);
        QCOMPARE(inhibitor.method(), SleepInhibitor::ScreenSaver);
        // Asked once while held.
        inhibitor.inhibit(QStringLiteral("Scanning"));
        inhibitor.release();
        QVERIFY(!inhibitor.isInhibited());
        // UnInhibit arrives only after more event handling, hence the retry. Two requests and one
        // release must leave exactly these two entries.
        QTRY_COMPARE(saver.calls,
            (QStringList {QStringLiteral("Inhibit Kovamir: Scanning"), QStringLiteral("UnInhibit 42")}));

        // Gives up the name explicitly, since disconnectFromBus leaves the link open while local
        // copies remain.
        service.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }

    void goesOnWithoutService()
    {
        // A bus without the screen saver and without logind: logged, not held.
        QDBusConnection client = QDBusConnection::connectToBus(m_address, QStringLiteral("bare"));
        SleepInhibitor inhibitor(client, client);
        QSignalSpy answered(&inhibitor, &SleepInhibitor::inhibitFinished);
        inhibitor.inhibit(QStringLiteral("Scanning"));
        QVERIFY(answered.wait(10000));
        QCOMPARE(answered.first().first().toBool(), false);
        QVERIFY(!inhibitor.isInhibited());
        inhibitor.release();
        QDBusConnection::disconnectFromBus(QStringLiteral("bare"));
    }

    void goesOnWithoutBus()
    {
        SleepInhibitor inhibitor(
            QDBusConnection(QStringLiteral("none")), QDBusConnection(QStringLiteral("none either")));
        QSignalSpy answered(&inhibitor, &SleepInhibitor::inhibitFinished);
        inhibitor.inhibit(QStringLiteral("Scanning"));
        // Checked without waiting: with no bus, the signal must come from within inhibit() itself.
        QCOMPARE(answered.size(), 1);
        QCOMPARE(answered.first().first().toBool(), false);
        inhibitor.release();
        QVERIFY(!inhibitor.isInhibited());
    }

private:
    QTemporaryDir m_root;
    QProcess m_daemon;
    QString m_address;
};

QTEST_GUILESS_MAIN(tst_SleepInhibitor)
#include "tst_sleepinhibitor.moc"
