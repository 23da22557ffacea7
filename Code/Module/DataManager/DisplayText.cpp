/*
 * Turns scanned values and chat notices into the text shown to the user. The value functions first
 * reject anything that is not a string, then two of them pass the rest through cleanedDisplayText,
 * which strips format characters and swaps a few internal names for readable ones. noticeText
 * works apart from these: it looks up the notice's localized pattern and picks the arguments by
 * message class and notice type.
 */
#include "DisplayText.h"

#include "Sifterkit/IOSBaseSingleItem.h"
#include "Sifterkit/IOSViberSingleItem.h"
#include "Sifterkit/IOSWhatsappSingleItem.h"
#include "Foundation/Localizable.h"
#include "Foundation/ObjCFormat.h"

namespace {

bool isText(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QString;
}

QString cleanedDisplayText(QString text)
{
    if (text == QLatin1String("Unknown"))
        text = NSLocalizedString(QStringLiteral("Unknown"));
    // Stripped before the comparisons below, so "Root" with an invisible mark inside still becomes
    // "/". The "Unknown" test above sees the raw text and needs an exact match.
    text = DisplayText::filtrationStr(text);
    if (text == QLatin1String("Root"))
        return QStringLiteral("/");
    if (text == QLatin1String("com.apple.ReadingList"))
        return NSLocalizedString(QStringLiteral("ReadingList"));
    if (text == QLatin1String("BookmarksBar"))
        return NSLocalizedString(QStringLiteral("Favorites"));
    return text;
}

} // namespace

QString DisplayText::returnNotNullString(const QVariant &value)
{
    if (!isText(value))
        return QString();
    const QString text = value.toString();
    if (text == QLatin1String("Unknown"))
        return NSLocalizedString(QStringLiteral("Unknown"));
    return text;
}

// Only the key "title" gets a substitute for a missing value; under other keys a non-text or empty
// value stays empty.
QString DisplayText::returnNotNullString(const QVariant &value, const QString &key)
{
    const bool isTitle = key == QLatin1String("title");
    QString text;
    if (!isText(value) || value.toString().isEmpty()) {
        if (!isTitle)
            return QString();
        text = QStringLiteral("Unknown");
    } else {
        text = value.toString();
    }
    // A title of nothing but spaces counts as missing: "   " has 3 spaces and size 3. Other white
    // space, such as a tab, does not count.
    if (isTitle && !text.isEmpty() && text.count(QLatin1Char(' ')) == text.size())
        text = QStringLiteral("Unknown");
    return cleanedDisplayText(text);
}

QString DisplayText::returnNotNullFilteredString(const QVariant &value)
{
    if (!isText(value) || value.toString().isEmpty())
        return QString();
    return cleanedDisplayText(value.toString());
}

QString DisplayText::filtrationStr(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        const QChar c = *it;
        // A pair is judged as one code point, because its halves alone have the category of
        // surrogates and would never match Cf. A lone half falls through to the test below and is
        // kept.
        if (c.isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, *(it + 1));
            if (QChar::category(code) != QChar::Other_Format) {
                out.append(c);
                out.append(*(it + 1));
            }
            // Skips the low half, whether the pair was kept or dropped.
            ++it;
            continue;
        }
        if (c.category() != QChar::Other_Format)
            out.append(c);
    }
    return out;
}

QString DisplayText::noticeText(const IOSBaseSingleItem &message)
{
    const QString key = message.strNotice();
    const QString base = key.isEmpty() ? QString() : NSLocalizedString(key);
    // The class decides how the type number is read: 20 takes two arguments in both classes, but
    // 25 is filled in for WhatsApp only.
    if (const auto *whatsapp = dynamic_cast<const IOSWhatsappSingleItem *>(&message)) {
        // Who did it: the member named, the user for their own events, and
        // a member unnamed when the store does not say.
        const QString who = !message.from().isEmpty() ? message.from()
            : message.isReceived()                    ? NSLocalizedString(QStringLiteral("A member"))
                                                      : NSLocalizedString(QStringLiteral("You"));
        switch (whatsapp->noticeType()) {
        case 20:
        case 32:
            return formatObjC(base, {who, message.text()});
        case 21:
        case 22:
        case 23:
        case 24:
        case 26:
        case 29:
            return formatObjC(base, {who});
        case 25:
            // The member acted upon comes first here; without one the text falls back to who.
            return formatObjC(base, {message.to().isEmpty() ? who : message.to(), message.text()});
        default:
            return base;
        }
    }
    if (const auto *viber = dynamic_cast<const IOSViberSingleItem *>(&message)) {
        switch (viber->noticeType()) {
        case 20:
            // The sender field is itself looked up as a localization key for this type, unlike in
            // the cases below.
            return formatObjC(base, {NSLocalizedString(message.from()), message.text()});
        case 21:
        case 23:
        case 26:
        case 29:
            return formatObjC(base, {message.from()});
        default:
            return base;
        }
    }
    return base;
}
