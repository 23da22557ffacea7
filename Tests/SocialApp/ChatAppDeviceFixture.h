/*
 * Builds a test device on disk and connects to it. connect writes device.json from description,
 * fills the backup folder through writeContent and then hands the folder to TestDeviceBackend. The
 * functions are static and keep no state between calls, so what they share is the folder and the
 * app numbering from 1 to 5. The messages lie one minute apart, from 10:01 to 10:05 UTC on
 * 2023-05-04, in the order of that numbering, so a test can tell them apart by time as well as by
 * text.
 */
#pragma once

#include "BackupFixture.h"
#include "TestDeviceBackend.h"

#include "Handsetlink/IOSDeviceManager.h"
#include "Handsetlink/SimulatedDeviceBackend.h"

#include "../Handsetlink/DeviceFolderFixture.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>

// A device with the five chat apps installed and a backup/ folder holding
// one conversation of each, built from the real schemas, on the backend the
// run names (TestDeviceBackend).
struct ChatAppDeviceFixture
{
    // type: 1 WhatsApp, 2 Viber, 3 Kik, 4 LINE, 5 WeChat.
    static QString identifier(int type)
    {
        // The empty first entry lets the type index the array directly. There is no range check,
        // so callers must pass 1 to 5.
        static const char *const ids[]
            = {"", "net.whatsapp.WhatsApp", "com.viber", "com.kik.chat", "jp.naver.line", "com.tencent.xin"};
        return QString::fromLatin1(ids[type]);
    }

    // The sizes are doubles because that is how QJsonValue takes numbers with a fraction or beyond
    // the int range.
    static QJsonObject app(
        int type, const QString &version, double appSize = 50000000, double documentSize = 2000000)
    {
        static const char *const names[] = {"", "WhatsApp", "Viber", "Kik", "LINE", "WeChat"};
        return QJsonObject {{QStringLiteral("identifier"), identifier(type)},
            {QStringLiteral("name"), QString::fromLatin1(names[type])}, {QStringLiteral("version"), version},
            {QStringLiteral("appSize"), appSize}, {QStringLiteral("documentSize"), documentSize}};
    }

    // device.json of a usable device with every app at version "23.1.0",
    // and extra keys over it.
    static QJsonObject description(const QString &udid, const QString &iOS, const QJsonObject &extra = {})
    {
        QJsonObject json = DeviceFolderFixture::description(udid);
        json.insert(QStringLiteral("iOSVersion"), iOS);
        json.insert(QStringLiteral("model"), QStringLiteral("iPhone X"));
        json.insert(QStringLiteral("backupPasswordIterations"), 1000);
        QJsonArray apps;
        for (int type = 1; type <= 5; ++type)
            apps.append(app(type, QStringLiteral("23.1.0")));
        json.insert(QStringLiteral("apps"), apps);
        // Inserted last because insert replaces an existing key, so the caller's values win.
        // Nothing is merged: an "apps" key in extra replaces the whole list of five.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            json.insert(it.key(), it.value());
        return json;
    }

    // The minute must be 0 to 59, as QTime is invalid outside that range.
    static double seconds2001(int minute)
    {
        return BackupFixture::seconds2001(QDateTime(QDate(2023, 5, 4), QTime(10, minute), Qt::UTC));
    }

    // Gives 32 lower-case hex digits of the UTF-8 bytes; the WeChat folder and table names below
    // depend on this form.
    static QString md5(const QString &text)
    {
        return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
    }

