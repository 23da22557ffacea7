/*
 * Paints chat rows and answers the mouse, keyboard and tool tips on them without any widget per
 * row. RWMessageCellLayout::make turns a model row and a width into rectangles measured from the
 * row's top left corner; paint, editorEvent and helpEvent all call it afresh with the same inputs,
 * so what is clicked is what was drawn. Row data, bubble sizes and row heights come from
 * RWMessageListModel. The painting helpers draw inside the rectangle they get and choose their
 * content by the row's kind. The delegate changes no message itself: clicks go out as checkClicked
 * and linkClicked.
 */
#include "RWMessageCellView.h"

#include "private/ChatText.h"

#include "AppShared/FontManager.h"
#include "AppShared/KPMCommonFunction.h"
#include "Controls/ColorManager.h"
#include "Controls/QKCheckBoxBtn.h"

#include "AppKit/FocusRing.h"
#include "AppKit/ImageStore.h"
#include "Foundation/Localizable.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {

QString notNull(const QString &text)
{
    return KPMCommonFunction::returnNotNullString(QVariant(text));
}

QFont sizedFont(float size, qint64 trait = 0)
{
    return FontManager::fontWithSize(size, trait);
}

QColor hex(const char *name)
{
    return QColor(QLatin1String(name));
}

// Offsets from the top of the row. The bands follow each other without overlap: time 10 to 28,
// name 30 to 46, bubble from 48. A notice has no name line, so it starts at 32. The row heights
// given by the model have to leave room for these.
constexpr qreal kTimeTop = 10;
constexpr qreal kTimeHeight = 18;
constexpr qreal kNameTop = 30;
constexpr qreal kNameHeight = 16;
constexpr qreal kBubbleTop = 48;
constexpr qreal kNoticeTop = 32;

QString timeText(const RWMessageRow &row)
{
    return notNull(row.message->strSendDate());
}

QString messageText(const RWMessageRow &row)
{
    return notNull(row.message->text());
}

// An empty result means no name line at all: notices, sent messages and chats between two people
// have none. The layout's showName is derived from this, so both stay in step.
QString senderLabelFor(const RWMessageRow &row, bool isGroup)
{
    if (row.isNotice || !row.message->isReceived() || !isGroup)
        return {};
    return notNull(row.message->from());
}

// A pill-shaped play mark over a video's picture.
void drawPlayMark(QPainter *painter, const QPointF &centre)
{
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 110));
    painter->drawEllipse(centre, 16, 16);
    QPainterPath triangle;
    // The points reach 5 to the left and 9 to the right of the centre, which puts the triangle's
    // centre of gravity, and not its bounding box, about in the middle of the circle.
    triangle.moveTo(centre + QPointF(-5, -8));
    triangle.lineTo(centre + QPointF(9, 0));
    triangle.lineTo(centre + QPointF(-5, 8));
    triangle.closeSubpath();
    painter->setBrush(Qt::white);
    painter->drawPath(triangle);
    painter->restore();
}

void drawPicture(QPainter *painter, const QRectF &rect, const QImage &picture)
{
    if (picture.isNull())
        return;
    QSizeF size = picture.size();
    // Fits the whole picture in and centres it, scaling small ones up as well: 400 by 200 in a 40
    // by 40 box is drawn 40 by 20, with 10 free above and below.
    size.scale(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2,
        size.width(), size.height());
    painter->drawImage(target, picture);
}

void drawLine(QPainter *painter, const QRectF &rect, const QFont &font, const QColor &color,
    const QString &text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    // Font and pen stay set on the painter afterwards; paint's own save and restore keep them from
    // leaking into the next row.
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(rect, int(alignment) | Qt::TextSingleLine, ChatText::elided(font, rect.width(), text));
}

} // namespace

