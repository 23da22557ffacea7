// Sizes and names of chat bubbles and rows: text and attachment bubbles of
// every kind, conversation names, notice texts and row heights.

#include "ChatFixture.h"

#include "ResultViews/KPMSizeManager.h"
#include "ResultViews/RWMessageListModel.h"
#include "ResultViews/RightMessageViewController.h"
#include "AppShared/FontManager.h"
#include "AppShared/KPMCommonFunction.h"

#include "Sifterkit/IOSLineSingleItem.h"
#include "Sifterkit/IOSViberSingleItem.h"
#include "AppKit/ImageStore.h"
#include "Foundation/Localizable.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace ChatFixture;

namespace {

// Rounds both sides up to whole points. The cast to float comes first, so a tiny excess from the
// layout doesn't cost a whole point: 100.00000001 becomes 100 as a float and stays 100, while
// 100.3 becomes 101.
QSizeF roundedUp(const QSizeF &size)
{
    return QSizeF(std::ceil(float(size.width())), std::ceil(float(size.height())));
}

// Measures with the application's own table font and text function, so the expected sizes follow
// whatever font the machine has instead of fixed numbers. The width is where lines wrap; 999999
// leaves the height practically unbounded.
QSizeF textSize(const QString &text, qreal width = 300)
{
    return KPMCommonFunction::sizeWithFont(FontManager::tableViewTextFont(), QSizeF(width, 999999), text);
}

QSizeF bubbleOf(const QString &text)
{
    return roundedUp(textSize(text) + QSizeF(20, 16));
}

// Holds what the size manager hands to its content block, so that a test can compare it after the
// call has returned.
struct Content
{
    QString title;
    QImage picture;
    QString text1;
    QString text2;
    // Tells a block that was never run, or run twice, from one run exactly once; the other fields
    // alone could not show a second call.
    int calls = 0;
};

// Runs the sizing with a block that copies its arguments into the caller's Content. The block
// keeps only a pointer, so the Content must live until the call returns.
QSizeF sizeWithContent(const IOSBaseItemPtr &attachment, Content *content)
{
    return KPMSizeManager::messageSubViewSizeWithItem(
        attachment,
        [content](const QString &title, const QImage &picture, const QString &text1, const QString &text2) {
            content->title = title;
            content->picture = picture;
            content->text1 = text1;
            content->text2 = text2;
            ++content->calls;
        },
        0);
}

// Makes an attachment with nothing but its kind set. The rows add details to it, and use it bare
// to check what a kind shows when its details are missing.
std::shared_ptr<IOSChatAttachmentItem> attachmentOf(int kind)
{
    auto a = std::make_shared<IOSChatAttachmentItem>();
    a->setType(kind);
    return a;
}

// The seconds and the text are set separately and nothing here makes them agree. That lets a row
// show which of the two a label is taken from.
std::shared_ptr<IOSChatDurationInfo> duration(float seconds, const QString &text)
{
    auto d = std::make_shared<IOSChatDurationInfo>();
    d->setDuration(seconds);
    d->setStrDuration(text);
    return d;
}

using Make = std::function<IOSBaseItemPtr()>;

// A JPEG APP1 segment holding only the EXIF orientation of a transformation
// (6 for a quarter turn clockwise).
QByteArray exifOrientation(int transformation)
{
    // Only a quarter turn clockwise is translated; another transformation is written as 1, the
    // upright orientation.
    const char orientation = transformation == int(QImageIOHandler::TransformationRotate90) ? 6 : 1;
    // The lengths are passed explicitly throughout, because a QByteArray made from a plain C
    // string would end at the first zero byte.
    QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08", 8); // big-endian, first directory at 8
    tiff += QByteArray("\x00\x01", 2); // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8); // Orientation, SHORT, count 1
    // The value field is four bytes wide and a SHORT fills only its first two, so the orientation
    // 6 is stored as 00 06 00 00.
    tiff += QByteArray("\x00", 1) + orientation + QByteArray("\x00\x00", 2);
    tiff += QByteArray("\x00\x00\x00\x00", 4); // no next directory
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    // A segment's length counts its own two bytes but not the marker before them. Here the payload
    // is 6 + 8 + 2 + 12 + 4 = 32 bytes, so the length is 34.
    const int length = int(payload.size()) + 2;
    // The length goes out high byte first, as JPEG requires whatever byte order the EXIF part
    // uses: 34 is written as 00 22.
    return QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
}

} // namespace

