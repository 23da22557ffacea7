// The chat page writer: pages are read back with an HTML parser and checked
// for texts (present and escaped), the deleted look, the element and file of
// each attachment kind, links into the media folder, hostile attachment names,
// cancelling and the account layout.

#include "ChatFixture.h"
#include "ExportCheck.h"

#include "DataManager/MessagesRecvToHtmlObj.h"

#include "Sifterkit/IOSDataType.h"
#include "Sifterkit/IOSWhatsappSingleItem.h"
#include "Foundation/Localizable.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace ChatFixture;

namespace {

// Fits IOSDataTypeSMS, the default type of write(). A test that writes another type has to pass
// that type's title to pagePath().
const QString kTitle = QStringLiteral("Messages");

// The title names both the folder and the page: "Messages" gives root/Messages/HTML/Messages.html.
QString pagePath(const QString &root, const QString &title = kTitle)
{
    return root + "/" + title + "/HTML/" + title + ".html";
}

// The media folder lies beside the page, which is why references on the page start with "media/".
QString mediaPath(const QString &root, const QString &title = kTitle)
{
    return root + "/" + title + "/HTML/media";
}

// Pictures that belong to the writer itself. Tests use the set to tell them from copied
// attachments and from images that a message text managed to bring in.
const QSet<QString> &iconNames()
{
    static const QSet<QString> names = {"red_packet.png", "money_transfer.png", "location.png",
        "pic_Talk_self.png", "pic_Talk.png", "pic_txt.png", "message_Dphoto.png", "video_call.png",
        "user.png", "preview_video.png", "play_pre.png"};
    return names;
}

// The file a media reference names, percent-decoded.
QString fileOf(const QString &htmlFolder, const QString &ref)
{
    // Decoding comes before the path is built, because a name like "100%#?.txt" can only stand
    // percent-encoded in a link.
    return QDir(htmlFolder).filePath(QUrl::fromPercentEncoding(ref.toUtf8()));
}

// The result starts at 99, a value no test expects, so a writer that never sets it fails the
// comparison. The tests expect 2 for a finished page, 1 after a cancel and 0 when no page was
// written.
quint64 write(const IOSItemList &items, const QString &root, IOSDataType type = IOSDataTypeSMS,
    const IOSDataOperation::ProgressHandler &progress = {})
{
    quint64 result = 99;
    MessagesRecvToHtmlObj::recoverData(items, root, type, progress, result);
    return result;
}

} // namespace

// Each test that writes a page does so in a temporary folder of its own, so no test depends on the
// files of another or on the order they run in.
class TestChatPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textsAreEscapedAndStateColoured();
    void lineBreaksKept();
    void noticesReadAsOnScreen();
    void placeholdersAreBrowserImages();
    void failedSendLayout();
    void textAndSeveralAttachments();
    // Qt Test calls the _data slot first and then runs attachmentKinds() once for each row it
    // added.
    void attachmentKinds_data();
    void attachmentKinds();
    void pictureNames();
    void hostileAttachmentNames();
    void cancelLeavesClosedPage();
    void accountPages();
    void nothingToWrite();
    void pageThatCannotBeWritten();
};

// The name holds angle brackets, so finding the whole sentence as parsed text also shows that the
// name was escaped. A "%@" left anywhere on the page would mean the placeholder was not filled.
void TestChatPages::noticesReadAsOnScreen()
{
    // A group event names who did it where the language's text has a place
    // for the name, on the page as on screen.
    Localizable::setStringForTesting(
        QStringLiteral("TestGroupJoined"), QStringLiteral("%@ joined the group"));
    // The notice text is given as a key, which the writer has to look up before it can put the
    // name in.
    auto joined = std::make_shared<IOSWhatsappSingleItem>();
    joined->setIsNotice(true);
    joined->setNoticeType(21);
    joined->setStrNotice(QStringLiteral("TestGroupJoined"));
    joined->setFrom(QStringLiteral("Ann <Lee>"));
    joined->setIsReceived(true);
    QTemporaryDir tmp;
    QVERIFY(write({session(QStringLiteral("Trip"), {joined}, false)}, tmp.path(), IOSDataTypeWhatsApp) > 0);
    const QString title = MessagesRecvToHtmlObj::titleForType(IOSDataTypeWhatsApp);
    const auto page = ExportCheck::Page::parseFile(pagePath(tmp.path(), title));
    QVERIFY2(page.ok(), qPrintable(pagePath(tmp.path(), title)));
    QCOMPARE(page.elementsWithText("font", QStringLiteral("Ann <Lee> joined the group")).size(), 1);
    QVERIFY(!page.text().contains(QStringLiteral("%@")));
}

