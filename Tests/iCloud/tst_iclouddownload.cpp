/*
 * Runs whole downloads from a local account store and a scripted HTTP server, and checks what
 * reaches the data manager's models and the disk. A test writes the account and its faults, signs
 * in, then starts a download whose delegate, Receiver, records the reports. End code 1 means the
 * download ended with what arrived, even if something is missing; code 3 means it failed as a
 * whole; a stopped download reports no code. The login manager and the parser are shared by the
 * whole process, so each case has to leave them signed out and without a delegate of its own.
 */
#include "ICloudTestEnv.h"
#include "StoreFixture.h"

#include "DataManager/BackupCategory.h"
#include "DataManager/ExportPath.h"
#include "DataManager/IOSDataManager.h"
#include "DataManager/IOSiCloudDiskModel.h"
#include "iCloudClient/iCloudLoginManager.h"

#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSDataParser.h"
#include "Sifterkit/IOSPhotoItem.h"
#include "Sifterkit/IOSiCloudDiskItem.h"
#include "Foundation/DiskSpace.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <thread>

namespace {

// The id is also the name of the account's folder below the store; failuresNamed builds that path
// to damage the files in it.
const QString kId = QStringLiteral("ada@example.org");
const QString kPassword = QStringLiteral("Pw-7hq2!secret");
// The categories are bit flags, so they can be or-ed into one choice and tested with &, as
// failuresNamed does.
constexpr qint32 kEverything = BackupCategoryContact | BackupCategoryNote | BackupCategoryReminder
    | BackupCategoryCalendar | BackupCategoryPhoto | BackupCategoryVideo | BackupCategoryICloudDrive;

// Records the manager's reports for a test to compare once the download is over, instead of
// judging them as they come. The loss reports need not have arrived when finished fires, so tests
// poll for missing, queryFailed and shortfall with the QTRY_ macros.
class Receiver : public QObject, public IOSDataManagerDelegate
{
    Q_OBJECT
public:
    void dataManagerDidParseFinished(IOSDataManager *, quint64 code) override
    {
        // The code is stored before the signal goes out, so whoever waits for finished already
        // finds it. A list rather than a single value shows an end that is reported twice.
        codes.append(code);
        Q_EMIT finished();
    }
    void dataManagerDidFetchedData(IOSDataManager *, const IOSItemList &items, IOSDataType type) override
    {
        fetched.append(type);
        if (onFetched)
            onFetched(items, type);
    }
    // Optional hook that runs inside the report, after the type is recorded.
    // longListInPagesReportedInFewSteps uses it to count reports and note their sizes.
    std::function<void(const IOSItemList &, IOSDataType)> onFetched;
    void dataManagerDealQueryInfoFaild(IOSDataManager *) override { ++queryFailed; }
    void dataManagerFilesNotDownloaded(IOSDataManager *, const iCloudMissingFiles &files) override
    {
        missing.append(files);
    }
    // One entry for each report, so a size of 1 also proves that the losses came together in a
    // single report.
    QList<iCloudMissingFiles> missing;
    void dataManagerAndNotEnoughSpaceDownload(IOSDataManager *, qint64 bytes) override { shortfall = bytes; }
    // Stays 0 unless the manager reports too little space.
    qint64 shortfall = 0;
    QList<quint64> codes;
    QList<IOSDataType> fetched;
    int queryFailed = 0;
Q_SIGNALS:
    void finished();
};

// Sorted, because a fresh download and the scan of its saved copy may fill their models in
// different orders. Duplicates are kept, so a lost or doubled entry changes the list.
QStringList names(IOSBaseModel *model, const QString &key)
{
    QStringList list;
    for (const IOSBaseItemPtr &item : model->items())
        list.append(IOSBaseModel::stringValue(item, key));
    list.sort();
    return list;
}

} // namespace

class tst_iCloudDownload : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void everyTypeDownloadedAndScanned_data();
    void everyTypeDownloadedAndScanned();
    void savedDownloadReopened();
    void otherManagersStopLeavesScan();
    void downloadReportsReachTheGuiThread();
    void longListInPagesReportedInFewSteps();
    void cutDownloadEndsWithTheRest();
    void lossInQueryPhase();
    void failuresNamed_data();
    void failuresNamed();
    void stopDuringQuery();
    void stopDuringDownload();
    void destroyedDuringDownload();
    void storageFailsOrTooLittleSpace();

private:
    void signIn();
    // Runs a download of category and waits for its end (or for the task when
    // no end comes).
    void download(IOSDataManager &manager, Receiver &receiver, qint32 category);
    void checkEverything(IOSDataManager &manager, const StoreFixture::Counts &counts, const QString &within);

    std::unique_ptr<ICloudTestEnv> m_env;
    std::unique_ptr<TestHttpServer> m_server;
    iCloudLoginManager *m = nullptr;
};

// The server gets a thread of its own because some cases block this one while a transfer is open,
// as destroyedDuringDownload does when it destroys the manager.
void tst_iCloudDownload::init()
{
    m_env = std::make_unique<ICloudTestEnv>();
    m_server = std::make_unique<TestHttpServer>(TestHttpServer::OwnThread);
    m_server->setKeepAlive(true);
    m = iCloudLoginManager::shared();
}

// QtTest calls this after a failed case too. The shared login manager outlives the case, so it is
// signed out first, while the server and the environment it worked with still exist; the
// environment goes last.
void tst_iCloudDownload::cleanup()
{
    m->signout();
    m_server.reset();
    m_env.reset();
}

