/*
 * Runs the four chat view test suites in turn under one QApplication and ORs their results, so a
 * failing suite does not stop the later ones.
 */
#include <QApplication>

int runSizingTests(int argc, char *argv[]);
int runFrameTests(int argc, char *argv[]);
int runPaneTests(int argc, char *argv[]);
int runPictureTests(int argc, char *argv[]);

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(kovamir_resources);
    QApplication app(argc, argv);
    int status = 0;
    status |= runSizingTests(argc, argv);
    status |= runFrameTests(argc, argv);
    status |= runPaneTests(argc, argv);
    status |= runPictureTests(argc, argv);
    return status;
}