// The raw page is compared because parsed text would no longer show the breaks and entities. CR LF
// must give one break, not two, and an unescaped "<line>" would turn up as an element named
// "line".
void TestChatPages::lineBreaksKept()
{
    // Message texts as the message database stores them: LF, CR LF and CR.
    QTemporaryDir tmp;
    auto s = session("Ann", {message("first line\nsecond <line>\r\nthird\rfourth", true, false)});
    QCOMPARE(write({s}, tmp.path()), quint64(2));
    const auto page = ExportCheck::Page::parseFile(pagePath(tmp.path()));
    QVERIFY(page.ok());
    QVERIFY(page.raw().contains("first line<br />second &lt;line&gt;<br />third<br />fourth"));
    QVERIFY(page.elements("line").isEmpty());
}

void TestChatPages::placeholdersAreBrowserImages()
{
    // Every picture a page may show is PNG or SVG: browsers show no TIFF.
    for (const QString &folder :
        {QStringLiteral(":/Images/ChatExport"), QStringLiteral(":/Images/PimExport")}) {
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            QImageReader reader(folder + QLatin1Char('/') + name);
            // The format is the one the image reader recognises, not the file's extension. JPEG
            // passes as well; a picture that cannot be recognised has an empty format and fails.
            const QByteArray format = reader.format();
            QVERIFY2(format == "png" || format == "svg" || format == "jpeg", qPrintable(name + " " + format));
        }
    }
    // An empty or missing folder would give the loop above nothing to check. This named file makes
    // sure that the ChatExport pictures are really there.
    QCOMPARE(
        QImageReader(QStringLiteral(":/Images/ChatExport/message_Dphoto.png")).format(), QByteArray("png"));
}

// The texts contain markup that would become elements if it were not escaped. The test looks for
// such elements, and then for the same texts coming back unchanged from the parser, so both a
// missing and a double escape are noticed.
void TestChatPages::textsAreEscapedAndStateColoured()
{
    QTemporaryDir tmp;
    const QString hostile = "<b>bold</b> & \"quoted\" 'single' <img src=x onerror=alert(1)>";
    // Deleted message in a deleted session; keptMsg in the same session is not deleted, so the
    // colours of the session and of its messages can be told apart.
    auto deletedMsg = message("gone <i>for</i> good", true, true);
    auto keptMsg = message(hostile, true, false);
    auto s = session("Ann & <Bob>", {keptMsg, deletedMsg}, true);
    auto sent = message("plain reply", false);
    sent->setIsiMessage(true);
    auto other = session(QString(), {sent});
    // With an empty name the heading falls back to this identifier, which therefore needs escaping
    // too.
    other->setIdentifier("+44 <id>");
    QCOMPARE(write({s, other}, tmp.path()), quint64(2));

    const auto page = ExportCheck::Page::parseFile(pagePath(tmp.path()));
    QVERIFY(page.ok());
    QVERIFY2(page.isClosed(), qPrintable(page.errors().join('\n')));
    for (const char *tag : {"b", "i", "img"}) {
        // For "b" and "i" the check below fails on the first element found, since its first
        // condition holds for "img" only. For "img", mid(6) cuts off "media/" and leaves the
        // icon's name.
        const auto found = page.elements(tag);
        // Only the writer's own pictures may be images.
        for (const auto &e : found)
            QVERIFY2(QString(tag) == "img" && iconNames().contains(e.attributes.value("src").mid(6)), tag);
    }
    // The session is deleted: heading and dot line in the deleted colour ...
    const auto heading = page.elementsWithText("font", "TO: Ann & <Bob>");
    QCOMPARE(heading.size(), 1);
    QCOMPARE(heading.first().attributes.value("color"), QStringLiteral("#F82400"));
    // The dot line is a run of 105 middle dots (U+00B7), searched for as one complete text.
    QCOMPARE(page.elementsWithText("font", QString(105, QChar(0x00B7))).first().attributes.value("color"),
        QStringLiteral("#F82400"));
    // ... its existing message in the normal colour, its deleted one in red.
    const auto kept = page.elementsWithText("font", hostile);
    // Exactly one match with the full text: nothing was dropped or changed by escaping and
    // parsing.
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().attributes.value("color"), QStringLiteral("#2b2b2c"));
    QCOMPARE(kept.first().ancestorAttributes.first().value("class"), QStringLiteral("triangle-isosceles"));
    QCOMPARE(page.elementsWithText("font", "gone <i>for</i> good").first().attributes.value("color"),
        QStringLiteral("#F82400"));
    // A session without a name is headed by its identifier; a sent iMessage
    // takes the blue bubble.
    QCOMPARE(page.elementsWithText("font", "TO: +44 <id>").size(), 1);
    const auto reply = page.elementsWithText("p", "plain reply");
    QCOMPARE(reply.size(), 1);
    QCOMPARE(reply.first().attributes.value("class"), QStringLiteral("triangle-isosceles3"));
    QVERIFY(page.missingReferences().isEmpty());
    // One rule for each of the two sessions.
    QCOMPARE(page.elements("hr").size(), 2);
}