    // One conversation of every app, and a file of another app.
    static void writeContent(const QString &folder, const QString &iOS)
    {
        BackupFixture fixture(QDir(folder).filePath(QStringLiteral("backup")), iOS);
        const QString whatsApp = QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsApp.shared");
        auto &wa = fixture.database(whatsApp, QStringLiteral("ChatStorage.sqlite"),
            {QStringLiteral("WhatsApp-ChatStorage-ios15.sqlite")});
        // The session's key 1 is what ZCHATSESSION in the message refers to, and the message's
        // ZFROMJID repeats the contact id given here. Change them together.
        wa.exec(QStringLiteral(
            "INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID, ZPARTNERNAME, ZSESSIONTYPE, ZREMOVED) VALUES "
            "(1, '15550001@s.whatsapp.net', 'Ann', 0, 0)"));
        wa.exec(QStringLiteral(
                    "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZTEXT, ZMESSAGETYPE, ZGROUPEVENTTYPE, "
                    "ZISFROMME, ZMESSAGEDATE, "
                    "ZFROMJID) VALUES (1, 1, 'hello from whatsapp', 0, 0, 0, ?1, '15550001@s.whatsapp.net')"),
            {seconds2001(1)});

        const QString viber = QStringLiteral("AppDomain-com.viber");
        auto &vb = fixture.database(
            viber, QStringLiteral("Documents/Contacts.data"), {QStringLiteral("Viber-Contacts-ios15.data")});
        vb.exec(QStringLiteral(
            "INSERT INTO ZMEMBER (Z_PK, ZPHONENUMBER, ZDISPLAYFULLNAME) VALUES (1, '+15550101', 'Dana')"));
        // ZNAME is NULL, so the conversation has no name of its own; the row in Z_2MEMBERS links
        // it to the member, whose key the message also uses as ZPHONENUMINDEX.
        vb.exec(QStringLiteral("INSERT INTO ZCONVERSATION (Z_PK, ZNAME, ZGROUPID) VALUES (1, NULL, 0)"));
        vb.exec(QStringLiteral("INSERT INTO Z_2MEMBERS (Z_2CONVERSATIONS, Z_7MEMBERS) VALUES (1, 1)"));
        vb.exec(QStringLiteral("INSERT INTO ZVIBERMESSAGE (Z_PK, ZCONVERSATION, ZPHONENUMINDEX, ZDATE, "
                               "ZTEXT, ZSTATE, ZSYSTEMTYPE) VALUES "
                               "(1, 1, 1, ?1, 'hello from viber', 'received', 0)"),
            {seconds2001(2)});

        const QString kik = QStringLiteral("AppDomainGroup-group.com.kik.chat");
        auto &kk = fixture.database(
            kik, QStringLiteral("cores/private/alice_k/kik.sqlite"), {QStringLiteral("Kik-ios15.sqlite")});
        kk.exec(QStringLiteral(
            "INSERT INTO ZKIKUSER (Z_PK, ZDISPLAYNAME, ZUSERNAME) VALUES (1, 'Friend', 'friend_k')"));
        kk.exec(QStringLiteral("INSERT INTO ZKIKCHAT (Z_PK, ZUSER) VALUES (1, 1)"));
        // ZCHAT and ZUSER both refer to the rows with key 1 inserted just before.
        kk.exec(QStringLiteral("INSERT INTO ZKIKMESSAGE (Z_PK, ZCHAT, ZUSER, ZTYPE, ZTIMESTAMP, ZBODY) "
                               "VALUES (1, 1, 1, 1, ?1, 'hello from kik')"),
            {seconds2001(3)});

        // This domain does not contain the identifier from identifier(4), so it cannot be derived
        // from that function.
        const QString line = QStringLiteral("AppDomainGroup-group.com.linecorp.line");
        const QString store = QStringLiteral("Library/Application Support/PrivateStore/P_u123/");
        auto &ln = fixture.database(
            line, store + QStringLiteral("Messages/Line.sqlite"), {QStringLiteral("Line-ios15.sqlite")});
        // The two names differ, so a test can see which of them is shown. ZMID 'u999' appears
        // again in the chat row and ties the chat to this user.
        ln.exec(QStringLiteral(
            "INSERT INTO ZUSER (Z_PK, ZMID, ZNAME, ZCUSTOMNAME) VALUES (1, 'u999', 'Kenji', 'Ken')"));
        ln.exec(QStringLiteral("INSERT INTO ZCHAT (Z_PK, ZMID, ZTYPE) VALUES (1, 'u999', 0)"));
        // The time is in milliseconds since 1970, unlike the databases above: 10:04 UTC is stored
        // as 1683194640000.
        ln.exec(
            QStringLiteral(
                "INSERT INTO ZMESSAGE (Z_PK, ZCHAT, ZSENDER, ZTIMESTAMP, ZTEXT, ZCONTENTTYPE, ZID) VALUES "
                "(1, 1, 1, ?1, 'hello from line', 0, '100')"),
            {QDateTime(QDate(2023, 5, 4), QTime(10, 4), Qt::UTC).toMSecsSinceEpoch()});

        const QString weChat = QStringLiteral("AppDomain-com.tencent.xin");
        // The account folder is the hash of the account's own id, and both WeChat databases have
        // to lie under the same one.
        const QString account = QStringLiteral("Documents/%1/").arg(md5(QStringLiteral("wxid_me")));
        auto &contacts = fixture.database(weChat, account + QStringLiteral("DB/WCDB_Contact.sqlite"),
            {QStringLiteral("WeChat-Contact-ios15.sqlite")});
        contacts.exec(QStringLiteral("INSERT INTO Friend (userName) VALUES ('wxid_ann')"));
        auto &mm = fixture.database(
            weChat, account + QStringLiteral("DB/MM.sqlite"), {QStringLiteral("WeChat-ios15.sqlite")});
        // The table is named after the hash of the id inserted into Friend, which is the link
        // between chat and contact; the two ids must stay equal.
        const QString table = QStringLiteral("Chat_") + md5(QStringLiteral("wxid_ann"));
        // The table is created here because its name depends on the contact. A table name cannot
        // be a bound value, so it goes in through arg, which leaves the ?1 of the insert below
        // alone.
        mm.exec(QStringLiteral("CREATE TABLE %1 (TableVer INTEGER DEFAULT 1, MesLocalID INTEGER PRIMARY KEY "
                               "AUTOINCREMENT, MesSvrID INTEGER "
                               "DEFAULT 0, CreateTime INTEGER DEFAULT 0, Message TEXT, Status INTEGER "
                               "DEFAULT 0, ImgStatus INTEGER DEFAULT 0, "
                               "Type INTEGER, Des INTEGER)")
                    .arg(table));
        // Seconds since 1970 this time, 1683194700 for 10:05 UTC. Columns not named take their
        // defaults.
        mm.exec(QStringLiteral("INSERT INTO %1 (MesLocalID, CreateTime, Message, Type, Des) VALUES (1, ?1, "
                               "'hello from wechat', 1, 1)")
                    .arg(table),
            {QDateTime(QDate(2023, 5, 4), QTime(10, 5), Qt::UTC).toSecsSinceEpoch()});

        // This domain belongs to none of the five apps, so the backup also holds something that is
        // not chat data.
        fixture.addFile(QStringLiteral("AppDomain-com.example.notes"), QStringLiteral("Documents/a.txt"),
            QByteArray("app file"));
        // Comes last, once the databases are filled and the extra file is added.
        fixture.write();
    }

    // Both the description and the backup must be on disk before the backend is asked to connect.
    // An iOSVersion in extra changes device.json alone; the backup is still built with the iOS
    // argument.
    static IOSDevicePtr connect(
        const QString &folder, const QString &udid, const QString &iOS, const QJsonObject &extra = {})
    {
        DeviceFolderFixture::writeJson(folder, description(udid, iOS, extra));
        writeContent(folder, iOS);
        return TestDeviceBackend::connect(folder);
    }
};
