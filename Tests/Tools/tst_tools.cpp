/*
 * Runs the command-line tools as separate processes against backups made in temporary folders, and
 * judges them by exit code, by error text and by what is on disk afterwards. Most scan tests
 * follow one path: build a fixture, write it, damage it or choose an awkward export folder, run
 * the tool, then compare. Damage to stored files has to come after the fixture is written, while
 * missing or broken manifest rows are added before. The last test needs no fixture: it has a tool
 * make a sample backup and decodes the media in it with the small movie reader defined here.
 */
#include "BackupFixture.h"

#include "Vaultopen/VaultEncryptor.h"
#include "Foundation/SqliteDatabase.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

const QString kHome = QStringLiteral("HomeDomain");
const QString kSms = QStringLiteral("Library/SMS/sms.db");

// The result of one tool run. An exit code of -1 means that the tool did not start or did not end
// in time, and -2 that it crashed; both differ from the codes 0, 1 and 2 the tests expect, so such
// a run fails their comparisons.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts a program, feeds it the input and blocks until it ends. Output is collected only from a
// run that ended by itself: after a failed start or a timeout, out and err stay empty.
Run runTool(const QString &program, const QStringList &arguments, const QByteArray &input = QByteArray(),
    const QString &workingFolder = QString())
{
    QProcess process;
    // Without a folder of its own the tool inherits the working folder of the test process.
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    Run run;
    if (!process.waitForStarted())
        return run;
    process.write(input);
    // Closing the channel gives the tool an end of input once the bytes are written; a tool that
    // reads to the end of its input would otherwise wait until the timeout.
    process.closeWriteChannel();
    // Two minutes bound a hanging tool, so that one stuck run cannot block the whole test program.
    if (!process.waitForFinished(120000)) {
        process.kill();
        // Waits for the killed process to be gone, because destroying a QProcess that is still
        // running warns and kills it again.
        process.waitForFinished();
        return run;
    }
    // exitCode() means something only after a normal exit, so a crash gets a value of its own.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Puts --no-sqlite in front of the arguments of each scan, so the tests name only what differs
// between them: the backup folder and, for some, an export folder or a working folder.
Run scan(const QStringList &arguments, const QString &workingFolder = QString())
{
    return runTool(QStringLiteral(KOVAMIR_SCAN_TOOL), QStringList {QStringLiteral("--no-sqlite")} + arguments,
        QByteArray(), workingFolder);
}

// A backup with a contact and many messages.
void buildBackup(BackupFixture &fixture, int manifestFiller = 0)
{
    // The 2000 messages are also what gives the message table enough content for a test that
    // zeroes one of its pages.
    fixture.addContactAndMessages(2000);
    for (int i = 0; i < manifestFiller; ++i)
        fixture.addFile(QStringLiteral("MediaDomain"), QStringLiteral("Media/filler/%1.txt").arg(i),
            QByteArray::number(i));
    fixture.write();
}

// Gives an empty array for a file that cannot be opened as well as for one of no bytes; callers
// treat both as a failure.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The picture a file holds, read as the application reads pictures.
QImage decoded(const QByteArray &bytes, QByteArray *format = nullptr)
{
    // The buffer is declared before the reader, which keeps only a pointer to it, and so outlives
    // it.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The format is asked for before read(), while the device still stands at the start of the
    // picture. It is found from the content, since a buffer has no file name to go by.
    if (format)
        *format = reader.format();
    return reader.read();
}

// A QuickTime movie read by its atoms: the frames of its one video track
// (sample descriptions, sizes and chunk offsets), its codec and its length.
struct Movie
{
    // The four-character code of the first sample description, such as "jpeg".
    QByteArray codec;
    QList<QByteArray> frames;
    double seconds = 0;
    // Empty when the movie was read in full. Frames gathered before a fault stay in the list, so
    // callers check this first.
    QString error;
};

// Walks down nested atoms by name and returns the content of the last one without its header. Each
// step takes the first atom of that name on its level, so with several tracks only the first is
// seen. A null array comes back when a name is not found or a size does not fit.
QByteArray findAtom(const QByteArray &data, const QByteArrayList &path)
{
    QByteArray level = data;
    for (const QByteArray &name : path) {
        QByteArray found;
        for (qsizetype at = 0; at + 8 <= level.size();) {
            // An atom starts with a big-endian size that counts its own 8 header bytes, then a
            // four-character name. A size of 24 therefore means 16 bytes of content, and the next
            // atom starts 24 bytes on.
            const quint32 size = qFromBigEndian<quint32>(level.constData() + at);
            // A size below 8 could not even hold the header, and a size of 0 would keep the loop
            // on the same spot for ever. The special sizes 0 and 1 of the format are refused here
            // too.
            if (size < 8 || at + size > level.size())
                return QByteArray();
            if (level.mid(at + 4, 4) == name) {
                found = level.mid(at + 8, size - 8);
                break;
            }
            at += size;
        }
        if (found.isNull())
            return QByteArray();
        level = found;
    }
    return level;
}

// Collects the tables of the track, checks that they are long enough for the fixed offsets read
// below, then cuts the frames out of the file. A problem is returned as text in error instead of
// failing the test here, so the caller can name the file in its message.
Movie readMovie(const QByteArray &file)
{
    Movie movie;
    // Reads past the end of an atom give 0, so a sample size table that is too short for its frame
    // count shows up as a frame of size 0 and is refused in the loop.
    auto u32 = [](const QByteArray &atom, qsizetype at) {
        return at + 4 <= atom.size() ? qFromBigEndian<quint32>(atom.constData() + at) : 0u;
    };
    // The name of the first atom stands after its 4 size bytes, hence offset 4.
    if (file.mid(4, 4) != "ftyp" || findAtom(file, {"mdat"}).isEmpty()) {
        movie.error = QStringLiteral("no ftyp or mdat");
        return movie;
    }
    // If stbl is not found the array is empty, the four lookups in it come back empty too, and the
    // size checks below report it.
    const QByteArray stbl = findAtom(file, {"moov", "trak", "mdia", "minf", "stbl"});
    const QByteArray stsd = findAtom(stbl, {"stsd"});
    const QByteArray stsz = findAtom(stbl, {"stsz"});
    const QByteArray stco = findAtom(stbl, {"stco"});
    const QByteArray stts = findAtom(stbl, {"stts"});
    const QByteArray mdhd = findAtom(file, {"moov", "trak", "mdia", "mdhd"});
    // These minimums cover the offsets used below: 12 + 4 bytes in stsd and stts, 8 + 4 in stsz
    // and stco, and the time scale at 12 in mdhd. The handler type at offset 8 of hdlr tells a
    // video track from a sound track.
    if (stsd.size() < 16 || stsz.size() < 12 || stco.size() < 12 || stts.size() < 16 || mdhd.size() < 20
        || findAtom(file, {"moov", "trak", "mdia", "hdlr"}).mid(8, 4) != "vide") {
        movie.error = QStringLiteral("no video track");
        return movie;
    }
    movie.codec = stsd.mid(12, 4);
    const quint32 count = u32(stsz, 8);
    // One chunk holding every frame, one after another.
    if (u32(stco, 4) != 1 || u32(stsz, 4) != 0) {
        movie.error = QStringLiteral("unexpected chunk layout");
        return movie;
    }
    // Chunk offsets count from the start of the file, not of mdat. With an offset of 1000 and
    // sizes of 300 and 200, the frames are bytes 1000 to 1299 and 1300 to 1499.
    qsizetype offset = u32(stco, 8);
    for (quint32 i = 0; i < count; ++i) {
        const quint32 size = u32(stsz, 12 + 4 * i);
        // mid() would silently return fewer bytes for a frame that runs past the end, so the
        // bounds are checked first.
        if (size == 0 || offset + size > file.size()) {
            movie.error = QStringLiteral("frame %1 outside the file").arg(i);
            return movie;
        }
        movie.frames.append(file.mid(offset, size));
        offset += size;
    }
    // Frame count times ticks per frame, divided by ticks per second: 30 frames of 20 ticks at a
    // scale of 600 give 1 second. Only the first stts entry is read, so this holds for movies
    // whose frames all last equally long. The conversion to double comes first, which keeps the
    // product from overflowing 32 bits.
    movie.seconds = double(u32(stts, 8)) * u32(stts, 12) / u32(mdhd, 12);
    return movie;
}

} // namespace

