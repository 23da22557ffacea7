#pragma once

#include "../Support/TestHttpServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Writes accounts of the local account store (format in docs/platform.md,
// "Skyvault") and serves their files from a TestHttpServer.
namespace StoreFixture {

struct Counts
{
    int contacts = 0;
    int contactPictures = 0;
    int events = 0;
    int notes = 0;
    int noteAttachments = 0;
    int reminders = 0;
    int photos = 0;
    int videos = 0;
    int driveFiles = 0; // files with an extension, in the drive and its trash
};

void writeJson(const QString &path, const QJsonObject &object);
QString passwordHash(const QString &password);

// An account folder with account.json only; extra keys are merged in.
QString writeAccount(
    const QString &store, const QString &appleId, const QString &password, const QJsonObject &extra = {});

// An account with every kind of data, its files served by server. Names in
// the answers include hostile ones ("../" and absolute paths).
Counts writeFullAccount(const QString &store, const QString &appleId, const QString &password,
    TestHttpServer &server, int reminderVersion = 1, const QJsonObject &extra = {});

// Merges keys into the account's account.json.
void updateAccount(const QString &store, const QString &appleId, const QJsonObject &extra);

// The bytes served for a file of the fixture.
QByteArray fileBytes(const QString &name, int size = 3000);

} // namespace StoreFixture
