/*
 * Runs the local iCloud Drive scanner over small folder trees built on disk and checks what it
 * reports. init gives a test a new environment and stores the drive folder's path in the user
 * defaults, where the scanner looks it up. A scanning test fills that folder, sets a Recorder as
 * delegate, starts the shared parser on a worker thread and joins it. The reports reach the
 * Recorder only once the GUI thread turns its event loop again, which the QTRY macros do. The
 * parser and the user defaults are shared by the whole process, so cleanup takes the setting back
 * out.
 */
#include "ICloudTestEnv.h"

#include "iCloudClient/LocaliCloudDataParser.h"

#include "Sifterkit/IOSiCloudDiskItem.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

#include <thread>

namespace {

// Writes size bytes, so the number given here is the size the scanner has to report. A failing
// QVERIFY returns from this helper only; the calling test is marked as failed but runs on.
void writeFile(const QString &path, int size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

struct Report
{
    IOSItemList items;
    IOSDataType type = 0;
    bool onGuiThread = false;
};

// Records the scanner's reports as they arrive.
class Recorder : public QObject, public LocaliCloudDataParserDelegate
{
public:
    QList<Report> reports;
    // A list instead of a flag: comparing it with {1} checks both the code and that the end was
    // reported exactly once.
    QList<quint64> ends;
    bool endOnGuiThread = false;

    void localiCloudDataDidFetchedData(
        LocaliCloudDataParser *, const IOSItemList &items, IOSDataType type) override
    {
        // The application object lives on the GUI thread, so its thread is the one to compare
        // with. The check has to run inside the callback, because later nothing tells which thread
        // delivered the report.
        reports.append({items, type, QThread::currentThread() == QCoreApplication::instance()->thread()});
    }
    void localiCloudDataDidParseFinished(LocaliCloudDataParser *, quint64 code) override
    {
        ends.append(code);
        endOnGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    }
};

// Runs the scan on a worker, as the orchestrator does.
template <typename F> void onWorker(F work)
{
    // The join blocks the GUI thread until the work has returned. Calls queued for that thread
    // therefore stay undelivered until the test spins the event loop, and what the work captured
    // by reference outlives the worker.
    std::thread worker(work);
    worker.join();
}

QByteArray logText(ICloudTestEnv &env)
{
    // Lines the logger still holds must reach the files before they are read, or a search for a
    // recent message could miss it.
    VXLog::shared()->flush();
    QByteArray all;
    for (const QFileInfo &info : QDir(env.logs).entryInfoList(QDir::Files)) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

} // namespace

class tst_LocaliCloudDataParser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void kindsAndOrder();
    void packagesHiddenAndLinks();
    void kindOfName_data();
    void kindOfName();
    void unsetFolderFindsNothing();
    void missingFolderIsLogged();
    void fileCount();
    void savedDownload();

private:
    std::unique_ptr<ICloudTestEnv> m_env;
    // The folder the defaults key points to; it lies below the root of m_env and is built anew for
    // each run.
    QString m_drive;
};

// Qt Test calls this before each test function, and for a data-driven one before each row, so no
// files carry over from one run to the next.
void tst_LocaliCloudDataParser::init()
{
    m_env = std::make_unique<ICloudTestEnv>();
    m_drive = m_env->root.filePath(QStringLiteral("Mobile Documents"));
    QDir().mkpath(m_drive);
    UserDefaults::standard().setObject(m_drive, QString::fromLatin1(LocaliCloudDataParser::kDriveFolderKey));
}

// The key is removed while the environment still exists, so the setting does not outlive the
// folder it names.
void tst_LocaliCloudDataParser::cleanup()
{
    UserDefaults::standard().removeObjectForKey(QString::fromLatin1(LocaliCloudDataParser::kDriveFolderKey));
    m_env.reset();
}

// Eight files cover all six kinds. A kind follows from the last extension without regard to case,
// and folders without an extension are walked to any depth used here.
void tst_LocaliCloudDataParser::kindsAndOrder()
{
    writeFile(m_drive + QStringLiteral("/IMG_1.JPG"), 10);
    writeFile(m_drive + QStringLiteral("/docs/report.pdf"), 20);
    writeFile(m_drive + QStringLiteral("/docs/deep/er/clip.mov"), 30);
    writeFile(m_drive + QStringLiteral("/song.mp3"), 40);
    // Only the part after the last dot counts: "gz" makes this an archive, while the whole name is
    // kept for the report.
    writeFile(m_drive + QStringLiteral("/photos.tar.gz"), 50);
    writeFile(m_drive + QStringLiteral("/voice.wav"), 60);
    // "jpeg" is not among the picture extensions, so this file belongs to the others, unlike
    // IMG_1.JPG.
    writeFile(m_drive + QStringLiteral("/a.jpeg"), 1);
    // The last extension is "icloud", not "pdf", so the file lands among the others and not the
    // documents.
    writeFile(m_drive + QStringLiteral("/b.pdf.icloud"), 1);

    Recorder recorder;
    LocaliCloudDataParser *parser = LocaliCloudDataParser::shared();
    onWorker([&] {
        parser->setDelegate(&recorder);
        parser->startParser();
    });
    // Nothing is delivered on the worker: every report waits for the GUI thread.
    QVERIFY(recorder.reports.isEmpty());
    // Spins the event loop until the end is reported. Since the end comes after the reports, all
    // of them are there once this passes.
    QTRY_COMPARE(recorder.ends, QList<quint64> {1});
    QVERIFY(recorder.endOnGuiThread);

    // Documents, pictures, videos, audio, archives, others; one report each.
    const QList<int> kinds {3, 0, 1, 2, 4, 5};
    // Must hold before the loop, which reads one report for each entry of kinds.
    QCOMPARE(recorder.reports.size(), kinds.size());
    for (int i = 0; i < kinds.size(); ++i) {
        const Report &report = recorder.reports.at(i);
        QVERIFY(report.onGuiThread);
        QCOMPARE(report.type, IOSDataTypeiCloudDisk);
        for (const IOSBaseItemPtr &item : report.items) {
            auto disk = std::dynamic_pointer_cast<IOSiCloudDiskItem>(item);
            QVERIFY(disk);
            QCOMPARE(disk->type(), kinds.at(i));
            QVERIFY(!disk->isiCloudDisk());
        }
    }
    // The index is the report's place in kinds, not the kind itself: 1 is the pictures, 2 the
    // videos, 4 the archives and 5 the others.
    auto first = [&](int index) {
        return std::dynamic_pointer_cast<IOSiCloudDiskItem>(recorder.reports.at(index).items.first());
    };
    QCOMPARE(first(1)->name(), QStringLiteral("IMG_1.JPG"));
    QCOMPARE(first(1)->extension(), QStringLiteral("JPG"));
    QCOMPARE(first(1)->size(), qint64(10));
    QCOMPARE(first(2)->path(), m_drive + QStringLiteral("/docs/deep/er/clip.mov"));
    QCOMPARE(first(4)->name(), QStringLiteral("photos.tar.gz"));
    QStringList others;
    for (const IOSBaseItemPtr &item : recorder.reports.at(5).items)
        others.append(std::dynamic_pointer_cast<IOSiCloudDiskItem>(item)->name());
    // The order of files within one report is not fixed by the test, so the names are sorted
    // before the comparison.
    others.sort();
    QCOMPARE(others,
        (QStringList {
            QStringLiteral("a.jpeg"), QStringLiteral("b.pdf.icloud"), QStringLiteral("voice.wav")}));

    const QByteArray log = logText(*m_env);
    QVERIFY(log.contains(QStringLiteral("[info] 开始解析本地iCloud数据").toUtf8()));
    QVERIFY(
        log.contains(QStringLiteral("[info] 文档：1，图片：1，视频：1，音频：1，档案：1，其它：3").toUtf8()));
    QVERIFY(log.contains(QStringLiteral("[info] 本地iCloud解析完毕").toUtf8()));
}

void tst_LocaliCloudDataParser::packagesHiddenAndLinks()
{
    // A package is one item of the summed size of everything inside it.
    writeFile(m_drive + QStringLiteral("/Essay.pages/Index.zip"), 100);
    // Together with the 100 bytes above this gives the 123 expected for the package, so files in
    // its subfolders count too. The picture must not turn up as an item of its own.
    writeFile(m_drive + QStringLiteral("/Essay.pages/Data/image.png"), 23);
    // A folder named with any extension is not entered.
    writeFile(m_drive + QStringLiteral("/archive.old/inside.png"), 7);
    // Hidden names without an extension and names without a dot are skipped;
    // hidden folders without an extension are walked.
    writeFile(m_drive + QStringLiteral("/.DS_Store"), 5);
    writeFile(m_drive + QStringLiteral("/README"), 5);
    writeFile(m_drive + QStringLiteral("/.hiddenfolder/found.txt"), 5);
    // Links are neither entered nor counted: a loop back to the root, a link
    // to a file and a link that leads outside.
    writeFile(m_env->root.filePath(QStringLiteral("outside/secret.txt")), 5);
    QVERIFY(QFile::link(m_drive, m_drive + QStringLiteral("/loop")));
    QVERIFY(QFile::link(m_drive + QStringLiteral("/README"), m_drive + QStringLiteral("/alias.txt")));
    QVERIFY(
        QFile::link(m_env->root.filePath(QStringLiteral("outside")), m_drive + QStringLiteral("/elsewhere")));
    QVERIFY(QFile::link(
        m_drive + QStringLiteral("/.hiddenfolder"), m_drive + QStringLiteral("/.hiddenfolder/back")));

    Recorder recorder;
    onWorker([&] {
        LocaliCloudDataParser::shared()->setDelegate(&recorder);
        LocaliCloudDataParser::shared()->startParser();
    });
    QTRY_COMPARE(recorder.ends.size(), 1);
    // QMap keeps its keys sorted, which puts "Essay.pages" before "archive.old", as capitals come
    // before small letters.
    QMap<QString, std::pair<int, qint64>> found; // name -> kind, size
    for (const Report &report : recorder.reports) {
        for (const IOSBaseItemPtr &item : report.items) {
            auto disk = std::dynamic_pointer_cast<IOSiCloudDiskItem>(item);
            // A name seen twice would mean that a folder was walked twice, for example through one
            // of the links.
            QVERIFY2(!found.contains(disk->name()), qPrintable(disk->name()));
            found.insert(disk->name(), {disk->type(), disk->size()});
        }
    }
    QCOMPARE(found.keys(),
        (QStringList {
            QStringLiteral("Essay.pages"), QStringLiteral("archive.old"), QStringLiteral("found.txt")}));
    QCOMPARE(found.value(QStringLiteral("Essay.pages")), (std::pair<int, qint64> {3, 123}));
    QCOMPARE(found.value(QStringLiteral("archive.old")), (std::pair<int, qint64> {5, 7}));
    QCOMPARE(found.value(QStringLiteral("found.txt")), (std::pair<int, qint64> {3, 5}));
}

// The rows cover the kinds 0 to 5, with 5 for an extension in none of the lists and -1 for a name
// without a usable extension. In ".DS_Store" the only dot is the first character and in "name."
// nothing follows it, so both give -1.
void tst_LocaliCloudDataParser::kindOfName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::newRow("upper-case picture") << "IMG_1.JPG" << 0;
    QTest::newRow("svg") << "logo.svg" << 0;
    QTest::newRow("mpeg video") << "film.mpeg" << 1;
    QTest::newRow("wave audio") << "a.wave" << 2;
    QTest::newRow("numbers") << "budget.numbers" << 3;
    QTest::newRow("xcodeproj") << "App.xcodeproj" << 3;
    QTest::newRow("7z") << "pack.7z" << 4;
    QTest::newRow("msi") << "setup.msi" << 4;
    QTest::newRow("heic is other") << "a.heic" << 5;
    QTest::newRow("xlsx is other") << "a.xlsx" << 5;
    QTest::newRow("mkv is other") << "a.mkv" << 5;
    QTest::newRow("no dot") << "Makefile" << -1;
    QTest::newRow("hidden only") << ".DS_Store" << -1;
    QTest::newRow("trailing dot") << "name." << -1;
}

