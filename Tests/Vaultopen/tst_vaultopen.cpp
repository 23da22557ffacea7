/*
 * Tests decryption of iOS backups by building small plain backups, encrypting them, running the
 * decryption and comparing the result with the plain original. The tests reach a run only through
 * its start, stop and wait calls and the events a Recorder collects, so they wait for the end
 * before looking at the outcome. Many of them first damage the encrypted copy or the destination,
 * then check the error text and that nothing outside the destination has changed. Others call the
 * keybag code directly with fixed vectors or compare it with OpenSSL. The tests share no state:
 * those that need a backup make it in a temporary folder of their own.
 */
#include "DecryptHarness.h"
#include "VaultFixture.h"

#include "Vaultopen/VaultDecrypt.h"
#include "Vaultopen/VaultEncryptor.h"
#include "Vaultopen/VaultFileRecord.h"
#include "Vaultopen/VaultKeyBag.h"
#include "Vaultopen/VaultMbdb.h"

#include <openssl/evp.h>
#include <plist/plist.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sys/stat.h>

namespace {

using namespace DecryptHarness;

// Reads the top level of a property list into a map that can be compared with QCOMPARE. Booleans
// and data keep their type; a value of another kind, such as a date, string or dictionary, becomes
// its XML text, which is enough to tell whether two are equal. Input that does not parse gives an
// empty map, so a missing key and an unreadable file look the same to the caller.
QVariantMap plistTop(const QString &path)
{
    QVariantMap out;
    const QByteArray data = VaultFixture::readFile(path);
    plist_t root = nullptr;
    plist_from_memory(data.constData(), uint32_t(data.size()), &root);
    if (!root)
        return out;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(root, &it);
    char *key = nullptr;
    plist_t value = nullptr;
    // libplist hands out a null key after the last entry, which ends the loop. The key is a copy
    // that has to be freed here, while the value still belongs to root.
    for (plist_dict_next_item(root, it, &key, &value); key; plist_dict_next_item(root, it, &key, &value)) {
        QVariant v;
        if (plist_get_node_type(value) == PLIST_BOOLEAN) {
            uint8_t b = 0;
            plist_get_bool_val(value, &b);
            v = bool(b);
        } else if (plist_get_node_type(value) == PLIST_DATA) {
            // The pointer leads into the node itself. QByteArray copies the bytes, so the map
            // stays valid after root is freed.
            uint64_t n = 0;
            const char *p = plist_get_data_ptr(value, &n);
            v = QByteArray(p, qsizetype(n));
        } else {
            char *xml = nullptr;
            uint32_t n = 0;
            // The copy is a tree of its own and is freed here together with its text; the value in
            // root is left alone.
            plist_t copy = plist_copy(value);
            plist_to_xml(copy, &xml, &n);
            v = QString::fromUtf8(xml, n);
            plist_to_xml_free(xml);
            plist_free(copy);
        }
        out.insert(QString::fromUtf8(key), v);
        free(key);
        key = nullptr;
    }
    free(it);
    plist_free(root);
    return out;
}

// AES-256 in CBC mode with an IV of 16 zero bytes, in either direction. The key must hold 32
// bytes, as its length is not checked. Without padding the data must be whole blocks of 16, or the
// final step fails. A failure gives an empty array, but so does decrypting a lone padding block,
// so a caller that expects content has to treat empty as an error.
QByteArray aes(const QByteArray &key, const QByteArray &data, bool encrypt, bool padding)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    static const unsigned char iv[16] = {};
    EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr,
        reinterpret_cast<const unsigned char *>(key.constData()), iv, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0);
    // Encryption with padding adds 1 to 16 bytes, so 4096 bytes become 4112 and the buffer of 4128
    // holds them with room to spare.
    QByteArray out(data.size() + 32, '\0');
    int n = 0, tail = 0;
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    // The final step writes behind the n bytes of the update, so it runs only if the update
    // succeeded. When decrypting with padding, it is also the step that rejects a wrong last
    // block.
    const bool ok = EVP_CipherUpdate(ctx, o, &n, reinterpret_cast<const unsigned char *>(data.constData()),
                        int(data.size()))
            == 1
        && EVP_CipherFinal_ex(ctx, o + n, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok ? out.left(n + tail) : QByteArray();
}

// Rewrites the encrypted Manifest.db of a backup without its padding block,
// as other tools write it: the ciphertext of the bare pages.
bool unpadManifestDb(const QString &src)
{
    const QVariantMap manifest = plistTop(src + QStringLiteral("/Manifest.plist"));
    VaultKeyBag bag;
    // The order matters: the class keys come from parsing, and unwrapKey below can only open the
    // manifest key once the password has unlocked them.
    if (!bag.parse(manifest.value(QStringLiteral("BackupKeyBag")).toByteArray())
        || bag.unlock(kPassword.constData(), size_t(kPassword.size())) != VaultKeyBag::UnlockResult::Ok)
        return false;
    // ManifestKey is the number of a protection class in 4 bytes, followed by the wrapped key. The
    // number is little-endian, so 03 00 00 00 is class 3, unlike the big-endian numbers inside the
    // keybag. Each byte is widened to quint32 before its shift, since a byte of 0x80 or more
    // shifted by 24 does not fit a signed int.
    const QByteArray wrapped = manifest.value(QStringLiteral("ManifestKey")).toByteArray();
    if (wrapped.size() != 4 + VaultKeyBag::WrappedKeySize)
        return false;
    const auto *raw = reinterpret_cast<const unsigned char *>(wrapped.constData());
    QByteArray key(VaultKeyBag::KeySize, '\0');
    if (!bag.unwrapKey(
            quint32(raw[0]) | (quint32(raw[1]) << 8) | (quint32(raw[2]) << 16) | (quint32(raw[3]) << 24),
            raw + 4, VaultKeyBag::WrappedKeySize, reinterpret_cast<unsigned char *>(key.data())))
        return false;
    const QString path = src + QStringLiteral("/Manifest.db");
    const QByteArray plain = aes(key, VaultFixture::readFile(path), false, true);
    // Only whole database pages can be encrypted again without padding. The check also catches a
    // decryption that failed and came back empty.
    if (plain.isEmpty() || plain.size() % 4096 != 0)
        return false;
    // Same key and same IV, so the result equals the old ciphertext without its last 16 bytes. The
    // file is replaced only after each step before has succeeded.
    const QByteArray unpadded = aes(key, plain, true, false);
    return unpadded.size() == plain.size() && VaultFixture::writeFile(path, unpadded);
}

