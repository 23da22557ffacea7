#include "IOSContactModel.h"

#include "ExportPath.h"
#include "GlobalFunction.h"
#include "HtmlBase.h"
#include "Localizable.h"
#include "VXLog.h"

#include <QBuffer>
#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>

namespace {

void log(const QString &text)
{
    VXLog::shared()->writeData(text);
}

// Writes bytes to a hidden temporary file beside target and moves it into
// place, so a target is either whole or absent. No flush to disk per file:
// an export writes tens of thousands of small files. Never replaces a file.
bool writeAtomically(const QString &target, const QByteArray &bytes, QString *error)
{
    if (target.isEmpty()) {
        *error = QStringLiteral("no free name");
        return false;
    }
    QTemporaryFile temp(QFileInfo(target).absolutePath() + QStringLiteral("/.contact-XXXXXX.tmp"));
    if (!temp.open() || temp.write(bytes) != bytes.size() || !temp.flush()) {
        *error = temp.errorString();
        return false;
    }
    temp.close();
    if (QFileInfo::exists(target) || !QFile::rename(temp.fileName(), target)) {
        *error = QStringLiteral("cannot move into place");
        return false;
    }
    temp.setAutoRemove(false);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

const QString kOtherLabel = QStringLiteral("_$!<Other>!$_");
const QString kUserImage = QStringLiteral("user.png");

QString contactsTitle()
{
    return ExportPath::safeFileName(NSLocalizedString(QStringLiteral("Contacts")), QStringLiteral("Contacts"));
}

// The non-empty parts, joined by single spaces.
QString joinParts(const QStringList &parts)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            kept << part;
    }
    return kept.join(QLatin1Char(' '));
}

// Display name order of the pages: prefix, first, last, suffix, middle.
QString fullName(const IOSContactItem &c)
{
    return joinParts({c.prefix(), c.first(), c.last(), c.suffix(), c.middle()});
}

std::shared_ptr<IOSContactItem> asContact(const IOSBaseItemPtr &item)
{
    return item_cast<IOSContactItem>(item);
}

bool reportProgress(const IOSDataOperation::ProgressHandler &progressHandler)
{
    return progressHandler && progressHandler(1, 0);
}

// ---------------------------------------------------------------------------
// vCard
// ---------------------------------------------------------------------------

// A property or group name keeps only letters, digits and "-".
QString vCardName(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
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

QString labelOrOther(const QString &orgLabel)
{
    return orgLabel.isEmpty() ? kOtherLabel : orgLabel;
}

QString labelOrOtherUnlessDefault(const QString &orgLabel)
{
    return orgLabel.isEmpty() || orgLabel == QLatin1String("default") ? kOtherLabel : orgLabel;
}

QString calendarScale(qint64 birthdayType)
{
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
        const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
        if (format == "jpeg" || format == "jpg")
            return {data, QByteArrayLiteral("JPEG")};
        if (format == "png")
            return {data, QByteArrayLiteral("PNG")};
    }
    const QImage image = c.image();
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG"))
        return {};
    return {png, QByteArrayLiteral("PNG")};
}

// ---------------------------------------------------------------------------
// CSV
// ---------------------------------------------------------------------------

// A field of a row: text that a spreadsheet would read as a formula gets a
// leading apostrophe; quoted when it holds a comma, a quote or a line break,
// or when always is set.
QString csvField(const QString &value, bool always = false)
{
    QString text = value;
    if (!text.isEmpty()
        && (text.startsWith(QLatin1Char('=')) || text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))
            || text.startsWith(QLatin1Char('@'))))
        text.prepend(QLatin1Char('\''));
    const bool needsQuotes = always || text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"'))
        || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!needsQuotes)
        return text;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString csvLabel(const QString &title)
{
    if (title.isEmpty() || title.contains(QLatin1String("label_defalut")) || title == QLatin1String("default"))
        return QStringLiteral("Other");
    return title;
}

void appendEmpty(QStringList &row, int count)
{
    for (int i = 0; i < count; ++i)
        row << QString();
}

// ---------------------------------------------------------------------------
// HTML
// ---------------------------------------------------------------------------

const QString kCellStyle = QStringLiteral(
    "style=\"font-size:12px;border-bottom:rgb(255,255,255) 1px groove; border-right:rgb(255,255,255) 1px groove;\"");

QString mediaRef(const QString &fileName)
{
    return HtmlBase::escape(QStringLiteral("media/") + QString::fromLatin1(QUrl::toPercentEncoding(fileName)));
}

class ContactPage
{
public:
    ContactPage(HtmlBase &html, bool deleted)
        : m_html(html)
        , m_color(deleted ? QStringLiteral("color=\"#F82400\"") : QStringLiteral("color=\"#2b2b2c\""))
    {
    }