// Checks the failed mark and the order of a message's parts: heading, date, bubble, mark and
// closing rule. The index of an element gives its place on the page, so comparing indexes is
// enough.
void TestChatPages::failedSendLayout()
{
    QTemporaryDir tmp;
    auto m = message("did not go", false);
    m->setIsSendSuccess(false);
    QCOMPARE(write({session("Carl", {m})}, tmp.path()), quint64(2));
    const auto page = ExportCheck::Page::parseFile(pagePath(tmp.path()));
    QVERIFY(page.isClosed());
    const auto body = page.elementsWithText("p", "did not go").first();
    // The bubble stands left while the mark below stands right, so the two alignments are checked
    // separately.
    QCOMPARE(body.attributes.value("align"), QStringLiteral("left"));
    QCOMPARE(body.attributes.value("class"), QStringLiteral("triangle-isosceles2"));
    const auto failed = page.elementsWithText("p", QStringLiteral("Not Delivered"));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().attributes.value("align"), QStringLiteral("right"));
    const auto date = page.elementsWithText("p", "2024-03-01 10:00:00").first();
    const auto heading = page.elementsWithText("p", "TO: Carl").first();
    const auto rule = page.elements("hr").first();
    QVERIFY(heading.index < date.index);
    QVERIFY(date.index < body.index);
    QVERIFY(body.index < failed.first().index);
    QVERIFY(failed.first().index < rule.index);
    // Received messages never carry the failed mark.
    QTemporaryDir tmp2;
    // Same failed state, but on a received message: the mark has to depend on the direction as
    // well as on the send state.
    auto in = message("incoming");
    in->setIsSendSuccess(false);
    write({session("Dee", {in})}, tmp2.path());
    QVERIFY(
        !ExportCheck::Page::parseFile(pagePath(tmp2.path())).containsText(QStringLiteral("Not Delivered")));
}