// Every path below dir, relative, sorted.
QStringList tree(const QString &dir)
{
    QStringList out;
    QDir base(dir);
    // Hidden and System are needed to list everything: without System, Qt leaves out named pipes
    // and broken links, and a leftover of that kind would go unnoticed. A folder that does not
    // exist gives an empty list, so a caller that cares has to check for it separately.
    const auto entries
        = QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &info : entries) {
        out << base.relativeFilePath(info.filePath());
        // A file aa/aab yields both "aa" and "aa/aab". A link to a folder is listed but not
        // entered, so nothing outside dir shows up and a link back to a parent cannot make the
        // recursion endless.
        if (info.isDir() && !info.isSymLink())
            for (const QString &sub : tree(info.filePath()))
                out << info.fileName() + u'/' + sub;
    }
    // Sorted at each level, so two trees compare equal whatever order the file system lists them
    // in.
    out.sort();
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot ending in _data
// first, to supply the rows for the test of the same name. The class has no members, so a test can
// be run alone or moved without affecting the others.
class VaultopenTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyUnwrapMatchesRfc3394();
    void roundTrip_data();
    void roundTrip();
    void wrongPasswordRefusedBeforeProgress();
    void stopEndsOnceAndRemovesDestination_data();
    void stopEndsOnceAndRemovesDestination();
    void badInputGivesClearError_data();
    void badInputGivesClearError();
    void runsKeepTheirOwnReports();
    void fileMissingFromBackupIsSkipped();
    void keyBagParsing_data();
    void keyBagParsing();
    void unreadableFileIsSkipped_data();
    void unreadableFileIsSkipped();
    void recordedSizeIsNotTheTruth();
    void manifestDbWithOrWithoutPadding_data();
    void manifestDbWithOrWithoutPadding();
    void destinationHoldingUserFilesIsUntouched_data();
    void destinationHoldingUserFilesIsUntouched();
    void stopDuringHugeKeyDerivation();
    void passwordBytesTakenAsGiven();
    void steppedDerivationMatchesOpenSsl();
};

void VaultopenTest::keyUnwrapMatchesRfc3394()
{
    // RFC 3394, 4.6: 256 bits of key data with a 256-bit KEK.
    const QByteArray kek
        = QByteArray::fromHex("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");
    const QByteArray plain
        = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF000102030405060708090A0B0C0D0E0F");
    const QByteArray wrapped = QByteArray::fromHex(
        "28C9F404C4B810F4CBCCB35CFB87F8263F5786E2D80ED326CBC7F0E71A99F43BFB988B9B7A02DD21");
    const auto *k = reinterpret_cast<const unsigned char *>(kek.constData());

    // Wrapping adds 8 bytes, so the 32 bytes of plain become 40 and both fit. The buffer and the
    // length are used again for the way back.
    unsigned char out[64] = {};
    size_t length = 0;
    QVERIFY(VaultKeyBag::aesUnwrap(k, reinterpret_cast<const unsigned char *>(wrapped.constData()),
        size_t(wrapped.size()), out, &length));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(out), qsizetype(length)), plain);

    // Key wrap uses no random bytes, so the result can be compared with the published vector byte
    // for byte.
    QVERIFY(VaultKeyBag::aesWrap(
        k, reinterpret_cast<const unsigned char *>(plain.constData()), size_t(plain.size()), out, &length));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(out), qsizetype(length)), wrapped);

    // One flipped bit fails the integrity check: this is how a wrong password shows.
    QByteArray tampered = wrapped;
    // The unwrapping mixes the blocks over several rounds, so a flip in the middle, at byte 20 of
    // 40, also spoils the check value that is compared at the end.
    tampered[20] = char(tampered[20] ^ 1);
    QVERIFY(!VaultKeyBag::aesUnwrap(k, reinterpret_cast<const unsigned char *>(tampered.constData()),
        size_t(tampered.size()), out, &length));
}

void VaultopenTest::roundTrip_data()
{
    QTest::addColumn<bool>("mbdb");
    QTest::addColumn<bool>("doubleProtection");
    QTest::addColumn<QByteArray>("password");
    QTest::newRow("Manifest.db, iOS 10.2 and later keybag") << false << true << kPassword;
    QTest::newRow("Manifest.db, earlier keybag") << false << false << kPassword;
    QTest::newRow("Manifest.mbdb, iOS 9") << true << false << kPassword;
    QTest::newRow("non-ASCII password")
        << false << true << QStringLiteral("p\u00e4ssw\u00f6rd \u2713").toUtf8();
    // The words "in the clear" are more than a label: roundTrip() looks for them in the row's name
    // to leave Manifest.db unencrypted. Renaming the row would turn it into a second copy of the
    // earlier keybag row.
    QTest::newRow("Manifest.db in the clear, iOS 10.0") << false << false << kPassword;
}

