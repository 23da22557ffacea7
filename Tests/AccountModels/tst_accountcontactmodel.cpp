// The WeChat contact model: search and order of one account's contacts, the
// shown account, and the contact page with its avatars read back from disk.

#include "ExportCheck.h"

#include "DataManager/HtmlBase.h"
#include "DataManager/IOSAccountContactModel.h"

#include "Sifterkit/IOSAccountItem.h"
#include "Sifterkit/IOSWeChatContactItem.h"
#include "Foundation/Localizable.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// The defaults give an existing, selected contact, so a test names only what differs. The flags
// are stored as 1 and 0.
std::shared_ptr<IOSWeChatContactItem> contact(const QString &displayName, const QString &wxId,
    const QString &nickname = QString(), const QString &alias = QString(), bool deleted = false,
    bool selected = true)
{
    auto c = std::make_shared<IOSWeChatContactItem>();
    c->setDisplayName(displayName);
    c->setWx_id(wxId);
    c->setName(nickname);
    c->setAliasName(alias);
    c->setIsDeleted(deleted ? 1 : 0);
    c->setSelected(selected ? 1 : 0);
    return c;
}

// Name and display text are the same here, so two accounts made with one name cannot be told apart
// by the text that a search gives.
std::shared_ptr<IOSAccountItem> account(const QString &name, const IOSItemList &contacts)
{
    auto a = std::make_shared<IOSAccountItem>();
    a->setName(name);
    a->setDisplayAccount(name);
    a->setContacts(contacts);
    return a;
}

QImage avatar(QRgb colour)
{
    // Width and height differ, so exportPage can notice a picture that was scaled or turned on its
    // way to disk.
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Keeps the list's order, so comparing the result checks the order as well as the members.
QStringList displayNames(const IOSItemList &list)
{
    QStringList names;
    for (const auto &item : list)
        names << IOSBaseModel::stringValue(item, QStringLiteral("displayName"));
    return names;
}

// Builds the path from the same title and file name that the tests expect the export to use. The
// pictures are looked for in a media folder beside this page.
QString pageOf(const QString &root)
{
    return HtmlBase::pagePath(root, NSLocalizedString("WeChat Contacts"), "WeChat_Contact.html");
}

} // namespace

// Each test works on the two accounts from init() or replaces them through setItems. The export
// tests write into a temporary folder and then read the page and its pictures back, so they check
// what is on disk and not only the reported result.
class TestAccountContactModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void search_data();
    void search();
    void shownAccountAndNewItems();
    void sortContactsAndAccounts();
    void exportPage();
    void avatarsNeverShareOrLeave();
    void cancelAfterFirstAccount();
    void avatarNamesWithUrlCharacters();
    void nothingSelected();

private:
    // Both accounts show the text "me", so only the index of the shown account separates them. The
    // pointers let tests look at what the model stored in an account.
    std::shared_ptr<IOSAccountItem> m_first, m_twin;
    IOSAccountContactModel m_model;
};

// Qt Test calls this before every test function and every data row. The model itself lives on
// between them, so the items and the shown index have to be set again here.
void TestAccountContactModel::init()
{
    m_first = account("me",
        {contact("Ann", "wxid_1234", "annie", "ann-alias"), contact("Bob", "wxid_9", "bobby", "", true),
            contact("Only Display", "wxid_5", "nick", "al")});
    // A second account with the same display text.
    m_twin = account("me", {contact("Twin", "wxid_12twin", "twin")});
    m_model.setItems({m_first, m_twin});
    m_model.setCurrentAccountIndex(0);
}

