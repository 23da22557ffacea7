/*
 * Lays out the content of a simulated phone on disk: a backup folder, media files and a photo
 * library that lists the camera files. The content step registers databases and plain files with a
 * backup builder, has it write them, and then adds the media tree beside the backup. The methods
 * are static and share nothing but the folder passed in. The description is only returned as JSON,
 * so writing device.json is left to the caller.
 */
#pragma once

#include "BackupFixture.h"
#include "DeviceFolderFixture.h"
#include "FixtureSchemas.h"

#include <QJsonArray>

// A simulated device folder with content: a backup/ folder built from real
// schemas (contacts, messages, call history, a photo, a voice memo, WhatsApp
// and another app's files) and media/ files for exports.
struct DeviceBackupFixture
{
    static const QString home() { return QStringLiteral("HomeDomain"); }

    // Extends the plain folder description with an app list. The second app carries no sizes, so a
    // reader of this list also meets entries where those keys are absent.
    static QJsonObject description(const QString &udid)
    {
        QJsonObject json = DeviceFolderFixture::description(udid);
        QJsonArray apps;
        apps.append(QJsonObject {{QStringLiteral("identifier"), QStringLiteral("net.whatsapp.WhatsApp")},
            {QStringLiteral("name"), QStringLiteral("WhatsApp")},
            {QStringLiteral("version"), QStringLiteral("23.10.76")}, {QStringLiteral("appSize"), 250000000.0},
            {QStringLiteral("documentSize"), 1200000.0}});
        apps.append(QJsonObject {{QStringLiteral("identifier"), QStringLiteral("com.example.notes")},
            {QStringLiteral("name"), QStringLiteral("Example")},
            {QStringLiteral("version"), QStringLiteral("1.2")}});
        json.insert(QStringLiteral("apps"), apps);
        return json;
    }

    // The device's photo library, listing both camera-roll files: a real
    // database, so a scan that exports it finds nothing damaged.
    static void writePhotoLibrary(const QString &folder)
    {
        const QString path = QDir(folder).filePath(QStringLiteral("media/PhotoData/Photos.sqlite"));
        // SQLite creates a missing database file but not its parent folders, so the path has to
        // exist before the database is opened.
        QDir().mkpath(QFileInfo(path).absolutePath());
        FixtureDatabase db(path, false);
        db.execScript(FixtureSchemas::all().value(QStringLiteral("Photos-ios14.sqlite")));
        // Directory and file name together must match the media paths used in writeContent;
        // renaming a file in one place only would leave a row without its file.
        db.exec(QStringLiteral("INSERT INTO ZASSET (ZDIRECTORY, ZFILENAME, ZKIND) VALUES "
                               "('DCIM/100APPLE', 'IMG_0001.JPG', 0), ('DCIM/100APPLE', 'IMG_0002.MOV', 1)"));
    }

    static void writeContent(const QString &folder)
    {
        // The same version string as in the device description, so backup and device agree.
        BackupFixture fixture(QDir(folder).filePath(QStringLiteral("backup")), QStringLiteral("16.4.1"));
        auto &contacts = fixture.database(home(), QStringLiteral("Library/AddressBook/AddressBook.sqlitedb"),
            {QStringLiteral("AddressBook.sqlitedb")}, true);
        contacts.exec(QStringLiteral(
            "INSERT INTO ABPerson (ROWID, First, Last) VALUES (1, 'Ann', 'Lee'), (2, 'Bo', 'Ray')"));
        auto &sms = fixture.database(home(), QStringLiteral("Library/SMS/sms.db"),
            {QStringLiteral("sms.db"), QStringLiteral("sms-chat-ios16.db")});
        // Rows refer to each other by fixed ids: handle 1 and chat 1 are joined here, and both
        // messages below point at them.
        sms.exec(QStringLiteral("INSERT INTO handle (ROWID, id, service) VALUES (1, '+15550100', 'SMS')"));
        sms.exec(QStringLiteral("INSERT INTO chat (ROWID, guid, style, chat_identifier, service_name) VALUES "
                                "(1, 'SMS;-;+15550100', 45, '+15550100', 'SMS')"));
        sms.exec(QStringLiteral("INSERT INTO chat_handle_join (chat_id, handle_id) VALUES (1, 1)"));
        for (int i = 1; i <= 2; ++i) {
            // The cast makes the date product 64-bit, as 700000000 * 1000000000 does not fit an
            // int. Adding i keeps the dates distinct and in row order.
            sms.exec(QStringLiteral("INSERT INTO message (ROWID, guid, text, handle_id, is_from_me, date, "
                                    "service) VALUES (?1, ?2, ?3, 1, 0, ?4, 'SMS')"),
                {i, QStringLiteral("g%1").arg(i), QStringLiteral("hello %1").arg(i),
                    qint64(700000000) * 1000000000 + i});
            sms.exec(
                QStringLiteral("INSERT INTO chat_message_join (chat_id, message_id) VALUES (1, ?1)"), {i});
        }
        fixture.addFile(
            home(), QStringLiteral("Library/CallHistoryDB/CallHistory.storedata"), QByteArray("calls"));
        // The backup and media/ copies of this photo share a name but not their bytes: media/ gets
        // 2000 bytes of 'p'. The voice memo is identical in both.
        fixture.addFile(QStringLiteral("CameraRollDomain"),
            QStringLiteral("Media/DCIM/100APPLE/IMG_0001.JPG"),
            QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9"));
        fixture.addFile(QStringLiteral("MediaDomain"), QStringLiteral("Media/Recordings/20230101 100000.m4a"),
            QByteArray(3000, 'm'));
        // A real chat database: a restore checks the app's databases first.
        fixture.database(QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsApp.shared"),
            QStringLiteral("ChatStorage.sqlite"), {QStringLiteral("WhatsApp-ChatStorage-ios15.sqlite")});
        fixture.addFile(QStringLiteral("AppDomain-com.example.notes"), QStringLiteral("Documents/a.txt"),
            QByteArray("app file"));
        // Comes after the last database and file have been added, so that the builder writes the
        // complete set.
        fixture.write();

        DeviceFolderFixture::writeMedia(
            folder, QStringLiteral("DCIM/100APPLE/IMG_0001.JPG"), QByteArray(2000, 'p'));
        DeviceFolderFixture::writeMedia(
            folder, QStringLiteral("DCIM/100APPLE/IMG_0002.MOV"), QByteArray(4000, 'v'));
        writePhotoLibrary(folder);
        DeviceFolderFixture::writeMedia(
            folder, QStringLiteral("Recordings/20230101 100000.m4a"), QByteArray(3000, 'm'));
    }
};
