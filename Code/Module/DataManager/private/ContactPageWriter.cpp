/*
 * Builds one HTML page that holds a table per contact, and stores the contacts' pictures as PNG
 * files in a media folder. write sets up the page and then loops: pictureFile settles the image
 * name, writeHead opens the table, writeEntries fills it through ContactPage, and write closes it
 * again. The markup of the whole run gathers in one HtmlBase, while picture files are written
 * during the loop. Text has to be escaped before it reaches ContactPage::row, which passes it on
 * as markup.
 */
#include "ContactPageWriter.h"

#include "ContactFormat.h"
#include "ContactLabels.h"
#include "ExportFile.h"
#include "ExportPath.h"
#include "HtmlBase.h"

#include "Foundation/Localizable.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>

using namespace ContactFormat;

namespace {

const QString kUserImage = QStringLiteral("user.png");
const QString kBreak = QStringLiteral("<br />");

const QString kCellStyle = QStringLiteral("style=\"font-size:12px;border-bottom:rgb(255,255,255) 1px groove; "
                                          "border-right:rgb(255,255,255) 1px groove;\"");

// Writes the two-cell rows of one contact's table. The text colour is fixed at construction from
// the contact's deleted state, so write makes a new object for each contact. It keeps only a
// reference to the HtmlBase, which must outlive it.
class ContactPage
{
public:
    ContactPage(HtmlBase &html, bool deleted)
        : m_html(html)
        , m_color(HtmlBase::rowColour(deleted, HtmlBase::RowPalette::Person))
    { }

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
        // An empty answer means the address cannot serve as a link; the shown text then still
        // appears as an ordinary row, so the entry is not lost.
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
    // Writes the label cell and leaves the value cell open for the caller, so each call needs a
    // matching end() after the value.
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
        // Closes what begin left open, the value cell first and then the row.
        m_html.thEnd();
        m_html.trEnd();
    }

    HtmlBase &m_html;
    QString m_color;
};

// The label shown for an entry: the kind's display text of its stored label;
// an entry without a label shows the kind's "other" label, as in the vCard
// and CSV files.
QString entryLabel(const QString &title, ContactLabels::ContactLabelType kind)
{
    // The plain word goes through the same conversion as a stored label, so the kind decides how
    // "other" reads for a phone, an address and so on.
    const QString stored = isUnlabelled(title) ? QStringLiteral("Other") : title;
    return HtmlBase::escape(ContactLabels::convertContactLocalizedStrWithOrgLable(stored, kind));
}

QString withScheme(const QString &url)
{
    // A bare host name used as a link target would be resolved relative to the page's own folder,
    // hence the scheme in front.
    return url.contains(QLatin1String("http")) ? url : QStringLiteral("http://") + url;
}

QString E(const QString &text)
{
    return HtmlBase::escape(text);
}

// The non-empty lines, escaped, joined by line breaks.
QString lines(const QStringList &texts)
{
    QStringList kept;
    for (const QString &text : texts) {
        if (!text.isEmpty())
            kept << E(text);
    }
    return kept.join(kBreak);
}

// The name block in the card's reading order: name, phonetic name,
// pronunciation, nickname, job title and department, organisation.
QString nameBlock(const IOSContactItem &c)
{
    // The dash is added only between two present parts: "Engineer" and "Sales" give "Engineer -
    // Sales", either one alone stands without a dash, and two empty ones give an empty line that
    // lines() drops.
    QString job = c.jopTitle();
    if (!job.isEmpty() && !c.department().isEmpty())
        job += QStringLiteral(" - ");
    job += c.department();
    // For a company card cardName already answers the organisation, so it is left out at the end;
    // otherwise it would appear twice.
    return lines({cardName(c), joinParts({c.phoneticFirst(), c.phoneticMiddle(), c.phoneticLast()}),
        joinParts({c.pronunciationFirst(), c.pronunciationLast()}), c.nickName(), job,
        isCompanyCard(c) ? QString() : c.organization()});
}

// An address as its card reads: street, district, city with region and
// postal code, country.
QString addressBlock(const IOSContactAddressInfo &info)
{
    return lines({info.street(), info.subLocality(), joinParts({info.city(), info.state(), info.zip()}),
        info.country()});
}

