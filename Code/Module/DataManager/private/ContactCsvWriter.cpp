/*
 * Exports contacts as one CSV table whose number of columns depends on the data. A first pass
 * finds the longest list of each kind, the header is built from those widths, and a second pass
 * writes each contact padded to the same widths. Header and row code are tied by position alone: a
 * column added, removed or moved in one needs the same change in the other. Values that come from
 * a contact pass through field, which handles quoting and formula-like text. The whole text is
 * built in memory and written in one call at the end.
 */
#include "ContactCsvWriter.h"

#include "ContactFormat.h"
#include "ExportFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

using namespace ContactFormat;

namespace {

// The label column of an entry: the stored label's title, "Other" when the
// entry has none.
QString csvLabel(const QString &title)
{
    return isUnlabelled(title) ? QStringLiteral("Other") : title;
}

// A count of zero adds nothing, which is the case for the contact that has the longest list.
void appendEmpty(QStringList &row, int count)
{
    for (int i = 0; i < count; ++i)
        row << QString();
}

// The most entries of each list any contact has: the columns of the file.
struct Widths
{
    qsizetype E = 0, I = 0, P = 0, A = 0, R = 0, W = 0, V = 0;
};

// Looks at the whole list before any row is written, since the header comes first. Contacts with
// one and three e-mail addresses give E = 3, so the file gets six e-mail columns. Items that are
// not contacts do not count.
Widths widthsOf(const IOSItemList &contacts)
{
    Widths w;
    for (const IOSBaseItemPtr &item : contacts) {
        if (const auto c = asContact(item)) {
            w.E = std::max(w.E, c->emailInfos().size());
            w.I = std::max(w.I, c->imInfos().size());
            w.P = std::max(w.P, c->phoneInfos().size());
            w.A = std::max(w.A, c->addressInfos().size());
            w.R = std::max(w.R, c->relateNameInfos().size());
            w.W = std::max(w.W, c->urlInfos().size());
            w.V = std::max(w.V, c->dateInfos().size());
        }
    }
    return w;
}

QString headerRow(const Widths &w)
{
    // The fixed part has 29 columns; contactRow fills the same 29 before its first list.
    QString header
        = QStringLiteral("Name,Given Name,Additional Name,Family Name,Yomi Name,Given Name Yomi,Additional "
                         "Name Yomi,Family Name "
                         "Yomi,Name Prefix,Name Suffix,Initials,Nickname,Short Name,Maiden "
                         "Name,Birthday,Gender,Location,Billing "
                         "Information,Directory "
                         "Server,Mileage,Occupation,Hobby,Sensitivity,Priority,Subject,Notes,Language,Photo,"
                         "Group Membership");
    // Numbering starts at 1, and arg replaces both markers with the same number: k = 2 gives
    // ",E-mail 2 - Type,E-mail 2 - Value". A width of zero leaves the whole group out of the file.
    for (qsizetype k = 1; k <= w.E; ++k)
        header += QStringLiteral(",E-mail %1 - Type,E-mail %1 - Value").arg(k);
    for (qsizetype k = 1; k <= w.I; ++k)
        header += QStringLiteral(",IM %1 - Type,IM %1 - Service,IM %1 - Value").arg(k);
    for (qsizetype k = 1; k <= w.P; ++k)
        header += QStringLiteral(",Phone %1 - Type,Phone %1 - Value").arg(k);
    for (qsizetype k = 1; k <= w.A; ++k)
        header
            += QStringLiteral(",Address %1 - Type,Address %1 - Formatted,Address %1 - Street,Address %1 - "
                              "City,Address %1 - PO Box,Address %1 - Region,Address %1 - Postal Code,Address "
                              "%1 - Country,Address %1 - Extended Address")
                   .arg(k);
    // A contact has a single organization, so these eight columns are there whatever the widths.
    // They sit between addresses and relations, in the row as well.
    header += QStringLiteral(
        ",Organization 1 - Type,Organization 1 - Name,Organization 1 - Yomi Name,Organization "
        "1 - Title,Organization 1 - Department,Organization 1 - Symbol,Organization 1 - "
        "Location,Organization 1 - Job Description");
    for (qsizetype k = 1; k <= w.R; ++k)
        header += QStringLiteral(",Relation %1 - Type,Relation %1 - Value").arg(k);
    for (qsizetype k = 1; k <= w.W; ++k)
        header += QStringLiteral(",Website %1 - Type,Website %1 - Value").arg(k);
    for (qsizetype k = 1; k <= w.V; ++k)
        header += QStringLiteral(",Event %1 - Type,Event %1 - Value").arg(k);
    return header;
}

// One contact's row, fields joined by commas (the line end is the caller's).
QString contactRow(const IOSContactItem &c, const Widths &w)
{
    QStringList row;
    const auto add = [&](const QString &value) { row << ContactCsvWriter::field(value); };
    // A contact with only a company is named by it, as its card is.
    add(cardName(c));
    add(c.first());
    add(c.middle());
    add(c.last());
    add(QString());
    add(c.phoneticFirst());
    add(c.phoneticMiddle());
    add(c.phoneticLast());
    add(c.prefix());
    add(c.suffix());
    add(QString());
    add(c.nickName());
    add(QString());
    add(c.maidenName());
    add(ContactCsvWriter::csvDate(c.birthday()));
    // Ten blanks stand for Gender through Subject; the two after the note stand for Language and
    // Photo. A wrong count here would shift every later value under another heading.
    appendEmpty(row, 10);
    row << ContactCsvWriter::field(c.note(), true);
    appendEmpty(row, 2);
    row << QStringLiteral("* myContacts");

    const auto emails = c.emailInfos();
    for (const IOSContactEmailInfo &info : emails) {
        add(csvLabel(info.title()));
        add(info.email());
    }
    // Fills up the missing entries at two columns each: with E = 3 and one address, 2 * (3 - 1) =
    // 4 blanks follow. The widths are maxima over the same contacts, so the difference is not
    // negative. The factor in each such line must equal the columns per entry: 3 for IM, 9 for
    // addresses, 2 for the rest.
    appendEmpty(row, int(2 * (w.E - emails.size())));
    const auto ims = c.imInfos();
    for (const IOSContactIMInfo &info : ims) {
        add(info.service());
        add(info.service());
        add(info.username());
    }
    appendEmpty(row, int(3 * (w.I - ims.size())));
    const auto phones = c.phoneInfos();
    for (const IOSContactPhoneInfo &info : phones) {
        add(csvLabel(info.title()));
        add(info.phoneNumber());
    }
    appendEmpty(row, int(2 * (w.P - phones.size())));
    const auto addresses = c.addressInfos();
    for (const IOSContactAddressInfo &info : addresses) {
        add(csvLabel(info.title()));
        // The formatted address joins five parts with line feeds, and empty parts keep their line,
        // so there are four line feeds in any case. They are legal inside a CSV field just because
        // it is quoted.
        row << ContactCsvWriter::field(
            QStringList {info.street(), info.city(), info.state(), info.zip(), info.country()}.join(
                QLatin1Char('\n')),
            true);
        row << ContactCsvWriter::field(info.street(), true);
        row << ContactCsvWriter::field(info.city(), true);
        add(QString());
        add(info.state());
        add(info.zip());
        add(info.country());
        add(QString());
    }
    appendEmpty(row, int(9 * (w.A - addresses.size())));
    add(QString());
    add(c.organization());
    add(c.phoneticORG());
    add(c.jopTitle());
    add(c.department());
    appendEmpty(row, 3);
    const auto relations = c.relateNameInfos();
    for (const IOSContactRelateNameInfo &info : relations) {
        add(csvLabel(info.title()));
        add(info.relateName());
    }
    appendEmpty(row, int(2 * (w.R - relations.size())));
    const auto urls = c.urlInfos();
    for (const IOSContactUrlInfo &info : urls) {
        add(csvLabel(info.title()));
        add(info.url());
    }
    appendEmpty(row, int(2 * (w.W - urls.size())));
    const auto dates = c.dateInfos();
    for (const IOSContactDateInfo &info : dates) {
        add(csvLabel(info.title()));
        add(ContactCsvWriter::csvDate(info.date()));
    }
    appendEmpty(row, int(2 * (w.V - dates.size())));
    return row.join(QLatin1Char(','));
}

// Plainly a number or a phone number: digits with at most a leading sign
// and the separators numbers are written with. A spreadsheet reads these as
// values, never as formulas.
bool isPlainNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9][0-9 ()./-]*$"));
    // Allows an opening bracket straight after the plus, which the first pattern does not: "+(44)
    // 20" matches here alone. "-1+2" matches neither, as a plus is accepted only at the start.
    static const QRegularExpression phone(QStringLiteral("^\\+?[0-9 ()./-]*[0-9][0-9 ()./-]*$"));
    return number.match(text).hasMatch() || phone.match(text).hasMatch();
}

} // namespace