// Takes the sample files from plain to encrypted to decrypted and compares the ends. In between it
// checks the encrypted form itself, because an encryptor and a decryptor sharing the same mistake
// would still agree with each other. The manifest decides the layout: with Manifest.mbdb the files
// lie in the backup folder itself, with Manifest.db in folders named after the first two digits of
// the ID.
void VaultopenTest::roundTrip()
{
    QFETCH(bool, mbdb);
    QFETCH(bool, doubleProtection);
    QFETCH(QByteArray, password);
    QTemporaryDir tmp;
    const QString plain = tmp.filePath(QStringLiteral("plain"));
    const QString encrypted = tmp.filePath(QStringLiteral("encrypted"));
    // Nothing in this test makes the parent folder "out".
    const QString decrypted = tmp.filePath(QStringLiteral("out/decrypted"));
    const QList<VaultFixture::File> files = sampleFiles();
    QString error;
    QVERIFY2(mbdb ? VaultFixture::writeMbdbBackup(plain, files, &error)
                  : VaultFixture::writeBackup(plain, files, &error),
        qPrintable(error));
    if (!mbdb) {
        // A file row whose flags say "link": every row with content counts, whatever its flags.
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(plain + QStringLiteral("/Manifest.db")).constData(), &db),
            SQLITE_OK);
        // Changed before the encryption, so the plain backup holds the 4 as well and the
        // comparison of rows at the end expects it to come through unchanged.
        QCOMPARE(sqlite3_exec(db, "UPDATE Files SET flags = 4 WHERE relativePath = 'Library/one'", nullptr,
                     nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    VaultEncryptor::Options options = fastOptions(doubleProtection);
    const bool clearManifest = QByteArray(QTest::currentDataTag()).contains("in the clear");
    options.encryptManifestDb = !clearManifest;
    QVERIFY2(VaultEncryptor::encryptBackup(plain, encrypted, password, options, &error), qPrintable(error));

    // The encrypted form is what iOS writes.
    const QVariantMap encManifest = plistTop(encrypted + QStringLiteral("/Manifest.plist"));
    QCOMPARE(encManifest.value(QStringLiteral("IsEncrypted")).toBool(), true);
    // ManifestKey opens Manifest.db, so it belongs only in a backup whose Manifest.db is
    // encrypted: not with Manifest.mbdb and not with a database in the clear.
    QCOMPARE(encManifest.contains(QStringLiteral("ManifestKey")), !mbdb && !clearManifest);
    VaultKeyBag bag;
    QVERIFY(bag.parse(encManifest.value(QStringLiteral("BackupKeyBag")).toByteArray(), &error));
    QCOMPARE(bag.hasDoubleProtection(), doubleProtection);
    QCOMPARE(bag.type(), 1u);
    for (const VaultFixture::File &f : files) {
        const QString id = VaultFixture::fileID(f.domain, f.relativePath);
        const QString rel = mbdb ? id : id.left(2) + u'/' + id;
        const QByteArray cipher = VaultFixture::readFile(encrypted + u'/' + rel);
        // Padding always adds something, up to a whole block: content of 0 bytes becomes 16, 16
        // bytes become 32 and 21 bytes also become 32.
        QCOMPARE(cipher.size(), (f.content.size() / 16 + 1) * 16);
        // Very short content could turn up in the ciphertext by chance, a single byte quite
        // easily. From 16 bytes on that is practically impossible, so finding it would mean the
        // file was not encrypted.
        if (f.content.size() >= 16)
            QVERIFY(!cipher.contains(f.content.left(64)));
    }
    if (!mbdb)
        QCOMPARE(
            VaultFixture::readFile(encrypted + QStringLiteral("/Manifest.db")).startsWith("SQLite format 3"),
            clearManifest);

    Recorder recorder;
    void *handle = start(encrypted, decrypted, password, &recorder);
    QVERIFY(handle);
    // The run reports to the recorder, which lives on this stack, so the test must see the end
    // before it reads the events or returns.
    QVERIFY(recorder.waitEnd());
    QVERIFY2(recorder.ok(), qPrintable(recorder.firstError()));
    QCOMPARE(recorder.kinds(), QStringLiteral("bpE"));
    // Progress may repeat a value but must not go back or pass its total. Each event, of whatever
    // kind, has to carry the handle that start() returned, which is how a caller with several runs
    // tells them apart.
    quint64 last = 0;
    for (const Recorder::Event &e : recorder.events()) {
        QCOMPARE(e.context, handle);
        if (e.kind == 'p') {
            QVERIFY(e.total > 0);
            QVERIFY(e.done <= e.total);
            QVERIFY(e.done >= last);
            last = e.done;
        }
    }
    // The end is the last event, so the one before it is the last progress report, and that has to
    // say everything is done.
    QCOMPARE(recorder.events().at(recorder.events().size() - 2).done,
        recorder.events().at(recorder.events().size() - 2).total);

    // Byte for byte, same layout and names.
    QCOMPARE(tree(decrypted), tree(plain));
    for (const VaultFixture::File &f : files) {
        const QString id = VaultFixture::fileID(f.domain, f.relativePath);
        const QString rel = mbdb ? id : id.left(2) + u'/' + id;
        QCOMPARE(VaultFixture::readFile(decrypted + u'/' + rel), f.content);
    }
    QCOMPARE(VaultFixture::readFile(decrypted + QStringLiteral("/Info.plist")),
        VaultFixture::readFile(plain + QStringLiteral("/Info.plist")));
    QCOMPARE(VaultFixture::readFile(decrypted + QStringLiteral("/Status.plist")),
        VaultFixture::readFile(plain + QStringLiteral("/Status.plist")));
    if (mbdb) {
        // The two files are compared record by record, in order. Regular files still have their
        // encryption key in the decrypted copy, which the plain original never had, so comparing
        // the raw bytes of the manifests would not work.
        QList<VaultMbdbRecord> before, after;
        QVERIFY(VaultMbdb::parse(VaultFixture::readFile(plain + QStringLiteral("/Manifest.mbdb")), &before));
        QVERIFY(
            VaultMbdb::parse(VaultFixture::readFile(decrypted + QStringLiteral("/Manifest.mbdb")), &after));
        QCOMPARE(after.size(), before.size());
        for (int i = 0; i < before.size(); ++i) {
            QCOMPARE(after[i].fileID(), before[i].fileID());
            QCOMPARE(after[i].size, before[i].size);
            QCOMPARE(after[i].encryptionKey.isEmpty(), !before[i].isRegularFile());
        }
    } else {
        const QStringList rows = VaultFixture::manifestRows(decrypted + QStringLiteral("/Manifest.db"));
        // The fixture adds one folder row per domain and the sample files span three domains. A
        // sample file in a new domain would change the 3.
        QCOMPARE(rows.size(), files.size() + 3);
        QCOMPARE(rows, VaultFixture::manifestRows(plain + QStringLiteral("/Manifest.db")));
    }

    // The copy is an unencrypted backup that keeps the source's identity and date.
    const QVariantMap outManifest = plistTop(decrypted + QStringLiteral("/Manifest.plist"));
    QCOMPARE(outManifest.value(QStringLiteral("IsEncrypted")).toBool(), false);
    // The copy keeps even the keybag of its source, although IsEncrypted is now false. Dates and
    // dictionaries are compared as the XML text made by plistTop(). A key absent on both sides
    // also compares equal.
    for (const QString &key : {QStringLiteral("Date"), QStringLiteral("Lockdown"), QStringLiteral("Version"),
             QStringLiteral("BackupKeyBag")})
        QCOMPARE(outManifest.value(key), encManifest.value(key));

    StopDecrypt(handle); // an ended handle is ignored
    QCOMPARE(recorder.ends(), 1);
}

void VaultopenTest::wrongPasswordRefusedBeforeProgress()
{
    Encrypted b;
    QVERIFY(b.make(sampleFiles().mid(0, 2)));
    const QString &encrypted = b.src;
    QTemporaryDir &tmp = b.tmp;

    // One password is cut short, one is empty and one ends in a space, so neither trimming the
    // password nor comparing only its beginning would pass.
    for (const QByteArray &password :
        {QByteArray("correct hors"), QByteArray(""), QByteArray("correct horse ")}) {
        // The caller creates the destination before starting; a refused run
        // leaves it as it was: there, and empty.
        const QString dst = tmp.filePath(QStringLiteral("dst"));
        // The three rounds share one folder. mkpath() also succeeds when the folder is there, and
        // a refused run has to leave it empty for the next round.
        QVERIFY(QDir().mkpath(dst));
        Recorder recorder;
        start(encrypted, dst, password, &recorder);
        QVERIFY(recorder.waitEnd());
        // No p at all: the password is settled before the first progress is reported.
        QCOMPARE(recorder.kinds(), QStringLiteral("beE"));
        QVERIFY(!recorder.ok());
        QVERIFY(recorder.firstError().contains(QStringLiteral("password"), Qt::CaseInsensitive));
        // tree() is empty for a missing folder too, so the folder itself is checked first.
        QVERIFY(QFileInfo(dst).isDir());
        QVERIFY(tree(dst).isEmpty());
    }
}

void VaultopenTest::stopEndsOnceAndRemovesDestination_data()
{
    QTest::addColumn<bool>("fromProgress");
    QTest::newRow("stop at the first progress report") << true;
    QTest::newRow("stop from another thread while the key is derived") << false;
}

// Stops a run at one of two moments and expects the same outcome: one end, no success, no error
// event and no destination folder left. The two rows differ in the thread that calls StopDecrypt
// and in whether files are already being handled.
void VaultopenTest::stopEndsOnceAndRemovesDestination()
{
    QFETCH(bool, fromProgress);
    QTemporaryDir tmp;
    const QString plain = tmp.filePath(QStringLiteral("plain"));
    const QString encrypted = tmp.filePath(QStringLiteral("encrypted"));
    const QString dst = tmp.filePath(QStringLiteral("dst"));
    QString error;
    QVERIFY(VaultFixture::writeBackup(plain, sampleFiles(), &error));
    VaultEncryptor::Options options = fastOptions();
    if (!fromProgress)
        options.passwordIterations = 200000; // long enough to stop during it
    QVERIFY(VaultEncryptor::encryptBackup(plain, encrypted, kPassword, options, &error));

    Recorder recorder;
    // Set before the start, since the first report may come at once. The stop is called from
    // inside the run's own report, so StopDecrypt must not wait there for the run to end, as the
    // run is itself waiting for this call to return.
    if (fromProgress)
        recorder.onProgress = [](void *context) { StopDecrypt(context); };
    void *handle = start(encrypted, dst, kPassword, &recorder);
    if (!fromProgress)
        StopDecrypt(handle);
    QVERIFY(recorder.waitEnd());
    QVERIFY(!recorder.ok());
    QCOMPARE(recorder.ends(), 1);
    // A stop is what the caller asked for, so it is not told as an error. What stands between b
    // and E is left open, because the stop may land before or after a progress report.
    QVERIFY(!recorder.kinds().contains(u'e'));
    QVERIFY(recorder.kinds().endsWith(u'E'));
    QVERIFY2(!QFileInfo::exists(dst), qPrintable(tree(dst).join(u' ')));
    // A late stop on a run that has ended must not produce a second end.
    StopDecrypt(handle);
    QCOMPARE(recorder.ends(), 1);
}

void VaultopenTest::badInputGivesClearError_data()
{
    // The expected text is compared without regard to case and may be shared by several rows: five
    // of them only ask that the message names the manifest file at fault.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected"); // part of the error text
    QTest::newRow("password rounds above what iOS uses") << "dpic"
                                                         << "implausible";
    QTest::newRow("key rounds above what iOS uses") << "iter"
                                                    << "implausible";
    QTest::newRow("truncated keybag") << "shortbag"
                                      << "truncated";
    QTest::newRow("Manifest.db missing") << "nodb"
                                         << "Manifest.db";
    QTest::newRow("Manifest.db truncated mid-block") << "cutdb"
                                                     << "Manifest.db";
    QTest::newRow("Manifest.db cut by whole blocks") << "cutdbblocks"
                                                     << "Manifest.db";
    QTest::newRow("file name climbing out of the destination") << "climb"
                                                               << "invalid file name";
    QTest::newRow("file name with a path separator") << "slash"
                                                     << "invalid file name";
    QTest::newRow("hash folder in destination links outside") << "linkedfolder"
                                                              << "folder";
    QTest::newRow("destination is the backup") << "same"
                                               << "outside the backup";
    QTest::newRow("destination inside the backup") << "nested"
                                                   << "outside the backup";
    QTest::newRow("backup not encrypted") << "plain"
                                          << "not encrypted";
    QTest::newRow("source missing") << "nosource"
                                    << "does not exist";
    QTest::newRow("Manifest.db is a named pipe") << "fifodb"
                                                 << "Manifest.db";
    QTest::newRow("Manifest.plist links out of the backup") << "linkplist"
                                                            << "Manifest.plist";
}

// Each row starts from the same good encrypted backup and spoils one thing, so the error can only
// come from that. The run then has to fail with a message naming the problem, end once, and leave
// neither a partial destination nor a change elsewhere. A new kind needs a row above and a branch
// below; a kind without a branch would run on a good backup and fail on ok().
void VaultopenTest::badInputGivesClearError()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QTemporaryDir tmp;
    const QString plain = tmp.filePath(QStringLiteral("plain"));
    QString src = tmp.filePath(QStringLiteral("encrypted"));
    // The user's backup must never be written to.
    const bool intoBackup = kind == QLatin1String("same") || kind == QLatin1String("nested");
    const QString dst = kind == QLatin1String("same") ? src
        : kind == QLatin1String("nested")             ? src + QStringLiteral("/decrypted")
                                                      : tmp.filePath(QStringLiteral("dst"));
    // Stands for a folder of the user's beside the destination. It has to be empty at the end of
    // each row, so nothing may be put into it on the way.
    const QString outside = tmp.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    const QList<VaultFixture::File> files = sampleFiles();
    QString error;
    QVERIFY(VaultFixture::writeBackup(plain, files, &error));
    QVERIFY(VaultEncryptor::encryptBackup(plain, src, kPassword, fastOptions(), &error));

    const QString smsID = VaultFixture::fileID(files[0].domain, files[0].relativePath);
    const QString smsPath = src + u'/' + smsID.left(2) + u'/' + smsID;
    // Runs one statement on the decrypted Manifest.db and encrypts the database back. SQLite also
    // reports success for an UPDATE that matches no row, so the WHERE clause has to fit one of the
    // sample files, or the backup stays good. It uses src as it stands when called, so it has to
    // run before src is changed.
    auto sql = [&](const char *statement) {
        return VaultFixture::editEncryptedManifest(src, kPassword,
            [&](sqlite3 *db) { return sqlite3_exec(db, statement, nullptr, nullptr, nullptr) == SQLITE_OK; });
    };
    auto resize = [](const QString &path, qint64 size) { return QFile::resize(path, size); };

    if (kind == QLatin1String("dpic")) {
        QVERIFY(VaultFixture::patchKeyBagNumber(src, "DPIC", 2000000000u));
    } else if (kind == QLatin1String("iter")) {
        // The largest 32-bit value, which turns into -1 if it is taken as a signed int; a check
        // for an upper limit alone would then let it through.
        QVERIFY(VaultFixture::patchKeyBagNumber(src, "ITER", 0xFFFFFFFFu));
    } else if (kind == QLatin1String("shortbag")) {
        QVERIFY(VaultFixture::truncateKeyBag(src, 150));
    } else if (kind == QLatin1String("nodb")) {
        QVERIFY(QFile::remove(src + QStringLiteral("/Manifest.db")));
    } else if (kind == QLatin1String("cutdb")) {
        // Seven bytes less is no longer a multiple of 16, so the length alone shows the damage.
        QVERIFY(resize(src + QStringLiteral("/Manifest.db"),
            QFileInfo(src + QStringLiteral("/Manifest.db")).size() - 7));
    } else if (kind == QLatin1String("cutdbblocks")) {
        // 4096 bytes are both whole cipher blocks and a whole database page. As a Manifest.db
        // without padding is accepted, see manifestDbWithOrWithoutPadding(), the length gives
        // nothing away and the cut has to be found in the content.
        QVERIFY(resize(src + QStringLiteral("/Manifest.db"), 4096));
    } else if (kind == QLatin1String("climb")) {
        // 40 characters, but not a file name: it would lead out of the destination.
        QVERIFY(sql("UPDATE Files SET fileID = '../../outside/aaaaaaaaaaaaaaaaaaaaaaaaaa' WHERE flags = 1 "
                    "AND relativePath = 'Library/one'"));
    } else if (kind == QLatin1String("slash")) {
        // Also 40 characters, the length of a real ID, so a check of the length alone would accept
        // it. Only the slash at the third place is wrong.
        QVERIFY(sql("UPDATE Files SET fileID = 'ab/cdef0123456789abcdef0123456789abcdef0' WHERE relativePath "
                    "= 'Library/one'"));
    } else if (kind == QLatin1String("linkedfolder")) {
        QVERIFY(QDir().mkpath(dst));
        // The folder in which the first sample file would be written is a link to the outside
        // folder. Following it would put decrypted data there.
        QVERIFY(QFile::link(outside, dst + u'/' + smsID.left(2)));
    } else if (kind == QLatin1String("fifodb")) {
        QVERIFY(QFile::remove(src + QStringLiteral("/Manifest.db")));
        // Opening a named pipe for reading waits until someone writes to it. A run that opens
        // whatever is there would hang, so waitEnd() is part of this check.
        QCOMPARE(::mkfifo(QFile::encodeName(src + QStringLiteral("/Manifest.db")).constData(), 0644), 0);
    } else if (kind == QLatin1String("linkplist")) {
        // The path leads back out of the outside folder, so the file lands in the temporary
        // folder, where the link below points. The content stays valid, so the link is the only
        // thing wrong, and the outside folder stays empty.
        QVERIFY(QFile::rename(
            src + QStringLiteral("/Manifest.plist"), outside + QStringLiteral("/../Manifest.plist")));
        QVERIFY(QFile::link(
            tmp.filePath(QStringLiteral("Manifest.plist")), src + QStringLiteral("/Manifest.plist")));
    } else if (kind == QLatin1String("plain")) {
        src = plain;
    } else if (kind == QLatin1String("nosource")) {
        src = tmp.filePath(QStringLiteral("missing"));
    }

    // Taken after the damage, so a later difference can only come from the run. smsPath was built
    // from the original src and still points into the encrypted backup after src was changed.
    const QByteArray smsBefore = VaultFixture::readFile(smsPath);
    // The test must not read the pipe either, since nobody writes to it and the read would wait
    // forever.
    const QByteArray manifestBefore = kind == QLatin1String("fifodb")
        ? QByteArray()
        : VaultFixture::readFile(src + QStringLiteral("/Manifest.db"));
    const QStringList treeBefore = tree(src);
    Recorder recorder;
    start(src, dst, kPassword, &recorder);
    QVERIFY(recorder.waitEnd());
    QVERIFY(!recorder.ok());
    QCOMPARE(recorder.ends(), 1);
    const QString kinds = recorder.kinds();
    // Some faults show before any progress and others only later, so a p in the middle is allowed.
    // The error has to come right before the end.
    QVERIFY2(kinds.startsWith(u'b') && kinds.endsWith(QLatin1String("eE")), qPrintable(kinds));
    QVERIFY2(
        recorder.firstError().contains(expected, Qt::CaseInsensitive), qPrintable(recorder.firstError()));
    // Nothing written outside the destination; the partial destination is gone.
    QVERIFY(tree(outside).isEmpty());
    // The link was there before the run, so it stays, and it must be the only entry left. tree()
    // lists it without entering it.
    if (kind == QLatin1String("linkedfolder")) {
        QCOMPARE(tree(dst), QStringList {smsID.left(2)});
    } else if (intoBackup) {
        // An equal tree shows that no file or folder was added or removed, such as "decrypted" in
        // the nested row. The two files compared after it are ones that decryption would overwrite
        // if it wrote into the backup.
        QCOMPARE(tree(src), treeBefore);
        QCOMPARE(VaultFixture::readFile(smsPath), smsBefore);
        QCOMPARE(VaultFixture::readFile(src + QStringLiteral("/Manifest.db")), manifestBefore);
    } else {
        QVERIFY2(!QFileInfo::exists(dst), qPrintable(tree(dst).join(u' ')));
    }
}

