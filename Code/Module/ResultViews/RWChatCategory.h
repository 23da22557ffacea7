#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>

// Text measuring of the frame-based chat classes.
class RWChatCategory
{
public:
    RWChatCategory() = delete;
    // The text laid out in the font at the given width with no padding: its
    // used height, and its used width but never more than the given width.
    // The given height does not limit the result.
    static QSizeF sizeOfStringWithGivenFont(const QString &text, const QFont &font, const QSizeF &size);
};