void tst_LocaliCloudDataParser::kindOfName()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QCOMPARE(LocaliCloudDataParser::kindForExtension(LocaliCloudDataParser::extensionOfName(name)), kind);
}

void tst_LocaliCloudDataParser::unsetFolderFindsNothing()
{
    writeFile(m_drive + QStringLiteral("/IMG_1.JPG"), 10);
    // The picture stays on disk, so an empty result shows that the missing setting stops the scan
    // and not an empty folder.
    UserDefaults::standard().removeObjectForKey(QString::fromLatin1(LocaliCloudDataParser::kDriveFolderKey));
    Recorder recorder;
    onWorker([&] {
        LocaliCloudDataParser::shared()->setDelegate(&recorder);
        LocaliCloudDataParser::shared()->startParser();
    });
    QTRY_COMPARE(recorder.ends, QList<quint64> {1});
    QVERIFY(recorder.reports.isEmpty());
    QCOMPARE(LocaliCloudDataParser::shared()->getFileCount(), 0);
    const QByteArray log = logText(*m_env);
    QVERIFY(log.contains("is not set (setting \"LocaliCloudDriveFolder\"): nothing to scan"));
    QVERIFY(log.contains(QStringLiteral("文档：0，图片：0，视频：0，音频：0，档案：0，其它：0").toUtf8()));
}