class TestTools : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scanOfIntactBackupSucceeds();
    void scanReportsDamage_data();
    void scanReportsDamage();
    void scanReportsLostDatabase_data();
    void scanReportsLostDatabase();
    void scanRefusesExportIntoBackup_data();
    void scanRefusesExportIntoBackup();
    void scanExportFailureIsAnError();
    void scanSaysEveryLoss_data();
    void scanSaysEveryLoss();
    void scanExportsIntoRelativeFolder();
    void decryptLeavesUserFolderAlone_data();
    void decryptLeavesUserFolderAlone();
    void sampleBackupHoldsRealMedia();
};

void TestTools::scanOfIntactBackupSucceeds()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    buildBackup(fixture);
    const Run run = scan({fixture.folder(), QStringLiteral("--export"), dir.filePath(QStringLiteral("out"))});
    // The error output becomes the failure message, so a failing run explains itself in the test
    // log.
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Types this backup has no data for are notes, not errors.
    QVERIFY2(!run.err.contains(QLatin1String("error:")), qPrintable(run.err));
    // Shows that the missing type is still mentioned, and not just silently left out.
    QVERIFY(run.err.contains(QLatin1String("note: WhatsApp: database missing")));
}

void TestTools::scanReportsDamage_data()
{
    QTest::addColumn<bool>("manifest");
    QTest::newRow("partly zeroed Manifest.db") << true;
    QTest::newRow("partly zeroed sms.db") << false;
}