void VaultopenTest::runsKeepTheirOwnReports()
{
    Encrypted b;
    QVERIFY(b.make());
    const QString &encrypted = b.src;
    QTemporaryDir &tmp = b.tmp;

    // Without a receiver for its events a run is refused and there is no handle.
    QCOMPARE(StartDecrypt("a", "b", "c", nullptr), nullptr);

    Recorder wrong;
    Recorder right;
    // Both runs read the same backup, and the second starts without waiting for the first. One
    // fails and one succeeds, so an event sent to the wrong recorder would show in its kinds or
    // its context.
    void *first = start(encrypted, tmp.filePath(QStringLiteral("one")), "nope", &wrong);
    void *second = start(encrypted, tmp.filePath(QStringLiteral("two")), kPassword, &right);
    QVERIFY(first != second);
    QVERIFY(wrong.waitEnd());
    QVERIFY(right.waitEnd());
    QVERIFY(!wrong.ok());
    QVERIFY(right.ok());
    for (const Recorder::Event &e : wrong.events())
        QCOMPARE(e.context, first);
    for (const Recorder::Event &e : right.events())
        QCOMPARE(e.context, second);
    QCOMPARE(wrong.kinds(), QStringLiteral("beE"));
    QCOMPARE(right.kinds(), QStringLiteral("bpE"));
    // Stopping the ended first run does not touch anything.
    StopDecrypt(first);
    QVERIFY(QFileInfo::exists(tmp.filePath(QStringLiteral("two/Manifest.plist"))));
}