// The single source of row geometry. A part that the row doesn't have keeps its empty rectangle,
// and paint tests for that to skip it.
RWMessageCellLayout RWMessageCellLayout::make(const RWMessageRow &row, qreal width, bool isGroup)
{
    RWMessageCellLayout layout;
    const QString time = timeText(row);
    if (!time.isEmpty()) {
        // The 16 is 8 points of padding on either side, which paint takes off again before drawing
        // the text. A time 120 wide in a row of 600 gives a pill of 136 at x 232; in a very narrow
        // row the pill stops at the row's width.
        const qreal tw
            = qMin(width, ChatText::measure(FontManager::tableViewTextFont(), 300, time).width() + 16);
        layout.time = QRectF((width - tw) / 2, kTimeTop, tw, kTimeHeight);
    }
    // Notices leave early, so bubble, content, name and both side texts stay empty. The check box
    // lines up with the notice's top, as there is no bubble to centre it on.
    if (row.isNotice) {
        layout.showBubble = false;
        const QSizeF size = row.bubble;
        layout.notice = QRectF((width - size.width()) / 2, kNoticeTop, size.width(), size.height());
        layout.check = QRectF(12, kNoticeTop, 16, 16);
        return layout;
    }
    const qreal leading = RWMessageListModel::kBubbleLeading;
    const qreal trailing = RWMessageListModel::kBubbleTrailing;
    // row.bubble is the size inside the border. The border is added here and taken off again for
    // layout.content, which therefore has exactly the size the model worked out.
    const QSizeF outer = row.bubble + QSizeF(2 * kBorder, 2 * kBorder);
    const bool received = row.message->isReceived();
    // Sent bubbles are placed from the right edge: with a trailing gap of 20, an outer width of
    // 200 in a row of 600 starts at 380.
    const qreal x = received ? leading : width - trailing - outer.width();
    layout.bubble = QRectF(x, kBubbleTop, outer.width(), outer.height());
    layout.content = layout.bubble.adjusted(kBorder, kBorder, -kBorder, -kBorder);
    layout.showName = !senderLabelFor(row, isGroup).isEmpty();
    // The lower limit of 0 keeps a row narrower than its margins from getting a rectangle of
    // negative width.
    layout.name = received
        ? QRectF(leading, kNameTop, qMax<qreal>(0, width - leading - trailing), kNameHeight)
        : QRectF(trailing, kNameTop, qMax<qreal>(0, width - 2 * trailing), kNameHeight);
    layout.check = QRectF(12, layout.bubble.center().y() - 8, 16, 16);
    if (row.failed) {
        layout.senderState = received
            ? QRectF(layout.bubble.left(), layout.bubble.bottom() + 4, 200, 16)
            : QRectF(layout.bubble.right() - 200, layout.bubble.bottom() + 4, 200, 16);
    }
    // Voice messages have a 60 point column beside the bubble, 8 points away on the side facing
    // the middle of the row and as high as the bubble, so the text is centred on it.
    if (row.kind == 3 && row.isAttachment) {
        layout.audioTime = received
            ? QRectF(layout.bubble.right() + 8, layout.bubble.top(), 60, layout.bubble.height())
            : QRectF(layout.bubble.left() - 8 - 60, layout.bubble.top(), 60, layout.bubble.height());
    }
    return layout;
}

QRectF RWMessageCellLayout::linkAddressRect(const QRectF &content)
{
    // An 18 point line that ends 8 points above the content's bottom. drawLink, the click test and
    // the tool tip share it, so moving it here moves all three.
    return QRectF(content.left() + 10, content.bottom() - 26, content.width() - 20, 18);
}

RWMessageCellView::RWMessageCellView(RWMessageListModel *model, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{ }

QColor RWMessageCellView::bubbleColor(const RWMessageRow &row)
{
    // The direction and the kind of service give the first colour; some attachment kinds then
    // replace it. Kinds not listed in the switch, such as voice (3) and links (6), keep the first
    // colour.
    QColor fill;
    if (row.message->isReceived())
        fill = hex("#F1F1F1");
    else
        fill = row.message->isiMessage() ? hex("#D1F0FF") : hex("#CCF5D6");
    if (row.isAttachment) {
        switch (row.kind) {
        case 4:
        case 8:
        case 9:
        case 10:
        case 13:
        case 14:
            fill = Qt::white;
            break;
        case 1:
        case 2:
        case 7:
        case 16:
            fill = hex("#F1F1F1");
            break;
        default:
            break;
        }
    }
    return fill;
}

QColor RWMessageCellView::borderColor(const RWMessageRow &row)
{
    // Deletion shows in the border for every kind of bubble, while only text drawn with
    // paintContent's textColor changes colour too.
    return row.message->isDeleted() ? ColorManager::tableViewTextDeleteColor() : hex("#DDDDDD");
}

QString RWMessageCellView::senderLabel(const RWMessageRow &row, bool isGroup)
{
    return senderLabelFor(row, isGroup);
}

QSize RWMessageCellView::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The height is read from the model and not measured here, so it has to be up to date for the
    // current width before the view asks.
    return QSize(option.rect.width(), index.data(RWMessageListModel::HeightRole).toInt());
}

