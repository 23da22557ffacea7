/*
 * Builds QColor values from 0 to 255 components; the grey and hexadecimal forms both end in
 * getRgbWithRed(), which scales to 0 to 1.
 */
#include "KPMCustomColor.h"

namespace {

// Reads up to two digits from start and stops at the first bad one: "FF" gives 15 * 16 + 15 = 255,
// "1G" gives 1.
int hexPair(const QString &text, int start)
{
    int value = 0;
    for (int i = start; i < start + 2 && i < text.size(); ++i) {
        const int digit = QChar(text.at(i)).isDigit() ? text.at(i).unicode() - '0'
            : (text.at(i) >= QLatin1Char('a') && text.at(i) <= QLatin1Char('f'))
            ? text.at(i).unicode() - 'a' + 10
            : (text.at(i) >= QLatin1Char('A') && text.at(i) <= QLatin1Char('F'))
            ? text.at(i).unicode() - 'A' + 10
            : -1;
        // isDigit() also accepts digits of other scripts, for which subtracting '0' gives no digit
        // value, so non-ASCII characters end the pair.
        if (digit < 0 || text.at(i).unicode() > 127)
            break;
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

QColor KPMCustomColor::getRgbWithRed(double red, double green, double blue, double alpha)
{
    return QColor::fromRgbF(float(red / 255.0), float(green / 255.0), float(blue / 255.0), float(alpha));
}

QColor KPMCustomColor::getRgbWithValue(double value)
{
    return getRgbWithRed(value, value, value, 1.0);
}

QColor KPMCustomColor::getRgbWithHex(const QString &hex, double alpha)
{
    return getRgbWithRed(hexPair(hex, 1), hexPair(hex, 3), hexPair(hex, 5), alpha);
}
