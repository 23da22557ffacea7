/*
 * Adds contacts to the address book database kept in the device's backup folder. restore finds the
 * database through the backup's manifest, works on a temporary copy inside one transaction, and
 * hands the result to BackupEdit only after the commit, so a stop request or a lost device during
 * the writing leaves the backup as it was. Writer turns a contact into one ABPerson row plus its
 * value rows, and a savepoint around each contact lets one fail without losing the others. The SQL
 * functions that the database's triggers call must be registered before the first insert.
 */
#include "SimulatedContacts.h"

#include "BackupEdit.h"

#include "Sifterkit/IOSContactItem.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/BackupFileId.h"
#include "Foundation/SqliteDatabase.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

namespace SimulatedContacts {

namespace {

const QString kHome = QStringLiteral("HomeDomain");
const QString kAddressBook = QStringLiteral("Library/AddressBook/AddressBook.sqlitedb");
// From the Unix epoch to 2001-01-01 00:00:00 UTC: 11323 days of 86400 seconds.
constexpr qint64 kSeconds1970To2001 = 978307200;

void newGuid(sqlite3_context *context, int, sqlite3_value **)
{
    const QByteArray guid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, because the byte array ends with this
    // function.
    sqlite3_result_text(context, guid.constData(), int(guid.size()), SQLITE_TRANSIENT);
}

// Gives a trigger NULL where the call would otherwise fail as an unknown function.
void nullFunction(sqlite3_context *context, int, sqlite3_value **)
{
    sqlite3_result_null(context);
}

// Everything but the digits goes first, so "+1 (555) 010-1234" becomes 15550101234 and gives
// "1234". Fewer than four digits come back whole.
void lastFour(sqlite3_context *context, int, sqlite3_value **values)
{
    const QString digits = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(values[0])))
                               .remove(QRegularExpression(QStringLiteral("\\D")));
    const QByteArray four = digits.right(4).toUtf8();
    sqlite3_result_text(context, four.constData(), int(four.size()), SQLITE_TRANSIENT);
}

// The address book's own functions, as its triggers and defaults call them.
void addFunctions(sqlite3 *db)
{
    sqlite3_create_function(db, "ab_generate_guid", 0, SQLITE_UTF8, nullptr, newGuid, nullptr, nullptr);
    // The argument count of -1 accepts calls with any number of arguments.
    sqlite3_create_function(
        db, "ab_update_value_from_trigger", -1, SQLITE_UTF8, nullptr, nullFunction, nullptr, nullptr);
    sqlite3_create_function(db, "ABPhoneLastFour", 1, SQLITE_UTF8, nullptr, lastFour, nullptr, nullptr);
}

// "MM-dd-yyyy HH:mm:ss" (UTC) as the address book keeps dates: seconds since 2001, as text.
QVariant seconds2001(const QString &text)
{
    QDateTime date = QDateTime::fromString(text, QStringLiteral("MM-dd-yyyy HH:mm:ss"));
    if (!date.isValid())
        return QVariant();
    // The parsed clock time is relabelled as UTC, not converted from the host's zone: "01-02-2001
    // 00:00:00" gives "86400".
    date.setTimeSpec(Qt::UTC);
    return QString::number(date.toSecsSinceEpoch() - kSeconds1970To2001);
}

// Writes contacts through one open connection. The table layout is read once, at construction, so
// that the inserts name only columns this database has. It opens no transaction of its own: the
// caller has to undo a contact for which write returns false.
class Writer
{
public:
    explicit Writer(SqliteDatabase &db)
        : m_db(db)
    {
        SqliteQuery person(db, QStringLiteral("PRAGMA table_info(ABPerson)"));
        while (person.step())
            m_person.insert(person.text(1));
        SqliteQuery guid(
            db, QStringLiteral("SELECT 1 FROM pragma_table_info('ABMultiValue') WHERE name = 'guid'"));
        m_valueGuid = guid.step();
    }

    // A database without an ABPerson table gives no column names at all, so it fails this test
    // too.
    bool usable() const { return m_person.contains(QStringLiteral("First")); }