void VaultopenTest::fileMissingFromBackupIsSkipped()
{
    // iOS leaves out some files its manifest lists; the rest must still come back.
    Encrypted b;
    QVERIFY(b.make());
    const QString &encrypted = b.src;
    const QString &dst = b.dst;
    const QList<VaultFixture::File> &files = b.files;
    const QString gone = VaultFixture::fileID(files[0].domain, files[0].relativePath);
    QVERIFY(QFile::remove(encrypted + u'/' + gone.left(2) + u'/' + gone));

    Recorder recorder;
    start(encrypted, dst, kPassword, &recorder);
    QVERIFY(recorder.waitEnd());
    // A missing file is milder than a damaged one: compare unreadableFileIsSkipped(), where the
    // file is there but cannot be used and an error event is expected.
    QVERIFY2(recorder.ok(), qPrintable(recorder.firstError()));
    QVERIFY(!QFileInfo::exists(dst + u'/' + gone.left(2) + u'/' + gone));
    for (const VaultFixture::File &f : files.mid(1)) {
        const QString id = VaultFixture::fileID(f.domain, f.relativePath);
        QCOMPARE(VaultFixture::readFile(dst + u'/' + id.left(2) + u'/' + id), f.content);
    }
}

void VaultopenTest::keyBagParsing_data()
{
    QTest::addColumn<QByteArray>("bag");
    QTest::addColumn<bool>("valid");
    // Builds one keybag entry: a tag of 4 letters, the length of the value as 4 big-endian bytes,
    // then the value. For example, num("ITER", 10) gives ITER, 00 00 00 04, 00 00 00 0A, which is
    // 12 bytes.
    auto block = [](const char *tag, const QByteArray &value) -> QByteArray {
        QByteArray b(tag, 4);
        const quint32 n = quint32(value.size());
        b.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
        return b + value;
    };
    auto num = [&](const char *tag, quint32 v) -> QByteArray {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return block(tag, QByteArray(bytes, 4));
    };
    const QByteArray head = QByteArray() + num("VERS", 3) + num("TYPE", 1)
        + block("UUID", QByteArray(16, 'u')) + block("SALT", QByteArray(20, 's')) + num("ITER", 10);
    // The second UUID in the bag starts a class key, while the one in head belongs to the bag
    // itself. That is why this part has to begin with UUID and follow head.
    const QByteArray cls = QByteArray() + block("UUID", QByteArray(16, 'c')) + num("CLAS", 3) + num("WRAP", 2)
        + num("KTYP", 0) + block("WPKY", QByteArray(40, 'w'));
    QTest::newRow("complete") << QByteArray(head + cls) << true;
    QTest::newRow("no class keys") << head << false;
    // The last entry announces 40 bytes and only 39 follow.
    QTest::newRow("length beyond the end") << QByteArray(head + cls.left(cls.size() - 1)) << false;
    QTest::newRow("no salt") << QByteArray(num("ITER", 10) + block("UUID", QByteArray(16, 'u')) + cls)
                             << false;
    // DPSL is the salt of the extra derivation step, but DPIC, its number of rounds, is missing,
    // so the key could not be derived.
    QTest::newRow("double protection without a count")
        << QByteArray(head + block("DPSL", QByteArray(20, 'd')) + cls) << false;
    // The length 0xFFFFFFF0 is meant to overflow. The value would start at byte 96, after the 88
    // of head and 8 of tag and length, and 96 + 0xFFFFFFF0 is 80 in 32 bits, which looks like a
    // place inside the bag. The length has to be compared with the bytes that are left instead.
    QTest::newRow("huge length field") << QByteArray(head + QByteArray("WPKY\xff\xff\xff\xf0", 8)) << false;
}

