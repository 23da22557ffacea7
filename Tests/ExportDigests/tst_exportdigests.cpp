// The export of the sample backups, byte for byte. The two sample backups the
// build makes for a new user (scripts/make-sample-backups.sh: "Anna's iPhone",
// plain, and "Work iPhone", encrypted, here with a known password and opened
// with kovamir-decrypt) are exported with `kovamir-scan --export`, which
// selects everything and runs the export of every data type that has one:
// contact pages, vCards and CSV, call and FaceTime pages, the message and
// WhatsApp chat pages with their media, and the copied photos, videos and
// WhatsApp attachments. Every file written is compared with the kept listing
// data/sample-export.sha256 (SHA-256 per path relative to the export folder,
// "plain/" or "encrypted/" first, sorted).
//
// The tools run with TZ=UTC and the C.UTF-8 locale, so the dates and texts of
// the pages do not follow the machine. One content is masked before hashing:
// the "REV:" line of a vCard, the time the card was written (the writer takes
// the current time, there is no clock to fix). Nothing else is masked.
//
// On a difference the test names the files added, missing and changed, gives
// for a changed text file its first changed line (data/sample-export.lines
// keeps a short digest of every line of the text files), and keeps the export
// it made so it can be looked at. After an intended change of the export,
// scripts/update-export-digests.sh writes both files anew.

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

const QString kListing = QStringLiteral(KOVAMIR_EXPORT_LISTING ".sha256");
const QString kLines = QStringLiteral(KOVAMIR_EXPORT_LISTING ".lines");
const QByteArray kPassword = "export digests";
const QByteArray kMaskedRevision = "REV:(time of the export)";
constexpr int kToolTimeoutMs = 240000;
// A changed file list is cut after this many names of one kind; the kept
// export holds the rest.
constexpr int kMaxListed = 40;

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The tools' environment: the same time zone, locale and settings on every
// machine, whatever the developer's shell holds.
QProcessEnvironment fixedEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QStringList keys = env.keys();
    for (const QString &key : keys) {
        if (key.startsWith(QLatin1String("LC_")))
            env.remove(key);
    }
    env.remove(QStringLiteral("LANGUAGE"));
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KOVAMIR_TESTING"), QStringLiteral("1"));
    return env;
}

Run runTool(const QString &program, const QStringList &arguments, const QByteArray &input = QByteArray())
{
    QProcess process;
    process.setProcessEnvironment(fixedEnvironment());
    process.start(program, arguments);
    Run run;
    if (!process.waitForStarted()) {
        run.err = process.errorString().toUtf8();
        return run;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(kToolTimeoutMs))
        process.kill();
    process.waitForFinished();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    return run;
}

bool isText(const QString &path)
{
    static const QStringList kinds = {QStringLiteral(".html"), QStringLiteral(".htm"), QStringLiteral(".csv"),
        QStringLiteral(".vcf"), QStringLiteral(".txt")};
    return std::any_of(kinds.cbegin(), kinds.cend(),
        [&path](const QString &kind) { return path.endsWith(kind, Qt::CaseInsensitive); });
}

// The bytes that are compared: a vCard's "REV:" line with the time it was
// written becomes one fixed line; everything else stays as written.
QByteArray masked(const QString &path, const QByteArray &bytes)
{
    if (!path.endsWith(QLatin1String(".vcf"), Qt::CaseInsensitive))
        return bytes;
    static const QRegularExpression revision(
        QStringLiteral("^REV:\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\\r?$"));
    QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray &line : lines) {
        if (line.startsWith("REV:") && revision.match(QString::fromLatin1(line)).hasMatch())
            line = kMaskedRevision + (line.endsWith('\r') ? "\r" : "");
    }
    return lines.join('\n');
}

// A line's short digest: only to find the first changed line of a file whose
// full digest differs.
QList<QByteArray> lineDigests(const QByteArray &bytes)
{
    QList<QByteArray> digests;
    for (const QByteArray &line : bytes.split('\n'))
        digests << QCryptographicHash::hash(line, QCryptographicHash::Sha256).toHex().left(8);
    return digests;
}

struct Digests
{
    QMap<QString, QByteArray> files; // relative path -> SHA-256 (hex)
    QMap<QString, QList<QByteArray>> textLines; // relative path -> line digests
};

QString relativePath(const QString &root, const QString &path)
{
    return QDir(root).relativeFilePath(path);
}

Digests digestsOf(const QString &root)
{
    Digests digests;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = relativePath(root, path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            digests.files.insert(relative, "unreadable");
            continue;
        }
        const QByteArray bytes = masked(relative, file.readAll());
        digests.files.insert(relative, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        if (isText(relative))
            digests.textLines.insert(relative, lineDigests(bytes));
    }
    return digests;
}

const char kListingHeader[]
    = "# SHA-256 of every file the export of the sample backups writes (Tests/ExportDigests),\n"
      "# by path relative to the export folder. Masked before hashing: the \"REV:\" line of\n"
      "# each .vcf file (the time the card was written); nothing else.\n"
      "# Written by scripts/update-export-digests.sh: do not edit.\n";
