/*
 * Measures chat text at a given width through ChatText::measure, capping only the reported width.
 */
#include "RWChatCategory.h"

#include "private/ChatText.h"

QSizeF RWChatCategory::sizeOfStringWithGivenFont(const QString &text, const QFont &font, const QSizeF &size)
{
    const QSizeF used = ChatText::measure(font, size.width(), text);
    return QSizeF(qMin(used.width(), size.width()), used.height());
}
