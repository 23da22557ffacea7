/*
 * Writes one vCard 3.0 file per contact into the "VCF" folder. For each contact write derives a
 * file name, reserves it, has cardText build the text and stores it through writeNewFile. cardText
 * passes a single CardLines through the add functions, which gathers the folded lines and numbers
 * the groups of that card. Free text is escaped before it is handed to CardLines, because the
 * separators of structured values must stay unescaped and CardLines cannot tell the two apart.
 */
#include "ContactVCardWriter.h"

#include "ContactFormat.h"
#include "ExportFile.h"
#include "ExportPath.h"

#include "Foundation/Localizable.h"

#include <QBuffer>
#include <QImageReader>

using namespace ContactFormat;

namespace {

// A property or group name keeps only letters, digits and "-".
QString vCardName(const QString &text)
{
    // Unfit characters are replaced, not dropped, so words stay apart: "MY CHAT" becomes
    // "MY-CHAT".
    QString out;
    for (QChar c : text) {
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-'))
            out += c;
        else
            out += QLatin1Char('-');
    }
    return out;
}

// A parameter value: quoted when it holds ";", ":" or ","; double quotes and
// control characters cannot appear in one and are dropped.
QString vCardParam(const QString &text)
{
    // Backslash escapes are for property values and do not work here, so escape() is no
    // substitute. The text a"b;c loses its quote and comes out as "ab;c", quoted because of the
    // semicolon.
    QString out;
    bool quote = false;
    for (QChar c : text) {
        if (c == QLatin1Char('"') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            continue;
        if (c == QLatin1Char(';') || c == QLatin1Char(':') || c == QLatin1Char(','))
            quote = true;
        out += c;
    }
    return quote ? QLatin1Char('"') + out + QLatin1Char('"') : out;
}

QString calendarScale(qint64 birthdayType)
{
    // An empty answer makes cardText write the alternate birthday without a CALSCALE parameter.
    // The codes match those of altBirthdayLabel in the page writer.
    switch (birthdayType) {
    case 1:
        return QStringLiteral("hebrew");
    case 2:
        return QStringLiteral("islamic");
    case 3:
        return QStringLiteral("chinese");
    default:
        return QString();
    }
}

// The picture as stored when it is a JPEG or PNG file, else encoded as PNG.
QPair<QByteArray, QByteArray> vCardPhoto(const IOSContactItem &c)
{
    QByteArray data = c.imageData();
    if (!data.isEmpty()) {
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        // The format is told from the bytes themselves. A JPEG or PNG is passed on unchanged,
        // which spares it a second encoding; any other format falls through to the decoded image
        // below.
        const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
        if (format == "jpeg" || format == "jpg")
            return {data, QByteArrayLiteral("JPEG")};
        if (format == "png")
            return {data, QByteArrayLiteral("PNG")};
    }
    const QImage image = c.image();
    // An empty pair means no picture, and cardText then leaves out the picture lines.
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG"))
        return {};
    return {png, QByteArrayLiteral("PNG")};
}

// The stored label of an entry, the "other" label when it has none.
QString storedLabel(const QString &orgLabel)
{
    return isUnlabelled(orgLabel) ? kOtherLabel : orgLabel;
}

// Collects the lines of one card: folds them, leaves out properties whose
// value is empty and numbers the groups ("item1.") of labelled entries.
class CardLines
{
public:
    // A property line; nothing when the value is empty.
    void add(const QString &nameAndParams, const QString &value)
    {
        // Only a wholly empty value is left out. A structured value whose parts are all empty
        // still holds its semicolons, so callers must check such parts themselves.
        if (!value.isEmpty())
            m_lines << ContactVCardWriter::fold(nameAndParams + QLatin1Char(':') + value);
    }
    // A line that stands as it is.
    void raw(const QString &line) { m_lines << ContactVCardWriter::fold(line); }
    // Starts the next group; answers its prefix.
    QString nextGroup() { return QStringLiteral("item%1.").arg(++m_item); }
    // Puts breaks between the lines only; cardText adds the closing one.
    QString text() const { return m_lines.join(QLatin1Char('\n')); }

private:
    // Each element is one property, already folded, so it may span several physical lines.
    QStringList m_lines;
    // Counts through the whole card, across all kinds of entries, so no two groups share a prefix.
    // The first one is "item1.".
    long m_item = 0;
};

QString E(const QString &text)
{
    return ContactVCardWriter::escape(text);
}

void addNames(CardLines &card, const IOSContactItem &c)
{
    // N has five parts in fixed order: family, given, middle, prefix, suffix. Each part is escaped
    // on its own, so a semicolon inside a name does not shift the rest. Ann Lee gives
    // "N:Lee;Ann;;;". The line is written raw because vCard 3.0 requires N even when every part is
    // empty.
    card.raw(QStringLiteral("N:") + E(c.last()) + QLatin1Char(';') + E(c.first()) + QLatin1Char(';')
        + E(c.middle()) + QLatin1Char(';') + E(c.prefix()) + QLatin1Char(';') + E(c.suffix()));
    // FN may not be empty: a card without a personal name is its company's,
    // one without either goes by its display name or "Unknown".
    QString name = cardName(c);
    if (name.isEmpty())
        name = c.displayName().isEmpty() ? NSLocalizedString(QStringLiteral("Unknown")) : c.displayName();
    card.add(QStringLiteral("FN"), E(name));
    if (isCompanyCard(c))
        card.add(QStringLiteral("X-ABShowAs"), QStringLiteral("COMPANY"));
    card.add(QStringLiteral("NICKNAME"), E(c.nickName()));
    card.add(QStringLiteral("X-MAIDENNAME"), E(c.maidenName()));
    card.add(QStringLiteral("X-PHONETIC-FIRST-NAME"), E(c.phoneticFirst()));
    card.add(QStringLiteral("X-PRONUNCIATION-FIRST-NAME"), E(c.pronunciationFirst()));
    card.add(QStringLiteral("X-PHONETIC-MIDDLE-NAME"), E(c.phoneticMiddle()));
    card.add(QStringLiteral("X-PHONETIC-LAST-NAME"), E(c.phoneticLast()));
    card.add(QStringLiteral("X-PRONUNCIATION-LAST-NAME"), E(c.pronunciationLast()));
    // The value holds at least the separating semicolon, so add would never see it as empty; hence
    // the test here. An organisation "Acme" without a department gives "ORG:Acme;".
    if (!c.organization().isEmpty() || !c.department().isEmpty())
        card.add(QStringLiteral("ORG"), E(c.organization()) + QLatin1Char(';') + E(c.department()));
    card.add(QStringLiteral("X-PHONETIC-ORG"), E(c.phoneticORG()));
    card.add(QStringLiteral("TITLE"), E(c.jopTitle()));
}

// The ADR type of an address label: HOME and WORK are types of their own,
// every other label is written as the group's X-ABLabel.
QString addressType(const QString &label)
{
    // The comparison is with the stored form of the label, not its translated text, so the result
    // does not depend on the language.
    if (label == QLatin1String("_$!<Home>!$_"))
        return QStringLiteral(";type=HOME");
    if (label == QLatin1String("_$!<Work>!$_"))
        return QStringLiteral(";type=WORK");
    return QString();
}

void addMailPhoneAddress(CardLines &card, const IOSContactItem &c)
{
    for (const IOSContactEmailInfo &info : c.emailInfos()) {
        if (info.email().isEmpty())
            continue;
        // The shared prefix is what ties a label to its value: "item1.EMAIL" belongs with
        // "item1.X-ABLabel". The group is taken after the empty check, since the label is never
        // empty and would otherwise be written without a value.
        const QString group = card.nextGroup();
        card.add(group + QStringLiteral("EMAIL;type=INTERNET"), E(info.email()));
        card.add(group + QStringLiteral("X-ABLabel"), E(storedLabel(info.orgLabel())));
    }
    for (const IOSContactPhoneInfo &info : c.phoneInfos()) {
        if (info.phoneNumber().isEmpty())
            continue;
        const QString group = card.nextGroup();
        card.add(group + QStringLiteral("TEL"), E(info.phoneNumber()));
        card.add(group + QStringLiteral("X-ABLabel"), E(storedLabel(info.orgLabel())));
    }
    for (const IOSContactAddressInfo &info : c.addressInfos()) {
        const QString group = card.nextGroup();
        const QString label = storedLabel(info.orgLabel());
        const QString type = addressType(label);
        // ADR has seven parts, and the first two, post office box and extended address, are left
        // blank, which gives the ":;;" before the street. The district has no place among them and
        // gets a line of its own below.
        card.raw(group + QStringLiteral("ADR") + type + QStringLiteral(":;;") + E(info.street())
            + QLatin1Char(';') + E(info.city()) + QLatin1Char(';') + E(info.state()) + QLatin1Char(';')
            + E(info.zip()) + QLatin1Char(';') + E(info.country()));
        // With HOME or WORK the type already says what the label would, so no label line follows.
        if (type.isEmpty())
            card.add(group + QStringLiteral("X-ABLabel"), E(label));
        card.add(group + QStringLiteral("X-ABADR"), E(info.countryCode()));
        card.add(group + QStringLiteral("X-APPLE-SUBLOCALITY"), E(info.subLocality()));
    }
}

void addLinksAndHandles(CardLines &card, const IOSContactItem &c)
{
    for (const IOSContactUrlInfo &info : c.urlInfos()) {
        const QString label = storedLabel(info.orgLabel());
        if (label == QLatin1String("_$!<Home>!$_")) {
            card.add(QStringLiteral("URL;type=HOME"), E(info.url()));
        } else if (label == QLatin1String("_$!<Work>!$_")) {
            card.add(QStringLiteral("URL;type=WORK"), E(info.url()));
        } else if (!info.url().isEmpty()) {
            // Home and work addresses need no group, as their type carries the label and add drops
            // an empty value. Here the emptiness is tested first, so that no label line stands
            // without its URL.
            const QString group = card.nextGroup();
            card.add(group + QStringLiteral("URL"), E(info.url()));
            card.add(group + QStringLiteral("X-ABLabel"), E(label));
        }
    }
    // cardDate answers an empty string for a date it cannot read, and add then leaves the line
    // out.
    card.add(QStringLiteral("BDAY;value=date"), ContactVCardWriter::cardDate(c.birthday()));
    for (const IOSContactIMInfo &info : c.imInfos()) {
        if (info.username().isEmpty())
            continue;
        const QString group = card.nextGroup();
        // The plain word is used instead of kOtherLabel because this label also becomes part of a
        // property name and a service type, where the marker characters of the stored form would
        // be turned into dashes or written out.
        const QString label
            = info.orgLabel().isEmpty() || info.orgLabel().contains(QLatin1String("label_defalut"))
            ? QStringLiteral("Other")
            : info.orgLabel();
        // The handle is written in two forms, so a reader that knows only one of them still finds
        // it. For service "My Chat" and user ann these are "X-MY-CHAT:ann" and
        // "IMPP;X-SERVICE-TYPE=My Chat:my chat:ann", both under the same group prefix.
        card.add(group + QStringLiteral("X-") + vCardName(label.toUpper()), E(info.username()));
        card.add(group + QStringLiteral("IMPP;X-SERVICE-TYPE=") + vCardParam(label),
            E(label.toLower()) + QLatin1Char(':') + E(info.username()));
        card.add(group + QStringLiteral("X-ABLabel"), E(label));
    }
    for (const IOSContactSocialInfo &info : c.socialInfos()) {
        // Lower case makes the match with the list below independent of how the service is
        // spelled. "x-apple" is not in that list, so a profile without a service gets a line
        // without a type.
        const QString service
            = (info.service().isEmpty() ? QStringLiteral("x-apple") : info.service()).toLower();
        static const QStringList known
            = {QStringLiteral("sinaweibo"), QStringLiteral("twitter"), QStringLiteral("facebook"),
                QStringLiteral("flickr"), QStringLiteral("linkedin"), QStringLiteral("myspace")};
        // Has to come before the list test, which contains facebook too and would write the line
        // without the user name. The name stands in a parameter, so it goes through vCardParam and
        // not through escape.
        if (service == QLatin1String("facebook"))
            card.add(QStringLiteral("X-SOCIALPROFILE;type=facebook;x-user=") + vCardParam(info.username()),
                E(info.url()));
        else if (known.contains(service))
            card.add(QStringLiteral("X-SOCIALPROFILE;type=") + service, E(info.url()));
        else
            card.add(QStringLiteral("X-SOCIALPROFILE"), E(info.url()));
    }
}

void addDatesAndRelations(CardLines &card, const IOSContactItem &c)
{
    for (const IOSContactDateInfo &info : c.dateInfos()) {
        // The date is converted before a group is taken, so an unreadable one leaves neither a
        // label line nor a gap in the numbering.
        const QString value = ContactVCardWriter::cardDate(info.date());
        if (value.isEmpty())
            continue;
        const QString group = card.nextGroup();
        card.add(group + QStringLiteral("X-ABDATE"), value);
        const QString label = info.orgLabel().isEmpty() ? kOtherLabel : info.orgLabel();
        if (label != QLatin1String("default"))
            card.add(group + QStringLiteral("X-ABLabel"), E(label));
    }
    for (const IOSContactRelateNameInfo &info : c.relateNameInfos()) {
        if (info.relateName().isEmpty())
            continue;
        const QString group = card.nextGroup();
        card.add(group + QStringLiteral("X-ABRELATEDNAMES"), E(info.relateName()));
        if (info.orgLabel() != QLatin1String("default"))
            card.add(group + QStringLiteral("X-ABLabel"),
                E(info.orgLabel().isEmpty() ? kOtherLabel : info.orgLabel()));
    }
}

} // namespace

// Works in a single pass, so the backslashes it adds are not escaped again: a,b;c becomes a\,b\;c.
// It must be applied once to each part, before the parts are joined with separators.
QString ContactVCardWriter::escape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case ',':
            out += QLatin1String("\\,");
            break;
        case ';':
            out += QLatin1String("\\;");
            break;
        case '\r':
            // A carriage return with its line feed is one break; without the skip it would come
            // out as two. Either character alone also gives one.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QLatin1String("\\n");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        default:
            // Other control characters cannot stand in a value.
            if (c.unicode() < 0x20 && c.unicode() != '\t')
                break;
            out += c;
        }
    }
    return out;
}

