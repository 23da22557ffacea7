#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"
#include <QDateTime>
#include <QImage>
#include <QList>

// A labelled entry of a contact: `title` is the label key ("_$!<Home>!$_" turned
// into "Home", or a free text), `orgLabel` the label as stored on the phone.
class IOSContactLabelInfo
{
#define IOS_CONTACT_LABEL_FIELDS(F) \
    F(QString, title, setTitle) \
    F(QString, orgLabel, setOrgLabel)
    IOS_CONTACT_LABEL_FIELDS(IOS_ITEM_FIELD)
};

class IOSContactPhoneInfo : public IOSContactLabelInfo
{
    IOS_ITEM_FIELD(QString, phoneNumber, setPhoneNumber)
};

class IOSContactEmailInfo : public IOSContactLabelInfo
{
    IOS_ITEM_FIELD(QString, email, setEmail)
};

class IOSContactUrlInfo : public IOSContactLabelInfo
{
    IOS_ITEM_FIELD(QString, url, setUrl)
};

// `date` is "MM-dd-yyyy HH:mm:ss", `displayDate` the display text.
class IOSContactDateInfo : public IOSContactLabelInfo
{
    IOS_ITEM_FIELD(QString, date, setDate)
    IOS_ITEM_FIELD(QString, displayDate, setDisplayDate)
};

class IOSContactRelateNameInfo : public IOSContactLabelInfo
{
    IOS_ITEM_FIELD(QString, relateName, setRelateName)
};

class IOSContactIMInfo : public IOSContactLabelInfo
{
    IOS_ITEM_FIELD(QString, service, setService)
    IOS_ITEM_FIELD(QString, username, setUsername)
};

class IOSContactSocialInfo : public IOSContactLabelInfo
{
    IOS_ITEM_FIELD(QString, service, setService)
    IOS_ITEM_FIELD(QString, username, setUsername)
    IOS_ITEM_FIELD(QString, url, setUrl)
};

class IOSContactAddressInfo : public IOSContactLabelInfo
{
#define IOS_CONTACT_ADDRESS_FIELDS(F) \
    F(QString, street, setStreet) \
    F(QString, subLocality, setSubLocality) \
    F(QString, city, setCity) \
    F(QString, state, setState) \
    F(QString, zip, setZip) \
    F(QString, country, setCountry) \
    F(QString, countryCode, setCountryCode)
    IOS_CONTACT_ADDRESS_FIELDS(IOS_ITEM_FIELD)

public:
    // Street, city, state, zip and country, the non-empty ones, one per line.
    QString fullAddress() const;
};

// A contact of the address book. `birthday` is "MM-dd-yyyy HH:mm:ss";
// `birthdayType` of `alt_birthday`: 1 Hebrew, 2 Islamic, 3 Chinese.
class IOSContactItem : public IOSBaseItem
{
public:
    IOSContactItem() = default;
    const char *className() const override { return "IOSContactItem"; }
    QVariant valueForKey(const QString &key) const override;

    // row id in its database
    IOS_ITEM_FIELD(qint64, contactId, setContactId)
    IOS_ITEM_FIELD(QString, displayName, setDisplayName)
    IOS_ITEM_FIELD(QString, prefix, setPrefix)
    IOS_ITEM_FIELD(QString, first, setFirst)
    IOS_ITEM_FIELD(QString, middle, setMiddle)
    IOS_ITEM_FIELD(QString, last, setLast)
    IOS_ITEM_FIELD(QString, suffix, setSuffix)
    IOS_ITEM_FIELD(QString, phoneticFirst, setPhoneticFirst)
    IOS_ITEM_FIELD(QString, phoneticMiddle, setPhoneticMiddle)
    IOS_ITEM_FIELD(QString, phoneticLast, setPhoneticLast)
    IOS_ITEM_FIELD(QString, pronunciationFirst, setPronunciationFirst)
    IOS_ITEM_FIELD(QString, pronunciationLast, setPronunciationLast)
    IOS_ITEM_FIELD(QString, nickName, setNickName)
    IOS_ITEM_FIELD(QString, maidenName, setMaidenName)
    IOS_ITEM_FIELD(QString, organization, setOrganization)
    IOS_ITEM_FIELD(QString, department, setDepartment)
    IOS_ITEM_FIELD(QString, jopTitle, setJopTitle)
    IOS_ITEM_FIELD(QString, phoneticORG, setPhoneticORG)
    IOS_ITEM_FIELD(QString, note, setNote)
    IOS_ITEM_FIELD(QString, birthday, setBirthday)
    IOS_ITEM_FIELD(QString, displayBirthday, setDisplayBirthday)
    IOS_ITEM_FIELD(QString, alt_birthday, setAlt_birthday)
    IOS_ITEM_FIELD(qint64, birthdayType, setBirthdayType)
    IOS_ITEM_FIELD(QDateTime, creationDate, setCreationDate)
    IOS_ITEM_FIELD(QDateTime, modificationDate, setModificationDate)
public:
    // Full picture; decoded from imageData on first use (null when none).
    QImage image() const;
    void setImage(const QImage &image);
    QByteArray imageData() const;
    void setImageData(const QByteArray &data);
    // Small picture, likewise from thumbData.
    QImage thumb() const;
    void setThumb(const QImage &image);
    QByteArray thumbData() const;
    void setThumbData(const QByteArray &data);

private:
    mutable QImage m_image;
    mutable QImage m_thumb;
    QByteArray m_imageData;
    QByteArray m_thumbData;
    mutable bool m_imageDecoded = false;
    mutable bool m_thumbDecoded = false;

    IOS_ITEM_FIELD(QList<IOSContactPhoneInfo>, phoneInfos, setPhoneInfos)
    IOS_ITEM_FIELD(QList<IOSContactEmailInfo>, emailInfos, setEmailInfos)
    IOS_ITEM_FIELD(QList<IOSContactUrlInfo>, urlInfos, setUrlInfos)
    IOS_ITEM_FIELD(QList<IOSContactAddressInfo>, addressInfos, setAddressInfos)
    IOS_ITEM_FIELD(QList<IOSContactDateInfo>, dateInfos, setDateInfos)
    IOS_ITEM_FIELD(QList<IOSContactRelateNameInfo>, relateNameInfos, setRelateNameInfos)
    IOS_ITEM_FIELD(QList<IOSContactSocialInfo>, socialInfos, setSocialInfos)
    IOS_ITEM_FIELD(QList<IOSContactIMInfo>, imInfos, setImInfos)
};

using IOSContactItemPtr = std::shared_ptr<IOSContactItem>;
