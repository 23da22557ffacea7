// The strict readers the export tests rely on: they must refuse what a
// careless writer would produce, or the round trips would prove nothing.

#include "CsvReader.h"
#include "VCardReader.h"

#include <QTest>

// Feeds raw bytes to the vCard and CSV parsers and checks both the verdict and, for accepted
// input, the decoded value. Qt Test calls each _data() slot first and then runs the slot of the
// same name once per row, handing over the columns through QFETCH. A refusal row usually breaks
// one rule in otherwise valid input, so a new row should do the same, or it may be refused for
// another reason than its name says.
class TestContactReaders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void vcard_data();
    void vcard();
    void csv_data();
    void csv();
};

namespace {
// The body goes in without its last line break, which is added here. The empty N and FN lines keep
// the frame complete, so a refusal comes from the body.
QByteArray card(const QByteArray &body)
{
    return "BEGIN:VCARD\nVERSION:3.0\nN:;;;;\nFN:\n" + body + "\nEND:VCARD\n";
}
} // namespace

void TestContactReaders::vcard_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("note"); // the unescaped NOTE when ok

    // The C++ literal halves the backslashes: the parser sees a\,b\;c\\d\ne and must return
    // a,b;c\d, a line feed and e.
    QTest::newRow("escapes") << card("NOTE:a\\,b\\;c\\\\d\\ne") << true << "a,b;c\\d\ne";
    QTest::newRow("folded inside a word") << card("NOTE:ab\n c") << true << "abc";
    QTest::newRow("unknown escape") << card("NOTE:a\\tb") << false << "";
    QTest::newRow("trailing backslash") << card("NOTE:a\\") << false << "";
    QTest::newRow("carriage return") << card("NOTE:a\r") << false << "";
    QTest::newRow("line without colon") << card("NOTE:a\nline two") << false << "";
    QTest::newRow("parameter without value") << card("NOTE;HOME:a") << false << "";
    QTest::newRow("quote in a plain parameter") << card("NOTE;X=a\"b:c") << false << "";
    QTest::newRow("quoted parameter") << card("NOTE;X=\"a;b:c\":d") << true << "d";
    // "NOTE:" takes 5 octets, so 71 letters make 76 and the 70 of the next row make exactly 75.
    QTest::newRow("line over 75 octets") << card("NOTE:" + QByteArray(71, 'a')) << false << "";
    QTest::newRow("line of 75 octets") << card("NOTE:" + QByteArray(70, 'a')) << true << QString(70, 'a');
    // Joined again, E5 B1 B1 is one valid character, so the reader has to notice the split itself.
    QTest::newRow("split UTF-8 sequence") << card("NOTE:\xE5\xB1\n \xB1") << false << "";
    QTest::newRow("no END") << QByteArray("BEGIN:VCARD\nVERSION:3.0\nN:;;;;\nFN:\n") << false << "";
    QTest::newRow("N with four parts")
        << QByteArray("BEGIN:VCARD\nVERSION:3.0\nN:;;;\nFN:\nEND:VCARD\n") << false << "";
    QTest::newRow("no final line break")
        << QByteArray("BEGIN:VCARD\nVERSION:3.0\nN:;;;;\nFN:\nNOTE:a\nEND:VCARD") << false << "";
    QTest::newRow("empty last line") << card("NOTE:a") + "\n" << false << "";
    QTest::newRow("empty line") << card("\nNOTE:a") << false << "";
}

void TestContactReaders::vcard()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(QString, note);
    const VCardReader::Card parsed = VCardReader::parse(bytes);
    QCOMPARE(parsed.ok(), ok);
    // Refused rows hold an empty note only to fill the column; it is not compared.
    if (ok)
        QCOMPARE(parsed.one("NOTE").text(), note);
}

void TestContactReaders::csv_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QList<QStringList>>("records");

    // A doubled quote stands for one, and commas and CRLF inside quotes are data. The lone comma
    // of the second record yields two empty fields.
    QTest::newRow("quoted fields") << QByteArray("a,\"b,\"\"c\"\"\r\nd\"\r\n,\r\n") << true
                                   << QList<QStringList> {{"a", "b,\"c\"\r\nd"}, {"", ""}};
    QTest::newRow("last record without CRLF") << QByteArray("a,b") << true << QList<QStringList> {{"a", "b"}};
    QTest::newRow("bare line feed") << QByteArray("a\nb\r\n") << false << QList<QStringList> {};
    QTest::newRow("quote in a plain field") << QByteArray("a\"b\r\n") << false << QList<QStringList> {};
    QTest::newRow("text after a closing quote") << QByteArray("\"a\"b\r\n") << false << QList<QStringList> {};
    QTest::newRow("unterminated quote") << QByteArray("\"a\r\n") << false << QList<QStringList> {};
    // The literal is in two pieces because a hex escape takes every hex digit after it: an "a"
    // directly behind \xBF would become part of the escape.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                   "a\r\n")
                                     << false << QList<QStringList> {};
}

void TestContactReaders::csv()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(QList<QStringList>, records);
    const CsvReader::Table table = CsvReader::parse(bytes);
    QCOMPARE(table.ok(), ok);
    if (ok)
        QCOMPARE(table.records, records);
}

QTEST_GUILESS_MAIN(TestContactReaders)
#include "tst_contactreaders.moc"