QString ContactVCardWriter::fold(const QString &line)
{
    // The limit of 75 counts bytes, not characters, so the line is cut in its UTF-8 form. 200
    // bytes of plain ASCII become pieces of 75, 74 and 51 bytes, the last two each after a line
    // break and a space.
    const QByteArray bytes = line.toUtf8();
    if (bytes.size() <= 75)
        return line;
    QByteArray out;
    qsizetype start = 0;
    qsizetype room = 75;
    while (start < bytes.size()) {
        qsizetype end = std::min(start + room, bytes.size());
        // Step back to the first byte of a character.
        while (end < bytes.size() && end > start && (uchar(bytes.at(end)) & 0xC0) == 0x80)
            --end;
        if (!out.isEmpty())
            out += "\n ";
        out += bytes.mid(start, end - start);
        start = end;
        room = 74; // the leading space counts
    }
    return QString::fromUtf8(out);
}

QString ContactVCardWriter::cardDate(const QString &date)
{
    // "03-09-1984 00:00:00" becomes "1984-03-09". The text must match the pattern in full, time
    // included; anything else, also an empty string, gives an empty result that callers treat as
    // no date.
    const QDateTime parsed = QDateTime::fromString(date, QStringLiteral("MM-dd-yyyy HH:mm:ss"));
    return parsed.isValid() ? parsed.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString ContactVCardWriter::cardText(const IOSContactItem &c, const QDateTime &revision)
{
    CardLines card;
    card.raw(QStringLiteral("BEGIN:VCARD"));
    card.raw(QStringLiteral("VERSION:3.0"));
    // The card is written by this application, from whatever backup.
    card.raw(QStringLiteral("PRODID:-//Brennavost//Kovamir//EN"));
    addNames(card, c);
    addMailPhoneAddress(card, c);
    card.add(QStringLiteral("NOTE"), E(c.note()));
    addLinksAndHandles(card, c);
    addDatesAndRelations(card, c);
    // The pattern writes a literal Z, which stands for UTC, so the time has to be converted first.
    card.raw(QStringLiteral("REV:") + revision.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
    const QString scale = calendarScale(c.birthdayType());
    // The alternate birthday goes out as its stored text, without cardDate, since it may belong to
    // another calendar. An empty one drops the line, whatever the scale.
    card.add(scale.isEmpty() ? QStringLiteral("X-ALTBDAY") : QStringLiteral("X-ALTBDAY;CALSCALE=") + scale,
        E(c.alt_birthday()));
    // Only what the contact has: the picture lines come with a picture.
    const auto photo = vCardPhoto(c);
    if (!photo.first.isEmpty()) {
        card.raw(QStringLiteral("X-IMAGETYPE:PHOTO"));
        // Base64 has no character that needs escaping, so the data goes in directly; add folds it
        // into lines like any other value.
        card.add(QStringLiteral("PHOTO;ENCODING=b;TYPE=") + QString::fromLatin1(photo.second),
            QString::fromLatin1(photo.first.toBase64()));
    }
    card.raw(QStringLiteral("END:VCARD"));
    // Every line ends with a line break, the last one too.
    return card.text() + QLatin1Char('\n');
}

qint64 ContactVCardWriter::write(const QString &path, const IOSItemList &contacts,
    const IOSDataOperation::ProgressHandler &progressHandler)
{
    if (contacts.isEmpty())
        return IOSDataOperation::ExportNothing;
    ExportPath folder(path + QLatin1Char('/') + contactsTitle() + QStringLiteral("/VCF"));
    QString folderError;
    // A failure here is only logged. The loop still runs, and the result follows from the files
    // that really get written.
    if (!ExportFile::makeFolder(path, folder.folder(), &folderError))
        log(QStringLiteral("error:%1").arg(folderError));

    qint64 written = 0;
    bool cancelled = false;
    for (const IOSBaseItemPtr &item : contacts) {
        const auto contact = asContact(item);
        if (contact) {
            // Cards are named without dots, slashes or line breaks; the rest
            // is made safe by the export folder's one rule.
            QString name = contact->displayName();
            for (QChar dropped : {QLatin1Char('\r'), QLatin1Char('\n'), QLatin1Char('.'), QLatin1Char('/')})
                name.remove(dropped);
            // The name is cut to 100 characters before it is trimmed, so a cut that falls after a
            // space leaves none at the end. A name of only dots is empty by now and falls back to
            // "Unknown".
            name = ExportPath::safeFileName(
                name.left(100).trimmed(), NSLocalizedString(QStringLiteral("Unknown")));
            const QString file
                = folder.reserve(name + QStringLiteral(".vcf"), ExportPath::Naming::NumberedSuffix);
            QString error;
            // A card that fails is logged and the loop goes on with the next contact, so one bad
            // file does not end the export.
            if (writeNewFile(
                    path, file, cardText(*contact, QDateTime::currentDateTimeUtc()).toUtf8(), &error)) {
                ++written;
            } else {
                log(QStringLiteral("error:%1, faild:%2").arg(error, file));
                // An empty name means nothing was reserved, so there is nothing to give back.
                if (!file.isEmpty())
                    folder.release(file);
            }
        }
        // Reported for every item, whether its card was written, failed or was no contact at all,
        // so progress keeps pace with the list.
        if (reportProgress(progressHandler)) {
            cancelled = true;
            break;
        }
    }
    // The count is held against the whole list, so a failed card or an item that is no contact
    // turns the result into ExportPart, as does a cancel after the last item. With 10 items and 9
    // files the answer is ExportPart, with no file at all ExportNothing.
    if (written == contacts.size() && !cancelled)
        return IOSDataOperation::ExportAll;
    return written > 0 ? IOSDataOperation::ExportPart : IOSDataOperation::ExportNothing;
}
