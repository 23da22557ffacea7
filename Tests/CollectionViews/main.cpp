/*
 * Runs three test suites under one QApplication; a failing suite does not stop the later ones.
 */
#include "CollectionFixtures.h"

#include <QApplication>
#include <QTest>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    int status = 0;
    status |= runLayoutTests(argc, argv);
    status |= runItemCollectionViewTests(argc, argv);
    status |= runGridCollectionViewTests(argc, argv);
    return status;
}
