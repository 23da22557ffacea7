#pragma once

#include "IOSBaseModel.h"
#include "IOSDataOperation.h"

#include "Sifterkit/IOSContactItem.h"

#include <QDateTime>

// The contacts of a scan: ordered by display name, searched over every text
// of a contact, exported as one HTML page with the contacts' pictures, one
// vCard 3.0 file per contact and one CSV file for all of them.
//
// Export types: 0 the CSV file, 1 the HTML page, 255 all three formats (HTML,
// then vCard, then CSV). Every writer reports (1, 0) after each contact, so
// the export of all formats reports three units per contact (totalSize).
class IOSContactModel : public IOSBaseModel, public IOSDataOperation
{
    Q_OBJECT
public:
    explicit IOSContactModel(IOSDataType type = IOSDataTypeContact, QObject *parent = nullptr);

    // 3 x the number of selected contacts.
    qint64 totalSize() const override;
    void exportToLocal(const QString &path, quint64 type, const ProgressHandler &progressHandler,
        const CompletionHandler &completionHandler) override;
    // State filter and text test over every field; synchronous.
    void searchWithCondition(
        const SearchCondition &condition, const std::function<void()> &completion) override;
    // Ascending by display name in the locale's collation; contacts without a
    // display name come last, in the order given.
    IOSItemList sortItems(const IOSItemList &items) const override;

    // Text test of one contact; an empty text matches every contact.
    bool _contact(const IOSContactItem &contact, const QString &text) const;
    static bool _contactPhone(const QList<IOSContactPhoneInfo> &infos, const QString &text);
    static bool _contactEmail(const QList<IOSContactEmailInfo> &infos, const QString &text);
    static bool _contactUrl(const QList<IOSContactUrlInfo> &infos, const QString &text);
    static bool _contactAddress(const QList<IOSContactAddressInfo> &infos, const QString &text);
    static bool _contactDate(const QList<IOSContactDateInfo> &infos, const QString &text);
    static bool _contactRelateName(const QList<IOSContactRelateNameInfo> &infos, const QString &text);
    static bool _contactSocial(const QList<IOSContactSocialInfo> &infos, const QString &text);
    static bool _contactIM(const QList<IOSContactIMInfo> &infos, const QString &text);

    // The writers (private/Contact*Writer): each takes the export folder and
    // the contacts in order and answers 0 nothing written, 1 part (also after
    // a cancel), 2 all.
    qint64 _recvToHtml(
        const QString &path, const IOSItemList &contacts, const ProgressHandler &progressHandler);
    qint64 _recvToCSV(
        const QString &path, const IOSItemList &contacts, const ProgressHandler &progressHandler);
    qint64 _recvToVCF(
        const QString &path, const IOSItemList &contacts, const ProgressHandler &progressHandler);

    // The text of one vCard 3.0 card: lines separated by LF, folded at 75
    // octets, values escaped, no empty property; revision is written in UTC.
    static QString vCardText(const IOSContactItem &contact, const QDateTime &revision);
    // One text value escaped for a vCard line (backslash, comma, semicolon,
    // line breaks).
    static QString vCardEscape(const QString &text);
    // Unfolded lines cut into lines of at most 75 UTF-8 octets, never inside a
    // character; continuation lines start with one space.
    static QString vCardFold(const QString &line);
    // "MM-dd-yyyy HH:mm:ss" as "MM/dd/yyyy"; empty when it does not read.
    static QString showDateToCsvDate(const QString &date);
    // "MM-dd-yyyy HH:mm:ss" as "yyyy-MM-dd"; empty when it does not read.
    static QString showDateToVCardDate(const QString &date);
};