void TestTools::scanReportsDamage()
{
    QFETCH(bool, manifest);
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    // The 3000 extra files are added only when Manifest.db is the target. They grow its Files
    // table, the one that is damaged next; sms.db already has its many messages.
    buildBackup(fixture, manifest ? 3000 : 0);
    // The damage is done after buildBackup() has written the files. The rest of the database stays
    // as it was, so the scan has to notice a loss inside an otherwise readable file.
    QVERIFY(BackupFixture::zeroLeafPage(
        manifest ? fixture.folder() + QStringLiteral("/Manifest.db") : fixture.storedPath(kHome, kSms),
        manifest ? "Files" : "message"));
    const Run run = scan({fixture.folder()});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(manifest ? QLatin1String("error: Backup: its list of files is damaged")
                                       : QLatin1String("error: Messages: its data file is damaged")),
        qPrintable(run.err));
    QVERIFY(run.err.contains(QLatin1String("scan completed with errors")));
}

void TestTools::scanReportsLostDatabase_data()
{
    QTest::addColumn<bool>("removed"); // the file is gone; else it is empty
    QTest::addColumn<QString>("message");
    QTest::newRow("sms.db of no bytes")
        << false << QStringLiteral("error: Messages: its data file in the backup is empty");
    QTest::newRow("sms.db listed, its file gone")
        << true << QStringLiteral("error: Messages: its data file is missing from the backup");
}

