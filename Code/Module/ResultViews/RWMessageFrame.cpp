/*
 * Works out where the parts of a frame-based chat row go, and how high the row is, before any
 * widget is involved. Setting the message or the time flag runs layout again, in whichever order
 * the two are set; layout reads tableViewWidth, so that needs its value first. Each rectangle
 * builds on earlier ones, from time to check box, name, content and status, which makes the order
 * of the steps in layout matter.
 */
#include "RWMessageFrame.h"

#include "private/ChatText.h"

#include "AppShared/FontManager.h"

#include <QFontMetricsF>

#include <limits>

namespace {

QFont systemFont(qreal size)
{
    return FontManager::fontWithSize(float(size), 0);
}

} // namespace

void RWMessageFrame::setShowTime(bool showTime)
{
    m_showTime = showTime;
    if (m_message)
        layout();
}

void RWMessageFrame::setMessage(const std::shared_ptr<RWMessage> &message)
{
    m_message = message;
    // With a null message the old rectangles stay as they were.
    if (m_message)
        layout();
}

QSizeF RWMessageFrame::getHeightBySize(qreal m, const QString &text, const QFont &font)
{
    if (text.isEmpty())
        return QSizeF(0, 0);
    const qreal h = ChatText::measure(font, m, text).height();
    qreal w = m;
    if (h < 30)
        w = ChatText::measure(font, std::numeric_limits<qreal>::max() / 4, text).width();
    return QSizeF(w, h);
}

void RWMessageFrame::layout()
{
    const RWMessage &message = *m_message;
    const qreal W = tableViewWidth;
    qreal y0 = 16;
    if (m_showTime) {
        const qreal tw = ChatText::measure(systemFont(12), 150, message.strTime).width();
        const qreal width = qMin(W, tw + 16);
        timeF = QRectF((W - width) / 2, 10, width, 18);
        // The time ends at 28, so this leaves 16 points under it, the same gap as at the top of a
        // row without time.
        y0 = 44;
    } else {
        timeF = QRectF();
    }
    checkF = QRectF(12, y0, 16, 16);
    iconF = QRectF(message.from == 1 ? 10 : W - 10 - 44, timeF.bottom() + 10, 0, 0);
    nameF = QRectF(checkF.right() + 10, y0, 200, 16);
    pictureNameF = QRectF();

    if (message.type == 0 || message.type == 4) {
        // Text wraps at 60% of the width but never below 180: 300 for a width of 500, 180 for a
        // width of 200.
        const qreal m = qMax(0.6 * W, 180.0);
        const QSizeF text = getHeightBySize(m, message.strContent, systemFont(14));
        const qreal bw = qMax<qreal>(40, text.width());
        // A sent bubble ends 64 from the right edge: with W 500 and bw 100 it runs from 308 to
        // 436.
        const qreal x = message.from == 1 ? 38 : W - (bw + 28 + 64);
        contentF = QRectF(x, nameF.bottom() + 5, bw + 28, text.height() + 16);
        contentStrF
            = QRectF(contentF.x() + 10 + (message.from == 1 ? 8 : 0), iconF.top() + 13, bw, text.height());
        calculateCellHeightBy(contentF.x(), contentF);
    } else if (message.type == 1 || message.type == 3) {
        qreal pw = message.picture.width();
        qreal ph = message.picture.height();
        // Only pictures with a side of 200 or more are scaled, the longer side becoming 200: 800
        // by 400 turns into 200 by 100. The tests against 0 keep an empty picture out of the
        // division.
        if (!(pw < 200 && ph < 200) && pw > 0 && ph > 0) {
            if (pw / ph > 1) {
                ph = ph * 200 / pw;
                pw = 200;
            } else {
                pw = pw * 200 / ph;
                ph = 200;
            }
        }
        const qreal x = message.from == 1 ? 38 : W - (pw + 64);
        pictureF = QRectF(x, iconF.top() + 5, pw, ph);
        calculateCellHeightBy(x, pictureF);
    }
}

void RWMessageFrame::calculateCellHeightBy(qreal x, const QRectF &r)
{
    cellHeight = qMax(nameF.bottom(), r.bottom()) + 10;
    if (!m_message || m_message->status != 0) {
        // Only status 0 has a status line; the empty rectangle makes the cell hide its label.
        statusF = QRectF();
        return;
    }
    const QSizeF status
        = getHeightBySize(qMax(0.6 * tableViewWidth, 180.0), m_message->strStatus, systemFont(14));
    const qreal sx = m_message->from == 0 ? tableViewWidth - (status.width() + 64) : x;
    statusF = QRectF(sx, r.bottom() + 8, status.width(), status.height());
    // The height grows to take in the line: content ending at 100 and a status 17 high give 108 to
    // 125 and a row of 135.
    cellHeight = qMax(nameF.bottom(), statusF.bottom()) + 10;
}