    QString color() const { return m_color; }

    // A field row; label and value are markup already escaped.
    void row(const QString &label, const QString &value)
    {
        begin(label);
        m_html.fontBeginWithAttribute(m_color);
        m_html.writeShowString(value);
        m_html.fontEnd();
        end();
    }

    // A field row whose value is a link when the address may be one.
    void linkRow(const QString &label, const QString &url, const QString &shown)
    {
        const QString href = HtmlBase::linkHref(url);
        if (href.isEmpty()) {
            row(label, HtmlBase::escape(shown));
            return;
        }
        begin(label);
        m_html.aBeginWithAttribute(QStringLiteral("href=\"") + href + QLatin1Char('"'));
        m_html.writeShowString(HtmlBase::escape(shown));
        m_html.aEnd();
        end();
    }

private:
    void begin(const QString &label)
    {
        const QString cell = QStringLiteral("bgcolor=\"#EEF5FA\" width=130 height=\"39\" ") + kCellStyle;
        m_html.trBeginWithAttribute(QStringLiteral("align=\"left\""));
        m_html.thBeginWithAttribute(cell);
        m_html.fontBeginWithAttribute(m_color);
        m_html.writeShowString(label);
        m_html.fontEnd();
        m_html.thEnd();
        m_html.thBeginWithAttribute(cell);
    }
    void end()
    {
        m_html.thEnd();
        m_html.trEnd();
    }

    HtmlBase &m_html;
    QString m_color;
};

QString entryLabel(const QString &title, GlobalFunction::ContactLabelType kind)
{
    if (title == QLatin1String("default"))
        return HtmlBase::escape(NSLocalizedString(QStringLiteral("Other")));
    return HtmlBase::escape(GlobalFunction::convertContactLocalizedStrWithOrgLable(title, kind));
}

QString withScheme(const QString &url)
{
    return url.contains(QLatin1String("http")) ? url : QStringLiteral("http://") + url;
}

} // namespace

IOSContactModel::IOSContactModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{
}

qint64 IOSContactModel::totalSize() const
{
    return 3 * selectedItems().size();
}

// ---------------------------------------------------------------------------
// Search and order
// ---------------------------------------------------------------------------

bool IOSContactModel::_contactPhone(const QList<IOSContactPhoneInfo> &infos, const QString &text)
{
    for (const IOSContactPhoneInfo &info : infos) {
        QString number = info.phoneNumber();
        number.remove(QLatin1Char(' '));
        if (matchText(number, text))
            return true;
    }
    return false;
}

bool IOSContactModel::_contactEmail(const QList<IOSContactEmailInfo> &infos, const QString &text)
{
    return std::any_of(infos.begin(), infos.end(),
                       [&](const IOSContactEmailInfo &info) { return matchText(info.email(), text); });
}

bool IOSContactModel::_contactUrl(const QList<IOSContactUrlInfo> &infos, const QString &text)
{
    return std::any_of(infos.begin(), infos.end(),
                       [&](const IOSContactUrlInfo &info) { return matchText(info.url(), text); });
}

bool IOSContactModel::_contactAddress(const QList<IOSContactAddressInfo> &infos, const QString &text)
{
    return std::any_of(infos.begin(), infos.end(), [&](const IOSContactAddressInfo &info) {
        return matchText(info.title(), text) || matchText(info.country(), text)
            || matchText(info.countryCode(), text) || matchText(info.state(), text) || matchText(info.city(), text)
            || matchText(info.subLocality(), text) || matchText(info.street(), text) || matchText(info.zip(), text);
    });
}

bool IOSContactModel::_contactDate(const QList<IOSContactDateInfo> &infos, const QString &text)
{
    return std::any_of(infos.begin(), infos.end(),
                       [&](const IOSContactDateInfo &info) { return matchText(info.displayDate(), text); });
}

bool IOSContactModel::_contactRelateName(const QList<IOSContactRelateNameInfo> &infos, const QString &text)
{
    return std::any_of(infos.begin(), infos.end(),
                       [&](const IOSContactRelateNameInfo &info) { return matchText(info.relateName(), text); });
}

bool IOSContactModel::_contactSocial(const QList<IOSContactSocialInfo> &infos, const QString &text)
{
    return std::any_of(infos.begin(), infos.end(), [&](const IOSContactSocialInfo &info) {
        return matchText(info.title(), text) || matchText(info.service(), text) || matchText(info.username(), text)
            || matchText(info.url(), text);
    });
}

bool IOSContactModel::_contactIM(const QList<IOSContactIMInfo> &infos, const QString &text)
{
    return std::any_of(infos.begin(), infos.end(), [&](const IOSContactIMInfo &info) {
        return matchText(info.title(), text) || matchText(info.service(), text) || matchText(info.username(), text);
    });
}