// An unreadable folder does not change the end code, which is still 1; only the log tells this
// case from an empty drive.
void tst_LocaliCloudDataParser::missingFolderIsLogged()
{
    const QString missing = m_env->root.filePath(QStringLiteral("gone"));
    UserDefaults::standard().setObject(missing, QString::fromLatin1(LocaliCloudDataParser::kDriveFolderKey));
    Recorder recorder;
    onWorker([&] {
        LocaliCloudDataParser::shared()->setDelegate(&recorder);
        LocaliCloudDataParser::shared()->startParser();
    });
    QTRY_COMPARE(recorder.ends, QList<quint64> {1});
    QVERIFY(recorder.reports.isEmpty());
    QVERIFY(logText(*m_env).contains(
        QStringLiteral("Error reading contents of folder %1").arg(missing).toUtf8()));
}

// The count follows the rules of the scan: a.png, b.png and c.gif make 3, the two names without an
// extension are left out and the link back to the root is not entered. It is answered directly,
// with no delegate or worker.
void tst_LocaliCloudDataParser::fileCount()
{
    writeFile(m_drive + QStringLiteral("/a.png"), 1);
    writeFile(m_drive + QStringLiteral("/sub/b.png"), 1);
    writeFile(m_drive + QStringLiteral("/sub/c.gif"), 1);
    writeFile(m_drive + QStringLiteral("/noext"), 1);
    writeFile(m_drive + QStringLiteral("/sub/other"), 1);
    QVERIFY(QFile::link(m_drive, m_drive + QStringLiteral("/sub/loop")));
    QCOMPARE(LocaliCloudDataParser::shared()->getFileCount(), 3);
}

