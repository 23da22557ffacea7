// Export folder names and the HTML text builder: names from scanned data
// become safe, unique files inside the export folder; pages are written once
// and read back as valid HTML.

#include "ExportCheck.h"

#include "DataManager/ExportPath.h"
#include "DataManager/HtmlBase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// QVERIFY returns from this helper alone, so by default a failed open marks the test as failed
// while its caller runs on. The file is flushed and closed when f goes out of scope.
void writeFile(const QString &path, const QByteArray &content)
{
    // QFile::open does not create folders, so the parents have to exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A file that cannot be opened reads as an empty array, just like an empty file. Callers therefore
// compare against non-empty content.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// QtTest runs the private slots as tests, in the order declared; a slot ending in _data supplies
// the rows for the test it is named after. Tests that touch the disk make their own QTemporaryDir,
// so none relies on files left by another.
class TestExportPaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void safeFileName_data();
    void safeFileName();
    void counterPrefixChain();
    void missingSourceCopiesNothing();
    void hostileNamesStayInsideAndLoseNothing();
    void numberedSuffixAndPicExtension();
    void writeToFileOnce();
    void folderSwappedForLinkIsNotFollowed();
    void linkHref_data();
    void linkHref();
};

void TestExportPaths::safeFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "a.jpg"
                           << "a.jpg";
    // Only the leading dot is replaced. Each slash becomes a dash, and without separators the
    // inner ".." is plain text that climbs nowhere.
    QTest::newRow("parent escape") << "../../x.png"
                                   << "_.-..-x.png";
    QTest::newRow("subfolder") << "a/b.jpg"
                               << "a-b.jpg";
    QTest::newRow("backslash") << "a\\b.jpg"
                               << "a-b.jpg";
    QTest::newRow("hidden") << ".hidden.pic"
                            << "_hidden.pic";
    QTest::newRow("dot") << "."
                         << "_";
    // The first dot counts as leading and the second as trailing, so both are replaced.
    QTest::newRow("dot dot") << ".."
                             << "__";
    QTest::newRow("empty") << ""
                           << "file";
    // Blanks alone give the fallback name, not one underscore per blank as at the end of a longer
    // name.
    QTest::newRow("blank") << "   "
                           << "file";
    // The name is joined from pieces because a NUL inside a plain char literal would end the
    // string there.
    QTest::newRow("nul and control") << QStringLiteral("a") + QChar(0) + QStringLiteral("b\n.txt")
                                     << "a_b_.txt";
    QTest::newRow("unicode kept") << QStringLiteral("Fotó 照片.heic") << QStringLiteral("Fotó 照片.heic");
    // A name shown right to left from the override on: "photo<RLO>gpj.exe"
    // shows as "photoexe.jpg".
    QTest::newRow("right-to-left override") << QStringLiteral("photo\u202Egpj.exe") << "photo_gpj.exe";
    // One underscore per character: one before the x, four after it.
    QTest::newRow("isolates and marks")
        << QStringLiteral("\u2067x\u2069\u200E\u200F\u061C.txt") << "_x____.txt";
    QTest::newRow("embedding and pop") << QStringLiteral("a\u202Ab\u202C.png") << "a_b_.png";
    QTest::newRow("C1 control and line separator") << QStringLiteral("a\u0085b\u2028c.txt") << "a_b_c.txt";
    QTest::newRow("trailing dot") << "invoice.pdf."
                                  << "invoice.pdf_";
    // The tail of blank, dot, blank becomes three underscores, so the length stays the same.
    QTest::newRow("trailing blanks and dots") << "photo.jpg . "
                                              << "photo.jpg___";
}

void TestExportPaths::safeFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(ExportPath::safeFileName(name), expected);
}

void TestExportPaths::counterPrefixChain()
{
    QTemporaryDir tmp;
    const QString media = tmp.filePath("media");
    const QString source = tmp.filePath("src.jpg");
    writeFile(source, "new");
    // Each counter is put before the last name tried, not before the original: a.jpg, 0_a.jpg and
    // 1_0_a.jpg are taken, so 2_1_0_a.jpg is the first free one.
    for (const char *taken : {"a.jpg", "0_a.jpg", "1_0_a.jpg"})
        writeFile(media + "/" + taken, "old");

    HtmlBase html;
    const QString copy = html.copyAttachmentPath(source, "a.jpg", media);
    QCOMPARE(QFileInfo(copy).fileName(), QStringLiteral("2_1_0_a.jpg"));
    QCOMPARE(readFile(copy), QByteArray("new"));
    QCOMPARE(readFile(media + "/a.jpg"), QByteArray("old"));
}