void VaultopenTest::keyBagParsing()
{
    QFETCH(QByteArray, bag);
    QFETCH(bool, valid);
    VaultKeyBag keyBag;
    QString error;
    QCOMPARE(keyBag.parse(bag, &error), valid);
    // The error text is filled exactly when parsing fails, so a caller may rely on either sign.
    QCOMPARE(error.isEmpty(), valid);
    if (valid) {
        // The bag holds two UUIDs but only one class key, so the bag's own UUID must not be
        // counted as one.
        QCOMPARE(keyBag.classKeys().size(), 1);
        QCOMPARE(keyBag.classKeys().first().protectionClass, 3u);
        // The made-up wrapped key does not open with any password.
        QCOMPARE(keyBag.unlock("pw", 2), VaultKeyBag::UnlockResult::WrongPassword);
    }
}

void VaultopenTest::unreadableFileIsSkipped_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("file cut mid-block") << "cutfile";
    QTest::newRow("file padding damaged") << "padding";
    QTest::newRow("damaged file key") << "badkey";
    QTest::newRow("file is a named pipe") << "fifo";
    QTest::newRow("file links out of the backup") << "linkout";
}

// A damaged file of a real backup is reported by name and reason and
// skipped; the rest is decrypted and the run completes with errors.
void VaultopenTest::unreadableFileIsSkipped()
{
    QFETCH(QString, kind);
    Encrypted b;
    QVERIFY(b.make());
    const QString &src = b.src;
    const QString &dst = b.dst;
    const QList<VaultFixture::File> &files = b.files;
    // The badkey row changes the record of the SMS database, which is sample file 0. The other
    // rows damage file 4, and the padding row needs one of at least two cipher blocks after the
    // last has been cut off.
    const int damaged = kind == QLatin1String("badkey") ? 0 : 4;
    const QString id = VaultFixture::fileID(files[damaged].domain, files[damaged].relativePath);
    const QString path = src + u'/' + id.left(2) + u'/' + id;
    if (kind == QLatin1String("cutfile")) {
        // Three bytes less leaves a last block that is not complete.
        QVERIFY(QFile::resize(path, QFileInfo(path).size() - 3));
    } else if (kind == QLatin1String("padding")) {
        // Removing a whole block keeps the length valid, so only the padding can show the damage.
        QVERIFY(QFile::resize(path, QFileInfo(path).size() - 16));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // In CBC mode a bit flipped in one cipher block flips the same bit in the plain block
        // after it. Changing byte 15 of the last block but one therefore changes the very last
        // plain byte, where the padding length is read: 0x41 becomes 0xC1, or 193, and padding
        // goes from 1 to 16 only.
        f.seek(f.size() - 32);
        QByteArray block = f.read(16);
        block[15] = char(block[15] ^ 0x80); // the last plain byte above 0x7f: never valid padding
        // Reading moved the position forward by 16, so it is set back before the block is written
        // over itself.
        f.seek(f.size() - 32);
        f.write(block);
    } else if (kind == QLatin1String("badkey")) {
        VaultFileRecord record;
        record.relativePath = files[0].relativePath;
        record.size = files[0].content.size();
        // 44 bytes have room for a 4-byte class number and a wrapped key of 40, so the length
        // looks right, but one value repeated is not a key that unwraps.
        record.encryptionKey = QByteArray(44, '\x03');
        const QByteArray blob = record.toArchive();
        QVERIFY(VaultFixture::editEncryptedManifest(src, kPassword, [&](sqlite3 *db) {
            sqlite3_stmt *stmt = nullptr;
            sqlite3_prepare_v2(db, "UPDATE Files SET file = ?1 WHERE relativePath = 'Library/SMS/sms.db'", -1,
                &stmt, nullptr);
            // SQLITE_STATIC means SQLite does not copy the bytes. The blob is declared outside the
            // callback and so outlives the statement.
            sqlite3_bind_blob(stmt, 1, blob.constData(), int(blob.size()), SQLITE_STATIC);
            const bool ok = sqlite3_step(stmt) == SQLITE_DONE;
            sqlite3_finalize(stmt);
            return ok;
        }));
    } else if (kind == QLatin1String("fifo")) {
        QVERIFY(QFile::remove(path));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    } else if (kind == QLatin1String("linkout")) {
        // The whole file is kept, only in another place, so following the link would decrypt it
        // without trouble. The link itself has to be the reason for the refusal.
        QVERIFY(QFile::rename(path, b.tmp.filePath(QStringLiteral("elsewhere"))));
        QVERIFY(QFile::link(b.tmp.filePath(QStringLiteral("elsewhere")), path));
    }

    Recorder recorder;
    start(src, dst, kPassword, &recorder);
    QVERIFY(recorder.waitEnd());
    // The run counts as successful even though the report tells of an error: one bad file must not
    // cost the user the rest.
    QVERIFY(recorder.ok());
    QCOMPARE(recorder.kinds(), QStringLiteral("bpeE"));
    QVERIFY2(recorder.firstError().contains(QLatin1String("completed with errors")),
        qPrintable(recorder.firstError()));
    QVERIFY2(recorder.firstError().contains(files[damaged].relativePath), qPrintable(recorder.firstError()));
    // Bad padding shows only at the last block, when earlier ones may have been written already,
    // so an output that was begun has to be gone too.
    QVERIFY(!QFileInfo::exists(dst + u'/' + id.left(2) + u'/' + id));
    for (int i = 0; i < files.size(); ++i) {
        if (i == damaged)
            continue;
        const QString other = VaultFixture::fileID(files[i].domain, files[i].relativePath);
        QCOMPARE(VaultFixture::readFile(dst + u'/' + other.left(2) + u'/' + other), files[i].content);
    }
    QVERIFY(QFileInfo::exists(dst + QStringLiteral("/Manifest.plist")));
}

