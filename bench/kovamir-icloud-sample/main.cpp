// The sample iCloud account of a new installation, in a local account store:
//   kovamir-icloud-sample make STORE APPLE_ID     (password on standard input)
//   kovamir-icloud-sample serve STORE APPLE_ID
// "make" writes the account (contacts, calendar, notes, reminders, photos and
// iCloud Drive files) into STORE/APPLE_ID, keeping only a SHA-256 of the
// password, and points the application's setting "iCloudAccountStore" at
// STORE when that setting is empty. "serve" serves the account's files on
// 127.0.0.1 (a free port; the account's addresses are rewritten to it),
// prints "ready PORT" and runs until it is ended.

#include "Skyvault/iCloudMgr.h"
#include "Foundation/UserDefaults.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QUrl>

namespace {

// Addresses are written with this placeholder host; "serve" puts its own in.
const QString kHostMark = QStringLiteral("http://127.0.0.1:1/files/");

// Replaces a file already there and answers true only if it opened and bytes were written. An
// empty object still writes its braces, so it counts as written.
bool writeJson(const QString &path, const QJsonObject &object)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(QJsonDocument(object).toJson()) > 0;
}

// A picture with a colour and a caption, as JPEG.
QByteArray picture(const QColor &colour, const QString &caption)
{
    QImage image(800, 600, QImage::Format_RGB32);
    // A new QImage holds uninitialised memory, so it must be filled before anything is drawn.
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font;
    // A size in pixels keeps the caption the same height whatever resolution the platform reports,
    // which a size in points would not.
    font.setPixelSize(48);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, caption);
    // The painter has to let go of the image before it is saved below.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// Stores the bytes under the name and answers the address they will have: kHostMark followed by,
// say, face0.jpg. The name is not percent-encoded, so callers must pass one that is valid in an
// address as it stands. The folder must exist already.
QString addFile(const QString &files, const QString &name, const QByteArray &bytes)
{
    QFile file(files + QLatin1Char('/') + name);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    return kHostMark + name;
}

// Builds the contacts and, as a side effect, writes the pictures of the first three into the files
// folder.
QJsonArray people(const QString &files)
{
    const char *names[][2] = {{"Anna", "Berg"}, {"Jonas", "Lind"}, {"Maria", "Santos"}, {"Omar", "Haddad"},
        {"Lena", "Vogel"}, {"Pieter", "Smit"}, {"Yuki", "Tanaka"}, {"Carlos", "Ruiz"}, {"Ingrid", "Holm"},
        {"Tomas", "Novak"}, {"Aisha", "Khan"}, {"Felix", "Wagner"}};
    QJsonArray contacts;
    // The bound is the number of rows in the names table, and the two must change together. The
    // phone number's last part is 1000 + i * 37, so it runs from 1000 to 1407 and keeps four
    // digits; contact S2 gets 1074.
    for (int i = 0; i < 12; ++i) {
        QJsonObject c {{"contactId", QStringLiteral("S%1").arg(i)}, {"firstName", QLatin1String(names[i][0])},
            {"lastName", QLatin1String(names[i][1])},
            {"phones",
                QJsonArray {QJsonObject {
                    {"label", "mobile"}, {"field", QStringLiteral("+46 70 555 %1").arg(1000 + i * 37)}}}},
            {"emails",
                QJsonArray {QJsonObject {{"label", "home"},
                    {"field",
                        QStringLiteral("%1.%2@example.org")
                            .arg(QString::fromLatin1(names[i][0]).toLower(),
                                QString::fromLatin1(names[i][1]).toLower())}}}}};
        // Contacts 0 to 2 get face0.jpg to face2.jpg, with hues 0, 40 and 80.
        if (i < 3)
            c.insert("photo",
                QJsonObject {{"url",
                    addFile(files, QStringLiteral("face%1.jpg").arg(i),
                        picture(QColor::fromHsv(i * 40, 120, 200), QLatin1String(names[i][0])))}});
        // The last contact carries the deleted flag, so the account holds one deleted contact
        // beside eleven others.
        if (i == 11)
            c.insert("isDeleted", true);
        contacts.append(c);
    }
    return contacts;
}