// An empty return value is how copyAttachmentPath reports that nothing was copied; the final check
// makes sure no empty file stays behind either.
void TestExportPaths::missingSourceCopiesNothing()
{
    QTemporaryDir tmp;
    HtmlBase html;
    QVERIFY(html.copyAttachmentPath(tmp.filePath("nothing.jpg"), "a.jpg", tmp.filePath("media")).isEmpty());
    QVERIFY(html.copyAttachmentPath(QString(), "a.jpg", tmp.filePath("media")).isEmpty());
    // The folder itself is not a file to copy.
    QVERIFY(html.copyAttachmentPath(tmp.path(), "a.jpg", tmp.filePath("media")).isEmpty());
    QCOMPARE(ExportCheck::filesBelow(tmp.filePath("media")), QStringList());
}

void TestExportPaths::hostileNamesStayInsideAndLoseNothing()
{
    QTemporaryDir tmp;
    // The export lies several levels below tmp, so "../../x.png" followed from media would end in
    // deep/er/export, where the scan at the end would still find it.
    const QString exportRoot = tmp.filePath("deep/er/export");
    const QString media = exportRoot + "/HTML/media";
    // U+00E9 takes two bytes in UTF-8, so the limit has to be kept in bytes, not characters. The
    // name appears twice because the shortened form must also leave room for a counter.
    const QString longName = QString(300, QChar(0x00E9)) + ".jpg"; // 600 bytes
    const QStringList names = {
        "../../x.png",
        "../../x.png",
        "a/b.jpg",
        "a/b.jpg",
        "/etc/passwd",
        "photo.pic",
        ".pic",
        "..",
        longName,
        longName,
        "Case.JPG",
        "case.jpg",
        "CASE.jpg",
        QString(255, 'n'),
        QString(255, 'n'),
    };
    HtmlBase html;
    QSet<QString> folded;
    for (int i = 0; i < names.size(); ++i) {
        const QString source = tmp.filePath(QStringLiteral("sources/%1").arg(i));
        // The index as content ties each copy to its own source.
        writeFile(source, QByteArray::number(i));
        const QString copy = html.copyAttachmentPath(source, names.at(i), media);
        QVERIFY2(!copy.isEmpty(), qPrintable(names.at(i)));
        QVERIFY(ExportPath::isInside(media, copy));
        // A slash in a name must not create a subfolder either: the copy sits directly in media.
        QCOMPARE(QFileInfo(copy).absolutePath(), QFileInfo(media).absoluteFilePath());
        QVERIFY(QFileInfo(copy).fileName().toUtf8().size() <= 255);
        QCOMPARE(readFile(copy), QByteArray::number(i));
        // Case.JPG, case.jpg and CASE.jpg fold to the same text, so they need different counters
        // to survive on a file system that ignores case.
        folded.insert(QFileInfo(copy).fileName().toCaseFolded());
    }
    // Every copy has its own name, also when letter case is ignored.
    QCOMPARE(folded.size(), names.size());
    // Nothing was written beside the export folder.
    QStringList outside = ExportCheck::filesBelow(tmp.path());
    outside.removeIf([](const QString &p) {
        return p.startsWith("sources/") || p.startsWith("deep/er/export/HTML/media/");
    });
    QCOMPARE(outside, QStringList());
}

void TestExportPaths::numberedSuffixAndPicExtension()
{
    QTemporaryDir tmp;
    // A folder whose name holds ".pic" keeps its name; only the file's own
    // final extension changes.
    const QString folder = tmp.filePath("My.pictures");
    const QString source = tmp.filePath("s.bin");
    writeFile(source, "x");
    ExportPath target(folder);
    QVERIFY(target.ensureFolder());
    // The name is made safe first, then its extension is changed: .hidden.pic, _hidden.pic,
    // _hidden.png.
    const QString first
        = target.copyFile(source, ExportPath::replacePicExtension(ExportPath::safeFileName(".hidden.pic")),
            ExportPath::Naming::NumberedSuffix);
    const QString second
        = target.copyFile(source, ExportPath::replacePicExtension(ExportPath::safeFileName(".hidden.pic")),
            ExportPath::Naming::NumberedSuffix);
    const QString archive1 = target.copyFile(source, "a.tar.gz", ExportPath::Naming::NumberedSuffix);
    // The number goes before the whole ".tar.gz", not just before the last extension.
    const QString archive2 = target.copyFile(source, "a.tar.gz", ExportPath::Naming::NumberedSuffix);
    QCOMPARE(first, folder + "/_hidden.png");
    QCOMPARE(second, folder + "/_hidden(1).png");
    QCOMPARE(archive1, folder + "/a.tar.gz");
    QCOMPARE(archive2, folder + "/a(1).tar.gz");
    // ".pic" in the middle of a name is left alone; the next check shows that the match at the end
    // ignores case.
    QCOMPARE(ExportPath::replacePicExtension("epic.picture.jpg"), QStringLiteral("epic.picture.jpg"));
    QCOMPARE(ExportPath::replacePicExtension("IMG.PIC"), QStringLiteral("IMG.png"));
    QVERIFY(QFileInfo(folder).isDir());
}

