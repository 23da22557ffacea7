/*
 * Runs the text, check-state, highlight, measuring and image helpers of KPMCommonFunction against
 * fixed inputs with Qt Test. A slot whose name ends in _data fills a table, and Qt Test then calls
 * the slot of the same name without the ending once per row, where QFETCH reads the columns.
 * initTestCase runs before the tests and installs French strings, on which the expected
 * translations rely. The search term is shared state inside KPMCommonFunction, so the highlight
 * tests set it before a call and empty it again afterwards.
 */
#include "TestItem.h"

#include "AppShared/KPMCommonFunction.h"

#include "Foundation/Localizable.h"

#include <QFont>
#include <QtTest>

// Qt Test finds the tests through the meta-object and runs the private slots in the order declared
// here. A table slot must keep the exact name of its test plus _data, or the test runs without its
// rows.
class TestCommonFunction : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void checkAllState_data();
    void checkAllState();
    void checkAllStateOtherKey();
    void notNullString_data();
    void notNullString();
    void notNullStringWithKey_data();
    void notNullStringWithKey();
    void filteredString_data();
    void filteredString();
    void valueStringForKey();
    void highlight_data();
    void highlight();
    void highlightParagraphAndHtml();
    void sizeWithFont();
    void compositeImage();
    void latinLetters_data();
    void latinLetters();

private:
    // Differs from the key "Unknown", so a test can tell a translated result from input that was
    // merely passed through.
    static const QString kTranslatedUnknown;
};

const QString TestCommonFunction::kTranslatedUnknown = QStringLiteral("Inconnu");

void TestCommonFunction::initTestCase()
{
    // These three keys are looked up by the helpers under test. "Favorites" is reached from the
    // input "BookmarksBar" and "ReadingList" from "com.apple.ReadingList".
    Localizable::setStringForTesting(QStringLiteral("Unknown"), kTranslatedUnknown);
    Localizable::setStringForTesting(QStringLiteral("Favorites"), QStringLiteral("Favoris"));
    Localizable::setStringForTesting(QStringLiteral("ReadingList"), QStringLiteral("Liste de lecture"));
}

void TestCommonFunction::checkAllState_data()
{
    QTest::addColumn<QList<int>>("states"); // 9: the item has no such property
    // The result is 1 when everything is selected, 0 when nothing is, and -1 for anything in
    // between.
    QTest::addColumn<qint64>("expected");
    QTest::newRow("empty") << QList<int> {} << qint64(0);
    QTest::newRow("all") << QList<int> {1, 1, 1} << qint64(1);
    QTest::newRow("none") << QList<int> {0, 0} << qint64(0);
    QTest::newRow("some") << QList<int> {1, 1, 0} << qint64(-1);
    // One entry that is itself mixed makes the whole result mixed, whatever stands before or after
    // it.
    QTest::newRow("mixed item ends walk") << QList<int> {1, -1, 1} << qint64(-1);
    QTest::newRow("mixed among none") << QList<int> {0, -1} << qint64(-1);
    // Just the value 1 counts as selected. Here 1 of 2 entries is selected, which gives -1.
    QTest::newRow("other value is unselected") << QList<int> {1, 2} << qint64(-1);
    // An entry without the property still counts towards the total. If it were skipped, the
    // remaining {1} would wrongly give 1.
    QTest::newRow("missing key never all") << QList<int> {1, 9} << qint64(-1);
    QTest::newRow("only missing") << QList<int> {9, 9} << qint64(0);
}

void TestCommonFunction::checkAllState()
{
    QFETCH(QList<int>, states);
    QFETCH(qint64, expected);
    QList<QVariant> values;
    for (int s : states)
        values.append(s == 9 ? QVariant() : QVariant(s));
    // The 9 of the table becomes an invalid QVariant in this list, which stands for a property
    // that is absent.
    QCOMPARE(KPMCommonFunction::updateCheckAllStateWithStates(values), expected);

    // The same through records read with a key: the flag of the record, or a
    // property the record may lack.
    IOSItemList items;
    for (int s : states) {
        QVariantMap values;
        // For a 9 the map stays empty, so the record really lacks "state" instead of holding an
        // odd value.
        if (s != 9)
            values.insert(QStringLiteral("state"), s);
        auto item = makeItem(QStringLiteral("x"), 0, values);
        // A flag cannot be absent, so the table's 9 must not reach it; 0 is the nearest
        // equivalent.
        item->setSelected(s == 9 ? 0 : s);
        items.append(item);
    }
    QCOMPARE(KPMCommonFunction::updateCheckAllStateWithStateArray(items, QStringLiteral("state")), expected);
}

