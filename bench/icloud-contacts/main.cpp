// icloud-contacts [CONTACTS] [PAGE_SIZE]
// Downloads the contacts of an account of CONTACTS contacts (default 300000,
// about 440 bytes of answer each) answered in pages of PAGE_SIZE (default
// 200; 0: the whole list in one answer), saves the download and scans the
// saved download. Prints the answer's size, each step's time, the longest
// stall of the event loop the reports arrive on, and the peak memory of
// each step (VmHWM, set back between the steps).
#include "ICloudRun.h"
#include "StallMeter.h"

#include "iCloudClient/iCloudLoginManager.h"

#include "Skyvault/iCloudMgr.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The peak resident memory of this process since the last reset, in MiB.
double peakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// contacts.json written entry by entry, so the bench itself holds none of it.
qint64 writeContacts(const QString &path, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    file.write(R"({"contacts":[)");
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        file.write((i ? "," : "") + QByteArray(R"({"contactId":"C)") + n + R"(","firstName":"Given)" + n
            + R"(","lastName":"Family)" + n + R"(","companyName":"Company )" + n
            + R"( Ltd","jobTitle":"Engineer","birthday":"1980-02-0)" + QByteArray::number(1 + i % 9)
            + R"(","phones":[{"label":"mobile","field":"+1 555 01)" + n
            + R"("},{"label":"home","field":"+1 555 02)" + n
            + R"("}],"emails":[{"label":"work","field":"given.family)" + n
            + R"(@example.org"},{"label":"home","field":"given)" + n
            + R"(@example.net"}],"streetAddresses":[{"label":"home","field":{"street":")" + n
            + R"( Long Street","city":"Springfield","postalCode":"12345","country":"United States","countryCode":"us"}}],"notes":"Met at the conference, table )"
            + n + R"(."})");
    }
    file.write("]}");
    return file.size();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int contacts = args.size() > 1 ? args[1].toInt() : 300000;
    const int pageSize = args.size() > 2 ? args[2].toInt() : 200;

    QTemporaryDir root;
    StandardPaths::setRootForTesting(root.path());
    UserDefaults::setStoreFileForTesting(root.filePath(QStringLiteral("defaults.ini")));
    const QString store = root.filePath(QStringLiteral("store"));
    const QString account = ICloudRun::makeBenchAccount(store, pageSize > 0 ? pageSize : contacts + 1);
    const qint64 bytes = writeContacts(account + QStringLiteral("/contacts.json"), contacts);

    if (!ICloudRun::signInBenchAccount())
        return 1;
    iCloudLoginManager *client = iCloudLoginManager::shared();
    std::printf("contacts %d, answer %.1f MiB in %s\n", contacts, double(bytes) / 1048576.0,
        pageSize > 0 ? qPrintable(QStringLiteral("pages of %1").arg(pageSize)) : "one answer");
    const double before = peakMiB();
    resetPeak();
    StallMeter stalls;
    stalls.start();
    double downloadPeak = 0;
    const ICloudRun::Result result = ICloudRun::downloadAndScan(
        ICloudRun::categoryForTypes(QStringLiteral("contacts")), root.filePath(QStringLiteral("saved")), [&] {
            downloadPeak = peakMiB();
            resetPeak();
        });
    stalls.stop();
    const double scanPeak = peakMiB();
    client->signout();
    std::printf("memory before the download: %.0f MiB\n", before);
    std::printf("download + parse: code %llu, %lld ms, peak %.0f MiB\n", result.downloadCode,
        result.downloadMs, downloadPeak);
    std::printf("scan of the saved download: code %llu, %lld ms, peak %.0f MiB\n", result.scanCode,
        result.scanMs, scanPeak);
    std::printf("longest stall of the report loop: %s\n", qPrintable(stalls.summary()));
    for (const auto &[name, downloaded, scanned] : result.counts) {
        if (downloaded || scanned)
            std::printf("  %s: %lld downloaded, %lld scanned\n", qPrintable(name), downloaded, scanned);
    }
    return result.downloadCode == 1 && result.scanCode == 1 ? 0 : 1;
}