// In a saved download the folders decide: the first level gives the kind and the second tells
// whether the file came from iCloud.
void tst_LocaliCloudDataParser::savedDownload()
{
    const QString saved = m_env->root.filePath(QStringLiteral("saved"));
    const QString disk = saved + QLatin1Char('/') + LocaliCloudDataParser::savedDriveFolderName();
    writeFile(disk + QStringLiteral("/Video/Local/a.mov"), 3);
    writeFile(disk + QStringLiteral("/Video/iCloud/b.mov"), 4);
    // A scan of the drive would skip a name without an extension; here it is reported as kind 5,
    // because the folder supplies the kind.
    writeFile(disk + QStringLiteral("/Other/Local/no extension"), 5);

    Recorder recorder;
    onWorker([&] {
        LocaliCloudDataParser::shared()->setDelegate(&recorder);
        LocaliCloudDataParser::shared()->startParserBackupWithPath(saved);
    });
    QTRY_COMPARE(recorder.reports.size(), 3);
    QVERIFY(recorder.ends.isEmpty());
    // One report for each folder that holds files, in the order Video/Local, Video/iCloud,
    // Other/Local. Both videos have kind 1 and differ only in the iCloud flag.
    const QList<std::tuple<QString, int, bool>> expected {{QStringLiteral("a.mov"), 1, false},
        {QStringLiteral("b.mov"), 1, true}, {QStringLiteral("no extension"), 5, false}};
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(recorder.reports.at(i).items.size(), 1);
        auto item = std::dynamic_pointer_cast<IOSiCloudDiskItem>(recorder.reports.at(i).items.first());
        QCOMPARE(item->name(), std::get<0>(expected.at(i)));
        QCOMPARE(item->type(), std::get<1>(expected.at(i)));
        QCOMPARE(item->isiCloudDisk(), std::get<2>(expected.at(i)));
    }
}

// Returns Qt Test's result, which is 0 when all tests passed.
int runLocaliCloudDataParserTests(int argc, char **argv)
{
    tst_LocaliCloudDataParser test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_localicloudparser.moc"