// A database the manifest lists but that cannot give a row loses the whole
// type: an error of that type, and a scan that did not succeed.
void TestTools::scanReportsLostDatabase()
{
    QFETCH(bool, removed);
    QFETCH(QString, message);
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    buildBackup(fixture);
    // The path is where the backup keeps sms.db, not its name on the device. Manifest.db is left
    // alone, so it goes on listing the file in both cases.
    const QString stored = fixture.storedPath(kHome, kSms);
    if (removed) {
        QVERIFY(QFile::remove(stored));
    } else {
        QFile f(stored);
        // Opening with Truncate is enough to empty the file; it is closed when f goes out of
        // scope, before the scan starts.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    const Run run = scan({fixture.folder()});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // SQLite opens a file of no bytes as a valid database without tables. Taken at face value it
    // would look like an unknown schema, which would hide the real cause from the user.
    QVERIFY(!run.err.contains(QLatin1String("unknown database schema")));
    QVERIFY(run.err.contains(QLatin1String("scan completed with errors")));
}

void TestTools::scanRefusesExportIntoBackup_data()
{
    // "holder/Contacts" is used by one row only; the others put the backup straight into the test
    // folder as "b".
    QTest::addColumn<QString>("backupAt"); // relative to the test folder
    QTest::addColumn<QString>("target"); // relative to the backup folder
    QTest::addColumn<QString>("message");
    const QString inside = QStringLiteral("refusing to export into the backup folder");
    QTest::newRow("the backup folder") << "b" << QString() << inside;
    QTest::newRow("a new folder inside it") << "b" << QStringLiteral("/export/here") << inside;
    // LINK is a marker, not a path: the test replaces it with a path through a link it creates.
    QTest::newRow("through a link to it") << "b" << QStringLiteral("LINK") << inside;
    // The backup's own folder bears the name of the contacts' type folder:
    // an export into the folder above would write into the backup.
    QTest::newRow("a folder that holds it")
        << "holder/Contacts" << QStringLiteral("/..")
        << QStringLiteral("refusing to export into a folder that holds the backup");
}

void TestTools::scanRefusesExportIntoBackup()
{
    QFETCH(QString, backupAt);
    QFETCH(QString, target);
    QFETCH(QString, message);
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(backupAt));
    buildBackup(fixture);
    // Plain joining is intended: an empty target gives the backup folder itself, and "/.." gives
    // the folder above it.
    QString out = fixture.folder() + target;
    if (target == QLatin1String("LINK")) {
        QVERIFY(QFile::link(fixture.folder(), dir.filePath(QStringLiteral("alias"))));
        // The export folder does not exist yet, only the link above it does. The tool has to
        // resolve the existing part of the path to see that alias/export lies in the backup.
        out = dir.filePath(QStringLiteral("alias/export"));
    }
    // Taken just before the run and compared after it, so that a refusal which comes only after
    // something was written still fails.
    const auto before = BackupFixture::hashTree(fixture.folder());
    const Run run = scan({fixture.folder(), QStringLiteral("--export"), out});
    // A refusal has an exit code of its own, 2, apart from the 1 of a scan that ran and met
    // errors.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(BackupFixture::hashTree(fixture.folder()), before);
    // Two of the targets, /export/here and the one through the link, would have created this
    // folder.
    QVERIFY(!QFileInfo::exists(fixture.folder() + QStringLiteral("/export")));
}

void TestTools::scanExportFailureIsAnError()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    buildBackup(fixture);
    // An ordinary file stands where the export folder should go, so the folder cannot be created.
    // The place itself is allowed, which is why the expected code is 1 and not the 2 of a refusal.
    const QString file = dir.filePath(QStringLiteral("a-file"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const Run run = scan({fixture.folder(), QStringLiteral("--export"), file});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.err.contains(QLatin1String("error: export")));
}

void TestTools::scanSaysEveryLoss_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("line"); // the one error line, as the results window says it
    QTest::newRow("Manifest.db cut short")
        << "manifest cut"
        << "error: Backup: its list of files is damaged; data of any type may be missing";
    QTest::newRow("Manifest.db lists no file")
        << "manifest emptied"
        << "error: Backup: its list of files is empty although it holds files; nothing could be found";
    QTest::newRow("photo record damaged")
        << "photo record"
        << "error: Photos: 1 photo has a damaged entry in the backup's list of files and cannot be read";
    QTest::newRow("photo file missing")
        << "photo file"
        << "error: Photos: 1 photo is missing from the backup and cannot be exported";
    QTest::newRow("sms.db-wal listed, its file gone")
        << "wal"
        << "error: Messages: part of its data file is missing from the backup; the newest changes are lost";
}

