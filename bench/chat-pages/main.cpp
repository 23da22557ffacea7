// Writes the chat page of many text messages and compares the time with a
// plain copy of the same bytes.
//
//   chat-pages [--messages N] [--sessions N] [--keep FOLDER]

#include "DataManager/MessagesRecvToHtmlObj.h"

#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSBaseSingleItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

namespace {

// Spreads the messages evenly and gives the last session the remainder: 10 messages in 3 sessions
// become 3, 3 and 4. With fewer messages than sessions each session gets one and the loop stops
// early, so 3 messages in 5 sessions make 3 sessions. Sessions must not be 0, because it is a
// divisor; main checks that first.
IOSItemList makeSessions(qint64 messages, qint64 sessions)
{
    // Mixes short and long texts, characters that HTML must escape, and Cyrillic, Chinese and
    // emoji-free punctuation outside ASCII.
    static const QStringList texts = {
        QStringLiteral("See you at 8?"),
        QStringLiteral("Can you send me the <address> & the code for the gate, please"),
        QStringLiteral("Ok"),
        QStringLiteral(
            "I'll be late, the train is stuck between stations again. \"Sorry\" — tell the others."),
        QStringLiteral("Привет! Как дела? 今天晚上一起吃饭吗？"),
    };
    IOSItemList list;
    const qint64 perSession = std::max<qint64>(1, messages / sessions);
    qint64 made = 0;
    for (qint64 s = 0; s < sessions && made < messages; ++s) {
        auto session = std::make_shared<IOSBaseSessionItem>();
        session->setName(QStringLiteral("Contact %1").arg(s));
        session->setIdentifier(QStringLiteral("+1 555 %1").arg(s, 4, 10, QLatin1Char('0')));
        IOSItemList contents;
        const qint64 count = s + 1 == sessions ? messages - made : std::min(perSession, messages - made);
        // made counts across all sessions, so the patterns of text, direction and deletion below
        // run on from one session to the next instead of starting again.
        for (qint64 i = 0; i < count; ++i, ++made) {
            auto m = std::make_shared<IOSBaseSingleItem>();
            m->setText(texts.at(int(made % texts.size())));
            m->setIsReceived(made % 2 == 0);
            m->setIsSendSuccess(true);
            m->setIsiMessage(made % 3 == 0);
            m->setFrom(session->identifier());
            // The day stays within 1 to 28 and the minute within 0 to 59, so the date is always
            // valid: message 30 gets 2024-03-03 10:30:00. Dates are not in ascending order.
            m->setStrSendDate(QStringLiteral("2024-03-%1 10:%2:00")
                                  .arg(1 + made % 28, 2, 10, QLatin1Char('0'))
                                  .arg(made % 60, 2, 10, QLatin1Char('0')));
            m->setIsDeleted(made % 17 == 0 ? 1 : 0);
            m->setSelected(1);
            contents.append(m);
        }
        session->setContents(contents);
        session->setSelectedContents(contents);
        list.append(session);
    }
    return list;
}

// A high-water mark in KiB on Linux. It can only grow, so two readings show how far the work
// between them raised the peak.
long peakRssKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 messages = 100000;
    qint64 sessions = 1000;
    QString keep;
    const QStringList args = app.arguments();
    // Takes the arguments in pairs. An unknown option is skipped together with its value, and a
    // last option without a value is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--messages"))
            messages = args.at(i + 1).toLongLong();
        else if (args.at(i) == QLatin1String("--sessions"))
            sessions = args.at(i + 1).toLongLong();
        else if (args.at(i) == QLatin1String("--keep"))
            keep = args.at(i + 1);
    }
    QTextStream out(stdout);
    // Also catches values that are not numbers, as toLongLong turns them into 0.
    if (messages <= 0 || sessions <= 0) {
        out << "usage: chat-pages [--messages N] [--sessions N] [--keep FOLDER]\n";
        return 2;
    }

    QTemporaryDir tmp;
    const QString root = keep.isEmpty() ? tmp.path() : keep;
    const IOSItemList items = makeSessions(messages, sessions);
    // Read after the messages are built, so the gap to the final figure belongs to the writing and
    // the copy, not to the test data.
    const long rssBefore = peakRssKb();

    QElapsedTimer timer;
    timer.start();
    quint64 result = 0;
    MessagesRecvToHtmlObj::recoverData(items, root, IOSDataTypeSMS, {}, result);
    const qint64 writeNs = timer.nsecsElapsed();

    const QString page = root + QStringLiteral("/Messages/HTML/Messages.html");
    const qint64 bytes = QFileInfo(page).size();
    const QString copyTarget = root + QStringLiteral("/copy-of-page.html");
    // QFile::copy refuses to overwrite, so a leftover copy in a kept folder would make it fail.
    QFile::remove(copyTarget);
    timer.restart();
    const bool copied = QFile::copy(page, copyTarget);
    const qint64 copyNs = timer.nsecsElapsed();
    // Leaves a kept folder without the extra copy.
    QFile::remove(copyTarget);

    const double writeS = double(writeNs) / 1e9;
    const double copyS = double(copyNs) / 1e9;
    out << "messages            " << messages << " in " << items.size() << " sessions\n";
    out << "result              " << result << "\n";
    out << "page bytes          " << bytes << "\n";
    out << "write chat page     " << QString::number(writeS, 'f', 3) << " s  ("
        << QString::number(double(messages) / writeS, 'f', 0) << " messages/s, "
        << QString::number(double(bytes) / writeS / 1e6, 'f', 1) << " MB/s)\n";
    // The lower bound of 1e-9 s avoids dividing by zero when the copy takes no measurable time.
    out << "plain copy          " << QString::number(copyS, 'f', 3) << " s  ("
        << QString::number(double(bytes) / std::max(copyS, 1e-9) / 1e6, 'f', 1) << " MB/s)"
        << (copied ? "" : "  [copy failed]") << "\n";
    out << "write / copy        " << QString::number(writeS / std::max(copyS, 1e-9), 'f', 1) << "x\n";
    out << "peak RSS            " << peakRssKb() / 1024 << " MB (" << rssBefore / 1024
        << " MB before writing)\n";
    // The exit code depends on the export's result alone: 0 for a result of 2, otherwise 1. A
    // failed copy is only printed.
    return result == 2 ? 0 : 1;
}
