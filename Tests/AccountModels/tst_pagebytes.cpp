// The call history, FaceTime, Viber call and WeChat contact pages, byte for
// byte: each is written from a small fixture through its model's export and
// compared with the page kept in data/pages/. The kept pages guard the page
// writers against unintended changes of any attribute, space or entity; the
// other tests of this folder read the pages back with an HTML parser.
//
// After an intended change of a page, the test keeps the page it wrote and
// names its folder; check that page and replace the kept one with it.

#include "ExportCheck.h"

#include "DataManager/IOSAccountContactModel.h"
#include "DataManager/IOSCallHistoryModel.h"
#include "DataManager/IOSFaceTimeModel.h"
#include "DataManager/IOSViberCallHistoryModel.h"

#include "Sifterkit/IOSAccountItem.h"
#include "Sifterkit/IOSCallHistoryItem.h"
#include "Sifterkit/IOSCallItem.h"
#include "Sifterkit/IOSWeChatContactItem.h"
#include "Foundation/Localizable.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Selects both the model and its records in modelWithItems(); the data table carries it as an int.
enum Page { Calls, FaceTime, Viber, WeChatContacts };

struct Call
{
    QString name;
    QString phone;
    QString strDate;
    QString strType;
    QString location;
    QString strDuration;
    // Last and with a default, so that rows for records that are not deleted can leave it out.
    bool deleted = false;
};

// Every case the call page writes differently: plain, deleted, a stored
// "Unknown", no name, markup and quotes, no type, no duration.
const QList<Call> kCalls {
    {"Ann", "+1 555 0100", "2024-03-04 12:00", "Incoming", "Paris", "00:01:05"},
    {"Bob", "+1 555 0199", "2024-03-03 11:00", "Outgoing", "Berlin", "02:00:00", true},
    {"Unknown", "777", "2024-03-02 10:00", "Missed", "", ""},
    {"", "0044 20 7946", "2024-03-01 09:00", "", "Oslo", "00:00:07"},
    {"<b>Eve</b> & 'co'", "\"12\" <34>", "2024-02-29 08:00", "Incoming", "A&B <here>", "<1s>", true},
};

// The flag is the same for all records, so the FaceTime page is written from the same five calls
// as the call history page.
IOSItemList callHistory(bool faceTime)
{
    IOSItemList records;
    for (const Call &c : kCalls) {
        auto r = std::make_shared<IOSCallHistoryItem>();
        r->setName(c.name);
        r->setPhone(c.phone);
        r->setStrDate(c.strDate);
        r->setStrType(c.strType);
        r->setLocation(c.location);
        r->setStrDuration(c.strDuration);
        r->setIsFaceTime(faceTime);
        r->setIsDeleted(c.deleted ? 1 : 0);
        // Needed for the record to appear at all, as the export passes over unselected items.
        r->setSelected(1);
        records.append(r);
    }
    return records;
}

// Uses the same calls but sets no location, since the Viber item is not given one; "A&B <here>"
// therefore tests escaping on the other two call pages only.
IOSItemList viberCalls()
{
    IOSItemList records;
    for (const Call &c : kCalls) {
        auto r = std::make_shared<IOSCallItem>();
        r->setName(c.name);
        r->setPhone(c.phone);
        r->setStrDate(c.strDate);
        r->setStrType(c.strType);
        r->setStrDuration(c.strDuration);
        r->setIsDeleted(c.deleted ? 1 : 0);
        r->setSelected(1);
        records.append(r);
    }
    return records;
}

// An avatar of 0 means that no image is set. qRgb() always fills in full opacity, so no colour
// made with it, not even black, can be mistaken for that 0.
std::shared_ptr<IOSWeChatContactItem> contact(const QString &displayName, const QString &wxId,
    const QString &nickname, const QString &alias, QRgb avatar = 0, bool deleted = false,
    bool selected = true)
{
    auto c = std::make_shared<IOSWeChatContactItem>();
    c->setDisplayName(displayName);
    c->setWx_id(wxId);
    c->setName(nickname);
    c->setAliasName(alias);
    c->setIsDeleted(deleted ? 1 : 0);
    c->setSelected(selected ? 1 : 0);
    if (avatar != 0) {
        QImage image(4, 3, QImage::Format_ARGB32);
        image.fill(avatar);
        c->setHeadImg(image);
    }
    return c;
}

// One name serves as both the name and the displayed account, so the kept page cannot tell which
// of the two was written.
std::shared_ptr<IOSAccountItem> account(const QString &name, const IOSItemList &contacts)
{
    auto a = std::make_shared<IOSAccountItem>();
    a->setName(name);
    a->setDisplayAccount(name);
    a->setContacts(contacts);
    return a;
}

// Avatars and the placeholder, a deleted contact, markup in every field,
// link characters and a taken avatar name, an account without a selected
// contact (left out) and a second account.
IOSItemList weChatAccounts()
{
    // Ann appears in the first and in the last account with different avatars, which makes their
    // image names collide. Bob has no avatar, and his id and texts hold quotes and markup.
    return {account("me <main>",
                {contact("Ann", "wxid_1", "annie", "ann-alias", qRgb(200, 10, 10)),
                    contact("<i>Bob</i> & 'co'", "wxid_\"2\"", "<b>bobby</b>", "a&b", 0, true),
                    contact("Team #1?", "wxid_3", "", "", qRgb(1, 2, 3))}),
        account("nobody", {contact("Unpicked", "wxid_4", "", "", 0, false, false)}),
        account("second",
            {contact("Ann", "wxid_5", "ann two", "", qRgb(4, 5, 6)), contact("Cid", "wxid_6", "cid", "c")})};
}

