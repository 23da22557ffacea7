/*
 * Builds fonts from the system's general font by pixel size and face kind; the list fonts are
 * fixed choices passed through fontWithSize.
 */
#include "FontManager.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <cmath>

QFont FontManager::fontWithSize(float size, qint64 traitMask)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // A size of zero or less keeps the system font's own size. Otherwise 11.5 becomes 12, and 0.3
    // rounds to 0 and is raised to 1, since Qt refuses a pixel size of zero.
    if (size > 0)
        font.setPixelSize(std::max(1, int(std::lround(size))));
    switch (traitMask) {
    case 1:
        font.setWeight(QFont::Bold);
        break;
    case 2:
        font.setWeight(QFont::Medium);
        break;
    case 3:
        // The system family stays second in the list, as the fallback where the first is not
        // installed.
        font.setFamilies({QStringLiteral("Open Sans"), font.family()});
        font.setStyleHint(QFont::SansSerif);
        font.setItalic(true);
        break;
    default:
        font.setWeight(QFont::Normal);
        break;
    }
    return font;
}

QFont FontManager::tableViewTextFont()
{
    return fontWithSize(12, 0);
}
QFont FontManager::tableViewMessageNameFont()
{
    return fontWithSize(14, 2);
}
QFont FontManager::tableViewMessageContentsFont()
{
    return fontWithSize(13, 0);
}
QFont FontManager::tableViewMessageTimeFont()
{
    return fontWithSize(12, 0);
}