// Calendar, notes and reminders of the account.
void writeOrganiser(const QString &folder)
{
    QJsonArray events;
    const char *titles[]
        = {"Dentist", "Team lunch", "Flight to Lisbon", "Piano lesson", "Birthday party", "Car service"};
    // The digits fixed in the date patterns allow only a single-digit month and day ending: i = 0
    // gives 2026-01-10 and i = 5 gives 2026-06-15. Each event lasts from 09:00 to 10:30. The first
    // three events belong to the calendar "home", the rest to "work".
    for (int i = 0; i < 6; ++i)
        events.append(QJsonObject {{"guid", QStringLiteral("E%1").arg(i)}, {"pGuid", i < 3 ? "home" : "work"},
            {"title", QLatin1String(titles[i])},
            {"startDate", QStringLiteral("2026-0%1-1%2T09:00:00Z").arg(i + 1).arg(i)},
            {"endDate", QStringLiteral("2026-0%1-1%2T10:30:00Z").arg(i + 1).arg(i)},
            {"location", "Stockholm"}});
    // An event's pGuid names the guid of one of these two collections, so renaming one means
    // changing the loop above too.
    writeJson(folder + "/calendars.json",
        {{"collections",
             QJsonArray {QJsonObject {{"guid", "home"}, {"title", "Home"}},
                 QJsonObject {{"guid", "work"}, {"title", "Work"}}}},
            {"events", events}});

    // The notes differ in shape: N3 has no modifiedDate and N4 is marked deleted, so a reader of
    // this file meets both cases.
    QJsonArray notes {
        QJsonObject {{"guid", "N1"}, {"title", "Shopping list"}, {"body", "Milk, bread, coffee, apples"},
            {"folderName", "Notes"}, {"modifiedDate", "2026-02-03T08:00:00Z"}},
        QJsonObject {{"guid", "N2"}, {"title", "Wi-Fi at the cabin"}, {"body", "Network: Cabin5G"},
            {"folderName", "Notes"}, {"modifiedDate", "2026-01-20T18:30:00Z"}},
        QJsonObject {{"guid", "N3"}, {"title", "Book ideas"},
            {"body", "A lighthouse keeper who collects letters."}, {"folderName", "Writing"}},
        QJsonObject {{"guid", "N4"}, {"title", "Old packing list"}, {"body", "Passport, charger"},
            {"folderName", "Notes"}, {"deleted", true}},
    };
    // Notes point to their folder by its title, not its guid: N3's folderName "Writing" is the
    // title of F2.
    writeJson(folder + "/notes.json",
        {{"folders",
             QJsonArray {QJsonObject {{"guid", "F1"}, {"title", "Notes"}},
                 QJsonObject {{"guid", "F2"}, {"title", "Writing"}}}},
            {"notes", notes}, {"attachments", QJsonArray {}}, {"media", QJsonArray {}}});

    // The links run by guid: a list names its reminders in reminderUUIDs, and R1 names the alarm
    // AL1 in alarmsUUIDArr. A changed guid must be changed at both ends. R3 is the one completed
    // reminder.
    writeJson(folder + "/reminders.json",
        {{"version", 1},
            {"lists",
                QJsonArray {QJsonObject {{"guid", "L1"}, {"title", "Errands"},
                                {"reminderUUIDs", QJsonArray {"R1", "R2", "R3"}}},
                    QJsonObject {
                        {"guid", "L2"}, {"title", "Home"}, {"reminderUUIDs", QJsonArray {"R4", "R5"}}}}},
            {"reminders",
                QJsonArray {QJsonObject {{"guid", "R1"}, {"title", "Post the parcel"},
                                {"alarmsUUIDArr", QJsonArray {"AL1"}}},
                    QJsonObject {{"guid", "R2"}, {"title", "Renew the library card"}},
                    QJsonObject {{"guid", "R3"}, {"title", "Buy a birthday gift"}, {"completed", true}},
                    QJsonObject {{"guid", "R4"}, {"title", "Water the plants"}},
                    QJsonObject {{"guid", "R5"}, {"title", "Fix the bike light"}}}},
            {"alarms", QJsonArray {QJsonObject {{"guid", "AL1"}, {"date", "2026-03-01T09:00:00Z"}}}}});
}

