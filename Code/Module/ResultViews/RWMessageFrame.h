#pragma once

#include "RWMessage.h"

#include <QFont>
#include <QRectF>
#include <QSizeF>

#include <memory>

// The rectangles of every part of one frame-based chat row and the row
// height, for rows tableViewWidth wide.
class RWMessageFrame
{
public:
    qreal tableViewWidth = 0;
    QRectF timeF;
    QRectF iconF;
    QRectF nameF;
    QRectF contentF;
    QRectF contentStrF;
    QRectF pictureF;
    QRectF pictureNameF;
    QRectF statusF;
    QRectF checkF;
    qreal cellHeight = 0;

    bool showTime() const { return m_showTime; }
    // Stores the flag and lays out again when a message is set.
    void setShowTime(bool showTime);
    std::shared_ptr<RWMessage> message() const { return m_message; }
    // Stores the message and computes every rectangle and the height.
    void setMessage(const std::shared_ptr<RWMessage> &message);
    void setTableViewWidth(qreal width) { tableViewWidth = width; }

    // The status line under the rectangle r (bubble or picture) at x, and the
    // row height.
    void calculateCellHeightBy(qreal x, const QRectF &r);
    // The text's size at width m: its height, and its one-line width when
    // that height is below 30, else m. 0 × 0 for the empty text.
    static QSizeF getHeightBySize(qreal m, const QString &text, const QFont &font);

private:
    void layout();

    bool m_showTime = false;
    std::shared_ptr<RWMessage> m_message;
};