// Makes one value fit for a CSV column, in a fixed order: the apostrophe first, then doubled
// quotes, then the outer quotes. For example =A1,"x" becomes "'=A1,""x""". With always set, the
// value is quoted even if it holds no comma, quote or line break.
QString ContactCsvWriter::field(const QString &value, bool always)
{
    QString text = value;
    static const QString formulaStarts = QStringLiteral("=+-@|\t\r");
    // The empty check must come first, because at(0) needs at least one character. A leading
    // character from the list gets an apostrophe, so "=1+2" is written as "'=1+2", while "-5"
    // counts as a plain number and stays unchanged.
    if (!text.isEmpty() && formulaStarts.contains(text.at(0)) && !isPlainNumber(text))
        text.prepend(QLatin1Char('\''));
    const bool needsQuotes = always || text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"'))
        || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!needsQuotes)
        return text;
    // Doubling has to happen before the outer quotes are added, or those would be doubled too.
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Expects month, day and year with a time, and returns the day alone with slashes. Text in another
// form, or an empty value, fails to parse and gives a null string, which ends up as an empty
// column.
QString ContactCsvWriter::csvDate(const QString &date)
{
    const QDateTime parsed = QDateTime::fromString(date, QStringLiteral("MM-dd-yyyy HH:mm:ss"));
    return parsed.isValid() ? parsed.toString(QStringLiteral("MM/dd/yyyy")) : QString();
}