// Checks its input before it writes anything, then makes the folders, the JSON files and the files
// they refer to, and looks at the application's setting last. Running it again for the same Apple
// ID overwrites the files of the same names.
int make(const QString &store, const QString &appleId)
{
    QTextStream in(stdin);
    const QString password = in.readLine();
    // The Apple ID becomes a folder name below the store, so a slash, which would name a deeper
    // path, and a leading dot, which also covers "..", are refused.
    if (password.isEmpty() || appleId.contains(QLatin1Char('/')) || appleId.startsWith(QLatin1Char('.'))) {
        QTextStream(stderr)
            << "kovamir-icloud-sample: a password on standard input and a plain Apple ID are needed\n";
        return 2;
    }
    const QString folder = QDir(store).filePath(appleId);
    const QString files = folder + QStringLiteral("/files");
    // Creates the store, the account's folder and the files folder in one call; the writes below
    // create no folders themselves.
    QDir().mkpath(files);
    // The digest is taken over the password's UTF-8 bytes and stored as 64 lower-case hex digits;
    // a comparison has to form it the same way.
    writeJson(folder + "/account.json",
        {{"passwordSha256",
            QString::fromLatin1(
                QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex())}});
    writeJson(folder + "/profile.json", {{"firstName", "Sam"}, {"lastName", "Sample"}, {"appleId", appleId}});
    // Fixed figures, not measured from the files written: 5368709120 bytes are 5 GiB and 8388608
    // bytes are 8 MiB.
    writeJson(folder + "/storage.json",
        {{"storageUsageInfo",
             QJsonObject {{"totalStorageInBytes", 5368709120.0}, {"usedStorageInBytes", 8388608.0}}},
            {"storageUsageMedia",
                QJsonObject {{"backups", 0}, {"docs", 65536}, {"mails", 0}, {"photos", 4194304}}}});
    writeJson(folder + "/contacts.json", {{"contacts", people(files)}});

    writeOrganiser(folder);

    QJsonArray records;
    // Photos are named IMG_4100.JPG to IMG_4107.JPG. Hues go up in steps of 45, and the remainder
    // keeps them below 360, the limit of fromHsv.
    for (int i = 0; i < 8; ++i) {
        const QString name = QStringLiteral("IMG_%1.JPG").arg(4100 + i);
        const QByteArray bytes
            = picture(QColor::fromHsv((i * 45) % 360, 160, 190), QStringLiteral("Photo %1").arg(i + 1));
        // The date pattern has a fixed zero before month and day, so the remainders keep both to
        // one digit: i = 0 gives 2025-01-01 and i = 7 gives 2025-08-08. The last photo is both
        // flagged deleted and put in the album "deleted".
        records.append(QJsonObject {{"guid", QStringLiteral("P%1").arg(i)},
            {"albumGuid", i == 7 ? "deleted" : "all"}, {"name", name}, {"size", double(bytes.size())},
            {"createdDate", QStringLiteral("2025-0%1-0%2T12:00:00Z").arg(1 + i % 9).arg(1 + i % 8)},
            {"url", addFile(files, name, bytes)}, {"deleted", i == 7}});
    }
    // The counts 7 and 1 are written by hand and must match how the loop above shares out its
    // eight records.
    writeJson(folder + "/photos.json",
        {{"albums",
             QJsonArray {
                 QJsonObject {{"guid", "all"}, {"name", "All Photos"}, {"type", 1}, {"photoCount", 7}},
                 QJsonObject {
                     {"guid", "deleted"}, {"name", "Recently Deleted"}, {"type", 3}, {"photoCount", 1}}}},
            {"records", records}});

    const QByteArray text = "Packing list\n- passport\n- tickets\n- charger\n";
    const QByteArray csv = "date,amount,what\n2026-01-05,42.50,groceries\n2026-01-07,12.00,bus card\n";
    const QByteArray view = picture(QColor(40, 110, 160), QStringLiteral("Harbour view"));
    // Maps each docwsid used in the nodes below to its file's address; building the object also
    // writes the four files.
    QJsonObject documents {{"D1", addFile(files, QStringLiteral("packing.txt"), text)},
        {"D2", addFile(files, QStringLiteral("expenses.csv"), csv)},
        {"D3", addFile(files, QStringLiteral("harbour.jpg"), view)},
        {"D4", addFile(files, QStringLiteral("old-notes.txt"), "Things to remember\n")}};
    QJsonObject nodes;
    // Each node is stored under its own drivewsid, and a folder among the items leads to its node
    // by that id. The fileCount of 3 equals harbour.jpg plus the two files in Documents.
    nodes.insert("FOLDER::root",
        QJsonObject {{"drivewsid", "FOLDER::root"}, {"name", "root"}, {"fileCount", 3},
            {"items",
                QJsonArray {
                    QJsonObject {{"type", "FOLDER"}, {"drivewsid", "FOLDER::docs"}, {"name", "Documents"}},
                    QJsonObject {{"type", "FILE"}, {"docwsid", "D3"}, {"name", "harbour"},
                        {"extension", "jpg"}, {"size", double(view.size())}}}}});
    // Name and extension are kept apart here: "packing" and "txt" stand for packing.txt.
    nodes.insert("FOLDER::docs",
        QJsonObject {{"drivewsid", "FOLDER::docs"}, {"name", "Documents"}, {"fileCount", 2},
            {"items",
                QJsonArray {QJsonObject {{"type", "FILE"}, {"docwsid", "D1"}, {"name", "packing"},
                                {"extension", "txt"}, {"size", double(text.size())}},
                    QJsonObject {{"type", "FILE"}, {"docwsid", "D2"}, {"name", "expenses"},
                        {"extension", "csv"}, {"size", double(csv.size())}}}}});
    // The size 19 is the length of the text of old-notes.txt written above, its newline included,
    // and must follow that text.
    nodes.insert("TRASH_ROOT",
        QJsonObject {{"drivewsid", "TRASH_ROOT"}, {"name", "trash"}, {"fileCount", 1},
            {"items",
                QJsonArray {QJsonObject {{"type", "FILE"}, {"docwsid", "D4"}, {"name", "old-notes"},
                    {"extension", "txt"}, {"size", 19}}}}});
    // "root" and "trash" hold keys of the nodes object, the two places from which the tree can be
    // walked.
    writeJson(folder + "/drive.json",
        {{"root", "FOLDER::root"}, {"trash", "TRASH_ROOT"}, {"nodes", nodes}, {"documents", documents}});

    const QString key = QString::fromLatin1(kiCloudAccountStoreKey);
    const QString configured = UserDefaults::standard().stringForKey(key);
    // Made absolute because a relative path would mean another folder to a program started
    // elsewhere, and cleaned so that a trailing slash does not make the same folder look different
    // in the comparison below.
    const QString cleanStore = QDir::cleanPath(QDir(store).absolutePath());
    if (configured.isEmpty()) {
        UserDefaults::standard().setObject(cleanStore, key);
        UserDefaults::standard().synchronize();
    } else if (QDir::cleanPath(configured) != cleanStore) {
        // A store set earlier is left alone, so the user is told that the sample lies where the
        // application does not look.
        QTextStream(stdout) << "note: the application reads iCloud accounts from " << configured
                            << "; the sample account is in " << cleanStore << "\n";
    }
    return 0;
}

