#pragma once

#include "Sifterkit/IOSDataType.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

// One iCloud download as the iCloud module makes it: download the chosen
// BackupCategory set of the signed-in account, save it, then scan the saved
// download. Shared by the command-line tool and the throughput bench.
namespace ICloudRun {

struct Result
{
    quint64 downloadCode = 0;
    quint64 scanCode = 0;
    qint64 downloadMs = 0;
    qint64 scanMs = 0;
    QString saved;
    // (type name, items after the download, items after the scan)
    QList<std::tuple<QString, qint64, qint64>> counts;
};

// The BackupCategory bits of "contacts,calendar,notes,reminders,photos,videos,drive";
// -1 for an unknown name.
qint32 categoryForTypes(const QString &types);
// betweenSteps, when given, runs after the download and before the scan.
Result downloadAndScan(qint32 category, const QString &out, const std::function<void()> &betweenSteps = {});

// The benches' account: a local account store in folder, chosen as the
// store, holding bench@example.org (password "bench") whose answers hold
// pageSize records a page. Answers the account's folder; writeAnswer adds a
// file of it ("photos.json", ...).
QString makeBenchAccount(const QString &folder, int pageSize);
void writeAnswer(const QString &account, const char *name, const QJsonObject &object);
// Signs the bench account in; false (and a line on standard error) when refused.
bool signInBenchAccount();

} // namespace ICloudRun