const char kLinesHeader[]
    = "# The first 8 hex digits of the SHA-256 of every line of the text files of\n"
      "# sample-export.sha256 (masked the same way), to name a changed file's first changed\n"
      "# line. \"= path\" starts a file. Written by scripts/update-export-digests.sh: do not edit.\n";

bool readListing(Digests *digests, QString *error)
{
    QFile listing(kListing);
    if (!listing.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(kListing, listing.errorString());
        return false;
    }
    for (const QByteArray &line : listing.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype gap = line.indexOf("  ");
        if (gap != 64) {
            *error = QStringLiteral("%1: bad line %2").arg(kListing, QString::fromUtf8(line));
            return false;
        }
        digests->files.insert(QString::fromUtf8(line.mid(gap + 2)), line.left(gap));
    }
    // The line digests only help to point at a change: a missing file costs
    // the pointer, not the comparison.
    QFile lines(kLines);
    if (lines.open(QIODevice::ReadOnly)) {
        QList<QByteArray> *current = nullptr;
        for (const QByteArray &line : lines.readAll().split('\n')) {
            if (line.startsWith("= "))
                current = &digests->textLines[QString::fromUtf8(line.mid(2))];
            else if (current && !line.isEmpty() && !line.startsWith('#'))
                current->append(line);
        }
    }
    return true;
}

bool writeListing(const Digests &digests, QString *error)
{
    QByteArray listing = kListingHeader;
    for (auto it = digests.files.cbegin(); it != digests.files.cend(); ++it)
        listing += it.value() + "  " + it.key().toUtf8() + '\n';
    QByteArray lines = kLinesHeader;
    for (auto it = digests.textLines.cbegin(); it != digests.textLines.cend(); ++it)
        lines += "= " + it.key().toUtf8() + '\n' + it.value().join('\n') + '\n';
    for (const auto &[path, bytes] : {std::pair {kListing, listing}, std::pair {kLines, lines}}) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
            return false;
        }
    }
    return true;
}

// Where a changed text file first differs from the kept one, with the line as
// it is now (long lines cut).
QString firstChange(
    const QString &root, const QString &path, const QList<QByteArray> &kept, const QList<QByteArray> &now)
{
    if (kept.isEmpty())
        return QString();
    qsizetype line = 0;
    while (line < kept.size() && line < now.size() && kept.at(line) == now.at(line))
        ++line;
    // Equal lines in a changed file: only a digest of eight digits matched by
    // chance, or a stale .lines file; the full digest still tells the change.
    if (line >= now.size() && line >= kept.size())
        return QString();
    if (line >= now.size())
        return QStringLiteral("      now ends after line %1 of %2\n").arg(now.size()).arg(kept.size());
    QFile file(root + QLatin1Char('/') + path);
    QByteArray text;
    if (file.open(QIODevice::ReadOnly))
        text = masked(path, file.readAll()).split('\n').value(line);
    if (text.endsWith('\r'))
        text.chop(1);
    constexpr qsizetype kShown = 600;
    QString shown = QString::fromUtf8(text.left(kShown));
    if (text.size() > kShown)
        shown += QStringLiteral(" [... %1 bytes]").arg(text.size());
    const QString what = line >= kept.size() ? QStringLiteral("added") : QStringLiteral("changed");
    return QStringLiteral("      first changed line %1 (%2), now: %3\n").arg(line + 1).arg(what, shown);
}

QString listed(const QString &title, const QStringList &paths,
    const std::function<QString(const QString &)> &detail = {})
{
    if (paths.isEmpty())
        return QString();
    QString text = QStringLiteral("  %1 (%2):\n").arg(title).arg(paths.size());
    for (qsizetype i = 0; i < paths.size() && i < kMaxListed; ++i)
        text += QStringLiteral("    %1\n").arg(paths.at(i)) + (detail ? detail(paths.at(i)) : QString());
    if (paths.size() > kMaxListed)
        text += QStringLiteral("    ... and %1 more\n").arg(paths.size() - kMaxListed);
    return text;
}

// What differs between the kept listing and the export in root; empty when
// nothing does.
QString differences(const Digests &kept, const Digests &now, const QString &root)
{
    QStringList added;
    QStringList missing;
    QStringList changed;
    for (auto it = now.files.cbegin(); it != now.files.cend(); ++it) {
        if (!kept.files.contains(it.key()))
            added << it.key();
        else if (kept.files.value(it.key()) != it.value())
            changed << it.key();
    }
    for (auto it = kept.files.cbegin(); it != kept.files.cend(); ++it) {
        if (!now.files.contains(it.key()))
            missing << it.key();
    }
    return listed(QStringLiteral("added"), added) + listed(QStringLiteral("missing"), missing)
        + listed(QStringLiteral("changed"), changed, [&](const QString &path) {
              return firstChange(root, path, kept.textLines.value(path), now.textLines.value(path));
          });
}

} // namespace