// Each kind of damage ends in one line naming what was lost, in the words of
// the results window, and exit code 1; none passes as a complete scan.
void TestTools::scanSaysEveryLoss()
{
    QFETCH(QString, damage);
    QFETCH(QString, line);
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    fixture.addContactAndMessages(20);
    const QString roll = QStringLiteral("CameraRollDomain");
    const QString photo = QStringLiteral("Media/DCIM/100APPLE/IMG_0001.JPG");
    // A second, undamaged photo shows that the loss is counted by item: the expected line speaks
    // of 1 photo although the library lists two.
    fixture.addFile(roll, QStringLiteral("Media/DCIM/100APPLE/IMG_0002.JPG"), QByteArray(64, 'j'));
    // These three kinds of damage are entries of the manifest, so they are added before write().
    // The two manifest cases change the finished file further down.
    if (damage == QLatin1String("photo record"))
        fixture.addRawManifestRow(BackupFixture::fileId(roll, photo), roll, photo, 6);
    else if (damage == QLatin1String("photo file"))
        fixture.addMissingFile(roll, photo);
    else if (damage == QLatin1String("wal"))
        fixture.addMissingFile(kHome, kSms + QStringLiteral("-wal"));
    fixture.write();
    const QString manifest = fixture.folder() + QStringLiteral("/Manifest.db");
    if (damage == QLatin1String("manifest cut")) {
        QFile file(manifest);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(file.size() - 2843));
    } else if (damage == QLatin1String("manifest emptied")) {
        SqliteDatabase db;
        QVERIFY(db.open(manifest, SqliteDatabase::OpenMode::ReadWrite));
        // The table stays and the database remains valid, only without rows, while the stored
        // files are still in the folder. That contradiction is what the expected line reports.
        QVERIFY(db.exec("DELETE FROM Files"));
    }
    const Run run = scan({fixture.folder()});
    QCOMPARE(run.exitCode, 1);
    const QStringList errors
        = run.err.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^error: ")));
    // The whole list is compared, so a second error line fails the test just as a missing one
    // does.
    QCOMPARE(errors, QStringList {line});
}

// A relative export folder is the one below the working folder, for every type.
void TestTools::scanExportsIntoRelativeFolder()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    buildBackup(fixture);
    const QString work = dir.filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(work));
    // The tool runs with work as its folder, so rel/w must come out as work/rel/w.
    const Run run = scan({fixture.folder(), QStringLiteral("--export"), QStringLiteral("rel/w")}, work);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY(QFileInfo(work + QStringLiteral("/rel/w")).isDir());
    // This folder would appear if the relative path were applied a second time from inside the
    // export folder.
    QVERIFY(!QFileInfo::exists(work + QStringLiteral("/rel/w/rel")));
    QVERIFY(!QDir(work + QStringLiteral("/rel/w")).isEmpty());
}

void TestTools::decryptLeavesUserFolderAlone_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::newRow("right password") << QByteArray("secret");
    QTest::newRow("wrong password") << QByteArray("wrong");
}

