/*
 * Holds an address book contact as one record, with its phones, addresses and other labelled
 * entries as small value classes kept in lists. The plain fields and the lists come from a single
 * X-macro list, which the class hands to its declaring macros and valueForKey uses for lookups by
 * name. The two pictures stand outside that list because they are decoded late: each is kept as
 * encoded bytes and as an image, behind handwritten accessors that take a lock. For a picture the
 * order of the setters matters, since setting the bytes discards an image set earlier.
 */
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
// Type, getter and setter of a field are written once here and expanded below; the entry classes
// that follow inherit both fields.
#define IOS_CONTACT_LABEL_FIELDS(F)                                                                          \
    F(QString, title, setTitle)                                                                              \
    F(QString, orgLabel, setOrgLabel)
    IOS_CONTACT_LABEL_FIELDS(IOS_ITEM_FIELD)
};

// A phone number; what kind of number it is stands in the inherited label, not here.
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
    // The month comes first in this form, so comparing two of these strings does not put them in
    // order of time across years.
    IOS_ITEM_FIELD(QString, date, setDate)
    IOS_ITEM_FIELD(QString, displayDate, setDisplayDate)
};

class IOSContactRelateNameInfo : public IOSContactLabelInfo
{
    IOS_ITEM_FIELD(QString, relateName, setRelateName)
};

// The username has to be read together with the service, as the same name can exist on several of
// them.
class IOSContactIMInfo : public IOSContactLabelInfo
{
    IOS_ITEM_FIELD(QString, service, setService)
    IOS_ITEM_FIELD(QString, username, setUsername)
};

// Has the same service and username pair as a messaging entry, but is a type of its own; the url
// is stored as given, not built from the other two.
class IOSContactSocialInfo : public IOSContactLabelInfo
{
    IOS_ITEM_FIELD(QString, service, setService)
    IOS_ITEM_FIELD(QString, username, setUsername)
    IOS_ITEM_FIELD(QString, url, setUrl)
};

// A postal address kept in separate parts. They are joined only when fullAddress() is called, and
// that text leaves out subLocality and countryCode, so code that needs those has to read them
// itself.
class IOSContactAddressInfo : public IOSContactLabelInfo
{
#define IOS_CONTACT_ADDRESS_FIELDS(F)                                                                        \
    F(QString, street, setStreet)                                                                            \
    F(QString, subLocality, setSubLocality)                                                                  \
    F(QString, city, setCity)                                                                                \
    F(QString, state, setState)                                                                              \
    F(QString, zip, setZip)                                                                                  \
    F(QString, country, setCountry)                                                                          \
    F(QString, countryCode, setCountryCode)
    // The access label after this line makes fullAddress() public whatever access the macro leaves
    // in force.
    IOS_CONTACT_ADDRESS_FIELDS(IOS_ITEM_FIELD)

public:
    // Street, city, state, zip and country, the non-empty ones, one per line.
    QString fullAddress() const;
};

