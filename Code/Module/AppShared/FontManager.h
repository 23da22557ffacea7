#pragma once

#include <QFont>
#include <QtGlobal>

// The list fonts, and the one font lookup by face kind that every font of the
// application rests on (GlobalFunction::getFontWithSize answers fontWithSize).
// Sizes are in points, drawn as that many logical pixels. Each call answers a
// new font.
class FontManager
{
public:
    FontManager() = delete;

    // traitMask: 1 bold system face, 2 medium system face, 3 italic sans
    // ("Open Sans" where installed), anything else the regular system face.
    static QFont fontWithSize(float size, qint64 traitMask);

    static QFont tableViewTextFont(); // 12, regular
    static QFont tableViewMessageNameFont(); // 14, medium
    static QFont tableViewMessageContentsFont(); // 13, regular
    static QFont tableViewMessageTimeFont(); // 12, regular
};
