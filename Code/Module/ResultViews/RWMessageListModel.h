#pragma once

#include "Sifterkit/IOSBaseSingleItem.h"
#include "Sifterkit/IOSChatAttachmentItem.h"

class VisibleItemsLoader;

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QPair>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include <vector>

// What one loaded message row needs for its size and look, worked out once
// when the row is loaded.
struct RWMessageRow
{
    IOSBaseSingleItemPtr message;
    IOSChatAttachmentItemPtr attachment; // the attachment this row shows, none for a text row
    int kind = 0; // attachment kind, 0 for a plain text message
    bool isNotice = false;
    bool isAttachment = false;
    bool failed = false; // an outgoing message that was not delivered
    QSizeF natural; // content size of the bubble (without its border), as sized by KPMSizeManager
    QSizeF bubble; // the same as shown: natural, or narrower where the row is too narrow for it
    int height = 0; // row height (of the bubble as shown)
    qreal fittedFor = 0; // the row width bubble and height were fitted for (0: natural)
    QString noticeText;
};

// What an attachment's bubble shows (title, picture, two texts).
struct RWMessageContent
{
    QString title;
    QImage picture;
    QString text1;
    QString text2;
};

// The loaded messages of the chat pane in the conversation's order: one row
// for each attachment of a message, then one for its text when it has both.
// Rows are only added (page by page at the top or the bottom) until the next
// reset.
// Bubbles keep their natural sizes where the rows are wide enough; in
// narrower rows they shrink to fit beside the check box (texts wrap anew,
// pictures keep their proportions, other kinds keep their height).
// What a bubble shows is worked out without reading a file; pictures that
// come from files are loaded off the GUI thread by the picture loader, for
// the rows on screen only, and kept in its bounded cache. Until a picture
// arrives its bubble shows a placeholder; then the row is repainted if it is
// still on screen.
class RWMessageListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { HeightRole = Qt::UserRole + 1 };

    explicit RWMessageListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void resetRows(const IOSItemList &messages);
    // Inserts the messages (in order) before the first row.
    void prependRows(const IOSItemList &messages);
    // Adds the messages (in order) after the last row.
    void appendRows(const IOSItemList &messages);
    // Repaints every row (check states changed).
    void refreshAll();
    // The width of the rows (the chat table's viewport; 0: unknown, every
    // bubble at its natural size). Rows whose bubble changes are reported
    // with their new heights (Qt::SizeHintRole): the rows on screen and
    // kEagerRows around them at once, the others in short slices from the
    // event loop, nearest first, so that a resize never waits for every
    // loaded row.
    void setRowWidth(qreal width);
    qreal rowWidth() const { return m_rowWidth; }
    // Whether rows are still to be fitted for the current width.
    bool isRefitting() const;
    static constexpr int kEagerRows = 200;

    // Room a row keeps beside its bubble: received bubbles start
    // kBubbleLeading in (the check box sits before them), sent ones end
    // kBubbleTrailing before the row's end; a notice keeps kBubbleLeading on
    // both sides.
    static constexpr qreal kBubbleLeading = 36;
    static constexpr qreal kBubbleTrailing = 20;
    static constexpr qreal kBubbleBorder = 1;
    // The widest bubble content (inside its border) and the widest notice
    // text that fit a row of the width.
    static qreal bubbleWidthLimit(qreal rowWidth);
    static qreal noticeWidthLimit(qreal rowWidth);
    // Sizes the row's bubble for a row of the width (0: natural) and its
    // height with it.
    static void fitRow(RWMessageRow &row, qreal rowWidth);

    const RWMessageRow &rowAt(int row) const { return m_rows.at(size_t(row)); }
    IOSBaseSingleItemPtr messageAt(int row) const;
    // The loaded messages, each once.
    IOSItemList messages() const;
    int messageCount() const { return m_messageCount; }

    // What the row's bubble shows. Reads no file: a picture not loaded yet
    // is asked of the loader and a placeholder stands in for it.
    RWMessageContent contentAt(int row) const;
    // The rows on screen (the view tells before it paints them); -1 for none.
    void setShownRows(int first, int last);
    VisibleItemsLoader *pictureLoader() const { return m_pictures; }

    // The rows of a message: their sizes and look (public for the tests of
    // row heights). makeRow answers the first.
    static std::vector<RWMessageRow> makeRows(const IOSBaseSingleItemPtr &message);
    static RWMessageRow makeRow(const IOSBaseSingleItemPtr &message);
    // The attachments of a message that the pane shows, in order.
    static QList<IOSChatAttachmentItemPtr> shownAttachments(const IOSBaseSingleItem &message);
    static int calculateCellHeight(const RWMessageRow &row);

private:
    void refitSlice();
    // Fits the rows from..to (inclusive) that were fitted for another width;
    // widens changed (first, last) by the rows whose size changed.
    void refitRows(int from, int to, QPair<int, int> &changed);
    void reportChanged(const QPair<int, int> &changed);
    void appendRowsOf(const IOSItemList &messages, std::vector<RWMessageRow> &rows, int &count) const;
    void pictureArrived(const IOSBaseItemPtr &attachment);
    QImage placeholder(const RWMessageRow &row) const;

    std::vector<RWMessageRow> m_rows;
    int m_messageCount = 0;
    mutable QCache<const IOSBaseItem *, RWMessageContent> m_contents;
    mutable QHash<QString, QImage> m_placeholders;
    VisibleItemsLoader *m_pictures = nullptr;
    int m_shownFirst = -1;
    int m_shownLast = -1;
    qreal m_rowWidth = 0;
    // Rows still to fit for m_rowWidth lie above m_refitUp (inclusive,
    // going up) and below m_refitDown (going down).
    QTimer *m_refit = nullptr;
    int m_refitUp = -1;
    int m_refitDown = 0;
};
