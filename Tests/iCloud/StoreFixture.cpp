/*
 * Builds an account store on disk for tests: one folder per Apple ID, holding JSON files for the
 * account and its data. writeAccount() creates the folder and the basic files, updateAccount()
 * changes the account file later, and writeFullAccount() adds contacts, events, notes, photos,
 * reminders and drive files. Records that stand for downloads hold URLs of the test server passed
 * in, where matching bodies are registered at the same time, so that server has to be running
 * while they are fetched. The returned counts are the numbers a test can compare its results with.
 */
#include "StoreFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QUrl>

namespace StoreFixture {

// Replaces the whole file. The parent folder must already exist, and a file that can't be opened
// is passed over without a report.
void writeJson(const QString &path, const QJsonObject &object)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(object).toJson());
}

// Lowercase hex SHA-256 of the UTF-8 text, 64 characters long.
QString passwordHash(const QString &password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The content depends on name and size alone, so a test can rebuild the expected bytes of a
// download. Each round appends the name and the current length: "ab" with size 8 grows as "ab0",
// "ab3", "ab6" and is cut to "ab0ab3ab". The number also makes the loop end for an empty name.
QByteArray fileBytes(const QString &name, int size)
{
    QByteArray bytes;
    bytes.reserve(size);
    const QByteArray seed = name.toUtf8();
    while (bytes.size() < size)
        bytes += seed + QByteArray::number(bytes.size());
    bytes.truncate(size);
    return bytes;
}

QString writeAccount(
    const QString &store, const QString &appleId, const QString &password, const QJsonObject &extra)
{
    const QString folder = QDir(store).filePath(appleId);
    QDir().mkpath(folder);
    QJsonObject account {{"passwordSha256", passwordHash(password)}, {"codes", QJsonArray {"246810"}}};
    // Merged last, so a key in extra replaces the default value of that key as a whole; nested
    // objects are not combined.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        account.insert(it.key(), it.value());
    writeJson(folder + QStringLiteral("/account.json"), account);
    writeJson(folder + QStringLiteral("/profile.json"),
        {{"firstName", "Ada"}, {"lastName", "Lindqvist"}, {"appleId", appleId}});
    // The total is 5 GiB, more than a 32-bit int can hold, hence the floating-point literals.
    writeJson(folder + QStringLiteral("/storage.json"),
        {{"storageUsageInfo",
             QJsonObject {{"totalStorageInBytes", 5368709120.0}, {"usedStorageInBytes", 1048576.0}}},
            {"storageUsageMedia",
                QJsonObject {{"backups", 0}, {"docs", 0}, {"mails", 0}, {"photos", 524288}}}});
    return folder;
}

// Reads the account file, overlays the keys in extra and writes it back, so keys not named in
// extra keep their values. The account must have been written by writeAccount() before.
void updateAccount(const QString &store, const QString &appleId, const QJsonObject &extra)
{
    const QString path = QDir(store).filePath(appleId) + QStringLiteral("/account.json");
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QJsonObject account = QJsonDocument::fromJson(file.readAll()).object();
    // Closed before writeJson() opens the same path again for writing.
    file.close();
    for (auto it = extra.begin(); it != extra.end(); ++it)
        account.insert(it.key(), it.value());
    writeJson(path, account);
}

Counts writeFullAccount(const QString &store, const QString &appleId, const QString &password,
    TestHttpServer &server, int reminderVersion, const QJsonObject &extra)
{
    const QString folder = writeAccount(store, appleId, password, extra);
    Counts counts;
    // Registers a body and returns its URL. Percent-encoding turns "../../face1" into
    // "..%2F..%2Fface1", so slashes in a name don't add path segments, while the body is still
    // generated from the plain name. The default of 3000 bytes matches the "size" given in the
    // records below.
    auto serve = [&server](const QString &name, int size = 3000) {
        const QByteArray path = "/files/" + QUrl::toPercentEncoding(name);
        server.setRoute(path, {.body = fileBytes(name, size)});
        return QString::fromLatin1(server.url(path));
    };

    QJsonArray contacts;
    for (int i = 0; i < 5; ++i) {
        QJsonObject c {{"contactId", QStringLiteral("C%1").arg(i)},
            {"firstName", QStringLiteral("First%1").arg(i)}, {"lastName", QStringLiteral("Last%1").arg(i)},
            {"birthday", "1990-05-17"},
            {"phones",
                QJsonArray {
                    QJsonObject {{"label", "mobile"}, {"field", QStringLiteral("+4670000%1").arg(i)}}}},
            {"emails",
                QJsonArray {
                    QJsonObject {{"label", "home"}, {"field", QStringLiteral("p%1@example.org").arg(i)}}}}};
        // Contacts 0 and 1 get a picture and the other three have no "photo" key, so both cases
        // occur.
        if (i < 2) {
            // The second picture's name tries to leave the working folder.
            c.insert("photo",
                QJsonObject {
                    {"url", serve(i == 0 ? QStringLiteral("face0") : QStringLiteral("../../face1"))}});
            ++counts.contactPictures;
        }
        contacts.append(c);
    }
    // Taken from the array, so the count follows when the loop changes.
    counts.contacts = int(contacts.size());
    writeJson(folder + "/contacts.json", {{"contacts", contacts}});

    QJsonArray events;
    // The pGuid of each event is the guid of the single collection written below.
    for (int i = 0; i < 4; ++i)
        events.append(QJsonObject {{"guid", QStringLiteral("E%1").arg(i)}, {"pGuid", "home"},
            {"title", QStringLiteral("Event %1").arg(i)}, {"startDate", "2026-03-01T10:00:00Z"},
            {"endDate", "2026-03-01T11:00:00Z"}, {"location", "Room 1"}});
    counts.events = int(events.size());
    writeJson(folder + "/calendars.json",
        {{"collections", QJsonArray {QJsonObject {{"guid", "home"}, {"title", "Home"}}}},
            {"events", events}});

    // N1 links to two attachments and two media entries, N2 has neither, and N3 is marked deleted
    // but still counts among the 3 notes.
    QJsonArray notes {
        QJsonObject {{"guid", "N1"}, {"title", "Shopping"}, {"body", "milk"}, {"folderName", "Notes"},
            {"modifiedDate", "2026-01-02T08:00:00Z"}, {"attachmentUUIDs", QJsonArray {"A1", "A2"}},
            {"mediaUUIDs",
                QJsonArray {QJsonObject {{"MediaUUID", "M1"}}, QJsonObject {{"MediaUUID", "M2"}}}}},
        QJsonObject {{"guid", "N2"}, {"title", "Plain"}, {"body", "text only"}, {"folderName", "Notes"}},
        QJsonObject {{"guid", "N3"}, {"title", "Old"}, {"body", "gone"}, {"deleted", true}},
    };
    counts.notes = int(notes.size());
    // Each attachment leads through mediaUUID to the media entry that holds the URL. A2 has an
    // absolute path as its name, while its media entry M2 is called just "passwd".
    QJsonArray attachments {QJsonObject {{"guid", "A1"}, {"name", "receipt.jpg"}, {"mediaUUID", "M1"}},
        QJsonObject {{"guid", "A2"}, {"name", "/etc/passwd"}, {"mediaUUID", "M2"}}};
    counts.noteAttachments = int(attachments.size());
    QJsonArray media {QJsonObject {{"MediaUUID", "M1"}, {"name", "receipt.jpg"}, {"size", 3000},
                          {"url", serve("receipt.jpg")}},
        QJsonObject {{"MediaUUID", "M2"}, {"name", "passwd"}, {"size", 3000}, {"url", serve("passwd")}}};
    writeJson(folder + "/notes.json",
        {{"folders", QJsonArray {QJsonObject {{"guid", "F1"}, {"title", "Notes"}}}}, {"notes", notes},
            {"attachments", attachments}, {"media", media}});

    QJsonArray records;
    for (int i = 0; i < 6; ++i) {
        // Indexes 0 to 3 are photos and 4 and 5 are videos, which gives 4 and 2. Index 3 has a
        // name that climbs out of its folder; its URL is built from "photo3" and is not affected.
        const bool video = i >= 4;
        const QString name = i == 3 ? QStringLiteral("../../../escape.jpg")
                                    : QStringLiteral("IMG_%1.%2").arg(i).arg(video ? "MOV" : "JPG");
        records.append(QJsonObject {{"guid", QStringLiteral("P%1").arg(i)}, {"albumGuid", "all"},
            {"name", name}, {"size", 3000}, {"isVideo", video}, {"createdDate", "2025-12-24T18:00:00Z"},
            {"url", serve(QStringLiteral("photo%1").arg(i))}});
        (video ? counts.videos : counts.photos) += 1;
    }
    // The same photo again in a second album, and one in no query at all.
    records.append(QJsonObject {{"guid", "P0"}, {"albumGuid", "fav"}, {"name", "IMG_0.JPG"}, {"size", 3000},
        {"url", serve("photo0")}});
    // Each photoCount equals the number of records with that albumGuid: 6, 1 and 0.
    writeJson(folder + "/photos.json",
        {{"albums",
             QJsonArray {
                 QJsonObject {{"guid", "all"}, {"name", "All Photos"}, {"type", 1}, {"photoCount", 6}},
                 QJsonObject {{"guid", "fav"}, {"name", "Favorites"}, {"type", 8}, {"photoCount", 1}},
                 QJsonObject {{"guid", "empty"}, {"name", "Empty"}, {"type", 15}, {"photoCount", 0}}}},
            {"records", records}});

    QJsonObject reminders {{"version", reminderVersion}};
    // Version 0 nests the reminders inside their collection. Any other version keeps lists,
    // reminders and alarms in separate arrays joined by guid.
    if (reminderVersion == 0) {
        reminders.insert("collections",
            QJsonArray {QJsonObject {{"guid", "L1"}, {"title", "Tasks"},
                {"reminders",
                    QJsonArray {QJsonObject {{"title", "Call"}}, QJsonObject {{"title", "Pay"}},
                        QJsonObject {{"title", "Write"}}}}}});
        counts.reminders = 3;
    } else {
        reminders.insert("lists",
            QJsonArray {
                QJsonObject {{"guid", "L1"}, {"title", "Tasks"}, {"reminderUUIDs", QJsonArray {"R1", "R2"}}},
                QJsonObject {{"guid", "L2"}, {"title", "Home"}, {"reminderUUIDs", QJsonArray {"R3"}}}});
        reminders.insert("reminders",
            QJsonArray {
                QJsonObject {{"guid", "R1"}, {"title", "Call"}, {"alarmsUUIDArr", QJsonArray {"AL1"}}},
                QJsonObject {{"guid", "R2"}, {"title", "Pay"}},
                QJsonObject {{"guid", "R3"}, {"title", "Fix"}}});
        // Only R1 refers to this alarm; R2 and R3 have no alarm key.
        reminders.insert(
            "alarms", QJsonArray {QJsonObject {{"guid", "AL1"}, {"date", "2026-04-01T09:00:00Z"}}});
        // R1 and R2 in the first list and R3 in the second, the same total as in the nested form.
        counts.reminders = 3;
    }
    writeJson(folder + "/reminders.json", reminders);

    // Nodes are keyed by drivewsid. A folder item names the node to open next, and a file item's
    // docwsid is the key of its URL in "documents".
    QJsonObject nodes;
    // The fileCount of 4 covers the folder and three files; the last item, with an empty type, is
    // left out of it.
    nodes.insert("FOLDER::root",
        QJsonObject {{"drivewsid", "FOLDER::root"}, {"name", "root"}, {"fileCount", 4},
            {"items",
                QJsonArray {QJsonObject {{"type", "FOLDER"}, {"drivewsid", "FOLDER::docs"}, {"name", "Docs"}},
                    QJsonObject {{"type", "FILE"}, {"docwsid", "D1"}, {"name", "holiday"},
                        {"extension", "jpg"}, {"size", 3000}},
                    QJsonObject {{"type", "FILE"}, {"docwsid", "D2"}, {"name", "../../evil"},
                        {"extension", "txt"}, {"size", 3000}},
                    QJsonObject {{"type", "FILE"}, {"docwsid", "D3"}, {"name", "README"}, {"extension", ""},
                        {"size", 10}},
                    QJsonObject {{"type", ""}, {"name", "skipped"}}}}});
    // Two files share the name report.pdf but differ in docwsid and size, so neither the name nor
    // the path tells them apart.
    nodes.insert("FOLDER::docs",
        QJsonObject {{"drivewsid", "FOLDER::docs"}, {"name", "Docs"}, {"fileCount", 2},
            {"items",
                QJsonArray {QJsonObject {{"type", "FILE"}, {"docwsid", "D4"}, {"name", "report"},
                                {"extension", "pdf"}, {"size", 3000}},
                    QJsonObject {{"type", "FILE"}, {"docwsid", "D5"}, {"name", "report"},
                        {"extension", "pdf"}, {"size", 2900}}}}});
    // No folder item leads here; the node is reached through the "trash" key of drive.json.
    nodes.insert("TRASH_ROOT",
        QJsonObject {{"drivewsid", "TRASH_ROOT"}, {"name", "trash"}, {"fileCount", 1},
            {"items",
                QJsonArray {QJsonObject {{"type", "FILE"}, {"docwsid", "D6"}, {"name", "song"},
                    {"extension", "mp3"}, {"size", 3000}}}}});
    QJsonObject documents;
    for (const char *id : {"D1", "D2", "D3", "D4", "D5", "D6"}) {
        // Each file is served at the size its record gives.
        const int size = QByteArray(id) == "D5" ? 2900 : QByteArray(id) == "D3" ? 10 : 3000;
        documents.insert(QLatin1String(id), serve(QStringLiteral("drive-%1").arg(QLatin1String(id)), size));
    }
    // Counts D1 and D2 in the root, D4 and D5 in Docs, and D6 in the trash.
    counts.driveFiles = 5; // D3 has no extension
    writeJson(folder + "/drive.json",
        {{"root", "FOLDER::root"}, {"trash", "TRASH_ROOT"}, {"nodes", nodes}, {"documents", documents}});
    return counts;
}

} // namespace StoreFixture