// Puts the server's address into every file address of the account.
void rewriteAddresses(const QString &folder, const QString &base)
{
    // Matches any port, not just the placeholder's, so a second "serve" also replaces the address
    // left by the one before.
    static const QRegularExpression address(QStringLiteral("http://127\\.0\\.0\\.1:\\d+/files/"));
    // Files holding addresses must be listed here to be rewritten; one that cannot be opened is
    // passed over.
    for (const char *name : {"contacts.json", "photos.json", "drive.json", "notes.json"}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QString text = QString::fromUtf8(file.readAll());
        // The whole text is in memory by now, and the file must be closed before it can be opened
        // again, this time truncated.
        file.close();
        // A plain text replacement works because QJsonDocument does not escape slashes. The base
        // ends in /files/ just as the pattern does, so the file name after it stays as it was.
        text.replace(address, base);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text.toUtf8());
    }
}

// Answers GET /files/NAME with the file of that name (no other path).
void answer(QTcpSocket *socket, const QString &files)
{
    const QByteArray request = socket->readAll();
    // Only the request line counts: "GET /files/face0.jpg HTTP/1.1" splits into three parts, and
    // the headers after it are ignored.
    const QList<QByteArray> line = request.left(request.indexOf('\r')).split(' ');
    QByteArray status = "404 Not Found";
    QByteArray body;
    if (line.size() >= 2 && line.at(0) == "GET" && line.at(1).startsWith("/files/")) {
        // Skips the seven characters of "/files/". Decoding comes before the check below, so a
        // slash written as %2F is refused like a plain one.
        const QString name = QUrl::fromPercentEncoding(line.at(1).mid(7));
        QFile file(files + QLatin1Char('/') + name);
        // The name is tested first, so a refused one is never opened; it gets the same 404 as a
        // file that does not exist.
        if (!name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1Char('.'))
            && file.open(QIODevice::ReadOnly)) {
            status = "200 OK";
            body = file.readAll();
        }
    }
    socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n" + body);
    // Closes only after the pending bytes have been written, so the reply just queued is still
    // sent.
    socket->disconnectFromHost();
}