void TestCommonFunction::checkAllStateOtherKey()
{
    // The default key is the records' own check flag.
    IOSItemList items {makeItem(QStringLiteral("a")), makeItem(QStringLiteral("b"))};
    // Fresh records start unselected, so the result goes from 0 of 2 (0) to 1 of 2 (-1) to 2 of 2
    // (1) as the flags are set below.
    QCOMPARE(KPMCommonFunction::updateCheckAllStateWithStateArray(items), qint64(0));
    items[0]->setSelected(1);
    QCOMPARE(KPMCommonFunction::updateCheckAllStateWithStateArray(items), qint64(-1));
    items[1]->setSelected(1);
    QCOMPARE(KPMCommonFunction::updateCheckAllStateWithStateArray(items), qint64(1));
}

void TestCommonFunction::notNullString_data()
{
    // This table covers the call without a key: text passes through, "Unknown" is translated, and
    // values that are not strings give an empty result.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing") << QVariant() << QString();
    // QVariant could convert 42 to "42", and the byte array below to "abc". The empty results show
    // that the stored type decides, not whether a conversion exists.
    QTest::newRow("number") << QVariant(42) << QString();
    QTest::newRow("bytes") << QVariant(QByteArray("abc")) << QString();
    QTest::newRow("text") << QVariant(QStringLiteral("Root")) << QStringLiteral("Root");
    QTest::newRow("unknown") << QVariant(QStringLiteral("Unknown")) << kTranslatedUnknown;
    // Blank text is left alone without a key; with the key "title" the same input is replaced, as
    // the next table shows.
    QTest::newRow("spaces kept") << QVariant(QStringLiteral("   ")) << QStringLiteral("   ");
}

void TestCommonFunction::notNullString()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(KPMCommonFunction::returnNotNullString(value), expected);
}

void TestCommonFunction::notNullStringWithKey_data()
{
    // The key changes the fallback. Under "title", a missing, empty, blank or non-text value
    // becomes the translated "Unknown", while under "name" blank text stays and a missing value
    // gives an empty string.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    // Both are invisible Unicode format characters, built from their code points so that they can
    // be seen in the source.
    const QString zwj = QString(QChar(0x200D));
    const QString rlm = QString(QChar(0x200F));
    QTest::newRow("spaces title") << QVariant(QStringLiteral("   ")) << QStringLiteral("title")
                                  << kTranslatedUnknown;
    QTest::newRow("spaces other key")
        << QVariant(QStringLiteral("   ")) << QStringLiteral("name") << QStringLiteral("   ");
    QTest::newRow("missing title") << QVariant() << QStringLiteral("title") << kTranslatedUnknown;
    QTest::newRow("empty title") << QVariant(QString()) << QStringLiteral("title") << kTranslatedUnknown;
    QTest::newRow("number title") << QVariant(3) << QStringLiteral("title") << kTranslatedUnknown;
    QTest::newRow("missing other") << QVariant() << QStringLiteral("name") << QString();
    // One mark sits between the letters and one at the end, so trimming the ends alone would not
    // give "AB".
    QTest::newRow("format chars") << QVariant(QStringLiteral("A") + zwj + QStringLiteral("B") + rlm)
                                  << QStringLiteral("name") << QStringLiteral("AB");
    // With a key, "Root" turns into "/"; the call without a key returned it unchanged.
    QTest::newRow("root") << QVariant(QStringLiteral("Root")) << QStringLiteral("title")
                          << QStringLiteral("/");
    QTest::newRow("bookmarks bar") << QVariant(QStringLiteral("BookmarksBar")) << QStringLiteral("title")
                                   << QStringLiteral("Favoris");
    QTest::newRow("reading list") << QVariant(QStringLiteral("com.apple.ReadingList"))
                                  << QStringLiteral("name") << QStringLiteral("Liste de lecture");
}

void TestCommonFunction::notNullStringWithKey()
{
    QFETCH(QVariant, value);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(KPMCommonFunction::returnNotNullString(value, key), expected);
}