bool IOSContactModel::_contact(const IOSContactItem &c, const QString &text) const
{
    if (text.isEmpty())
        return true;
    const QString name = c.displayName().isEmpty() ? NSLocalizedString(QStringLiteral("Unknown"))
                                                   : NSLocalizedString(c.displayName());
    if (matchText(name, text))
        return true;
    for (const QString &field : {c.displayBirthday(), c.prefix(), c.suffix(), c.nickName(), c.first(), c.middle(),
                                 c.last(), c.organization(), c.department(), c.jopTitle(), c.note()}) {
        if (matchText(field, text))
            return true;
    }
    return _contactIM(c.imInfos(), text) || _contactUrl(c.urlInfos(), text) || _contactDate(c.dateInfos(), text)
        || _contactEmail(c.emailInfos(), text) || _contactPhone(c.phoneInfos(), text)
        || _contactSocial(c.socialInfos(), text) || _contactAddress(c.addressInfos(), text)
        || _contactRelateName(c.relateNameInfos(), text);
}

void IOSContactModel::searchWithCondition(const SearchCondition &condition, const std::function<void()> &completion)
{
    const QString text = condition.text();
    IOSItemList found;
    for (const IOSBaseItemPtr &item : items()) {
        const auto contact = asContact(item);
        if (contact && matchExistingType(condition.existingType(), item) && _contact(*contact, text))
            found.append(item);
    }
    setFilteredItems(found);
    if (completion)
        completion();
}

IOSItemList IOSContactModel::sortItems(const IOSItemList &items) const
{
    QCollator collator;
    struct Keyed {
        QString name;
        IOSBaseItemPtr item;
    };
    QList<Keyed> named;
    IOSItemList nameless;
    for (const IOSBaseItemPtr &item : items) {
        const auto contact = asContact(item);
        const QString name = contact ? contact->displayName() : QString();
        if (name.isEmpty())
            nameless.append(item);
        else
            named.append({name, item});
    }
    std::stable_sort(named.begin(), named.end(),
                     [&](const Keyed &a, const Keyed &b) { return collator.compare(a.name, b.name) < 0; });
    IOSItemList sorted;
    sorted.reserve(items.size());
    for (const Keyed &k : named)
        sorted.append(k.item);
    sorted.append(nameless);
    return sorted;
}

// ---------------------------------------------------------------------------
// Export
// ---------------------------------------------------------------------------

void IOSContactModel::exportToLocal(const QString &path, quint64 type, const ProgressHandler &progressHandler,
                                    const CompletionHandler &completionHandler)
{
    const IOSItemList contacts = selectedItems();
    qint64 result = ExportNothing;
    switch (type) {
    case 0:
        result = _recvToCSV(path, contacts, progressHandler);
        break;
    case 1:
        result = _recvToHtml(path, contacts, progressHandler);
        break;
    case 255: {
        const qint64 html = _recvToHtml(path, contacts, progressHandler);
        const qint64 vcf = _recvToVCF(path, contacts, progressHandler);
        const qint64 csv = _recvToCSV(path, contacts, progressHandler);
        if (html == ExportNothing && vcf == ExportNothing && csv == ExportNothing)
            result = ExportNothing;
        else if (html == ExportAll && vcf == ExportAll && csv == ExportAll)
            result = ExportAll;
        else
            result = ExportPart;
        break;
    }
    default:
        break;
    }
    if (completionHandler)
        completionHandler(result);
}

QString IOSContactModel::showDateToCsvDate(const QString &date)
{
    const QDateTime parsed = QDateTime::fromString(date, QStringLiteral("MM-dd-yyyy HH:mm:ss"));
    return parsed.isValid() ? parsed.toString(QStringLiteral("MM/dd/yyyy")) : QString();
}

QString IOSContactModel::showDateToVCardDate(const QString &date)
{
    const QDateTime parsed = QDateTime::fromString(date, QStringLiteral("MM-dd-yyyy HH:mm:ss"));
    return parsed.isValid() ? parsed.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString IOSContactModel::vCardEscape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case ',': out += QLatin1String("\\,"); break;
        case ';': out += QLatin1String("\\;"); break;
        case '\r':
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QLatin1String("\\n");
            break;
        case '\n': out += QLatin1String("\\n"); break;
        default:
            // Other control characters cannot stand in a value.
            if (c.unicode() < 0x20 && c.unicode() != '\t')
                break;
            out += c;
        }
    }
    return out;
}

