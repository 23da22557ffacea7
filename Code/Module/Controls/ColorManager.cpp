/*
 * Holds the values of the named palette, each as a literal passed to one helper that builds an
 * opaque colour. Several names share a value, but none refers to another, so changing one colour
 * leaves its equals as they were.
 */
#include "ColorManager.h"

namespace {
// Every colour space of the design is drawn as sRGB here.
QColor rgb(int red, int green, int blue)
{
    // Each component is scaled to the 0 to 1 range that fromRgbF takes: 22 becomes about 0.086 and
    // 255 becomes 1.
    return QColor::fromRgbF(float(red / 255.0), float(green / 255.0), float(blue / 255.0), 1.0f);
}
} // namespace

QColor ColorManager::themeColor()
{
    return rgb(22, 149, 247);
}
QColor ColorManager::mainColor()
{
    // Equal to themeColor, and to photoSelectedBorderColor below; a new theme shade has to be
    // entered in all three.
    return rgb(22, 149, 247);
}
QColor ColorManager::progressBackgroundColor()
{
    return rgb(230, 230, 230);
}
QColor ColorManager::textFieldBorderColor()
{
    return rgb(172, 172, 172);
}
QColor ColorManager::tableViewTextColor()
{
    return rgb(17, 17, 17);
}
QColor ColorManager::headerGradientStartColor()
{
    return rgb(254, 254, 254);
}
QColor ColorManager::headerGradientEndColor()
{
    return rgb(243, 243, 243);
}
QColor ColorManager::tableViewHighlightColor()
{
    return rgb(241, 241, 241);
}
QColor ColorManager::tableViewBorderColor()
{
    return rgb(204, 204, 204);
}
QColor ColorManager::tableViewGridColor()
{
    return rgb(228, 232, 235);
}
QColor ColorManager::tableViewAlternateOddColor()
{
    return rgb(246, 247, 251);
}
QColor ColorManager::tableViewAlternateEvenColor()
{
    return rgb(253, 253, 253);
}
QColor ColorManager::tableViewTextDeleteColor()
{
    return rgb(249, 71, 71);
}
QColor ColorManager::tableViewMessageColor()
{
    return rgb(153, 153, 153);
}
QColor ColorManager::tableViewMessageNameColor()
{
    return rgb(33, 34, 35);
}
QColor ColorManager::tableViewMessageContentsColor()
{
    return rgb(68, 68, 68);
}
QColor ColorManager::tableViewMessageTimeColor()
{
    return rgb(144, 145, 145);
}
QColor ColorManager::photoNormalBorderColor()
{
    // The same value as tableViewGridColor.
    return rgb(228, 232, 235);
}
QColor ColorManager::photoHoverBorderColor()
{
    return rgb(129, 200, 255);
}
QColor ColorManager::photoSelectedBorderColor()
{
    return rgb(22, 149, 247);
}
QColor ColorManager::noteLightColor()
{
    return rgb(102, 102, 102);
}
QColor ColorManager::tableViewHeaderColor()
{
    // The same value as headerGradientEndColor, so a flat header matches the lower end of the
    // gradient's two colours.
    return rgb(243, 243, 243);
}
QColor ColorManager::defaultModuleOverColor()
{
    return rgb(8, 130, 224);
}