// The result is compared right after the call, so the login has to report before it returns. The
// reset makes a second sign-in within one case possible, which the tests do after changing
// account.json and between downloads. A failed check returns from this helper only: the case is
// marked failed but goes on.
void tst_iCloudDownload::signIn()
{
    iCloudLoginRes result = ICLOUD_LOGIN_NONE;
    m->reset();
    m->icloudLoginWithUser(kId, kPassword, [&result](iCloudLoginRes res) { result = res; });
    QCOMPARE(result, ICLOUD_LOGIN_SUCCESS);
}

void tst_iCloudDownload::download(IOSDataManager &manager, Receiver &receiver, qint32 category)
{
    manager.setDelegate(&receiver);
    manager.setDataSource(DataDisplaySourceICloud);
    manager.setSelectedDataType(IOSDataTypeAll);
    manager.setSelectedVBackupType(category);
    // The spy has to exist before the start, or an end reported early would be lost.
    QSignalSpy ended(&receiver, &Receiver::finished);
    manager.startParseriCloudDataWithType(category);
    // wait runs the event loop, through which the reports reach this thread. The end report and
    // the end of the task are separate events: the first gets 20 s, the task then 5 s more to
    // finish, and only after both must the manager say it is idle.
    QVERIFY(ended.wait(20000));
    QVERIFY(manager.waitForiCloudTask(5000));
    QVERIFY(!manager.isParsing());
}

// Used for a fresh download and for a saved one opened again, so both are held to the same counts.
// within is the folder the photos, videos and attachments must lie in: the working folder for the
// first, the saved folder for the second.
void tst_iCloudDownload::checkEverything(
    IOSDataManager &manager, const StoreFixture::Counts &counts, const QString &within)
{
    QCOMPARE(manager.contactModel()->count(), qint64(counts.contacts));
    QCOMPARE(manager.calendarModel()->count(), qint64(counts.events));
    QCOMPARE(manager.noteModel()->count(), qint64(counts.notes));
    QCOMPARE(manager.noteAttachmentModel()->items().size(), qsizetype(counts.noteAttachments));
    QCOMPARE(manager.reminderModel()->count(), qint64(counts.reminders));
    QCOMPARE(manager.photoModel()->items().size(), qsizetype(counts.photos));
    QCOMPARE(manager.photoVideoModel()->items().size(), qsizetype(counts.videos));
    QCOMPARE(manager.iCloudModel()->items().size(), qsizetype(counts.driveFiles));
    QCOMPARE(manager.noteModel()->deletedCount(), qint64(1));
    const auto contact = item_cast<IOSContactItem>(manager.contactModel()->items().first());
    QCOMPARE(contact->phoneInfos().size(), 1);
    QVERIFY(contact->emailInfos().first().email().endsWith(QLatin1String("@example.org")));
    // The account's labels keep their meaning as the phone stores them (a
    // vCard writes them as its X-ABLabel), and as they read.
    QCOMPARE(contact->phoneInfos().first().orgLabel(), QStringLiteral("_$!<Mobile>!$_"));
    QCOMPARE(contact->phoneInfos().first().title(), QStringLiteral("mobile"));
    QCOMPARE(contact->emailInfos().first().orgLabel(), QStringLiteral("_$!<Home>!$_"));

    // Every file arrived whole, under a name inside its folder.
    auto checkFile = [&within](const QString &path) {
        QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
        // Canonical paths have ".." and links resolved, so a name that climbs out of the folder is
        // caught. The added slash keeps a sibling with the same beginning from passing: for
        // "/t/Tmp", the path "/t/Tmp2/a.jpg" does not match "/t/Tmp/".
        QVERIFY2(QFileInfo(path).canonicalFilePath().startsWith(
                     QFileInfo(within).canonicalFilePath() + QLatin1Char('/')),
            qPrintable(path));
        // 3000 is the default size of StoreFixture::fileBytes, so a shortened file fails here.
        QCOMPARE(QFileInfo(path).size(), qint64(3000));
    };
    for (IOSBaseModel *model : {manager.photoModel(), manager.photoVideoModel()}) {
        for (const IOSBaseItemPtr &item : model->items())
            checkFile(item_cast<IOSPhotoItem>(item)->localPath());
        // The grid's groups are days, as for a device's photos.
        model->setGroupItems(std::nullopt);
        // A group is named either "Deleted" or by an ISO day such as 2024-05-01; a name of another
        // form fails.
        for (const GroupItemPtr &group : model->groupItems())
            QVERIFY2(group->name() == QLatin1String("Deleted")
                    || QDate::fromString(group->name(), Qt::ISODate).isValid(),
                qPrintable(group->name()));
    }
    for (const IOSBaseItemPtr &item : manager.noteAttachmentModel()->items())
        checkFile(item_cast<IOSAttachmentItem>(item)->localPath());
    int pictures = 0;
    // Contacts without a picture are allowed; what counts is the number of those that have one.
    for (const IOSBaseItemPtr &item : manager.contactModel()->items())
        pictures += item_cast<IOSContactItem>(item)->imageData().isEmpty() ? 0 : 1;
    QCOMPARE(pictures, counts.contactPictures);
}

void tst_iCloudDownload::everyTypeDownloadedAndScanned_data()
{
    QTest::addColumn<int>("reminderVersion");
    QTest::newRow("newer reminders") << 1;
    QTest::newRow("older reminders") << 0;
}

