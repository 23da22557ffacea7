// Times the WeChat contact page (contacts with avatars) and the call history
// page, search and sort over many records, and reports the peak memory.
//
//   account-pages [--contacts N] [--avatars N] [--calls N] [--keep FOLDER]

#include "DataManager/IOSAccountContactModel.h"
#include "DataManager/IOSCallHistoryModel.h"

#include "Sifterkit/IOSAccountItem.h"
#include "Sifterkit/IOSCallHistoryItem.h"
#include "Sifterkit/IOSWeChatContactItem.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

namespace {

// Linux counts ru_maxrss in KiB, and main divides it by 1024 for MiB. It is a high-water mark of
// the whole process and does not fall when memory is freed.
qint64 peakKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Reads the timer and restarts it, so each call closes one phase and opens the next. Whatever runs
// between two calls is charged to the later one.
double seconds(QElapsedTimer &timer)
{
    const double s = double(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption contactsOption("contacts", "Contacts.", "n", "20000");
    const QCommandLineOption avatarsOption("avatars", "Contacts with an avatar.", "n", "2000");
    const QCommandLineOption callsOption("calls", "Call records.", "n", "50000");
    const QCommandLineOption keepOption("keep", "Export into FOLDER and keep it.", "folder");
    parser.addOptions({contactsOption, avatarsOption, callsOption, keepOption});
    parser.process(app);
    // toInt gives 0 for text that is not a number, and the loops below then make no records.
    const int contacts = parser.value(contactsOption).toInt();
    const int avatars = parser.value(avatarsOption).toInt();
    const int calls = parser.value(callsOption).toInt();
    // Removed with its contents when main returns, so the exported pages outlive the run only with
    // --keep.
    QTemporaryDir tmp;
    const QString out = parser.isSet(keepOption) ? parser.value(keepOption) : tmp.path();
    QTextStream report(stdout);
    QElapsedTimer timer;
    timer.start();

    QImage face(96, 96, QImage::Format_ARGB32);
    face.fill(qRgb(90, 140, 200));
    IOSItemList list;
    for (int i = 0; i < contacts; ++i) {
        auto c = std::make_shared<IOSWeChatContactItem>();
        // Every tenth name repeats, so avatars need distinct file names.
        c->setDisplayName(QStringLiteral("Contact %1").arg(i % 10 == 0 ? 0 : i));
        c->setWx_id(QStringLiteral("wxid_%1").arg(i));
        // The angle brackets put characters that are special in HTML into every nickname.
        c->setName(QStringLiteral("nick <%1>").arg(i));
        c->setIsDeleted(i % 7 == 0 ? 1 : 0);
        c->setSelected(1);
        // Contacts 0 to avatars - 1 get the picture. A number above the contact count just gives
        // one to everybody.
        if (i < avatars)
            c->setHeadImg(face);
        list << c;
    }
    auto account = std::make_shared<IOSAccountItem>();
    account->setDisplayAccount(QStringLiteral("me"));
    account->setContacts(list);
    IOSAccountContactModel contactModel;
    contactModel.setItems(contactModel.sortItems({account}));
    // This first phase began before the picture was filled, so it covers making the records as
    // well as sorting them.
    report << QStringLiteral("contacts: %1 made and sorted in %2 s\n")
                  .arg(contacts)
                  .arg(seconds(timer), 0, 'f', 3);
    SearchCondition condition;
    // With the default 20,000 contacts this text occurs in 1,111 ids: 19, 190 to 199, 1900 to 1999
    // and 19000 to 19999.
    condition.setText(QStringLiteral("wxid_19"));
    condition.setExistingType(2);
    contactModel.searchWithCondition(condition, {});
    report << QStringLiteral("contact search: %1 found in %2 s\n")
                  .arg(contactModel.filteredCount())
                  .arg(seconds(timer), 0, 'f', 3);
    // Stays -1 in the report if the export has not called back by then.
    qint64 result = -1;
    contactModel.exportToLocal(out, 255, {}, [&](qint64 r) { result = r; });
    report << QStringLiteral("contact page (%1 avatars): result %2 in %3 s\n")
                  .arg(avatars)
                  .arg(result)
                  .arg(seconds(timer), 0, 'f', 3);

    IOSItemList records;
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
    for (int i = 0; i < calls; ++i) {
        auto r = std::make_shared<IOSCallHistoryItem>();
        r->setName(i % 3 ? QStringLiteral("Caller %1").arg(i % 500) : QString());
        r->setPhone(QStringLiteral("+1 555 %1").arg(i, 6, 10, QLatin1Char('0')));
        // Keeps the dates within 365 days (31,536,000 s) and out of order, so the sort has work:
        // call 3982 falls near the end of the year and call 3983 wraps to 5,377 s after the start.
        // The qint64 cast matters from i = 271,182 on, where the product no longer fits an int.
        r->setDate(start.addSecs(qint64(i) * 7919 % 31536000));
        r->setStrDate(r->date().toString(Qt::ISODate));
        r->setStrType(QStringLiteral("Incoming"));
        r->setStrDuration(QStringLiteral("00:01:%1").arg(i % 60, 2, 10, QLatin1Char('0')));
        r->setBelong(i % 2 ? QStringLiteral("SIM1") : QStringLiteral("SIM2"));
        r->setSelected(1);
        records << r;
    }
    IOSCallHistoryModel callModel;
    callModel.setItems(callModel.sortItems(records));
    report << QStringLiteral("calls: %1 made and sorted in %2 s\n").arg(calls).arg(seconds(timer), 0, 'f', 3);
    // The condition is reused, so the existing type of 2 set for the contacts still applies. No
    // field filled above contains this word. Of the default 50,000 calls, 8,333 have both an empty
    // name and SIM1 (i = 3, 9, 15 and so on).
    condition.setText(QStringLiteral("unknown"));
    condition.setSimCard(QStringLiteral("SIM1"));
    callModel.searchWithCondition(condition, {});
    report << QStringLiteral("call search: %1 found in %2 s\n")
                  .arg(callModel.filteredCount())
                  .arg(seconds(timer), 0, 'f', 3);
    callModel.exportToLocal(out, 255, {}, [&](qint64 r) { result = r; });
    report << QStringLiteral("call page: result %1 in %2 s\n").arg(result).arg(seconds(timer), 0, 'f', 3);
    // Covers both parts of the run, since the contact model and its records are still alive here.
    report << QStringLiteral("peak memory: %1 MiB\n").arg(double(peakKiB()) / 1024.0, 0, 'f', 1);
    return 0;
}
