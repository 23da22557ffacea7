/*
 * Runs four test suites in turn under one QApplication and returns the sum of their failures, so a
 * failing suite does not keep the later ones from running.
 */
#include <QApplication>
#include <QTest>

int runDetailPaneTests(int argc, char **argv);
int runDataSelectTests(int argc, char **argv);
int runPaneInListTests(int argc, char **argv);
int runPanePictureTests(int argc, char **argv);

int main(int argc, char **argv)
{
    Q_INIT_RESOURCE(kovamir_resources);
    QApplication app(argc, argv);
    int failures = 0;
    failures += runDetailPaneTests(argc, argv);
    failures += runDataSelectTests(argc, argv);
    failures += runPaneInListTests(argc, argv);
    failures += runPanePictureTests(argc, argv);
    return failures;
}