// The contact's picture as a file of its own in the media folder; the
// placeholder's name when it has none or it cannot be written.
QString pictureFile(ExportPath &media, const IOSContactItem &c, const QString &placeholder)
{
    const QImage image = c.image();
    if (image.isNull())
        return placeholder;
    const QString name
        = ExportPath::safeFileName(c.displayName(), QStringLiteral("contact"), 180) + QStringLiteral(".png");
    // Reserving the name keeps two contacts with the same display name from sharing a file. The
    // final name can carry a number, which is why the function returns the file name of target and
    // not name.
    const QString target = media.reserve(name, ExportPath::Naming::NumberedSuffix);
    QByteArray png;
    QBuffer buffer(&png);
    QString error;
    // The picture is encoded in memory first, so a failed encoding never creates a file. An empty
    // target is refused by writeNewFile and ends at the placeholder as well.
    if (buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG")
        && writeNewFile(ExportFile::pageRoot(media.folder()), target, png, &error))
        return QFileInfo(target).fileName();
    log(QStringLiteral("contact picture not written:%1").arg(target));
    // A name that was reserved but holds no file is given back; an empty target means there was no
    // reservation to undo.
    if (!target.isEmpty())
        media.release(target);
    return placeholder;
}

void writeHead(HtmlBase &html, ContactPage &page, const IOSContactItem &c, const QString &picture)
{
    // The table opened here stays open for the rows of writeEntries; write ends it after them.
    html.tableBeginWithAttribute(QStringLiteral(
        "align=\"center\" cellspacing=0 style=\"font-family:Arial;;font-size:14px;color:#4D4D4D; "
        "table-layout:fixed; word-break:break-all;word-break:break-word; border-left:rgb(255,255,255) 1px "
        "groove; "
        "border-top:rgb(255,255,255) 1px groove;\""));
    html.trBeginWithAttribute(QStringLiteral("align=\"center\""));
    html.thBeginWithAttribute(
        QStringLiteral("bgcolor=\"#D9EAF7\" width=\"130\" height=\"100\" class=\"myimg\" ") + kCellStyle);
    html.imgWithAttribute(
        QStringLiteral("src=\"") + HtmlBase::mediaReference(picture) + QStringLiteral("\" alt=\"\""));
    html.thEnd();
    html.thBeginWithAttribute(
        QStringLiteral("bgcolor=\"#D9EAF7\" width=\"460\" height=\"100\" ") + kCellStyle);
    html.fontBeginWithAttribute(page.color());
    html.writeShowString(nameBlock(c));
    html.fontEnd();
    html.thEnd();
    html.trEnd();
}

QString altBirthdayLabel(qint64 birthdayType)
{
    // The codes have to stay in step with calendarScale in the vCard writer, where 1, 2 and 3 mean
    // the same calendars. Any other code gives an empty label, and the row still shows the date.
    switch (birthdayType) {
    case 3:
        return NSLocalizedString(QStringLiteral("Chinese Birthday"));
    case 2:
        return NSLocalizedString(QStringLiteral("Islamic Birthday"));
    case 1:
        return NSLocalizedString(QStringLiteral("Hebrew Birthday"));
    default:
        return QString();
    }
}