QString IOSContactModel::vCardFold(const QString &line)
{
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

QString IOSContactModel::vCardText(const IOSContactItem &c, const QDateTime &revision)
{
    QStringList lines;
    const auto add = [&](const QString &line) { lines << vCardFold(line); };
    const auto E = [](const QString &text) { return vCardEscape(text); };

    add(QStringLiteral("BEGIN:VCARD"));
    add(QStringLiteral("VERSION:3.0"));
    add(QStringLiteral("PRODID:-//Apple Inc.//iOS 14.3//EN"));
    add(QStringLiteral("N:") + E(c.last()) + QLatin1Char(';') + E(c.first()) + QLatin1Char(';') + E(c.middle())
        + QLatin1Char(';') + E(c.prefix()) + QLatin1Char(';') + E(c.suffix()));
    add(QStringLiteral("FN:") + E(fullName(c)));
    add(QStringLiteral("NICKNAME:") + E(c.nickName()));
    add(QStringLiteral("X-MAIDENNAME:") + E(c.maidenName()));
    add(QStringLiteral("X-PHONETIC-FIRST-NAME:") + E(c.phoneticFirst()));
    add(QStringLiteral("X-PRONUNCIATION-FIRST-NAME:") + E(c.pronunciationFirst()));
    add(QStringLiteral("X-PHONETIC-MIDDLE-NAME:") + E(c.phoneticMiddle()));
    add(QStringLiteral("X-PHONETIC-LAST-NAME:") + E(c.phoneticLast()));
    add(QStringLiteral("X-PRONUNCIATION-LAST-NAME:") + E(c.pronunciationLast()));
    add(QStringLiteral("ORG:") + E(c.organization()) + QLatin1Char(';') + E(c.department()));
    add(QStringLiteral("X-PHONETIC-ORG:") + E(c.phoneticORG()));
    add(QStringLiteral("TITLE:") + E(c.jopTitle()));

    long item = 0;
    const auto group = [&]() { return QStringLiteral("item%1.").arg(item); };

    for (const IOSContactEmailInfo &info : c.emailInfos()) {
        if (info.email().isEmpty())
            continue;
        ++item;
        add(group() + QStringLiteral("EMAIL;type=INTERNET:") + E(info.email()));
        add(group() + QStringLiteral("X-ABLabel:") + E(labelOrOther(info.orgLabel())));
    }
    for (const IOSContactPhoneInfo &info : c.phoneInfos()) {
        if (info.phoneNumber().isEmpty())
            continue;
        ++item;
        add(group() + QStringLiteral("TEL:") + E(info.phoneNumber()));
        add(group() + QStringLiteral("X-ABLabel:") + E(labelOrOther(info.orgLabel())));
    }
    for (const IOSContactAddressInfo &info : c.addressInfos()) {
        ++item;
        const QString value = QStringLiteral(";;") + E(info.street()) + QLatin1Char(';') + E(info.city())
            + QLatin1Char(';') + E(info.state()) + QLatin1Char(';') + E(info.zip()) + QLatin1Char(';')
            + E(info.country());
        add(group() + QStringLiteral("ADR;type=HOME:") + value);
        add(group() + QStringLiteral("X-ABLabel:") + E(labelOrOtherUnlessDefault(info.orgLabel())));
        add(group() + QStringLiteral("X-ABADR:") + E(info.countryCode()));
        add(group() + QStringLiteral("X-APPLE-SUBLOCALITY:") + E(info.subLocality()));
    }
    add(QStringLiteral("NOTE:") + E(c.note()));
    for (const IOSContactUrlInfo &info : c.urlInfos()) {
        const QString label = labelOrOtherUnlessDefault(info.orgLabel());
        if (label == QLatin1String("_$!<Home>!$_")) {
            add(QStringLiteral("URL;type=HOME:") + E(info.url()));
        } else if (label == QLatin1String("_$!<Work>!$_")) {
            add(QStringLiteral("URL;type=WORK:") + E(info.url()));
        } else {
            ++item;
            add(group() + QStringLiteral("URL:") + E(info.url()));
            add(group() + QStringLiteral("X-ABLabel:") + E(label));
        }
    }
    add(QStringLiteral("BDAY;value=date:") + showDateToVCardDate(c.birthday()));
    for (const IOSContactIMInfo &info : c.imInfos()) {
        if (info.username().isEmpty())
            continue;
        ++item;
        const QString label = info.orgLabel().isEmpty() || info.orgLabel().contains(QLatin1String("label_defalut"))
            ? QStringLiteral("Other")
            : info.orgLabel();
        add(group() + QStringLiteral("X-") + vCardName(label.toUpper()) + QLatin1Char(':') + E(info.username()));
        add(group() + QStringLiteral("IMPP;X-SERVICE-TYPE=") + vCardParam(label) + QLatin1Char(':')
            + E(label.toLower()) + QLatin1Char(':') + E(info.username()));
        add(group() + QStringLiteral("X-ABLabel:") + E(label));
    }
    for (const IOSContactSocialInfo &info : c.socialInfos()) {
        const QString service = (info.service().isEmpty() ? QStringLiteral("x-apple") : info.service()).toLower();
        static const QStringList known = {QStringLiteral("sinaweibo"), QStringLiteral("twitter"),
                                          QStringLiteral("facebook"),  QStringLiteral("flickr"),
                                          QStringLiteral("linkedin"),  QStringLiteral("myspace")};
        if (service == QLatin1String("facebook"))
            add(QStringLiteral("X-SOCIALPROFILE;type=facebook;x-user=") + vCardParam(info.username())
                + QLatin1Char(':') + E(info.url()));
        else if (known.contains(service))
            add(QStringLiteral("X-SOCIALPROFILE;type=") + service + QLatin1Char(':') + E(info.url()));
        else
            add(QStringLiteral("X-SOCIALPROFILE:") + E(info.url()));
    }
    for (const IOSContactDateInfo &info : c.dateInfos()) {
        ++item;
        add(group() + QStringLiteral("X-ABDATE:") + showDateToVCardDate(info.date()));
        const QString label = labelOrOther(info.orgLabel());
        if (label != QLatin1String("default"))
            add(group() + QStringLiteral("X-ABLabel:") + E(label));
    }
    for (const IOSContactRelateNameInfo &info : c.relateNameInfos()) {
        ++item;
        add(group() + QStringLiteral("X-ABRELATEDNAMES:") + E(info.relateName()));
        if (info.orgLabel() != QLatin1String("default"))
            add(group() + QStringLiteral("X-ABLabel:") + E(info.orgLabel()));
    }
    add(QStringLiteral("REV:") + revision.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
    const QString scale = calendarScale(c.birthdayType());
    if (scale.isEmpty())
        add(QStringLiteral("X-ALTBDAY:") + E(c.alt_birthday()));
    else
        add(QStringLiteral("X-ALTBDAY;CALSCALE=") + scale + QLatin1Char(':') + E(c.alt_birthday()));
    add(QStringLiteral("X-ACTIVITY-ALERT:type=call\\,snd=system:Playtime"));
    add(QStringLiteral("X-IMAGETYPE:PHOTO"));
    add(QStringLiteral("X-IMAGEHASH:VPZ5SCf9SQcCHC/vEymUhA=="));
    const auto photo = vCardPhoto(c);
    if (!photo.first.isEmpty())
        add(QStringLiteral("PHOTO;ENCODING=b;TYPE=") + QString::fromLatin1(photo.second) + QLatin1Char(':')
            + QString::fromLatin1(photo.first.toBase64()));
    add(QStringLiteral("END:VCARD"));
    return lines.join(QLatin1Char('\n'));
}

qint64 IOSContactModel::_recvToVCF(const QString &path, const IOSItemList &contacts,
                                   const ProgressHandler &progressHandler)
{
    if (contacts.isEmpty())
        return ExportNothing;
    ExportPath folder(path + QLatin1Char('/') + contactsTitle() + QStringLiteral("/VCF"));
    folder.ensureFolder();

    qint64 written = 0;
    for (const IOSBaseItemPtr &item : contacts) {
        const auto contact = asContact(item);
        if (contact) {
            QString name = contact->displayName();
            name.remove(QLatin1Char('\r'));
            name.remove(QLatin1Char('\n'));
            name.remove(QLatin1Char('.'));
            name.remove(QLatin1Char('/'));
            name = name.left(100).trimmed();
            if (name.isEmpty())
                name = NSLocalizedString(QStringLiteral("Unknown"));
            const QString file = folder.reserve(name + QStringLiteral(".vcf"), ExportPath::Naming::NumberedSuffix);
            QString error;
            if (writeAtomically(file, vCardText(*contact, QDateTime::currentDateTimeUtc()).toUtf8(), &error)) {
                ++written;
            } else {
                log(QStringLiteral("error:%1, faild:%2").arg(error, file));
                if (!file.isEmpty())
                    folder.release(file);
            }
        }
        if (reportProgress(progressHandler))
            break;
    }
    if (written == contacts.size())
        return ExportAll;
    return written > 0 ? ExportPart : ExportNothing;
}

qint64 IOSContactModel::_recvToCSV(const QString &path, const IOSItemList &contacts,
                                   const ProgressHandler &progressHandler)
{
    if (contacts.isEmpty())
        return ExportNothing;
    const QString title = contactsTitle();
    const QString folder = path + QLatin1Char('/') + title + QStringLiteral("/CSV");
    const QString file = folder + QLatin1Char('/') + title + QStringLiteral(".csv");
    if (!QDir().mkpath(folder))
        log(QStringLiteral("error:cannot create folder %1").arg(folder));
    if (!QFileInfo::exists(file)) {
        QFile empty(file);
        if (empty.open(QIODevice::WriteOnly))
            empty.close();
    }

    qsizetype E = 0, I = 0, P = 0, A = 0, R = 0, W = 0, V = 0;
    for (const IOSBaseItemPtr &item : contacts) {
        if (const auto c = asContact(item)) {
            E = std::max(E, c->emailInfos().size());
            I = std::max(I, c->imInfos().size());
            P = std::max(P, c->phoneInfos().size());
            A = std::max(A, c->addressInfos().size());
            R = std::max(R, c->relateNameInfos().size());
            W = std::max(W, c->urlInfos().size());
            V = std::max(V, c->dateInfos().size());
        }
    }

    QString header = QStringLiteral(
        "Name,Given Name,Additional Name,Family Name,Yomi Name,Given Name Yomi,Additional Name Yomi,Family Name "
        "Yomi,Name Prefix,Name Suffix,Initials,Nickname,Short Name,Maiden Name,Birthday,Gender,Location,Billing "
        "Information,Directory Server,Mileage,Occupation,Hobby,Sensitivity,Priority,Subject,Notes,Language,Photo,"
        "Group Membership");
    for (qsizetype k = 1; k <= E; ++k)
        header += QStringLiteral(",E-mail %1 - Type,E-mail %1 - Value").arg(k);
    for (qsizetype k = 1; k <= I; ++k)
        header += QStringLiteral(",IM %1 - Type,IM %1 - Service,IM %1 - Value").arg(k);
    for (qsizetype k = 1; k <= P; ++k)
        header += QStringLiteral(",Phone %1 - Type,Phone %1 - Value").arg(k);
    for (qsizetype k = 1; k <= A; ++k)
        header += QStringLiteral(",Address %1 - Type,Address %1 - Formatted,Address %1 - Street,Address %1 - "
                                 "City,Address %1 - PO Box,Address %1 - Region,Address %1 - Postal Code,Address "
                                 "%1 - Country,Address %1 - Extended Address")
                      .arg(k);
    header += QStringLiteral(",Organization 1 - Type,Organization 1 - Name,Organization 1 - Yomi Name,Organization "
                             "1 - Title,Organization 1 - Department,Organization 1 - Symbol,Organization 1 - "
                             "Location,Organization 1 - Job Description");
    for (qsizetype k = 1; k <= R; ++k)
        header += QStringLiteral(",Relation %1 - Type,Relation %1 - Value").arg(k);
    for (qsizetype k = 1; k <= W; ++k)
        header += QStringLiteral(",Website %1 - Type,Website %1 - Value").arg(k);
    for (qsizetype k = 1; k <= V; ++k)
        header += QStringLiteral(",Event %1 - Type,Event %1 - Value").arg(k);

    QString text = header + QStringLiteral("\r\n");
    for (const IOSBaseItemPtr &item : contacts) {
        if (const auto c = asContact(item)) {
            QStringList row;
            const auto add = [&](const QString &value) { row << csvField(value); };
            add(fullName(*c));
            add(c->first());
            add(c->middle());
            add(c->last());
            add(QString());
            add(c->phoneticFirst());
            add(c->phoneticMiddle());
            add(c->phoneticLast());
            add(c->prefix());
            add(c->suffix());
            add(QString());
            add(c->nickName());
            add(QString());
            add(c->maidenName());
            add(showDateToCsvDate(c->birthday()));
            appendEmpty(row, 10);
            row << csvField(c->note(), true);
            appendEmpty(row, 2);
            row << QStringLiteral("* myContacts");

            const auto emails = c->emailInfos();
            for (const IOSContactEmailInfo &info : emails) {
                add(csvLabel(info.title()));
                add(info.email());
            }
            appendEmpty(row, int(2 * (E - emails.size())));
            const auto ims = c->imInfos();
            for (const IOSContactIMInfo &info : ims) {
                add(info.service());
                add(info.service());
                add(info.username());
            }
            appendEmpty(row, int(3 * (I - ims.size())));
            const auto phones = c->phoneInfos();
            for (const IOSContactPhoneInfo &info : phones) {
                add(csvLabel(info.title()));
                add(info.phoneNumber());
            }
            appendEmpty(row, int(2 * (P - phones.size())));
            const auto addresses = c->addressInfos();
            for (const IOSContactAddressInfo &info : addresses) {
                add(csvLabel(info.title()));
                row << csvField(QStringList{info.street(), info.city(), info.state(), info.zip(), info.country()}
                                    .join(QLatin1Char('\n')),
                                true);
                row << csvField(info.street(), true);
                row << csvField(info.city(), true);
                add(QString());
                add(info.state());
                add(info.zip());
                add(info.country());
                add(QString());
            }
            appendEmpty(row, int(9 * (A - addresses.size())));
            add(QString());
            add(c->organization());
            add(c->phoneticORG());
            add(c->jopTitle());
            add(c->department());
            appendEmpty(row, 3);
            const auto relations = c->relateNameInfos();
            for (const IOSContactRelateNameInfo &info : relations) {
                add(csvLabel(info.title()));
                add(info.relateName());
            }
            appendEmpty(row, int(2 * (R - relations.size())));
            const auto urls = c->urlInfos();
            for (const IOSContactUrlInfo &info : urls) {
                add(csvLabel(info.title()));
                add(info.url());
            }
            appendEmpty(row, int(2 * (W - urls.size())));
            const auto dates = c->dateInfos();
            for (const IOSContactDateInfo &info : dates) {
                add(csvLabel(info.title()));
                add(showDateToCsvDate(info.date()));
            }
            appendEmpty(row, int(2 * (V - dates.size())));
            text += row.join(QLatin1Char(',')) + QStringLiteral("\r\n");
        }
        if (reportProgress(progressHandler))
            break;
    }

    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        log(QStringLiteral("contact csv export faild!"));
        return ExportNothing;
    }
    const QByteArray bytes = text.toUtf8();
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        log(QStringLiteral("contact csv export faild!"));
        return ExportNothing;
    }
    return ExportAll;
}

