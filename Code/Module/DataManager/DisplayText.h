#pragma once

#include <QString>
#include <QVariant>

class IOSBaseSingleItem;

// Display texts of scanned values that are never raw: anything that is not a
// text reads as the empty text and "Unknown" reads localized. The result
// views reach these through KPMCommonFunction under the same names.
class DisplayText
{
public:
    DisplayText() = delete;

    static QString returnNotNullString(const QVariant &value);
    static QString returnNotNullString(const QVariant &value, const QString &key);
    static QString returnNotNullFilteredString(const QVariant &value);
    // The text without characters of the Unicode category Cf.
    static QString filtrationStr(const QString &text);
    // A chat notice as read: its localized text with the names and texts it
    // speaks of filled in (WhatsApp and Viber group events), the same on
    // screen and in the export.
    static QString noticeText(const IOSBaseSingleItem &message);
};