// Creates the model together with items of the class it expects, already selected where the page
// should show them, so the caller only has to start the export.
std::unique_ptr<IOSBaseModel> modelWithItems(Page page)
{
    std::unique_ptr<IOSBaseModel> model;
    switch (page) {
    case Calls:
        model = std::make_unique<IOSCallHistoryModel>();
        model->setItems(callHistory(false));
        break;
    case FaceTime:
        model = std::make_unique<IOSFaceTimeModel>();
        model->setItems(callHistory(true));
        break;
    case Viber:
        model = std::make_unique<IOSViberCallHistoryModel>();
        model->setItems(viberCalls());
        break;
    case WeChatContacts:
        model = std::make_unique<IOSAccountContactModel>();
        model->setItems(weChatAccounts());
        break;
    }
    return model;
}

// A file that cannot be opened reads as empty. samePage() rejects an empty kept page, so two
// missing files never count as equal.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestPageBytes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void samePage_data();
    void samePage();
};

// These texts end up in the kept pages, so changing one here means that the kept pages have to
// change with it.
void TestPageBytes::initTestCase()
{
    Localizable::setStringForTesting("Unknown", "Inconnu");
    Localizable::setStringForTesting("Incoming", "Entrant");
    Localizable::setStringForTesting("Outgoing", "Sortant");
    Localizable::setStringForTesting("FaceTime", "Appels FaceTime");
    Localizable::setStringForTesting("Viber Calls", "Appels Viber");
    Localizable::setStringForTesting("WeChat Contacts", "Contacts WeChat");
    Localizable::setStringForTesting("Name", "Nom");
    Localizable::setStringForTesting("Alias:", "Alias :");
}

// The first entry of each file list has to be the page itself, because samePage() reads that one
// for the byte comparison. The rest must stand in the order in which filesBelow() returns them, as
// the lists are compared as a whole.
void TestPageBytes::samePage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("cancelAt"); // the progress call that cancels; 0: none
    QTest::addColumn<qint64>("result");
    QTest::addColumn<QString>("expected"); // the kept page
    QTest::addColumn<QStringList>("files"); // every file the export wrote

    const QString calls = QStringLiteral("Call History/HTML/Call History.html");
    QTest::newRow("call history") << int(Calls) << 0 << qint64(2) << "CallHistory.html"
                                  << QStringList {calls};
    // The callback returns false for the first row and true for the second, so the page keeps two
    // of the five calls and the export answers 1.
    QTest::newRow("call history, cancelled after two rows")
        << int(Calls) << 2 << qint64(1) << "CallHistoryCancelled.html" << QStringList {calls};
    QTest::newRow("FaceTime") << int(FaceTime) << 0 << qint64(2) << "FaceTime.html"
                              << QStringList {"Appels FaceTime/HTML/Appels FaceTime.html"};
    QTest::newRow("Viber calls") << int(Viber) << 0 << qint64(2) << "ViberCall.html"
                                 << QStringList {"Appels Viber/HTML/ViberCall.html"};
    const QString contacts = QStringLiteral("Contacts WeChat/HTML/");
    // The second Ann finds Ann.png taken and is saved as 0_Ann.png. The characters # and ? stay in
    // the file name of the team's image. The account "nobody" adds no file, since its only contact
    // is not selected.
    QTest::newRow("WeChat contacts") << int(WeChatContacts) << 0 << qint64(2) << "WeChat_Contact.html"
                                     << QStringList {contacts + "WeChat_Contact.html",
                                            contacts + "media/0_Ann.png", contacts + "media/Ann.png",
                                            contacts + "media/Team #1?.png", contacts + "media/user.png"};
    // Progress is reported once per account here, so cancelling at call 1 keeps all three contacts
    // of the first account. 0_Ann.png is missing from the list because it belongs to the second
    // exported account.
    QTest::newRow("WeChat contacts, cancelled after the first account")
        << int(WeChatContacts) << 1 << qint64(1) << "WeChat_ContactCancelled.html"
        << QStringList {contacts + "WeChat_Contact.html", contacts + "media/Ann.png",
               contacts + "media/Team #1?.png", contacts + "media/user.png"};
}

void TestPageBytes::samePage()
{
    QFETCH(int, page);
    QFETCH(int, cancelAt);
    QFETCH(qint64, result);
    QFETCH(QString, expected);
    QFETCH(QStringList, files);

    const auto model = modelWithItems(Page(page));
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // Raised before it is compared, so the first call is number 1 and a cancelAt of 0 never
    // matches.
    int calls = 0;
    qint64 answered = -1;
    dynamic_cast<IOSDataOperation *>(model.get())
        ->exportToLocal(
            tmp.path(), 255, [&](qint64, qint64) { return ++calls == cancelAt; },
            [&](qint64 r) { answered = r; });
    QCOMPARE(answered, result);

    const QStringList written = ExportCheck::filesBelow(tmp.path());
    // Only the page is compared by content; for the avatars just the file names are checked.
    const QByteArray bytes = readAll(tmp.path() + '/' + files.first());
    // Read from the Qt resources, so a replaced page counts only once the resources are built
    // again.
    const QByteArray kept = readAll(QStringLiteral(":/pages/") + expected);
    if (written != files || bytes != kept || kept.isEmpty()) {
        // Has to come before QFAIL, which returns from the function; the destructor of tmp would
        // otherwise delete the page that the message points to.
        tmp.setAutoRemove(false);
        // Passing all three values in one arg() call keeps a percent sign in a path from being
        // read as another placeholder.
        QFAIL(qPrintable(QStringLiteral("The export differs from data/pages/%1; it is kept in %2 (files: %3)")
                             .arg(expected, tmp.path(), written.join(QStringLiteral(", ")))));
    }
}

QTEST_GUILESS_MAIN(TestPageBytes)
#include "tst_pagebytes.moc"