void TestExportPaths::writeToFileOnce()
{
    QTemporaryDir tmp;
    HtmlBase html;
    html.writeShowString(QString());
    QCOMPARE(html.dataString(), QString());
    html.pBeginWithAttribute("align=center");
    QVERIFY(!html.writeToFile()); // no page file yet

    HtmlBase page;
    const QString file = tmp.filePath("HTML/page.html");
    // This call creates the media folder and sets the page path, without which writeToFile returns
    // false.
    page.creatDirWithPath(tmp.filePath("HTML/media"), file);
    QCOMPARE(page.filePath(), file);
    QVERIFY(QFileInfo(tmp.filePath("HTML/media")).isDir());
    page.writeShowString("first");
    QVERIFY(page.writeToFile());
    QVERIFY(!page.writeToFile());
    QCOMPARE(readFile(file), QByteArray("first"));
    // Writing empties the pending text, while dataString still returns what was written.
    QCOMPARE(page.writeString(), QString());
    QCOMPARE(page.dataString(), QStringLiteral("first"));

    // A page file that cannot be created leaves filePath unset.
    HtmlBase blocked;
    writeFile(tmp.filePath("plainfile"), "x");
    // A regular file stands where the folder would have to be, so nothing can be created below it.
    blocked.creatDirWithPath(tmp.filePath("plainfile/media"), tmp.filePath("plainfile/page.html"));
    QVERIFY(blocked.filePath().isEmpty());
}

// The folder is made once and held: a link put in its place during the
// export does not lead the next files elsewhere. The copies keep the bytes
// and the modification time of their sources.
void TestExportPaths::folderSwappedForLinkIsNotFollowed()
{
    QTemporaryDir tmp;
    const QString userDir = tmp.filePath("user");
    QVERIFY(QDir().mkpath(userDir));
    const QString first = tmp.filePath("backup/first.jpg");
    const QString second = tmp.filePath("backup/second.jpg");
    // The odd 17 bytes keep the size off any round block size, so a copy made in blocks must also
    // get a short last piece right.
    QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // i * 7 alone repeats every 256 bytes, which would make all 4096-byte blocks equal. The second
    // term shifts each block by one, so byte 0 is 0 and byte 4096 is 1, and swapped neighbours
    // show up.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 4096);
    writeFile(first, "one");
    writeFile(second, big);

    const QString folder = tmp.filePath("out/Photos");
    ExportPath target(folder);
    // This first copy must come before the rename, since it makes target create the folder and
    // hold on to it.
    QCOMPARE(target.copyFile(first, "first.jpg", ExportPath::Naming::NumberedSuffix), folder + "/first.jpg");
    QVERIFY(QDir().rename(folder, tmp.filePath("out/moved")));
    // The old path now leads to userDir, so a copy that looked the path up again would land there.
    QVERIFY(QFile::link(userDir, folder));
    QVERIFY(!target.copyFile(second, "second.jpg", ExportPath::Naming::NumberedSuffix).isEmpty());

    QCOMPARE(QDir(userDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(readFile(tmp.filePath("out/moved/first.jpg")), QByteArray("one"));
    const QString copied = tmp.filePath("out/moved/second.jpg");
    QCOMPARE(readFile(copied), big);
    QCOMPARE(QFileInfo(copied).lastModified(), QFileInfo(second).lastModified());
}

void TestExportPaths::linkHref_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    // The result is meant for an HTML attribute, so the ampersand comes back escaped.
    QTest::newRow("https") << "https://example.org/a?b=1&c=2"
                           << "https://example.org/a?b=1&amp;c=2";
    QTest::newRow("http") << "http://example.org/"
                          << "http://example.org/";
    QTest::newRow("mailto") << "mailto:someone@example.org"
                            << "mailto:someone@example.org";
    // An empty result means the address gets no link; the same holds for file, data and relative
    // addresses.
    QTest::newRow("javascript") << "javascript:alert(1)"
                                << "";
    QTest::newRow("file") << "file:///etc/passwd"
                          << "";
    QTest::newRow("data") << "data:text/html,<b>x</b>"
                          << "";
    QTest::newRow("relative") << "../x.html"
                              << "";
    // A raw quote would end the href attribute early, so the whole address is refused rather than
    // escaped.
    QTest::newRow("quote breaks out") << "https://example.org/\"onmouseover=\"x"
                                      << "";
    // Three slashes leave the host empty, which is refused for http, while mailto passes without
    // one.
    QTest::newRow("no host") << "http:///x"
                             << "";
}

void TestExportPaths::linkHref()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(HtmlBase::linkHref(url), expected);
}

// The guiless main sets up a QCoreApplication, so the tests run without a display. The moc file is
// included after it because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestExportPaths)
#include "tst_exportpaths.moc"
