/*
 * Searches, sorts and exports contacts. The search tests the display name, then the single fields,
 * then the lists of phones, addresses and the like, and stops at the first hit. The export takes
 * the selection once and passes it to one format writer or to all three in a row, joining their
 * results into a single answer. Formatting itself is left to the writers, to which the static text
 * helpers also forward.
 */
#include "IOSContactModel.h"

#include "private/ContactCsvWriter.h"
#include "private/ContactFormat.h"
#include "private/ContactPageWriter.h"
#include "private/ContactVCardWriter.h"

#include "Foundation/Localizable.h"

#include <QCollator>

#include <algorithm>
#include <vector>

using ContactFormat::asContact;

IOSContactModel::IOSContactModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{ }

qint64 IOSContactModel::totalSize() const
{
    // Counted for the export of all three formats: 5 selected contacts give 15 units, five from
    // each writer.
    return 3 * selectedItems().size();
}

// ---------------------------------------------------------------------------
// Search and order
// ---------------------------------------------------------------------------

bool IOSContactModel::_contactPhone(const QList<IOSContactPhoneInfo> &infos, const QString &text)
{
    for (const IOSContactPhoneInfo &info : infos) {
        // Spaces are taken out of a copy of the stored number, so "555 01 23" is compared as
        // "5550123" and is found by digits typed without a break. Other separators, such as
        // dashes, stay in.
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
    // The parts are tested one by one and never joined, so a text has to lie within a single part
    // to match.
    return std::any_of(infos.begin(), infos.end(), [&](const IOSContactAddressInfo &info) {
        return matchText(info.title(), text) || matchText(info.country(), text)
            || matchText(info.countryCode(), text) || matchText(info.state(), text)
            || matchText(info.city(), text) || matchText(info.subLocality(), text)
            || matchText(info.street(), text) || matchText(info.zip(), text);
    });
}

bool IOSContactModel::_contactDate(const QList<IOSContactDateInfo> &infos, const QString &text)
{
    // The comparison uses the date as it is displayed, so a search has to follow that form.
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
        return matchText(info.title(), text) || matchText(info.service(), text)
            || matchText(info.username(), text) || matchText(info.url(), text);
    });
}

bool IOSContactModel::_contactIM(const QList<IOSContactIMInfo> &infos, const QString &text)
{
    return std::any_of(infos.begin(), infos.end(), [&](const IOSContactIMInfo &info) {
        return matchText(info.title(), text) || matchText(info.service(), text)
            || matchText(info.username(), text);
    });
}

bool IOSContactModel::_contact(const IOSContactItem &c, const QString &text) const
{
    if (text.isEmpty())
        return true;
    // A contact without a display name is searched as the localized "Unknown".
    const QString name = c.displayName().isEmpty() ? NSLocalizedString(QStringLiteral("Unknown"))
                                                   : NSLocalizedString(c.displayName());
    if (matchText(name, text))
        return true;
    // The list is built before the loop, so these getters run even when the first field already
    // matches.
    for (const QString &field : {c.displayBirthday(), c.prefix(), c.suffix(), c.nickName(), c.first(),
             c.middle(), c.last(), c.organization(), c.department(), c.jopTitle(), c.note()}) {
        if (matchText(field, text))
            return true;
    }
    // The list fields come after the single ones, and the chain ends at the first hit, so the
    // longer walks are made only when nothing matched before.
    return _contactIM(c.imInfos(), text) || _contactUrl(c.urlInfos(), text)
        || _contactDate(c.dateInfos(), text) || _contactEmail(c.emailInfos(), text)
        || _contactPhone(c.phoneInfos(), text) || _contactSocial(c.socialInfos(), text)
        || _contactAddress(c.addressInfos(), text) || _contactRelateName(c.relateNameInfos(), text);
}

