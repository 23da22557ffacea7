#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brennavost"));
    QApplication::setApplicationName(QStringLiteral("Kovamir"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kovamir"));
    window.resize(1000, 680);
    window.show();
    return app.exec();
}