// A message with a text and several attachments: every file is copied and
// shown, in order, and the text follows them.
void TestChatPages::textAndSeveralAttachments()
{
    QTemporaryDir tmp;
    IOSItemList parts;
    // Every picture has its own content, "PIC1" to "PIC8", so both a swapped order and a file
    // copied twice show up below.
    for (int i = 1; i <= 8; ++i) {
        const QString local = writeFile(
            tmp.filePath(QStringLiteral("src/%1.jpeg").arg(i)), QByteArray("PIC") + QByteArray::number(i));
        parts.append(attachment(1, QStringLiteral("IMG_%1.jpeg").arg(i), local));
    }
    parts.append(attachment(4, QStringLiteral("notes.pdf"), writeFile(tmp.filePath("src/notes.pdf"), "PDF")));
    // The first picture is set as the single attachment and is also part of the list. The count of
    // eight pictures further down shows that it is not written twice.
    auto m = attachmentMessage(item_cast<IOSChatAttachmentItem>(parts.constFirst()));
    m->setAttachments(parts);
    m->setText(QStringLiteral("Holiday pictures"));

    const QString out = tmp.filePath("export");
    QCOMPARE(write({session("Eve", {m})}, out), quint64(2));
    const auto page = ExportCheck::Page::parseFile(pagePath(out));
    QVERIFY(page.isClosed());
    QVERIFY2(page.missingReferences().isEmpty(), qPrintable(page.missingReferences().join(' ')));
    const QString htmlFolder = QFileInfo(pagePath(out)).absolutePath();
    QStringList pictures;
    for (const auto &img : page.elements("img")) {
        const QString src = img.attributes.value("src");
        // Leaves out the writer's own icons, such as the one shown for the PDF, so that only
        // copied pictures are counted.
        if (!iconNames().contains(QFileInfo(src).fileName()))
            pictures << src;
    }
    // The count has to be right before the loop reads eight entries by index.
    QCOMPARE(pictures.size(), 8);
    for (int i = 0; i < 8; ++i)
        QCOMPARE(readFile(fileOf(htmlFolder, pictures.at(i))), QByteArray("PIC") + QByteArray::number(i + 1));
    QCOMPARE(readFile(mediaPath(out) + "/notes.pdf"), QByteArray("PDF"));
    const auto file = page.elementsWithText("font", "notes.pdf");
    const auto text = page.elementsWithText("p", "Holiday pictures");
    QCOMPARE(text.size(), 1);
    QCOMPARE(file.size(), 1);
    // The PDF is the last attachment, so a text behind its name is behind all of them.
    QVERIFY(file.first().index < text.first().index);
}

void TestChatPages::attachmentKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("received");
    QTest::addColumn<bool>("withLocal");
    QTest::addColumn<bool>("withThumb");
    QTest::addColumn<QString>("name");
    // Expected src and href values in page order; "@local" and "@thumb" stand
    // for a copy of the attachment's file or thumbnail in the media folder.
    QTest::addColumn<QStringList>("srcs");
    QTest::addColumn<QStringList>("hrefs");
    QTest::addColumn<QStringList>("texts");
    // The file of the attachment is copied into the media folder.
    QTest::addColumn<bool>("copied");

    // An empty list in srcs or hrefs is a real expectation, as the counts are compared and any
    // extra reference fails. In texts it checks nothing.
    const QStringList none;
    QTest::newRow("picture") << 1 << true << true << true << "photo.jpg" << QStringList {"@local"}
                             << QStringList {"@local"} << none << true;
    // With the attachment's file missing, the thumbnail serves as both picture and link target.
    // "copied" is false because it asks for the attachment's own file only.
    QTest::newRow("picture, thumbnail only")
        << 7 << true << false << true << "photo.jpg" << QStringList {"@thumb"} << QStringList {"@thumb"}
        << none << false;
    // Even without any file the link stays valid: it leads to the placeholder picture.
    QTest::newRow("picture, no file")
        << 1 << false << false << false << "photo.jpg" << QStringList {"message_Dphoto.png"}
        << QStringList {"message_Dphoto.png"} << none << false;
    // The thumbnail is the still picture with the play symbol after it, and the link leads to the
    // video. The next two rows take away the video and then the thumbnail, and the link falls back
    // with them.
    QTest::newRow("video") << 2 << true << true << true << "clip.mov"
                           << QStringList {"@thumb", "play_pre.png"} << QStringList {"@local"} << none
                           << true;
    QTest::newRow("video, thumbnail only")
        << 2 << true << false << true << "clip.mov" << QStringList {"@thumb", "play_pre.png"}
        << QStringList {"@thumb"} << none << false;
    QTest::newRow("video, no file") << 2 << false << false << false << "clip.mov"
                                    << QStringList {"preview_video.png", "play_pre.png"}
                                    << QStringList {"preview_video.png"} << none << false;
    // The direction selects the icon: pic_Talk.png for a received voice message, pic_Talk_self.png
    // for a sent one. The file is copied although nothing links to it.
    QTest::newRow("voice received") << 3 << true << true << false << "v.m4a" << QStringList {"pic_Talk.png"}
                                    << none << QStringList {"00:07"} << true;
    QTest::newRow("voice sent") << 3 << false << true << false << "v.m4a" << QStringList {"pic_Talk_self.png"}
                                << none << QStringList {"00:07"} << true;
    QTest::newRow("file") << 4 << true << true << false << "report <final>.pdf" << QStringList {"pic_txt.png"}
                          << none << QStringList {"report <final>.pdf", "12 KB"} << true;
    // Looks like kind 4, but with a link to the copied file.
    QTest::newRow("file with link") << 8 << true << true << false << "notes.txt"
                                    << QStringList {"pic_txt.png"} << QStringList {"@local"}
                                    << QStringList {"notes.txt", "12 KB"} << true;
    QTest::newRow("file with link, no file")
        << 8 << true << false << false << "notes.txt" << QStringList {"pic_txt.png"}
        << QStringList {"message_Dphoto.png"} << QStringList {"notes.txt"} << false;
    QTest::newRow("contact") << 9 << true << true << false << "card.vcf" << QStringList {"user.png"} << none
                             << QStringList {"Ann <Smith>"} << true;
    QTest::newRow("location") << 10 << false << false << false << "" << QStringList {"location.png"} << none
                              << QStringList {"Main St & 5th"} << false;
    QTest::newRow("call") << 11 << true << false << false << "" << none << none
                          << QStringList {"Duration 01:02"} << false;
    QTest::newRow("video call") << 12 << false << false << false << "" << QStringList {"video_call.png"}
                                << none << QStringList {"01:02"} << false;
    QTest::newRow("red packet") << 13 << true << false << false << "" << QStringList {"red_packet.png"}
                                << none << QStringList {"Best wishes", "8.88"} << false;
    QTest::newRow("money transfer") << 14 << false << false << false << ""
                                    << QStringList {"money_transfer.png"} << none
                                    << QStringList {"Best wishes", "8.88"} << false;
    // The page shows the placeholder although the file exists, and the file is copied all the
    // same.
    QTest::newRow("picture with caption")
        << 16 << true << true << false << "p.jpg" << QStringList {"message_Dphoto.png"} << none
        << QStringList {"look <here>"} << true;
    QTest::newRow("news") << 18 << true << false << false << "" << none << none
                          << QStringList {"Headline <1>", "Sub & title"} << false;
    // For this kind and for an unknown one nothing is shown, and the file is not copied even
    // though it exists.
    QTest::newRow("link kind has no body")
        << 6 << true << true << false << "x" << none << none << none << false;
    QTest::newRow("unknown kind") << 42 << true << true << false << "x" << none << none << none << false;
}