// The fields of IOSContactItem, listed once: they declare the record and answer
// its valueForKey.
#define IOS_FIELDS_IOSContactItem(X)                                                                         \
    /* row id in its database */                                                                             \
    X(FIELD, qint64, contactId, setContactId, )                                                              \
    X(FIELD, QString, displayName, setDisplayName, )                                                         \
    X(RARE, QString, prefix, setPrefix, )                                                                    \
    X(FIELD, QString, first, setFirst, )                                                                     \
    X(RARE, QString, middle, setMiddle, )                                                                    \
    X(FIELD, QString, last, setLast, )                                                                       \
    X(RARE, QString, suffix, setSuffix, )                                                                    \
    X(RARE, QString, phoneticFirst, setPhoneticFirst, )                                                      \
    X(RARE, QString, phoneticMiddle, setPhoneticMiddle, )                                                    \
    X(RARE, QString, phoneticLast, setPhoneticLast, )                                                        \
    X(RARE, QString, pronunciationFirst, setPronunciationFirst, )                                            \
    X(RARE, QString, pronunciationLast, setPronunciationLast, )                                              \
    X(RARE, QString, nickName, setNickName, )                                                                \
    X(RARE, QString, maidenName, setMaidenName, )                                                            \
    X(FIELD, QString, organization, setOrganization, )                                                       \
    X(RARE, QString, department, setDepartment, )                                                            \
    X(RARE, QString, jopTitle, setJopTitle, )                                                                \
    X(RARE, QString, phoneticORG, setPhoneticORG, )                                                          \
    X(FIELD, QString, note, setNote, )                                                                       \
    X(RARE, QString, birthday, setBirthday, )                                                                \
    X(RARE, QString, displayBirthday, setDisplayBirthday, )                                                  \
    X(RARE, QString, alt_birthday, setAlt_birthday, )                                                        \
    X(RARE, qint64, birthdayType, setBirthdayType, )                                                         \
    X(FIELD, QDateTime, creationDate, setCreationDate, )                                                     \
    X(FIELD, QDateTime, modificationDate, setModificationDate, )                                             \
    X(LIST, QList<IOSContactPhoneInfo>, phoneInfos, setPhoneInfos, appendPhoneInfos)                         \
    X(LIST, QList<IOSContactEmailInfo>, emailInfos, setEmailInfos, appendEmailInfos)                         \
    X(RARE_LIST, QList<IOSContactUrlInfo>, urlInfos, setUrlInfos, appendUrlInfos)                            \
    X(RARE_LIST, QList<IOSContactAddressInfo>, addressInfos, setAddressInfos, appendAddressInfos)            \
    X(RARE_LIST, QList<IOSContactDateInfo>, dateInfos, setDateInfos, appendDateInfos)                        \
    X(RARE_LIST, QList<IOSContactRelateNameInfo>, relateNameInfos, setRelateNameInfos,                       \
        appendRelateNameInfos)                                                                               \
    X(RARE_LIST, QList<IOSContactSocialInfo>, socialInfos, setSocialInfos, appendSocialInfos)                \
    X(RARE_LIST, QList<IOSContactIMInfo>, imInfos, setImInfos, appendImInfos)

// A contact of the address book. `birthday` is "MM-dd-yyyy HH:mm:ss";
// `birthdayType` of `alt_birthday`: 1 Hebrew, 2 Islamic, 3 Chinese.
class IOSContactItem : public IOSBaseItem
{
public:
    IOSContactItem() = default;
    // Returns a string literal, so the pointer stays valid for the whole run and must not be
    // freed.
    const char *className() const override { return "IOSContactItem"; }
    // Covers the listed fields and also "image" and "thumb", which have handwritten branches;
    // other keys go on to IOSBaseItem. A new member outside the list needs a branch of its own to
    // be found by name.
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_DECLARE_GUARD
    IOS_ITEM_DECLARE_FIELDS(IOS_FIELDS_IOSContactItem)
    IOS_ITEM_DECLARE_RARE(IOS_FIELDS_IOSContactItem)
public:
    // Full picture; decoded from imageData on first use (null when none).
    QImage image() const;
    // Puts a ready picture in place, and image() returns it from then on without looking at the
    // bytes. imageData() is left as it was, so the two may then show different pictures.
    void setImage(const QImage &image);
    // Gives the encoded bytes as they were set; it neither starts a decode nor reflects a picture
    // given to setImage.
    QByteArray imageData() const;
    // Replaces the bytes and drops the current picture, even one given to setImage, so the next
    // image() decodes afresh. To keep both a picture and its bytes, call this first and setImage
    // after it. Empty data leaves the contact without a picture.
    void setImageData(const QByteArray &data);
    // Small picture, likewise from thumbData.
    QImage thumb() const;
    // Follows the rules of setImage. The small picture is not derived from the full one, so
    // setting either leaves the other unchanged.
    void setThumb(const QImage &image);
    QByteArray thumbData() const;
    // Clears the small picture as setImageData does the full one, so it too has to come before
    // setThumb.
    void setThumbData(const QByteArray &data);

private:
    // Mutable because the const getter fills it in on first use; the mutex keeps two threads from
    // doing so at once.
    mutable QImage m_image;
    mutable QImage m_thumb;
    // Kept after decoding, so a contact whose picture has been read holds both the bytes and the
    // image in memory.
    QByteArray m_imageData;
    QByteArray m_thumbData;
    // Tells "not tried yet" from "tried without result", as m_image is null in both cases. With
    // unreadable bytes the first image() sets this to true and returns null, and later calls
    // return null without decoding again.
    mutable bool m_imageDecoded = false;
    mutable bool m_thumbDecoded = false;
};

using IOSContactItemPtr = std::shared_ptr<IOSContactItem>;