// The state is 0 for existing contacts, 1 for deleted ones and 2 for both. The column "shown" is
// the account index set before the search, and "contacts" lists the expected display names in
// order.
void TestAccountContactModel::search_data()
{
    QTest::addColumn<quint64>("shown");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("contacts");

    // Case is ignored and part of the ID is enough: "WXID_12" is found in "wxid_1234". Twin's ID
    // would match too, but belongs to the other account.
    QTest::newRow("WeChat ID") << quint64(0) << "me"
                               << "WXID_12" << 2 << QStringList {"Ann"};
    QTest::newRow("nickname") << quint64(0) << "me"
                              << "bobby" << 2 << QStringList {"Bob"};
    // The match may lie inside the field, as in "ann-alias".
    QTest::newRow("alias") << quint64(0) << "me"
                           << "alias" << 2 << QStringList {"Ann"};
    // The contact "Only Display" has the word in its display name alone; its ID, nickname and
    // alias do not hold it.
    QTest::newRow("display name is not searched") << quint64(0) << "me"
                                                  << "display" << 2 << QStringList {};
    QTest::newRow("empty text: state filter only")
        << quint64(0) << "me" << QString() << 0 << QStringList {"Ann", "Only Display"};
    QTest::newRow("deleted only") << quint64(0) << "me" << QString() << 1 << QStringList {"Bob"};
    // The account text fits both accounts, so the shown index decides. With index 0 this search
    // would find Ann.
    QTest::newRow("same account text, second shown") << quint64(1) << "me"
                                                     << "wxid_12" << 2 << QStringList {"Twin"};
    QTest::newRow("empty account text: shown account")
        << quint64(1) << QString() << QString() << 2 << QStringList {"Twin"};
    // A text that fits no account gives an empty result, with no fallback to the shown account.
    QTest::newRow("unknown account") << quint64(0) << "you" << QString() << 2 << QStringList {};
}

void TestAccountContactModel::search()
{
    QFETCH(quint64, shown);
    QFETCH(QString, account);
    QFETCH(QString, text);
    QFETCH(int, state);
    QFETCH(QStringList, contacts);

    m_model.setCurrentAccountIndex(shown);
    SearchCondition c;
    c.setAccount(account);
    c.setText(text);
    c.setExistingType(state);
    bool called = false;
    // The flag is checked straight after the call, so the search has to run its callback before it
    // returns.
    m_model.searchWithCondition(c, [&] { called = true; });
    QVERIFY(called);
    QCOMPARE(displayNames(m_model.filteredItems()), contacts);
    QCOMPARE(m_model.filteredCount(), contacts.size());
}

void TestAccountContactModel::shownAccountAndNewItems()
{
    // These two counts cover both accounts, 3 contacts plus 1, while the filtered counts below
    // cover only the shown account.
    QCOMPARE(m_model.count(), 4);
    QCOMPARE(m_model.deletedCount(), 1);
    QCOMPARE(displayNames(m_model.filteredItems()), (QStringList {"Ann", "Bob", "Only Display"}));
    QCOMPARE(m_model.filteredCount(), 3);
    QCOMPARE(m_model.filteredDeletedCount(), 1);
    // The size stays 0 although all four contacts are selected.
    QCOMPARE(m_model.totalSize(), 0);

    // The selected row belongs to the account shown at that moment. The 2 is stored in the first
    // account, and the second one still answers with its own 0.
    m_model.setLastSelected(2);
    m_model.setCurrentAccountIndex(1);
    QCOMPARE(m_model.lastSelected(), 0);
    QCOMPARE(m_first->contactsSelectedIndex(), 2);

    SearchCondition c;
    c.setText("twin");
    c.setExistingType(2);
    // An empty callback is allowed.
    m_model.searchWithCondition(c, {});
    QCOMPARE(displayNames(m_model.filteredItems()), QStringList {"Twin"});
    // A new scan: the earlier result is gone.
    m_model.setItems({account("other", {contact("New", "wxid_new")})});
    m_model.setCurrentAccountIndex(0);
    QCOMPARE(displayNames(m_model.filteredItems()), QStringList {"New"});
}

void TestAccountContactModel::sortContactsAndAccounts()
{
    // Deleted contacts come first, each group ordered by name without regard to case and with É
    // placed as E. By plain character codes, Zoe would stand before adam and Émile would be last.
    const auto second = account("bob",
        {contact("Zoe", "z"), contact("Émile", "e"), contact("adam", "a"), contact("Yan", "y", "", "", true),
            contact("Ben", "b", "", "", true)});
    const auto first = account("Alice", {});
    // The accounts come back as a new list, but the contacts are reordered inside their account,
    // which is why second is read again below.
    const IOSItemList sorted = m_model.sortItems({second, first});
    QCOMPARE(sorted, (IOSItemList {first, second}));
    QCOMPARE(displayNames(second->contacts()), (QStringList {"Ben", "Yan", "adam", "Émile", "Zoe"}));
}

