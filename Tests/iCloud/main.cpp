/*
 * Runs four test suites in turn in one process, with a core application and Qt's test-mode paths.
 */
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTest>

int runLoginManagerTests(int argc, char **argv);
int runiCloudDownloadTests(int argc, char **argv);
int runiCloudDiskModelTests(int argc, char **argv);
int runLocaliCloudDataParserTests(int argc, char **argv);

int main(int argc, char **argv)
{
    // The trash of the test user, never the real one.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    int status = 0;
    // Or-ing lets the later suites run after a failure and still keeps it: results 0, 2, 0 and 1
    // give exit status 3.
    status |= runLoginManagerTests(argc, argv);
    status |= runiCloudDownloadTests(argc, argv);
    status |= runiCloudDiskModelTests(argc, argv);
    status |= runLocaliCloudDataParserTests(argc, argv);
    return status;
}
