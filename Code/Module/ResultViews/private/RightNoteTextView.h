#pragma once

#include "Sifterkit/IOSBaseItem.h"

#include <QTextEdit>
#include <QTextLayout>

// The note text of the item list's detail pane: plain text runs and inline
// pictures. A double click on a picture reports the item it stands for.
class RightNoteTextView : public QTextEdit
{
    Q_OBJECT
public:
    explicit RightNoteTextView(QWidget *parent = nullptr);

    void clearNote();
    // Appends text as plain text (nothing is read as markup) with the ranges'
    // formats over the base format.
    void appendText(
        const QString &text, const QList<QTextLayout::FormatRange> &ranges, const QTextCharFormat &base);
    // Appends a picture that stands for item, drawn at the size shown.
    void appendPicture(const QImage &image, const IOSBaseItemPtr &item, const QSizeF &shown);
    // Puts image in the place of the index-th picture (read after its
    // stand-in was shown).
    void replacePicture(int index, const QImage &image, const QSizeF &shown);
    const IOSItemList &pictureItems() const { return m_items; }
    // The item of the picture at a point of the viewport, or nullptr.
    IOSBaseItemPtr itemAt(const QPoint &viewportPoint) const;

Q_SIGNALS:
    void doubleClickedOnItem(const IOSBaseItemPtr &item);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QString pictureName(int index) const;

    IOSItemList m_items;
    int m_generation = 0;
};
