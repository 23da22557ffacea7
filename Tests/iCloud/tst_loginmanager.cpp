/*
 * Tests the iCloud login manager from sign-in to deletion, against an account store written to
 * disk by StoreFixture and, for downloads, a local HTTP server. A test writes an account, signs in
 * through the signIn helper and then queries, downloads, saves or discards. The answers collect in
 * a working folder together with an index, BackupInfo.plist, and saveBackup puts a copy among the
 * saved downloads. The manager is one shared object for the whole run, so cleanup signs it out
 * before the environment goes. Much of the checking is done on the files themselves: which exist,
 * what they contain and who may read them.
 */
#include "ICloudTestEnv.h"
#include "StoreFixture.h"

#include "iCloudClient/iCloudLoginManager.h"

#include "Foundation/DiskSpace.h"
#include "Foundation/PropertyList.h"
#include "Foundation/StandardPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

namespace {
const QString kId = QStringLiteral("ada@example.org");
const QString kPassword = QStringLiteral("Pw-7hq2!secret");

// What the desktop trash of the test user holds.
QStringList trashEntries()
{
    // This is the trash folder of the desktop standard. If it does not exist the iterator finds
    // nothing and the list is empty, which still serves for a comparison of before and after.
    const QString trash
        = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    QStringList entries;
    QDirIterator it(
        trash, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(it.next());
    return entries;
}

// Every file and folder below root whose name is name.
QStringList namedBelow(const QString &root, const QString &name)
{
    QStringList found;
    // The name is a wildcard pattern, so "*.removing*" works as well as a plain file name. Hidden
    // entries are included, so that a leftover with a leading dot is found too.
    QDirIterator it(root, {name},
        QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::CaseSensitive,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    return found;
}

// A failed QVERIFY leaves only this helper; the test that called it continues with the failure
// recorded.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

class tst_LoginManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void signIn_data();
    void signIn();
    void twoFactor_data();
    void twoFactor();
    void codeLimits();
    void tooManyWrongCodes();
    void secretsAndSessionAnswersNeverKept();
    void resultFilesNeverOverwrite();
    void resetDiscardsWorkingFolder();
    void resetWithoutAccountKeepsParent();
    void signoutRemovesWorkingFolder();
    void saveBackup();
    void saveBackupFailureAnswersNothing();
    void discardLeavesNothing_data();
    void discardLeavesNothing();
    void accountFilesOwnerOnly();
    void downloadBounds_data();
    void downloadBounds();
    void formerSavedDownloadsMoved();
    void removeSavedBackupRefusesOtherFolders();
    void stopDuringQuery();
    void itemCounts();

private:
    // Has parameters and is not a slot, so Qt Test does not take it for a test; the slot of the
    // same name without parameters is the test.
    iCloudLoginRes signIn(const QString &id, const QString &password);
    std::unique_ptr<ICloudTestEnv> m_env;
    // Not owned: init fetches the shared instance, which outlives each test's environment.
    iCloudLoginManager *m = nullptr;
};

// Signs in from a clean state and returns the outcome. The result is read right after the call, so
// the callback must have run by then; if it has not, ICLOUD_LOGIN_NONE comes back and the
// comparison in the test fails. A two-factor answer skips the second reset, because the sign-in is
// still waiting for its code.
iCloudLoginRes tst_LoginManager::signIn(const QString &id, const QString &password)
{
    iCloudLoginRes result = ICLOUD_LOGIN_NONE;
    m->reset();
    m->icloudLoginWithUser(id, password, [&result](iCloudLoginRes res) { result = res; });
    if (result == ICLOUD_LOGIN_SUCCESS)
        m->reset(); // as the type picker does before it counts
    return result;
}

void tst_LoginManager::init()
{
    m_env = std::make_unique<ICloudTestEnv>();
    m = iCloudLoginManager::shared();
}

// Signing out deletes the working folder, which lies below the environment's root, so it has to
// come before m_env is released.
void tst_LoginManager::cleanup()
{
    m->signout();
    m_env.reset();
}

// The account column holds extra settings for the stored account, and account_after is what
// account() must return afterwards. It is empty after a refusal, but a sign-in waiting for its
// code already keeps the id.
void tst_LoginManager::signIn_data()
{
    QTest::addColumn<QString>("appleId");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QJsonObject>("account");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("account_after");

    QTest::newRow("success") << kId << kPassword << QJsonObject() << int(ICLOUD_LOGIN_SUCCESS) << kId;
    QTest::newRow("wrong password") << kId << QStringLiteral("nope") << QJsonObject()
                                    << int(ICLOUD_LOGIN_AACCOUNTERROR) << QString();
    QTest::newRow("unknown id") << QStringLiteral("who@example.org") << kPassword << QJsonObject()
                                << int(ICLOUD_LOGIN_AACCOUNTERROR) << QString();
    // Read as a path, this id would lead out of the store and back in to an existing account, and
    // the password is right. It must still be answered like an unknown id.
    QTest::newRow("id leaving the store") << QStringLiteral("../store/") + kId << kPassword << QJsonObject()
                                          << int(ICLOUD_LOGIN_AACCOUNTERROR) << QString();
    QTest::newRow("locked") << kId << kPassword << QJsonObject {{"locked", true}}
                            << int(ICLOUD_LOGIN_AACCOUNTLOCKED) << QString();
    QTest::newRow("two-factor") << kId << kPassword << QJsonObject {{"twoFactor", true}}
                                << int(ICLOUD_LOGIN_DOUBLEVERIFY) << kId;
    // The store is told to fail the sign-in request itself, so correct credentials end in the
    // general error and not in an account error.
    QTest::newRow("network lost") << kId << kPassword
                                  << QJsonObject {{"failures",
                                         QJsonObject {{"login_signin", QJsonObject {{"code", 0x4000001}}}}}}
                                  << int(ICLOUD_LOGIN_UNKNOWERROR) << QString();
}

void tst_LoginManager::signIn()
{
    QFETCH(QString, appleId);
    QFETCH(QString, password);
    QFETCH(QJsonObject, account);
    QFETCH(int, expected);
    QFETCH(QString, account_after);
    // The account is written under kId whichever id the row signs in with, so "unknown id" really
    // finds nothing.
    StoreFixture::writeAccount(m_env->store, kId, kPassword, account);
    // An earlier sign-in is forgotten by every new one.
    QCOMPARE(signIn(kId, kPassword), account.isEmpty() ? ICLOUD_LOGIN_SUCCESS : iCloudLoginRes(expected));
    QCOMPARE(int(signIn(appleId, password)), expected);
    QCOMPARE(m->account(), account_after);
    // Data can be queried only after a full sign-in. The two-factor row has an account name but is
    // refused here.
    QCOMPARE(m->queryAccountInfo(), expected == ICLOUD_LOGIN_SUCCESS);
    if (expected == ICLOUD_LOGIN_SUCCESS)
        QCOMPARE(m->firstName(), QStringLiteral("Ada"));
}

void tst_LoginManager::twoFactor_data()
{
    QTest::addColumn<bool>("byMessage");
    QTest::newRow("code from a device") << false;
    QTest::newRow("code by message") << true;
}

// byMessage picks both the way the code is requested and the way it is checked; the two must
// agree.
void tst_LoginManager::twoFactor()
{
    QFETCH(bool, byMessage);
    StoreFixture::writeAccount(m_env->store, kId, kPassword, {{"twoFactor", true}});
    QCOMPARE(signIn(kId, kPassword), ICLOUD_LOGIN_DOUBLEVERIFY);
    QVERIFY(!m->queryAccountInfo()); // not signed in before the code
    QCOMPARE(byMessage ? m->sendMessageCode() : m->sendDeviceCode(), 0);
    // 99 is not one of the expected answers, so a callback that is not called shows up as a
    // failure.
    int result = 99;
    // One wrong code gives -1 and leaves the attempt open: the right code is still accepted by the
    // next call.
    m->verifyWithCode(QStringLiteral("111111"), byMessage, [&result](int r) { result = r; });
    QCOMPARE(result, -1);
    m->verifyWithCode(QStringLiteral("246810"), byMessage, [&result](int r) { result = r; });
    QCOMPARE(result, 0);
    QVERIFY(m->queryAccountInfo());
    QCOMPARE(m->account(), kId);
}

void tst_LoginManager::codeLimits()
{
    // The limit of 2 applies to each way of sending separately. After two codes to a device the
    // third request gives -1, yet two messages can still be sent.
    StoreFixture::writeAccount(m_env->store, kId, kPassword, {{"twoFactor", true}, {"maxCodeRequests", 2}});
    QCOMPARE(signIn(kId, kPassword), ICLOUD_LOGIN_DOUBLEVERIFY);
    QCOMPARE(m->sendDeviceCode(), 0);
    QCOMPARE(m->sendDeviceCode(), 0);
    QCOMPARE(m->sendDeviceCode(), -1);
    QCOMPARE(m->sendMessageCode(), 0);
    QCOMPARE(m->sendMessageCode(), 0);
    QCOMPARE(m->sendMessageCode(), -1);
    // Signing out drops the client. Asking for a code then gives -2 and checking one gives -3,
    // which keeps both cases apart from a used-up limit or a wrong code.
    m->signout();
    QCOMPARE(m->sendDeviceCode(), -2); // no client
    int result = 99;
    m->verifyWithCode(QStringLiteral("246810"), false, [&result](int r) { result = r; });
    QCOMPARE(result, -3);
}

void tst_LoginManager::tooManyWrongCodes()
{
    // With a limit of 2 the first wrong code gives -1 and the second -2. From then on the attempt
    // is closed, so even the right code gets -2.
    StoreFixture::writeAccount(m_env->store, kId, kPassword, {{"twoFactor", true}, {"maxWrongCodes", 2}});
    QCOMPARE(signIn(kId, kPassword), ICLOUD_LOGIN_DOUBLEVERIFY);
    QList<int> results;
    for (const char *code : {"1", "2", "246810"})
        m->verifyWithCode(QString::fromLatin1(code), false, [&results](int r) { results.append(r); });
    QCOMPARE(results, (QList<int> {-1, -2, -2}));
}

void tst_LoginManager::secretsAndSessionAnswersNeverKept()
{
    StoreFixture::writeAccount(m_env->store, kId, kPassword, {{"twoFactor", true}});
    QCOMPARE(signIn(kId, kPassword), ICLOUD_LOGIN_DOUBLEVERIFY);
    m->sendMessageCode();
    m->verifyWithCode(QStringLiteral("246810"), true, [](int) {});
    // The helper resets only after a plain success, so after the code this has to be done by hand.
    // The files checked below then come from the two queries that follow.
    m->reset();
    QVERIFY(m->queryAccountInfo());
    QVERIFY(m->queryStorageInfo());
    const QString saved = m->saveBackup();
    QVERIFY(!saved.isEmpty());

    const QByteArray written = m_env->everythingWritten();
    QVERIFY(!written.contains(kPassword.toUtf8()));
    QVERIFY(!written.contains(StoreFixture::passwordHash(kPassword).toUtf8().left(8))
        || written.contains("passwordSha256"));
    // The code is only in the store's own account file.
    QCOMPARE(written.count("246810"), qsizetype(1));
    // The saved folder is checked as well as the working folder, since it is a separate copy with
    // an index of its own.
    for (const QString &folder : {m->tempBackupPath(), saved}) {
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QVERIFY2(
            !files.contains(QStringLiteral("Signin.json")) && !files.contains(QStringLiteral("Verify.json")),
            qPrintable(files.join(',')));
        QVERIFY(files.contains(QStringLiteral("Account.json")));
        const QVariantMap index
            = PropertyList::readFile(folder + QStringLiteral("/BackupInfo.plist")).toMap();
        QVERIFY(!index.contains(QStringLiteral("Lgoin")));
        QCOMPARE(index.value(QStringLiteral("ID")).toString(), kId);
    }
}

void tst_LoginManager::resultFilesNeverOverwrite()
{
    // With one contact to a page, three contacts arrive as three answers, each needing a file of
    // its own.
    StoreFixture::writeAccount(m_env->store, kId, kPassword, {{"pageSize", 1}});
    StoreFixture::writeJson(m_env->store + QLatin1Char('/') + kId + QStringLiteral("/contacts.json"),
        {{"contacts",
            QJsonArray {QJsonObject {{"firstName", "A"}}, QJsonObject {{"firstName", "B"}},
                QJsonObject {{"firstName", "C"}}}}});
    QCOMPARE(signIn(kId, kPassword), ICLOUD_LOGIN_SUCCESS);
    QList<QByteArray> answers;
    QVERIFY(m->queryContactDataHander([&answers](bool ok, const QByteArray &data) {
        if (ok)
            answers.append(data);
    }));
    QCOMPARE(answers.size(), 3);
    // The index lists the files in the order of the answers. A reader can thus put the pages
    // together without relying on the number in the name, which the first file does not have.
    const QVariantMap index
        = PropertyList::readFile(m->tempBackupPath() + QStringLiteral("/BackupInfo.plist")).toMap();
    QCOMPARE(index.value(QStringLiteral("ContactInfo")).toStringList(),
        (QStringList {"Contact.json", "Contact_1.json", "Contact_2.json"}));
    QFile second(m->tempBackupPath() + QStringLiteral("/Contact_1.json"));
    QVERIFY(second.open(QIODevice::ReadOnly));
    // The file holds the answer byte for byte, and the second page is in _1 because the first has
    // no number.
    QCOMPARE(second.readAll(), answers.at(1));
    // The writer itself never replaces a file.
    const QString first = m->tempBackupPath() + QStringLiteral("/Contact.json");
    // The plain name, _1 and _2 are taken, so the next free name is _3. The caller must use the
    // returned path, which can differ from the one it passed.
    QCOMPARE(iCloudLoginManager::writeJsonData(first, QByteArray("{}")),
        m->tempBackupPath() + QStringLiteral("/Contact_3.json"));
    // Without data no name is returned, so an empty string means that nothing was written.
    QCOMPARE(iCloudLoginManager::writeJsonData(first, QByteArray()), QString());
}

void tst_LoginManager::resetDiscardsWorkingFolder()
{
    StoreFixture::writeAccount(m_env->store, kId, kPassword);
    QCOMPARE(signIn(kId, kPassword), ICLOUD_LOGIN_SUCCESS);
    const QString working = m->tempBackupPath();
    QVERIFY(working.startsWith(StandardPaths::privateTemporary()));
    // In Qt's permission values 0x0070 are the group's bits and 0x0007 those of everyone else. The
    // mask 0x0077 therefore checks that neither group has any right to the folder.
    QCOMPARE(QFileInfo(StandardPaths::privateTemporary()).permissions() & 0x0077, QFile::Permissions());
    for (int round = 0; round < 3; ++round) { // several within one minute
        QVERIFY(m->queryAccountInfo());
        QVERIFY(QFileInfo::exists(working + QStringLiteral("/Account.json")));
        m->reset();
        // After a reset the working folder is there again with only its index, ready for the next
        // query. The account stays signed in, as the next round's query shows.
        QCOMPARE(QDir(working).entryList(QDir::Files), QStringList {QStringLiteral("BackupInfo.plist")});
    }
    // Nothing of the discarded folders stays beside the working folder.
    QCOMPARE(QDir(QFileInfo(working).path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
        QStringList {QFileInfo(working).fileName()});
}

void tst_LoginManager::resetWithoutAccountKeepsParent()
{
    StoreFixture::writeAccount(m_env->store, kId, kPassword);
    QCOMPARE(signIn(kId, kPassword), ICLOUD_LOGIN_SUCCESS);
    // The "%40" is an encoded "@", as in a folder name for another account. It lies beside the
    // working folder, under the same parent.
    const QString other = QFileInfo(m->tempBackupPath()).path() + QStringLiteral("/other%40example.org");
    QDir().mkpath(other);
    m->signout();
    QVERIFY(m->account().isEmpty());
    // With no account there is no subfolder name. A path joined from the parent and an empty name
    // is the parent itself, and deleting that would take the other account's folder along.
    m->reset();
    QVERIFY(QFileInfo(other).isDir());
}

void tst_LoginManager::signoutRemovesWorkingFolder()
{
    StoreFixture::writeAccount(m_env->store, kId, kPassword);
    QCOMPARE(signIn(kId, kPassword), ICLOUD_LOGIN_SUCCESS);
    QVERIFY(m->queryStorageInfo());
    QCOMPARE(m->storageInfoDict().value(QStringLiteral("photos")).toLongLong(), 524288);
    // Taken before the sign-out, because afterwards the account that the path depends on is empty.
    const QString working = m->tempBackupPath();
    m->signout();
    QVERIFY(!QFileInfo::exists(working));
    QVERIFY(m->account().isEmpty());
    QVERIFY(m->storageInfoDict().isEmpty());
}

void tst_LoginManager::saveBackup()
{
    StoreFixture::writeAccount(m_env->store, kId, kPassword);
    QCOMPARE(signIn(kId, kPassword), ICLOUD_LOGIN_SUCCESS);
    QVERIFY(m->queryAccountInfo());
    const QString first = m->saveBackup();
    const QString second = m->saveBackup();
    QVERIFY(!first.isEmpty());
    QVERIFY(second != first); // two saves within one second never share a folder
    QVERIFY(first.startsWith(m->backupPath()));
    QVERIFY(QFileInfo::exists(first + QStringLiteral("/Account.json")));
    // The index of a saved download carries the time of saving, which must parse in exactly this
    // format.
    const QVariantMap index = PropertyList::readFile(first + QStringLiteral("/BackupInfo.plist")).toMap();
    QVERIFY(QDateTime::fromString(
        index.value(QStringLiteral("SaveTime")).toString(), QStringLiteral("yyyy/MM/dd HH:mm:ss"))
                .isValid());
}

void tst_LoginManager::saveBackupFailureAnswersNothing()
{
    StoreFixture::writeAccount(m_env->store, kId, kPassword);
    QCOMPARE(signIn(kId, kPassword), ICLOUD_LOGIN_SUCCESS);
    // The saved-downloads folder cannot be made: a file stands in its place.
    QDir(m->backupPath()).removeRecursively();
    QFile blocker(m->backupPath());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    // The empty file remains after closing. No folder can be created under the same name, so the
    // save has to fail.
    blocker.close();
    // The failure is told by an empty path, which callers must check before they use the result as
    // a folder.
    QCOMPARE(m->saveBackup(), QString());
}

void tst_LoginManager::discardLeavesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("new download") << QStringLiteral("reset");
    QTest::newRow("sign-out") << QStringLiteral("signout");
    QTest::newRow("saved download deleted") << QStringLiteral("delete");
}

// The account's data is deleted, never moved to the desktop trash, and
// nothing of it stays anywhere below the user's folders.
void tst_LoginManager::discardLeavesNothing()
{
    QFETCH(QString, how);
    // The trash may already hold entries of its own, so it is compared with its state before the
    // test and not with an empty list.
    const QStringList trashBefore = trashEntries();
    StoreFixture::writeAccount(m_env->store, kId, kPassword);
    QCOMPARE(signIn(kId, kPassword), ICLOUD_LOGIN_SUCCESS);
    QVERIFY(m->queryAccountInfo());
    // Stands for a downloaded drive file. It has to vanish with the account's answers on a reset
    // and on a sign-out.
    const QString driveFile = m->driveDownloadPath() + QStringLiteral("/iCloudDisk-1/Plan.pdf");
    writeFile(driveFile, "plan");
    const QString working = m->tempBackupPath();
    if (how == QLatin1String("delete")) {
        const QString saved = m->saveBackup();
        QVERIFY(QFileInfo::exists(saved + QStringLiteral("/Account.json")));
        QVERIFY(m->removeSavedBackup(saved));
        QVERIFY(!QFileInfo::exists(saved));
        // Deleting a saved download must not touch the current one: the only Account.json left is
        // the one in the working folder.
        QCOMPARE(namedBelow(m_env->root.path(), QStringLiteral("Account.json")),
            QStringList {working + QStringLiteral("/Account.json")});
    } else {
        if (how == QLatin1String("reset"))
            m->reset();
        else
            m->signout();
        QCOMPARE(namedBelow(m_env->root.path(), QStringLiteral("Account.json")), QStringList());
        QVERIFY(!QFileInfo::exists(driveFile));
    }
    // Catches leftovers of an unfinished deletion, whatever stands before or after ".removing" in
    // the name.
    QCOMPARE(namedBelow(m_env->root.path(), QStringLiteral("*.removing*")), QStringList());
    QCOMPARE(trashEntries(), trashBefore);
}

// What the account answers and what is downloaded can be read by this user
// only, in the working folder and in a saved download.
void tst_LoginManager::accountFilesOwnerOnly()
{
    TestHttpServer server(TestHttpServer::OwnThread);
    server.setRoute("/files/photo", {.body = QByteArray(2000, 'p')});
    StoreFixture::writeAccount(m_env->store, kId, kPassword);
    QCOMPARE(signIn(kId, kPassword), ICLOUD_LOGIN_SUCCESS);
    QVERIFY(m->queryAccountInfo());
    QVERIFY(m->queryStorageInfo());
    // The download folders are made as the scan makes them.
    QVERIFY(QDir().mkdir(m->tempBackupPath() + QStringLiteral("/Photos"),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // No record size is given here; this test is about the rights of the written file, not its
    // length.
    QVERIFY(m->downloadFileWithUrlStr(QString::fromLatin1(server.url("/files/photo")),
        m->tempBackupPath() + QStringLiteral("/Photos/IMG_1.JPG")));
    const QString saved = m->saveBackup();
    QVERIFY(!saved.isEmpty());
    // All rights of group and others. The owner's bits are left out, as they may differ between
    // files and folders.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    int files = 0;
    for (const QString &top : {m->tempBackupPath(), saved, m->backupPath()}) {
        // The iterator yields only what lies inside a folder, so the top folder needs a check of
        // its own.
        QVERIFY2((QFileInfo(top).permissions() & others) == QFile::Permissions(), qPrintable(top));
        QDirIterator it(
            top, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QVERIFY2((QFileInfo(path).permissions() & others) == QFile::Permissions(), qPrintable(path));
            // Counting the files shows that the loop had something to check, since empty folders
            // would pass too. The saved folder lies below backupPath(), so its files are counted
            // there once more, and 8 is a lower bound.
            files += QFileInfo(path).isFile() ? 1 : 0;
        }
    }
    QVERIFY(files >= 8); // two answers, the index and the photo, twice
}

// With a record size the length decides: 3000 bytes against 3000 is accepted, while 3001 expected,
// 5 MiB sent or an endless body gives ICLOUD_WRONG_SIZE. Without one the free space is the limit,
// so the same endless body ends in ICLOUD_FILE_ERROR, while 3000 bytes fit easily into 102 MiB.
void tst_LoginManager::downloadBounds_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("endless");
    QTest::addColumn<qint64>("recordSize"); // -1: the record gives none
    QTest::addColumn<double>("freeBytes"); // < 0: the real figure
    QTest::addColumn<int>("result");
    const QByteArray body(3000, 'b');
    QTest::newRow("the record's size") << body << false << qint64(3000) << -1.0 << int(ICLOUD_OK);
    QTest::newRow("longer than the record")
        << QByteArray(5 << 20, 'b') << false << qint64(3000) << -1.0 << int(ICLOUD_WRONG_SIZE);
    QTest::newRow("shorter than the record")
        << body << false << qint64(3001) << -1.0 << int(ICLOUD_WRONG_SIZE);
    QTest::newRow("endless, the record gives a size")
        << body << true << qint64(3000) << -1.0 << int(ICLOUD_WRONG_SIZE);
    // Without a size the download may use the free space but the margin.
    QTest::newRow("endless, no size")
        << body << true << qint64(-1) << double(102 << 20) << int(ICLOUD_FILE_ERROR);
    QTest::newRow("no size, room enough")
        << body << false << qint64(-1) << double(102 << 20) << int(ICLOUD_OK);
}

// A download is kept only when it is whole and of the record's size; a body
// without end is cut off; a refused one leaves no file, not even a part.
void tst_LoginManager::downloadBounds()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, endless);
    QFETCH(qint64, recordSize);
    QFETCH(double, freeBytes);
    QFETCH(int, result);
    TestHttpServer server(TestHttpServer::OwnThread);
    server.setRoute("/files/photo", {.body = body, .endless = endless});
    StoreFixture::writeAccount(m_env->store, kId, kPassword);
    QCOMPARE(signIn(kId, kPassword), ICLOUD_LOGIN_SUCCESS);
    const QString folder = m->tempBackupPath() + QStringLiteral("/Photos");
    QVERIFY(QDir().mkpath(folder));
    // A negative figure leaves the real free space in force, so only the rows without a record
    // size depend on the override.
    if (freeBytes >= 0)
        DiskSpace::setOverrideForTesting(freeBytes);
    int got = -1;
    const bool ok = m->downloadFileWithUrlStr(QString::fromLatin1(server.url("/files/photo")),
        folder + QStringLiteral("/IMG_1.JPG"), recordSize, &got);
    // The override is taken back before the first comparison. A failing QCOMPARE leaves the
    // function at once, and the figure would otherwise stay in force for the following rows.
    DiskSpace::setOverrideForTesting(std::nullopt);
    QCOMPARE(got, result);
    QCOMPARE(ok, result == ICLOUD_OK);
    // Hidden files are listed too, so a partial download under a dotted name would also be
    // noticed.
    const QStringList kept = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(kept, ok ? QStringList {QStringLiteral("IMG_1.JPG")} : QStringList());
    if (ok)
        QCOMPARE(QFileInfo(folder + QStringLiteral("/IMG_1.JPG")).size(), body.size());
    // A refused download must have a text to show to the user; for a successful one either is
    // accepted.
    QVERIFY(!m->resultText(got).isEmpty() || ok);
}

// Saved downloads of an earlier build, in the generic data folder, are moved
// once into the application's own folder; other folders there stay.
void tst_LoginManager::formerSavedDownloadsMoved()
{
    const QString former = StandardPaths::applicationSupport() + QStringLiteral("/iCloud/Backup");
    // A saved download is named after the account id followed by date and time.
    const QString name = QStringLiteral("ada@example.org_20250102_101112");
    writeFile(former + QLatin1Char('/') + name + QStringLiteral("/Contact.json"), "{}");
    PropertyList::writeFile(former + QLatin1Char('/') + name + QStringLiteral("/BackupInfo.plist"),
        QVariantMap {{QStringLiteral("ID"), kId}}, PropertyList::Format::Xml);
    // The name ends in a date and time too, but there is no index with an account id, so the
    // folder must stay where it is.
    writeFile(former + QStringLiteral("/notes_20250102_101112/readme.txt"), "not ours");

    QVERIFY(!m->backupPath().startsWith(former));
    // By the time the list is returned the move is done: it names the folder at its new place,
    // under its old name.
    QCOMPARE(m->savedBackupFolders(kId), QStringList {m->backupPath() + QLatin1Char('/') + name});
    QVERIFY(QFileInfo::exists(m->backupPath() + QLatin1Char('/') + name + QStringLiteral("/Contact.json")));
    QVERIFY(!QFileInfo::exists(former + QLatin1Char('/') + name));
    QVERIFY(QFileInfo::exists(former + QStringLiteral("/notes_20250102_101112/readme.txt")));
    // The old folder was created above with ordinary rights; after the move others may no longer
    // read it.
    QCOMPARE(QFileInfo(m->backupPath() + QLatin1Char('/') + name).permissions() & QFile::ReadOther,
        QFile::Permissions());
}

void tst_LoginManager::removeSavedBackupRefusesOtherFolders()
{
    StoreFixture::writeAccount(m_env->store, kId, kPassword);
    QCOMPARE(signIn(kId, kPassword), ICLOUD_LOGIN_SUCCESS);
    // Each refused path breaks a different rule: this one has a proper name but lies outside the
    // saved downloads, while odd lies inside them without such a name. An empty path and the
    // parent folder itself are refused as well.
    const QString outside = m_env->root.filePath(QStringLiteral("ada@example.org_20250102_101112"));
    writeFile(outside + QStringLiteral("/keep.txt"), "keep");
    const QString odd = m->backupPath() + QStringLiteral("/Documents");
    writeFile(odd + QStringLiteral("/keep.txt"), "keep");
    for (const QString &path : {outside, odd, QString(), m->backupPath()})
        QVERIFY(!m->removeSavedBackup(path));
    // The return value alone would not show a partial deletion, so the files themselves are
    // checked.
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    QVERIFY(QFileInfo::exists(odd + QStringLiteral("/keep.txt")));
    QVERIFY(QFileInfo::exists(m->backupPath()));
}

void tst_LoginManager::stopDuringQuery()
{
    QJsonArray contacts;
    for (int i = 0; i < 50; ++i)
        contacts.append(QJsonObject {{"firstName", QString::number(i)}});
    // Fifty pages with a delay of 20 ms each take about a second, which leaves time to stop in the
    // middle.
    StoreFixture::writeAccount(m_env->store, kId, kPassword, {{"pageSize", 1}, {"answerDelayMs", 20}});
    StoreFixture::writeJson(
        m_env->store + QLatin1Char('/') + kId + QStringLiteral("/contacts.json"), {{"contacts", contacts}});
    QCOMPARE(signIn(kId, kPassword), ICLOUD_LOGIN_SUCCESS);
    // Raised on the pool thread and read on this one, hence atomic.
    std::atomic<int> answers {0};
    QFuture<bool> running = QtConcurrent::run([this, &answers] {
        return m->queryContactDataHander([&answers](bool ok, const QByteArray &) {
            if (ok)
                ++answers;
        });
    });
    // Waiting for two answers makes sure that the stop meets a running query and not one that has
    // yet to start.
    QTRY_VERIFY(answers.load() >= 2);
    m->stop();
    // result() waits for the worker to end, so the counter is final when it is read in the next
    // check. A stopped query returns false even though some answers were delivered.
    QVERIFY(!running.result());
    QVERIFY(answers.load() < 50);
    QCOMPARE(m->OnCanceled(), 1);
    // The cancel mark outlasts the stopped query; a reset is what clears it for the next one.
    m->reset();
    QCOMPARE(m->OnCanceled(), 0);
}

void tst_LoginManager::itemCounts()
{
    TestHttpServer server(TestHttpServer::OwnThread);
    server.setKeepAlive(true);
    const StoreFixture::Counts counts = StoreFixture::writeFullAccount(m_env->store, kId, kPassword, server);
    // -1 means that no count could be made, which is different from a count of 0 for an empty
    // account.
    QCOMPARE(m->getDataCountWithType(iCloudType_CONTACT), -1); // no client yet
    QCOMPARE(signIn(kId, kPassword), ICLOUD_LOGIN_SUCCESS);
    // The picker counts several kinds at once.
    QList<QFuture<long>> runs;
    // The results below are read by position, so this order and the order of the comparisons must
    // match.
    for (iCloudType type :
        {iCloudType_CONTACT, iCloudType_NOTE, iCloudType_CALENDAR, iCloudType_REMINDER, iCloudType_DISK})
        runs.append(QtConcurrent::run([this, type] { return m->getDataCountWithType(type); }));
    // result() blocks until that count is finished, so the order in which the threads end does not
    // matter.
    QCOMPARE(runs[0].result(), long(counts.contacts));
    QCOMPARE(runs[1].result(), long(counts.notes));
    QCOMPARE(runs[2].result(), long(counts.events));
    QCOMPARE(runs[3].result(), long(counts.reminders));
    QCOMPARE(runs[4].result(), long(counts.driveFiles + 1)); // the file without extension counts too
}

// Gives the caller Qt Test's result, 0 meaning that no test failed.
int runLoginManagerTests(int argc, char **argv)
{
    tst_LoginManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loginmanager.moc"
