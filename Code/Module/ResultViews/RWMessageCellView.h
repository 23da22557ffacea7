#pragma once

#include "RWMessageListModel.h"

#include <QPointer>
#include <QRectF>
#include <QStyledItemDelegate>

#include <functional>

// Where the parts of one message row go, for a row of the given width.
// Received messages sit at the left (36 points in), sent ones at the right
// (20 points from the edge); the time is centred above; the check box is at
// the left, level with the bubble (with a notice, with the notice's top).
// The row's bubble was sized for the width (RWMessageListModel::fitRow), so
// no bubble reaches over the check box or past the row's ends.
struct RWMessageCellLayout
{
    QRectF time;
    QRectF name;
    QRectF bubble; // outer frame, border included
    QRectF content; // inside the border
    QRectF check;
    QRectF notice;
    QRectF senderState;
    QRectF audioTime;
    bool showName = false;
    bool showBubble = true;

    static RWMessageCellLayout make(const RWMessageRow &row, qreal width, bool isGroup);
    // Within an attachment of kind 6, the line with the address.
    static QRectF linkAddressRect(const QRectF &content);
    static constexpr qreal kBorder = RWMessageListModel::kBubbleBorder;
};

// The row of the chat pane: one message drawn as a bubble with its time,
// sender, check box, notice line and "Not Delivered" line. Nothing in a row
// is a widget: the delegate paints the row and answers clicks on the check
// box and on a link's address.
class RWMessageCellView : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit RWMessageCellView(RWMessageListModel *model, QObject *parent = nullptr);

    void setIsGroup(bool isGroup) { m_isGroup = isGroup; }
    bool isGroup() const { return m_isGroup; }
    // Whether check boxes take clicks (not while a scan runs).
    void setCheckEnabled(std::function<bool()> enabled) { m_checkEnabled = std::move(enabled); }
    bool checkEnabled() const { return !m_checkEnabled || m_checkEnabled(); }

    void paint(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

    // Fill colour of a message's bubble.
    static QColor bubbleColor(const RWMessageRow &row);
    // Border colour of a message's bubble.
    static QColor borderColor(const RWMessageRow &row);
    // The name shown above the bubble (received messages of a group chat).
    static QString senderLabel(const RWMessageRow &row, bool isGroup);

Q_SIGNALS:
    // The check box of the row was clicked; state is the box's new state.
    void checkClicked(int row, int state);
    // The address line of a link bubble was clicked.
    void linkClicked(int row);

private:
    void paintContent(QPainter *painter, const RWMessageRow &row, const RWMessageCellLayout &layout,
        const RWMessageContent &content) const;

    QPointer<RWMessageListModel> m_model;
    bool m_isGroup = false;
    std::function<bool()> m_checkEnabled;
};
