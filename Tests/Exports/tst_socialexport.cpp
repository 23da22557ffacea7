// The message model: counts in messages, whole-session search, per-message
// selection and the export of the selected messages into the chat page.

#include "ChatFixture.h"
#include "ExportCheck.h"

#include "DataManager/IOSSocialModel.h"

#include "Foundation/Localizable.h"

#include <QTemporaryDir>
#include <QTest>

using namespace ChatFixture;

namespace {

// Keeps the order of the sessions, so comparing the names also checks the order of the search
// result. The names are the stored ones and not their localized form.
QStringList namesOf(const IOSItemList &sessions)
{
    QStringList names;
    for (const auto &item : sessions)
        names << item_cast<IOSBaseSessionItem>(item)->name();
    return names;
}

// Hands the message back so that it can be wrapped in place while a session's list is being built.
std::shared_ptr<IOSBaseSingleItem> onSim(std::shared_ptr<IOSBaseSingleItem> m, const QString &sim)
{
    m->setBelong(sim);
    return m;
}

} // namespace

// The model is a member and lives through all tests, so init() has to put back everything a test
// may change: type, items and selection.
class TestSocialExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void countsAndSelection();
    void search_data();
    void search();
    void sortNewestFirst();
    void exportSelectedMessages_data();
    void exportSelectedMessages();
    void exportWithoutSelection();

private:
    std::shared_ptr<IOSBaseSessionItem> m_ann, m_bob, m_gone, m_empty;
    IOSSocialModel m_model;
};

// Runs before every test function and data row. It builds four conversations with 3, 2, 1 and 0
// messages, 6 in all, of which "old news" and "deleted chat" are deleted.
void TestSocialExport::init()
{
    // Gives the stored name a different shown name, so the search rows can tell whether the text
    // is matched against the one or the other.
    Localizable::setStringForTesting("Family", "Familie");
    m_ann = session("Ann",
        {onSim(message("hello there"), "SIM1"), onSim(message("lunch?", false), "SIM1"),
            onSim(message("old news", true, true), "SIM1")});
    m_ann->setMembers({});
    m_bob = session("Family", {onSim(message("see you"), "SIM2"), message("no sim here")});
    IOSChatMember member;
    member.setPhone("+1 555 0199");
    m_bob->setMembers({member});
    m_gone = session("Gone", {message("deleted chat", true, true)}, true);
    m_empty = session("Empty", {});
    // Emptied here so that the full count seen before the first search cannot come from the
    // fixture.
    for (const auto &s : {m_ann, m_bob, m_gone, m_empty})
        s->setFilteredContents({});
    // Needed for each run, because the export test switches the model to other types.
    m_model.setType(IOSDataTypeSMS);
    m_model.setItems({m_ann, m_bob, m_gone, m_empty});
    // Nothing selected until a test says so.
    for (const auto &s : {m_ann, m_bob, m_gone})
        for (const auto &m : s->contents())
            m->setSelected(0);
}

// Counts are in messages and not in conversations: 3 + 2 + 1 + 0 = 6. The total size is a number
// of messages as well, so selecting one message makes it 1.
void TestSocialExport::countsAndSelection()
{
    QCOMPARE(m_model.count(), 6);
    QCOMPARE(m_model.deletedCount(), 2);
    // New sessions show every message before the first search.
    QCOMPARE(m_model.filteredCount(), 6);
    QCOMPARE(m_model.filteredDeletedCount(), 2);
    QCOMPARE(m_model.selectedItems(), IOSItemList());
    QCOMPARE(m_model.totalSize(), 0);

    // One selected message is enough to make its conversation a selected item, while
    // selectedContents() still gives that message alone.
    m_ann->contents().at(1)->setSelected(1);
    const IOSItemList selected = m_model.selectedItems();
    QCOMPARE(selected, IOSItemList {m_ann});
    QCOMPARE(m_ann->selectedContents(), IOSItemList {m_ann->contents().at(1)});
    QCOMPARE(m_model.totalSize(), 1);
}

// The text and SIM decide which conversations are kept; the count then covers all their messages
// in the wanted state. "lunch" matches one message, but Ann's two existing ones are counted.
// "Empty" has no messages and is in no result.
void TestSocialExport::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sim");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<qint64>("filteredCount");

    // "Existing only" shows the existing messages of each conversation.
    QTest::newRow("empty text keeps sessions with messages")
        << ""
        << "" << 0 << QStringList {"Ann", "Family"} << qint64(4);
    QTest::newRow("message text keeps the session's existing messages")
        << "lunch"
        << "" << 0 << QStringList {"Ann"} << qint64(2);
    // The text matches the localized "Familie" without regard to case. The expected name is still
    // "Family", because namesOf() reads the stored one.
    QTest::newRow("localized name, not the key") << "familie"
                                                 << "" << 0 << QStringList {"Family"} << qint64(2);
    QTest::newRow("key does not match") << "family"
                                        << "" << 0 << QStringList {} << qint64(0);
    QTest::newRow("member phone") << "555 0199"
                                  << "" << 0 << QStringList {"Family"} << qint64(2);
    QTest::newRow("sim filter") << ""
                                << "SIM2" << 0 << QStringList {"Family"} << qint64(2);
    // The message without a SIM passes the SIM1 filter and matches the text, which keeps the
    // conversation. The count of 2 includes "see you" on SIM2, so the filter picks conversations
    // and does not hide single messages.
    QTest::newRow("sim filter passes messages without sim")
        << "no sim"
        << "SIM1" << 0 << QStringList {"Family"} << qint64(2);
    // "hello there" matches but belongs to SIM1. The same message would have to pass both text and
    // SIM, so nothing is kept.
    QTest::newRow("other sim hides text match") << "hello"
                                                << "SIM2" << 0 << QStringList {} << qint64(0);
    // "Deleted only": deleted conversations and the deleted messages of kept ones.
    QTest::newRow("deleted messages and sessions") << ""
                                                   << "" << 1 << QStringList {"Ann", "Gone"} << qint64(2);
    QTest::newRow("deleted message text") << "old news"
                                          << "" << 1 << QStringList {"Ann"} << qint64(1);
    // "lunch?" is an existing message, so it cannot keep Ann here, although Ann also has a deleted
    // one.
    QTest::newRow("existing text under deleted only") << "lunch"
                                                      << "" << 1 << QStringList {} << qint64(0);
    QTest::newRow("all states") << ""
                                << "" << 2 << QStringList {"Ann", "Family", "Gone"} << qint64(6);
}

