#include "App/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

// Each instance is this executable started again as
// "--child <lock folder> <temporary root>": it claims the instance, makes a
// file of its own in the temporary root and, as the first instance, runs
// until it is ended, printing "activated" when a later start asks it to come
// forward.
namespace {

enum ChildExit { ChildSecond = 3 };

int runChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    SingleInstance instance(args.at(2));
    if (!instance.claim()) {
        std::printf("second\n");
        std::fflush(stdout);
        return ChildSecond;
    }
    const QString root = args.at(3);
    QDir().mkpath(root);
    QFile mine(root + QStringLiteral("/work-%1").arg(QCoreApplication::applicationPid()));
    if (!mine.open(QIODevice::WriteOnly))
        return 2;
    mine.close();
    std::printf("first\n");
    std::fflush(stdout);
    QObject::connect(&instance, &SingleInstance::activationRequested, &app, [] {
        std::printf("activated\n");
        std::fflush(stdout);
    });
    return app.exec();
}

// Waits until the process has printed text (kept across reads).
bool waitForOutput(QProcess &process, const QByteArray &text)
{
    QByteArray seen;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        seen += process.readAllStandardOutput();
        if (seen.contains(text))
            return true;
        if (process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(200);
    }
    return false;
}

} // namespace

class tst_SingleInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void secondStartBringsTheFirstForward()
    {
        QTemporaryDir dir;
        const QString locks = dir.filePath(QStringLiteral("support"));
        const QString root = dir.filePath(QStringLiteral("tmp/BrennavostKovamir"));
        const QStringList args {QStringLiteral("--child"), locks, root};

        QProcess first;
        first.start(QCoreApplication::applicationFilePath(), args);
        QVERIFY(first.waitForStarted());
        QVERIFY(waitForOutput(first, "first"));
        const QStringList before = QDir(root).entryList(QDir::Files);
        QCOMPARE(before.size(), 1);

        // The second start does not run beside it: it makes nothing, removes
        // nothing and ends, and the first comes forward.
        QProcess second;
        second.start(QCoreApplication::applicationFilePath(), args);
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), int(ChildSecond));
        QVERIFY(waitForOutput(first, "activated"));
        QCOMPARE(QDir(root).entryList(QDir::Files), before);
        QCOMPARE(first.state(), QProcess::Running);
        first.kill();
        QVERIFY(first.waitForFinished(10000));
    }

    void lockOfADeadInstanceIsTakenOver()
    {
        QTemporaryDir dir;
        const QString locks = dir.filePath(QStringLiteral("support"));
        const QString root = dir.filePath(QStringLiteral("tmp/root"));
        const QStringList args {QStringLiteral("--child"), locks, root};
        QProcess crashed;
        crashed.start(QCoreApplication::applicationFilePath(), args);
        QVERIFY(crashed.waitForStarted());
        QVERIFY(waitForOutput(crashed, "first"));
        crashed.kill();
        QVERIFY(crashed.waitForFinished(10000));
        QVERIFY(QFile::exists(locks + QStringLiteral("/instance.lock")));

        QProcess next;
        next.start(QCoreApplication::applicationFilePath(), args);
        QVERIFY(next.waitForStarted());
        QVERIFY(waitForOutput(next, "first"));
        // It answers later starts as the first did.
        QProcess later;
        later.start(QCoreApplication::applicationFilePath(), args);
        QVERIFY(later.waitForFinished(20000));
        QCOMPARE(later.exitCode(), int(ChildSecond));
        QVERIFY(waitForOutput(next, "activated"));
        next.kill();
        QVERIFY(next.waitForFinished(10000));
    }
};

int main(int argc, char **argv)
{
    if (argc > 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    tst_SingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
