/*
 * Runs one test suite under a widget-capable QApplication, after switching Qt's standard paths to
 * their test locations.
 */
#include <QApplication>
#include <QDir>
#include <QStandardPaths>

int runiCloudModuleTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    return runiCloudModuleTests(argc, argv);
}
