// A local firmware catalogue for trying the repair road on this machine:
//   kovamir-firmware-catalogue [--version V] [--product TYPE]... [--write-setting]
// serves on 127.0.0.1 only:
//   /catalog.json                          the catalogue (one entry per product type)
//   /<TYPE>_<V>_Restore.ipsw               a small firmware package for the simulated device
// and prints the address to give the application (the setting
// "FirmwareCatalogURL"); --write-setting stores it there. Runs until
// interrupted.

#include "FirmwarePackageFixture.h"
#include "TestHttpServer.h"

#include "QKRestoreKit/QKRestoreManager.h"
#include "Foundation/UserDefaults.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

// Builds a package for each product type, serves it from memory, and publishes the catalogue that
// points to them. Setup runs from top to bottom and stops with exit code 1 at the first failure;
// after that the event loop keeps the process, and with it the server, alive.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A firmware catalogue on 127.0.0.1 for the repair module."));
    parser.addHelpOption();
    const QCommandLineOption version(QStringLiteral("version"),
        QStringLiteral("Firmware version (default 17.5)."), QStringLiteral("V"), QStringLiteral("17.5"));
    const QCommandLineOption product(QStringLiteral("product"),
        QStringLiteral("Product type to list (repeatable; default iPhone14,2 and iPhone10,3)."),
        QStringLiteral("TYPE"));
    const QCommandLineOption writeSetting(QStringLiteral("write-setting"),
        QStringLiteral("Store the catalogue's address in the application's settings."));
    parser.addOptions({version, product, writeSetting});
    parser.process(app);
    // A repeated --product gives one list entry each time. The two defaults apply only when the
    // option is not used at all.
    QStringList products = parser.values(product);
    if (products.isEmpty())
        products = {QStringLiteral("iPhone14,2"), QStringLiteral("iPhone10,3")};

    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    TestHttpServer server(TestHttpServer::OwnThread);
    // Port 0 means that the server is not listening. The check comes before the base address is
    // built, because each URL in the catalogue contains the port.
    if (server.port() == 0) {
        QTextStream(stderr) << "cannot listen on 127.0.0.1\n";
        return 1;
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    QJsonObject catalogue;
    for (const QString &type : products) {
        // For iPhone14,2 and version 17.5 the name is "iPhone14,2_17.5_Restore.ipsw".
        const QString name = QStringLiteral("%1_%2_Restore.ipsw").arg(type, parser.value(version));
        const QString path = QDir(folder.path()).filePath(name);
        if (!FirmwarePackageFixture::write(path, type, parser.value(version)))
            return 1;
        // The checksum is taken from the file read back from disk, the same bytes that are served
        // below, so a client can verify its download against the catalogue.
        const QByteArray sha1
            = FirmwarePackageFixture::sha1(FirmwarePackageFixture::readAll(path)).toLatin1();
        // Served from memory: nothing is left behind when the server is stopped.
        QFile package(path);
        if (!package.open(QIODevice::ReadOnly))
            return 1;
        // The comma is left out of the percent encoding because the catalogue's URL contains it as
        // it is; encoded as %2C, the route would differ from the path in that URL. The body is
        // read before the file is removed.
        server.setRoute(QByteArray("/") + QUrl::toPercentEncoding(name, ","), {.body = package.readAll()});
        package.remove();
        // The product type is the key, so a type given twice ends up as one entry with the later
        // values.
        catalogue.insert(type,
            QJsonObject {{QStringLiteral("url"), QString(base + QLatin1Char('/') + name)},
                {QStringLiteral("version"), parser.value(version)},
                {QStringLiteral("sha1"), QString::fromLatin1(sha1)}});
    }
    // Set after the loop, so by the time the catalogue can be fetched, each package it lists has
    // its route.
    server.setRoute("/catalog.json", {.body = QJsonDocument(catalogue).toJson()});
    const QString address = base + QStringLiteral("/catalog.json");
    QTextStream out(stdout);
    out << "Firmware catalogue: " << address << "\n";
    if (parser.isSet(writeSetting)) {
        UserDefaults::standard().setObject(address, QString::fromLatin1(QKRestoreManager::CatalogURLKey));
        // Writes the setting out now, since the program then runs until it is interrupted and may
        // not reach an orderly end.
        UserDefaults::standard().synchronize();
        out << "Stored as the setting " << QKRestoreManager::CatalogURLKey << ".\n";
    } else {
        out << "Set the setting " << QKRestoreManager::CatalogURLKey
            << " to it, or run again with --write-setting.\n";
    }
    for (const QString &type : products)
        out << "  " << type << " -> "
            << catalogue.value(type).toObject().value(QStringLiteral("url")).toString() << "\n";
    // exec() does not return while the server runs, so without the flush the address could stay in
    // the stream's buffer unseen.
    out.flush();
    return app.exec();
}