// Runs one row of the table. The attachment is given every detail record, whatever its kind, so
// the writer has to choose by kind and not by which details happen to be set.
void TestChatPages::attachmentKinds()
{
    QFETCH(int, kind);
    QFETCH(bool, received);
    QFETCH(bool, withLocal);
    QFETCH(bool, withThumb);
    QFETCH(QString, name);
    QFETCH(QStringList, srcs);
    QFETCH(QStringList, hrefs);
    QFETCH(QStringList, texts);
    QFETCH(bool, copied);

    QTemporaryDir tmp;
    const QString local = writeFile(tmp.filePath("src/local.bin"), "LOCAL");
    const QString thumb = writeFile(tmp.filePath("src/thumb.jpg"), "THUMB");
    // A missing file is given as a path that does not exist instead of an empty one, so the writer
    // has to look at the disk to notice.
    auto a = attachment(kind, name, withLocal ? local : tmp.filePath("src/missing"),
        withThumb ? thumb : tmp.filePath("src/missing-thumb"));
    a->setStrSize("12 KB");
    auto duration = std::make_shared<IOSChatDurationInfo>();
    duration->setStrDuration("00:07");
    a->setVoice(duration);
    auto call = std::make_shared<IOSChatDurationInfo>();
    call->setStrDuration("01:02");
    a->setCallDuration(call);
    auto contact = std::make_shared<IOSChatContactInfo>();
    contact->setName("Ann <Smith>");
    a->setContact(contact);
    auto location = std::make_shared<IOSChatLocationInfo>();
    location->setLocalInfo("Main St & 5th");
    a->setLocation(location);
    auto money = std::make_shared<IOSChatMoneyInfo>();
    money->setText("Best wishes");
    money->setMoney("8.88");
    a->setMoney(money);
    auto news = std::make_shared<IOSChatNewsInfo>();
    news->setTitle("Headline <1>");
    news->setSubtitle("Sub & title");
    a->setNews(news);
    auto m = attachmentMessage(a, received);
    // Only the captioned kind gets a text; for the others a text would add a part that the row
    // does not list.
    m->setText(kind == 16 ? "look <here>" : QString());

    const QString out = tmp.filePath("export");
    QCOMPARE(write({session("Eve", {m})}, out), quint64(2));
    const auto page = ExportCheck::Page::parseFile(pagePath(out));
    QVERIFY(page.ok());
    QVERIFY2(page.isClosed(), qPrintable(page.errors().join('\n')));
    QVERIFY2(page.missingReferences().isEmpty(), qPrintable(page.missingReferences().join(' ')));
    const QString htmlFolder = QFileInfo(pagePath(out)).absolutePath();

    // Compares references one by one, in page order. "@local" and "@thumb" are checked by the
    // content of the file they lead to, because the name in the media folder may differ; icons are
    // checked by name.
    auto check = [&](const QStringList &expected, const QStringList &actual) {
        QCOMPARE(actual.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QVERIFY2(actual.at(i).startsWith("media/"), qPrintable(actual.at(i)));
            const QString file = fileOf(htmlFolder, actual.at(i));
            if (expected.at(i) == "@local")
                QCOMPARE(readFile(file), QByteArray("LOCAL"));
            else if (expected.at(i) == "@thumb")
                QCOMPARE(readFile(file), QByteArray("THUMB"));
            else
                QCOMPARE(actual.at(i), "media/" + expected.at(i));
        }
    };
    QStringList actualSrcs, actualHrefs;
    // Goes through all elements and not only images and links, so an unexpected reference in any
    // other tag changes the count too.
    for (const auto &e : page.elements()) {
        if (e.attributes.contains("src"))
            actualSrcs << e.attributes.value("src");
        if (e.attributes.contains("href"))
            actualHrefs << e.attributes.value("href");
    }
    check(srcs, actualSrcs);
    // A failing QCOMPARE inside the lambda returns from the lambda only. Without this check the
    // test would run on after the failure.
    if (QTest::currentTestFailed())
        return;
    check(hrefs, actualHrefs);
    if (QTest::currentTestFailed())
        return;
    for (const QString &text : texts)
        QVERIFY2(page.containsText(text), qPrintable(text));

    // The copy is searched for by content, since the writer may have renamed it, and a copy must
    // be found even where no link leads to it.
    bool foundCopy = false;
    for (const QString &file : ExportCheck::filesBelow(mediaPath(out)))
        foundCopy = foundCopy || readFile(mediaPath(out) + "/" + file) == "LOCAL";
    QCOMPARE(foundCopy, copied);
    // Every picture of a bubble kind sits inside the message's bubble.
    if (kind == 1 || kind == 2 || kind == 4 || kind == 8 || kind == 16) {
        const auto img = page.elements("img").first();
        const int table = int(img.ancestors.indexOf("table"));
        // indexOf() gives -1 when there is no table around the picture, and at() must not be
        // called with that.
        QVERIFY(table >= 0);
        QCOMPARE(img.ancestorAttributes.at(table).value("class"),
            received ? QStringLiteral("triangle-isosceles") : QStringLiteral("triangle-isosceles2"));
    }
}

