#pragma once

#include <QString>

// The "Localizable" lookup over the string tables in Resources/Localizable
// (every "*.strings" file of the current language, then English). A missing key
// yields the key itself.
class Localizable
{
public:
    static QString string(const QString &key);
    // Language code such as "en" or "ar"; default: the system's UI language.
    static QString language();
    static void setLanguage(const QString &code);
    // Whether the current tables are the Arabic ones (their "Language" is "Ar"):
    // screens then lay out right to left.
    static bool isArabicLanguage();
    // Whether the text holds at least one Latin letter A-Z.
    static bool containsLatinLetter(const QString &text);
    // Adds or replaces one entry at run time (tests).
    static void setStringForTesting(const QString &key, const QString &value);
};

// Short form used across the code.
inline QString NSLocalizedString(const QString &key)
{
    return Localizable::string(key);
}

// The localized text of a key written in the code as a UTF-8 literal.
inline QString loc(const char *key)
{
    return Localizable::string(QString::fromUtf8(key));
}