void IOSContactModel::searchWithCondition(
    const SearchCondition &condition, const std::function<void()> &completion)
{
    const QString text = condition.text();
    IOSItemList found;
    for (const IOSBaseItemPtr &item : items()) {
        const auto contact = asContact(item);
        // The null check has to stand first because the contact is dereferenced at the end of the
        // condition. It also drops items that are not contacts, even when the text is empty.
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
    // Each name's collation key is made once; comparing keys is far cheaper
    // than collating two names at every step of the sort (long lists).
    struct Keyed
    {
        // A key can be compared only with keys of the same collator, which is why one collator
        // serves the whole list.
        QCollatorSortKey key;
        IOSBaseItemPtr item;
    };
    std::vector<Keyed> named;
    named.reserve(size_t(items.size()));
    // Items without a display name, or that are not contacts, are held apart, since an empty name
    // would otherwise sort to the front.
    IOSItemList nameless;
    for (const IOSBaseItemPtr &item : items) {
        const auto contact = asContact(item);
        const QString name = contact ? contact->displayName() : QString();
        if (name.isEmpty())
            nameless.append(item);
        else
            named.push_back({collator.sortKey(name), item});
    }
    // The sort is stable, so contacts of equal name keep the order they came in. Given Bob, a
    // nameless contact, Ann and a second Bob, the result is Ann, the first Bob, the second Bob and
    // then the nameless one.
    std::stable_sort(
        named.begin(), named.end(), [](const Keyed &a, const Keyed &b) { return a.key.compare(b.key) < 0; });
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
    // Taken once, so that the three writers work on the same contacts in the same order.
    const IOSItemList contacts = selectedItems();
    // This stays the answer for a type that the switch does not list; no file is written then.
    qint64 result = ExportNothing;
    switch (type) {
    case 0:
        result = _recvToCSV(path, contacts, progressHandler);
        break;
    case 1:
        result = _recvToHtml(path, contacts, progressHandler);
        break;
    case 255: {
        // After a cancel the later formats are not begun.
        bool cancelled = false;
        // Passes progress on and remembers a cancel, which the steps after the running writer need
        // to know. Once cancelled is set, the caller's handler is not called again, and an empty
        // handler never cancels. Both captures are references, so this function must not be kept
        // beyond the call.
        const ProgressHandler watched = [&cancelled, &progressHandler](qint64 amount, qint64 total) {
            cancelled = cancelled || (progressHandler && progressHandler(amount, total));
            return cancelled;
        };
        const qint64 html = _recvToHtml(path, contacts, watched);
        // A format skipped after a cancel counts as ExportNothing, which keeps the joined result
        // from becoming ExportAll.
        const qint64 vcf = cancelled ? ExportNothing : _recvToVCF(path, contacts, watched);
        const qint64 csv = cancelled ? ExportNothing : _recvToCSV(path, contacts, watched);
        // Results of 2, 2 and 2 give 2, and 0, 0 and 0 give 0. Any mix gives 1, such as 2, 1 and 0
        // when the cancel comes during the vCard step.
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

// ---------------------------------------------------------------------------
// The format writers (private/Contact*Writer)
// ---------------------------------------------------------------------------

qint64 IOSContactModel::_recvToHtml(
    const QString &path, const IOSItemList &contacts, const ProgressHandler &progressHandler)
{
    return ContactPageWriter::write(path, contacts, progressHandler);
}

qint64 IOSContactModel::_recvToCSV(
    const QString &path, const IOSItemList &contacts, const ProgressHandler &progressHandler)
{
    return ContactCsvWriter::write(path, contacts, progressHandler);
}

qint64 IOSContactModel::_recvToVCF(
    const QString &path, const IOSItemList &contacts, const ProgressHandler &progressHandler)
{
    return ContactVCardWriter::write(path, contacts, progressHandler);
}

// The static helpers from here on pass straight through to the writers, so a rule for folding,
// escaping or dates is changed there and not here.
QString IOSContactModel::vCardText(const IOSContactItem &contact, const QDateTime &revision)
{
    return ContactVCardWriter::cardText(contact, revision);
}

QString IOSContactModel::vCardEscape(const QString &text)
{
    return ContactVCardWriter::escape(text);
}

QString IOSContactModel::vCardFold(const QString &line)
{
    return ContactVCardWriter::fold(line);
}

QString IOSContactModel::showDateToCsvDate(const QString &date)
{
    // "03-25-2021 08:30:00" comes out as "03/25/2021"; the time is dropped.
    return ContactCsvWriter::csvDate(date);
}

QString IOSContactModel::showDateToVCardDate(const QString &date)
{
    // The same input comes out as "2021-03-25" here, with the year in front.
    return ContactVCardWriter::cardDate(date);
}
