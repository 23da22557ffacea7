#pragma once

#include <QList>
#include <QPoint>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

// Where the pictures of a reminder's attachment area are, in order, in the
// coordinates of its viewport.
inline QList<QPoint> picturePoints(QTextEdit *textView)
{
    QList<QPoint> points;
    QTextDocument *document = textView->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (!it.fragment().charFormat().isImageFormat())
                continue;
            QTextCursor cursor(document);
            cursor.setPosition(it.fragment().position());
            const QRect at = textView->cursorRect(cursor);
            points << QPoint(at.left() + 10, at.center().y());
        }
    }
    return points;
}
