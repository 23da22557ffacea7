#pragma once

#include <QColor>
#include <QString>

// Colours written as RGB numbers (0 to 255) or as "#RRGGBB" text, in sRGB.
class KPMCustomColor
{
public:
    KPMCustomColor() = delete;

    // red, green and blue 0 to 255, alpha 0 to 1.
    static QColor getRgbWithRed(double red, double green, double blue, double alpha = 1.0);
    // A grey: value 0 to 255 for all three components, alpha 1.
    static QColor getRgbWithValue(double value);
    // From a number sign and six hexadecimal digits. The first character is
    // skipped unread; characters 1-2, 3-4 and 5-6 give red, green and blue,
    // each read as far as its hexadecimal digits go (none: 0). Missing
    // characters count as none.
    static QColor getRgbWithHex(const QString &hex, double alpha = 1.0);
};