void TestCommonFunction::filteredString_data()
{
    // The filtered form takes no key but applies the same name replacements. Unlike a "title"
    // lookup, it gives an empty string for missing or empty input.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing") << QVariant() << QString();
    QTest::newRow("empty") << QVariant(QString()) << QString();
    QTest::newRow("number") << QVariant(1.5) << QString();
    QTest::newRow("bookmarks bar") << QVariant(QStringLiteral("BookmarksBar")) << QStringLiteral("Favoris");
    QTest::newRow("root") << QVariant(QStringLiteral("Root")) << QStringLiteral("/");
    QTest::newRow("unknown") << QVariant(QStringLiteral("Unknown")) << kTranslatedUnknown;
    // An emoji outside the basic plane is kept whole; the format mark is gone.
    QTest::newRow("emoji and bom") << QVariant(QString::fromUtf8("\xEF\xBB\xBFhi \xF0\x9F\x98\x80"))
                                   << QString::fromUtf8("hi \xF0\x9F\x98\x80");
}

void TestCommonFunction::filteredString()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(KPMCommonFunction::returnNotNullFilteredString(value), expected);
}

void TestCommonFunction::valueStringForKey()
{
    // The two values reach the same translation by different routes: the name is the word
    // "Unknown" itself, and the title is blank.
    auto item = makeItem(QStringLiteral("Unknown"), 0, {{QStringLiteral("title"), QStringLiteral(" ")}});
    QCOMPARE(KPMCommonFunction::valueStringForKeyWithData(item, QStringLiteral("name")), kTranslatedUnknown);
    QCOMPARE(KPMCommonFunction::valueStringForKeyWithData(item, QStringLiteral("title")), kTranslatedUnknown);
    QCOMPARE(KPMCommonFunction::valueStringForKeyWithData(item, QStringLiteral("nothing")), QString());
    // The raw lookup reports absence as an invalid QVariant, both for an unknown key and for a
    // null item, where the string form above gives an empty string.
    QVERIFY(!KPMCommonFunction::valueForKeyWithData(item, QStringLiteral("nothing")).isValid());
    QVERIFY(!KPMCommonFunction::valueForKeyWithData(nullptr, QStringLiteral("name")).isValid());
}

void TestCommonFunction::highlight_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<QVariant>("text");
    // Start and length count QChars in the text as passed in, not in a lower-cased copy.
    QTest::addColumn<int>("start"); // -1: no highlight
    QTest::addColumn<int>("length");
    // "ab" also occurs at index 4, but the match at 1 is the first and the search stops there.
    QTest::newRow("first occurrence any case")
        << QStringLiteral("ab") << QVariant(QStringLiteral("xABxab")) << 1 << 2;
    QTest::newRow("upper term") << QStringLiteral("AB") << QVariant(QStringLiteral("xxab")) << 2 << 2;
    QTest::newRow("no term") << QString() << QVariant(QStringLiteral("xab")) << -1 << 0;
    QTest::newRow("not found") << QStringLiteral("zz") << QVariant(QStringLiteral("xab")) << -1 << 0;
    QTest::newRow("whole text") << QStringLiteral("xab") << QVariant(QStringLiteral("XAB")) << 0 << 3;
    // "İ" lower-cases to two characters; the range stays on the original text.
    QTest::newRow("dotted capital I")
        << QStringLiteral("stanbul") << QVariant(QStringLiteral("İstanbul")) << 1 << 7;
    // Each "İ" before the match would shift the start by one more: 10 in a lower-cased copy
    // against 7 in the original.
    QTest::newRow("after dotted capital I")
        << QStringLiteral("bul") << QVariant(QStringLiteral("İİİstanbul")) << 7 << 3;
}

void TestCommonFunction::highlight()
{
    QFETCH(QString, term);
    QFETCH(QVariant, text);
    QFETCH(int, start);
    QFETCH(int, length);
    // The term is emptied before the first check because a failing QCOMPARE leaves the function at
    // once, and a leftover term would then affect later tests.
    KPMCommonFunction::setSearchConditionString(term);
    const KPMAttributedString result = KPMCommonFunction::setupSearchConditionHighlight(text);
    KPMCommonFunction::setSearchConditionString(QString());
    // Highlighting adds ranges beside the text and never changes the text itself, with or without
    // a match.
    QCOMPARE(result.string, text.toString());
    if (start < 0) {
        QVERIFY(result.ranges.isEmpty());
        return;
    }
    QCOMPARE(result.ranges.size(), 1);
    QCOMPARE(result.ranges[0].start, start);
    QCOMPARE(result.ranges[0].length, length);
    QCOMPARE(result.ranges[0].format.background().color(), QColor(QStringLiteral("#FFBC55")));
}