void tst_iCloudDownload::everyTypeDownloadedAndScanned()
{
    QFETCH(int, reminderVersion);
    const StoreFixture::Counts counts
        = StoreFixture::writeFullAccount(m_env->store, kId, kPassword, *m_server, reminderVersion);
    signIn();
    IOSDataManager manager;
    Receiver receiver;
    download(manager, receiver, kEverything);
    // Comparing the whole list checks two things at once: the download ended well, and it reported
    // its end exactly once.
    QCOMPARE(receiver.codes, QList<quint64> {1});
    checkEverything(manager, counts, m->tempBackupPath());
    for (const IOSBaseItemPtr &item : manager.iCloudModel()->items()) {
        const auto file = item_cast<IOSiCloudDiskItem>(item);
        QVERIFY(file->isiCloudDisk());
        // Drive files are not kept with the photos and attachments, so they are checked against
        // the private temporary folder instead of the working folder.
        QVERIFY(ExportPath::isInside(StandardPaths::privateTemporary(), file->path()));
        QCOMPARE(QFileInfo(file->path()).size(), file->size()); // the record's size
        // A file of the Drive's trash is listed as deleted.
        QCOMPARE(file->isDeleted() != 0, file->name().startsWith(QLatin1String("song")));
    }
    // Nothing escaped: no file of a hostile name outside its folder.
    QDirIterator it(m_env->root.path(), QDir::Files, QDirIterator::Subdirectories);
    // The walk covers the whole test environment, not just the download folders, to find a file
    // that landed elsewhere. The hostile names themselves may exist, but only below the folder
    // meant for their kind. A ".part" file left anywhere would be a transfer that was not finished
    // or not tidied up.
    while (it.hasNext()) {
        const QString path = it.next();
        QVERIFY2(!path.endsWith(QLatin1String("/escape.jpg")) || path.contains(QLatin1String("/Photos/")),
            qPrintable(path));
        QVERIFY2(!path.endsWith(QLatin1String("/evil.txt")) || path.contains(QLatin1String("/iCloudDisk-")),
            qPrintable(path));
        QVERIFY2(!path.endsWith(QLatin1String(".part")), qPrintable(path));
    }
    // An absolute name would end outside the environment's root, where the walk above cannot see
    // it, so it is looked up by itself.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/etc/passwd.jpg")));
}

void tst_iCloudDownload::savedDownloadReopened()
{
    const StoreFixture::Counts counts
        = StoreFixture::writeFullAccount(m_env->store, kId, kPassword, *m_server);
    signIn();
    // What the first manager held, kept as plain strings because that manager is gone before the
    // saved copy is opened: contact names, photo names, safe Drive names and reminder titles, in
    // that order.
    QStringList before[4];
    QString saved;
    {
        IOSDataManager manager;
        Receiver receiver;
        download(manager, receiver, kEverything);
        saved = m->saveBackup();
        QVERIFY(!saved.isEmpty());
        // A Drive file that cannot be copied any more is named.
        auto *drive = dynamic_cast<IOSiCloudDiskModel *>(manager.iCloudModel());
        QVERIFY(drive);
        // saveBackup makes the saved folder; the Drive files are copied into it in this separate
        // step. Without it the reopened scan could not reach the fixture's count of Drive files.
        IOSiCloudDiskModel::copyBackupFiles(drive->backupFiles(), saved);
        QList<IOSiCloudDiskModel::BackupFile> files = drive->backupFiles();
        QVERIFY(files.size() > 1);
        // Changing one source path makes that single copy fail. It goes into a second saved
        // folder, which is removed again, so the first one stays complete for the scan below.
        files[1].source += QStringLiteral(".gone");
        const QString other = m->saveBackup();
        QCOMPARE(IOSiCloudDiskModel::copyBackupFiles(files, other), QStringList {files[1].name});
        QVERIFY(m->removeSavedBackup(other));
        before[0] = names(manager.contactModel(), QStringLiteral("displayName"));
        before[1] = names(manager.photoModel(), QStringLiteral("name"));
        // A saved download keeps each drive file under its safe name.
        for (const QString &name : names(manager.iCloudModel(), QStringLiteral("name")))
            before[2].append(ExportPath::safeFileName(name));
        // names returned a sorted list, but making a name safe can change its place in the order,
        // so the result is sorted again.
        before[2].sort();
        before[3] = names(manager.reminderModel(), QStringLiteral("title"));
    }
    m->signout(); // the working folder goes; the saved download stays
    IOSDataManager reopened;
    Receiver receiver;
    reopened.setDelegate(&receiver);
    reopened.setDataSource(DataDisplaySourceICloudBackup);
    reopened.setSelectedDataType(IOSDataTypeAll);
    QSignalSpy ended(&receiver, &Receiver::finished);
    // The scan runs signed out and is given nothing but the saved path, so whatever it finds must
    // have been saved.
    reopened.startParseriCloudDataWithBackupPath(saved);
    QVERIFY(ended.wait(20000));
    QCOMPARE(receiver.codes, QList<quint64> {1});
    checkEverything(reopened, counts, saved);
    QCOMPARE(names(reopened.contactModel(), QStringLiteral("displayName")), before[0]);
    QCOMPARE(names(reopened.photoModel(), QStringLiteral("name")), before[1]);
    // Two files of one name in one kind folder are kept as "name" and "name(1)".
    QStringList driveNames;
    // The pattern removes a number in brackets directly before the last extension: "a(1).jpg"
    // becomes "a.jpg", while "a(1)" without an extension stays. name is a copy because remove
    // changes the string in place.
    for (QString name : names(reopened.iCloudModel(), QStringLiteral("name")))
        driveNames.append(name.remove(QRegularExpression(QStringLiteral("\\(\\d+\\)(?=\\.[^.]*$)"))));
    // Removing the numbers can upset the order: "a(1).png" sorts before "a.jpg", as "(" comes
    // before ".", but "a.png" belongs after it.
    driveNames.sort();
    QCOMPARE(driveNames, before[2]);
    QCOMPARE(names(reopened.reminderModel(), QStringLiteral("title")), before[3]);
    for (const IOSBaseItemPtr &item : reopened.iCloudModel()->items())
        QVERIFY(ExportPath::isInside(saved, item_cast<IOSiCloudDiskItem>(item)->path()));
}