// A record that says less than the file holds (a database that grew after its
// record was written): the content's own length wins, whole.
void VaultopenTest::recordedSizeIsNotTheTruth()
{
    Encrypted b;
    QVERIFY(b.make());
    const QString &src = b.src;
    const QString &dst = b.dst;
    const QList<VaultFixture::File> &files = b.files;
    // The record now says 4096 bytes, less than the file holds. Cutting the output to that length
    // would lose data, which the comparison below would show.
    QVERIFY(setRecordedSize(src, "Media/DCIM/100APPLE/IMG_0001.MOV", 4096));

    Recorder recorder;
    start(src, dst, kPassword, &recorder);
    QVERIFY(recorder.waitEnd());
    QVERIFY2(recorder.ok(), qPrintable(recorder.firstError()));
    // No e here: content longer than its record is accepted in silence, whereas VaultDamageTest
    // expects an error for content that is shorter.
    QCOMPARE(recorder.kinds(), QStringLiteral("bpE"));
    for (const VaultFixture::File &f : files) {
        const QString id = VaultFixture::fileID(f.domain, f.relativePath);
        QCOMPARE(VaultFixture::readFile(dst + u'/' + id.left(2) + u'/' + id), f.content);
    }
}

void VaultopenTest::manifestDbWithOrWithoutPadding_data()
{
    QTest::addColumn<bool>("padded");
    QTest::newRow("padded, as devices write it") << true;
    QTest::newRow("unpadded whole pages, as other tools write it") << false;
}

void VaultopenTest::manifestDbWithOrWithoutPadding()
{
    QFETCH(bool, padded);
    Encrypted b;
    QVERIFY(b.make());
    const QString &src = b.src;
    const QString &dst = b.dst;
    const qint64 plainSize = QFileInfo(b.plain + QStringLiteral("/Manifest.db")).size();
    // Database pages are whole cipher blocks, so the padding is a block of its own. This also
    // proves that the padded row really tests a padded file.
    QCOMPARE(QFileInfo(src + QStringLiteral("/Manifest.db")).size(), plainSize + 16); // a whole padding block
    if (!padded) {
        QVERIFY(unpadManifestDb(src));
        QCOMPARE(QFileInfo(src + QStringLiteral("/Manifest.db")).size(), plainSize);
    }
    Recorder recorder;
    start(src, dst, kPassword, &recorder);
    QVERIFY(recorder.waitEnd());
    QVERIFY2(recorder.ok(), qPrintable(recorder.firstError()));
    QCOMPARE(VaultFixture::manifestRows(dst + QStringLiteral("/Manifest.db")),
        VaultFixture::manifestRows(b.plain + QStringLiteral("/Manifest.db")));
    // The size has to be the same for both rows: no padding left at the end, and no last page lost
    // by taking its final bytes for padding.
    QCOMPARE(QFileInfo(dst + QStringLiteral("/Manifest.db")).size(), plainSize);
}

