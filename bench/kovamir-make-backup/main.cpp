// Builds a large synthetic, unencrypted backup folder for the scan bench:
//   kovamir-make-backup DIR [--messages N] [--conversations N] [--contacts N]
//                           [--calls N] [--photos N] [--whatsapp N] [--chat-apps N]
//                           [--version X.Y]
//                           [--encrypt OUT [--rounds N]]
//                           [--device-name NAME] [--product-type T] [--udid U] [--date ISO]
// --encrypt also writes the encrypted form of the backup into OUT with the
// password read from standard input (--rounds: key derivation rounds, iOS's
// counts by default).
// Every database is made from the real schemas the tests use. The default is
// the mixed backup of the scan bench (see docs/sifterkit.md); a count of 0
// leaves that database out, so one type can be built alone.

#include "BackupFixture.h"
#include "SampleBackup.h"

#include "Vaultopen/VaultEncryptor.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

#include <cstdio>

// Checks the target folder, fills a BackupFixture type by type, writes it, and then works on the
// written folder: first the device description, then the encrypted form. Each later step needs the
// files of the one before it. Returns 2 for a folder in use and 1 when encryption fails; in that
// case the plain backup has already been written.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Builds a large synthetic iOS backup folder."));
    parser.addHelpOption();
    parser.addPositionalArgument(
        QStringLiteral("DIR"), QStringLiteral("Folder to create (must not exist or be empty)."));
    // Defaults are given as text because the parser stores every value as a string; the counts
    // become numbers only where they are used.
    const QCommandLineOption messages(QStringLiteral("messages"), QStringLiteral("Messages."),
        QStringLiteral("n"), QStringLiteral("100000"));
    const QCommandLineOption conversations(QStringLiteral("conversations"), QStringLiteral("Conversations."),
        QStringLiteral("n"), QStringLiteral("2000"));
    const QCommandLineOption contacts(QStringLiteral("contacts"), QStringLiteral("Contacts."),
        QStringLiteral("n"), QStringLiteral("20000"));
    const QCommandLineOption calls(
        QStringLiteral("calls"), QStringLiteral("Calls."), QStringLiteral("n"), QStringLiteral("20000"));
    const QCommandLineOption photos(QStringLiteral("photos"), QStringLiteral("Photo entries."),
        QStringLiteral("n"), QStringLiteral("20000"));
    const QCommandLineOption whatsApp(QStringLiteral("whatsapp"), QStringLiteral("WhatsApp messages."),
        QStringLiteral("n"), QStringLiteral("100000"));
    // One count serves all of the chat apps, and its default of 0 leaves them out unless they are
    // asked for.
    const QCommandLineOption chatApps(QStringLiteral("chat-apps"),
        QStringLiteral("Messages of each of Viber, Kik, LINE and WeChat."), QStringLiteral("n"),
        QStringLiteral("0"));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("iOS version."),
        QStringLiteral("x.y"), QStringLiteral("17.0"));
    const QCommandLineOption encrypt(QStringLiteral("encrypt"),
        QStringLiteral("Also write the encrypted form into OUT (password on standard input)."),
        QStringLiteral("OUT"));
    // Has no default on purpose of the isSet() test below: without the option, the encryptor's own
    // counts stay in force.
    const QCommandLineOption rounds(QStringLiteral("rounds"),
        QStringLiteral("Key derivation rounds of the encrypted form."), QStringLiteral("n"));
    const QCommandLineOption deviceName(QStringLiteral("device-name"),
        QStringLiteral("Name of the backed-up device."), QStringLiteral("name"));
    const QCommandLineOption productType(QStringLiteral("product-type"),
        QStringLiteral("Product type of the device (iPhone14,2)."), QStringLiteral("type"));
    const QCommandLineOption udid(
        QStringLiteral("udid"), QStringLiteral("UDID of the device."), QStringLiteral("udid"));
    const QCommandLineOption date(
        QStringLiteral("date"), QStringLiteral("Backup date (ISO 8601, UTC)."), QStringLiteral("date"));
    parser.addOptions({messages, conversations, contacts, calls, photos, whatsApp, chatApps, version, encrypt,
        rounds, deviceName, productType, udid, date});
    // Ends the program itself on --help or an unknown option, so the code below sees only options
    // that parsed.
    parser.process(app);
    // showHelp() exits with status 2 and does not return, which is why constFirst() below can rely
    // on one argument being there.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QString folder = parser.positionalArguments().constFirst();
    // A folder that doesn't exist yet is accepted. Hidden has to be named in the filter, otherwise
    // a folder holding only dot files would pass as empty.
    if (QDir(folder).exists()
        && !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QTextStream(stderr) << "kovamir-make-backup: " << folder << " is not empty\n";
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    BackupFixture fixture(folder, parser.value(version));
    // toInt() gives 0 for text that is no number, so "--contacts abc" leaves the database out just
    // as 0 or a negative count does. The same holds for the counts below.
    if (const int count = parser.value(contacts).toInt(); count > 0)
        SampleBackup::addContacts(fixture, count);
    // The conversation count is shared: WhatsApp gets the same number, and the chat apps a capped
    // one.
    if (const int count = parser.value(messages).toInt(); count > 0)
        SampleBackup::addMessages(fixture, count, parser.value(conversations).toInt());
    if (const int count = parser.value(calls).toInt(); count > 0)
        SampleBackup::addCalls(fixture, count);
    if (const int count = parser.value(photos).toInt(); count > 0)
        SampleBackup::addPhotos(fixture, count);
    if (const int count = parser.value(whatsApp).toInt(); count > 0)
        SampleBackup::addWhatsApp(fixture, count, parser.value(conversations).toInt());
    // At most 5 conversations are passed here: the default of 2000 becomes 5, while
    // --conversations 3 stays 3.
    if (const int count = parser.value(chatApps).toInt(); count > 0)
        SampleBackup::addChatApps(fixture, count, qMin(5, parser.value(conversations).toInt()));
    // Comes after all the add calls, so that what they put into the fixture is part of the backup,
    // and before describeDevice, which is given only the folder.
    fixture.write();
    // --version alone doesn't lead here; it has already gone to the fixture.
    if (parser.isSet(deviceName) || parser.isSet(productType) || parser.isSet(udid) || parser.isSet(date)) {
        // Info.plist and the manifest describe the device as iTunes writes them.
        SampleBackup::Device device;
        // Taken from the same option as the fixture's version, so the device description can't
        // disagree with the backup.
        device.productVersion = parser.value(version);
        // Fields whose option is absent keep the defaults of SampleBackup::Device.
        if (parser.isSet(deviceName))
            device.name = parser.value(deviceName);
        if (parser.isSet(productType))
            device.productType = parser.value(productType);
        if (parser.isSet(udid))
            device.udid = parser.value(udid);
        // A time with an offset is converted: 2024-05-01T12:00:00+02:00 is passed on as 10:00 UTC.
        if (parser.isSet(date))
            device.date = QDateTime::fromString(parser.value(date), Qt::ISODate).toUTC();
        SampleBackup::describeDevice(folder, device);
    }
    // The time covers building and describing the plain backup, not the encryption that follows.
    QTextStream(stdout) << "backup written to " << folder << " in " << timer.elapsed() / 1000.0 << " s\n";
    // Runs last because the encryptor reads the finished folder, device description included.
    if (parser.isSet(encrypt)) {
        QByteArray password;
        // Reads raw bytes up to the first newline or the end of input, with no trimming or
        // decoding, so blanks are part of the password. c is an int because EOF lies outside the
        // values of a byte.
        for (int c; (c = std::fgetc(stdin)) != EOF && c != '\n';)
            password.append(char(c));
        VaultEncryptor::Options options;
        // One number sets both iteration counts, so they can't be chosen separately from the
        // command line.
        if (parser.isSet(rounds))
            options.passwordIterations = options.iterations = parser.value(rounds).toUInt();
        QString error;
        if (!VaultEncryptor::encryptBackup(folder, parser.value(encrypt), password, options, &error)) {
            QTextStream(stderr) << "kovamir-make-backup: " << error << "\n";
            return 1;
        }
        QTextStream(stdout) << "encrypted backup written to " << parser.value(encrypt) << "\n";
    }
    return 0;
}