void TestAccountContactModel::exportPage()
{
    auto ann = contact("Ann <i>", "wxid_1", "ann's nick", "a&b");
    ann->setHeadImg(avatar(qRgb(200, 10, 10)));
    auto bob = contact("Bob", "wxid_2", "", "", true);
    auto cid = contact("Cid", "wxid_3");
    // Its only contact is not selected, so the whole account must stay out of the page and out of
    // the progress calls.
    auto none = account("second", {contact("Unpicked", "wxid_4", "", "", false, false)});
    m_model.setItems({account("first <acc>", {ann, bob, cid}), none});

    QTemporaryDir tmp;
    QList<qint64> results;
    int progressCalls = 0;
    m_model.exportToLocal(
        tmp.path(), 255,
        [&](qint64 a, qint64 t) {
            ++progressCalls;
            // A true answer cancels the export. Any arguments other than 1 and 0 would therefore
            // stop it, and the result below would not be 2.
            return a != 1 || t != 0;
        },
        [&](qint64 r) { results << r; });
    // The result is a state and not a count of accounts: 2 for a finished export, also with a
    // single account, 1 after a cancel and 0 when nothing was selected.
    QCOMPARE(results, QList<qint64> {2});
    QCOMPARE(progressCalls, 1);

    const auto page = ExportCheck::Page::parseFile(pageOf(tmp.path()));
    QVERIFY(page.ok());
    QVERIFY2(page.isClosed(), qPrintable(page.unbalancedTag()));
    // One table for each exported contact: Ann, Bob and Cid.
    QCOMPARE(page.elements("table").size(), 3);
    QCOMPARE(page.elementsWithText("font", "Account:first <acc>").size(), 1);
    QVERIFY(!page.containsText("Account:second"));
    // Unescaped, the names "Ann <i>" and "first <acc>" would appear as elements of the page.
    QVERIFY(page.elements("i").isEmpty());
    QVERIFY(page.elements("acc").isEmpty());
    QCOMPARE(page.elementsWithText("font", "ann's nick").size(), 1);
    QCOMPARE(page.elementsWithText("font", "a&b").size(), 1);
    // Bob is deleted and Cid is not; the colour of the text is what marks the difference.
    QCOMPARE(
        page.elementsWithText("font", "Bob").first().attributes.value("color"), QStringLiteral("#F82400"));
    QCOMPARE(
        page.elementsWithText("font", "Cid").first().attributes.value("color"), QStringLiteral("#2b2b2c"));

    // Pictures: the avatar as PNG, the placeholder for the others; every
    // picture the page shows exists.
    // Media links are percent-encoded like every page's.
    const QStringList sources = page.references();
    // In Ann's link the space becomes %20 and the angle brackets %3C and %3E, while the file on
    // disk keeps the plain name. Bob and Cid have no avatar and share one placeholder.
    QCOMPARE(sources, (QStringList {"media/Ann%20%3Ci%3E.png", "media/user.png", "media/user.png"}));
    QVERIFY(page.missingReferences().isEmpty());
    const QImage written(QFileInfo(pageOf(tmp.path())).absolutePath() + "/media/Ann <i>.png");
    QCOMPARE(written.size(), QSize(4, 3));
    QCOMPARE(written.pixel(1, 1), qRgb(200, 10, 10));
}

// Four names that could clash or lead elsewhere: two alike, one with parent folders and one
// starting with a dot. Each avatar has its own colour, so a picture can be traced to its contact.
void TestAccountContactModel::avatarsNeverShareOrLeave()
{
    auto twin1 = contact("Same", "wxid_a");
    twin1->setHeadImg(avatar(qRgb(255, 0, 0)));
    auto twin2 = contact("Same", "wxid_b");
    twin2->setHeadImg(avatar(qRgb(0, 0, 255)));
    auto hostile = contact("../../../escape", "wxid_c");
    hostile->setHeadImg(avatar(qRgb(0, 255, 0)));
    auto hidden = contact(".hidden", "wxid_d");
    hidden->setHeadImg(avatar(qRgb(9, 9, 9)));
    m_model.setItems({account("me", {twin1, twin2, hostile, hidden})});

    QTemporaryDir tmp;
    // Exporting one level below the temporary folder makes a file written beside the export folder
    // visible to the check.
    const QString root = tmp.path() + "/export";
    QDir().mkpath(root);
    qint64 result = -1;
    m_model.exportToLocal(root, 255, {}, [&](qint64 r) { result = r; });
    QCOMPARE(result, 2);

    // Nothing beside the export folder, nothing above the media folder but the page.
    QCOMPARE(ExportCheck::filesBelow(tmp.path()).filter(QRegularExpression("^(?!export/)")), QStringList());
    const auto page = ExportCheck::Page::parseFile(pageOf(root));
    QVERIFY(page.missingReferences().isEmpty());
    const QStringList sources = page.references();
    QCOMPARE(sources.size(), 4);
    // Two equal links would mean that one "Same" had overwritten the other's picture.
    QCOMPARE(QSet<QString>(sources.cbegin(), sources.cend()).size(), 4);
    const QString html = QFileInfo(pageOf(root)).absolutePath();
    QList<QRgb> colours;
    for (const QString &src : sources) {
        // Skips the 6 characters of "media/"; a further slash would point into another folder.
        QVERIFY2(src.startsWith("media/") && !src.mid(6).contains('/'), qPrintable(src));
        QVERIFY2(!src.mid(6).startsWith('.'), qPrintable(src));
        // The link is decoded to get the file name. Colours are gathered in page order, so the
        // comparison below also proves that each contact kept its own picture.
        colours << QImage(html + '/' + QUrl::fromPercentEncoding(src.toUtf8())).pixel(0, 0);
    }
    QCOMPARE(colours, (QList<QRgb> {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(0, 255, 0), qRgb(9, 9, 9)}));
}

