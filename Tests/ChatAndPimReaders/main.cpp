/*
 * Runs both suites under one QGuiApplication and ORs their statuses, so either suite's failure
 * survives.
 */
#include <QGuiApplication>
#include <QTest>

int runChatAppTests(int argc, char **argv);
int runPimTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    int status = 0;
    status |= runChatAppTests(argc, argv);
    status |= runPimTests(argc, argv);
    return status;
}