// Checks how names in the media folder are made. The three sources have different contents, so a
// picture that overwrote another one would be seen even if the names on the page were right.
void TestChatPages::pictureNames()
{
    QTemporaryDir tmp;
    const QString first = writeFile(tmp.filePath("src/a"), "one");
    const QString second = writeFile(tmp.filePath("src/b"), "two");
    const QString third = writeFile(tmp.filePath("src/c"), "three");
    auto m1 = attachmentMessage(attachment(1, "pic_0001", first));
    auto m2 = attachmentMessage(attachment(1, "pic_0001", second));
    auto m3 = attachmentMessage(attachment(7, "epic.pic", third));
    // The folder name contains ".pic" on purpose: replacing the extension in the whole path
    // instead of the file name would change it.
    const QString out = tmp.filePath("My.pictures");
    QCOMPARE(write({session("Fay", {m1, m2, m3})}, out), quint64(2));
    const auto page = ExportCheck::Page::parseFile(pagePath(out));
    QStringList srcs;
    for (const auto &img : page.elements("img"))
        srcs << img.attributes.value("src");
    // A name without extension gets ".png"; a second picture of that name takes
    // the next free name; only a final ".pic" becomes ".png"; the export
    // folder's own ".pic" is left alone.
    QCOMPARE(srcs, (QStringList {"media/pic_0001.png", "media/0_pic_0001.png", "media/epic.png"}));
    // The first picture keeps its content although the second asked for the same name and went to
    // 0_pic_0001.png.
    QCOMPARE(readFile(mediaPath(out) + "/pic_0001.png"), QByteArray("one"));
    QCOMPARE(readFile(mediaPath(out) + "/0_pic_0001.png"), QByteArray("two"));
    QCOMPARE(readFile(mediaPath(out) + "/epic.png"), QByteArray("three"));
}