void VaultopenTest::destinationHoldingUserFilesIsUntouched_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::newRow("a run that would succeed") << kPassword;
    QTest::newRow("a run that fails") << QByteArray("wrong");
}

// Decrypting into a folder of the user's never overwrites nor removes what is there.
void VaultopenTest::destinationHoldingUserFilesIsUntouched()
{
    QFETCH(QByteArray, password);
    Encrypted b;
    QVERIFY(b.make(sampleFiles().mid(0, 2)));
    const QString &src = b.src;
    const QString dst = b.tmp.filePath(QStringLiteral("mine"));
    QVERIFY(QDir().mkpath(dst));
    // The name is one that a decrypted backup also contains, so a run that went ahead would
    // overwrite this very file.
    QVERIFY(VaultFixture::writeFile(dst + QStringLiteral("/Manifest.db"), "the user's own database"));

    Recorder recorder;
    start(src, dst, password, &recorder);
    QVERIFY(recorder.waitEnd());
    QVERIFY(!recorder.ok());
    // The message is the same with the wrong password, so the check of the folder must win over
    // the password error. The cleanup of a failed run must not remove a folder it found filled
    // either.
    QVERIFY2(recorder.firstError().contains(QLatin1String("not empty")), qPrintable(recorder.firstError()));
    QCOMPARE(tree(dst), QStringList {QStringLiteral("Manifest.db")});
    QCOMPARE(
        VaultFixture::readFile(dst + QStringLiteral("/Manifest.db")), QByteArray("the user's own database"));
}

// A keybag asking for the most rounds accepted: a stop ends the run at once
// rather than after the whole derivation.
void VaultopenTest::stopDuringHugeKeyDerivation()
{
    Encrypted b;
    QVERIFY(b.make(sampleFiles().mid(0, 2)));
    // One round more would be refused as implausible and end in an error, so the largest accepted
    // number gives the longest derivation that a stop can meet.
    QVERIFY(VaultFixture::patchKeyBagNumber(b.src, "DPIC", VaultKeyBag::MaxIterations));
    const QString &src = b.src;
    QTemporaryDir &tmp = b.tmp;

    Recorder recorder;
    const auto started = std::chrono::steady_clock::now();
    void *handle = start(src, tmp.filePath(QStringLiteral("dst")), kPassword, &recorder);
    StopDecrypt(handle);
    QVERIFY(recorder.waitEnd());
    // The clock is read after both waits, so the time covers the run up to its very end and not
    // just the report of it.
    WaitDecrypt(handle);
    // The whole derivation takes about a minute; a stop ends it in moments.
    QVERIFY(std::chrono::steady_clock::now() - started < std::chrono::seconds(10));
    QVERIFY(!recorder.ok());
    // Neither progress nor error: the stop came before the key was ready, and a stop is not an
    // error.
    QCOMPARE(recorder.kinds(), QStringLiteral("bE"));
    QVERIFY(!QFileInfo::exists(tmp.filePath(QStringLiteral("dst"))));
}

void VaultopenTest::passwordBytesTakenAsGiven()
{
    // The length is given because a plain C string would end at the NUL and leave only the 4 bytes
    // of "pass".
    const QByteArray password("pass\0word", 9);
    Encrypted b;
    QVERIFY(b.make(sampleFiles().mid(0, 2), password));
    const QString &src = b.src;
    QTemporaryDir &tmp = b.tmp;

    Recorder whole;
    // This call takes the password as a pointer with a length, so all 9 bytes count, as they did
    // when the backup was encrypted.
    void *handle = StartDecryptBytes(QFile::encodeName(src).constData(),
        QFile::encodeName(tmp.filePath(QStringLiteral("a"))).constData(), password.constData(),
        size_t(password.size()), &whole);
    QVERIFY(whole.waitEnd());
    WaitDecrypt(handle);
    QVERIFY2(whole.ok(), qPrintable(whole.firstError()));
    // Cut at the NUL, it is another password.
    Recorder cut;
    // The second run gets a folder of its own. In "a", which now holds the first copy, it would be
    // refused as not empty and prove nothing about the password.
    handle = start(src, tmp.filePath(QStringLiteral("b")), password, &cut);
    QVERIFY(cut.waitEnd());
    WaitDecrypt(handle);
    QVERIFY(!cut.ok());
}

// Compares deriveKey() with OpenSSL running all its rounds in one call, with and without the extra
// step of newer keybags. However the rounds are divided up inside, the key has to be the same, or
// no real backup would open. The password contains a NUL, so its given length has to be respected
// here too.
void VaultopenTest::steppedDerivationMatchesOpenSsl()
{
    const QByteArray password("pa\0ss", 5);
    const QByteArray dpsl(20, 'd');
    const QByteArray salt(20, 's');
    for (const bool twoSteps : {false, true}) {
        unsigned char ours[VaultKeyBag::KeySize];
        // An empty first salt with 0 rounds asks for the single step used by earlier keybags.
        QVERIFY(VaultKeyBag::deriveKey(password.constData(), size_t(password.size()),
            twoSteps ? dpsl : QByteArray(), twoSteps ? 5000 : 0, salt, 4097, ours));
        unsigned char first[32];
        const unsigned char *input = reinterpret_cast<const unsigned char *>(password.constData());
        int inputLength = int(password.size());
        if (twoSteps) {
            QCOMPARE(PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                         reinterpret_cast<const unsigned char *>(dpsl.constData()), int(dpsl.size()), 5000,
                         EVP_sha256(), 32, first),
                1);
            // The 32 raw bytes of the SHA-256 step become the password of the SHA-1 step below.
            // They may contain zero bytes, so their length goes along with them.
            input = first;
            inputLength = 32;
        }
        unsigned char theirs[VaultKeyBag::KeySize];
        QCOMPARE(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(input), inputLength,
                     reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), 4097,
                     EVP_sha1(), VaultKeyBag::KeySize, theirs),
            1);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(ours), VaultKeyBag::KeySize),
            QByteArray(reinterpret_cast<const char *>(theirs), VaultKeyBag::KeySize));
    }
}

// Runs the tests without a graphical environment. The moc output has to be included after the
// class, because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(VaultopenTest)
#include "tst_vaultopen.moc"