// Qt Test runs initTestCase once, then each test for the rows of the _data function of the same
// name. The rows mostly carry a Make function instead of a finished item, so the item is built
// inside the test that uses it. Expected text sizes come from the helpers above; fixed sizes are
// written out as numbers.
class TestChatSizing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Both settings are made through static functions and so are not tied to this test object.
        // They are set here so that the tests don't depend on what ran before in the same process.
        installImageSource();
        KPMCommonFunction::setSearchConditionString(QString());
    }

    void textBubble_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << QStringLiteral("hi");
        QTest::newRow("sentence") << QStringLiteral("See you at the station at eight, the north entrance.");
        QTest::newRow("two lines") << QStringLiteral("first line\nsecond line");
        // Sixty words make 299 characters once the last space is trimmed, far more than one line
        // of 300 points holds.
        QTest::newRow("wraps") << QStringLiteral("word ").repeated(60).trimmed();
    }
    void textBubble()
    {
        QFETCH(QString, text);
        // Without the bubble flag the rounded text size; with it 20 × 16 more.
        QCOMPARE(KPMSizeManager::messageContentSize(text, false, 0), roundedUp(textSize(text)));
        QCOMPARE(KPMSizeManager::messageContentSize(text, true, 0), bubbleOf(text));
        // The last argument must not change the size of a plain text: 0 and 7 give the same
        // bubble.
        QCOMPARE(KPMSizeManager::messageContentSize(text, true, 7), bubbleOf(text));
        // The limit of 300 applies to the text itself, before padding; a padded bubble may be up
        // to 320 wide.
        QVERIFY(KPMSizeManager::messageContentSize(text, false, 0).width() <= 300);
    }

    void textKeepsLinesAndWrapsLongWords()
    {
        // The height of one line, already rounded up, serves as the unit for the comparisons
        // below.
        const qreal line = KPMSizeManager::messageContentSize(QStringLiteral("one"), false, 0).height();
        // A carriage return with a line feed must count as one line break, or texts with Windows
        // line ends would get taller bubbles.
        QCOMPARE(KPMSizeManager::messageContentSize(QStringLiteral("one\ntwo\nthree"), false, 0).height(),
            KPMSizeManager::messageContentSize(QStringLiteral("one\r\ntwo\r\nthree"), false, 0).height());
        // The one point of slack is for rounding. With lines of 16.5 points a single line measures
        // 17 but three measure 49.5, rounded up to 50, which is less than 3 × 17 = 51.
        QVERIFY(KPMSizeManager::messageContentSize(QStringLiteral("one\ntwo\nthree"), false, 0).height()
            >= 3 * line - 1);
        // An address longer than the bubble wraps inside it instead of running out.
        const QString address = QStringLiteral("https://example.com/") + QStringLiteral("a").repeated(200);
        // The 220 characters hold no space, so wrapping at words alone would leave a line far
        // wider than the 320 points checked next.
        const QSizeF size = KPMSizeManager::messageContentSize(address, true, 0);
        QVERIFY(size.width() <= 320);
        // This height includes the bubble's 16 points of padding, so it is not a pure count of
        // lines.
        QVERIFY(size.height() > 2 * line);
        // Markup is measured as the characters it is.
        QVERIFY(KPMSizeManager::messageContentSize(QStringLiteral("<b>x</b>"), false, 0).width()
            > KPMSizeManager::messageContentSize(QStringLiteral("x"), false, 0).width());
    }

    // Each row gives an attachment and what the size manager must report for it: the bubble size,
    // the three texts handed to the block and the picture. The row names start with the
    // attachment's kind.
    void attachmentBubble_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text1");
        QTest::addColumn<QString>("text2");
        QTest::addColumn<QString>("pictureName"); // a named image of the bubble's size, "" none, "*" any

        QTest::newRow("0 no kind") << Make([] { return attachmentOf(0); }) << QSizeF(200, 200) << ""
                                   << ""
                                   << ""
                                   << "message_Dphoto";
        // A picture with a side over 300 gets the fixed 300 × 300 bubble, not a size scaled in
        // proportion: 640 × 480 doesn't become 300 × 225. The attachment's name is passed on as
        // the first text.
        QTest::newRow("1 picture 640x480") << Make([] {
            auto a = attachmentOf(1);
            a->setThumb(picture(640, 480, Qt::red));
            a->setName(QStringLiteral("IMG_1.JPG"));
            return a;
        }) << QSizeF(300, 300) << ""
                                           << "IMG_1.JPG"
                                           << ""
                                           << "*";
        QTest::newRow("7 picture 200x100") << Make([] {
            auto a = attachmentOf(7);
            a->setThumb(picture(200, 100, Qt::blue));
            return a;
        }) << QSizeF(200, 100) << ""
                                           << ""
                                           << ""
                                           << "*";
        // The limit is inclusive: a side of exactly 300 still keeps the picture's own size.
        QTest::newRow("16 picture 300x20") << Make([] {
            auto a = attachmentOf(16);
            a->setThumb(picture(300, 20, Qt::blue));
            return a;
        }) << QSizeF(300, 20) << ""
                                           << ""
                                           << ""
                                           << "*";
        // One point over the limit on one side is enough for the square bubble, even though the
        // other side is only 10.
        QTest::newRow("1 picture 301x10") << Make([] {
            auto a = attachmentOf(1);
            a->setThumb(picture(301, 10, Qt::blue));
            return a;
        }) << QSizeF(300, 300) << ""
                                          << ""
                                          << ""
                                          << "*";
        // Without a picture the bubble shrinks to 60 × 60 and the placeholder is drawn at that
        // size.
        QTest::newRow("1 no picture") << Make([] { return attachmentOf(1); }) << QSizeF(60, 60) << ""
                                      << ""
                                      << ""
                                      << "message_Dphoto";
        // A video is sized like a picture, by its thumbnail. Its duration comes as the second text
        // and is the prepared string, not one built from the 14 seconds.
        QTest::newRow("2 video") << Make([] {
            auto a = attachmentOf(2);
            a->setThumb(picture(120, 90, Qt::green));
            a->setVideo(duration(14, QStringLiteral("00:14")));
            return a;
        }) << QSizeF(120, 90) << ""
                                 << ""
                                 << "00:14"
                                 << "*";
        // The first text is the number of seconds rounded to the nearest whole, 12.6 to 13,
        // followed by a closing double quote as the sign for seconds. The second is the prepared
        // string unchanged. The bubble is 172 × 32 whatever the length.
        QTest::newRow("3 voice 12.6 s") << Make([] {
            auto a = attachmentOf(3);
            a->setVoice(duration(12.6f, QStringLiteral("00:13")));
            return a;
        }) << QSizeF(172, 32) << "" << QStringLiteral("13\u201D")
                                        << "00:13"
                                        << "message_Dphoto";
        // Zero seconds leave the first text empty instead of showing a zero, while the prepared
        // string is still passed on.
        QTest::newRow("3 voice 0 s") << Make([] {
            auto a = attachmentOf(3);
            a->setVoice(duration(0, QStringLiteral("00:00")));
            return a;
        }) << QSizeF(172, 32) << ""
                                     << ""
                                     << "00:00"
                                     << "message_Dphoto";
        // With no voice record the call duration supplies both texts. 4.4 becomes 4, which
        // together with 12.6 becoming 13 shows rounding to the nearest second, not up or down.
        QTest::newRow("3 call duration instead of voice") << Make([] {
            auto a = attachmentOf(3);
            a->setCallDuration(duration(4.4f, QStringLiteral("00:04")));
            return a;
        }) << QSizeF(172, 32) << "" << QStringLiteral("4\u201D")
                                                          << "00:04"
                                                          << "message_Dphoto";
        // With neither record the size stays and both texts are empty, so a missing duration must
        // not be read as if it were there.
        QTest::newRow("3 no duration") << Make([] { return attachmentOf(3); }) << QSizeF(172, 32) << ""
                                       << ""
                                       << ""
                                       << "message_Dphoto";
        // Pairs of media type and expected icon. The icon of a file bubble follows the media type,
        // not the kind; 0 and 9 stand for types without an icon of their own, which get the
        // general one.
        const QList<QPair<int, QString>> icons = {{3, "message_audioFile"}, {11, "message_audioFile"},
            {12, "message_audioFile"}, {1, "message_photoFile"}, {7, "message_photoFile"},
            {16, "message_photoFile"}, {2, "message_videoFile"}, {0, "message_file"}, {9, "message_file"}};
        for (const auto &[media, icon] : icons) {
            for (int kind : {4, 8}) {
                // A structured binding can't be captured by a lambda in C++17, so the value is
                // copied into an ordinary variable first.
                const int m = media;
                QTest::addRow("%d file media %d", kind, m) << Make([kind, m] {
                    auto a = attachmentOf(kind);
                    a->setMediaType(m);
                    a->setName(QStringLiteral("report.pdf"));
                    a->setStrSize(QStringLiteral("1.2 MB"));
                    return a;
                }) << QSizeF(200, 65) << ""
                                                           << "report.pdf"
                                                           << "1.2 MB" << icon;
            }
        }
        // Kinds for which no content is shown, among them the number 99, get the same small
        // placeholder bubble as a picture without its image.
        for (int kind : {5, 15, 17, 25, 99}) {
            QTest::addRow("%d empty", kind)
                << Make([kind] { return attachmentOf(kind); }) << QSizeF(60, 60) << ""
                << ""
                << ""
                << "message_Dphoto";
        }
        // A link has a fixed size, and neither its title nor its address reaches the block,
        // although both are set here.
        QTest::newRow("6 link") << Make([] {
            auto a = attachmentOf(6);
            auto link = std::make_shared<IOSChatLinkInfo>();
            link->setTitle(QStringLiteral("News"));
            link->setUrl(QStringLiteral("https://example.com"));
            a->setLink(link);
            return a;
        }) << QSizeF(300, 120) << ""
                                << ""
                                << ""
                                << "message_Dphoto";
        QTest::newRow("9 contact card") << Make([] {
            auto a = attachmentOf(9);
            auto c = std::make_shared<IOSChatContactInfo>();
            c->setName(QStringLiteral("Ann Berg"));
            c->setPhone(QStringLiteral("+46 70 555 01 02"));
            a->setContact(c);
            return a;
        }) << QSizeF(200, 80) << "Contact Card"
                                        << "Ann Berg"
                                        << "+46 70 555 01 02"
                                        << "message_user02";
        // The missing contact record only empties the two texts; size, title and icon stay those
        // of a contact card.
        QTest::newRow("9 contact card without contact")
            << Make([] { return attachmentOf(9); }) << QSizeF(200, 80) << "Contact Card"
            << ""
            << ""
            << "message_user02";
        {
            // The two location fields joined by a line break, as the block must receive them.
            const QString place = QStringLiteral("Tour Eiffel\nChamp de Mars, Paris");
            // The place is wrapped at 190, ten less than the bubble's width of 200. Its height
            // goes unrounded into the expected bubble height, t - 17 + 150, so a text 34 points
            // high gives 167.
            const qreal t = KPMCommonFunction::sizeWithFont(
                FontManager::tableViewTextFont(), QSizeF(190, 999999), place)
                                .height();
            QTest::newRow("10 location") << Make([] {
                auto a = attachmentOf(10);
                auto l = std::make_shared<IOSChatLocationInfo>();
                l->setLocalInfo(QStringLiteral("Tour Eiffel"));
                l->setDomain(QStringLiteral("Champ de Mars, Paris"));
                a->setLocation(l);
                return a;
            }) << QSizeF(200, t - 17 + 150)
                                         << "" << place << ""
                                         << "message_position";
            // A thumbnail replaces the position picture but leaves the size alone: its height of
            // 120 doesn't enter the calculation.
            QTest::newRow("10 location with thumbnail") << Make([] {
                auto a = attachmentOf(10);
                auto l = std::make_shared<IOSChatLocationInfo>();
                l->setLocalInfo(QStringLiteral("Tour Eiffel"));
                l->setDomain(QStringLiteral("Champ de Mars, Paris"));
                a->setLocation(l);
                a->setThumb(picture(200, 120, Qt::darkGreen));
                return a;
            }) << QSizeF(200, t - 17 + 150) << "" << place
                                                        << ""
                                                        << "*";
        }
        for (int kind : {11, 12}) {
            // The bubble and the call list share one "call_Duration" text.
            const QString text
                = NSLocalizedString(QStringLiteral("call_Duration")) + QStringLiteral(" 01:05");
            // A call is shown as text, so its bubble is that of the label and the prepared
            // duration string. The 65 seconds are not formatted again.
            QTest::addRow("%d call", kind) << Make([kind] {
                auto a = attachmentOf(kind);
                a->setCallDuration(duration(65, QStringLiteral("01:05")));
                return a;
            }) << bubbleOf(text) << "" << text
                                           << ""
                                           << "message_Dphoto";
        }
        // Only the greeting is passed on; the amount set on the red packet must appear in none of
        // the texts.
        QTest::newRow("13 red packet") << Make([] {
            auto a = attachmentOf(13);
            auto m = std::make_shared<IOSChatMoneyInfo>();
            m->setMoney(QStringLiteral("8.88"));
            m->setText(QStringLiteral("Happy New Year"));
            a->setMoney(m);
            return a;
        }) << QSizeF(200, 75) << "Red Packet"
                                       << "Happy New Year"
                                       << ""
                                       << "message_hb";
        // Here the amount is the first text and the note the second, whereas a red packet puts its
        // note first. Both kinds use the same money record, so swapping them would go unnoticed
        // without these two rows.
        QTest::newRow("14 transfer") << Make([] {
            auto a = attachmentOf(14);
            auto m = std::make_shared<IOSChatMoneyInfo>();
            m->setMoney(QStringLiteral("¥200.00"));
            m->setText(QStringLiteral("Dinner"));
            a->setMoney(m);
            return a;
        }) << QSizeF(200, 75) << "Transfer"
                                     << QStringLiteral("¥200.00") << "Dinner"
                                     << "message_zz";
        // Title and subtitle are joined by a space, and the bubble is sized for that joined text.
        // The title is also handed over on its own.
        QTest::newRow("18 news") << Make([] {
            auto a = attachmentOf(18);
            auto n = std::make_shared<IOSChatNewsInfo>();
            n->setTitle(QStringLiteral("Weekly digest"));
            n->setSubtitle(QStringLiteral("Five stories"));
            a->setNews(n);
            return a;
        }) << bubbleOf(QStringLiteral("Weekly digest Five stories"))
                                 << "Weekly digest"
                                 << "Weekly digest Five stories"
                                 << ""
                                 << "message_Dphoto";
    }
    void attachmentBubble()
    {
        QFETCH(Make, make);
        QFETCH(QSizeF, size);
        QFETCH(QString, title);
        QFETCH(QString, text1);
        QFETCH(QString, text2);
        QFETCH(QString, pictureName);

        // The item is made once and measured twice, with a block here and without one at the end,
        // so both sizes belong to the same attachment.
        const IOSBaseItemPtr attachment = make();
        Content content;
        const QSizeF measured = sizeWithContent(attachment, &content);
        // Unrounded heights (a place's text) may differ from the reference
        // measure in the last fraction of a point.
        QCOMPARE(measured.width(), size.width());
        // The tolerance is for the height only; widths must match. It stays well below one point,
        // so a height off by a whole point still fails.
        QVERIFY2(
            qAbs(measured.height() - size.height()) < 0.25, qPrintable(QString::number(measured.height())));
        QCOMPARE(content.calls, 1);
        QCOMPARE(content.title, title);
        QCOMPARE(content.text1, text1);
        QCOMPARE(content.text2, text2);
        // An asterisk only asks for some picture, for rows whose picture comes from the attachment
        // itself. A named one is compared as an image: the placeholder at the bubble's size, since
        // it is drawn to fill it, the other icons at their natural size.
        if (pictureName.isEmpty())
            QVERIFY(content.picture.isNull());
        else if (pictureName == QLatin1String("*"))
            QVERIFY(!content.picture.isNull());
        else
            QCOMPARE(content.picture,
                ImageStore::image(pictureName,
                    pictureName == QLatin1String("message_Dphoto") ? measured.toSize()
                                                                   : ImageStore::naturalSize(pictureName)));
        // Without a block, and with any type argument, the same size.
        QCOMPARE(KPMSizeManager::messageSubViewSizeWithItem(attachment, {}, 3), measured);
    }

    // A camera picture must not stay in memory at full size only to be drawn in a small bubble.
    void largePicturesComeReduced()
    {
        auto a = attachmentOf(1);
        a->setThumb(picture(4032, 3024, Qt::red));
        const QImage image = KPMSizeManager::getAttachmentImage(a);
        QVERIFY(image.width() <= 600 && image.height() <= 600);
        // Compared by cross multiplication, which needs no division: 600 × 450 passes, as 600 · 3
        // = 450 · 4 = 1800.
        QCOMPARE(image.width() * 3, image.height() * 4); // proportions kept
        // The reduced copy must still count as a large picture. One reduced to 300 × 225 would fit
        // the limit and get that size, which differs from the bubble of the original.
        QCOMPARE(KPMSizeManager::attachmentImageSize(image), QSizeF(300, 300));
    }

    // Each row describes a file to write and the bubble it must lead to. An invalid stored size
    // stands for a file that holds no picture.
    void pictureFileSizing_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("turn"); // QImageIOHandler::Transformation written with the file
        QTest::addColumn<QSizeF>("bubble");
        QTest::newRow("small png") << "png" << QSize(120, 90) << 0 << QSizeF(120, 90);
        QTest::newRow("wide png") << "png" << QSize(640, 100) << 0 << QSizeF(300, 300);
        // The file stores 200 × 100 pixels, but the turn makes it 100 × 200 on screen, so the size
        // in the header has to be swapped before it is used.
        QTest::newRow("jpeg turned a quarter")
            << "jpg" << QSize(200, 100) << int(QImageIOHandler::TransformationRotate90) << QSizeF(100, 200);
        QTest::newRow("not a picture") << "txt" << QSize() << 0 << QSizeF(40, 30); // the thumbnail stands in
    }
    void pictureFileSizing()
    {
        // The preview functions answer, as in the application: a row's size
        // comes from the file's header, its picture from the decoded file, and
        // both must agree.
        QFETCH(QString, format);
        QFETCH(QSize, stored);
        QFETCH(int, turn);
        QFETCH(QSizeF, bubble);
        // An empty function takes away the image source set in initTestCase, so that the
        // attachment's file is really read.
        KPMSizeManager::setAttachmentImageSourceForTesting({});
        // A failed check returns from the test at once. The guard puts the image source back then
        // too; otherwise the following rows and tests would run without it.
        const auto restore = qScopeGuard([] { installImageSource(); });
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("IMG_0001.") + format);
        if (stored.isValid()) {
            // The picture is encoded in memory first, because the orientation has to be put among
            // its bytes before the file is written.
            QByteArray bytes;
            QBuffer buffer(&bytes);
            QVERIFY(buffer.open(QIODevice::WriteOnly));
            QVERIFY(picture(stored.width(), stored.height(), Qt::red)
                        .save(&buffer, format.toLatin1().constData()));
            // A JPEG starts with a two-byte marker, and the EXIF segment belongs directly behind
            // it, hence offset 2. PNG rows have a turn of 0 and stay as encoded.
            if (turn != 0)
                bytes.insert(2, exifOrientation(turn)); // right after the start marker
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
            // Closing writes out what QFile still buffers; the reader below opens the same path
            // and would otherwise find the file incomplete.
            file.close();
            // Checks the test's own file before the sizing: if the reader did not see the turn, a
            // wrong bubble further down would point to the wrong place.
            QCOMPARE(int(QImageReader(path).transformation()), turn);
        } else {
            QFile file(path);
            // The text goes into a file with a txt ending; the local path exists but can't be
            // decoded, which is the case where the thumbnail has to step in.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a picture") > 0);
        }
        auto a = attachmentOf(1);
        a->setLocalPath(path);
        // The thumbnail has a size that no picture file in the table has. A bubble of 40 × 30
        // therefore shows that the thumbnail was used, which is right only for the unreadable
        // file.
        a->setThumb(picture(40, 30, Qt::blue));
        // Starts as an invalid size, so the last comparison also fails if the block is never run.
        QSizeF shown;
        const QSizeF withContent = KPMSizeManager::messageSubViewSizeWithItem(
            a,
            [&shown](const QString &, const QImage &picture, const QString &, const QString &) {
                shown = KPMSizeManager::attachmentImageSize(picture);
            },
            0);
        // Three sizes must agree: the one measured without a block, the one returned with a block,
        // and the one of the picture the block received. If they differed, a row would be laid out
        // for one size and painted with another.
        QCOMPARE(KPMSizeManager::messageSubViewSizeWithItem(a, {}, 0), bubble);
        QCOMPARE(withContent, bubble);
        QCOMPARE(shown, bubble);
    }

    // Gives a conversation with its full name and its short one. Groups are named by their members
    // or their own name, one-to-one conversations by the name and identifier of the session.
    void senderName_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("shortName");

        auto member = [](const QString &name, const QString &phone, const QString &identifier) {
            IOSChatMember m;
            m.setName(name);
            m.setPhone(phone);
            m.setIdentifier(identifier);
            return m;
        };
        // The members are joined by the ideographic comma U+3001, without a space after it.
        const QString comma = QStringLiteral("\u3001");
        // The full form puts the phone in brackets behind the name, or the identifier if there is
        // no phone. The short form prefers the phone and falls back to the name, so Ann appears as
        // 5551 but Bo as Bo.
        QTest::newRow("group without name") << Make([member] {
            auto s = std::make_shared<IOSBaseSessionItem>();
            s->setIsGroup(true);
            s->setMembers({member(QStringLiteral("Ann"), QStringLiteral("5551"), QString()),
                member(QStringLiteral("Bo"), QString(), QStringLiteral("b7"))});
            return s;
        }) << QStringLiteral("Ann(5551)") + comma + QStringLiteral("Bo(b7)")
                                            << QStringLiteral("5551") + comma + QStringLiteral("Bo");
        // The group's own name is used for the short form only; the full form still lists the
        // members. A member with neither name nor phone appears by identifier, without brackets.
        QTest::newRow("group with name") << Make([member] {
            auto s = std::make_shared<IOSBaseSessionItem>();
            s->setIsGroup(true);
            s->setName(QStringLiteral("Climbing"));
            s->setMembers({member(QStringLiteral("Ann"), QString(), QString()),
                member(QString(), QString(), QStringLiteral("x9"))});
            return s;
        }) << QStringLiteral("Ann") + comma + QStringLiteral("x9")
                                         << QStringLiteral("Climbing");
        QTest::newRow("group without members") << Make([] {
            auto s = std::make_shared<IOSBaseSessionItem>();
            s->setIsGroup(true);
            return s;
        }) << QString() << QString();
        // Builds a session with a single message. The session class is the same in both cases, so
        // the class of that message is the only sign that the conversation comes from LINE.
        auto oneToOne = [](const QString &name, const QString &identifier, bool line) {
            return Make([name, identifier, line] {
                auto s = std::make_shared<IOSBaseSessionItem>();
                s->setName(name);
                s->setIdentifier(identifier);
                IOSBaseSingleItemPtr first
                    = line ? std::make_shared<IOSLineSingleItem>() : std::make_shared<IOSBaseSingleItem>();
                s->setContents({first});
                return s;
            });
        };
        QTest::newRow("one-to-one") << oneToOne(QStringLiteral("Bob"), QStringLiteral("12345"), false)
                                    << QStringLiteral("Bob(12345)") << QStringLiteral("Bob");
        // The identifier is left out when the name already contains it. Spaces don't count in that
        // comparison: "123 45" holds "12345".
        QTest::newRow("name holds the id")
            << oneToOne(QStringLiteral("123 45"), QStringLiteral("12345"), false) << QStringLiteral("123 45")
            << QStringLiteral("123 45");
        // The same name and identifier as in the first one-to-one row, but for LINE the identifier
        // is not shown in the full name either.
        QTest::newRow("LINE") << oneToOne(QStringLiteral("Bob"), QStringLiteral("12345"), true)
                              << QStringLiteral("Bob") << QStringLiteral("Bob");
        // Without a name the identifier takes its place, and is not repeated in brackets.
        QTest::newRow("no name") << oneToOne(QString(), QStringLiteral("+15550100"), false)
                                 << QStringLiteral("+15550100") << QStringLiteral("+15550100");
        QTest::newRow("no identifier") << oneToOne(QStringLiteral("Bob"), QString(), false)
                                       << QStringLiteral("Bob") << QStringLiteral("Bob");
        QTest::newRow("nothing") << oneToOne(QString(), QString(), false) << QString() << QString();
    }
    void senderName()
    {
        QFETCH(Make, make);
        QFETCH(QString, full);
        QFETCH(QString, shortName);
        const IOSBaseItemPtr conversation = make();
        QCOMPARE(KPMSizeManager::getSenderName(conversation, false), full);
        QCOMPARE(KPMSizeManager::getSenderName(conversation, true), shortName);
    }

    // The notice type decides how many of the %@ places in a localized text are filled and from
    // which fields. Types that fill none leave the text as it is.
    void noticeText_data()
    {
        // Test texts with visible places make it clear which value went where. They are set in the
        // data function because Qt Test runs it before the rows are tested.
        Localizable::setStringForTesting(QStringLiteral("TestNoticeTwo"), QStringLiteral("%@ said: %@"));
        Localizable::setStringForTesting(QStringLiteral("TestNoticeOne"), QStringLiteral("%@ joined"));
        // Gives the sender's name a translation of its own, so that the Viber rows can tell a name
        // that was looked up from one inserted as it stands.
        Localizable::setStringForTesting(QStringLiteral("ViberPerson"), QStringLiteral("A Viber friend"));

        QTest::addColumn<Make>("make");
        QTest::addColumn<QString>("text");
        // The sender and the text are the same in all these rows; only type, key and recipient
        // vary. A difference between two results thus comes from those three.
        auto whatsapp = [](int type, const QString &key, const QString &to) {
            return Make([type, key, to] {
                auto m = std::make_shared<IOSWhatsappSingleItem>();
                m->setIsNotice(true);
                m->setNoticeType(type);
                m->setStrNotice(key);
                m->setFrom(QStringLiteral("Ann"));
                m->setTo(to);
                m->setText(QStringLiteral("Trip"));
                return m;
            });
        };
        auto viber = [](int type, const QString &key) {
            return Make([type, key] {
                auto m = std::make_shared<IOSViberSingleItem>();
                m->setIsNotice(true);
                m->setNoticeType(type);
                m->setStrNotice(key);
                m->setFrom(QStringLiteral("ViberPerson"));
                m->setText(QStringLiteral("hello"));
                return m;
            });
        };
        QTest::newRow("WhatsApp 27 unchanged") << whatsapp(27, QStringLiteral("WhatsAppNotice27"), QString())
                                               << NSLocalizedString(QStringLiteral("WhatsAppNotice27"));
        // Types 20 and 32 fill two places, the sender first and then the message's text.
        QTest::newRow("WhatsApp 20") << whatsapp(20, QStringLiteral("TestNoticeTwo"), QString())
                                     << "Ann said: Trip";
        QTest::newRow("WhatsApp 32") << whatsapp(32, QStringLiteral("TestNoticeTwo"), QString())
                                     << "Ann said: Trip";
        // Types 21 and 29 fill one place with the sender; the text "Trip" is set but not used.
        QTest::newRow("WhatsApp 21") << whatsapp(21, QStringLiteral("TestNoticeOne"), QString())
                                     << "Ann joined";
        QTest::newRow("WhatsApp 29") << whatsapp(29, QStringLiteral("TestNoticeOne"), QString())
                                     << "Ann joined";
        // Type 25 names the recipient if there is one and otherwise, as in the next row, the
        // sender.
        QTest::newRow("WhatsApp 25 to")
            << whatsapp(25, QStringLiteral("TestNoticeTwo"), QStringLiteral("Bo")) << "Bo said: Trip";
        QTest::newRow("WhatsApp 25 no to")
            << whatsapp(25, QStringLiteral("TestNoticeTwo"), QString()) << "Ann said: Trip";
        // A type without a rule of its own returns the localized text with its places still open.
        QTest::newRow("WhatsApp 31 base")
            << whatsapp(31, QStringLiteral("TestNoticeTwo"), QString()) << "%@ said: %@";
        // The real texts of group events say who: the member named, the
        // user for their own events, a member the store does not name.
        auto event = [](int type, const QString &from, bool received) {
            // Uses the application's own key for the type, so these rows depend on the English
            // texts as well as on the rules.
            return Make([type, from, received] {
                auto m = std::make_shared<IOSWhatsappSingleItem>();
                m->setIsNotice(true);
                m->setNoticeType(type);
                m->setStrNotice(QStringLiteral("WhatsAppNotice%1").arg(type));
                m->setFrom(from);
                m->setIsReceived(received);
                return m;
            });
        };
        QTest::newRow("WhatsApp joined, named")
            << event(21, QStringLiteral("Ann"), true) << QStringLiteral("Ann joined the group");
        // An empty sender on a received event must not leave a gap in the sentence; a general
        // wording takes its place.
        QTest::newRow("WhatsApp created, unnamed")
            << event(26, QString(), true) << QStringLiteral("A member created the group");
        // The sender is empty here too. Only the received flag tells the user's own event from
        // that of an unnamed member.
        QTest::newRow("WhatsApp left, own")
            << event(22, QString(), false) << QStringLiteral("You left the group");
        // For type 20 the sender is itself looked up as a key, which turns ViberPerson into "A
        // Viber friend".
        QTest::newRow("Viber 20") << viber(20, QStringLiteral("TestNoticeTwo"))
                                  << "A Viber friend said: hello";
        // For type 23 the sender is inserted as stored, although a translation for it exists.
        QTest::newRow("Viber 23") << viber(23, QStringLiteral("TestNoticeOne")) << "ViberPerson joined";
        QTest::newRow("Viber 22 base") << viber(22, QStringLiteral("TestNoticeOne")) << "%@ joined";
        QTest::newRow("message") << Make([] {
            auto m = std::make_shared<IOSBaseSingleItem>();
            m->setIsNotice(true);
            m->setStrNotice(QStringLiteral("MessageNotice2"));
            return m;
        }) << NSLocalizedString(QStringLiteral("MessageNotice2"));
        // A key without a text is returned itself. The notice flag is not set on this item, nor on
        // the next, so the function goes by the key and not by the flag.
        QTest::newRow("unknown key") << Make([] {
            auto m = std::make_shared<IOSBaseSingleItem>();
            m->setStrNotice(QStringLiteral("NoSuchNotice"));
            return m;
        }) << "NoSuchNotice";
        QTest::newRow("no key") << Make([] { return std::make_shared<IOSBaseSingleItem>(); }) << QString();
    }
    void noticeText()
    {
        QFETCH(Make, make);
        QFETCH(QString, text);
        QCOMPARE(KPMSizeManager::getNoticeContents(make()), text);
    }

    // Gives a message with the height of its row, which is the bubble's height plus fixed amounts
    // that depend on notice, failure and empty content.
    void rowHeight_data()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<int>("height");

        const QString hello = QStringLiteral("Hello there");
        auto text = [](const QString &t, bool received, bool sent) {
            return Make([t, received, sent] {
                auto m = std::make_shared<IOSBaseSingleItem>();
                m->setText(t);
                m->setIsReceived(received);
                m->setIsSendSuccess(sent);
                return m;
            });
        };
        // The row is 65 points higher than the bubble. With a text 17 points high the bubble is 33
        // and the row 98.
        const int textHeight = int(std::floor(bubbleOf(hello).height() + 65));
        // The sent flag is false here as well, yet nothing is added: a received message can't have
        // failed to send.
        QTest::newRow("text received") << text(hello, true, false) << textHeight;
        QTest::newRow("text sent") << text(hello, false, true) << textHeight;
        // A message that is neither received nor sent counts as failed and gets 25 points more.
        QTest::newRow("text failed") << text(hello, false, false) << textHeight + 25;
        QTest::newRow("empty text") << text(QString(), true, true) << 100;
        // The fixed height of an empty failed message replaces the 100 of the row above; it is not
        // 100 + 25.
        QTest::newRow("empty text failed") << text(QString(), false, false) << 90;
        QTest::newRow("notice without key") << Make([] {
            auto m = std::make_shared<IOSBaseSingleItem>();
            m->setIsNotice(true);
            m->setIsReceived(true);
            return m;
        }) << 53;
        const QString notice = NSLocalizedString(QStringLiteral("MessageNotice2"));
        QTest::newRow("notice") << Make([] {
            auto m = std::make_shared<IOSBaseSingleItem>();
            m->setIsNotice(true);
            m->setIsReceived(true);
            m->setStrNotice(QStringLiteral("MessageNotice2"));
            // A notice is measured without bubble padding, then 78 is added and 42 taken off, 36
            // in all. A notice text 20 points high thus needs a row of 56.
            return m;
        }) << int(std::floor(roundedUp(textSize(notice)).height() + 78)) - 42;
        // The card's fixed height of 80 plus 65.
        QTest::newRow("contact card") << Make([] {
            auto m = std::make_shared<IOSBaseSingleItem>();
            m->setIsReceived(true);
            m->setIsAttachment(true);
            m->setAttachment(attachmentOf(9));
            return m;
        }) << 145;
        // The received and sent flags are left at their defaults, which makes this a failed
        // message: 40 for the picture, 65 for the row and 25 for the failure, 130 together.
        QTest::newRow("picture failed") << Make([] {
            auto m = std::make_shared<IOSBaseSingleItem>();
            m->setIsAttachment(true);
            auto a = attachmentOf(1);
            a->setThumb(picture(100, 40, Qt::red));
            m->setAttachment(a);
            return m;
        }) << 40 + 65 + 25;
        // An attachment record on a message not marked as one counts as text.
        QTest::newRow("attachment not flagged") << Make([] {
            // The attachment is a contact card, which would give 145 if it were used. The expected
            // 100 is that of a received message with empty text.
            auto m = std::make_shared<IOSBaseSingleItem>();
            m->setIsReceived(true);
            m->setAttachment(attachmentOf(9));
            return m;
        }) << 100;
    }
    void rowHeight()
    {
        QFETCH(Make, make);
        QFETCH(int, height);
        // The cast is needed because QCOMPARE wants both sides to have the same type, and the
        // function returns quint64.
        QCOMPARE(RightMessageViewController::calculateCellHeight(make()), quint64(height));
    }
};

// Returns what qExec reports, which is 0 when no test failed, so a caller can use it as an exit
// code or combine it with other runs.
int runSizingTests(int argc, char *argv[])
{
    TestChatSizing test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chatsizing.moc"