qint64 ContactCsvWriter::write(const QString &path, const IOSItemList &contacts,
    const IOSDataOperation::ProgressHandler &progressHandler)
{
    if (contacts.isEmpty())
        return IOSDataOperation::ExportNothing;
    const QString title = contactsTitle();
    const QString folder = path + QLatin1Char('/') + title + QStringLiteral("/CSV");
    QString file = folder + QLatin1Char('/') + title + QStringLiteral(".csv");

    // Computed once and shared by the header and all rows; the columns match only because both use
    // the same value. After a cancel, the header can still have columns needed just by contacts
    // that were not reached.
    const Widths widths = widthsOf(contacts);
    QString text = headerRow(widths) + QStringLiteral("\r\n");
    bool cancelled = false;
    for (const IOSBaseItemPtr &item : contacts) {
        if (const auto c = asContact(item))
            text += contactRow(*c, widths) + QStringLiteral("\r\n");
        // Outside the contact check, so other items count as progress too. The row and its line
        // end are already complete when a cancel is noticed.
        if (reportProgress(progressHandler)) {
            cancelled = true;
            break;
        }
    }

    // A CSV of an earlier export keeps its name; this one gets a numbered name.
    QString error;
    // Runs after a cancel as well, so the rows built so far are saved. On failure the reason is
    // logged and the result is ExportNothing, whether or not the run was cancelled.
    if (!ExportFile::writeNew(path, &file, text.toUtf8(), &error)) {
        log(QStringLiteral("error:%1").arg(error));
        log(QStringLiteral("contact csv export faild!"));
        return IOSDataOperation::ExportNothing;
    }
    return cancelled ? IOSDataOperation::ExportPart : IOSDataOperation::ExportAll;
}