void TestChatPages::hostileAttachmentNames()
{
    QTemporaryDir tmp;
    // Covers names that climb out of the folder, hold separators, repeat, consist of an extension
    // only, differ only in case, match the writer's icons or hold characters special in links. The
    // two names of 255 characters leave no room for a prefix like "0_" where a file name is
    // limited to 255 bytes.
    const QStringList names = {"../../x.png", "a/b.jpg", "a/b.jpg", ".pic", "x.pic", "X.PIC", "Case.txt",
        "case.TXT", QString(255, 'z'), QString(255, 'z'), "user.png", "play_pre.png", "100%#?.txt", "..",
        "/abs/path"};
    IOSItemList messages;
    // The sources are named by index, so only the attachment's name carries the difficult text,
    // and "content-" with the index ties each link to its message.
    for (int i = 0; i < names.size(); ++i) {
        const QString src
            = writeFile(tmp.filePath(QStringLiteral("src/%1").arg(i)), "content-" + QByteArray::number(i));
        messages << attachmentMessage(attachment(8, names.at(i), src));
    }
    // The export lies some levels below the temporary folder, so a file that climbs out by a few
    // levels still lands where the last check sees it.
    const QString out = tmp.filePath("a/b/export");
    QCOMPARE(write({session("Gil", messages)}, out), quint64(2));
    const auto page = ExportCheck::Page::parseFile(pagePath(out));
    QVERIFY(page.isClosed());
    QVERIFY2(page.missingReferences().isEmpty(), qPrintable(page.missingReferences().join(' ')));
    const QString htmlFolder = QFileInfo(pagePath(out)).absolutePath();
    QStringList links;
    for (const auto &a : page.elements("a"))
        links << a.attributes.value("href");
    // Repeated names must still give one link per message; the loop below also reads the links by
    // index.
    QCOMPARE(links.size(), names.size());
    // Each link leads to its own attachment's content: nothing was lost or
    // overwritten, not even an icon.
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(readFile(fileOf(htmlFolder, links.at(i))), "content-" + QByteArray::number(i));
    // Two attachments are named like these icons. The PNG signature shows that the icons were not
    // replaced by attachment content, which starts with "content-".
    QVERIFY(readFile(mediaPath(out) + "/user.png").startsWith("\x89PNG"));
    QVERIFY(readFile(mediaPath(out) + "/play_pre.png").startsWith("\x89PNG"));
    // On a file system that ignores case, "Case.txt" and "case.TXT" would be one file. The names
    // must therefore stay different after case folding, on every machine: a folded set smaller
    // than the file list means a clash.
    QSet<QString> folded;
    for (const QString &f : ExportCheck::filesBelow(mediaPath(out)))
        folded.insert(f.toCaseFolded());
    QCOMPARE(folded.size(), ExportCheck::filesBelow(mediaPath(out)).size());
    QStringList outside = ExportCheck::filesBelow(tmp.path());
    // What is left after removing the sources and the export itself was written outside the export
    // folder; the list has to be empty.
    outside.removeIf([](const QString &p) { return p.startsWith("src/") || p.startsWith("a/b/export/"); });
    QCOMPARE(outside, QStringList());
}