void RWMessageCellView::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // m_model is a QPointer and turns null when the model is destroyed. The row check keeps an
    // index that is out of date from reaching past the model's rows.
    if (!m_model || !index.isValid() || index.row() >= m_model->rowCount())
        return;
    const RWMessageRow &row = m_model->rowAt(index.row());
    const RWMessageCellLayout layout = RWMessageCellLayout::make(row, option.rect.width(), m_isGroup);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // From here on the layout's rectangles can be used as they are, since they start at 0, 0 for
    // the row.
    painter->translate(option.rect.topLeft());

    // Check box.
    const QString checkImage
        = QKCheckBoxBtn::imageNameFor(row.message->isSelected() == 1 ? 1 : 0, false, checkEnabled());
    // Asking for the pixmap at the device's pixel ratio keeps the box sharp on high density
    // screens.
    painter->drawPixmap(layout.check.toRect(),
        ImageStore::pixmap(checkImage, QSize(16, 16), painter->device()->devicePixelRatioF()));
    // The current message of a focused pane: the ring round its check box,
    // which Space works.
    if (option.state & QStyle::State_HasFocus)
        FocusRing::draw(painter, layout.check.adjusted(-4, -4, 4, 4), 5);

    // Time.
    if (!layout.time.isEmpty()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(hex("#EEEEEE"));
        painter->drawRoundedRect(layout.time, 4, 4);
        const QString time = timeText(row);
        const QFont font = FontManager::tableViewTextFont();
        ChatText::draw(painter, layout.time.adjusted(8, 1, -8, 0), font,
            ColorManager::tableViewMessageColor(), time, ChatText::searchHighlight(time));
    }

    // The early return needs its own restore to match the save above. Notices also never reach
    // contentAt, which is only asked for rows with a bubble.
    if (row.isNotice) {
        ChatText::draw(painter, layout.notice.adjusted(0, 0, 1, 1), FontManager::tableViewTextFont(),
            hex("#999999"), row.noticeText);
        painter->restore();
        return;
    }

    if (layout.showName) {
        const Qt::Alignment side = row.message->isReceived() ? Qt::AlignLeft : Qt::AlignRight;
        drawLine(painter, layout.name, FontManager::tableViewTextFont(),
            ColorManager::tableViewMessageColor(), senderLabelFor(row, m_isGroup), side | Qt::AlignVCenter);
    }

    // Bubble.
    painter->setPen(QPen(borderColor(row), RWMessageCellLayout::kBorder));
    painter->setBrush(bubbleColor(row));
    // A stroke is centred on its path, so half of it falls outside. Moving the path in by half a
    // point keeps a one point border inside layout.bubble.
    painter->drawRoundedRect(layout.bubble.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    const RWMessageContent content = m_model->contentAt(index.row());
    // This inner save limits the clip to the bubble's content. Without the matching restore, the
    // audio time and the "Not Delivered" line, which lie outside the bubble, would be cut away.
    painter->save();
    QPainterPath clip;
    clip.addRoundedRect(layout.content, 4, 4);
    painter->setClipPath(clip);
    paintContent(painter, row, layout, content);
    painter->restore();

    // For a voice message text1 stands beside the bubble, since drawVoice draws only the symbol.
    // The alignment pushes it against the bubble: left for received messages, whose column is to
    // the right of the bubble, and right for sent ones.
    if (!layout.audioTime.isEmpty()) {
        drawLine(painter, layout.audioTime, FontManager::tableViewTextFont(),
            ColorManager::tableViewMessageColor(), content.text1,
            (row.message->isReceived() ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    }
    if (!layout.senderState.isEmpty()) {
        drawLine(painter, layout.senderState, sizedFont(12), hex("#F94747"),
            NSLocalizedString(QStringLiteral("Not Delivered")),
            (row.message->isReceived() ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    }
    painter->restore();
}

namespace {

// A video: its picture, the play mark and the length in a pill.
void drawVideo(QPainter *painter, const QRectF &r, const RWMessageContent &content)
{
    drawPicture(painter, r, content.picture);
    drawPlayMark(painter, r.center());
    if (content.text2.isEmpty())
        return;
    const QFont font = sizedFont(10);
    // The pill is the text plus 5 points on each side and keeps 4 points from the right and bottom
    // edges: a length 30 wide gives a pill of 40 that starts 44 from the right edge.
    const qreal w = ChatText::measure(font, r.width(), content.text2).width() + 10;
    const QRectF pill(r.right() - w - 4, r.bottom() - 20, w, 16);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 120));
    painter->drawRoundedRect(pill, 3, 3);
    drawLine(painter, pill, font, Qt::white, content.text2, Qt::AlignCenter);
}

// A voice message: the sound symbol on the sender's side.
void drawVoice(QPainter *painter, const QRectF &r, const RWMessageRow &row)
{
    const bool received = row.message->isReceived();
    const QString name = received
        ? QStringLiteral("grayAudioReceived")
        : (row.message->isiMessage() ? QStringLiteral("blueAudioSend") : QStringLiteral("greenAudioSend"));
    // The symbol keeps 10 points from the bubble's outer side; for sent messages the 30 is its
    // width of 20 plus that gap.
    const QRectF symbol = received ? QRectF(r.left() + 10, r.center().y() - 10, 20, 20)
                                   : QRectF(r.right() - 30, r.center().y() - 10, 20, 20);
    painter->drawPixmap(
        symbol.toRect(), ImageStore::pixmap(name, QSize(20, 20), painter->device()->devicePixelRatioF()));
}

// A file: its icon, name and size.
void drawFile(QPainter *painter, const QRectF &r, const RWMessageContent &content)
{
    // In a content 200 wide the icon covers 10 to 50 and the text 60 to 190, so 10 points stay
    // free at the right.
    const QRectF icon(r.left() + 10, r.center().y() - 20, 40, 40);
    drawPicture(painter, icon, content.picture);
    const QRectF text(icon.right() + 10, r.top() + 10, r.right() - icon.right() - 20, 20);
    drawLine(painter, text, sizedFont(14), hex("#111111"), content.text1);
    // The second line is the first one moved down by 22 and made 4 points lower, giving it a
    // height of 16.
    drawLine(painter, text.translated(0, 22).adjusted(0, 0, 0, -4), sizedFont(10),
        ColorManager::tableViewMessageColor(), content.text2);
}

// A link: title, summary and address.
void drawLink(QPainter *painter, const QRectF &r, const RWMessageRow &row, const QFont &textFont)
{
    // Needs row.attachment, so it may only be called for attachment rows. A missing link object
    // gives three empty strings, and the bubble is then drawn without text.
    const auto link = row.attachment->link();
    const QString title = link ? notNull(link->title()) : QString();
    const QString summary = link ? notNull(link->summary()) : QString();
    const QString url = link ? notNull(link->url()) : QString();
    drawLine(painter, QRectF(r.left() + 10, r.top() + 8, r.width() - 20, 18), sizedFont(12, 1),
        hex("#333333"), title);
    // The summary takes what is left between the title, which ends 26 from the top, and the
    // address line, which starts 26 from the bottom, with 4 points free on both sides.
    ChatText::draw(painter, QRectF(r.left() + 10, r.top() + 30, r.width() - 20, r.height() - 30 - 30),
        textFont, hex("#999999"), summary, ChatText::searchHighlight(summary));
    drawLine(painter, RWMessageCellLayout::linkAddressRect(r), textFont, hex("#2F7BD6"), url);
}

// A contact card: picture, name and number over a footer with the title.
void drawContactCard(QPainter *painter, const QRectF &r, const RWMessageContent &content)
{
    // The lowest 20 points are the footer. Everything else is placed from the card's rectangle, so
    // a taller bubble keeps the picture centred above the dividing line.
    const QRectF card(r.left(), r.top(), r.width(), r.height() - 20);
    drawPicture(painter, QRectF(card.left() + 10, card.center().y() - 20, 40, 40), content.picture);
    drawLine(painter, QRectF(card.left() + 60, card.top() + 10, card.width() - 70, 20), sizedFont(14),
        hex("#111111"), content.text1);
    drawLine(painter, QRectF(card.left() + 60, card.top() + 32, card.width() - 70, 16), sizedFont(10),
        ColorManager::tableViewMessageColor(), content.text2);
    painter->setPen(hex("#EEEEEE"));
    painter->drawLine(QPointF(r.left(), card.bottom()), QPointF(r.right(), card.bottom()));
    drawLine(painter, QRectF(r.left() + 10, card.bottom(), r.width() - 20, 20), sizedFont(8),
        ColorManager::tableViewMessageColor(), content.title);
}

// A place: the address, then the map filling the rest.
void drawLocation(QPainter *painter, const QRectF &r, const RWMessageContent &content, const QFont &textFont)
{
    // Without an address the map takes the whole content; with one it starts 54 points down,
    // leaving the text a block of at most 190 by 50.
    qreal top = r.top();
    if (!content.text1.isEmpty()) {
        ChatText::draw(painter, QRectF(r.left() + 5, r.top() + 5, qMin<qreal>(190, r.width() - 10), 50),
            textFont, hex("#333333"), content.text1);
        top = r.top() + 54;
    }
    const QRectF map(r.left(), top, r.width(), r.bottom() - top);
    painter->save();
    // Intersecting keeps the rounded clip set by paint. Replacing it, which is the default, would
    // let the map's corners show past the bubble's rounding.
    painter->setClipRect(map, Qt::IntersectClip);
    if (!content.picture.isNull()) {
        QSizeF size = content.picture.size();
        // Covers the area instead of fitting into it, so the overhang is cut by the clip: 400 by
        // 200 on a map of 200 by 150 becomes 300 by 150 and loses 50 on each side.
        size.scale(map.size(), Qt::KeepAspectRatioByExpanding);
        painter->drawImage(QRectF(map.center().x() - size.width() / 2, map.center().y() - size.height() / 2,
                               size.width(), size.height()),
            content.picture);
    }
    painter->restore();
}

// A red packet (13) or a transfer (14): an orange card over a footer.
void drawMoney(QPainter *painter, const QRectF &r, int kind, const RWMessageContent &content)
{
    const QRectF top(r.left(), r.top(), r.width(), r.height() - 20);
    painter->fillRect(top, hex("#F99D3B"));
    drawPicture(painter, QRectF(top.left() + 10, top.center().y() - 18, 36, 36), content.picture);
    // Kind 13 has one line centred over the card's full height. The other kind stacks two lines,
    // from 6 to 30 and from 30 to 46, so its card has to be at least 46 high to hold both.
    if (kind == 13) {
        drawLine(painter, QRectF(top.left() + 56, top.top(), top.width() - 66, top.height()), sizedFont(14),
            Qt::white, content.text1);
    } else {
        drawLine(painter, QRectF(top.left() + 56, top.top() + 6, top.width() - 66, 24), sizedFont(18),
            Qt::white, content.text1);
        drawLine(painter, QRectF(top.left() + 56, top.top() + 30, top.width() - 66, 16), sizedFont(10),
            Qt::white, content.text2);
    }
    drawLine(painter, QRectF(r.left() + 10, top.bottom(), r.width() - 20, 20), sizedFont(8),
        ColorManager::tableViewMessageColor(), content.title);
}

} // namespace

// Picks the drawing for the inside of the bubble. The caller has already clipped to the rounded
// content and restores the painter afterwards, so the helpers may leave pen, brush and font
// changed.
void RWMessageCellView::paintContent(QPainter *painter, const RWMessageRow &row,
    const RWMessageCellLayout &layout, const RWMessageContent &content) const
{
    const QRectF r = layout.content;
    const bool deleted = row.message->isDeleted() != 0;
    const QColor textColor = deleted ? ColorManager::tableViewTextDeleteColor() : hex("#333333");
    const QFont textFont = FontManager::tableViewTextFont();

    if (!row.isAttachment) {
        const QString text = messageText(row);
        // The padding of 9 and 7 has to fit the size the model gave the bubble. The extra point at
        // the right and bottom gives the text a little slack over its measured size.
        ChatText::draw(painter, r.adjusted(9, 7, -9, -7).adjusted(0, 0, 1, 1), textFont, textColor, text,
            ChatText::searchHighlight(text));
        return;
    }

    switch (row.kind) {
    case 1:
    case 7:
    case 16:
        drawPicture(painter, r, content.picture);
        break;
    case 2:
        drawVideo(painter, r, content);
        break;
    case 3:
        drawVoice(painter, r, row);
        break;
    case 4:
    case 8:
        drawFile(painter, r, content);
        break;
    case 6:
        drawLink(painter, r, row, textFont);
        break;
    case 9:
        drawContactCard(painter, r, content);
        break;
    case 10:
        drawLocation(painter, r, content, textFont);
        break;
    case 11:
    case 12:
    case 18:
        // Laid out like a plain message, but the text comes from the prepared content and not from
        // the message itself.
        ChatText::draw(painter, r.adjusted(9, 7, -9, -7).adjusted(0, 0, 1, 1), textFont, textColor,
            content.text1, ChatText::searchHighlight(content.text1));
        break;
    case 13:
    case 14:
        drawMoney(painter, r, row.kind, content);
        break;
    // A kind without a case still gets its bubble, border and time; only the inside stays empty.
    default:
        break;
    }
}

// Returns true when the event was used up here and false to leave it to the view.
bool RWMessageCellView::editorEvent(
    QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    Q_UNUSED(model)
    if (!m_model || !index.isValid() || index.row() >= m_model->rowCount())
        return false;
    if (event->type() == QEvent::KeyPress) {
        // Space checks or unchecks the current message, as a click on its box.
        const auto *key = static_cast<QKeyEvent *>(event);
        // Space with a modifier is left to the view, so key combinations keep their meaning there.
        if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier)
            return false;
        if (checkEnabled())
            Q_EMIT checkClicked(index.row(), m_model->rowAt(index.row()).message->isSelected() == 1 ? 0 : 1);
        // Plain Space counts as handled even while check boxes are off, so it does nothing else in
        // that time.
        return true;
    }
    // Presses and releases both get this far, but signals go out only on release, so one click
    // gives one signal. A press on an active spot is still reported as handled.
    if (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::MouseButtonPress)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const RWMessageRow &row = m_model->rowAt(index.row());
    const RWMessageCellLayout layout = RWMessageCellLayout::make(row, option.rect.width(), m_isGroup);
    // The mouse position is relative to the view; taking off the row's corner matches the
    // translate in paint.
    const QPointF at = mouse->position() - QPointF(option.rect.topLeft());
    // A little more than the box itself takes the click.
    if (layout.check.adjusted(-4, -4, 4, 4).contains(at)) {
        // The signal carries the state wanted next: 0 for a message whose state is 1, and 1 for
        // anything else. The message is left as it is, so the receiver has to store the new state.
        if (event->type() == QEvent::MouseButtonRelease && checkEnabled())
            Q_EMIT checkClicked(index.row(), row.message->isSelected() == 1 ? 0 : 1);
        return true;
    }
    // The whole address line reacts, even to the right of a short address. Notices are left out
    // because their content rectangle is empty.
    if (row.isAttachment && row.kind == 6 && !row.isNotice
        && RWMessageCellLayout::linkAddressRect(layout.content).contains(at)) {
        if (event->type() == QEvent::MouseButtonRelease)
            Q_EMIT linkClicked(index.row());
        return true;
    }
    return false;
}

// Shows in full the texts that the bubble may have to shorten: link address, link title and file
// name. Other rows have no tip.
bool RWMessageCellView::helpEvent(
    QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!m_model || !event || !index.isValid() || index.row() >= m_model->rowCount())
        return false;
    const RWMessageRow &row = m_model->rowAt(index.row());
    if (row.isNotice || !row.isAttachment)
        return false;
    const RWMessageCellLayout layout = RWMessageCellLayout::make(row, option.rect.width(), m_isGroup);
    const QPointF at = event->pos() - QPointF(option.rect.topLeft());
    if (!layout.bubble.contains(at))
        return false;
    QString tip;
    if (row.kind == 6) {
        const auto link = row.attachment->link();
        // Over the address line the tip is the address, elsewhere in the bubble it is the title.
        if (link)
            tip = RWMessageCellLayout::linkAddressRect(layout.content).contains(at) ? notNull(link->url())
                                                                                    : notNull(link->title());
    } else if (row.kind == 4 || row.kind == 8) {
        tip = notNull(row.attachment->name());
    }
    if (tip.isEmpty())
        return false;
    // Plain text: a tool tip that looks like markup would be shown as rich text.
    QToolTip::showText(event->globalPos(), tip.toHtmlEscaped(), view);
    return true;
}
