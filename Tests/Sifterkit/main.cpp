/*
 * Runs the six test suites one after another in one process under a single QGuiApplication and ORs
 * their results, so main() returns zero only when every suite returned zero.
 */
#include <QGuiApplication>
#include <QTest>

int runRecordTests(int argc, char **argv);
int runBackupParseTests(int argc, char **argv);
int runBadInputTests(int argc, char **argv);
int runRealFormTests(int argc, char **argv);
int runManifestReadTests(int argc, char **argv);
int runCarvingTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    Q_INIT_RESOURCE(kovamir_resources);
    int status = 0;
    status |= runRecordTests(argc, argv);
    status |= runBackupParseTests(argc, argv);
    status |= runBadInputTests(argc, argv);
    status |= runRealFormTests(argc, argv);
    status |= runManifestReadTests(argc, argv);
    status |= runCarvingTests(argc, argv);
    return status;
}