class TestExportDigests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void maskHidesOnlyTheCardTime_data();
    void maskHidesOnlyTheCardTime();
    void exportOfSampleBackupsIsUnchanged();
};

void TestExportDigests::maskHidesOnlyTheCardTime_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nREV:2026-01-02T03:04:05Z\r\nEND:VCARD\r\n";
    const QByteArray maskedCard = "BEGIN:VCARD\r\nVERSION:3.0\r\n" + kMaskedRevision + "\r\nEND:VCARD\r\n";
    QTest::newRow("card time") << "plain/Contacts/VCF/Ann.vcf" << card << maskedCard;
    QTest::newRow("card time, upper-case name") << "plain/Contacts/VCF/ANN.VCF" << card << maskedCard;
    QTest::newRow("card time, line feeds only") << "a.vcf" << QByteArray("N:A\nREV:2026-01-02T03:04:05Z\n")
                                                << QByteArray("N:A\n" + kMaskedRevision + "\n");
    QTest::newRow("another form of the time stays")
        << "a.vcf" << QByteArray("REV:20260102T030405Z\r\n") << QByteArray("REV:20260102T030405Z\r\n");
    QTest::newRow("more after the time stays") << "a.vcf" << QByteArray("REV:2026-01-02T03:04:05Z;x\r\n")
                                               << QByteArray("REV:2026-01-02T03:04:05Z;x\r\n");
    QTest::newRow("the time in a note stays") << "a.vcf" << QByteArray("NOTE:REV:2026-01-02T03:04:05Z\r\n")
                                              << QByteArray("NOTE:REV:2026-01-02T03:04:05Z\r\n");
    QTest::newRow("a page keeps its lines")
        << "plain/Contacts/HTML/Contact.html" << QByteArray("REV:2026-01-02T03:04:05Z\n")
        << QByteArray("REV:2026-01-02T03:04:05Z\n");
}

void TestExportDigests::maskHidesOnlyTheCardTime()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    QCOMPARE(masked(path, bytes), expected);
}

void TestExportDigests::exportOfSampleBackupsIsUnchanged()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString samples = work.filePath(QStringLiteral("samples"));
    const Run made = runTool(QStringLiteral("bash"),
        {QStringLiteral(KOVAMIR_SAMPLES_SCRIPT), QStringLiteral(KOVAMIR_MAKE_BACKUP_TOOL), samples},
        kPassword + '\n');
    QVERIFY2(made.exitCode == 0, made.err.constData());

    // The encrypted sample is opened with its password as the application
    // opens it: decrypted into a folder of its own, which is then scanned.
    const QString decrypted = work.filePath(QStringLiteral("decrypted"));
    const Run opened = runTool(QStringLiteral(KOVAMIR_DECRYPT_TOOL),
        {samples + QStringLiteral("/00008120-000A1B2C3D4E5F60"), decrypted}, kPassword + '\n');
    QVERIFY2(opened.exitCode == 0, opened.err.constData());

    const QString root = work.filePath(QStringLiteral("export"));
    const QList<std::pair<QString, QString>> backups
        = {{QStringLiteral("plain"), samples + QStringLiteral("/00008110-001C2D3E4F506172")},
            {QStringLiteral("encrypted"), decrypted}};
    for (const auto &[name, backup] : backups) {
        const Run exported = runTool(QStringLiteral(KOVAMIR_SCAN_TOOL),
            {backup, QStringLiteral("--no-sqlite"), QStringLiteral("--repeat"), QStringLiteral("1"),
                QStringLiteral("--export"), root + QLatin1Char('/') + name});
        QVERIFY2(exported.exitCode == 0,
            QByteArray(name.toUtf8() + ": " + exported.out + exported.err).constData());
    }
    const Digests now = digestsOf(root);
    QVERIFY2(!now.files.isEmpty(), "the export wrote nothing");

    QString error;
    if (qEnvironmentVariableIntValue("KOVAMIR_UPDATE_EXPORT_DIGESTS") == 1) {
        QVERIFY2(writeListing(now, &error), qPrintable(error));
        qInfo("listing of %lld files written to %s", qlonglong(now.files.size()), qPrintable(kListing));
        return;
    }
    Digests kept;
    QVERIFY2(readListing(&kept, &error), qPrintable(error));
    const QString report = differences(kept, now, root);
    if (!report.isEmpty()) {
        // The export stays for a look; the next failing run leaves its own.
        work.setAutoRemove(false);
        QFAIL(qPrintable(QStringLiteral("the export of the sample backups differs from %1\n%2"
                                        "  the export is kept in %3\n"
                                        "  if the change is intended, run scripts/update-export-digests.sh")
                             .arg(kListing, report, root)));
    }
}

QTEST_GUILESS_MAIN(TestExportDigests)
#include "tst_exportdigests.moc"