qint64 IOSContactModel::_recvToHtml(const QString &path, const IOSItemList &contacts,
                                    const ProgressHandler &progressHandler)
{
    if (contacts.isEmpty())
        return ExportNothing;
    const QString title = NSLocalizedString(QStringLiteral("Contacts"));
    const QString htmlFolder = path + QLatin1Char('/') + contactsTitle() + QStringLiteral("/HTML");
    const QString mediaFolder = htmlFolder + QStringLiteral("/media");
    HtmlBase html;
    html.creatDirWithPath(mediaFolder, htmlFolder + QStringLiteral("/Contact.html"));

    const QString font = QStringLiteral("font-family:Arial;");
    html.htmlBeginWithAttribute(QStringLiteral("lang='en'"));
    html.headBeginWithAttribute(QString());
    html.metaWithAttribute(QString());
    html.titleBeginWitheAttribute(QStringLiteral("style=\"%1\"").arg(font));
    html.writeShowString(HtmlBase::escape(title));
    html.titleEnd();
    html.styleBeginWithAttribute(QString());
    html.writeShowString(QStringLiteral(".myimg img{max-width:100%; max-height:100%}"));
    html.styleEnd();
    html.headEnd();
    const QString paragraph = QStringLiteral("align=\"center\" style=\"word-break:break-all;word-wrap:break-word\"");
    html.pBeginWithAttribute(paragraph);
    html.fontBeginWithAttribute(QStringLiteral("style=\"%1;font-size:40px;color:#4D4D4D;\"").arg(font));
    html.writeShowString(HtmlBase::escape(title));
    html.fontEnd();
    html.pEnd();
    html.pBeginWithAttribute(paragraph);
    html.fontBeginWithAttribute(QStringLiteral("style=\"%1;font-size:20px;color:#4D4D4D;\"").arg(font));
    html.writeShowString(HtmlBase::escape(NSLocalizedString(QStringLiteral("Please press \"Ctrl\" + \"F\" to search."))));
    html.fontEnd();
    html.pEnd();

    QString userImage = html.copyAttachmentPath(QStringLiteral(":/Images/ChatExport/user.png"), kUserImage, mediaFolder);
    userImage = userImage.isEmpty() ? kUserImage : QFileInfo(userImage).fileName();
    ExportPath media(mediaFolder);
    const QString br = QStringLiteral("<br />");

    for (const IOSBaseItemPtr &item : contacts) {
        const auto c = asContact(item);
        if (c) {
            ContactPage page(html, c->isDeleted() != 0);
            html.tableBeginWithAttribute(QStringLiteral(
                "align=\"center\" cellspacing=0 style=\"%1;font-size:14px;color:#4D4D4D; table-layout:fixed; "
                "word-break:break-all;word-break:break-word; border-left:rgb(255,255,255) 1px groove; "
                "border-top:rgb(255,255,255) 1px groove;\"")
                                             .arg(font));
            // Each contact's picture gets a file of its own in the media folder.
            QString photo = userImage;
            const QImage image = c->image();
            if (!image.isNull()) {
                const QString name = ExportPath::safeFileName(c->displayName(), QStringLiteral("contact"), 180)
                    + QStringLiteral(".png");
                const QString target = media.reserve(name, ExportPath::Naming::NumberedSuffix);
                QByteArray png;
                QBuffer buffer(&png);
                QString error;
                if (buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG")
                    && writeAtomically(target, png, &error)) {
                    photo = QFileInfo(target).fileName();
                } else {
                    log(QStringLiteral("contact picture not written:%1").arg(target));
                    if (!target.isEmpty())
                        media.release(target);
                }
            }
            html.trBeginWithAttribute(QStringLiteral("align=\"center\""));
            html.thBeginWithAttribute(
                QStringLiteral("bgcolor=\"#D9EAF7\" width=\"130\" height=\"100\" class=\"myimg\" ") + kCellStyle);
            html.imgWithAttribute(QStringLiteral("src=\"") + mediaRef(photo) + QStringLiteral("\" alt=\"\""));
            html.thEnd();
            html.thBeginWithAttribute(QStringLiteral("bgcolor=\"#D9EAF7\" width=\"460\" height=\"100\" ") + kCellStyle);
            html.fontBeginWithAttribute(page.color());
            const auto E = [](const QString &text) { return HtmlBase::escape(text); };
            const QString nameBlock = E(joinParts({c->prefix(), c->last(), c->first(), c->middle(), c->suffix()})) + br
                + E(joinParts({c->phoneticLast(), c->phoneticFirst(), c->phoneticMiddle()})) + br
                + E(joinParts({c->pronunciationLast(), c->pronunciationFirst()})) + br + E(c->nickName()) + br
                + E(c->jopTitle()) + QStringLiteral(" - ") + E(c->department()) + br + E(c->organization());
            html.writeShowString(nameBlock);
            html.fontEnd();
            html.thEnd();
            html.trEnd();

            if (!c->maidenName().isEmpty())
                page.row(E(NSLocalizedString(QStringLiteral("MaidenName"))), E(c->maidenName()));
            for (const IOSContactPhoneInfo &info : c->phoneInfos()) {
                if (!info.phoneNumber().isEmpty())
                    page.row(entryLabel(info.title(), 0), E(info.phoneNumber()));
            }
            for (const IOSContactEmailInfo &info : c->emailInfos()) {
                if (!info.email().isEmpty())
                    page.row(entryLabel(info.title(), 1), E(info.email()));
            }
            for (const IOSContactUrlInfo &info : c->urlInfos()) {
                if (!info.url().isEmpty()) {
                    const QString url = withScheme(info.url());
                    page.linkRow(entryLabel(info.title(), 2), url, url);
                }
            }
            if (!c->displayBirthday().isEmpty())
                page.row(E(NSLocalizedString(QStringLiteral("Birthday"))), E(c->displayBirthday()));
            if (!c->alt_birthday().isEmpty()) {
                QString label;
                switch (c->birthdayType()) {
                case 3: label = NSLocalizedString(QStringLiteral("Chinese Birthday")); break;
                case 2: label = NSLocalizedString(QStringLiteral("Islamic Birthday")); break;
                case 1: label = NSLocalizedString(QStringLiteral("Hebrew Birthday")); break;
                default: break;
                }
                page.row(E(label), E(c->alt_birthday()));
            }
            for (const IOSContactDateInfo &info : c->dateInfos()) {
                if (!info.displayDate().isEmpty())
                    page.row(entryLabel(info.title(), 5), E(info.displayDate()));
            }
            for (const IOSContactRelateNameInfo &info : c->relateNameInfos()) {
                if (!info.relateName().isEmpty())
                    page.row(entryLabel(info.title(), 6), E(info.relateName()));
            }
            for (const IOSContactIMInfo &info : c->imInfos()) {
                if (!info.username().isEmpty())
                    page.row(entryLabel(info.service(), 8), E(info.username()));
            }
            for (const IOSContactSocialInfo &info : c->socialInfos()) {
                if (!info.username().isEmpty())
                    page.linkRow(entryLabel(info.service(), 7), withScheme(info.url()), info.username());
            }
            for (const IOSContactAddressInfo &info : c->addressInfos()) {
                page.row(entryLabel(info.title(), 3),
                         E(info.country()) + br + E(info.state()) + br + E(info.city()) + QLatin1Char(' ')
                             + E(info.subLocality()) + br + E(info.street()) + br + E(info.zip()));
            }
            if (!c->note().isEmpty()) {
                QString note = E(c->note());
                note.replace(QStringLiteral("\r\n"), br);
                note.replace(QLatin1Char('\n'), br);
                note.replace(QLatin1Char('\r'), br);
                page.row(E(NSLocalizedString(QStringLiteral("Contact Note"))), note);
            }
            html.tableEnd();
            html.pBeginWithAttribute(QString());
            html.pEnd();
            html.pBeginWithAttribute(QString());
            html.pEnd();
        }
        if (reportProgress(progressHandler))
            break;
    }
    html.htmlEnd();
    if (!html.writeToFile()) {
        log(QStringLiteral("contact export faild!"));
        return ExportNothing;
    }
    return ExportAll;
}