void TestAccountContactModel::avatarNamesWithUrlCharacters()
{
    // WeChat nicknames may hold any character; "#", "?" and "%" would end or
    // change an unencoded link.
    auto hash = contact("Team #1?", "wxid_h");
    hash->setHeadImg(avatar(qRgb(1, 2, 3)));
    auto percent = contact("100% A&B", "wxid_p");
    percent->setHeadImg(avatar(qRgb(4, 5, 6)));
    m_model.setItems({account("me", {hash, percent})});
    QTemporaryDir tmp;
    qint64 result = -1;
    m_model.exportToLocal(tmp.path(), 255, {}, [&](qint64 r) { result = r; });
    QCOMPARE(result, 2);
    const auto page = ExportCheck::Page::parseFile(pageOf(tmp.path()));
    QVERIFY2(page.missingReferences().isEmpty(), qPrintable(page.missingReferences().join(' ')));
    QStringList sources = page.references();
    // Sorted so that the check does not depend on the order of contacts in the page.
    sources.sort();
    // "%" becomes %25, "&" %26, "#" %23 and "?" %3F. The files read below carry the unencoded
    // names.
    QCOMPARE(sources, (QStringList {"media/100%25%20A%26B.png", "media/Team%20%231%3F.png"}));
    const QString html = QFileInfo(pageOf(tmp.path())).absolutePath();
    QCOMPARE(QImage(html + "/media/Team #1?.png").pixel(0, 0), qRgb(1, 2, 3));
    QCOMPARE(QImage(html + "/media/100% A&B.png").pixel(0, 0), qRgb(4, 5, 6));
}

void TestAccountContactModel::cancelAfterFirstAccount()
{
    m_model.setItems(
        {account("one", {contact("A1", "1"), contact("A2", "2")}), account("two", {contact("B1", "3")})});
    QTemporaryDir tmp;
    qint64 result = -1;
    // The callback answers true at its first call, which comes after account "one" has been
    // written. Its two tables stay, and the page must still get its closing tags.
    m_model.exportToLocal(
        tmp.path(), 255, [](qint64, qint64) { return true; }, [&](qint64 r) { result = r; });
    QCOMPARE(result, 1); // the second account was not written
    const auto page = ExportCheck::Page::parseFile(pageOf(tmp.path()));
    QVERIFY(page.isClosed());
    QCOMPARE(page.elements("table").size(), 2);
    QVERIFY(page.containsText("Account:one"));
    QVERIFY(!page.containsText("Account:two"));
}

void TestAccountContactModel::nothingSelected()
{
    // The helper selects contacts by default, so both accounts have to be cleared.
    for (const auto &c : m_first->contacts())
        c->setSelected(0);
    for (const auto &c : m_twin->contacts())
        c->setSelected(0);
    QTemporaryDir tmp;
    qint64 result = -1;
    m_model.exportToLocal(tmp.path(), 255, {}, [&](qint64 r) { result = r; });
    QCOMPARE(result, 0);
    // Not even an empty page may be left behind.
    QCOMPARE(ExportCheck::filesBelow(tmp.path()), QStringList());
}

// QImage works without a GUI application, so the test needs no display.
QTEST_GUILESS_MAIN(TestAccountContactModel)
#include "tst_accountcontactmodel.moc"