void TestSocialExport::search()
{
    QFETCH(QString, text);
    QFETCH(QString, sim);
    QFETCH(int, state);
    QFETCH(QStringList, kept);
    QFETCH(qint64, filteredCount);
    SearchCondition c;
    c.setText(text);
    c.setSimCard(sim);
    c.setExistingType(state);
    // A counter rather than a flag, so that a completion called twice fails too.
    int calls = 0;
    m_model.searchWithCondition(c, [&] { ++calls; });
    QCOMPARE(calls, 1);
    QCOMPARE(namesOf(m_model.filteredItems()), kept);
    QCOMPARE(m_model.filteredCount(), filteredCount);
}

void TestSocialExport::sortNewestFirst()
{
    auto none = session("none", {});
    auto old = session("old", {});
    old->setRecentDate(QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
    auto recent = session("recent", {});
    recent->setRecentDate(QDateTime(QDate(2021, 5, 3), QTime(0, 0), Qt::UTC));
    QCOMPARE(m_model.sortItems({none, old, recent}), (IOSItemList {recent, old, none}));
}

// The title names both the folder and the page inside it, so each row also checks how the type is
// turned into a title.
void TestSocialExport::exportSelectedMessages_data()
{
    QTest::addColumn<quint64>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<qint64>("result");
    QTest::newRow("messages") << quint64(IOSDataTypeSMS) << "Messages" << false << qint64(2);
    QTest::newRow("whatsapp, cancelled after one session")
        << quint64(IOSDataTypeWhatsApp) << "WhatsApp Messages" << true << qint64(1);
    QTest::newRow("viber") << quint64(IOSDataTypeViber) << "Viber Messages" << false << qint64(2);
}

void TestSocialExport::exportSelectedMessages()
{
    QFETCH(quint64, type);
    QFETCH(QString, title);
    QFETCH(bool, cancel);
    QFETCH(qint64, result);
    m_model.setType(type);
    // One message from each of three conversations is selected. The others stay unselected and
    // must not appear in the page.
    m_ann->contents().at(1)->setSelected(1);
    m_bob->contents().at(0)->setSelected(1);
    m_gone->contents().at(0)->setSelected(1);

    QTemporaryDir tmp;
    QList<qint64> results;
    int progressCalls = 0;
    m_model.exportToLocal(
        tmp.path(), 255,
        [&](qint64 amount, qint64 total) {
            // Cancel is answered only to a call with amount 1 and total 0. Any other values would
            // let the export run on to three calls, so the cancelled row checks these numbers too.
            ++progressCalls;
            return amount == 1 && total == 0 && cancel;
        },
        [&](qint64 r) { results << r; });
    QCOMPARE(results, QList<qint64> {result});
    // There is one call per conversation with a selected message. A cancel at the first call
    // leaves only Ann's part in the page.
    QCOMPARE(progressCalls, cancel ? 1 : 3);
    const auto page = ExportCheck::Page::parseFile(tmp.path() + "/" + title + "/HTML/" + title + ".html");
    QVERIFY(page.ok());
    // The page must be closed properly after a cancel as well, not only when all conversations
    // were written.
    QVERIFY2(page.isClosed(), qPrintable(page.errors().join('\n')));
    QVERIFY(page.missingReferences().isEmpty());
    // Only the selected messages are written.
    QVERIFY(page.containsText("lunch?"));
    QVERIFY(!page.containsText("hello there"));
    QVERIFY(!page.containsText("old news"));
    QCOMPARE(page.containsText("see you"), !cancel);
    QCOMPARE(page.containsText("deleted chat"), !cancel);
    QVERIFY(!page.containsText("no sim here"));
    if (!cancel) {
        const auto deleted = page.elementsWithText("font", "deleted chat");
        QCOMPARE(deleted.first().attributes.value("color"), QStringLiteral("#F82400"));
    }
}

// With no message selected the completion still comes, with 0, and no folder is made. The empty
// progress handler must do no harm.
void TestSocialExport::exportWithoutSelection()
{
    QTemporaryDir tmp;
    QList<qint64> results;
    m_model.exportToLocal(tmp.filePath("out"), 255, {}, [&](qint64 r) { results << r; });
    QCOMPARE(results, QList<qint64> {0});
    QVERIFY(!QFileInfo::exists(tmp.filePath("out")));
}

QTEST_GUILESS_MAIN(TestSocialExport)
#include "tst_socialexport.moc"
