#include "RightNoteTextView.h"

#include "DetailPaneParts.h"

#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

namespace {
const char *const PictureScheme = "notepicture";
}

RightNoteTextView::RightNoteTextView(QWidget *parent)
    : QTextEdit(parent)
{
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
}

void RightNoteTextView::clearNote()
{
    clear();
    m_items.clear();
    ++m_generation;
}

void RightNoteTextView::appendText(
    const QString &text, const QList<QTextLayout::FormatRange> &ranges, const QTextCharFormat &base)
{
    // Ranges must come in ascending order without overlap; one that starts before the text already
    // written, or runs past the end, is skipped and its text keeps the base format. With "abcdef"
    // and ranges (1, 2) and (2, 3), "a" is plain, "bc" is marked, the second range is skipped
    // because 2 < 3, and "def" follows as plain text.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    int at = 0;
    for (const QTextLayout::FormatRange &range : ranges) {
        if (range.start < at || range.start + range.length > text.size())
            continue;
        cursor.insertText(text.mid(at, range.start - at), base);
        QTextCharFormat marked = base;
        marked.merge(range.format);
        cursor.insertText(text.mid(range.start, range.length), marked);
        at = range.start + range.length;
    }
    cursor.insertText(text.mid(at), base);
}

QString RightNoteTextView::pictureName(int index) const
{
    return QStringLiteral("%1://%2/%3").arg(QLatin1String(PictureScheme)).arg(m_generation).arg(index);
}

void RightNoteTextView::appendPicture(const QImage &image, const IOSBaseItemPtr &item, const QSizeF &shown)
{
    // The name and the stored property both use the size of m_items before the append, which is
    // the index the item then gets. Appending earlier would shift both by one. The resource is
    // added before the insert so that the name already resolves when the picture is laid out.
    const QString name = pictureName(int(m_items.size()));
    document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(shown.width());
    format.setHeight(shown.height());
    format.setProperty(QTextFormat::UserProperty, int(m_items.size()));
    m_items.append(item);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertImage(format);
}

void RightNoteTextView::replacePicture(int index, const QImage &image, const QSizeF &shown)
{
    // An index outside the current note's pictures is ignored.
    if (index >= 0 && index < m_items.size())
        DetailPaneParts::replaceDocumentPicture(document(), pictureName(index), image, shown);
}

IOSBaseItemPtr RightNoteTextView::itemAt(const QPoint &viewportPoint) const
{
    const QTextCursor cursor = cursorForPosition(viewportPoint);
    // The picture is the character before or after the cursor position.
    for (int position : {cursor.position(), cursor.position() + 1}) {
        // charFormat() describes the character before the cursor, so the position itself tests the
        // character on its left and position + 1 the one on its right. characterCount() includes
        // the final paragraph separator, so the last valid position is one less; the clamp keeps
        // position + 1 within the document at its end.
        QTextCursor probe(document());
        probe.setPosition(std::min(position, document()->characterCount() - 1));
        const QTextCharFormat format = probe.charFormat();
        if (!format.isImageFormat())
            continue;
        const QVariant index = format.property(QTextFormat::UserProperty);
        if (index.isValid() && index.toInt() >= 0 && index.toInt() < m_items.size())
            return m_items.at(index.toInt());
    }
    return nullptr;
}

void RightNoteTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (const IOSBaseItemPtr item = itemAt(event->position().toPoint())) {
        Q_EMIT doubleClickedOnItem(item);
        event->accept();
        return;
    }
    QTextEdit::mouseDoubleClickEvent(event);
}