// The order of the blocks is the order of the rows on the page. The number handed to entryLabel
// must fit the kind of entry, since it picks the set of label texts: 0 phone, 1 mail, 2 web
// address, 3 postal address, 5 date, 6 related name, 7 social profile, 8 messaging.
void writeEntries(ContactPage &page, const IOSContactItem &c)
{
    if (!c.maidenName().isEmpty())
        page.row(E(NSLocalizedString(QStringLiteral("MaidenName"))), E(c.maidenName()));
    for (const IOSContactPhoneInfo &info : c.phoneInfos()) {
        if (!info.phoneNumber().isEmpty())
            page.row(entryLabel(info.title(), 0), E(info.phoneNumber()));
    }
    for (const IOSContactEmailInfo &info : c.emailInfos()) {
        if (!info.email().isEmpty())
            page.row(entryLabel(info.title(), 1), E(info.email()));
    }
    for (const IOSContactUrlInfo &info : c.urlInfos()) {
        if (!info.url().isEmpty()) {
            // The completed address serves as both target and shown text, so the reader sees
            // exactly what the link opens.
            const QString url = withScheme(info.url());
            page.linkRow(entryLabel(info.title(), 2), url, url);
        }
    }
    if (!c.displayBirthday().isEmpty())
        page.row(E(NSLocalizedString(QStringLiteral("Birthday"))), E(c.displayBirthday()));
    if (!c.alt_birthday().isEmpty())
        page.row(E(altBirthdayLabel(c.birthdayType())), E(c.alt_birthday()));
    for (const IOSContactDateInfo &info : c.dateInfos()) {
        if (!info.displayDate().isEmpty())
            page.row(entryLabel(info.title(), 5), E(info.displayDate()));
    }
    for (const IOSContactRelateNameInfo &info : c.relateNameInfos()) {
        if (!info.relateName().isEmpty())
            page.row(entryLabel(info.title(), 6), E(info.relateName()));
    }
    // Messaging entries, like the social profiles below, are labelled by their service instead of
    // a title.
    for (const IOSContactIMInfo &info : c.imInfos()) {
        if (!info.username().isEmpty())
            page.row(entryLabel(info.service(), 8), E(info.username()));
    }
    for (const IOSContactSocialInfo &info : c.socialInfos()) {
        // Here the link and its text differ: the user name is shown and the profile address is the
        // target.
        if (!info.username().isEmpty())
            page.linkRow(entryLabel(info.service(), 7), withScheme(info.url()), info.username());
    }
    for (const IOSContactAddressInfo &info : c.addressInfos())
        page.row(entryLabel(info.title(), 3), addressBlock(info));
    if (!c.note().isEmpty()) {
        // A note can run over several lines, so it is escaped with its line breaks kept, unlike
        // the values above.
        page.row(E(NSLocalizedString(QStringLiteral("Contact Note"))), HtmlBase::escapeWithBreaks(c.note()));
    }
}

} // namespace

// The result depends on the page alone: an empty list or a page that cannot be written gives
// ExportNothing, a cancelled run ExportPart, and a picture that fails only costs its contact the
// placeholder. After a cancel the page is still completed and written with the contacts handled so
// far.
qint64 ContactPageWriter::write(const QString &path, const IOSItemList &contacts,
    const IOSDataOperation::ProgressHandler &progressHandler)
{
    if (contacts.isEmpty())
        return IOSDataOperation::ExportNothing;
    const QString title = NSLocalizedString(QStringLiteral("Contacts"));
    const QString htmlFolder = path + QLatin1Char('/') + contactsTitle() + QStringLiteral("/HTML");
    const QString mediaFolder = htmlFolder + QStringLiteral("/media");
    HtmlBase html;
    // This comes before the copy and the pictures below, which are placed in the media folder.
    html.creatDirWithPath(mediaFolder, htmlFolder + QStringLiteral("/Contact.html"));
    html.writePageTop(title,
        QStringLiteral("align=\"center\" style=\"word-break:break-all;word-wrap:break-word\""),
        QStringLiteral(".myimg img{max-width:100%; max-height:100%}"));

    QString userImage
        = html.copyAttachmentPath(QStringLiteral(":/Images/ChatExport/user.png"), kUserImage, mediaFolder);
    // The page refers to the placeholder by the name the copy reports; the fixed name steps in
    // when the copy answers with nothing.
    userImage = userImage.isEmpty() ? kUserImage : QFileInfo(userImage).fileName();
    // One object serves the whole loop, so names reserved for earlier contacts are taken into
    // account for later ones.
    ExportPath media(mediaFolder);

    bool cancelled = false;
    for (const IOSBaseItemPtr &item : contacts) {
        if (const auto c = asContact(item)) {
            ContactPage page(html, c->isDeleted() != 0);
            writeHead(html, page, *c, pictureFile(media, *c, userImage));
            writeEntries(page, *c);
            html.tableEnd();
            html.pBeginWithAttribute(QString());
            html.pEnd();
            html.pBeginWithAttribute(QString());
            html.pEnd();
        }
        // Asked after the table is closed, so a cancel never cuts a contact in half. An item that
        // is not a contact writes nothing but still counts as handled.
        if (reportProgress(progressHandler)) {
            cancelled = true;
            break;
        }
    }
    html.htmlEnd();
    if (!html.writeToFile()) {
        log(QStringLiteral("contact export faild!"));
        return IOSDataOperation::ExportNothing;
    }
    return cancelled ? IOSDataOperation::ExportPart : IOSDataOperation::ExportAll;
}