// The order matters: the port is known only after listening, the addresses need the port, and
// "ready" may be printed only once they are rewritten. Connections that arrive earlier wait until
// the event loop runs.
int serve(const QString &store, const QString &appleId)
{
    const QString folder = QDir(store).filePath(appleId);
    const QString files = folder + QStringLiteral("/files");
    if (!QFileInfo(files).isDir()) {
        QTextStream(stderr) << "kovamir-icloud-sample: no sample account in " << folder << "\n";
        return 1;
    }
    auto *server = new QTcpServer(qApp);
    // Port 0 lets the system choose a free one, which serverPort then tells.
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        QTextStream(stderr) << "kovamir-icloud-sample: cannot listen: " << server->errorString() << "\n";
        return 1;
    }
    rewriteAddresses(folder, QStringLiteral("http://127.0.0.1:%1/files/").arg(server->serverPort()));
    QObject::connect(server, &QTcpServer::newConnection, [server, files] {
        // One signal may stand for several waiting connections, so they are taken until none is
        // left.
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            // The sockets belong to the server and would otherwise pile up until it is destroyed.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, files] {
                // A request can arrive in pieces. Peeking leaves them in the buffer until the
                // blank line that ends the headers is there, and only then is the request read and
                // answered.
                if (socket->bytesAvailable() > 0 && socket->peek(65536).contains("\r\n\r\n"))
                    answer(socket, files);
            });
        }
    });
    // Qt::endl also flushes, so a program reading this through a pipe gets the port at once.
    QTextStream(stdout) << "ready " << server->serverPort() << Qt::endl;
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    // Pictures are drawn without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Drawing text needs a QGuiApplication rather than a QCoreApplication, and it picks its
    // platform while being constructed, so the variable has to be set before this line.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args.at(0) == QLatin1String("make"))
        return make(args.at(1), args.at(2));
    if (args.size() == 3 && args.at(0) == QLatin1String("serve"))
        return serve(args.at(1), args.at(2));
    QTextStream(stderr)
        << "usage: kovamir-icloud-sample make STORE APPLE_ID < password | serve STORE APPLE_ID\n";
    return 2;
}