    // True when the contact and all its values are in.
    bool write(const IOSContactItem &c)
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch() - kSeconds1970To2001;
        // Kind is 1 for a contact with an organization but neither first nor last name, otherwise
        // 0.
        const QList<QPair<QString, QVariant>> fields {
            {QStringLiteral("First"), c.first()},
            {QStringLiteral("Last"), c.last()},
            {QStringLiteral("Middle"), c.middle()},
            {QStringLiteral("Prefix"), c.prefix()},
            {QStringLiteral("Suffix"), c.suffix()},
            {QStringLiteral("Nickname"), c.nickName()},
            {QStringLiteral("FirstPhonetic"), c.phoneticFirst()},
            {QStringLiteral("LastPhonetic"), c.phoneticLast()},
            {QStringLiteral("Organization"), c.organization()},
            {QStringLiteral("Department"), c.department()},
            {QStringLiteral("JobTitle"), c.jopTitle()},
            {QStringLiteral("Note"), c.note()},
            {QStringLiteral("Birthday"), seconds2001(c.birthday())},
            {QStringLiteral("Kind"),
                c.first().isEmpty() && c.last().isEmpty() && !c.organization().isEmpty() ? 1 : 0},
            {QStringLiteral("CreationDate"), now},
            {QStringLiteral("ModificationDate"), now},
            {QStringLiteral("guid"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
        };
        QStringList names, marks;
        QVariantList values;
        // Skips columns the table lacks and empty strings. A birthday that did not parse is an
        // invalid variant, not a string, so it is not skipped here.
        for (const auto &[name, value] : fields) {
            if (!m_person.contains(name)
                || (value.typeId() == QMetaType::QString && value.toString().isEmpty()))
                continue;
            names << name;
            // Numbered by the values kept so far, so the marks have no gaps: with Last skipped,
            // First is ?1 and Middle ?2.
            marks << QStringLiteral("?%1").arg(values.size() + 1);
            values << value;
        }
        const qint64 person = insert(
            QStringLiteral("INSERT INTO ABPerson (%1) VALUES (%2)").arg(names.join(u','), marks.join(u',')),
            values);
        if (person <= 0)
            return false;
        // A failed value clears ok, but the remaining ones are still tried; restore then rolls
        // back the whole contact.
        bool ok = true;
        // Runs on across all kinds of value, so two phones and one e-mail get 0, 1 and 2.
        int identifier = 0;
        for (const auto &p : c.phoneInfos())
            ok &= value(person, 3, identifier++, p.orgLabel(), p.phoneNumber()) > 0;
        for (const auto &e : c.emailInfos())
            ok &= value(person, 4, identifier++, e.orgLabel(), e.email()) > 0;
        for (const auto &u : c.urlInfos())
            ok &= value(person, 22, identifier++, u.orgLabel(), u.url()) > 0;
        for (const auto &r : c.relateNameInfos())
            ok &= value(person, 23, identifier++, r.orgLabel(), r.relateName()) > 0;
        // An address is one value row without text; its parts are ABMultiValueEntry rows that
        // refer to that row's ROWID.
        for (const auto &a : c.addressInfos()) {
            const qint64 parent = value(person, 5, identifier++, a.orgLabel(), QVariant());
            ok &= parent > 0;
            const QList<QPair<QString, QString>> parts {{QStringLiteral("Street"), a.street()},
                {QStringLiteral("SubLocality"), a.subLocality()}, {QStringLiteral("City"), a.city()},
                {QStringLiteral("State"), a.state()}, {QStringLiteral("ZIP"), a.zip()},
                {QStringLiteral("Country"), a.country()}, {QStringLiteral("CountryCode"), a.countryCode()}};
            for (const auto &[key, text] : parts) {
                if (!text.isEmpty() && parent > 0)
                    ok &= insert(QStringLiteral("INSERT INTO ABMultiValueEntry (parent_id, key, value) "
                                                "VALUES (?1, ?2, ?3)"),
                              {parent, lookup(QStringLiteral("ABMultiValueEntryKey"), key), text})
                        > 0;
            }
        }
        return ok;
    }

private:
    // Returns the new ROWID, or -1 after logging the error, so callers test for a result above 0.
    qint64 insert(const QString &sql, const QVariantList &values)
    {
        SqliteQuery stmt(m_db, sql);
        if (!stmt.isValid()) {
            VXLog::shared()->writeData(QStringLiteral("[error] contact restore: %1").arg(stmt.error()));
            return -1;
        }
        for (int i = 0; i < values.size(); ++i)
            stmt.bindValue(i + 1, values.at(i));
        // An INSERT yields no row: step returning false without a failure means it is done.
        const bool ok = !stmt.step() && !stmt.failed();
        if (!ok)
            VXLog::shared()->writeData(QStringLiteral("[error] contact restore: %1").arg(m_db.lastError()));
        return ok ? m_db.lastInsertRowId() : -1;
    }

    // The ROWID of a label or entry key, added when new.
    qint64 lookup(const QString &table, const QString &text)
    {
        qint64 id = 0;
        {
            // The inner block ends this SELECT before an insert into the same table can run.
            SqliteQuery stmt(m_db, QStringLiteral("SELECT ROWID FROM %1 WHERE value = ?1").arg(table));
            stmt.bind(1, text);
            if (stmt.step())
                id = stmt.int64(0);
        }
        return id > 0 ? id : insert(QStringLiteral("INSERT INTO %1 (value) VALUES (?1)").arg(table), {text});
    }

    // Adds one ABMultiValue row and returns its ROWID or -1. The property number tells the kinds
    // apart: write passes 3 for phones, 4 for e-mails, 5 for addresses, 22 for URLs and 23 for
    // related names. An empty label is passed as a null value and adds no label row.
    qint64 value(qint64 person, int property, int identifier, const QString &label, const QVariant &text)
    {
        const QVariant labelId
            = label.isEmpty() ? QVariant() : QVariant(lookup(QStringLiteral("ABMultiValueLabel"), label));
        if (!m_valueGuid)
            return insert(QStringLiteral("INSERT INTO ABMultiValue (record_id, property, identifier, label, "
                                         "value) VALUES (?1, ?2, ?3, ?4, ?5)"),
                {person, property, identifier, labelId, text});
        return insert(QStringLiteral("INSERT INTO ABMultiValue (record_id, property, identifier, label, "
                                     "value, guid) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
            {person, property, identifier, labelId, text,
                QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()});
    }

    // Only referenced, so the database must outlive the writer.
    SqliteDatabase &m_db;
    QSet<QString> m_person;
    bool m_valueGuid = false;
};

} // namespace

// The result starts with 0 when the run went to its end or every contact was refused at the
// outset, 1 when the device went away or saving failed, and 2 when a stop was requested; the count
// of contacts written follows. The reporter gets a code per contact: 0 written, -2 no address
// book, -3 this contact failed, -4 the working copy could not be prepared.
ContactRestoreResult restore(const SimulatedBackup::Device &device,
    const QList<std::shared_ptr<IOSContactItem>> &contacts, ContactRestoreReporter &reporter)
{
    VXLog *log = VXLog::shared();
    const qint64 total = contacts.size();
    const QString backup = QDir(device.folder).filePath(QStringLiteral("backup"));
    QList<SimulatedBackup::Record> records;
    QString error;
    QSet<QString> listed;
    // An unreadable manifest leaves the set empty and so ends in the "no address book" case below.
    if (SimulatedBackup::readManifest(backup + QStringLiteral("/Manifest.db"), &records, &error)) {
        for (const auto &record : std::as_const(records)) {
            if (record.domain == kHome && record.flags == 1)
                listed.insert(record.relativePath);
        }
    }
    const QString stored = BackupFileId::storedFile(backup, BackupFileId::of(kHome, kAddressBook));
    // Reports each contact as failed, counting from 1, so the caller still hears about all of
    // them.
    auto failAll = [&](qint32 code) {
        for (qint64 i = 1; i <= total; ++i)
            reporter.contactRestored(false, code, i, total);
        return ContactRestoreResult {0, 0};
    };
    if (!listed.contains(kAddressBook) || stored.isEmpty()) {
        log->writeData(QStringLiteral("[error] contact restore: the device has no address book"));
        return failAll(-2);
    }

    // The address book is changed in a copy (with its log), then put back.
    QTemporaryDir work(QDir::temp().filePath(QStringLiteral("kovamir-contacts-XXXXXX")));
    const QString copy = work.filePath(QStringLiteral("AddressBook.sqlitedb"));
    const QString wal
        = BackupFileId::storedFile(backup, BackupFileId::of(kHome, kAddressBook + QStringLiteral("-wal")));
    // The log is copied under the name SQLite looks for beside the database. Without it, changes
    // committed to the log but not yet moved into the main file would be missing from the copy.
    if (!work.isValid() || !QFile::copy(stored, copy)
        || (!wal.isEmpty() && !QFile::copy(wal, copy + QStringLiteral("-wal"))))
        return failAll(-4);
    SqliteDatabase db;
    if (!db.open(copy, SqliteDatabase::OpenMode::ReadWrite))
        return failAll(-4);
    // Must come before the inserts, which fail when a trigger or default calls a function the
    // connection does not know.
    addFunctions(db.handle());
    Writer writer(db);
    if (!writer.usable() || !db.exec("BEGIN IMMEDIATE"))
        return failAll(-4);

    qint64 succeeded = 0;
    for (qint64 i = 0; i < total; ++i) {
        // Stop and device loss are checked before each contact and undo the entire run, including
        // contacts already reported as written. The count returned is therefore 0.
        if (reporter.isStopRequested()) {
            db.exec("ROLLBACK");
            return {2, 0};
        }
        if (device.device->deviceState() == DeviceStateNone) {
            db.exec("ROLLBACK");
            return {1, 0};
        }
        const auto &contact = contacts.at(i);
        // Keeps a half-written contact, such as a person whose third phone failed, out of the
        // database while earlier contacts stay in the transaction.
        db.exec("SAVEPOINT one");
        const bool ok = contact && writer.write(*contact);
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so it has to be released
        // as well.
        db.exec(ok ? "RELEASE one" : "ROLLBACK TO one; RELEASE one");
        succeeded += ok ? 1 : 0;
        reporter.contactRestored(ok, ok ? 0 : -3, i + 1, total);
        SimulatedBackup::stepDelay(device.json, DeviceOperationReporter());
    }
    // The checkpoint moves the log's content into the main file, since only that file is put back
    // with data.
    if (!db.exec("COMMIT") || !db.exec("PRAGMA wal_checkpoint(TRUNCATE)")) {
        db.exec("ROLLBACK");
        return {1, 0};
    }
    // Closed before the file is handed on, so that no connection still holds it.
    db.close();
    if (device.device->deviceState() == DeviceStateNone)
        return {1, 0};

    // The database with its log and index emptied (all is in the file now).
    QList<BackupEdit::Change> changes {{kHome, kAddressBook, copy, false}};
    // An old log left beside the new database could be replayed over it, so a listed log or index
    // is replaced by an empty file.
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (!listed.contains(kAddressBook + suffix))
            continue;
        // The extra suffix keeps the name apart from the files SQLite itself uses beside the copy.
        // The file stays until the temporary folder goes, after apply.
        QFile empty(copy + suffix + QStringLiteral(".empty"));
        if (!empty.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {1, 0};
        changes.append({kHome, kAddressBook + suffix, empty.fileName(), false});
    }
    if (!BackupEdit::apply(backup, changes, &error)) {
        log->writeData(QStringLiteral("[error] contact restore: %1").arg(error));
        return {1, 0};
    }
    log->writeData(QStringLiteral(">>> contact restore: %1 of %2 written").arg(succeeded).arg(total));
    return {0, succeeded};
}

} // namespace SimulatedContacts