// A folder holding a Manifest.db of the user's is never decrypted into:
// the file stays as it was whether the run would succeed or fail.
void TestTools::decryptLeavesUserFolderAlone()
{
    QFETCH(QByteArray, password);
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("plain")));
    buildBackup(fixture);
    VaultEncryptor::Options options;
    // Few iterations keep the key derivation quick, as each row encrypts a backup of its own.
    options.passwordIterations = 10;
    options.iterations = 10;
    QString error;
    const QString encrypted = dir.filePath(QStringLiteral("encrypted"));
    // The backup is encrypted with "secret" in both rows; the row decides only what the decrypting
    // tool is given.
    QVERIFY2(VaultEncryptor::encryptBackup(fixture.folder(), encrypted, "secret", options, &error),
        qPrintable(error));
    const QString mine = dir.filePath(QStringLiteral("mine"));
    QVERIFY(QDir().mkpath(mine));
    QFile user(mine + QStringLiteral("/Manifest.db"));
    QVERIFY(user.open(QIODevice::WriteOnly));
    user.write("the user's database");
    // Closing writes the content to disk before the tool looks at the folder. The same object is
    // opened again below to read it back.
    user.close();

    // The password goes through standard input as one line, so it does not appear among the
    // arguments.
    const Run refused = runTool(QStringLiteral(KOVAMIR_DECRYPT_TOOL), {encrypted, mine}, password + '\n');
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QLatin1String("not empty")), qPrintable(refused.err));
    QVERIFY(user.open(QIODevice::ReadOnly));
    QCOMPARE(user.readAll(), QByteArray("the user's database"));
    // Hidden files are listed too, so a leftover temporary file would also be noticed.
    QCOMPARE(QDir(mine).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList {QStringLiteral("Manifest.db")});

    // Into a new folder the same run does its work (or fails cleanly).
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    const Run run = runTool(QStringLiteral(KOVAMIR_DECRYPT_TOOL), {encrypted, fresh}, password + '\n');
    QCOMPARE(run.exitCode, password == "secret" ? 0 : 1);
    // With the wrong password no Manifest.db may be left behind, since it would make the folder
    // look like a finished result.
    QCOMPARE(QFileInfo::exists(fresh + QStringLiteral("/Manifest.db")), password == "secret");
}

