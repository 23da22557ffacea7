/*
 * Makes a link label usable from the keyboard: showLink hands the text, colour and block to the
 * base class, and keyPressEvent runs the block stored there.
 */
#include "KeyLinkField.h"

#include <QKeyEvent>

KeyLinkField::KeyLinkField(QWidget *parent)
    : KUILinkTextField(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void KeyLinkField::showLink(const QString &text, const QColor &color, std::function<void()> block)
{
    QFont linkFont = font();
    linkFont.setPointSize(12);
    drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithBlock(
        AttributedString(text), text, color, QColor(Qt::transparent), linkFont, std::move(block));
}

void KeyLinkField::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && isEnabled()) {
        // The local copy keeps the block alive even if running it replaces the link or destroys
        // this field.
        if (const std::function<void()> block = actionBlock())
            block();
        event->accept();
        return;
    }
    KUILinkTextField::keyPressEvent(event);
}
