/*
 * Creates the QGuiApplication, runs the chat app tests and returns their status.
 */
#include <QGuiApplication>
#include <QTest>

int runChatAppTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    int status = 0;
    status |= runChatAppTests(argc, argv);
    return status;
}
