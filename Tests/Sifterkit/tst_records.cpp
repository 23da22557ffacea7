/*
 * Checks the Sifterkit record classes and parsing helpers with Qt Test: values written through
 * setters must read back unchanged through the getters and, for selected fields, by name through
 * valueForKey. A slot ending in _data fills a table, and Qt Test runs the slot of the same base
 * name once per row, which takes its values with QFETCH. Much of the checking tells null texts
 * from empty ones, which QString's equality treats as the same. Tests build their own records and
 * share no members; the TZ variable and the local time cache are process-wide, so the date test
 * resets them before it compares.
 */
#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSCallHistoryItem.h"
#include "Sifterkit/IOSCompactText.h"
#include "Sifterkit/IOSContactItem.h"
#include "Sifterkit/IOSDataType.h"
#include "Sifterkit/IOSPhotoItem.h"
#include "Sifterkit/IOSWhatsappSingleItem.h"
#include "Sifterkit/private/MessagePartiesPool.h"
#include "Sifterkit/private/ParseUtil.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <cmath>

// Qt Test runs the private slots as tests, so a plain helper does not belong among them. The class
// has Q_OBJECT inside a .cpp file, which is why the moc output is included at the end.
class TestRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The bit column is the position of the one set bit, so the contact type is 1 << 10 and gives
    // 10. With no bit or several bits set there is no such position and -1 is expected.
    void dataTypeNames_data()
    {
        QTest::addColumn<quint64>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("bit");
        QTest::newRow("contact") << quint64(IOSDataTypeContact) << "Contact" << 10;
        QTest::newRow("sms") << quint64(IOSDataTypeSMS) << "SMS" << 19;
        QTest::newRow("calls") << quint64(IOSDataTypeCallHistory) << "CallHistory" << 11;
        QTest::newRow("icloud disk") << quint64(IOSDataTypeiCloudDisk) << "iCloudDisk" << 41;
        // The two functions answer independently: a single bit that no kind uses still has a
        // number, 37, but an empty name.
        QTest::newRow("bit without a kind") << (quint64(1) << 37) << "" << 37;
        QTest::newRow("two bits") << quint64(IOSDataTypeSMS | IOSDataTypeContact) << "" << -1;
        QTest::newRow("none") << quint64(0) << "" << -1;
    }
    void dataTypeNames()
    {
        QFETCH(quint64, type);
        QFETCH(QString, name);
        QFETCH(int, bit);
        QCOMPARE(IOSDataTypeName(type), name);
        QCOMPARE(IOSDataTypeBitNumber(type), bit);
    }

    // The fast formatter must agree with Qt's own local-time formatting,
    // across daylight-saving changes and before 1970.
    void displayDateMatchesLocalTime_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("utcSeconds");
        for (const QByteArray &zone : {QByteArrayLiteral("UTC"), QByteArrayLiteral("America/New_York"),
                 QByteArrayLiteral("Asia/Kolkata")}) {
            // 978307200 is 2001-01-01 00:00:00 UTC, which is 05:30:00 in Kolkata, so an offset
            // that is not a whole number of hours is covered too.
            QTest::newRow(QByteArray(zone + " 2001").constData()) << zone << qint64(978307200);
            // 400 days and one second before 1970 is 1968-11-26 23:59:59 UTC. The odd second makes
            // division by a day inexact, so rounding toward zero instead of down would give the
            // wrong day.
            QTest::newRow(QByteArray(zone + " before 1970").constData()) << zone << qint64(-86400 * 400 - 1);
            QTest::newRow(QByteArray(zone + " before spring change").constData())
                << zone << qint64(1678604399); // 2023-03-12 06:59:59 UTC
            // One second after the row above, New York jumps from 01:59:59 to 03:00:00, so an
            // offset remembered from the earlier second would be an hour off.
            QTest::newRow(QByteArray(zone + " after spring change").constData())
                << zone << qint64(1678604400);
            // 2023-11-05 06:00:00 UTC is the moment New York goes back from 02:00 to 01:00, so the
            // expected text there shows 01:00:00 for the second time that night.
            QTest::newRow(QByteArray(zone + " autumn change").constData()) << zone << qint64(1699164000);
            QTest::newRow(QByteArray(zone + " leap day").constData()) << zone << qint64(1709208000);
        }
    }
    void displayDateMatchesLocalTime()
    {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, utcSeconds);
        const QByteArray saved = qgetenv("TZ");
        qputenv("TZ", zone);
        // The cache may hold offsets of the previous zone, so it has to be dropped after TZ
        // changes and before any date is formatted.
        ParseUtil::resetLocalTimeCache();
        const QDateTime date = QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::UTC);
        // Both texts must be made while TZ still names the row's zone; they are plain strings and
        // can be compared after it is restored.
        const QString expected = date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QString actual = ParseUtil::displayDate(date);
        if (saved.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", saved);
        ParseUtil::resetLocalTimeCache();
        // QCOMPARE returns from the function when it fails, so it comes after the restore;
        // otherwise a failing row would leave its zone set for the tests that follow.
        QCOMPARE(actual, expected);
    }

    // Seconds are rounded before they are split, so 64.6 becomes 65 and reads 01:05. Hours appear
    // from 3600 on and are not padded: 36125 is 10 * 3600 + 2 * 60 + 5, giving 10:02:05. Negative
    // values and NaN read as zero.
    void displayDuration_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0.0 << "00:00";
        QTest::newRow("rounded") << 64.6 << "01:05";
        QTest::newRow("under an hour") << 3599.0 << "59:59";
        QTest::newRow("an hour") << 3600.0 << "1:00:00";
        QTest::newRow("many hours") << 36125.0 << "10:02:05";
        QTest::newRow("negative") << -5.0 << "00:00";
        QTest::newRow("not a number") << qQNaN() << "00:00";
    }
    void displayDuration()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(ParseUtil::displayDuration(seconds), text);
    }

    void valueForKey()
    {
        IOSPhotoItem photo;
        photo.setName(QStringLiteral("IMG_0001.JPG"));
        // A negative value shows that the sign survives the trip through the variant.
        photo.setIsDeleted(-1);
        QCOMPARE(photo.valueForKey(QStringLiteral("name")).toString(), QStringLiteral("IMG_0001.JPG"));
        QCOMPARE(photo.valueForKey(QStringLiteral("isDeleted")).toLongLong(), -1);
        // A property the record has but left empty is valid and empty; an unknown key is invalid.
        QVERIFY(photo.valueForKey(QStringLiteral("localPath")).isValid());
        QVERIFY(photo.valueForKey(QStringLiteral("localPath")).toString().isEmpty());
        QVERIFY(!photo.valueForKey(QStringLiteral("phoneNumber")).isValid());
        QCOMPARE(QString::fromLatin1(photo.className()), QStringLiteral("IOSPhotoItem"));

        IOSWhatsappSingleItem message;
        message.setNoticeType(21);
        message.setText(QStringLiteral("hi"));
        QCOMPARE(message.valueForKey(QStringLiteral("noticeType")).toInt(), 21);
        QCOMPARE(message.valueForKey(QStringLiteral("text")).toString(), QStringLiteral("hi"));
        // isKindOf accepts a base class of the record, while isMemberOf wants the exact class, so
        // the two differ for this derived message.
        QVERIFY(message.isKindOf<IOSBaseSingleItem>());
        QVERIFY(!message.isMemberOf<IOSBaseSingleItem>());
    }

    // Fields most records leave empty live in a side block made on the first
    // write: what was set reads back, null and empty texts stay apart, 0.0
    // and -0.0 too, and a field set back to its default reads as default.
    void rareFieldsReadBackAsSet()
    {
        IOSContactItem contact;
        QVERIFY(contact.nickName().isNull());
        QVERIFY(contact.valueForKey(QStringLiteral("nickName")).isValid());
        // Writing null to a field that was never written must not turn it into an empty text.
        contact.setNickName(QString());
        QVERIFY(contact.nickName().isNull());
        // After this write the middle name is empty but not null, while the untouched nickname
        // must still report null.
        contact.setMiddle(QStringLiteral(""));
        QVERIFY(!contact.middle().isNull());
        QVERIFY(contact.middle().isEmpty());
        QVERIFY(contact.nickName().isNull());
        contact.setNickName(QStringLiteral("call back"));
        contact.setBirthdayType(3);
        QCOMPARE(contact.nickName(), QStringLiteral("call back"));
        QCOMPARE(contact.valueForKey(QStringLiteral("nickName")).toString(), QStringLiteral("call back"));
        QCOMPARE(contact.birthdayType(), 3);
        // Other rare fields have been written by now, and one that was not must still read as its
        // default.
        QVERIFY(contact.department().isNull());
        contact.setNickName(QString());
        QVERIFY(contact.nickName().isNull());
        QVERIFY(contact.imInfos().isEmpty());
        IOSContactIMInfo im;
        im.setUsername(QStringLiteral("kim"));
        contact.appendImInfos(im);
        // One entry from the single append and two from the list make three, so both overloads add
        // to what is there and do not replace it.
        contact.appendImInfos(QList<IOSContactIMInfo> {im, im});
        QCOMPARE(contact.imInfos().size(), 3);
        QCOMPARE(contact.imInfos().constLast().username(), QStringLiteral("kim"));
        IOSContactItem other;
        // Appending nothing must leave the list empty.
        other.appendUrlInfos(QList<IOSContactUrlInfo> {});
        QVERIFY(other.urlInfos().isEmpty());

        IOSPhotoItem photo;
        // -0.0 == 0.0 is true, so a setter that recognises the default with == alone would lose
        // the sign. signbit is used because an ordinary comparison cannot see the difference.
        photo.setDuration(-0.0);
        QVERIFY(std::signbit(photo.duration()));
        IOSPhotoItem video;
        video.setDuration(2.5);
        // Going back to the default must overwrite the 2.5 stored before; skipping the write
        // because 0.0 is the default would leave the old duration.
        video.setDuration(0.0);
        QCOMPARE(video.duration(), 0.0);
        QVERIFY(!std::signbit(video.duration()));

        IOSCallHistoryItem call;
        QVERIFY(call.location().isNull());
        call.setBelong(QStringLiteral("SIM 2"));
        QCOMPARE(call.valueForKey(QStringLiteral("belong")).toString(), QStringLiteral("SIM 2"));
        QVERIFY(call.location().isNull());
    }

    // A call's shown texts are made from its values once the reader asks
    // for it, and follow them; a text set is kept as set, the others are
    // still made.
    void callTextsMadeWhenRead()
    {
        IOSCallHistoryItem call;
        call.setDate(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC));
        // 3725 seconds are 1 * 3600 + 2 * 60 + 5, hence the 1:02:05 expected below.
        call.setDuration(3725);
        call.setType(3);
        // Although the values are set, the texts stay null until showTextsOnRead is called.
        QVERIFY(call.strDate().isNull());
        QVERIFY(call.strType().isNull());
        call.showTextsOnRead();
        QCOMPARE(call.strDate(), ParseUtil::displayDate(call.date()));
        QCOMPARE(call.valueForKey(QStringLiteral("strDuration")).toString(), QStringLiteral("1:02:05"));
        QCOMPARE(call.valueForKey(QStringLiteral("strType")).toString(), QStringLiteral("Missed"));
        // The type changes after a text was already read, so a text made once and kept would still
        // say Missed.
        call.setType(2);
        QCOMPARE(call.strType(), QStringLiteral("Outgoing"));
        // From here the type text is fixed: the next setType must not change it, while the
        // duration text is still made from its value.
        call.setStrType(QStringLiteral("Cancelled"));
        call.setType(1);
        QCOMPARE(call.strType(), QStringLiteral("Cancelled"));
        QCOMPARE(call.strDuration(), QStringLiteral("1:02:05"));
        // A null text counts as set, so the date text is not made from the date again.
        call.setStrDate(QString());
        QVERIFY(call.strDate().isNull());
    }

    // Message bodies are kept compact (one byte a character where they fit,
    // else UTF-8 or UTF-16): every text reads back exactly as set, null and
    // empty apart, copies and moves keep it, a new text replaces the old.
    void messageTextReadsBackAsSet_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("null") << QString();
        QTest::newRow("empty") << QStringLiteral("");
        QTest::newRow("ascii") << QStringLiteral("See you at 6, bring the keys");
        QTest::newRow("latin-1") << QStringLiteral("Caf\u00e9 cr\u00e8me \u00a3 5");
        QTest::newRow("emoji") << QStringLiteral("On my way \U0001F697\U0001F4A8 ok");
        // Seven characters take 21 bytes in UTF-8 but 14 in UTF-16, so the size bound checked at
        // the end, 4 + 14, rules UTF-8 out here.
        QTest::newRow("cjk") << QStringLiteral("\u4eca\u5929\u665a\u4e0a\u89c1\u9762\u5427");
        // The length is given explicitly because a search for the terminator would stop after the
        // first character.
        QTest::newRow("nul inside") << QStringView(u"a\0b", 3).toString();
        // An unpaired surrogate has no valid UTF-8 form and would come back as a replacement
        // character, so this text needs UTF-16.
        QTest::newRow("lone surrogate") << QStringView(u"x\xd800y", 3).toString();
        // 70000 characters is more than a 16-bit length can count.
        QTest::newRow("long") << QString(70000, QChar(0x416));
    }
    void messageTextReadsBackAsSet()
    {
        QFETCH(QString, text);
        IOSBaseSingleItem message;
        QVERIFY(message.text().isNull());
        // A first text is stored so that the row's text, null included, has to replace something.
        message.setText(QStringLiteral("before"));
        message.setText(text);
        const QString read = message.text();
        // Null and empty compare equal as QStrings, so nullness is checked on its own.
        QCOMPARE(read.isNull(), text.isNull());
        QCOMPARE(read.isEmpty(), text.isEmpty());
        QCOMPARE(read.size(), text.size());
        QVERIFY(read == text);
        QCOMPARE(message.valueForKey(QStringLiteral("text")).toString(), text);

        IOSCompactText kept(text);
        IOSCompactText copy(kept);
        IOSCompactText assigned;
        assigned = copy;
        IOSCompactText moved(std::move(copy));
        // Moving must empty the source, and the loop below checks that the new holder has the
        // text.
        QVERIFY(copy.isNull());
        // The original is checked along with the copies, since copying and moving must not disturb
        // it.
        for (const IOSCompactText *each : {&kept, &assigned, &moved}) {
            QCOMPARE(each->isNull(), text.isNull());
            QVERIFY(each->toString() == text);
            QCOMPARE(each->toString().isNull(), text.isNull());
        }
        // One byte a character where every character fits in one.
        bool latin1 = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x100; });
        // Four bytes are held besides the characters: the 28 characters of the ascii row take 32.
        // Null and empty texts are left out, as this exact sum is not required of them.
        if (latin1 && !text.isEmpty())
            QCOMPARE(kept.heldBytes(), qsizetype(4) + text.size());
        QVERIFY(kept.heldBytes() <= qsizetype(4) + 2 * text.size());
    }

    // A message's send date as shown: made from sendDate when read, or the
    // text set, or a maker's; each replaces the one before.
    void sendDateText()
    {
        IOSWhatsappSingleItem message;
        QVERIFY(message.strSendDate().isNull());
        const QDateTime date = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        message.setSendDate(date);
        message.showSendDateOnRead();
        QCOMPARE(message.strSendDate(), ParseUtil::displayDate(date));
        QCOMPARE(message.valueForKey(QStringLiteral("strSendDate")).toString(), ParseUtil::displayDate(date));
        // The date moves by a minute after the text was read, and the text must follow it.
        message.setSendDate(date.addSecs(60));
        QCOMPARE(message.strSendDate(), ParseUtil::displayDate(date.addSecs(60)));
        message.setStrSendDate(QStringLiteral("2024-03-01 10:00:00"));
        QCOMPARE(message.strSendDate(), QStringLiteral("2024-03-01 10:00:00"));
        message.setStrSendDateMaker([] { return QStringLiteral("made"); });
        QCOMPARE(message.strSendDate(), QStringLiteral("made"));
        // An empty text replaces the maker as well and stays distinct from null; falling back to
        // the maker or the date would be wrong here.
        message.setStrSendDate(QStringLiteral(""));
        QVERIFY(!message.strSendDate().isNull());
        QVERIFY(message.strSendDate().isEmpty());
        // This drops the set text again, and the date used is the later one set above.
        message.showSendDateOnRead();
        QCOMPARE(message.strSendDate(), ParseUtil::displayDate(date.addSecs(60)));

        // Notice key and attachments: absent until set, read back when set.
        QVERIFY(message.strNotice().isNull());
        QVERIFY(!message.attachment());
        auto attachment = std::make_shared<IOSChatAttachmentItem>();
        message.setAttachment(attachment);
        // The same object goes in through both setters, and the list must still count it once.
        message.appendAttachments(attachment);
        message.setStrNotice(QStringLiteral("WhatsAppNotice21"));
        QCOMPARE(message.attachment(), attachment);
        QCOMPARE(message.attachments().size(), 1);
        QCOMPARE(
            message.valueForKey(QStringLiteral("strNotice")).toString(), QStringLiteral("WhatsAppNotice21"));
    }

    // The texts a message shares with its conversation: read back as set
    // through one block, null and empty apart; a setter on one message of a
    // shared block gives that message its own copy and leaves the others.
    void messagePartiesCopiedOnWrite()
    {
        const QStringList keys {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("service"),
            QStringLiteral("belong"), QStringLiteral("sessionIdentifier")};
        IOSWhatsappSingleItem unset;
        for (const QString &key : keys) {
            // A message without parties still knows these keys, so the variant is valid and the
            // text in it null.
            QVERIFY(unset.valueForKey(key).isValid());
            QVERIFY(unset.valueForKey(key).toString().isNull());
        }
        unset.setService(QString());
        QVERIFY(unset.service().isNull());

        // The receiver is empty and the belong text null on purpose, so that copying the block can
        // be checked for keeping the two apart.
        const IOSMessagePartiesPtr block(new IOSMessageParties(QStringLiteral("Ann"), QStringLiteral(""),
            QStringLiteral("WhatsApp"), QString(), QStringLiteral("chat-1")));
        IOSWhatsappSingleItem first, second;
        IOSBaseSingleItem third;
        first.setParties(block);
        second.setParties(block);
        third.setParties(block);
        QCOMPARE(first.from(), QStringLiteral("Ann"));
        QVERIFY(!first.to().isNull());
        QVERIFY(first.to().isEmpty());
        QCOMPARE(first.service(), QStringLiteral("WhatsApp"));
        QVERIFY(first.belong().isNull());
        QCOMPARE(first.valueForKey(QStringLiteral("sessionIdentifier")).toString(), QStringLiteral("chat-1"));

        // The write must copy the other four texts along with the new receiver, while the second
        // message and the block itself keep the empty one.
        first.setTo(QStringLiteral("Bo"));
        QCOMPARE(first.to(), QStringLiteral("Bo"));
        QCOMPARE(first.from(), QStringLiteral("Ann"));
        QCOMPARE(first.sessionIdentifier(), QStringLiteral("chat-1"));
        QVERIFY(first.belong().isNull());
        QVERIFY(!second.to().isNull());
        QVERIFY(second.to().isEmpty());
        QVERIFY(block->to.isEmpty());
        // Comparing the pointers shows that the second message still shares the block and does not
        // merely hold equal texts.
        QCOMPARE(second.parties(), block);

        // Setting null is a real write too: it must detach this message and clear its sender, not
        // the third message's.
        second.setFrom(QString());
        QVERIFY(second.from().isNull());
        QCOMPARE(second.service(), QStringLiteral("WhatsApp"));
        QCOMPARE(third.from(), QStringLiteral("Ann"));

        // The first message now holds its block alone: later writes keep what it had.
        first.setBelong(QStringLiteral("SIM 1"));
        QCOMPARE(first.belong(), QStringLiteral("SIM 1"));
        QCOMPARE(first.to(), QStringLiteral("Bo"));
        QVERIFY(third.belong().isNull());
        QCOMPARE(third.to(), QStringLiteral(""));
    }

    // Each list holds sender, receiver, service, belong and session identifier, in the order
    // MessagePartiesPool::parties takes them.
    void messagePartiesPool_data()
    {
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<bool>("shared");
        const QStringList ann {QStringLiteral("Ann"), QString(), QStringLiteral("SMS"),
            QStringLiteral("+1555"), QStringLiteral("chat-1")};
        // Copies the base list and changes one position, so each row built from it differs in a
        // known text.
        auto with = [&](int index, const QString &text) {
            QStringList texts = ann;
            texts[index] = text;
            return texts;
        };
        // Position 0 is rewritten with an equal text, so the match has to come from content.
        QTest::addRow("same texts") << ann << with(0, QStringLiteral("Ann")) << true;
        // QStringList(5) is five null strings, which must share a block like any other texts.
        QTest::addRow("all null") << QStringList(5) << QStringList(5) << true;
        QTest::addRow("other sender") << ann << with(0, QStringLiteral("Bo")) << false;
        QTest::addRow("empty receiver, null receiver") << with(1, QStringLiteral("")) << ann << false;
        QTest::addRow("other service") << ann << with(2, QStringLiteral("iMessage")) << false;
        QTest::addRow("empty SIM, null SIM") << with(3, QStringLiteral("")) << with(3, QString()) << false;
        QTest::addRow("other conversation") << ann << with(4, QStringLiteral("chat-2")) << false;
    }

    // Messages with the same five texts get the same block, with those texts;
    // any other text, or a null text for an empty one, gets another block.
    void messagePartiesPool()
    {
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(bool, shared);
        MessagePartiesPool pool;
        auto ask
            = [&](const QStringList &t) { return pool.parties(t.at(0), t.at(1), t.at(2), t.at(3), t.at(4)); };
        const IOSMessagePartiesPtr a = ask(first);
        // An unrelated request in between means that remembering just the last block would not be
        // enough to pass.
        ask({QStringLiteral("someone else"), {}, {}, {}, {}});
        const IOSMessagePartiesPtr b = ask(second);
        QCOMPARE(a == b, shared);
        // The first block must still be found after the other requests.
        QCOMPARE(ask(first), a);
        for (const auto &[block, texts] : {std::pair {a, first}, std::pair {b, second}}) {
            const QStringList got {
                block->from, block->to, block->service, block->belong, block->sessionIdentifier};
            QCOMPARE(got, texts);
            // The list comparison above takes null and empty as equal, so nullness is compared
            // text by text.
            for (int i = 0; i < 5; ++i)
                QCOMPARE(got.at(i).isNull(), texts.at(i).isNull());
        }
    }

    void contactPictureDecodedOnDemand()
    {
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        {
            // The buffer writes into png and is closed at the end of this scope, before the bytes
            // are used.
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
        }
        IOSContactItem contact;
        QVERIFY(contact.image().isNull());
        contact.setImageData(png);
        QCOMPARE(contact.image().size(), QSize(4, 3));
        // Bytes that do not decode give a null image, and the picture decoded before must not
        // linger.
        contact.setImageData(QByteArrayLiteral("not a picture"));
        QVERIFY(contact.image().isNull());
    }
};

// Returns what qExec returns, which is 0 when every test passed.
int runRecordTests(int argc, char **argv)
{
    TestRecords test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_records.moc"
