/*
 * Builds contacts, their labelled sub-records and small PNG pictures in memory, so that a test
 * states only the fields it cares about. The builders of phones, e-mails and the other entries
 * start from labelled(), which fills the two label fields, and then add their own values. Their
 * results go into a contact's setters, and list() turns the finished contacts into the item list
 * that the model's writers take.
 */
#pragma once

#include "Sifterkit/IOSContactItem.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <memory>

// Small builders of contact records for the tests.
namespace ContactFixture {

// Only the names and the selection are set here, the selection as 1 or 0. The shared pointer lets
// a test keep the contact after the export and compare the file with it.
inline std::shared_ptr<IOSContactItem> contact(const QString &displayName, const QString &first = QString(),
    const QString &last = QString(), bool selected = true)
{
    auto c = std::make_shared<IOSContactItem>();
    c->setDisplayName(displayName);
    c->setFirst(first);
    c->setLast(last);
    c->setSelected(selected ? 1 : 0);
    return c;
}

// Info appears only as the return type and cannot be deduced, so callers name it:
// labelled<IOSContactPhoneInfo>(...). It needs a default constructor and both label setters.
template <typename Info> Info labelled(const QString &title, const QString &orgLabel)
{
    Info info;
    info.setTitle(title);
    info.setOrgLabel(orgLabel);
    return info;
}

inline IOSContactPhoneInfo phone(const QString &number, const QString &title = QStringLiteral("Mobile"),
    const QString &orgLabel = QStringLiteral("_$!<Mobile>!$_"))
{
    auto info = labelled<IOSContactPhoneInfo>(title, orgLabel);
    info.setPhoneNumber(number);
    return info;
}

inline IOSContactEmailInfo email(const QString &address, const QString &title = QStringLiteral("Home"),
    const QString &orgLabel = QStringLiteral("_$!<Home>!$_"))
{
    auto info = labelled<IOSContactEmailInfo>(title, orgLabel);
    info.setEmail(address);
    return info;
}

inline IOSContactUrlInfo url(const QString &address, const QString &title = QStringLiteral("HomePage"),
    const QString &orgLabel = QStringLiteral("_$!<HomePage>!$_"))
{
    auto info = labelled<IOSContactUrlInfo>(title, orgLabel);
    info.setUrl(address);
    return info;
}

// The two texts are independent and nothing checks that they agree. The tests pass stored as
// "07-04-2010 00:00:00" and shown as "July 4".
inline IOSContactDateInfo date(const QString &stored, const QString &shown,
    const QString &title = QStringLiteral("Anniversary"),
    const QString &orgLabel = QStringLiteral("_$!<Anniversary>!$_"))
{
    auto info = labelled<IOSContactDateInfo>(title, orgLabel);
    info.setDate(stored);
    info.setDisplayDate(shown);
    return info;
}

// Without orgLabel the service serves as title, label and service alike. im("My Chat", "me", "My
// Chat;x") keeps the two apart, so a test can tell which of them an export uses.
inline IOSContactIMInfo im(const QString &service, const QString &user, const QString &orgLabel = QString())
{
    auto info = labelled<IOSContactIMInfo>(service, orgLabel.isEmpty() ? service : orgLabel);
    info.setService(service);
    info.setUsername(user);
    return info;
}

inline IOSContactSocialInfo social(const QString &service, const QString &user, const QString &address)
{
    auto info = labelled<IOSContactSocialInfo>(service, service);
    info.setService(service);
    info.setUsername(user);
    info.setUrl(address);
    return info;
}

inline IOSContactRelateNameInfo relation(const QString &name, const QString &title = QStringLiteral("Mother"),
    const QString &orgLabel = QStringLiteral("_$!<Mother>!$_"))
{
    auto info = labelled<IOSContactRelateNameInfo>(title, orgLabel);
    info.setRelateName(name);
    return info;
}

inline IOSContactAddressInfo address(const QString &street, const QString &city, const QString &state,
    const QString &zip, const QString &country, const QString &title = QStringLiteral("Home"),
    const QString &orgLabel = QStringLiteral("_$!<Home>!$_"))
{
    auto info = labelled<IOSContactAddressInfo>(title, orgLabel);
    info.setStreet(street);
    info.setCity(city);
    info.setState(state);
    info.setZip(zip);
    info.setCountry(country);
    return info;
}

// A small picture of one colour, as PNG bytes.
inline QByteArray pngPicture(const QColor &color, int size = 8)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    // The buffer writes straight into bytes. PNG is lossless, so a test can compare a pixel read
    // back with the exact colour given here.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline IOSItemList list(const QList<std::shared_ptr<IOSContactItem>> &contacts)
{
    IOSItemList out;
    for (const auto &c : contacts)
        out << c;
    return out;
}

} // namespace ContactFixture