// A manager that stops (its results screen goes) while another one scans
// leaves the other's scan alone: the parser is shared.
void tst_iCloudDownload::otherManagersStopLeavesScan()
{
    // The later manager's scan is set up on the shared parser.
    IOSDataManager earlier;
    IOSDataManager later;
    IOSDataParser *parser = IOSDataParser::shared();
    parser->setDelegate(&later);
    parser->setupiCloudParser();
    QVERIFY(!parser->isStopped());
    // earlier is not the parser's delegate, so its stop has to leave the shared stop state alone.
    // The stop of later, which is the delegate, has to set it.
    earlier.stopParse();
    QVERIFY(!parser->isStopped());
    later.stopParse();
    QVERIFY(parser->isStopped());
    // The parser outlives this case while later is a local object, so the pointer to it is taken
    // back before it dangles.
    parser->setDelegate(nullptr, nullptr);
}

// The download's parse steps run on a worker; what they find reaches the
// parser's delegate (the data manager, which fills the models) on the GUI
// thread, never on the worker.
namespace {
// Notes the thread each report arrives on, along with its size and type. The three lists grow
// together, so one index names the same report in all of them.
class ThreadRecorder : public QObject, public IOSDataParserDelegate
{
public:
    void dataParserDidFetchedData(IOSDataParser *, const IOSItemList &items, IOSDataType type) override
    {
        threads.append(QThread::currentThread());
        counts.append(items.size());
        types.append(type);
    }
    QList<QThread *> threads;
    QList<qsizetype> counts;
    QList<IOSDataType> types;
};
} // namespace

void tst_iCloudDownload::downloadReportsReachTheGuiThread()
{
    IOSDataParser *parser = IOSDataParser::shared();
    ThreadRecorder recorder;
    // The recorder is passed twice, as the delegate and as a QObject. It lives in the test's
    // thread, the one its reports are expected on.
    parser->setDelegate(&recorder, &recorder);
    parser->setupiCloudParser();
    const QByteArray json = R"({"contacts":[{"firstName":"Ada","lastName":"Byron"},{"firstName":"Alan"}]})";
    const QString working = m_env->root.filePath(QStringLiteral("Tmp"));
    std::thread worker([parser, json, working] { parser->startParseiCloudContactWithJSON(json, working); });
    // After join the parse is over, but this thread has not run its event loop since. A report
    // handed over through the loop is still waiting, while one made directly from the worker would
    // already be recorded.
    worker.join();
    QVERIFY(recorder.threads.isEmpty()); // nothing ran on the worker
    // QTRY_COMPARE runs the event loop between its tries, which lets the waiting report through.
    // It must be a single one holding both contacts of the JSON, including the one without a last
    // name.
    QTRY_COMPARE(recorder.threads.size(), 1);
    QCOMPARE(recorder.threads.first(), QCoreApplication::instance()->thread());
    QCOMPARE(recorder.counts.first(), qsizetype(2));
    QCOMPARE(recorder.types.first(), IOSDataTypeContact);
    // The recorder is a local object and the parser is shared, so the parser lets go of it before
    // the case ends.
    parser->releaseiCloudParser();
    parser->setDelegate(nullptr, nullptr);
}

// A file that could not be fetched does not fail the download: it ends with
// what arrived and reports the missing files by kind.
// A long list arrives in many answers; each report hands the whole list to
// the GUI thread, where it is sorted, so the list is reported in a few steps
// rather than once per answer, and the last step, with every entry, comes
// before the end. The saved download's scan reads the answers one by one
// and ends with the same list.
void tst_iCloudDownload::longListInPagesReportedInFewSteps()
{
    const int contacts = 500;
    // With one contact to a page, the 500 contacts come in at least 500 answers, enough to tell a
    // report for each answer from a few collected ones.
    const QString account = StoreFixture::writeAccount(m_env->store, kId, kPassword, {{"pageSize", 1}});
    QJsonArray list;
    for (int i = 0; i < contacts; ++i)
        list.append(QJsonObject {{"contactId", QStringLiteral("C%1").arg(i)},
            {"firstName", QStringLiteral("Given%1").arg(i)}, {"lastName", "Family"}});
    StoreFixture::writeJson(account + QStringLiteral("/contacts.json"), {{"contacts", list}});
    signIn();
    IOSDataManager manager;
    Receiver receiver;
    int reports = 0;
    qsizetype lastSize = 0;
    // Checked at the moment the end is reported. Were the last full list to arrive after the end,
    // lastSize would still hold a smaller number here, though it would look right once download
    // returns.
    connect(&receiver, &Receiver::finished, this, [&] { QCOMPARE(lastSize, qsizetype(contacts)); });
    receiver.onFetched = [&](const IOSItemList &items, IOSDataType type) {
        if (type == IOSDataTypeContact) {
            ++reports;
            lastSize = items.size();
        }
    };
    download(manager, receiver, BackupCategoryContact);
    QCOMPARE(receiver.codes, QList<quint64> {1});
    QCOMPARE(manager.contactModel()->items().size(), contacts);
    // The limit is 500 / 10 = 50 reports for 500 contacts. How many come depends on timing, so a
    // range is checked instead of an exact number.
    QVERIFY2(reports >= 1 && reports <= contacts / 10, qPrintable(QString::number(reports)));

    const QString saved = m->saveBackup();
    QVERIFY(!saved.isEmpty());
    IOSDataManager scan;
    Receiver scanned;
    scan.setDelegate(&scanned);
    scan.setSelectedDataType(IOSDataTypeAll);
    QSignalSpy ended(&scanned, &Receiver::finished);
    // A second manager reads the saved answers from disk. Comparing sorted names shows that no
    // page was lost or read twice, whatever order the two lists were built in.
    scan.startParseriCloudDataWithBackupPath(saved);
    QVERIFY(ended.wait(20000));
    QCOMPARE(names(scan.contactModel(), QStringLiteral("displayName")),
        names(manager.contactModel(), QStringLiteral("displayName")));
}

