/*
 * Runs the test suites in turn under one QApplication; a failing suite does not stop the later
 * ones, and the sum of their results becomes the exit code, zero when each returned zero.
 */
#include <QApplication>

int runCommonFunctionTests(int argc, char **argv);
int runGroupsAndSearchTests(int argc, char **argv);
int runBaseModelTests(int argc, char **argv);
int runDataManagerTests(int argc, char **argv);
int runManagerScanTests(int argc, char **argv);
int runScanLossTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failures = 0;
    failures += runCommonFunctionTests(argc, argv);
    failures += runGroupsAndSearchTests(argc, argv);
    failures += runBaseModelTests(argc, argv);
    failures += runDataManagerTests(argc, argv);
    failures += runManagerScanTests(argc, argv);
    failures += runScanLossTests(argc, argv);
    return failures;
}