void TestCommonFunction::highlightParagraphAndHtml()
{
    // The term contains a character that is special in HTML, so the match itself has to be escaped
    // inside the span.
    KPMCommonFunction::setSearchConditionString(QStringLiteral("<b"));
    const KPMAttributedString tail
        = KPMCommonFunction::setupSearchConditionHighlight(QVariant(QStringLiteral("a<b>c")), 4);
    QCOMPARE(tail.paragraph.lineBreakMode, quint64(4));
    // Texts are escaped in the rich-text form; only the highlight is markup.
    QCOMPARE(tail.toHtml(), QStringLiteral("a<span style=\"background-color:#ffbc55;\">&lt;b</span>&gt;c"));

    // A number is not converted to "7" here; it yields an empty string without ranges, although a
    // search term is set.
    const KPMAttributedString none = KPMCommonFunction::setupSearchConditionHighlight(QVariant(7));
    QVERIFY(none.isEmpty());
    QVERIFY(none.ranges.isEmpty());

    bool blockRan = false;
    // This overload passes the paragraph style to the callback and keeps its changes. "x" does not
    // contain the term, so the callback runs without a match too.
    const KPMAttributedString custom = KPMCommonFunction::setupSearchConditionHighlight(
        QVariant(QStringLiteral("x")), [&](KPMParagraphStyle &style) {
            blockRan = true;
            style.tailIndent = -10;
        });
    QVERIFY(blockRan);
    QCOMPARE(custom.paragraph.tailIndent, -10.0);
    // The term outlives the test, so it is emptied for those that follow.
    KPMCommonFunction::setSearchConditionString(QString());
}

void TestCommonFunction::sizeWithFont()
{
    // Metrics of the default font differ between machines, so the checks below compare sizes with
    // each other and expect no exact pixels.
    const QFont font;
    // Empty text measures as zero in both directions, not as one blank line with a height.
    QCOMPARE(KPMCommonFunction::sizeWithFont(font, QSizeF(200, 999999), QString()), QSizeF(0, 0));
    // The width of 10000 keeps the text on one line, and the height of 999999 is in effect no
    // limit.
    const QSizeF oneLine
        = KPMCommonFunction::sizeWithFont(font, QSizeF(10000, 999999), QStringLiteral("hello world"));
    QVERIFY(oneLine.width() > 0 && oneLine.height() > 0);
    // A narrow bound wraps the same text onto more lines.
    const QSizeF wrapped = KPMCommonFunction::sizeWithFont(
        font, QSizeF(oneLine.width() * 0.6, 999999), QStringLiteral("hello world"));
    QVERIFY(wrapped.height() > oneLine.height());
    // The small tolerance absorbs floating-point rounding of the 0.6 factor.
    QVERIFY(wrapped.width() <= oneLine.width() * 0.6 + 0.01);
}

void TestCommonFunction::compositeImage()
{
    QImage base(40, 20, QImage::Format_ARGB32);
    base.fill(Qt::blue);
    QImage overlay(10, 10, QImage::Format_ARGB32);
    overlay.fill(Qt::red);
    // The overlay is centred at its own size: x starts at (40 - 10) / 2 = 15 and y at (20 - 10) /
    // 2 = 5, so it covers x 15 to 24 and y 5 to 14.
    const QImage result = KPMCommonFunction::compositeImage(base, overlay);
    QCOMPARE(result.size(), base.size());
    QCOMPARE(QColor(result.pixel(0, 0)), QColor(Qt::blue));
    QCOMPARE(QColor(result.pixel(20, 10)), QColor(Qt::red));
    // This is the first overlay pixel; the two checks after it look just outside the left edge
    // (14) and the right edge (25), so a shift by one pixel fails.
    QCOMPARE(QColor(result.pixel(15, 5)), QColor(Qt::red));
    QCOMPARE(QColor(result.pixel(14, 10)), QColor(Qt::blue));
    QCOMPARE(QColor(result.pixel(25, 10)), QColor(Qt::blue));
}

void TestCommonFunction::latinLetters_data()
{
    // A single unaccented Latin letter anywhere is enough for true. Digits do not count, and
    // neither does "é", although it is a Latin letter.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("latin") << QStringLiteral("abc") << true;
    QTest::newRow("mixed arabic") << QString::fromUtf8("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 x") << true;
    QTest::newRow("arabic only") << QString::fromUtf8("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7") << false;
    QTest::newRow("digits") << QStringLiteral("123") << false;
    QTest::newRow("accented only") << QString::fromUtf8("\xC3\xA9") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestCommonFunction::latinLetters()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(KPMCommonFunction::isStringContainEnWith(text), expected);
}

int runCommonFunctionTests(int argc, char **argv)
{
    // qExec returns 0 when the tests pass and otherwise the number of failures, so the caller can
    // use the result as an exit status.
    TestCommonFunction test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_commonfunction.moc"