void tst_iCloudDownload::cutDownloadEndsWithTheRest()
{
    StoreFixture::writeFullAccount(m_env->store, kId, kPassword, *m_server);
    // The server drops the connection in the middle of one photo.
    m_server->setRoute(
        "/files/photo2", {.body = StoreFixture::fileBytes(QStringLiteral("photo2")), .cutAt = 1000});
    // Together with the cut photo this gives two losses of different kinds: one transfer that
    // breaks off after 1000 of 3000 bytes and one that is refused outright. Both have to appear in
    // a single report, with a total of 2.
    m_server->setRoute("/files/drive-D4", {.status = 404});
    signIn();
    IOSDataManager manager;
    Receiver receiver;
    download(manager, receiver, BackupCategoryPhoto | BackupCategoryVideo | BackupCategoryICloudDrive);
    QCOMPARE(receiver.codes, QList<quint64> {1});
    QTRY_COMPARE(receiver.missing.size(), 1);
    QCOMPARE(receiver.queryFailed, 0);
    QCOMPARE(receiver.missing.first().photos, 1);
    QCOMPARE(receiver.missing.first().driveFiles, 1);
    QCOMPARE(receiver.missing.first().total(), 2);
    int withFile = 0;
    // A photo that did not arrive stays in the model with an empty path. The loop therefore counts
    // the photos that have a file, and exactly one fewer than the number listed must have one.
    for (const IOSBaseItemPtr &item : manager.photoModel()->items()) {
        const QString path = item_cast<IOSPhotoItem>(item)->localPath();
        if (path.isEmpty())
            continue;
        ++withFile;
        QCOMPARE(QFileInfo(path).size(), qint64(3000));
    }
    QCOMPARE(withFile, manager.photoModel()->items().size() - 1);
    // 1000 bytes is where the server cuts photo2, so a file of that size in the working folder
    // would be the remains of the transfer.
    QDirIterator it(m->tempBackupPath(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        QVERIFY2(QFileInfo(it.next()).size() != 1000, "a cut file was kept");

    // A scripted loss inside the client's own download: a note attachment.
    IOSDataManager again;
    Receiver second;
    // This loss is scripted in account.json instead of in a server route. The change is written
    // before the new sign-in, the order in which the other cases prepare their accounts too.
    StoreFixture::updateAccount(m_env->store, kId,
        {{"failures",
            QJsonObject {{"download_attachment", QJsonObject {{"afterFiles", 1}, {"afterBytes", 100}}}}}});
    m_server->setRoute("/files/photo2", {.body = StoreFixture::fileBytes(QStringLiteral("photo2"))});
    signIn();
    download(again, second, BackupCategoryNote | BackupCategoryContact);
    QCOMPARE(second.codes, QList<quint64> {1});
    QTRY_COMPARE(second.missing.size(), 1);
    QCOMPARE(second.missing.first().total(), 1);
    QCOMPARE(second.queryFailed, 0);
    // The lost attachment costs neither its note nor the contacts: the full 3 notes and 5 contacts
    // are still there.
    QCOMPARE(again.noteModel()->count(), qint64(3));
    QCOMPARE(again.contactModel()->count(), qint64(5));
}

// The end code depends on how many of the chosen kinds fail. With all of them failing the code is
// 3 and a failed query is reported; with some of them failing it is 1 and the kinds are listed in
// failedKinds. The faults set to -1 times stay in force through the three downloads here, while
// storageFailsOrTooLittleSpace uses a fixed count.
void tst_iCloudDownload::lossInQueryPhase()
{
    StoreFixture::writeFullAccount(m_env->store, kId, kPassword, *m_server, 1,
        {{"failures",
            QJsonObject {{"query_contact", QJsonObject {{"afterAnswers", 0}, {"times", -1}}},
                {"query_calendar", QJsonObject {{"times", -1}}},
                {"query_note_info", QJsonObject {{"times", -1}}},
                {"query_reminder_list", QJsonObject {{"times", -1}}}}}});
    signIn();
    {
        // The only chosen kind failing fails the download as a whole.
        IOSDataManager manager;
        Receiver receiver;
        download(manager, receiver, BackupCategoryContact);
        QCOMPARE(receiver.codes, QList<quint64> {3});
        QTRY_COMPARE(receiver.queryFailed, 1);
        // Some kinds failing: the rest arrives, and each failed kind is
        // named with its reason.
        IOSDataManager partly;
        Receiver other;
        signIn();
        download(partly, other,
            BackupCategoryContact | BackupCategoryNote | BackupCategoryPhoto | BackupCategoryVideo);
        QCOMPARE(other.codes, QList<quint64> {1});
        QTRY_COMPARE(other.missing.size(), 1);
        const QList<std::pair<qint32, QString>> failed {
            {BackupCategoryContact, QStringLiteral("the network connection was lost")},
            {BackupCategoryNote, QStringLiteral("the network connection was lost")}};
        // Compared as a list, so the order counts as well: contacts before notes. Photos and
        // videos were chosen too and must not appear.
        QCOMPARE(other.missing.first().failedKinds, failed);
        QCOMPARE(other.queryFailed, 0);
        QVERIFY(partly.photoModel()->items().size() > 0);
    }
    // Several kinds are chosen this time and each has a scripted fault, so nothing is left to show
    // and the result is the same as for a single failing kind.
    IOSDataManager manager;
    Receiver receiver;
    signIn();
    download(manager, receiver,
        BackupCategoryContact | BackupCategoryNote | BackupCategoryReminder | BackupCategoryCalendar);
    QCOMPARE(receiver.codes, QList<quint64> {3});
    QTRY_COMPARE(receiver.queryFailed, 1);
}

void tst_iCloudDownload::failuresNamed_data()
{
    // A row expects either a failed kind or a failed file, not both: failedKind is 0 where
    // failedFile is set, and failedFile is empty where failedKind is set. The checks in
    // failuresNamed branch on these two values.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<qint32>("category");
    QTest::addColumn<qint32>("failedKind"); // 0: none
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("failedFile"); // "": none
    const qint32 pim = BackupCategoryContact | BackupCategoryCalendar;
    const qint32 drive = BackupCategoryICloudDrive;
    QTest::newRow("damaged contacts answer") << "damaged contacts" << pim << qint32(BackupCategoryContact)
                                             << "the server's answer was damaged" << QString();
    QTest::newRow("calendar answer too late")
        << "slow answers" << qint32(BackupCategoryCalendar | drive) << qint32(BackupCategoryCalendar)
        << "the server did not answer in time" << QString();
    // The Drive is named as the failed kind although its folders could be read: the entry tells
    // that the listing ran in a circle.
    QTest::newRow("folder lists itself")
        << "cycle" << drive << drive << "a folder lists itself or a folder above it; it was read once"
        << QString();
    const QString wrongSize = QStringLiteral("a file was not the size the account gives");
    const qint32 photos = BackupCategoryPhoto | BackupCategoryVideo;
    QTest::newRow("stalled download") << "stall" << drive << 0 << "the server did not answer in time"
                                      << "holiday.jpg";
    QTest::newRow("larger than its record") << "too large" << drive << 0 << wrongSize << "holiday.jpg";
    QTest::newRow("redirect to another host")
        << "redirect" << drive << 0 << "the server sent the download on to another server"
        << "holiday.jpg";
    QTest::newRow("photo larger than its record")
        << "photo too large" << photos << 0 << wrongSize << "IMG_1.JPG";
    QTest::newRow("photo without end") << "photo endless" << photos << 0 << wrongSize << "IMG_2.JPG";
    QTest::newRow("attachment without end")
        << "attachment endless" << qint32(BackupCategoryNote) << 0 << wrongSize << "receipt.jpg";
    // Photos and videos fail together as one entry whose kind has both bits set, not as two
    // entries. Contacts are chosen as well to show that another kind still arrives.
    QTest::newRow("photo albums damaged")
        << "damaged photos" << qint32(BackupCategoryPhoto | BackupCategoryVideo | BackupCategoryContact)
        << qint32(BackupCategoryPhoto | BackupCategoryVideo) << "the server's answer was damaged"
        << QString();
}

// Every fault of the server ends the download with the rest shown and the
// fault named: the kind and the reason, or the file.
void tst_iCloudDownload::failuresNamed()
{
    QFETCH(QString, fault);
    QFETCH(qint32, category);
    QFETCH(qint32, failedKind);
    QFETCH(QString, reason);
    QFETCH(QString, failedFile);
    const QString folder = m_env->store + QLatin1Char('/') + kId;
    const StoreFixture::Counts counts
        = StoreFixture::writeFullAccount(m_env->store, kId, kPassword, *m_server);
    // The slow and stalled rows have to run into the time-out, so it is lowered for this case: the
    // calendar answer is delayed by 2000, well past 500.
    UserDefaults::standard().setObject(500, QString::fromLatin1(kiCloudRequestTimeoutKey));
    // Overwrites the file with JSON that breaks off inside an object. It serves for photos.json
    // too, since the text cannot be parsed whichever list is expected.
    auto damage = [&folder](const char *file) {
        QFile damaged(folder + QLatin1Char('/') + QLatin1String(file));
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(R"({"contacts": [{"firstName": "Ada", )");
    };
    if (fault == QLatin1String("damaged contacts")) {
        damage("contacts.json");
    } else if (fault == QLatin1String("damaged photos")) {
        damage("photos.json");
    } else if (fault == QLatin1String("slow answers")) {
        StoreFixture::updateAccount(
            m_env->store, kId, {{"slowAnswers", QJsonObject {{"query_calendar", 2000}}}});
    } else if (fault == QLatin1String("cycle")) {
        // "Docs" lists itself and the root.
        QFile file(folder + QStringLiteral("/drive.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject drive = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        QJsonObject nodes = drive.value("nodes").toObject();
        QJsonObject docs = nodes.value("FOLDER::docs").toObject();
        QJsonArray items = docs.value("items").toArray();
        items.append(QJsonObject {{"type", "FOLDER"}, {"drivewsid", "FOLDER::docs"}, {"name", "Docs"}});
        items.append(QJsonObject {{"type", "FOLDER"}, {"drivewsid", "FOLDER::root"}, {"name", "root"}});
        // Qt's JSON objects and arrays are values, so items, docs and nodes are copies. The change
        // has to be put back level by level, up to drive, or the file would be written without it.
        docs.insert("items", items);
        nodes.insert("FOLDER::docs", docs);
        drive.insert("nodes", nodes);
        StoreFixture::writeJson(folder + QStringLiteral("/drive.json"), drive);
    } else if (fault == QLatin1String("stall")) {
        // The server sends 1000 bytes and then nothing more, so it is the time-out that ends this
        // transfer.
        m_server->setRoute("/files/drive-D1",
            {.body = StoreFixture::fileBytes(QStringLiteral("drive-D1")), .stallAt = 1000});
    } else if (fault == QLatin1String("too large")) {
        // 5 MiB, far more than the 3000 bytes fileBytes gives by default, so the body runs well
        // past the size in the record.
        m_server->setRoute("/files/drive-D1",
            {.body = StoreFixture::fileBytes(QStringLiteral("drive-D1"), 5 * 1024 * 1024)});
    } else if (fault == QLatin1String("redirect")) {
        QByteArray elsewhere = m_server->url("/files/drive-D2");
        // Both names lead to this same machine, but as text they are different hosts. The redirect
        // would therefore reach a working server if it were followed, and it must be refused for
        // the host alone.
        elsewhere.replace("127.0.0.1", "localhost");
        m_server->setRoute("/files/drive-D1", {.status = 302, .location = elsewhere});
    } else if (fault == QLatin1String("photo too large")) {
        m_server->setRoute(
            "/files/photo1", {.body = StoreFixture::fileBytes(QStringLiteral("photo1"), 5 << 20)});
    } else if (fault == QLatin1String("photo endless")) {
        m_server->setRoute(
            "/files/photo2", {.body = StoreFixture::fileBytes(QStringLiteral("photo2")), .endless = true});
    } else if (fault == QLatin1String("attachment endless")) {
        m_server->setRoute("/files/receipt.jpg",
            {.body = StoreFixture::fileBytes(QStringLiteral("receipt.jpg")), .endless = true});
    }
    signIn();
    IOSDataManager manager;
    Receiver receiver;
    download(manager, receiver, category);
    // The setting is shared by the process, so it is removed before the first check that could
    // leave this function. A failed check inside download returns from that helper only, so this
    // line is still reached.
    UserDefaults::standard().removeObjectForKey(QString::fromLatin1(kiCloudRequestTimeoutKey));
    QCOMPARE(receiver.codes, QList<quint64> {1});
    QTRY_COMPARE(receiver.missing.size(), 1);
    const iCloudMissingFiles missing = receiver.missing.first();
    if (failedKind) {
        QCOMPARE(missing.failedKinds.size(), 1);
        QCOMPARE(missing.failedKinds.first().first, failedKind);
        QCOMPARE(missing.failedKinds.first().second, reason);
    } else {
        QCOMPARE(missing.failedKinds, (QList<std::pair<qint32, QString>>()));
    }
    // Rows for photos and attachments. The refused file stays listed without a path, unlike a
    // Drive file, which is missing from its model.
    if (!failedFile.isEmpty() && !(category & BackupCategoryICloudDrive)) {
        // The refused file is named with the reason, and nothing of it is
        // kept, not even a part file; the others arrived whole.
        QCOMPARE(missing.photos + missing.attachments, 1);
        QCOMPARE(missing.fileNames, QStringList {failedFile});
        QCOMPARE(missing.fileReasons, QStringList {reason});
        IOSItemList items = manager.photoModel()->items() + manager.photoVideoModel()->items();
        items += manager.noteAttachmentModel()->items();
        int whole = 0;
        // The list mixes photos and attachments. The cast that does not fit gives null, so the
        // name and the path are taken from whichever of the two matched.
        for (const IOSBaseItemPtr &item : std::as_const(items)) {
            const auto photo = item_cast<IOSPhotoItem>(item);
            const auto attachment = item_cast<IOSAttachmentItem>(item);
            const QString name = photo ? photo->name() : attachment->name();
            const QString local = photo ? photo->localPath() : attachment->localPath();
            if (name == failedFile) {
                QVERIFY(local.isEmpty());
            } else if (!local.isEmpty()) {
                QCOMPARE(QFileInfo(local).size(), 3000);
                ++whole;
            }
        }
        // Guards against a loop that compared nothing, as it would if no other file had arrived
        // either.
        QVERIFY(whole > 0);
        QDirIterator it(m->tempBackupPath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        // next() has to run first, since it moves the iterator; && keeps that order, so fileName()
        // and filePath() then speak of the same file.
        while (it.hasNext())
            QVERIFY2(!it.next().endsWith(QLatin1String(".part")) && it.fileName() != failedFile,
                qPrintable(it.filePath()));
    }
    if (!failedFile.isEmpty() && (category & BackupCategoryICloudDrive)) {
        QCOMPARE(missing.driveFiles, 1);
        QCOMPARE(missing.fileNames, QStringList {failedFile});
        QCOMPARE(missing.fileReasons, QStringList {reason});
        // Nothing of the refused file is kept; the other files arrived.
        QCOMPARE(manager.iCloudModel()->items().size(), counts.driveFiles - 1);
        for (const IOSBaseItemPtr &item : manager.iCloudModel()->items())
            QCOMPARE(QFileInfo(item_cast<IOSiCloudDiskItem>(item)->path()).size(),
                item_cast<IOSiCloudDiskItem>(item)->size());
        // Counts what is really on disk, hidden files included. A leftover part file would make
        // the number too high even though the model's list looks right.
        QDirIterator it(m->driveDownloadPath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        int kept = 0;
        while (it.hasNext()) {
            it.next();
            ++kept;
        }
        QCOMPARE(kept, counts.driveFiles - 1);
    }
    // What did not fail arrived.
    if (category & BackupCategoryContact && failedKind != BackupCategoryContact)
        QCOMPARE(manager.contactModel()->items().size(), counts.contacts);
}

// One entry to a page and 100 ms for an answer stretch the query phase, so the stop surely falls
// inside it. The first contact report shows that the query is under way, and the empty photo list
// at the end that it did not go on.
void tst_iCloudDownload::stopDuringQuery()
{
    StoreFixture::writeFullAccount(
        m_env->store, kId, kPassword, *m_server, 1, {{"pageSize", 1}, {"answerDelayMs", 100}});
    signIn();
    IOSDataManager manager;
    Receiver receiver;
    manager.setDelegate(&receiver);
    manager.setSelectedDataType(IOSDataTypeAll);
    manager.startParseriCloudDataWithType(kEverything);
    QTRY_VERIFY_WITH_TIMEOUT(receiver.fetched.contains(IOSDataTypeContact), 10000);
    // Both sides are stopped: the manager with its parsing, and the login manager. The task then
    // has to end within 5 s, and no end code may follow, not even from a report that was already
    // on its way.
    manager.stopParse();
    m->stop();
    QVERIFY(manager.waitForiCloudTask(5000));
    QVERIFY(!manager.isParsing());
    QTest::qWait(50); // let anything already posted arrive
    QVERIFY(receiver.codes.isEmpty());
    QVERIFY(manager.photoModel()->items().isEmpty());
}

void tst_iCloudDownload::stopDuringDownload()
{
    StoreFixture::writeFullAccount(m_env->store, kId, kPassword, *m_server);
    // The photo's first bytes arrive, then nothing (until the time-out).
    m_server->setRoute(
        "/files/photo1", {.body = StoreFixture::fileBytes(QStringLiteral("photo1")), .stallAt = 1000});
    signIn();
    IOSDataManager manager;
    Receiver receiver;
    manager.setDelegate(&receiver);
    manager.setSelectedDataType(IOSDataTypeAll);
    manager.startParseriCloudDataWithType(BackupCategoryPhoto);
    // A ".part" file in this folder shows that the photo is in transfer. Waiting for it puts the
    // stop in the middle of a file and not in the queries before it.
    const QString photos = m->tempBackupPath() + QStringLiteral("/Photos");
    QTRY_VERIFY_WITH_TIMEOUT(
        !QDir(photos).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty(), 10000);
    manager.stopParse();
    m->stop();
    // The server has gone silent, so ending within 5 s means the stop broke off the transfer
    // instead of waiting for the server.
    QVERIFY(manager.waitForiCloudTask(5000));
    QTest::qWait(50);
    QVERIFY(receiver.codes.isEmpty());
    QVERIFY(QDir(photos).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());
}

void tst_iCloudDownload::destroyedDuringDownload()
{
    // A manager let go while a photo downloads stops the download and waits
    // for the stop only: the stalled file would end at the time-out (60 s).
    StoreFixture::writeFullAccount(m_env->store, kId, kPassword, *m_server);
    m_server->setRoute(
        "/files/photo1", {.body = StoreFixture::fileBytes(QStringLiteral("photo1")), .stallAt = 1000});
    signIn();
    auto manager = std::make_unique<IOSDataManager>();
    Receiver receiver;
    manager->setDelegate(&receiver);
    manager->setSelectedDataType(IOSDataTypeAll);
    manager->startParseriCloudDataWithType(BackupCategoryPhoto);
    const QString photos = m->tempBackupPath() + QStringLiteral("/Photos");
    QTRY_VERIFY_WITH_TIMEOUT(
        !QDir(photos).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty(), 10000);
    // Only the destruction is timed. The 13 s limit leaves room for a slow stop, yet lies far
    // below the 60 s at which the stalled transfer would end by itself.
    QElapsedTimer clock;
    clock.start();
    manager.reset();
    QVERIFY2(clock.elapsed() < 13000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    // Runs the event loop once more, so a report posted before the manager went would show up in
    // codes.
    QTest::qWait(50);
    QVERIFY(receiver.codes.isEmpty());
    // The cut file is gone.
    QVERIFY(QDir(photos).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());
}

void tst_iCloudDownload::storageFailsOrTooLittleSpace()
{
    StoreFixture::writeFullAccount(m_env->store, kId, kPassword, *m_server);
    signIn();
    {
        // No room on the volume: nothing is queried beyond the storage.
        DiskSpace::setOverrideForTesting(1024.0);
        IOSDataManager manager;
        Receiver receiver;
        download(manager, receiver, kEverything);
        // The override is shared by the process. It is lifted before the checks, because a failed
        // one leaves the function and would pass the tiny volume on to later cases.
        DiskSpace::setOverrideForTesting(std::nullopt);
        QCOMPARE(receiver.codes, QList<quint64> {3});
        QTRY_VERIFY(receiver.shortfall > 0);
        QVERIFY(manager.contactModel()->items().isEmpty());
    }
    // The storage query failing three times fails the download.
    StoreFixture::updateAccount(
        m_env->store, kId, {{"failures", QJsonObject {{"query_storage", QJsonObject {{"times", 3}}}}}});
    // Space is no longer short here, so the failure below comes from the storage query, and it is
    // reported through queryFailed instead of shortfall.
    signIn();
    IOSDataManager manager;
    Receiver receiver;
    download(manager, receiver, BackupCategoryContact);
    QCOMPARE(receiver.codes, QList<quint64> {3});
    QTRY_COMPARE(receiver.queryFailed, 1);
}

int runiCloudDownloadTests(int argc, char **argv)
{
    tst_iCloudDownload test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_iclouddownload.moc"
