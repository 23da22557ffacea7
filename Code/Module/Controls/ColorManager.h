/*
 * Gives callers colours by their role, through static functions that need no object and keep no
 * state. The values stand in the source file, so a changed shade does not make the users of this
 * header compile again.
 */
#pragma once

#include <QColor>

// The theme's named colours. Components are 0 to 255, divided by 255; all
// opaque. Each call answers a new colour.
class ColorManager
{
public:
    // No object can be made; the class only groups the functions under one name.
    ColorManager() = delete;

    static QColor themeColor();
    static QColor mainColor();
    static QColor progressBackgroundColor();
    static QColor textFieldBorderColor();
    static QColor tableViewTextColor();
    static QColor headerGradientStartColor();
    static QColor headerGradientEndColor();
    static QColor tableViewHighlightColor();
    static QColor tableViewBorderColor();
    static QColor tableViewGridColor();
    static QColor tableViewAlternateOddColor();
    static QColor tableViewAlternateEvenColor();
    static QColor tableViewTextDeleteColor();
    static QColor tableViewMessageColor();
    static QColor tableViewMessageNameColor();
    static QColor tableViewMessageContentsColor();
    static QColor tableViewMessageTimeColor();
    static QColor photoNormalBorderColor();
    static QColor photoHoverBorderColor();
    static QColor photoSelectedBorderColor();
    static QColor noteLightColor();
    static QColor tableViewHeaderColor();
    static QColor defaultModuleOverColor();
};