// The sample backup the start script makes for a new user: every photo and
// chat picture decodes, every video is a QuickTime movie whose frames decode
// and whose library thumbnail is there, and the photo library's and chat
// app's rows say what the files are.
void TestTools::sampleBackupHoldsRealMedia()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("sample"));
    // Contacts, messages and calls are set to 0, so the run makes little besides the photo library
    // and the chats that are checked here.
    const Run run = runTool(QStringLiteral(KOVAMIR_MAKE_BACKUP_TOOL),
        {folder, QStringLiteral("--version"), QStringLiteral("17.4"), QStringLiteral("--contacts"),
            QStringLiteral("0"), QStringLiteral("--messages"), QStringLiteral("0"), QStringLiteral("--calls"),
            QStringLiteral("0"), QStringLiteral("--photos"), QStringLiteral("600"),
            QStringLiteral("--whatsapp"), QStringLiteral("300"), QStringLiteral("--conversations"),
            QStringLiteral("12")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Gives the place of a file in the backup: a folder named by the first two characters of its
    // id, then the id. An id starting with "ab12" is found under ab/.
    const auto stored = [&folder](const QString &domain, const QString &relative) -> QString {
        const QString id = BackupFixture::fileId(domain, relative);
        return folder + QLatin1Char('/') + id.left(2) + QLatin1Char('/') + id;
    };
    const QString roll = QStringLiteral("CameraRollDomain");
    SqliteDatabase photos;
    QVERIFY(photos.openCopy(stored(roll, QStringLiteral("Media/PhotoData/Photos.sqlite")),
        dir.filePath(QStringLiteral("work")), QStringLiteral("Photos.sqlite"), nullptr));
    SqliteQuery assets(photos,
        QStringLiteral("SELECT ZDIRECTORY, ZFILENAME, ZKIND, ZWIDTH, ZHEIGHT, ZDURATION, "
                       "ZUNIFORMTYPEIDENTIFIER FROM ZASSET"));
    int pictures = 0, movies = 0;
    // Holds the bytes of the still pictures, so that identical files count once.
    QSet<QByteArray> distinct;
    while (assets.step()) {
        const QString relative
            = QStringLiteral("Media/") + assets.text(0) + QLatin1Char('/') + assets.text(1);
        const QByteArray bytes = readAll(stored(roll, relative));
        QVERIFY2(!bytes.isEmpty(), qPrintable(relative));
        const QSize size(int(assets.int64(3)), int(assets.int64(4)));
        // Kind 0 is taken as a still picture and anything else as a movie; the totals after the
        // loop make sure that both kinds were met.
        if (assets.int64(2) == 0) {
            QByteArray format;
            const QImage image = decoded(bytes, &format);
            // The format comes from the bytes, so a file merely named like a JPEG does not pass.
            QVERIFY2(!image.isNull() && format == "jpeg", qPrintable(relative));
            QCOMPARE(image.size(), size);
            QCOMPARE(assets.text(6), QStringLiteral("public.jpeg"));
            // A real picture: colours, not one flat tile.
            QVERIFY2(image.pixel(5, 5) != image.pixel(image.width() / 2, image.height() / 2)
                    || image.pixel(5, 5) != image.pixel(image.width() - 5, image.height() - 5),
                qPrintable(relative));
            distinct.insert(bytes);
            ++pictures;
        } else {
            QCOMPARE(assets.text(1).section(QLatin1Char('.'), -1), QStringLiteral("MOV"));
            QCOMPARE(assets.text(6), QStringLiteral("com.apple.quicktime-movie"));
            const Movie movie = readMovie(bytes);
            QVERIFY2(movie.error.isEmpty(), qPrintable(relative + QStringLiteral(": ") + movie.error));
            QCOMPARE(movie.codec, QByteArray("jpeg"));
            QVERIFY(movie.frames.size() > 1);
            for (const QByteArray &frame : movie.frames)
                QCOMPARE(decoded(frame).size(), size);
            // QCOMPARE allows a tiny relative difference between doubles, so rounding in the
            // division does not matter.
            QCOMPARE(movie.seconds, assets.real(5));
            // mid(6) drops "Media/", so Media/DCIM/100APPLE/IMG_0001.MOV has its thumbnail at
            // Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0001.MOV/5005.JPG.
            const QImage thumbnail = decoded(readAll(stored(roll,
                QStringLiteral("Media/PhotoData/Thumbnails/V2/") + relative.mid(6)
                    + QStringLiteral("/5005.JPG"))));
            QVERIFY2(!thumbnail.isNull(), qPrintable(relative));
            ++movies;
        }
    }
    // step() ends the loop on an error as well as after the last row, so the two have to be told
    // apart here.
    QVERIFY(!assets.failed());
    // Together 570 and 30 make up the 600 photos asked for.
    QCOMPARE(pictures, 570);
    QCOMPARE(movies, 30);
    QVERIFY(distinct.size() >= 8);

    const QString whatsApp = QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsApp.shared");
    SqliteDatabase chats;
    // Its rows are in the write-ahead log, stored under a name of its own.
    QVERIFY(chats.openCopy(stored(whatsApp, QStringLiteral("ChatStorage.sqlite")),
        dir.filePath(QStringLiteral("work")), QStringLiteral("ChatStorage.sqlite"), nullptr,
        stored(whatsApp, QStringLiteral("ChatStorage.sqlite-wal"))));
    SqliteQuery media(chats, QStringLiteral("SELECT ZMEDIALOCALPATH, ZFILESIZE FROM ZWAMEDIAITEM"));
    int chatPictures = 0;
    while (media.step()) {
        const QByteArray bytes = readAll(stored(whatsApp, QStringLiteral("Message/") + media.text(0)));
        // The size in the database has to be that of the stored file; a file that cannot be read
        // counts as 0 bytes.
        QCOMPARE(qint64(bytes.size()), media.int64(1));
        QVERIFY2(!decoded(bytes).isNull(), qPrintable(media.text(0)));
        ++chatPictures;
    }
    // Without this count an empty table would pass, because the loop would check nothing.
    QCOMPARE(chatPictures, 30);
}

// A QCoreApplication is enough: QImage and QImageReader work without a display, so the test also
// runs on a machine that has none.
QTEST_GUILESS_MAIN(TestTools)
#include "tst_tools.moc"