// A cancel must leave a page that is complete as HTML: the session already written stays, the
// later ones are absent, and all elements are closed.
void TestChatPages::cancelLeavesClosedPage()
{
    QTemporaryDir tmp;
    IOSItemList sessions {
        session("One", {message("m1")}), session("Two", {message("m2")}), session("Three", {message("m3")})};
    int calls = 0;
    const quint64 result = write(sessions, tmp.path(), IOSDataTypeWhatsApp, [&](qint64 amount, qint64 total) {
        ++calls;
        // True asks the writer to stop. It is returned only for amount 1 and total 0, so the
        // single call counted below also shows that the first report had these values.
        return amount == 1 && total == 0;
    });
    QCOMPARE(result, quint64(1));
    QCOMPARE(calls, 1);
    const auto page = ExportCheck::Page::parseFile(pagePath(tmp.path(), "WhatsApp Messages"));
    QVERIFY2(page.isClosed(), qPrintable(page.errors().join('\n')));
    QVERIFY(page.containsText("TO: One"));
    QVERIFY(!page.containsText("TO: Two"));
    QCOMPARE(page.elements("div").size(), 2);
}

// Accounts are written in the given order, each with its sessions below its own heading. The first
// part checks a complete run, the second a cancel.
void TestChatPages::accountPages()
{
    QTemporaryDir tmp;
    auto first = account("alice@example", {session("A1", {message("x1")}), session("A2", {message("x2")})});
    auto second = account("bob <b>", {session("B1", {message("y1")}), session("B2", {message("y2")})});
    QList<std::pair<qint64, qint64>> calls;
    QCOMPARE(write({first, second}, tmp.path(), IOSDataTypeWeChat,
                 [&](qint64 a, qint64 t) {
                     calls.append({a, t});
                     // False lets the writer go on.
                     return false;
                 }),
        quint64(2));
    // Two accounts with two sessions each give four reports, one per session. Each carries the
    // amount 1 and not a running sum.
    QCOMPARE(calls, (QList<std::pair<qint64, qint64>>(4, {1, 0})));
    const auto page = ExportCheck::Page::parseFile(pagePath(tmp.path(), "WeChat"));
    QVERIFY(page.isClosed());
    const auto heads = page.elementsWithText("p", "Account: bob <b>");
    QCOMPARE(heads.size(), 1);
    // "Account: alice@example" has to stand before "Account: bob <b>", and the last session of the
    // second account after it.
    QVERIFY(page.elementsWithText("p", "Account: alice@example").first().index < heads.first().index);
    QVERIFY(page.elementsWithText("p", "TO: B2").first().index > heads.first().index);

    // A cancel inside the first account: the second account is not started.
    QTemporaryDir tmp2;
    int n = 0;
    // Cancels at the first report, that is after session A1, so neither A2 nor anything of the
    // second account may appear.
    QCOMPARE(write({first, second}, tmp2.path(), IOSDataTypeKik, [&](qint64, qint64) { return ++n == 1; }),
        quint64(1));
    const auto cut = ExportCheck::Page::parseFile(pagePath(tmp2.path(), "Kik Messages"));
    QVERIFY(cut.isClosed());
    QVERIFY(cut.containsText("TO: A1"));
    QVERIFY(!cut.containsText("TO: A2"));
    QVERIFY(!cut.containsText("Account: bob"));
}

// An empty list is answered before anything touches the disk: the result is 0 and not even the
// export folder is made.
void TestChatPages::nothingToWrite()
{
    QTemporaryDir tmp;
    QCOMPARE(write({}, tmp.filePath("out")), quint64(0));
    QVERIFY(!QFileInfo::exists(tmp.filePath("out")));
}

void TestChatPages::pageThatCannotBeWritten()
{
    QTemporaryDir tmp;
    // The export folder is a file: nothing can be created below it.
    writeFile(tmp.filePath("out"), "x");
    // The failure is reported as 0, the same result as for an empty list, so a caller cannot tell
    // the two apart by the result alone.
    QCOMPARE(write({session("Hal", {message("m")})}, tmp.filePath("out")), quint64(0));
}

// The guiless main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestChatPages)
#include "tst_chatpages.moc"
